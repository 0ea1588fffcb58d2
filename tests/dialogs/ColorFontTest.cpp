// The colour dialog with its drawn buttons, and the screen-font command.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QListWidget>

#include <filesystem>
#include <fstream>

#include "DialogTestUtil.h"
#include "dialogs/CDlgColors.h"
#include "dialogs/CDlgFixedFont.h"
#include "dialogs/ScreenFont.h"
#include "platform/DosPath.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"

using namespace dialog_test;

namespace {

// The result is dereferenced unchecked, so only paths on a drive that is set up may be passed.
std::string Native(const std::string &dos) { return *platform::ToNativePath(dos); }

// Each test begins with an empty settings file and settings loaded from it, so what it compares
// against are the defaults.
class ColorFont : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings file is a path on drive T:, so the drives are set up before Native
        // translates it.
        platform::InitDrives();
        std::ofstream(Native(kIni), std::ios::trunc) << "";
        settings = Load();
    }
    // Opens a new store on the same file, so the result holds only what really reached the disk
    // and nothing from an earlier object.
    static std::unique_ptr<AppSettings> Load() {
        auto s = std::make_unique<AppSettings>(std::make_unique<SettingsStore>(Native(kIni)));
        s->LoadSettings();
        return s;
    }
    // Stands for closing and reopening the program: save, flush, load again. The flush is asserted
    // before loading, since an unwritten file would give back old values and make the later checks
    // misleading.
    void Restart() {
        settings->SaveSettings();
        ASSERT_TRUE(settings->Store().Flush());
        settings = Load();
    }
    static constexpr const char *kIni = "T:\\colors.ini";
    std::unique_ptr<AppSettings> settings;
};

// Picks a colour in the chooser that the next colour button opens (or cancels it).
void ChooseInChooser(QWidget *dialog, int buttonId, const QColor *color) {
    // Registered before the click, because the click is what opens the chooser. The colour is
    // captured as a pointer, so the caller's object must stay alive until the chooser has closed.
    WhenShown([color](QWidget *c) {
        auto *chooser = qobject_cast<QColorDialog *>(c);
        ASSERT_TRUE(chooser);
        // A null colour means cancel; returning here keeps accept from being called after it.
        if (!color) return chooser->reject();
        chooser->setCurrentColor(*color);
        chooser->accept();
    });
    Click(dialog, buttonId);
}

TEST_F(ColorFont, ColourButtonsChangeTheirPairOnlyOnOk) {
    ColorScheme working;
    const ColorScheme before = working;
    WhenShown([](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), U("表示色の設定"));
        const QColor red(0xd0, 0x10, 0x20);
        ChooseInChooser(w, 1137, &red);     // 背景色
        // Opened and cancelled in the same session as a real change, so the test shows that one
        // button's cancel neither alters its own pair nor undoes the other.
        ChooseInChooser(w, 1132, nullptr);  // Tansuﾀｲﾄﾙ: cancelled
        Click(w, dialog_parts::kIdOk);
    });
    ASSERT_TRUE(CDlgColors::RunColorCommand(nullptr, working, *settings));
    EXPECT_EQ(working.BackGround, Rgb(0xd0, 0x10, 0x20));
    EXPECT_EQ(working.TitleColor, before.TitleColor);
    EXPECT_EQ(settings->GetColors(), working);
    // The check above reads the settings in memory; after this the same colour must come back from
    // the file.
    Restart();
    EXPECT_EQ(settings->GetColors().BackGround, Rgb(0xd0, 0x10, 0x20));
}

TEST_F(ColorFont, TemporarySettingRecoloursTheViewButIsNotStored) {
    ColorScheme working = settings->GetColors();
    WhenShown([](QWidget *w) {
        const QColor green(0, 0x80, 0);
        ChooseInChooser(w, 1149, &green);  // 時刻表示
        // Closes the dialog with the temporary button instead of OK: the command still returns
        // true and changes working, but leaves the settings alone.
        Click(w, CDlgColors::IDC_COLOR_TEMPORARY);
    });
    ASSERT_TRUE(CDlgColors::RunColorCommand(nullptr, working, *settings));
    EXPECT_EQ(working.ClockColor, Rgb(0, 0x80, 0));
    // The settings file started empty, so a default-built scheme is what unchanged settings must
    // equal.
    EXPECT_EQ(settings->GetColors(), ColorScheme{});
    Restart();
    EXPECT_EQ(settings->GetColors().ClockColor, ColorScheme{}.ClockColor);

    WhenShown([](QWidget *w) {
        const QColor blue(0, 0, 0xff);
        ChooseInChooser(w, 1149, &blue);
        Click(w, dialog_parts::kIdCancel);
    });
    // Still carries the green from the first half, so Cancel must return to the colours the dialog
    // was opened with and not to the stored ones.
    const ColorScheme kept = working;
    EXPECT_FALSE(CDlgColors::RunColorCommand(nullptr, working, *settings));
    EXPECT_EQ(working, kept);
}

TEST_F(ColorFont, PairsFollowTheDialogOrder) {
    CDlgColors dlg;
    ColorScheme colors;
    // Gives each index its own colour, for example (5, 10, 15) for index 5, so two swapped pairs
    // cannot pass unnoticed.
    for (int i = 0; i < ColorScheme::kCount; ++i) colors[i] = Rgb(i, 2 * i, 3 * i);
    dlg.SetColors(colors);
    const std::pair<int, uint32_t ColorScheme::*> order[] = {{1132, &ColorScheme::TitleColor},
                                                             {1137, &ColorScheme::BackGround},
                                                             {1142, &ColorScheme::WindowText},
                                                             {1144, &ColorScheme::KeyGuidFG},
                                                             {1149, &ColorScheme::ClockColor}};
    for (auto [id, field] : order) {
        // The id is copied by an init capture because C++17 does not let a lambda capture a
        // structured binding by name.
        auto it = std::find_if(dlg.m_pairs.begin(), dlg.m_pairs.end(), [id = id](auto &p) { return p.id == id; });
        ASSERT_NE(it, dlg.m_pairs.end());
        EXPECT_EQ(it->color, colors.*field) << id;
    }
    EXPECT_EQ(dlg.m_pairs[0].id, 1132);
    EXPECT_EQ(dlg.m_pairs[8].id, 1141);  // the right column starts with ﾀｸﾞﾏｰｸ
    EXPECT_EQ(dlg.GetColors(), colors);
}

TEST_F(ColorFont, ColourButtonDrawsBevelsFillAndFocusFrame) {
    CDlgColors dlg;
    ColorScheme colors;
    colors.BackGround = Rgb(0x12, 0x34, 0x56);
    dlg.SetColors(colors);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QWidget *button = Id(&dlg, 1137);
    const QPalette pal = button->palette();
    auto pixels = [&]() { return button->grab().toImage(); };
    // Puts the focus elsewhere before the first grab, so that the button is drawn without its
    // focus frame.
    Id(&dlg, dialog_parts::kIdOk)->setFocus();
    QImage off = pixels();
    // The sample points are counted from the edges and the middle, so they hold for any button
    // size: from the left, two columns of button colour, then two light ones; on the right, the
    // dark ones at two and three columns from the last.
    const int mid = off.height() / 2, right = off.width() - 1, bottom = off.height() - 1;
    const struct {
        int x, y;
        QColor want;
    } cases[] = {
        {2, mid, pal.color(QPalette::Light)},
        {3, mid, pal.color(QPalette::Light)},
        {right - 2, mid, pal.color(QPalette::Dark)},
        {right - 3, mid, pal.color(QPalette::Dark)},
        {off.width() / 2, bottom - 2, pal.color(QPalette::Dark)},
        {off.width() / 2, mid, QColor(0x12, 0x34, 0x56)},
        {0, mid, pal.color(QPalette::Button)},
        {1, mid, pal.color(QPalette::Button)},
    };
    // The wanted colour goes through rgb() first, since a palette colour can hold finer components
    // than the 8 bits of a pixel and QColor would then compare unequal.
    for (const auto &c : cases) EXPECT_EQ(QColor(off.pixel(c.x, c.y)), QColor(c.want.rgb())) << c.x << "," << c.y;
    // A widget only gets keyboard focus in an active window, so activation is awaited before
    // setFocus; otherwise the second grab could show no frame.
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    button->setFocus();
    QImage on = pixels();
    EXPECT_EQ(QColor(on.pixel(1, mid)), QColor(Qt::black));  // the dark inner frame
    // The outermost column stays in the button colour with focus too, so the black frame begins
    // one pixel in.
    EXPECT_EQ(QColor(on.pixel(0, mid)), QColor(pal.color(QPalette::Button).rgb()));
    EXPECT_EQ(QColor(on.pixel(off.width() / 2, mid)), QColor(0x12, 0x34, 0x56));
}

// Each fixed-pitch family is paired with a close relative that is proportional, so a filter that
// went by similar names would fail. The fixed-pitch ones must be installed where the test runs.
TEST_F(ColorFont, ChooserListsFixedPitchFamiliesOnly) {
    const QStringList &families = CDlgFixedFont::FixedPitchFamilies();
    EXPECT_TRUE(families.contains(QStringLiteral("IPAGothic")));
    EXPECT_TRUE(families.contains(QStringLiteral("DejaVu Sans Mono")));
    EXPECT_FALSE(families.contains(QStringLiteral("IPAPGothic")));
    EXPECT_FALSE(families.contains(QStringLiteral("DejaVu Sans")));
}

// Runs the font command choosing family, style row (0 plain, 1 bold, 2 italic) and pixel size.
bool ChooseFont(AppSettings &settings, CustomFont &working, bool &custom, const char *family, int style,
                const char *size) {
    WhenShown([=](QWidget *w) {
        EXPECT_EQ(w->windowTitle(), U("フォント"));
        auto *families = Id<QListWidget>(w, CDlgFixedFont::IDC_FONT_FAMILY);
        auto found = families->findItems(U(family), Qt::MatchExactly);
        // Exactly one match is wanted: none means that the filter lost the family, two that it is
        // listed twice.
        ASSERT_EQ(found.size(), 1) << family;
        families->setCurrentItem(found.first());
        Id<QListWidget>(w, CDlgFixedFont::IDC_FONT_STYLE)->setCurrentRow(style);
        Type(w, CDlgFixedFont::IDC_FONT_SIZE, U(size));
        Click(w, dialog_parts::kIdOk);
    });
    return screen_font::RunFontCommand(nullptr, working, custom, settings);
}

// The stock face in plain style at 16 pixels counts as no custom font at all; a change of face,
// style or size alone makes it custom.
TEST_F(ColorFont, PlainStockFaceAtTheStockSizeIsTheDefaultFont) {
    struct Case {
        const char *family;
        int style;
        const char *size;
        bool custom;
        int32_t weight;
    } cases[] = {
        {"DejaVu Sans Mono", 0, "20", true, 400}, {"IPAGothic", 1, "16", true, 700},  // bold keeps a custom font
        {"IPAGothic", 2, "16", true, 400},                                            // so does italic
        {"IPAGothic", 0, "24", true, 400},  // and another size of the scalable face
        {"IPAGothic", 0, "16", false, 0},
    };
    // All rows share one settings object. The stock row comes last, so it also shows that a custom
    // font stored by the rows before is switched off again.
    for (const Case &c : cases) {
        CustomFont working;
        // Starts as the opposite of the expected value, so a command that leaves the flag
        // untouched fails.
        bool custom = !c.custom;
        ASSERT_TRUE(ChooseFont(*settings, working, custom, c.family, c.style, c.size)) << c.family;
        EXPECT_EQ(custom, c.custom) << c.family << c.style << c.size;
        EXPECT_EQ(settings->FontCustEnabled, c.custom ? 1 : 0);
        CustomFont stored;
        EXPECT_EQ(settings->GetCustomFont(stored), c.custom);
        // With the stock font GetCustomFont reports nothing stored, so there is no description to
        // compare and the weight of 0 in that row is never read.
        if (!c.custom) continue;
        EXPECT_EQ(stored, working);
        EXPECT_EQ(stored.faceName, c.family);
        // The height is the pixel size with a minus sign: "20" is stored as -20.
        EXPECT_EQ(stored.height, -std::atoi(c.size));
        EXPECT_EQ(stored.weight, c.weight);
        EXPECT_EQ(stored.italic, c.style == 2 ? 1 : 0);
    }
}

TEST_F(ColorFont, FontCommandStartsFromTheStockFontAndCancelChangesNothing) {
    CustomFont working;
    // A face name left in working while custom is false must not show up in the dialog, which
    // starts from the stock face and size instead.
    working.faceName = "Old";
    bool custom = false;
    WhenShown([](QWidget *w) {
        EXPECT_EQ(Id<QListWidget>(w, CDlgFixedFont::IDC_FONT_FAMILY)->currentItem()->text(), U("IPAGothic"));
        EXPECT_EQ(Text(w, CDlgFixedFont::IDC_FONT_SIZE), U("16"));
        Click(w, dialog_parts::kIdCancel);
    });
    EXPECT_FALSE(screen_font::RunFontCommand(nullptr, working, custom, *settings));
    EXPECT_FALSE(custom);
    EXPECT_EQ(settings->FontCustEnabled, 0);

    // Takes the place of the message boxes, so the refusals do not wait for a user and their texts
    // can be compared in order below.
    platform::ScriptedAnswerer answers;  // a size that is no number is refused
    WhenShown([](QWidget *w) {
        Type(w, CDlgFixedFont::IDC_FONT_SIZE, U("big"));
        Click(w, dialog_parts::kIdOk);
        // OK with a bad size must leave the dialog open, which is also what lets this one handler
        // go on to try a number out of range: 400 is above 144.
        EXPECT_TRUE(w->isVisible());
        Type(w, CDlgFixedFont::IDC_FONT_SIZE, U("400"));
        Click(w, dialog_parts::kIdOk);
        Click(w, dialog_parts::kIdCancel);
    });
    EXPECT_FALSE(screen_font::RunFontCommand(nullptr, working, custom, *settings));
    EXPECT_EQ(answers.Texts(),
              (std::vector<std::string>{S("整数を入力してください。"), S("4 から 144 迄の整数を入力してください。")}));
}

TEST_F(ColorFont, DescriptionsRoundTrip) {
    QFont f(QStringLiteral("IPAGothic"));
    f.setPixelSize(24);
    f.setBold(true);
    const CustomFont d = screen_font::DescriptionFromFont(f);
    // The height comes first, the weight of 700 for bold fifth and the face name last. The 24
    // pixels appear as -24.
    EXPECT_EQ(FormatCustomFont(d), "-24,0,0,0,700,0,0,0,128,0,0,0,49,IPAGothic");
    const QFont back = screen_font::FontFromDescription(d);
    EXPECT_EQ(back.family(), QStringLiteral("IPAGothic"));
    EXPECT_EQ(back.pixelSize(), 24);
    EXPECT_TRUE(back.bold());
}

}  // namespace
