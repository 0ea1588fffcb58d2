/*
 * Composes the command strings for the archiver libraries and runs nothing itself. The functions
 * share no state: user choices come in through ArchiveOptions, and the format index selects the
 * switch dialect where a function takes one. Most pieces carry their own blank at one end, so a
 * new switch must keep that spacing or it merges with its neighbour. Member names travel in a
 * response file, added as "@" plus its path, or are appended later by the caller of Extract.
 */
#include "archive/ArchiveCommands.h"

#include <cstdio>

#include "platform/Cp932.h"

namespace archive_cmd {

namespace {

constexpr int kLzh = 0, kZip = 1, kArj = 2;

// Switch that declines to overwrite an existing file, by library.
const char *NeverOverwrite(int format) { return format == kArj ? "-n " : "-jn "; }

std::string Quoted(const std::string &s) { return "\"" + s + "\""; }

}  // namespace

// A final byte 0x5C counts as a backslash only when it is not the second half of a double-byte
// character; a folder ending in such a character still gets one appended. "C:\" comes back
// unchanged, and an empty folder becomes a lone backslash.
std::string WithBackslash(const std::string &folder) {
    if (!folder.empty() && folder.back() == '\\' && !platform::IsTrailPosition(folder, folder.size() - 1))
        return folder;
    return folder + "\\";
}

// With only NoInquiryMkDir set and OverWriteMode 0, this gives "-jyc1 -jyd0 -jyk0 -jyn0 -jyo1 "
// for LZH and "-jyc+ -jyd- -jyk- -jyn- -jyo+ " for ARJ. An overwrite mode other than 0 and 1
// declines to overwrite.
std::string InquirySwitches(const ArchiveOptions &o, int format) {
    const bool arj = format == kArj;
    auto flag = [arj](int on) { return on ? (arj ? '+' : '1') : (arj ? '-' : '0'); };
    char text[64];
    std::snprintf(text, sizeof text, "-jyc%c -jyd%c -jyk%c -jyn%c ", flag(o.NoInquiryMkDir), flag(o.NoInquiryRemove),
                  flag(o.NoInquiryDiskSpace), flag(o.NoInquiryNewName));
    std::string s = text;
    if (o.OverWriteMode == 0)
        s += arj ? "-jyo+ " : "-jyo1 ";
    else if (o.OverWriteMode == 1)
        s += arj ? "-jyo- " : "-jyo0 ";
    else
        s += NeverOverwrite(format);
    return s;
}

// The result has no dash because callers append it to a switch group already begun: Add turns "
// -r2a1" and method 1 into " -r2a1o2". An ArchType outside 0..3 also ends up as "o2".
std::string CompressionSwitch(int method, const ArchiveOptions &o) {
    if (method == -1) method = o.ArchType;
    switch (method) {
    case 0: return "o0";
    case 1: return "o2";
    case 2: return "o1";
    case 3: return "z1";
    default: return "o2";
    }
}

std::string Extract(int format, const ArchiveOptions &o, bool noTime, bool withPaths, bool suppress,
                    const std::string &archive, const std::string &destination) {
    std::string s;
    if (format == kLzh) {
        s = withPaths ? "x -jf0 -p2 " : "e -p2 ";
        if (noTime) s += "-c ";
        // Suppressing replaces the inquiry switches with a general yes. Mode 2 then needs its own
        // switch, as the one from InquirySwitches is left out along with the rest.
        if (suppress) {
            s += "-y1 ";
            if (o.OverWriteMode == 2) s += NeverOverwrite(format);
        } else {
            s += InquirySwitches(o, format);
        }
        if (o.NoReplaceReadOnly) s += "-ga0 ";
        char text[48];
        std::snprintf(text, sizeof text, "-gf%d -gn%d ", 0, o.GraphType);
        s += text;
    } else if (format == kArj) {
        s = withPaths ? "x -p -hk " : "e -p -hk ";
        if (noTime) s += "-c ";
        if (suppress) {
            s += "-y ";
            if (o.OverWriteMode == 2) s += NeverOverwrite(format);
        } else {
            s += InquirySwitches(o, format);
        }
        // The test is the reverse of the LZH branch: there a switch is added when
        // NoReplaceReadOnly is set, here when it is clear.
        if (!o.NoReplaceReadOnly) s += "-ha ";
    } else {
        s = noTime ? "-x " : "-u ";
        if (withPaths) s += "-j ";
        // This branch writes its overwrite choice directly instead of through InquirySwitches;
        // mode 1 adds no switch.
        if (o.OverWriteMode == 0)
            s += "-o ";
        else if (o.OverWriteMode == 2)
            s += "-n ";
    }
    return s + "\"" + archive + "\" \"" + WithBackslash(destination) + "\"";
}

std::string Add(const ArchiveOptions &o, bool move, int method, bool withPaths, bool timeStamp,
                const std::string &archive, const std::string &response) {
    // A move deletes the added files: the user asked for that, the library does not ask again.
    std::string s = move ? "m -jyd1" : "u";
    s += " -r2a1" + CompressionSwitch(method, o);
    if (withPaths) s += " -x1";
    if (timeStamp) s += " -t1";
    if (o.PackArchive) s += " -gd";
    return s + " " + Quoted(archive) + " @" + response;
}

namespace {
// The head must end in a blank, since the next switch or the quoted archive follows it directly.
std::string DeleteOrRename(const char *head, const ArchiveOptions &o, const std::string &archive,
                           const std::string &response) {
    std::string s = head;
    if (o.UseTimeStump) s += "-t1 ";
    if (o.PackArchive) s += "-gd ";
    return s + Quoted(archive) + " @" + response;
}
}  // namespace

std::string Delete(const ArchiveOptions &o, const std::string &archive, const std::string &response) {
    return DeleteOrRename("d -p ", o, archive, response);
}

std::string Rename(const ArchiveOptions &o, const std::string &archive, const std::string &response) {
    return DeleteOrRename("n -p ", o, archive, response);
}

std::string MakeSfx(const ArchiveOptions &o, int type, const std::string &archive, const std::string &destination) {
    std::string s = type == 2 ? "s -jw " : (type == 1 ? "s -x1 " : "s -x0 ");
    if (o.PackArchive) s += "-gd ";
    return s + "\"" + archive + "\" \"" + WithBackslash(destination) + "\"";
}

std::string Test(int format, const std::string &archive) {
    const char *head = format == kLzh ? "t " : (format == kZip ? "-t " : "t -hk ");
    return head + Quoted(archive);
}

std::string Recompress(int method, bool noPath, bool timeStamp, const ArchiveOptions &o, const std::string &archive,
                       const std::string &workFolder, const std::string &response) {
    // The work copies are deleted without the library's question.
    std::string s = "m -jyd1 -a1x";
    // The digit completes the "x" that ends the string above, so nothing may be put between them.
    // With paths, method 3 and a time stamp the group reads "-a1x1z1t1".
    s += noPath ? "0" : "1";
    s += CompressionSwitch(method, o);
    if (timeStamp) s += "t1";
    return s + " " + Quoted(archive) + " " + WithBackslash(workFolder) + " @" + response;
}

std::string List(int format, const std::string &archive) {
    const char *head = format == kLzh ? "l " : (format == kZip ? "-l " : "lv -hk ");
    // A path with blanks would read as several arguments.
    return head + (archive.find(' ') == std::string::npos ? archive : Quoted(archive));
}

std::string Update(int format, const ArchiveOptions &o, const std::string &archive, const std::string &workFolder,
                   const std::string &response) {
    std::string s;
    if (format == kLzh) {
        // Passing -1 makes the compression follow ArchType. "gd" joins the same group, so the
        // blank comes only after it: ArchType 1 with packing gives "-a1m1c1p1x1o2gd ".
        s = "a -a1m1c1p1x1" + CompressionSwitch(-1, o);
        if (o.PackArchive) s += "gd";
        s += " ";
        if (o.UseTimeStump) s += "-t1 ";
        s += "\"" + archive + "\" \"" + WithBackslash(workFolder) + "\"";
    } else {
        std::string folder = workFolder;
        // "C:\WORK\" loses its last backslash for the cd line, while "C:\" has just three
        // characters and keeps it, as "C:" alone would not name the root.
        if (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
        // Three lines: change drive, change folder, run pkzip. The first two characters of
        // workFolder are taken as the drive, so it must be a full path such as "C:\WORK". The
        // response file is appended to the last line.
        s = workFolder.substr(0, 2) + "\ncd " + folder + "\npkzip -u -P " + archive;
    }
    return s + " @" + response;
}

}  // namespace archive_cmd
