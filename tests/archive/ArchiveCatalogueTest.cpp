// Catalogue queries and sorting on a document filled with entries.
#include <gtest/gtest.h>

#include "DocTestUtil.h"
#include "EntryTestUtil.h"
#include <random>

#include "archive/Selection.h"
#include "archive/TansuDoc.h"

namespace {

// Loads a document straight from a list, with no archive file behind it. m_entries owns the
// objects and m_display only points at them, so both are cleared and rebuilt together; a leftover
// display pointer would refer to a destroyed entry. The index is read before the push, so the
// first entry gets 0, the second 1.
void Fill(CTansuDoc &doc, const std::vector<MemberInfo> &members) {
    doc.m_entries.clear();
    doc.m_display.clear();
    for (const MemberInfo &m : members) {
        doc.m_entries.push_back(std::make_unique<ArchiveEntry>(m, static_cast<int>(doc.m_entries.size()), 0));
        doc.m_display.push_back(doc.m_entries.back().get());
    }
    doc.m_count = static_cast<int>(members.size());
    // Every filled document counts as LZH, whatever its member names look like; a test that needs
    // another kind overwrites m_kind afterwards.
    doc.m_kind = kKindLzh;
}

// Collects names by display position, which is what a sort changes, so the result can be compared
// with an expected order.
std::vector<std::string> Shown(CTansuDoc &doc) {
    std::vector<std::string> names;
    for (int i = 0; i < doc.GetCount(); ++i) names.push_back(doc.GetFullName(i));
    return names;
}

TEST(Catalogue, DisplayTitleShortensLongPaths) {
    CTansuDoc doc;
    struct Case {
        std::string path, title;
    };
    // The limit is 35 bytes. The second path has 3 + 25 + 1 + 6 = 35 and stays whole; one more
    // digit makes 36 and brings in the marker. The drive, the first folder and the file name are
    // kept, and whatever lies between them gives way to the dots. The double-byte literals are
    // split in two because a hex escape would otherwise swallow the digits that follow it.
    const Case cases[] = {
        {"C:\\Archives\\Year 2024\\Month of May\\data.lzh", "C:\\Archives\\....\\data.lzh"},
        {"C:\\1234567890123456789012345\\ab.lzh", "C:\\1234567890123456789012345\\ab.lzh"},  // 35 bytes
        {"C:\\12345678901234567890123456\\ab.lzh", "C:\\12345678901234567890123456\\....\\ab.lzh"},
        {"C:\\123456789012345678901234567\\ab.lzh", "C:\\123456789012345678901234567\\....\\ab.lzh"},
        {"C:\\a\\b\\c\\a-file-name-that-is-rather-long.lzh", "C:\\a\\....\\a-file-name-that-is-rather-long.lzh"},
        // Nothing between the first and the last separator: shown whole.
        {"C:\\an-archive-name-longer-than-35-bytes.lzh", "C:\\an-archive-name-longer-than-35-bytes.lzh"},
        // A trail byte 0x5C is no separator.
        {"C:\\\x95\x5c\x95\x5c\x95\x5c"
         "0123456789012345678901234567.lzh",
         "C:\\\x95\x5c\x95\x5c\x95\x5c"
         "0123456789012345678901234567.lzh"},
    };
    for (const Case &c : cases) {
        doc.SetPathName(c.path);
        EXPECT_EQ(doc.GetDisplayTitle(), c.title) << c.path;
    }
}

TEST(Catalogue, NamePartsTagsAndSelection) {
    CTansuDoc doc;
    Fill(doc, {Member("\\readme.txt", 1, 1, "a---"), Member("docs/a/b.txt", 1, 1, "-shr"),
               Member("noext", 1, 1, "----", "-lh5-", 0, DosDate(1990, 1, 1)), Member("dir.d/file")});
    // The folder part keeps its closing separator and comes back with backslashes even where the
    // member name used slashes. A name without a separator gives an empty string.
    EXPECT_EQ(doc.GetDirectoryPart(0), "\\");
    EXPECT_EQ(doc.GetDirectoryPart(1), "docs\\a\\");
    EXPECT_EQ(doc.GetDirectoryPart(2), "");
    EXPECT_EQ(doc.GetExtension(1), "txt");
    EXPECT_EQ(doc.GetExtension(2), std::nullopt);
    // The only dot belongs to the folder, so it does not start an extension.
    EXPECT_EQ(doc.GetExtension(3), std::nullopt);
    {
        // Trail bytes 0x5C split nothing: the folder is everything up to the last real separator.
        CTansuDoc sjis;
        Fill(sjis, {Member("\x95\xb6\x8f\x91\\\x95\x5c.d\\\x95\x5c")});
        EXPECT_EQ(sjis.GetDirectoryPart(0), "\x95\xb6\x8f\x91\\\x95\x5c.d\\");
        EXPECT_EQ(sjis.GetExtension(0), std::nullopt);
    }

    // Entry 1 carries "-shr": read-only 1, hidden 2 and system 4 add up to 0x07.
    EXPECT_EQ(doc.SelectionAttributes(1), 0x07);  // cursor entry when nothing is tagged
    EXPECT_EQ(doc.SelectionTime(2), doc.GetEntry(2).CalendarTime());
    doc.ToggleTag(2);
    doc.ToggleTag(0);
    // Entry 2 was tagged first, but entry 0 stands earlier in the display, so its archive bit 0x20
    // is the answer. The cursor argument 1 no longer matters once something is tagged.
    EXPECT_EQ(doc.SelectionAttributes(1), 0x20);  // first tagged in display order
    EXPECT_EQ(doc.SelectionTime(1), doc.GetEntry(0).CalendarTime());

    // The return value is the number of tags left afterwards. With two of four tagged the call
    // clears them and gives 0; with none tagged the next call tags all and gives 4.
    EXPECT_EQ(doc.TagAllOrNone(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(doc.IsTagged(i));
    EXPECT_EQ(doc.TagAllOrNone(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(doc.IsTagged(i));

    // With no entries there is nothing at cursor 0 to read, so both queries must answer 0 instead
    // of indexing the display list.
    CTansuDoc empty;
    EXPECT_EQ(empty.SelectionTime(0), 0);
    EXPECT_EQ(empty.SelectionAttributes(0), 0);
    EXPECT_STREQ(empty.GetKindName(), "None");
}

TEST(Catalogue, NestedArchivesNeedTheirLibrary) {
    CTansuDoc doc;
    // The names carry archive extensions, so the zeros below stem from the absent library and not
    // from names that fail to qualify.
    Fill(doc, {Member("in.LZH"), Member("in.zip"), Member("in.arj")});
    // No library is on the search path of this test.
    EXPECT_EQ(doc.IsNestedArchive(0, true), 0);
    EXPECT_EQ(doc.IsNestedArchive(1, true), 0);
}

TEST(Catalogue, SortsByKeyWithFallThroughAndRestoresArchiveOrder) {
    CTansuDoc doc;
    HintRecorder view;
    // The view is attached before the document is filled. The exact hint count at the end
    // therefore also shows that filling sends no notification.
    doc.AddView(&view);
    const uint16_t d1 = DosDate(2001, 1, 1), d2 = DosDate(2002, 1, 1);
    Fill(doc, {Member("b.txt", 30, 1, "", "", 0, d1, 0), Member("A.txt", 20, 1, "", "", 0, d2, 0),
               Member("c.tar.gz", 20, 1, "", "", 0, d1, 0), Member("dir/a.c", 10, 1, "", "", 0, d1, 0),
               Member("z", 10, 1, "", "", 0, d1, 0)});
    struct Case {
        int key, dir;
        std::vector<std::string> order;
    };
    // Name order uses the base name without regard to case, which is why dir/a.c leads. Ties fall
    // from size to date to extension to name, and the direction applies to the later keys too:
    // with key 3 descending, A.txt and c.tar.gz both have size 20 and the later date d2 puts A.txt
    // first. Key 4 brings back the order of filling.
    const Case cases[] = {
        {0, 0, {"dir/a.c", "A.txt", "b.txt", "c.tar.gz", "z"}}, {0, 1, {"z", "c.tar.gz", "b.txt", "A.txt", "dir/a.c"}},
        {1, 0, {"z", "dir/a.c", "c.tar.gz", "A.txt", "b.txt"}},  // no extension first, .tar.gz whole
        {2, 0, {"z", "dir/a.c", "c.tar.gz", "b.txt", "A.txt"}},  // equal dates fall back to extension, name
        {3, 1, {"b.txt", "A.txt", "c.tar.gz", "dir/a.c", "z"}},  // equal sizes fall back to date
        {4, 0, {"b.txt", "A.txt", "c.tar.gz", "dir/a.c", "z"}},
    };
    // Each case starts from the order the previous one left. That does not affect the results,
    // because no two entries here are equal on every key.
    for (const Case &c : cases) {
        doc.Sort(c.key, c.dir);
        EXPECT_EQ(Shown(doc), c.order) << "key " << c.key << " direction " << c.dir;
    }
    // One hint of value 0 per sort: six cases, six zeros. Adding a case means raising this count.
    EXPECT_EQ(view.hints, std::vector<int>(6, 0));
    // Sorting rearranges m_display alone; the owning list stays in archive order.
    EXPECT_EQ(doc.m_entries[0]->m_fullName, "b.txt");
}

// Only the base names are compared, so the differing folders do not break the tie. The outcome for
// equal entries depends on the order before the sort, hence the two calls run in this sequence.
TEST(Catalogue, FullyEqualEntriesSwapAscendingAndStayDescending) {
    CTansuDoc doc;
    Fill(doc, {Member("x/same.txt"), Member("y/same.txt")});
    doc.Sort(0, 1);
    EXPECT_EQ(Shown(doc), (std::vector<std::string>{"x/same.txt", "y/same.txt"}));
    doc.Sort(0, 0);
    EXPECT_EQ(Shown(doc), (std::vector<std::string>{"y/same.txt", "x/same.txt"}));
}

TEST(Catalogue, SortGivesTheInsertionSortOrderOnManyTies) {
    // Reference: the insertion sort that moves an entry in front of its predecessors while it
    // does not come after them. Few distinct values, so most comparisons fall through to the name.
    std::mt19937 random(7);
    // Without folder and case these are five base names. With three sizes and two dates that makes
    // at most 30 distinct combinations for 300 entries, so full ties are certain.
    const char *names[] = {"a.txt", "B.TXT", "a.c", "x/a.txt", "y\\b.txt", "noext", "c.tar.gz"};
    std::vector<MemberInfo> members;
    // The fixed seed makes the data repeatable within one build. The order in which the calls
    // inside the argument list run is up to the compiler, but the check holds for any data.
    for (int i = 0; i < 300; ++i)
        members.push_back(Member(std::string(names[random() % 7]), random() % 3, 1, "", "", 0,
                                 DosDate(2000 + static_cast<int>(random() % 2), 1, 1), 0));
    // A tie gives false, because a descending sort leaves equal entries in place and b stays in
    // front. The probe only borrows the entries, which belong to another document.
    auto greaterOf = [](CTansuDoc &probe, const ArchiveEntry *a, const ArchiveEntry *b, int key) {
        // The catalogue's own comparison: sorting (b, a) descending puts a first exactly when a > b.
        probe.m_display = {const_cast<ArchiveEntry *>(b), const_cast<ArchiveEntry *>(a)};
        probe.m_count = 2;
        probe.Sort(key, 1);
        return probe.m_display[0] == a;
    };
    for (int key = 0; key < 4; ++key) {
        for (int dir = 0; dir < 2; ++dir) {
            // A fresh document for each combination, since the place of tied entries depends on
            // the starting order.
            CTansuDoc doc, probe;
            Fill(doc, members);
            std::vector<ArchiveEntry *> expected = doc.m_display;
            for (std::size_t i = 1; i < expected.size(); ++i) {
                ArchiveEntry *x = expected[i];
                std::size_t j = i;
                while (j > 0) {
                    const bool greater = greaterOf(probe, x, expected[j - 1], key);
                    // Descending stops at a tie, ascending moves past it; this one condition
                    // decides how equal entries end up.
                    if (dir == 1 ? !greater : greater) break;
                    expected[j] = expected[j - 1];
                    --j;
                }
                expected[j] = x;
            }
            doc.Sort(key, dir);
            // Pointers are compared, so two entries with identical names in swapped places still
            // count as a difference.
            EXPECT_TRUE(doc.m_display == expected) << "key " << key << " direction " << dir;
        }
    }
}

TEST(Catalogue, SelectionByPatternAndInversion) {
    struct Case {
        const char *pattern, *name;
        bool match;
    };
    // A name may end before the pattern does, as "A.T" does for "*.TXT" and "AB" for "A?C", but
    // characters left over in the name fail. The star in front of a dot needs at least one
    // character, so ".TXT" is refused.
    const Case cases[] = {
        {"*.*", "README.TXT", true}, {"*.*", "A.B", true},       {"*.*", "README", false}, {"*.TXT", "A.T", true},
        {"*.TXT", ".TXT", false},    {"*.TXT", "A.TXTX", false}, {"A?C", "ABC", true},     {"A?C", "AB", true},
        {"A?C", "ABCD", false},      {"*", "X", true},           {"AB", "ABC", false},     {"*.C", "MAIN.C", true},
        {"*.TXT", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchSelectionPattern(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
    EXPECT_EQ(UpperCaseSjis("a\x83\x61b"), "A\x83\x61B");  // a trail byte is no letter

    CTansuDoc doc;
    Fill(doc, {Member("src/main.c"), Member("README"), Member("a.b"), Member("docs\\"), Member("x.C")});
    doc.ToggleTag(1);
    EXPECT_EQ(doc.SelectByPattern("*.c"), 2);  // base names, case-insensitive
    EXPECT_EQ(doc.SelectByPattern("*.c"), 0);  // adds nothing the second time
    EXPECT_TRUE(doc.IsTagged(0) && doc.IsTagged(1) && !doc.IsTagged(2) && !doc.IsTagged(3) && doc.IsTagged(4));
    // The result is the change in the number of tags: 2 - 3 = -1 here, and 3 - 2 = 1 on the way
    // back. The folder entry takes part as well.
    EXPECT_EQ(doc.InvertTags(), -1);  // three become untagged, two tagged
    EXPECT_EQ(doc.InvertTags(), 1);
    EXPECT_TRUE(doc.IsTagged(0) && doc.IsTagged(1) && !doc.IsTagged(2) && !doc.IsTagged(3) && doc.IsTagged(4));
}

TEST(Catalogue, DoubleByteNamesDifferingInATrailLetterAreNotEqual) {
    // 0x83 0x41 and 0x83 0x61 are two katakana; only single-byte letters fold.
    CTansuDoc doc;
    // Folding the trail byte 0x61 to 0x41 would make both names equal, and an ascending sort swaps
    // equal entries. The unchanged order after the first sort thus proves that they differ.
    Fill(doc, {Member("\x83\x41.txt"), Member("\x83\x61.txt")});
    doc.Sort(0, 0);
    EXPECT_EQ(Shown(doc), (std::vector<std::string>{"\x83\x41.txt", "\x83\x61.txt"}));
    doc.Sort(0, 1);
    EXPECT_EQ(Shown(doc), (std::vector<std::string>{"\x83\x61.txt", "\x83\x41.txt"}));
}

TEST(Catalogue, EnableRules) {
    CTansuDoc doc;
    EXPECT_FALSE(doc.CanTestArchive());
    EXPECT_FALSE(doc.CanRecompress());
    EXPECT_FALSE(doc.CanCloseArchive());
    EXPECT_FALSE(doc.CanUpdateArchive());
    Fill(doc, {Member("a")});
    EXPECT_TRUE(doc.CanTestArchive());
    EXPECT_TRUE(doc.CanRecompress());
    EXPECT_TRUE(doc.CanCloseArchive());
    // Only the kind changes and the entry stays, so the lost recompress permission is due to the
    // archive type alone.
    doc.m_kind = kKindZip;
    EXPECT_FALSE(doc.CanRecompress());
    EXPECT_TRUE(doc.CanTestArchive());
}

}  // namespace
