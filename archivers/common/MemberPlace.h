// Where an extracted member may be written below the destination folder.
//
// One rule for every library: nothing is written through a symbolic link on the way to a member,
// whoever made the link (the user, another program, or an earlier member of the same archive); a
// link standing where the member itself goes is replaced — the link, never what it points at.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace archivers {

struct MemberPlace {
    enum class Result { Ready, ThroughLink, NoFolder };
    Result result = Result::Ready;
    std::string path;  // Ready: DOS path of the member; ThroughLink: the link met; NoFolder: the folder not made
};

// rel: a confined relative path ('\' separators, see ConfineMemberPath).  Checks every folder of rel
// below dest without following links and creates the missing ones (dest itself too when missing).
// folderMember: rel names a folder member, which is created as well; a link standing at its place
// is replaced by a real folder.  A link standing at a file member's place is left for the member
// file to replace (MemberFile puts the file in place with one rename, which replaces the link).
MemberPlace PrepareMemberPlace(std::string_view dest, std::string_view rel, bool folderMember);

// Output line for a member not written because a link stands on its way (CP932, ends in "\r\n").
std::string ThroughLinkNote(std::string_view memberName, std::string_view link);

}  // namespace archivers
