// Where an extracted member may be written below the destination folder.
//
// One rule for every library: nothing is written through a symbolic link on the way to a member,
// whoever made the link (the user, another program, or an earlier member of the same archive); a
// link standing where the member itself goes is replaced — the link, never what it points at.
//
// The folders on the way are opened one below the other without following links, and members are
// written through those open folders, so a link planted on the way after a folder was checked never
// redirects a member.  The open folders of the last member are kept for the next one: members of
// one folder cost no walk from the destination, only one look at their folder's entry, which
// refuses a link planted in that folder's place since.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace archivers {

// An open folder, closed when its last holder lets go of it.
struct OpenFolder {
    explicit OpenFolder(int f) : fd(f) {}
    ~OpenFolder();
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    const int fd;
};
using FolderHold = std::shared_ptr<const OpenFolder>;

struct MemberPlace {
    enum class Result { Ready, ThroughLink, NoFolder };
    Result result = Result::Ready;
    std::string path;  // Ready: DOS path of the member; ThroughLink: the link met; NoFolder: the folder not made
    // Ready: the open folder the member goes in (a folder member: that folder itself) and, for a file
    // member, its native name there.  The folder stays open until the next Prepare of its places,
    // or as long as hold is kept.
    int folder = -1;
    FolderHold hold;
    std::string name;
    std::size_t order = 0;  // how many places were prepared before this one
};

class MemberPlaces {
public:
    explicit MemberPlaces(std::string_view dest) : m_dest(dest) {}
    ~MemberPlaces();
    MemberPlaces(const MemberPlaces &) = delete;
    MemberPlaces &operator=(const MemberPlaces &) = delete;

    // rel: a confined relative path ('\' separators, see ConfineMemberPath).  Checks every folder of
    // rel below the destination without following links and creates the missing ones (the
    // destination too when missing).  folderMember: rel names a folder member, which is created as
    // well; a link standing at its place is replaced by a real folder.  A link standing at a file
    // member's place is left for the member file to replace (MemberFile puts a file over an existing
    // entry with one rename, which replaces the link).
    MemberPlace Prepare(std::string_view rel, bool folderMember);

    // After a run stopped at the member of the place numbered order (MemberPlace::order): removes
    // the folders that Prepare made for that place and later ones and that are empty now, deepest
    // first.  A folder that stood before, or holds anything, stays; so does the destination.
    void RemoveEmptyMadeSince(std::size_t order);

private:
    struct Level {
        std::string part, native;  // the folder's DOS and native names
        FolderHold folder;
        uint64_t dev, ino;
    };
    struct Made {
        std::size_t order;
        std::string native;  // below the destination, '/' between the parts
        uint64_t dev, ino;
    };
    void CloseFrom(std::size_t level);
    std::string m_dest;
    FolderHold m_destFolder;
    std::vector<Level> m_open;  // open folders below the destination, outermost first
    std::vector<Made> m_made;   // folders made, in the order they were made
    std::size_t m_prepared = 0;
};

// Output line for a member not written because a link stands on its way (CP932, ends in "\r\n").
std::string ThroughLinkNote(std::string_view memberName, std::string_view link);

}  // namespace archivers
