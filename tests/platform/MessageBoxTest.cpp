/*
 * Runs message boxes without a screen: a ScriptedAnswerer takes over as handler while it lives,
 * replies from a queue and records boxes and beeps. The last test calls the event hooks with no
 * GUI attached.
 */
#include "platform/MessageBox.h"

#include "platform/Cp932.h"
#include "platform/Events.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(MessageBoxes, ScriptedAnswererRecordsAndAnswers) {
    ScriptedAnswerer answers;
    answers.Answer(IDNO);
    EXPECT_EQ(MessageBox(Sjis("削除しますか?"), MB_YESNO | MB_ICONQUESTION), IDNO);
    // With the queue empty the box's default button is returned, here the third of Yes, No and
    // Cancel.
    EXPECT_EQ(MessageBox("second", MB_YESNOCANCEL | MB_DEFBUTTON3, "Other"), IDCANCEL);  // script ran out
    EXPECT_EQ(Warn(Sjis("ワークエリアの削除に失敗しました。")), IDOK);
    ASSERT_EQ(answers.m_shown.size(), 3u);
    EXPECT_EQ(answers.Texts()[0], Sjis("削除しますか?"));
    EXPECT_EQ(answers.m_shown[0].caption, "Tansu32");
    EXPECT_EQ(answers.m_shown[1].caption, "Other");
    EXPECT_EQ(answers.m_shown[2].flags, MB_OK | MB_ICONEXCLAMATION);
    // Only the warning beeped; the question box did not.
    EXPECT_EQ(answers.m_beeps, std::vector<unsigned>{MB_ICONEXCLAMATION});
}

TEST(MessageBoxes, DefaultButtons) {
    struct Case {
        unsigned flags;
        int id;
    };
    // The last case asks for a third button in a box with two and gets the second, No.
    const Case cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_YESNO | MB_DEFBUTTON3, IDNO},
    };
    for (const Case &c : cases) EXPECT_EQ(DefaultButton(c.flags), c.id) << c.flags;
}

TEST(MessageBoxes, AnswererRestoresPreviousHandler) {
    ScriptedAnswerer outer;
    {
        ScriptedAnswerer inner;
        MessageBox("inner");
        EXPECT_EQ(inner.Texts().size(), 1u);
    }
    // With inner destroyed, outer receives boxes again, and its list shows that it never saw the
    // inner one.
    MessageBox("outer");
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"outer"});
}

TEST(Events, HooksAreNoOpsWithoutGui) {
    PumpEvents();
    EXPECT_EQ(PollUserInterrupt(), kNoInterrupt);
    InterruptWatch watch;
    WaitCursor wait;
    SetMainWindowTitle("x");
}
