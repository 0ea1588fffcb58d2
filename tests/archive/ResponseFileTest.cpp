/*
 * Tests that a response file takes quoted and raw lines, refuses unsafe names and vanishes with
 * its object.
 */
#include <gtest/gtest.h>

#include "DocTestUtil.h"
#include "archive/ResponseFile.h"
#include "platform/Files.h"

namespace {

TEST(ResponseFile, QuotedCrLfLinesInTheTemporaryFolderDeletedAfterUse) {
    std::string path, native;
    {
        // The inner block ends the object's life, so the path is copied out for the check that
        // follows.
        ResponseFile r;
        ASSERT_TRUE(r.IsOpen());
        path = r.Path();
        EXPECT_EQ(path.substr(0, 6), "T:\\TNS");
        EXPECT_TRUE(r.AddQuoted("dir/a b.txt"));
        EXPECT_TRUE(r.AddLine("\"C:\\base\\\" \"sub\\*.*\""));
        // Names that would break out of their quotes or start another line are refused.
        EXPECT_FALSE(r.AddQuoted("evil\".txt"));
        EXPECT_FALSE(r.AddQuoted("two\r\nlines"));
        // The two refused names leave no trace, neither in the count nor in the text.
        EXPECT_EQ(r.Lines(), 2);
        ASSERT_TRUE(r.Finish());
        native = platform::ToNativePath(path).value();
        EXPECT_EQ(ReadText(native), "\"dir/a b.txt\"\r\n\"C:\\base\\\" \"sub\\*.*\"\r\n");
    }
    EXPECT_FALSE(platform::FileExists(path));
}

}  // namespace
