// The main screen's commands on real LZH, ZIP and ARJ archives: keys, key-guide clicks and
// menus through the main window, real dialogs answered from their event loops, results read
// back from disk with the peer archivers.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

#include "CommandTestUtil.h"
#include "ScreenFixture.h"
#include "archive/MemberBuffer.h"
#include "dialogs/CDlgAssocExec.h"
#include "dialogs/CDlgAttrib.h"
#include "dialogs/CDlgExtract.h"
#include "dialogs/CDlgMakeSfx.h"
#include "dialogs/CDlgReorder.h"
#include "dialogs/CDlgTimestamp.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/qt/Clipboard.h"
#include "platform/qt/Commands.h"
#include "settings/AppSettings.h"

using namespace screen_test;
using platform::qt::CommandRouter;
namespace fs = std::filesystem;

namespace {

// Binary mode keeps the CR LF pairs that the expected texts contain. A file that cannot be opened
// gives an empty string instead of an exception, so a missing result shows up as a content
// mismatch in the caller.
std::string ReadFile(const std::string &native) {
    std::ifstream in(native, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A path without a DOS form becomes an empty string rather than an exception.
std::string Dos(const std::string &native) { return platform::ToDosPath(native).value_or(""); }
// Dialog fields hold Unicode, while DOS paths are CP932 bytes, so the bytes pass through UTF-8 on
// their way to a QString.
QString DosText(const std::string &native) { return QString::fromStdString(platform::Cp932ToUtf8(Dos(native))); }

// A stand-in program: writes its arguments, one a line, to ARGS; a body may change files first.
std::string StandIn(const ArchiveFolder &f, const std::string &name, const std::string &body = "") {
    // The script writes its arguments to a .tmp file and then renames it to .args, so ArgsOf
    // cannot see a half-written list. The body runs before that, so once .args exists the body's
    // changes are finished too. With no arguments printf still writes one empty line, which ArgsOf
    // returns as a single empty string.
    const std::string path = f.Native() + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n"
                        << body << "\nprintf '%s\\n' \"$@\" > '" << path << ".tmp' && mv '" << path << ".tmp' '" << path
                        << ".args'\n";
    // The stream above is a temporary that is closed at the end of its statement, so the script is
    // complete on disk before it becomes executable.
    chmod(path.c_str(), 0755);
    return path;
}

// The arguments a stand-in was started with (waits for it).
std::vector<std::string> ArgsOf(const std::string &standIn) {
    // Polls for the .args file while keeping Qt's event loop turning, for up to ten seconds. On a
    // timeout the file is missing, ReadFile gives nothing and the result is an empty vector, which
    // the callers' size checks catch.
    QElapsedTimer t;
    t.start();
    while (!fs::exists(standIn + ".args") && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::vector<std::string> args;
    std::istringstream in(ReadFile(standIn + ".args"));
    for (std::string line; std::getline(in, line);) args.push_back(line);
    fs::remove(standIn + ".args");
    return args;
}

// Names are compared without regard to case and with the separator the list uses, which is a
// backslash for LZH members in these tests. Gives -1 when the member is not listed.
int IndexOf(CTansuDoc &doc, const std::string &name) {
    for (int i = 0; i < doc.GetCount(); ++i)
        if (platform::EqualNoCase(doc.GetFullName(i), name)) return i;
    return -1;
}

// Walks the cursor with real arrow keys, so the view's own key handling is used. The loops stop
// only when the cursor equals the index, so pass an index that is in the list, not the -1 of a
// failed IndexOf.
void MoveTo(CTansuView &view, int index) {
    while (view.Cursor() > index) Press(view, Qt::Key_Up);
    while (view.Cursor() < index) Press(view, Qt::Key_Down);
}

// Sends a full click to the centre of a key-guide cell: the press, then a release whose button
// state is already empty. sendEvent delivers both before it returns, and Settle then lets the work
// they queued finish.
void ClickKeyCell(CTansuView &view, int cell) {
    const QPoint p = view.KeyRect(cell).center();
    QMouseEvent press(QEvent::MouseButtonPress, p, view.mapToGlobal(p), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, view.mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&view, &release);
    Settle(view);
}

// No desktop application is associated with anything unless a test says so.
void NoDesktopAssociations(const ArchiveFolder &f) {
    // Both variables are overwritten for the whole process, so the desktop entries of the machine
    // running the tests stay out of the lookup. A test that wants an association puts its entry
    // under xdg-data/applications, which remains in the search path.
    setenv("XDG_DATA_HOME", (f.Native() + "/xdg-data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (f.Native() + "/xdg-none").c_str(), 1);
}

// The viewer window's side of the seam: a window that reports opening and closing.
struct ViewerStandIn {
    // The callback captures this, so the object must stay where it is and outlive every member
    // opened through the view.
    explicit ViewerStandIn(CTansuView &view) {
        view.m_openViewer = [this](QWidget *, ViewerRequest r) {
            auto window = std::make_unique<QWidget>();
            window->show();
            // notify has three uses in these tests: a window means the viewer opened, a null
            // window with 0 means it closed, and a null window with a line number asks for the
            // editor. It is called before the request is moved into the list, while r still owns
            // it.
            r.notify(window.get(), 0);
            requests.push_back(std::move(r));
            windows.push_back(std::move(window));
            return true;
        };
    }
    // Call it once for each opened viewer. The view is told first, while the widget still exists,
    // and the window is destroyed afterwards. The request stays in the list, so tests can count
    // and inspect requests after closing.
    void Close() {
        if (requests.empty()) return;
        requests.back().notify(nullptr, 0);
        windows.pop_back();
    }
    // Meant for requests that carry the member in memory. The length comes from the request's
    // size, so zero bytes inside the data do not cut the text short.
    std::string Bytes(std::size_t i) const {
        return std::string(reinterpret_cast<const char *>(requests[i].data.data()), requests[i].size);
    }
    std::vector<ViewerRequest> requests;
    std::vector<std::unique_ptr<QWidget>> windows;
};

// The MS-DOS attribute of an archive's first member: byte 19 of a level-0 or level-1 header,
// the attribute extension of a level-2 header.
int FirstHeaderAttribute(const std::string &b) {
    // Reads a little-endian 16-bit value, so bytes 05 00 give 5. Casting to uint8_t first keeps
    // bytes above 7F from becoming negative. A read past the end gives 0, which ends the extension
    // chain below.
    auto u16 = [&](std::size_t at) {
        return at + 1 < b.size() ? int(uint8_t(b[at])) | int(uint8_t(b[at + 1])) << 8 : 0;
    };
    // A level-2 header has 24 fixed bytes followed by the two-byte size of the first extension, so
    // 26 bytes are the least that can be walked.
    if (b.size() < 26) return -1;
    // Byte 20 is the header level.
    if (b[20] != 2) return uint8_t(b[19]);
    std::size_t pos = 24;
    // Each size counts the type byte, the data and the two-byte size of the next extension, so a
    // value below 3 ends the chain. The guard stops a damaged chain after 64 steps.
    for (int size = u16(pos), guard = 0; size >= 3 && guard < 64; ++guard) {
        pos += 2;
        if (pos + std::size_t(size) > b.size()) break;
        // Worked through for an attribute extension placed first: the size 5 is read at 24, pos
        // becomes 26 where the type 40 hex stands, and the attribute is read at 27.
        if (uint8_t(b[pos]) == 0x40) return u16(pos + 1);
        // The next size sits in the last two bytes of the current extension. With pos 26 and size
        // 5 it is read at 29, and pos moves there so that the next round steps over it.
        const int next = u16(pos + std::size_t(size) - 2);
        pos += std::size_t(size) - 2;
        size = next;
    }
    // A level-2 header without an attribute extension falls back to the fixed byte.
    return uint8_t(b[19]);
}

// The 200 numbered lines come to 6890 bytes. The repeated wording gives the compressor something
// to work on, and the changing numbers make a lost or misplaced line visible in a comparison.
const std::string kLongText = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "line " + std::to_string(i) + " of a compressible member\r\n";
    return s;
}();

}  // namespace

// The same checks run for all three formats. The LZH pass is the counter-check: the commands that
// must be disabled for ZIP and ARJ must be enabled there, so a command that is disabled everywhere
// also fails.
TEST(ViewCommands, LzhOnlyCommandsAreDisabledInZipAndArjArchivesFromEverySource) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    ArchiveFolder f;
    f.Write("a.txt", "alpha\r\n");
    f.Write("b.txt", "beta\r\n");
    const int lzhOnly[] = {32788, 32779, 32780, 32790, 32796, 32797, 32798, 32778};
    struct KeyPress {
        int key;
        Qt::KeyboardModifiers mods;
    };
    const KeyPress keys[] = {{Qt::Key_E, {}},
                             {Qt::Key_F7, {}},
                             {Qt::Key_D, {}},
                             {Qt::Key_F8, {}},
                             {Qt::Key_N, {}},
                             {Qt::Key_R, {}},
                             {Qt::Key_F3, {}},
                             {Qt::Key_W, {}},
                             {Qt::Key_F9, {}},
                             {Qt::Key_T, Qt::ControlModifier},
                             {Qt::Key_A, Qt::ControlModifier}};
    for (const char *kind : {"zip", "arj", "lzh"}) {
        SCOPED_TRACE(kind);
        const bool lzh = std::string(kind) == "lzh";
        const std::string path = f.Build(std::string("x.") + kind, kind, {"a.txt", "b.txt"});
        // Taken before the window opens, so any change to the archive during the whole pass is
        // noticed.
        const std::string before = ReadFile(path);
        platform::ScriptedAnswerer boxes;
        DialogAnswers dialogs;
        Window w(path);
        ASSERT_TRUE(w.opened);
        CommandRouter &router = CommandRouter::Main();
        for (int id : lzhOnly) EXPECT_EQ(router.IsEnabled(unsigned(id)), lzh) << id;
        EXPECT_TRUE(router.IsEnabled(32776));  // extract works on every kind
        QMenu *commands = w.frame->menuBar()->actions()[1]->menu();
        // The menu is not shown on screen here, so the signal that precedes showing it is emitted
        // by hand to let its handlers bring the items up to date.
        emit commands->aboutToShow();
        for (QAction *a : commands->actions())
            for (int id : lzhOnly)
                if (a->data().toUInt() == unsigned(id)) {
                    EXPECT_EQ(a->isEnabled(), lzh) << id;
                }
        // Reading an absent id from the map gives false, the same as a disabled item. The LZH pass
        // needs true for these ids, so it also proves that the items exist.
        std::map<unsigned, bool> popup;  // the right-button menu's items
        w.View().m_menuHook = [&](QMenu *m) {
            for (QAction *a : m->actions()) popup[a->data().toUInt()] = a->isEnabled();
        };
        Press(w.View(), Qt::Key_Menu);
        for (unsigned id : {32788u, 32779u, 32778u, 32790u}) EXPECT_EQ(popup[id], lzh) << id;
        EXPECT_TRUE(popup[32776]);
        // With LZH the keys below would really start the commands, and no dialog answers are
        // prepared for them.
        if (lzh) continue;
        for (const KeyPress &k : keys) Press(w.View(), k.key, k.mods);
        for (int cell : {1, 3, 4, 5}) ClickKeyCell(w.View(), cell);
        // Posted commands are queued, so the Settle that follows must come before the checks. A
        // disabled command has to do nothing here as well: no message, no dialog and not a byte
        // changed.
        for (int id : lzhOnly) router.Post(unsigned(id));
        Settle(w.View());
        EXPECT_TRUE(boxes.Texts().empty());
        EXPECT_TRUE(dialogs.m_seen.empty());
        EXPECT_EQ(ReadFile(path), before);
    }
}

// Covers the two ways a member reaches the viewer: an LZH member as a buffer in memory, and a ZIP
// member as a file in the work folder. Each window has its own block, so the first is gone before
// the second opens.
TEST(ViewCommands, ViewHandsTheMemberToTheViewerWindow) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    ArchiveFolder f;
    f.Write("sub/main.c", kLongText);
    f.Write("empty.txt", "");
    f.Write("zsub/z.txt", "zip member\r\n");
    const std::string lzh = f.Build("v.lzh", "lzh", {"sub/main.c", "empty.txt"});
    const std::string zip = f.Build("v.zip", "zip", {"zsub/z.txt"});
    AppSettings &s = AppSettings::Global();
    s.UseYomite = 1;
    s.PagerEnabled = 0;  // the pager is tried first, but none is configured
    s.m_toolPaths[2].clear();
    platform::ScriptedAnswerer boxes;
    {
        Window w(lzh);
        ASSERT_TRUE(w.opened);
        CTansuView &view = w.View();
        ViewerStandIn viewer(view);
        const std::string editor = StandIn(f, "editor.sh");
        s.m_toolPaths[0] = Dos(editor);
        s.JumpOption = "-n";

        MoveTo(view, IndexOf(w.doc, "sub\\main.c"));
        // The clock is started by hand so that the test can see it pause while the viewer is open
        // and run again after it closes.
        view.StartClock();
        Press(view, Qt::Key_V);
        ASSERT_EQ(viewer.requests.size(), 1u);
        // Decoded in memory by the built-in decoder: the catalogue's name, no temporary copy.
        EXPECT_EQ(viewer.requests[0].nameOrPath, "sub\\main.c");
        EXPECT_EQ(viewer.Bytes(0), kLongText);
        // For a member held in memory this field carries its decoded size.
        EXPECT_EQ(viewer.requests[0].dataKind, int64_t(kLongText.size()));
        EXPECT_FALSE(w.doc.GetWorkArea().HasTempFiles());
        EXPECT_FALSE(view.IsKeyRectInverted(2));
        EXPECT_FALSE(view.IsClockRunning());
        EXPECT_FALSE(CommandRouter::Main().IsEnabled(32776));  // the list is not acted on meanwhile

        // The viewer asks for the editor at a line: the in-memory copy goes to the work folder.
        viewer.requests[0].notify(nullptr, 12);
        const std::vector<std::string> args = ArgsOf(editor);
        ASSERT_EQ(args.size(), 2u);
        EXPECT_EQ(args[0], "-n12");
        EXPECT_EQ(ReadFile(args[1]), kLongText);

        viewer.Close();
        EXPECT_TRUE(view.IsClockRunning());
        EXPECT_FALSE(view.HasViewerContext());
        view.StopClock();

        // An empty member: the message, no viewer, F6 not left pressed; NoQuestion keeps it quiet.
        MoveTo(view, IndexOf(w.doc, "empty.txt"));
        Press(view, Qt::Key_F6);
        // Texts collects every message since boxes was created, so after the second, quiet attempt
        // the count must still be 1.
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{platform::Sjis("指定されたファイルは空です")});
        s.NoQuestion = 1;
        Press(view, Qt::Key_Return);
        s.NoQuestion = 0;
        EXPECT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(viewer.requests.size(), 1u);
        EXPECT_FALSE(view.IsKeyRectInverted(2));
    }
    {
        // A ZIP member goes through its library into the work folder.
        Window w(zip);
        ASSERT_TRUE(w.opened);
        ViewerStandIn viewer(w.View());
        ClickKeyCell(w.View(), 2);
        ASSERT_EQ(viewer.requests.size(), 1u);
        // Without a buffer, nameOrPath is a DOS path to the extracted copy instead of the name in
        // the archive, so it has to be converted before it can be read.
        EXPECT_FALSE(viewer.requests[0].data);
        const auto native = platform::ToNativePath(viewer.requests[0].nameOrPath);
        ASSERT_TRUE(native);
        EXPECT_EQ(ReadFile(*native), "zip member\r\n");
        viewer.Close();
    }
}

TEST(ViewCommands, EnterOpensEachKindOfMember) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    ArchiveFolder f;
    NoDesktopAssociations(f);
    f.Write("in/inner.txt", "inner\r\n");
    const std::string inner = f.Build("inner.lzh", "lzh", {"in/inner.txt"});
    // Build takes members from the source folder, so the finished inner archive is copied there
    // before the outer one can pack it.
    fs::copy_file(inner, f.Source() + "/inner.lzh");
    f.Write("inzip.txt", "zipped\r\n");
    fs::copy_file(f.Build("inner.zip", "zip", {"inzip.txt"}), f.Source() + "/inner.zip");
    f.Write("run.bat", "@echo off\r\n");
    f.Write("note.txt", "note\r\n");
    const std::string outer = f.Build("outer.lzh", "lzh", {"run.bat", "inner.lzh", "inner.zip", "note.txt"});
    platform::ScriptedAnswerer boxes;
    DialogAnswers dialogs;
    Window w(outer);
    ASSERT_TRUE(w.opened);
    CTansuView &view = w.View();
    ViewerStandIn viewer(view);
    const std::string instance = StandIn(f, "instance.sh");
    // Replaces the program started for a nested archive, so the test gets a script that records
    // its argument instead of a second main window.
    view.m_instanceProgram = Dos(instance);
    AppSettings &s = AppSettings::Global();
    s.UseYomite = 1;

    // Each row sets ActOnEnter, places the cursor and presses Enter with the given modifiers.
    // viewed says whether exactly one new viewer request must follow, or none.
    struct Case {
        const char *member;
        int actOnEnter;
        Qt::KeyboardModifiers mods;
        bool viewed;
    } cases[] = {
        {"run.bat", 1, Qt::NoModifier, true},  // a batch file is always viewed
        {"run.bat", 1, Qt::ControlModifier, true},
        {"inner.zip", 0, Qt::NoModifier, true},  // no nested archive: viewed
        {"note.txt", 0, Qt::NoModifier, true},
        {"note.txt", 1, Qt::NoModifier, true},  // run, but nothing associated: viewed
        {"note.txt", 0, Qt::ControlModifier, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.member) + (c.mods ? " ctrl" : ""));
        s.ActOnEnter = c.actOnEnter;
        MoveTo(view, IndexOf(w.doc, c.member));
        const std::size_t before = viewer.requests.size();
        Press(view, Qt::Key_Return, c.mods);
        ASSERT_EQ(viewer.requests.size(), before + (c.viewed ? 1 : 0));
        // The list does not accept commands while a viewer is open, so it must be closed before
        // the next row presses its key.
        viewer.Close();
    }
    // A nested LZH archive starts another instance on its extracted copy.
    s.ActOnEnter = 0;
    MoveTo(view, IndexOf(w.doc, "inner.lzh"));
    Press(view, Qt::Key_Return);
    const std::vector<std::string> args = ArgsOf(instance);
    ASSERT_EQ(args.size(), 1u);
    // The copy handed to the new instance must match the inner archive byte for byte.
    EXPECT_EQ(ReadFile(args[0]), ReadFile(inner));
    // Shift+Enter: the text pager on the member, or Open when there is none.
    MoveTo(view, IndexOf(w.doc, "note.txt"));
    // With the pager slot empty, Shift+Enter has to end in the viewer. Once the slot is filled
    // below, the pager gets the file and the viewer count stays as it was.
    s.m_toolPaths[2].clear();
    std::size_t before = viewer.requests.size();
    Press(view, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(viewer.requests.size(), before + 1);
    viewer.Close();
    const std::string pager = StandIn(f, "pager.sh");
    s.m_toolPaths[2] = Dos(pager);
    Press(view, Qt::Key_Return, Qt::ShiftModifier);
    const std::vector<std::string> paged = ArgsOf(pager);
    ASSERT_EQ(paged.size(), 1u);
    EXPECT_EQ(ReadFile(paged[0]), "note\r\n");
    // Still one more than before, from the press without a pager, so the pager run did not open a
    // viewer as well.
    EXPECT_EQ(viewer.requests.size(), before + 1);

    // F3 with nothing associated says so; Enter never did.
    EXPECT_TRUE(boxes.Texts().empty());
    MoveTo(view, IndexOf(w.doc, "note.txt"));
    Press(view, Qt::Key_F3);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{platform::Sjis("関連付けられたプログラムはありません。")});
    EXPECT_TRUE(dialogs.m_seen.empty());
}

TEST(ViewCommands, RunAssociatedShowsTheProgramAndStartsIt) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    ArchiveFolder f;
    const std::string app = StandIn(f, "textapp.sh");
    fs::create_directories(f.Native() + "/xdg-data/applications");
    // The entry lies in the folder that NoDesktopAssociations makes the data home, so it is the
    // one association for plain text that the test supplies. In the Exec line, %f stands for a
    // single file path.
    std::ofstream(f.Native() + "/xdg-data/applications/tansu-textapp.desktop")
        << "[Desktop Entry]\nType=Application\nName=T\nExec=" << app << " %f\nMimeType=text/plain;\n";
    NoDesktopAssociations(f);
    // The default application is looked up in mimeapps.list under the configuration folder, so the
    // test environment must have set this variable beforehand.
    const char *config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_TRUE(config);
    std::ofstream(std::string(config) + "/mimeapps.list")
        << "[Default Applications]\ntext/plain=tansu-textapp.desktop\n";
    f.Write("note.txt", "note\r\n");
    const std::string archive = f.Build("r.lzh", "lzh", {"note.txt"});
    platform::ScriptedAnswerer boxes;
    DialogAnswers dialogs;
    Window w(archive);
    ASSERT_TRUE(w.opened);
    std::string shownProgram, shownParameters, shownFolder;
    // The handler has to be registered before the key is pressed, because the dialog runs its own
    // event loop inside Press and is answered there. It copies the shown texts out, since the
    // dialog is gone when they are compared.
    dialogs.Expect<CDlgAssocExec>([&](CDlgAssocExec &d) {
        shownProgram = d.Control<QLineEdit>(CDlgAssocExec::IDC_ASSOC_PROGRAM)->text().toStdString();
        shownParameters = d.Control<QLineEdit>(CDlgAssocExec::IDC_ASSOC_PARAMS)->text().toStdString();
        shownFolder = d.Control<QLineEdit>(CDlgAssocExec::IDC_ASSOC_FOLDER)->text().toStdString();
        ClickOk(d);
    });
    Press(w.View(), Qt::Key_R);
    EXPECT_TRUE(dialogs.Done());
    const std::vector<std::string> args = ArgsOf(app);
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(ReadFile(args[0]), "note\r\n");
    EXPECT_EQ(shownProgram, platform::Cp932ToUtf8(Dos(app)));
    // The field's text is UTF-8 here, so it goes back to CP932 and then to a native path. It must
    // name the very file the program was started with.
    EXPECT_EQ(platform::ToNativePath(platform::Sjis(shownParameters)).value_or(""), args[0]);
    EXPECT_EQ(platform::Sjis(shownFolder), w.doc.GetWorkArea().GetWorkFolder());
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_FALSE(w.View().IsKeyRectInverted(1));
}

TEST(ViewCommands, ExtractTaggedMembersWithAndWithoutPaths) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    ArchiveFolder f;
    f.Write("a.txt", "alpha\r\n");
    f.Write("sub/b.txt", "beta\r\n");
    f.Write("c.txt", "gamma\r\n");
    for (const char *kind : {"lzh", "zip", "arj"}) {
        SCOPED_TRACE(kind);
        const std::string archive = f.Build(std::string("e.") + kind, kind, {"a.txt", "sub/b.txt", "c.txt"});
        platform::ScriptedAnswerer boxes;
        DialogAnswers dialogs;
        Window w(archive);
        ASSERT_TRUE(w.opened);
        CTansuView &view = w.View();
        MoveTo(view, IndexOf(w.doc, "a.txt"));
        Press(view, Qt::Key_Space);
        // The libraries differ in the separator they list, so the backslash form is tried first
        // and the slash form is used when that gives -1.
        MoveTo(view, IndexOf(w.doc, "sub\\b.txt") >= 0 ? IndexOf(w.doc, "sub\\b.txt") : IndexOf(w.doc, "sub/b.txt"));
        Press(view, Qt::Key_Space);
        // Both rounds use the tags set above, so the second round also shows that extracting does
        // not clear them. Separate target folders keep the files of one round from satisfying the
        // checks of the other.
        for (bool withPaths : {true, false}) {
            const std::string dest = f.Native() + "/out-" + kind + (withPaths ? "-paths" : "-flat");
            fs::create_directories(dest);
            dialogs.Expect<CDlgExtract>([&](CDlgExtract &d) {
                d.Control<QComboBox>(CDlgExtract::IDC_EXTRACT_FOLDER)->setEditText(DosText(dest));
                d.Control<QCheckBox>(CDlgExtract::IDC_EXTRACT_WITHPATH)->setChecked(withPaths);
                d.Control<QCheckBox>(CDlgExtract::IDC_EXTRACT_NOINQUIRY)->setChecked(true);
                d.Control<QCheckBox>(CDlgExtract::IDC_EXTRACT_OPENFOLDER)->setChecked(false);
                EXPECT_TRUE(w.View().IsKeyRectInverted(6));  // F10 pressed while the dialog is open
                ClickOk(d);
            });
            Press(view, withPaths ? Qt::Key_U : Qt::Key_F10);
            EXPECT_TRUE(dialogs.Done());
            EXPECT_EQ(ReadFile(dest + "/a.txt"), "alpha\r\n");
            EXPECT_EQ(ReadFile(dest + (withPaths ? "/sub/b.txt" : "/b.txt")), "beta\r\n");
            // This member was not tagged and must stay out of both folders.
            EXPECT_FALSE(fs::exists(dest + "/c.txt"));
            EXPECT_EQ(fs::exists(dest + "/sub"), withPaths);
            EXPECT_FALSE(view.IsKeyRectInverted(6));
        }
        // The text after the check is evaluated only when it fails, so front is not called on an
        // empty list.
        EXPECT_TRUE(boxes.Texts().empty()) << boxes.Texts().front();
    }
}

// The steps build on each other: every one works on the archive as the previous one left it, so
// their order and the expected member lists belong together. Each member contains its own name,
// which shows later whether data and header stayed together.
TEST(ViewCommands, RewritingCommandsOnACopyOfARealArchive) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    ArchiveFolder f;
    for (const char *name : {"one.txt", "two.txt", "three.txt", "four.txt"}) f.Write(name, std::string(name) + "\r\n");
    const std::string archive = f.Build("w.lzh", "lzh", {"one.txt", "two.txt", "three.txt", "four.txt"});
    platform::ScriptedAnswerer boxes;
    DialogAnswers dialogs;
    Window w(archive);
    ASSERT_TRUE(w.opened);
    CTansuView &view = w.View();

    // Delete: asked, then the library removes the cursor member.
    MoveTo(view, IndexOf(w.doc, "four.txt"));
    // The first answer refuses, and all four members must remain. The second attempt uses the
    // other key for the same command and agrees.
    boxes.Answer(platform::IDNO);
    Press(view, Qt::Key_D);
    EXPECT_EQ(LhasaNames(archive).size(), 4u);
    boxes.Answer(platform::IDYES);
    Press(view, Qt::Key_F8);
    EXPECT_EQ(LhasaNames(archive), (std::vector<std::string>{"one.txt", "two.txt", "three.txt"}));
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>(2, platform::Sjis("登録ファイルを削除しますか？")));
    EXPECT_FALSE(view.IsKeyRectInverted(4));

    // Rename: asked, then the library asks for the new name.
    MoveTo(view, IndexOf(w.doc, "three.txt"));
    boxes.Answer(platform::IDYES);
    // This dialog comes from the archiver library and not from the program, so it is answered as a
    // plain QInputDialog.
    dialogs.Expect<QInputDialog>([](QInputDialog &d) {
        d.setTextValue(QStringLiteral("3.txt"));
        d.accept();
    });
    Press(view, Qt::Key_N);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_EQ(LhasaNames(archive), (std::vector<std::string>{"one.txt", "two.txt", "3.txt"}));

    // Time stamp of the tagged members.
    MoveTo(view, IndexOf(w.doc, "two.txt"));
    Press(view, Qt::Key_Space);
    dialogs.Expect<CDlgTimestamp>([](CDlgTimestamp &d) {
        // Only the date is filled in, so the time fields keep what the dialog shows.
        const std::pair<int, const char *> fields[] = {{CDlgTimestamp::IDC_TIME_YEAR, "2001"},
                                                       {CDlgTimestamp::IDC_TIME_MONTH, "6"},
                                                       {CDlgTimestamp::IDC_TIME_DAY, "15"}};
        for (const auto &[id, text] : fields) d.Control<QLineEdit>(id)->setText(QString::fromLatin1(text));
        ClickOk(d);
    });
    Press(view, Qt::Key_T, Qt::ControlModifier);
    std::string listing;
    Shell("lhasa v '" + archive + "'", &listing);
    std::istringstream lines(listing);
    int stamped = 0;
    // Counts the listing lines with the new date. Exactly one may match and it must be the tagged
    // member, so a stamp spread over other members fails too.
    for (std::string line; std::getline(lines, line);)
        if (line.find("Jun 15  2001") != std::string::npos) {
            ++stamped;
            EXPECT_NE(line.find("two.txt"), std::string::npos) << line;
        }
    EXPECT_EQ(stamped, 1) << listing;

    // Attributes of the cursor member, the first one: read-only in its header's attribute byte.
    MoveTo(view, IndexOf(w.doc, "two.txt"));
    // Space toggles the tag. Left in place, it would direct the attribute command to two.txt
    // instead of the member under the cursor.
    Press(view, Qt::Key_Space);  // untagged again
    MoveTo(view, IndexOf(w.doc, "one.txt"));
    dialogs.Expect<CDlgAttrib>([](CDlgAttrib &d) {
        d.Control<QCheckBox>(CDlgAttrib::IDC_ATTR_READONLY)->setChecked(true);
        ClickOk(d);
    });
    Press(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(w.doc.GetEntry(IndexOf(w.doc, "one.txt")).AttributeBits() & 1);
    LhasaNames(archive);  // still sound
    // FirstHeaderAttribute reads just the first header, so this check must come before the reorder
    // below, while one.txt is still in front.
    EXPECT_EQ(FirstHeaderAttribute(ReadFile(archive)) & 0x01, 0x01);

    // Reorder: the first member moved down by one.
    dialogs.Expect<CDlgReorder>([](CDlgReorder &d) {
        auto *list = d.Control<QListWidget>(CDlgReorder::IDC_REORDER_LIST);
        list->setCurrentRow(0);
        // The row is made current and also selected, so the button has a selected item to move
        // whichever of the two it looks at.
        list->item(0)->setSelected(true);
        d.Control<QPushButton>(CDlgReorder::IDC_REORDER_DOWN)->click();
        ClickOk(d);
    });
    Press(view, Qt::Key_W);
    EXPECT_EQ(LhasaNames(archive), (std::vector<std::string>{"two.txt", "one.txt", "3.txt"}));
    // Checks that the compressed data moved along with its header and not just the name.
    EXPECT_EQ(LhasaContent(archive, "two.txt"), "two.txt\r\n");

    // A self-extracting archive of it in another folder; the archive itself stays.
    const std::string sfxFolder = f.Native() + "/sfx";
    fs::create_directories(sfxFolder);
    // Taken after all the rewriting above, so it is the current archive that the new file is
    // compared with.
    const std::string kept = ReadFile(archive);
    dialogs.Expect<CDlgMakeSfx>([&](CDlgMakeSfx &d) {
        d.Control<QComboBox>(CDlgMakeSfx::IDC_SFX_FOLDER)->setEditText(DosText(sfxFolder));
        EXPECT_TRUE(w.View().IsKeyRectInverted(5));
        ClickOk(d);
    });
    Press(view, Qt::Key_F9);
    EXPECT_TRUE(dialogs.Done());
    EXPECT_FALSE(view.IsKeyRectInverted(5));
    ASSERT_TRUE(fs::exists(sfxFolder + "/w.exe"));
    // The file name comes from the archive, w.lzh giving w.exe. The result must be larger than the
    // archive because it carries a program as well, and the start of the first member's header
    // must occur inside it unchanged.
    EXPECT_GT(fs::file_size(sfxFolder + "/w.exe"), kept.size());
    EXPECT_NE(ReadFile(sfxFolder + "/w.exe").find(kept.substr(0, 22)), std::string::npos);
    EXPECT_EQ(ReadFile(archive), kept);
    EXPECT_TRUE(dialogs.m_unexpected.empty());
}

TEST(ViewCommands, EditedCopyIsWrittenBackAndBlocksRewriting) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    ArchiveFolder f;
    f.Write("doc/memo.txt", "first\r\n");
    f.Write("other.txt", "other\r\n");
    // Stored two days ago: an edit is told from the stored time also within its two seconds.
    fs::last_write_time(f.Source() + "/doc/memo.txt", fs::file_time_type::clock::now() - std::chrono::hours(48));
    const std::string archive = f.Build("ed.lzh", "lzh", {"doc/memo.txt", "other.txt"});
    AppSettings &s = AppSettings::Global();
    // The empty loop leaves the last argument in the shell variable last, which is the file to
    // edit, and a second line is appended to it. As the body runs before the arguments are
    // published, the edit is complete when ArgsOf returns.
    const std::string editor = StandIn(f, "editor.sh", "for last; do :; done\nprintf 'second\\r\\n' >> \"$last\"");
    s.m_toolPaths[0] = Dos(editor);
    // Settings are global to the process, so an option set by another test would otherwise add an
    // argument and spoil the count below.
    s.JumpOption.clear();
    platform::ScriptedAnswerer boxes;
    DialogAnswers dialogs;
    Window w(archive);
    ASSERT_TRUE(w.opened);
    CTansuView &view = w.View();
    MoveTo(view, IndexOf(w.doc, "doc\\memo.txt"));
    boxes.Answer(platform::IDYES);
    Press(view, Qt::Key_E);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{platform::Sjis("テキストエディターを起動しますか？")});
    ASSERT_EQ(ArgsOf(editor).size(), 1u);
    EXPECT_FALSE(view.IsKeyRectInverted(3));
    ASSERT_TRUE(w.doc.HasEditedCopies());

    // Rewriting commands refuse while the edited copy waits: a warning beep, no dialog.
    Press(view, Qt::Key_T, Qt::ControlModifier);
    Press(view, Qt::Key_W);
    EXPECT_TRUE(dialogs.m_seen.empty());
    // One beep for each of the two refused keys.
    EXPECT_EQ(std::count(boxes.m_beeps.begin(), boxes.m_beeps.end(), unsigned(platform::MB_ICONEXCLAMATION)), 2);

    boxes.Answer(platform::IDYES);
    w.doc.OnCommand(kCmdUpdateArchive);  // the application's update command
    EXPECT_EQ(boxes.Texts().back(), platform::Sjis("書庫を更新しますか？"));
    // The archive now holds the stored line followed by the appended one, and the member that was
    // not edited must come through the update unchanged.
    EXPECT_EQ(LhasaContent(archive, "doc/memo.txt"), "first\r\nsecond\r\n");
    EXPECT_EQ(LhasaContent(archive, "other.txt"), "other\r\n");
}

TEST(ViewCommands, ClipboardTemporaryFilesAndHelpMembers) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    ArchiveFolder f;
    NoDesktopAssociations(f);
    f.Write("guide.hlp", "?_\x03\x00 not a real help file");
    f.Write("list.txt", "listed\r\n");
    const std::string archive = f.Build("h.lzh", "lzh", {"guide.hlp", "list.txt"});
    platform::ScriptedAnswerer boxes;
    Window w(archive);
    ASSERT_TRUE(w.opened);
    CTansuView &view = w.View();

    // Copy: the library's listing as text.
    Press(view, Qt::Key_C, Qt::ControlModifier);
    // The result is optional, so an empty clipboard stops the test here before the text is
    // searched.
    const std::optional<std::string> clip = platform::qt::ClipboardText();
    ASSERT_TRUE(clip);
    EXPECT_NE(clip->find("list.txt"), std::string::npos) << *clip;

    // A help member without a program for it: extracted, then the user is told.
    EXPECT_FALSE(CommandRouter::Main().IsEnabled(32775));
    MoveTo(view, IndexOf(w.doc, "guide.hlp"));
    Press(view, Qt::Key_Return);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{platform::Sjis("ヘルプ ファイルを開けません。")});
    ASSERT_TRUE(w.doc.GetWorkArea().HasTempFiles());
    // The path is fetched while the copy exists, so the same file can be checked for absence after
    // the deletion.
    const std::string copy = w.doc.GetWorkArea().CopyPath("guide.hlp");
    EXPECT_TRUE(platform::FileExists(copy));

    // Deleting the temporary files, through the menu command.
    ASSERT_TRUE(CommandRouter::Main().IsEnabled(32775));
    Press(view, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(boxes.Texts().back(), platform::Sjis("一時ファイルを削除しました。"));
    EXPECT_FALSE(w.doc.GetWorkArea().HasTempFiles());
    EXPECT_FALSE(platform::FileExists(copy));
    // The command follows the state of the work folder: disabled before the extraction, enabled
    // while a copy exists, and disabled again once it is deleted.
    EXPECT_FALSE(CommandRouter::Main().IsEnabled(32775));
}

TEST(ViewCommands, AnExecutableHelpMemberIsNeverRun) {
    if (!LibrariesBuilt()) GTEST_SKIP() << "archiver libraries are not built";
    ArchiveFolder f;
    NoDesktopAssociations(f);
    // The member is a working script whose only effect is to create this file, so its existence
    // would prove that the member was run.
    const std::string marker = f.Native() + "/ran";
    f.Write("guide.hlp", "#!/bin/sh\ntouch '" + marker + "'\n");
    fs::permissions(f.Source() + "/guide.hlp", fs::perms::owner_all);
    const std::string archive = f.Build("x.zip", "zip", {"guide.hlp"});  // ZIP keeps the mode
    platform::ScriptedAnswerer boxes;
    Window w(archive);
    ASSERT_TRUE(w.opened);
    Press(w.View(), Qt::Key_Return);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{platform::Sjis("ヘルプ ファイルを開けません。")});
    // A started program would need a moment to create the marker, and nothing reports that none
    // was started. The test therefore processes events for a full half second before it looks.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(fs::exists(marker));
}
