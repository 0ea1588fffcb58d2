// Damaged and malicious archives: never a crash, never a file outside the destination.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <random>

#include "LhaArchive.h"
#include "LhaHeader.h"
#include "LhaTestUtil.h"

using namespace unlha_test;

namespace {

// Handed to SetTexts for the headers made in this file. At namespace scope it outlives the headers
// that Member returns and the tests copy.
archivers::TextPool g_texts;  // the names of the headers built here

// An archive of stored members with the given raw names.
std::string Archive(const std::vector<std::string> &names, int level, const std::string &method = "-lh0-") {
    std::string out;
    for (const std::string &n : names) {
        unlha::MemberHeader h;
        h.level = level;
        h.SetTexts(g_texts, n);
        // Each member holds the same 100 bytes, so members with names of equal length take equal
        // room in the archive; FailedRewriteKeepsTheOldArchive counts on that.
        std::vector<uint8_t> data(100, 'x');
        std::vector<uint8_t> packed;
        // Any method string other than "-lh0-" selects Lh5. The header is built only after
        // packing, from the h that PackMember was given, though its bytes go out ahead of the
        // data.
        unlha::PackMember(method == "-lh0-" ? lzh::Method::Lh0 : lzh::Method::Lh5, data, h, packed);
        std::vector<uint8_t> header;
        EXPECT_TRUE(unlha::BuildHeader(h, header));
        out.append(header.begin(), header.end());
        out.append(packed.begin(), packed.end());
    }
    // A zero where the next header's size would stand marks the end of an LZH archive.
    out.push_back('\0');
    return out;
}

// An archive of stored members "data" long, one per header (name, level, OS, mode, attribute taken).
std::string Archive(const std::vector<unlha::MemberHeader> &members, const std::string &data = "data") {
    std::string out;
    // Taken by value, so that packing and the change of method below leave the caller's headers
    // alone.
    for (unlha::MemberHeader h : members) {
        std::vector<uint8_t> bytes(data.begin(), data.end()), packed;
        // A link or a folder is packed without bytes, whatever data was passed; a link's target
        // travels in its header texts.
        if (h.IsSymlink() || h.IsDirectory()) bytes.clear();
        unlha::PackMember(lzh::Method::Lh0, bytes, h, packed);
        // 0x10 is the MS-DOS folder attribute, and "-lhd-" is the method LZH uses for folder
        // entries. It is set after PackMember, which was told Lh0.
        if (h.attribute & 0x10) h.methodId = "-lhd-";
        std::vector<uint8_t> header;
        EXPECT_TRUE(unlha::BuildHeader(h, header));
        out.append(header.begin(), header.end());
        out.append(packed.begin(), packed.end());
    }
    out.push_back('\0');
    return out;
}

// Giving a mode makes a Unix header, leaving it out an MS-DOS one: Member("m750", 0100750) is
// Unix, Member("ro.txt", std::nullopt, 0x21) is MS-DOS with the archive and read-only bits. The
// level stays at the header's default unless the test sets it.
unlha::MemberHeader Member(const std::string &name, std::optional<uint32_t> unixMode = std::nullopt,
                           uint8_t attribute = 0x20, const std::string &link = "") {
    unlha::MemberHeader h;
    h.SetTexts(g_texts, name, link);
    h.attribute = attribute;
    h.SetUnixMode(unixMode);
    h.os = unixMode ? unlha::kOsUnix : unlha::kOsMsDos;
    return h;
}

}  // namespace

TEST(Hostile, EscapingNamesStayInsideTheDestination) {
    Scratch s;
    Library lib;
    ASSERT_TRUE(lib.Loaded());
    // The names climb with "..", start at a root or name a drive, with both kinds of separator.
    const std::vector<std::string> names = {"..\\..\\escape1.txt", "\\etc\\escape2.txt", "C:\\escape3.txt",
                                            "a\\..\\..\\escape4.txt", "/abs/escape5.txt"};
    for (int level : {0, 1, 2}) {
        fs::path arc = s / ("evil" + std::to_string(level) + ".lzh");
        WriteFile(arc, Archive(names, level));
        // The destination lies two folders down, so "..\..\escape1.txt", if obeyed, would land in
        // the scratch root, where the walk below finds it.
        fs::path d = s / ("deep" + std::to_string(level)) / "dest";
        fs::create_directories(d);
        std::string out;
        int rc = lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out);
        EXPECT_EQ(rc, TANSU_ARC_OK_WARNING) << out;  // done, with the changes reported
        for (auto &e : fs::recursive_directory_iterator(s.root)) {
            // The archives lie outside dest too, so only files whose names begin with "escape" are
            // judged.
            if (!e.is_regular_file() || e.path().filename().string().rfind("escape", 0) != 0) continue;
            EXPECT_NE(e.path().string().find("/dest/"), std::string::npos) << e.path();
        }
        // The leading "..", root and drive must be dropped, while a real folder in the name, here
        // etc, is kept below the destination.
        EXPECT_TRUE(fs::exists(d / "escape1.txt"));
        EXPECT_TRUE(fs::exists(d / "etc" / "escape2.txt"));
        EXPECT_TRUE(fs::exists(d / "escape3.txt"));
        EXPECT_FALSE(out.empty());
    }
}

TEST(Hostile, LinksAreNotFollowedOutOfTheDestination) {
    Scratch s;
    Library lib;
    fs::path d = s / "dest", outside = s / "outside";
    fs::create_directories(d);
    fs::create_directories(outside);
    // The member's folder "link" already exists as a link to outside, so simply opening
    // dest/link/planted.txt would write there.
    fs::create_directory_symlink(outside, d / "link");
    fs::path arc = s / "a.lzh";
    WriteFile(arc, Archive({"link\\planted.txt"}, 2));
    std::string out;
    // The return code is left open here; LinksInTheDestinationAreNotWrittenThrough pins it down.
    lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out);
    EXPECT_FALSE(fs::exists(outside / "planted.txt")) << out;
}

TEST(Hostile, TruncatedAndBitFlippedArchivesFailCleanly) {
    Scratch s;
    Library lib;
    std::string lh5 = Archive({"one.txt", "dir\\two.txt"}, 2, "-lh5-");
    // One more byte after the end mark, so the damage also falls on archives with something
    // trailing.
    lh5 += std::string(Text(1, 1));
    // Archive above packs only Lh0 or Lh5, so members of another method come from a fixture.
    const std::string lh2 = ReadFile(fs::path(TANSU_FIXTURE_DIR "/unlha32") / "lh2-members.lzh");
    for (const std::string &good : {lh5, lh2}) {
        // The seed is fixed and restarts for each archive, so a failing trial number gives the
        // same damage on the next run.
        std::mt19937 rng(11);
        for (int trial = 0; trial < 60; ++trial) {
            std::string bad = good;
            // Of the 60 trials, the 20 divisible by three cut the archive short and the other 40
            // flip bits.
            if (trial % 3 == 0) {
                // The new length is between 0 and size - 1, so at least one byte is lost and an
                // empty file is possible.
                bad.resize(rng() % bad.size());
            } else {
                // 1 << (rng() % 8) is a single bit, 1 to 128. Three picks are made, and two that
                // hit the same bit cancel out.
                for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] ^= static_cast<char>(1 << (rng() % 8));
            }
            fs::path arc = s / "bad.lzh";
            WriteFile(arc, bad);
            fs::path d = s / "dest";
            std::string out;
            int rc = lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out);
            // Testing and listing need only return; their results are not compared with anything.
            lib.Run("t \"" + Dos(arc) + "\"");
            lib.Run("l \"" + Dos(arc) + "\"");
            // Damage may go unnoticed or cost only some members, so every code is accepted, but a
            // failure must come with text. out still holds the output of x, as the two calls above
            // pass no buffer.
            if (rc != 0 && rc != TANSU_ARC_OK_WARNING) {
                EXPECT_FALSE(out.empty()) << trial;
            }
            std::error_code ec;
            for (auto &e : fs::recursive_directory_iterator(s.root, ec)) {
                if (e.is_regular_file()) {
                    // Files may stand only directly in the scratch root, where bad.lzh is, or
                    // below dest.
                    EXPECT_TRUE(e.path().parent_path() == s.root ||
                                e.path().string().find("/dest/") != std::string::npos)
                        << e.path();
                }
            }
            // Without this, the next trial would meet files left by the one before.
            fs::remove_all(d, ec);
        }
    }
}

TEST(Hostile, FailedRewriteKeepsTheOldArchive) {
    Scratch s;
    Library lib;
    fs::path arc = s / "keep.lzh";
    std::string bytes = Archive({"a.txt", "b.txt"}, 2);
    // Both members have names of five characters and 100 stored bytes, so each takes the same m
    // bytes and the archive 2m + 1 with the end byte. Half of that, rounded down, is m: the first
    // byte of the second header.
    bytes[bytes.size() / 2] ^= 0x55;  // the second header's damage stops the rewrite
    WriteFile(arc, bytes);
    std::string out;
    // The member to delete lies before the damage, so the command must read on past it and fail
    // before it touches the old file.
    EXPECT_NE(lib.Run("d \"" + Dos(arc) + "\" a.txt", &out), 0);
    EXPECT_EQ(ReadFile(arc), bytes);
    WriteFile(s / "new.txt", "new");
    // Adding also rewrites the archive, and must fail in the same way.
    EXPECT_NE(lib.Run("a \"" + Dos(arc) + "\" \"" + Dos(s / "new.txt") + "\"", &out), 0);
    EXPECT_EQ(ReadFile(arc), bytes);
    // The two entries are keep.lzh and new.txt.
    EXPECT_EQ(std::distance(fs::directory_iterator(s.root), fs::directory_iterator{}), 2);  // no work files left
}

TEST(Hostile, DamagedFirstHeaderIsReportedNotPassedOver) {
    Scratch s;
    Library lib;
    for (int level : {0, 1, 2}) {
        std::string bytes = Archive({"first.txt", "second.txt"}, level);
        // At levels 0 and 1 the name starts at byte 22, so byte 24 is the third letter of
        // "first.txt": 'r' (0x72) becomes 's' (0x73), still a plausible name that only the
        // checksum gives away.
        bytes[24] ^= 0x01;  // in the first name: checksum (levels 0, 1) or header CRC (level 2) fails
        fs::path arc = s / ("first" + std::to_string(level) + ".lzh");
        WriteFile(arc, bytes);
        std::string out;
        // The second member is intact, yet finding it must not turn the result into success.
        EXPECT_NE(lib.Run("t \"" + Dos(arc) + "\"", &out), 0) << level << out;
        EXPECT_NE(lib.Run("l \"" + Dos(arc) + "\"", &out), 0) << level << out;
    }
}

// Links met on the way to a member are never written through; a link standing where a member goes
// is replaced, never its target.
TEST(Hostile, LinksInTheDestinationAreNotWrittenThrough) {
    Scratch s;
    Library lib;
    ASSERT_TRUE(lib.Loaded());
    struct Case {
        const char *member;
        const char *link;  // made in the destination before extracting, pointing outside
        // The path expected to hold the member afterwards, or null when the member must be
        // skipped.
        const char *onDisk;
    };
    const Case cases[] = {
        {"plink\\x.txt", "plink", nullptr},
        {"plink/x.txt", "plink", nullptr},
        {"sub\\plink\\x.txt", "sub/plink", nullptr},
        {"victim.txt", "victim.txt", "victim.txt"},  // the link itself is replaced by the member
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.member);
        fs::path d = s / "dest", outside = s / "outside";
        // Each case starts from fresh folders. remove_all deletes a link itself and does not
        // follow it, so clearing dest leaves outside to the next line.
        fs::remove_all(d);
        fs::remove_all(outside);
        fs::create_directories(outside);
        WriteFile(outside / "victim.txt", "keep");
        // Makes "sub" for the third case; for the others the parent is dest itself.
        fs::create_directories((d / c.link).parent_path());
        if (std::string(c.link) == "victim.txt")
            fs::create_symlink(outside / "victim.txt", d / c.link);
        else
            fs::create_directory_symlink(outside, d / c.link);
        fs::path arc = s / "a.lzh";
        WriteFile(arc, Archive({Member(c.member)}));
        std::string out;
        int rc = lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out);
        // Neither the file already outside may change nor a new one appear there.
        EXPECT_EQ(ReadFile(outside / "victim.txt"), "keep") << out;
        EXPECT_FALSE(fs::exists(outside / "x.txt")) << out;
        if (c.onDisk) {
            EXPECT_EQ(rc, 0) << out;
            // Checked apart from the content, because ReadFile follows links and would read "data"
            // through a surviving one as well.
            EXPECT_FALSE(fs::is_symlink(d / c.onDisk));
            EXPECT_EQ(ReadFile(d / c.onDisk), "data");
        } else {
            // A member whose way leads through a link is skipped with a warning, and the message
            // must mention the symbolic link.
            EXPECT_EQ(rc, TANSU_ARC_OK_WARNING) << out;
            EXPECT_NE(out.find("シンボリックリンク"), std::string::npos) << out;
        }
    }
    // A link member replaces a link standing at its place.
    fs::path d = s / "dest2";
    fs::create_directories(d);
    fs::create_symlink(s / "outside", d / "ln");
    fs::path arc = s / "link.lzh";
    // 0120777 is the Unix symbolic link type with mode 0777; the last argument is the link's
    // target.
    WriteFile(arc, Archive({Member("a.txt"), Member("ln", 0120777, 0x20, "a.txt")}));
    std::string out;
    EXPECT_EQ(lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out), 0) << out;
    // read_symlink gives the stored target unresolved, so "a.txt" shows that the old link to
    // outside is gone.
    EXPECT_EQ(fs::read_symlink(d / "ln"), "a.txt");
}

TEST(Hostile, ControlCharactersInNamesBecomeUnderscores) {
    Scratch s;
    Library lib;
    fs::path arc = s / "ctl.lzh";
    // The first name holds an escape sequence; the second has a bell in its folder part and CR LF
    // in its file part.
    WriteFile(arc, Archive({Member("a\x1b[31mb.txt"), Member("bell\x07\\c\r\nd.txt")}));
    // x keeps the stored folders and e drops them, so each gets a destination of its own.
    for (const char *cmd : {"x", "e"}) {
        fs::path d = s / cmd;
        std::string out;
        EXPECT_EQ(lib.Run(std::string(cmd) + " -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out),
                  TANSU_ARC_OK_WARNING)
            << out;
        EXPECT_NE(out.find("'_'"), std::string::npos) << out;
        // The messages quote names too, so raw escape and bell characters must not reach them
        // either.
        EXPECT_EQ(out.find_first_of("\x1b\x07"), std::string::npos) << out;
        EXPECT_EQ(ReadFile(d / "a_[31mb.txt"), "data");
        // One underscore stands for each character: CR LF gives "c__d.txt".
        EXPECT_EQ(ReadFile(std::string(cmd) == "x" ? d / "bell_" / "c__d.txt" : d / "c__d.txt"), "data");
        // The bytes are compared as unsigned char; as signed ones, bytes from 0x80 up would be
        // negative and fail.
        for (auto &e : fs::recursive_directory_iterator(d))
            for (unsigned char ch : e.path().filename().string()) EXPECT_GE(ch, 0x20) << e.path();
    }
}

// Modes: the stored Unix bits (or 0666) through the umask; read-only clears every write bit.
TEST(Hostile, ExtractedModesFollowTheUmask) {
    Scratch s;
    Library lib;
    fs::path arc = s / "modes.lzh";
    // 0x21 is the archive bit with the read-only bit. "m644ro" has both a writable Unix mode and
    // that bit, to show that read-only wins.
    WriteFile(arc, Archive({Member("plain.txt"), Member("ro.txt", std::nullopt, 0x21), Member("m750", 0100750),
                            Member("m644ro", 0100644, 0x21)}));
    struct Case {
        mode_t umask;
        const char *name;
        unsigned mode;
    };
    // Worked through: 0666 without 022 is 0644, and read-only makes that 0444; 0750 without 077 is
    // 0700.
    const Case cases[] = {{022, "plain.txt", 0644}, {022, "ro.txt", 0444},    {022, "m750", 0750},
                          {022, "m644ro", 0444},    {077, "plain.txt", 0600}, {002, "plain.txt", 0664},
                          {077, "m750", 0700}};
    for (const Case &c : cases) {
        // The number is printed in decimal, so umask 022 extracts to "u18". Cases with the same
        // umask share a folder but name different members.
        fs::path d = s / ("u" + std::to_string(c.umask));
        // The umask belongs to the whole process, and the library runs inside it. It is put back
        // before the checks, since a failed ASSERT leaves the test at once.
        mode_t old = ::umask(c.umask);
        std::string out;
        int rc = lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\" " + c.name, &out);
        ::umask(old);
        EXPECT_EQ(rc, 0) << out;
        struct stat st {};
        ASSERT_EQ(::stat((d / c.name).c_str(), &st), 0) << c.name;
        // 07777 keeps the permission bits and drops the file type.
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name << " umask " << c.umask;
    }
}

// The self-extractor applies the same rule.
TEST(Hostile, SelfExtractedModesFollowTheUmask) {
    Scratch s;
    Library lib;
    fs::path arc = s / "modes.lzh";
    WriteFile(arc, Archive({Member("plain.txt"), Member("ro.txt", std::nullopt, 0x21), Member("m750", 0100750),
                            Member("m644ro", 0100644, 0x21)}));
    std::string out;
    // Makes modes.exe in the scratch root, named after the archive.
    ASSERT_EQ(lib.Run("s -x1 \"" + Dos(arc) + "\" \"" + DosFolder(s.root) + "\"", &out), 0) << out;
    struct Case {
        const char *umask, *name;
        unsigned mode;
    };
    const Case cases[] = {{"022", "plain.txt", 0644}, {"022", "ro.txt", 0444},    {"022", "m750", 0750},
                          {"022", "m644ro", 0444},    {"077", "plain.txt", 0600}, {"077", "m750", 0700},
                          {"002", "plain.txt", 0664}};
    for (const Case &c : cases) {
        fs::path d = s / (std::string("u") + c.umask);
        // The program unpacks all members in one run, so only the first case of each umask starts
        // it; later ones look into the same folder.
        if (!fs::exists(d)) {
            // The umask is set in the shell and inherited by the extractor, so this process keeps
            // its own. Input comes from /dev/null, so nothing can wait for a key.
            ASSERT_EQ(Shell(std::string("umask ") + c.umask + " && '" + (s / "modes.exe").string() + "' -q -d '" +
                                d.string() + "' </dev/null",
                            &out),
                      0)
                << out;
        }
        struct stat st {};
        ASSERT_EQ(::stat((d / c.name).c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.name << " umask " << c.umask;
    }
}

// An archive of "." holds a "." folder entry: it stands for the destination folder itself.
TEST(Hostile, CurrentFolderEntryIsTheDestination) {
    Scratch s;
    Library lib;
    for (const char *dot : {".", "./", ".\\"}) {
        for (int level : {0, 1, 2}) {
            SCOPED_TRACE(std::string(dot) + " level " + std::to_string(level));
            unlha::MemberHeader folder = Member(dot, std::nullopt, 0x10), file = Member("a.txt");
            folder.level = file.level = level;
            // The two times differ so that the check below can tell the folder's time from the
            // file's.
            folder.mtime = 1400000000;
            file.mtime = 1500000000;
            fs::path arc = s / "dot.lzh", d = s / "dest";
            // A destination left from the last round would already have the expected time.
            fs::remove_all(d);
            WriteFile(arc, Archive({folder, file}));
            std::string out;
            EXPECT_EQ(lib.Run("x -y1 \"" + Dos(arc) + "\" \"" + DosFolder(d) + "\"", &out), 0) << out;
            EXPECT_EQ(ReadFile(d / "a.txt"), "data");
            // Writing a.txt changes the folder's time, so the folder entry's time has to be
            // applied after it.
            EXPECT_EQ(MTime(d), 1400000000);
        }
    }
}

// Sizes in a header are 32 bits: a file of 4 GiB or more is refused by name before it is read
// (a sparse file, so that reading it would take its whole size in memory), and nothing is written.
TEST(Hostile, FilesTooLargeForTheFormatAreRefusedBeforeReading) {
    Scratch s;
    Library lib;
    // Also makes the src folder that the next stream needs. This file alone could be packed, so a
    // missing archive shows that the whole command was refused.
    WriteFile(s / "src" / "small.txt", "small");
    { std::ofstream(s / "src" / "huge.bin").put('x'); }
    // 5 << 30 is 5368709120 bytes, above the 4294967296 that 32 bits can count. The block above
    // has closed the stream before the file grows.
    fs::resize_file(s / "src" / "huge.bin", (uint64_t{5} << 30));
    const fs::path arc = s / "big.lzh";
    std::string out;
    EXPECT_EQ(lib.Run("a \"" + Dos(arc) + "\" \"" + DosFolder(s / "src") + "\" \"*.*\"", &out), 0x8023) << out;
    EXPECT_NE(out.find("huge.bin"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(arc));
}
