// Finding, loading and calling a library with the archiver exports.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

#include "archive/ArchiverLibrary.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/MessageBox.h"

namespace {

// Fake32.so lies in this test's program folder; "Fake32.DLL" is found under its ".so" name.
class FakeLibrary : public ::testing::Test {
protected:
    // The library has to be loaded before dlopen() is called: RTLD_NOLOAD gives a handle only to a
    // library already in the process. The test therefore talks to the same instance as m_lib, and
    // the settings it makes there affect m_lib's calls.
    void SetUp() override {
        ASSERT_TRUE(m_lib.IsFound());
        ASSERT_TRUE(m_lib.Load());
        m_handle = dlopen(Native().c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(m_handle, nullptr);
    }
    void TearDown() override {
        // Gives back the reference taken in SetUp. TearDown also runs after a failed assertion in
        // SetUp, when the handle may still be null.
        if (m_handle) dlclose(m_handle);
    }
    std::string Native() const { return platform::ToNativePath(m_lib.FoundPath()).value_or(""); }
    template <typename F>
    F Fn(const char *name) {
        // F must match the exported function's real signature, as nothing checks the cast. dlsym()
        // returns null for an unknown name.
        return reinterpret_cast<F>(dlsym(m_handle, name));
    }

    ArchiverLibrary m_lib{"Fake", 0};
    void *m_handle = nullptr;
    // Answers must be queued before the call that asks, and the messages shown are recorded for
    // comparison.
    platform::ScriptedAnswerer m_answers;
};

TEST_F(FakeLibrary, BusyLibraryAsksRetryCancelAndBackgroundModeIsSwitchedOff) {
    // Two busy polls use up two Retry answers, and the third poll finds the library free. That is
    // why the same message is expected exactly twice.
    Fn<void (*)(int)>("FakeSetBusyPolls")(2);
    m_answers.Answer(platform::IDRETRY);
    m_answers.Answer(platform::IDRETRY);
    EXPECT_TRUE(m_lib.EnsureLoaded(true));
    const std::string busy = platform::Sjis("Fake32.DLL は他のプロセスが使用中です。");
    EXPECT_EQ(m_answers.Texts(), std::vector<std::string>(2, busy));
    EXPECT_EQ(m_answers.m_shown[0].flags, platform::MB_RETRYCANCEL | platform::MB_ICONEXCLAMATION);
    EXPECT_EQ(m_lib.GetBackGroundMode(), 0);

    // Five polls keep the library busy through both cancelled attempts below. Execute() goes
    // through the same question, and after Cancel no command has run, so the last result is still
    // 0.
    Fn<void (*)(int)>("FakeSetBusyPolls")(5);
    m_answers.Answer(platform::IDCANCEL);
    EXPECT_FALSE(m_lib.EnsureLoaded(true));
    m_answers.Answer(platform::IDCANCEL);
    EXPECT_FALSE(m_lib.Execute(nullptr, "x", nullptr, 0));
    EXPECT_EQ(m_lib.LastResult(), 0);
}

TEST_F(FakeLibrary, ExecuteZeroFillsTheBufferAndTreats0x8008AsSuccess) {
    char out[64];
    // Filled with a nonzero byte so that the zeros the library reports seeing can only come from
    // Execute().
    std::memset(out, 'z', sizeof out);
    EXPECT_TRUE(m_lib.Execute(nullptr, "hello", out, sizeof out));
    // A nonzero result is not in itself a failure: 0x8008 counts as success, while 0x8012 from the
    // "fail" command below does not.
    EXPECT_EQ(m_lib.LastResult(), 0x8008);
    EXPECT_STREQ(out, "hello");
    EXPECT_EQ(Fn<int (*)()>("FakeBufferWasZero")(), 1);
    EXPECT_EQ(Fn<int (*)()>("FakeLastSize")(), 64);

    // Without a buffer the internal one is used with its own size, whatever was passed.
    EXPECT_TRUE(m_lib.Execute(nullptr, "again", nullptr, 12));
    EXPECT_EQ(Fn<int (*)()>("FakeLastSize")(), ArchiverLibrary::kBufferSize);
    EXPECT_EQ(Fn<int (*)()>("FakeBufferWasZero")(), 1);

    EXPECT_FALSE(m_lib.Execute(nullptr, "fail", nullptr, 0));
    EXPECT_EQ(m_lib.LastResult(), 0x8012);
}

// The library is loaded but lacks these exports. Queries then answer 0, false or -1 without a
// message, and closing succeeds although no archive was opened.
TEST_F(FakeLibrary, MissingExportsGiveNothingAndListingFails) {
    EXPECT_EQ(m_lib.GetVersion(), 0);
    EXPECT_FALSE(m_lib.CheckArchive("C:\\x", 0));
    EXPECT_FALSE(m_lib.OpenArchive(nullptr, "C:\\x", 0));
    MemberInfo info{};
    EXPECT_EQ(m_lib.FindFirst("*.*", &info), -1);
    EXPECT_EQ(m_lib.FindNext(&info), -1);
    EXPECT_TRUE(m_lib.CloseArchive());
    EXPECT_TRUE(m_answers.Texts().empty());
}

// Queries on a library that was not found fail quietly, so a caller may probe for it. Only
// Execute(), which was asked to do something, tells the user.
TEST(ArchiverLibraryMissing, ReportedOnlyWhenAsked) {
    platform::ScriptedAnswerer answers;
    ArchiverLibrary lib("Nowhere", 0);
    EXPECT_FALSE(lib.IsFound());
    EXPECT_EQ(lib.GetVersion(), 0);
    EXPECT_FALSE(lib.CheckArchive("C:\\x", 0));
    EXPECT_TRUE(answers.Texts().empty());
    EXPECT_FALSE(lib.Execute(nullptr, "l x", nullptr, 0));
    EXPECT_EQ(answers.Texts(), std::vector<std::string>{platform::Sjis("Nowhere32.DLL が見つかりません。")});
    EXPECT_EQ(answers.m_shown[0].flags, platform::MB_OK | platform::MB_ICONEXCLAMATION);
    EXPECT_STRNE(LhaLibrary().CreditText(), ZipLibrary().CreditText());
}

}  // namespace
