#include "image/PictureTypes.h"

#include <cstring>

#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace {
const char *const kKindNames[kPictureKindCount] = {"RGB", "RLE8", "RLE4", "ICO",  "GIF",  "JPEG",
                                                   "MAG", "Pi",   "Pic",  "Pic2", "TIFF", "XLD4"};
}

const char *PictureKindName(int kind) { return kind >= 0 && kind < kPictureKindCount ? kKindNames[kind] : ""; }

std::string RecordExtension(const PictureTypeRecord &record) {
    return std::string(record.extension, strnlen(record.extension, sizeof record.extension));
}

std::string RecordPluginFile(const PictureTypeRecord &record) {
    return std::string(record.pluginFile, strnlen(record.pluginFile, sizeof record.pluginFile));
}

std::optional<std::string> FindPluginFile(const PictureTypeRecord &record) {
    const std::string name = RecordPluginFile(record);
    if (name.empty()) return std::nullopt;
    return platform::SearchLibraryPath(name);
}

int DetectPictureType(PictureTypeTable &table, std::string_view extension) {
    if (extension.empty()) return -1;
    for (int i = 0; i < kPictureTypeCount; ++i) {
        PictureTypeRecord &record = table[std::size_t(i)];
        if (!platform::EqualNoCase(extension, RecordExtension(record))) continue;
        if (!record.confirmed && (IsBuiltInPictureType(i) || FindPluginFile(record))) {
            record.confirmed = 1;
            record.PictureHandling = 0;
        }
        return i;
    }
    return -1;
}

std::string ExtensionOf(std::string_view name) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < name.size(); i += platform::CharLengthAt(name, i))
        if (name[i] == '\\' || name[i] == '/') start = i + 1;
    std::size_t dot = std::string_view::npos;
    for (std::size_t i = start; i < name.size(); i += platform::CharLengthAt(name, i))
        if (name[i] == '.') dot = i;
    return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}
