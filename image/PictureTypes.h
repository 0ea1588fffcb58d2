// Picture types: which record of the picture-type table an extension names, the kind names
// the caption shows, and where a type's plug-in file is.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "settings/AppSettings.h"

// Types 0-3 are read by the program itself; the others name a plug-in.
enum PictureType : int {
    kTypeBmp = 0,
    kTypeDib = 1,
    kTypeRle = 2,
    kTypeIco = 3,
    kTypeGif = 4,
    kTypeJpeg = 5,
    kTypeMag = 6,
    kTypePi = 7,
    kTypePic = 8,
    kTypePic2 = 9,
    kTypeTiff = 10,
    kTypeXld4 = 11,
    kTypeRas = 12,
};
// Kinds of shown pictures: 0-3 from the built-in readers, 4-11 the plug-in picture types.
enum PictureKind : int { kKindRgb = 0, kKindRle8 = 1, kKindRle4 = 2, kKindIco = 3 };
inline constexpr int kPictureKindCount = 12;
const char *PictureKindName(int kind);  // "RGB", "RLE8", ..., "XLD4"; "" out of range

inline bool IsBuiltInPictureType(int type) { return type >= kTypeBmp && type <= kTypeIco; }

// The record's extension and plug-in file name as text.
std::string RecordExtension(const PictureTypeRecord &record);
std::string RecordPluginFile(const PictureTypeRecord &record);
// The record's plug-in file found through the program search order, else in the installed
// plug-in folder (a DOS path).
std::optional<std::string> FindPluginFile(const PictureTypeRecord &record);

// The record whose extension equals extension (case folded), or -1 (also for no extension).
// A matching record not yet confirmed becomes confirmed, to be shown inside, when it is a
// built-in type or when its plug-in file is found.
int DetectPictureType(PictureTypeTable &table, std::string_view extension);

// The text after the last dot of a name's last part ("" without one).
std::string ExtensionOf(std::string_view name);
