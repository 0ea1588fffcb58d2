#include "MemberPlace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "common/MemberFile.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace archivers {

namespace {

enum class Entry { Missing, Folder, Link, Other };

Entry EntryAt(const std::string &dosPath) {
    auto native = platform::ToNativePath(dosPath);
    struct stat st {};
    if (!native || ::lstat(native->c_str(), &st) != 0) return Entry::Missing;
    if (S_ISLNK(st.st_mode)) return Entry::Link;
    return S_ISDIR(st.st_mode) ? Entry::Folder : Entry::Other;
}

bool RemoveLink(const std::string &dosPath) {
    auto native = platform::ToNativePath(dosPath);
    return native && ::unlink(native->c_str()) == 0;
}

}  // namespace

MemberPlace PrepareMemberPlace(std::string_view dest, std::string_view rel, bool folderMember) {
    MemberPlace place;
    std::string destFolder(dest);
    if (!platform::IsDirectory(destFolder) && !CreateFolders(destFolder, "")) {
        place.result = MemberPlace::Result::NoFolder;
        place.path = destFolder;
        return place;
    }
    std::string path = destFolder;
    std::size_t i = 0;
    while (i < rel.size()) {
        std::size_t sep = rel.find('\\', i);
        while (sep != std::string_view::npos && platform::IsTrailPosition(rel, sep)) sep = rel.find('\\', sep + 1);
        const bool last = sep == std::string_view::npos;
        if (last && !folderMember) break;  // the member's own place
        std::size_t end = last ? rel.size() : sep;
        path = JoinDosPath(path, rel.substr(i, end - i));
        Entry e = EntryAt(path);
        if (e == Entry::Link) {
            if (!last) {
                place.result = MemberPlace::Result::ThroughLink;
                place.path = path;
                return place;
            }
            if (!RemoveLink(path)) {
                place.result = MemberPlace::Result::NoFolder;
                place.path = path;
                return place;
            }
            e = Entry::Missing;
        }
        if (e == Entry::Missing && !platform::CreateDirectory(path) && EntryAt(path) != Entry::Folder)
            e = Entry::Other;
        else if (e == Entry::Missing)
            e = Entry::Folder;
        if (e != Entry::Folder) {
            place.result = MemberPlace::Result::NoFolder;
            place.path = path;
            return place;
        }
        if (last) break;
        i = end + 1;
    }
    place.path = JoinDosPath(destFolder, rel);
    return place;
}

std::string ThroughLinkNote(std::string_view memberName, std::string_view link) {
    return std::string(memberName) + platform::Sjis(" : シンボリックリンク ") + std::string(link) +
           platform::Sjis(" を通るため書き出しませんでした。") + "\r\n";
}

}  // namespace archivers
