// Member names -> safe relative paths inside a destination folder.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace archivers {

struct ConfinedPath {
    std::string path;       // relative DOS path, '\' separators, no trailing separator
    bool isFolder = false;  // the name ended in a separator
    bool changed = false;   // a drive letter, leading separator, "." / ".." or empty part was removed
};

// Drops a drive letter ("C:"), leading '\' or '/', and every "", "." and ".." component; '/' becomes
// '\' (a trail byte 0x5C stays part of its character).  nullopt when nothing is left.
std::optional<ConfinedPath> ConfineMemberPath(std::string_view memberName);

// Line for the output text telling that a name was changed (CP932, ends in "\r\n").
std::string ConfinementNote(std::string_view original, const ConfinedPath &confined);
// Line for a member whose name leaves nothing to write.
std::string RejectedNameNote(std::string_view original);

// A UTF-8 member name in CP932; characters without a CP932 form become '_' (never a wildcard)
// and set lossy.
std::string NameFromUtf8(std::string_view utf8, bool &lossy);

// True when a stored name is well-formed UTF-8 with at least one non-ASCII character.
bool LooksLikeUtf8(std::string_view name);

// Member name as the archive catalogue sees it: control characters and '"' become '_', so that the
// name survives listings and quoted response files.
std::string DisplayName(std::string_view name);

}  // namespace archivers
