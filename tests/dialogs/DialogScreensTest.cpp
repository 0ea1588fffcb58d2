// Every dialog grabbed to PNG (build folder "dialog-screens") at the stock dialog font and at a
// 24-pixel font, each checked for clipped labels and overlapping controls.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QTabWidget>

#include "DialogTestUtil.h"
#include "dialogs/CDlgAddArchive.h"
#include "dialogs/CDlgAssocExec.h"
#include "dialogs/CDlgAttrib.h"
#include "dialogs/CDlgColors.h"
#include "dialogs/CDlgExtract.h"
#include "dialogs/CDlgFindMain.h"
#include "dialogs/CDlgFindOut.h"
#include "dialogs/CDlgFolderBrowse.h"
#include "dialogs/CDlgGotoLine.h"
#include "dialogs/CDlgMakeSfx.h"
#include "dialogs/CDlgQuote.h"
#include "dialogs/CDlgRecompress.h"
#include "dialogs/CDlgReorder.h"
#include "dialogs/CDlgSelectWild.h"
#include "dialogs/CDlgSort.h"
#include "dialogs/CDlgTimestamp.h"
#include "dialogs/FolderImages.h"
#include "dialogs/OptionSheets.h"
#include "dialogs/ProgressDialog.h"
#include "dialogs/ScreenFont.h"
#include "tests/QtTestEnvironment.h"

using namespace dialog_test;

namespace {

// Selects the controls that show text or hold input. Plain containers, tab widgets and frames stay
// out, since they are meant to lie over their contents.
bool Checked(QWidget *w) {
    return qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w) || qobject_cast<QLineEdit *>(w) ||
           qobject_cast<QComboBox *>(w) || qobject_cast<QGroupBox *>(w) || qobject_cast<QAbstractItemView *>(w);
}

// Texts whole (each control at least its minimum size), inside the window, no two controls on top of each
// other, and every mnemonic wired to its control.
void CheckLayout(QWidget *dialog, const std::string &name) {
    std::vector<QWidget *> controls;
    // Leaves out the inner parts of line edits, combo boxes and item views, which Qt places itself
    // and which may overlap. For item views the grandparent is tested too, because their contents
    // sit in a viewport. isVisibleTo asks about visibility within the dialog, so controls on a
    // hidden tab page are skipped.
    for (QWidget *w : dialog->findChildren<QWidget *>())
        if (w->isVisibleTo(dialog) && Checked(w) && !qobject_cast<QLineEdit *>(w->parentWidget()) &&
            !qobject_cast<QComboBox *>(w->parentWidget()) && !qobject_cast<QAbstractItemView *>(w->parentWidget()) &&
            !qobject_cast<QAbstractItemView *>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
            controls.push_back(w);
    for (QWidget *w : controls) {
        // Only used to identify the control in a failure message; a widget without a text property
        // gives an empty string here.
        const QString what = w->objectName() + " " + w->property("text").toString() + " " +
                             (qobject_cast<QGroupBox *>(w) ? static_cast<QGroupBox *>(w)->title() : QString());
        // A '&' mnemonic reaches its control: a button's shortcut, a label's buddy.
        const QString text = w->property("text").toString();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        // A doubled '&' is a literal ampersand and a trailing one marks nothing, so neither
        // counts. Only the first '&' is looked at: "A && B" is skipped, "&Open" is checked.
        if (amp >= 0 && amp + 1 < text.size() && text[amp + 1] != QLatin1Char('&')) {
            if (auto *label = qobject_cast<QLabel *>(w)) {
                EXPECT_TRUE(label->buddy()) << name << ": " << what.toStdString();
            }
            if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                // Recomputes the key from the text, so "&Open" must answer to Alt+O. A shortcut
                // set by hand to something else fails.
                EXPECT_EQ(button->shortcut(), QKeySequence::mnemonic(text)) << name << ": " << what.toStdString();
            }
        }
        // The minimum size hint follows the font in use, so a control laid out for a smaller font
        // shows up here as too narrow or too low.
        const QSize min = w->minimumSizeHint();
        EXPECT_GE(w->width(), min.width()) << name << ": " << what.toStdString();
        EXPECT_GE(w->height(), min.height()) << name << ": " << what.toStdString();
        // Translated into the dialog's coordinates, because a control inside a group box has its
        // geometry relative to that box.
        const QRect inDialog(w->mapTo(dialog, QPoint(0, 0)), w->size());
        EXPECT_TRUE(dialog->rect().contains(inDialog)) << name << ": " << what.toStdString();
        // Only controls with the same parent are compared, since geometry() is relative to the
        // parent and a group box is supposed to cover its contents. Comparing the pointers lets
        // each pair be tested once.
        for (QWidget *o : controls)
            if (o != w && o->parentWidget() == w->parentWidget() && o < w) {
                EXPECT_FALSE(o->geometry().intersects(w->geometry()))
                    << name << ": " << what.toStdString() << " / " << o->objectName().toStdString() << " "
                    << o->property("text").toString().toStdString();
            }
    }
}

// The dialog font: the stock one, the stock screen face, a large custom font.
struct FontCase {
    const char *name;
    const char *family;  // nullptr: the application's
    int pixels;          // 0: the application's
};

// Runs its tests once for each font. The application font is changed before any dialog is built,
// so every dialog is laid out with it from the start.
class Screens : public ::testing::TestWithParam<FontCase> {
protected:
    void SetUp() override {
        // The font belongs to the whole process; without the copy restored in TearDown the next
        // test would run with this one's.
        m_font = QApplication::font();
        QFont f = m_font;
        if (GetParam().family) f.setFamily(QString::fromLatin1(GetParam().family));
        if (GetParam().pixels) f.setPixelSize(GetParam().pixels);
        QApplication::setFont(f);
        m_dir = QString::fromUtf8(TANSU_SCREENSHOT_DIR) + "/" + GetParam().name;
        QDir().mkpath(m_dir);
    }
    void TearDown() override { QApplication::setFont(m_font); }

    // Grabs, checks and saves the dialog.
    void Shot(QWidget *w, const std::string &name) {
        // The size is fitted first and pending events are handled next, so the layout has settled
        // before anything is measured or grabbed.
        w->adjustSize();
        QApplication::processEvents();
        CheckLayout(w, name);
        EXPECT_TRUE(w->grab().save(m_dir + "/" + QString::fromStdString(name) + ".png"));
    }
    // Runs a modal dialog and grabs it once shown; then cancels it.
    void ShotModal(const std::string &name, const std::function<void()> &run) {
        // Captured by reference, which works because run returns only after the modal dialog has
        // closed. If no dialog appears, the flag stays false and the check at the end reports it.
        bool shown = false;
        WhenShown([&](QWidget *w) {
            shown = true;
            if (auto *tabs = w->findChild<QTabWidget *>()) {
                // Each page is brought to the front and grabbed by itself, as the layout check
                // skips hidden controls. The files are numbered from 0, such as
                // "archiver-sheet-0.png".
                for (int i = 0; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    Shot(w, name + "-" + std::to_string(i));
                }
            } else {
                Shot(w, name);
            }
            // The cancel button is found by its id, which the controls carry as object name. A
            // window without one is rejected directly, and so has to be a QDialog.
            if (auto *cancel = w->findChild<QAbstractButton *>(QString::number(dialog_parts::kIdCancel)))
                cancel->click();
            else
                static_cast<QDialog *>(w)->reject();
        });
        run();
        EXPECT_TRUE(shown) << name;
    }

    QFont m_font;
    QString m_dir;
};

// Fills the dialogs with just enough data to look as in use, with Japanese names among it because
// their wide characters need more room.
TEST_P(Screens, EveryDialog) {
    ShotModal("137-extract", [] {
        CDlgExtract d;
        d.m_folder = S("C:\\書庫\\資料.lzh");
        d.DoModal();
    });
    ShotModal("138-folder-browse", [] {
        CDlgFolderBrowse d;
        d.m_path = "Z:\\usr";
        d.DoModal();
    });
    ShotModal("143-make-sfx", [] {
        CDlgMakeSfx d;
        d.m_folder = "C:\\a.lzh";
        d.DoModal();
    });
    ShotModal("157-add-archive", [] {
        CDlgAddArchive d;
        d.m_method = 1;
        d.DoModal();
    });
    ShotModal("144-recompress", [] { CDlgRecompress().DoModal(); });
    ShotModal("142-sort", [] { CDlgSort().DoModal(); });
    ShotModal("161-reorder", [] {
        std::vector<std::string> names{S("はじめに.txt"), "readme.doc", S("資料\\図表.bmp")};
        CDlgReorder d;
        d.SetData(names, {0, 1, 2});
        d.DoModal();
    });
    ShotModal("159-timestamp", [] {
        CDlgTimestamp d;
        d.SetTime(946684800);
        d.DoModal();
    });
    ShotModal("160-attrib", [] { CDlgAttrib().DoModal(); });
    ShotModal("153-assoc-exec", [] {
        CDlgAssocExec d;
        d.m_program = "C:\\bin\\viewer";
        d.m_showMode = 0;
        d.DoModal();
    });
    ShotModal("165-select-wild", [] { CDlgSelectWild().DoModal(); });
    ShotModal("155-find-main", [] {
        // Declared outside the dialog and before it, since the dialog is given only a pointer to
        // the list.
        std::vector<std::string> history{S("検索")};
        CDlgFindMain d;
        d.m_history = &history;
        d.DoModal();
    });
    ShotModal("154-goto-line", [] { CDlgGotoLine().DoModal(); });
    ShotModal("163-quote", [] { CDlgQuote().DoModal(); });
    ShotModal("171-colors", [] {
        CDlgColors d;
        d.SetColors(ColorScheme{});
        d.DoModal();
    });
    // Kept in a file of its own in the temporary folder and shared by the two sheets and the font
    // chooser, each of which ends in cancel.
    AppSettings settings(std::make_unique<SettingsStore>(QDir::tempPath().toStdString() + "/screens.ini"));
    settings.LoadSettings();
    ShotModal("archiver-sheet", [&] { RunArchiverSheet(nullptr, settings); });
    ShotModal("environment-sheet", [&] {
        ViewDisplayOptions view = DisplayOptionsOf(settings);
        RunEnvironmentSheet(nullptr, settings, view);
    });
    ShotModal("font-chooser", [&] {
        CustomFont working;
        bool custom = false;
        screen_font::RunFontCommand(nullptr, working, custom, settings);
    });

    // The find window is not modal, so it is grabbed directly instead of through ShotModal. It
    // places itself beside its viewer, which therefore has to be on screen first.
    QWidget viewer;
    viewer.resize(640, 400);
    viewer.show();
    auto *find = new CDlgFindOut(&viewer);
    std::vector<std::string> history{"abc"};
    bool ignoreCase = true;
    find->Attach(&history, false, &ignoreCase);
    find->ShowBesideViewer();
    Shot(find, "164-find-out");
    // Deleted by hand while the viewer lives on as parent of the progress dialog. Qt takes a
    // deleted child off its parent's list, so the viewer does not delete it again.
    delete find;

    // The five tree pictures, eight times enlarged.
    QImage images(folder_images::kCount * (folder_images::kWidth + 2) * 8, folder_images::kHeight * 8,
                  QImage::Format_ARGB32);
    // A new QImage has undefined pixels, and the gaps between the pictures are never painted: two
    // picture pixels, or 16 once enlarged.
    images.fill(Qt::white);
    {
        // The block ends the painter before the image is saved, so that all drawing has reached
        // the image by then.
        QPainter p(&images);
        for (int i = 0; i < folder_images::kCount; ++i)
            p.drawPixmap(i * (folder_images::kWidth + 2) * 8, 0,
                         folder_images::Image(i).scaled(folder_images::kWidth * 8, folder_images::kHeight * 8));
    }
    EXPECT_TRUE(images.save(m_dir + "/folder-images.png"));

    // Built on the stack and so destroyed before the viewer, its parent, which was declared
    // earlier; the other order would delete it twice.
    ProgressDialog progress(&viewer);
    progress.SetCaption(S("書庫の並び替え"), S("C:\\書庫\\資料.lzh"));
    progress.Step(true, S("図表\\第一章.bmp"), 10, 4);
    Shot(&progress, "158-progress");
}

INSTANTIATE_TEST_SUITE_P(Fonts, Screens,
                         ::testing::Values(FontCase{"stock", nullptr, 0},
                                           FontCase{"screen-face", screen_font::kStockFace,
                                                    screen_font::kStockPixelSize},
                                           FontCase{"px24", nullptr, 24}),
                         [](const auto &info) {
                             // A gtest parameter name may hold only letters, digits and
                             // underscores, so "screen-face" becomes "screenface". The screenshot
                             // folder still uses the name with its hyphen.
                             std::string n = info.param.name;
                             n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                             return n;
                         });

}  // namespace
