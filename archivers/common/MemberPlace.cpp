#include "MemberPlace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/MemberFile.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

namespace archivers {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The parts of rel between '\' separators (a trail byte of a double-byte character is no separator).
std::vector<std::string_view> Parts(std::string_view rel) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < rel.size()) {
        std::size_t sep = rel.find('\\', i);
        while (sep != std::string_view::npos && platform::IsTrailPosition(rel, sep)) sep = rel.find('\\', sep + 1);
        std::size_t end = sep == std::string_view::npos ? rel.size() : sep;
        parts.push_back(rel.substr(i, end - i));
        i = end + 1;
    }
    return parts;
}

enum class Opened { Folder, Link, Other };

// Opens (creating when missing) the folder name inside parent without following a link.
// replaceLink: a link standing there is removed and a real folder made instead.  made: the
// folder was made here.
Opened OpenFolderIn(int parent, const std::string &name, bool replaceLink, int &fd, bool &made) {
    made = false;
    for (int round = 0; round < 3; ++round) {
        fd = ::openat(parent, name.c_str(), kFolderFlags);
        if (fd >= 0) return Opened::Folder;
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (!S_ISLNK(st.st_mode)) return Opened::Other;
            if (!replaceLink) return Opened::Link;
            if (::unlinkat(parent, name.c_str(), 0) != 0) return Opened::Other;
        } else if (errno != ENOENT) {
            return Opened::Other;
        }
        if (::mkdirat(parent, name.c_str(), 0777) == 0)
            made = true;
        else if (errno != EEXIST)
            return Opened::Other;
    }
    return Opened::Other;
}

}  // namespace

OpenFolder::~OpenFolder() { ::close(fd); }

MemberPlaces::~MemberPlaces() = default;

void MemberPlaces::CloseFrom(std::size_t level) {
    if (m_open.size() > level) m_open.resize(level);
}

MemberPlace MemberPlaces::Prepare(std::string_view rel, bool folderMember) {
    MemberPlace place;
    place.order = m_prepared++;
    auto fail = [&](MemberPlace::Result result, std::string path) {
        CloseFrom(0);
        place.result = result;
        place.path = std::move(path);
        return place;
    };
    if (!m_destFolder) {
        // The destination itself is followed when it is a link: it is the caller's choice.
        if (!platform::IsDirectory(m_dest) && !CreateFolders(m_dest, ""))
            return fail(MemberPlace::Result::NoFolder, m_dest);
        auto native = platform::ToNativePath(m_dest);
        const int fd = native ? ::open(native->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        if (fd < 0) return fail(MemberPlace::Result::NoFolder, m_dest);
        m_destFolder = std::make_shared<const OpenFolder>(fd);
    }
    const int destFd = m_destFolder->fd;
    const std::vector<std::string_view> parts = Parts(rel);
    const std::size_t folders = folderMember ? parts.size() : parts.empty() ? 0 : parts.size() - 1;
    // Folders already open for the last member: the common leading part, its innermost folder
    // still standing at its name.  A folder member looks at its own place again.
    std::size_t keep = 0;
    while (keep < m_open.size() && keep < folders && m_open[keep].part == parts[keep]) ++keep;
    if (folderMember && keep == folders && keep > 0) --keep;
    CloseFrom(keep);
    if (keep > 0) {
        const Level &inner = m_open[keep - 1];
        const int parent = keep > 1 ? m_open[keep - 2].folder->fd : destFd;
        struct stat st {};
        if (::fstatat(parent, inner.native.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            uint64_t(st.st_dev) != inner.dev || uint64_t(st.st_ino) != inner.ino)
            CloseFrom(keep = 0);  // moved or replaced since: walked again from the destination
    }
    for (std::size_t i = keep; i < folders; ++i) {
        const std::size_t end = std::size_t(parts[i].data() - rel.data()) + parts[i].size();
        auto reached = [&] { return JoinDosPath(m_dest, rel.substr(0, end)); };
        auto native = platform::Cp932ToUtf8Strict(parts[i]);
        if (!native || native->empty()) return fail(MemberPlace::Result::NoFolder, reached());
        const int parent = i ? m_open[i - 1].folder->fd : destFd;
        int fd = -1;
        bool made = false;
        const Opened opened = OpenFolderIn(parent, *native, folderMember && i + 1 == folders, fd, made);
        if (opened == Opened::Link) return fail(MemberPlace::Result::ThroughLink, reached());
        if (opened != Opened::Folder) return fail(MemberPlace::Result::NoFolder, reached());
        struct stat st {};
        ::fstat(fd, &st);
        if (made) {
            std::string path;
            for (std::size_t k = 0; k < i; ++k) path.append(m_open[k].native).append(1, '/');
            m_made.push_back({place.order, path + *native, uint64_t(st.st_dev), uint64_t(st.st_ino)});
        }
        m_open.push_back({std::string(parts[i]), std::move(*native), std::make_shared<const OpenFolder>(fd),
                          uint64_t(st.st_dev), uint64_t(st.st_ino)});
    }
    place.path = JoinDosPath(m_dest, rel);
    place.hold = folders == 0 ? m_destFolder : m_open[folders - 1].folder;
    place.folder = place.hold->fd;
    if (!folderMember && !parts.empty()) {
        auto native = platform::Cp932ToUtf8Strict(parts.back());
        if (!native || native->empty()) return fail(MemberPlace::Result::NoFolder, place.path);
        place.name = std::move(*native);
    }
    return place;
}

void MemberPlaces::RemoveEmptyMadeSince(std::size_t order) {
    CloseFrom(0);
    if (!m_destFolder) return;
    // The parents are opened one below the other without following links, as Prepare opens them:
    // a link planted on the way since never leads the removal elsewhere.
    while (!m_made.empty() && m_made.back().order >= order) {
        const Made made = std::move(m_made.back());
        m_made.pop_back();
        std::vector<int> opened;
        int parent = m_destFolder->fd;
        std::size_t from = 0;
        for (std::size_t slash; (slash = made.native.find('/', from)) != std::string::npos; from = slash + 1) {
            parent = ::openat(parent, made.native.substr(from, slash - from).c_str(), kFolderFlags);
            if (parent < 0) break;
            opened.push_back(parent);
        }
        struct stat st {};
        const std::string last = made.native.substr(from);
        if (parent >= 0 && ::fstatat(parent, last.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            uint64_t(st.st_dev) == made.dev && uint64_t(st.st_ino) == made.ino)
            ::unlinkat(parent, last.c_str(), AT_REMOVEDIR);  // refused where the folder holds anything
        for (int fd : opened) ::close(fd);
    }
}

std::string ThroughLinkNote(std::string_view memberName, std::string_view link) {
    return std::string(memberName) + platform::Sjis(" : シンボリックリンク ") + std::string(link) +
           platform::Sjis(" を通るため書き出しませんでした。") + "\r\n";
}

}  // namespace archivers
