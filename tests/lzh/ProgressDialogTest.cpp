#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include "LzhTestSupport.h"
#include "dialogs/ProgressDialog.h"
#include "lzh/LzhExtract.h"
#include "lzh/LzhRewrite.h"
#include "lzh/LzhUi.h"
#include "platform/Cp932.h"

using namespace lzhtest;

namespace {
QApplication &App() {
    static int argc = 1;
    static char name[] = "test_lzh";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}
QString Utf8(const char *s) { return QString::fromUtf8(s); }
}  // namespace

TEST(ProgressDialog, ShowsCaptionNamesAndShareOfTheRange) {
    App();
    QWidget owner;
    owner.resize(640, 480);
    owner.show();
    ProgressDialog dialog(&owner);
    EXPECT_TRUE(dialog.isHidden());
    EXPECT_FALSE(dialog.isModal());
    dialog.SetCaption(platform::Sjis("書庫の調査"), "T:\\a.lzh");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.windowTitle(), Utf8("書庫の調査"));
    EXPECT_EQ(dialog.ArchiveLabel()->text(), "T:\\a.lzh");
    EXPECT_EQ(dialog.CancelButton()->text(), Utf8("ｷｬﾝｾﾙ"));

    dialog.Step(true, platform::Sjis("表.txt"), 200000, 100000);  // beyond 16 bits
    EXPECT_EQ(dialog.MemberLabel()->text(), Utf8("表.txt"));
    EXPECT_EQ(dialog.Bar()->value() * 2, dialog.Bar()->maximum());
    dialog.Step(false, {}, 10, 10);
    EXPECT_EQ(dialog.MemberLabel()->text(), Utf8("表.txt"));
    EXPECT_EQ(dialog.Bar()->value(), dialog.Bar()->maximum());

    dialog.CancelButton()->click();
    EXPECT_TRUE(dialog.IsCancelled());
    dialog.Step(true, "b.txt", 10, 1);  // the name still changes, the bar no more
    EXPECT_EQ(dialog.MemberLabel()->text(), "b.txt");
    EXPECT_EQ(dialog.Bar()->value(), dialog.Bar()->maximum());
    dialog.Close();
    EXPECT_TRUE(dialog.isHidden());
}

TEST(ProgressDialog, DrivesRewritingAndTheDecoderTitleThroughTheHooks) {
    App();
    ProgressDialog::InstallLzhHooks();
    QWidget frame;
    frame.setWindowTitle("Tansu32 - a.lzh");
    frame.show();
    const std::string folder = FreshFolder("dialog");
    const std::string path = folder + "/a.lzh";
    WriteFile(path, ReadFile(PeerArchive(2, "o5")));
    EXPECT_TRUE(RewriteOrder(&frame, Dos(path), {4, 3, 2, 1, 0}));
    EXPECT_TRUE(PeersAccept(path));
    const LzhExtraction x = DecodeLzhMember(&frame, Dos(path), "text.txt");
    EXPECT_TRUE(x.block);
    EXPECT_EQ(frame.windowTitle(), "Tansu32 - a.lzh");
    SetLzhUiHooks(LzhUiHooks{});
}
