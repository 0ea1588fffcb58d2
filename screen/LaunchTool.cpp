// External programs of the main screen (editor, graphic viewer, pager, associated program,
// help files, a further instance on a nested archive) and the separate viewer window.
#include <QPointer>
#include <cstdio>
#include <cstring>
#include <utility>

#include "archive/MemberBuffer.h"
#include "dialogs/CDlgAssocExec.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "screen/TansuView.h"
#include "settings/AppSettings.h"
#include "viewer/OutView.h"

namespace {

constexpr int kCmdView = 32771;
constexpr int kCellF3 = 1;

// A path as one parameter. A double quote in it would end the parameter early and let the
// rest of a member's name become further parameters, so such a path is never handed on.
std::string Quoted(const std::string &path) { return "\"" + path + "\""; }
bool Quotable(const std::string &path) { return !path.empty() && path.find('"') == std::string::npos; }

bool Started(intptr_t shellResult) { return shellResult > 32; }

}  // namespace

std::string CTansuView::ExtractCursorMember() {
    if (!m_doc || m_cursor < 0 || m_cursor >= m_itemCount) return {};
    return m_doc->GetMemberBuffer().ExtractToWorkFolder(window(), m_doc->GetPathName(), m_doc->GetFullName(m_cursor));
}

bool CTansuView::ReleaseTempFiles(bool beep, bool deleteFiles) {
    WorkArea &work = m_doc->GetWorkArea();
    if (!work.HasTempFiles()) return true;
    if (m_doc->HasEditedCopies()) {
        if (beep) platform::MessageBeep(platform::MB_ICONEXCLAMATION);
        return false;
    }
    if (deleteFiles) return work.DeleteTempFiles();
    return true;
}

bool CTansuView::LaunchTool(int tool, int line) {
    if (tool == 0 && IsArj()) return false;
    AppSettings &s = AppSettings::Global();
    const std::string program = s.GetToolPath(tool);
    if (program.empty()) return false;
    std::string file;
    if (m_viewerContext) {
        const ViewerContext &c = *m_viewerContext;
        if (c.entry < 0 || c.entry >= m_doc->GetCount()) return false;
        ArchiveEntry &entry = m_doc->GetEntry(c.entry);
        if (c.data)
            file = m_doc->GetWorkArea().WriteMemoryCopy(c.data.data(), entry.m_fullName, c.size, entry.CalendarTime(),
                                                        uint32_t(entry.AttributeBits()));
        else
            file = m_doc->GetMemberBuffer().ExtractToWorkFolder(window(), m_doc->GetPathName(), entry.m_fullName);
    } else if (!m_text.toolFile.empty()) {
        // The copy that text mode wrote of the member it showed.
        file = std::exchange(m_text.toolFile, std::string());
    } else {
        file = ExtractCursorMember();
    }
    if (!Quotable(file)) return false;
    std::string parameters = Quoted(file);
    if (tool == 0 && line != 0 && !s.JumpOption.empty()) {
        char jump[64];
        std::snprintf(jump, sizeof jump, "%d ", line);
        parameters = s.JumpOption + jump + parameters;
    }
    return Started(platform::ShellOpen(program, parameters, m_doc->GetWorkArea().GetWorkFolder()));
}

void CTansuView::OnRunAssociated() {
    if (!CanActOnList() || IsArj()) return;
    PressKey(kCellF3);
    const std::string path = ExtractCursorMember();
    if (path.empty()) {
        ReleaseKey(kCellF3);
        return;
    }
    AppSettings &s = AppSettings::Global();
    std::string folder = m_doc->GetWorkArea().GetWorkFolder();
    if (std::optional<std::string> found = platform::FindAssociatedProgram(path)) {
        m_fromEnter = false;
        std::string program = *found;
        std::string parameters = platform::EqualNoCase(program, path) ? std::string() : path;
        if (!s.NoQuestion) {
            CDlgAssocExec dlg(this);
            dlg.m_program = program;
            dlg.m_parameters = parameters;
            dlg.m_folder = folder;
            dlg.m_showMode = 0;
            if (dlg.DoModal() != QDialog::Accepted) {
                ReleaseKey(kCellF3);
                return;
            }
            program = dlg.m_program;
            parameters = dlg.m_parameters;
            folder = dlg.m_folder;
            // The window style (normal, maximised, minimised) is the started program's own
            // choice on this desktop; the dialog keeps it for the user all the same.
        }
        // No parameter at all when the program is the member itself (not one empty parameter).
        platform::ShellOpen(program, parameters.empty() ? std::string() : Quoted(parameters), folder);
    } else if (m_fromEnter) {
        m_fromEnter = false;
        PostCommand(kCmdView);
    } else if (!s.NoQuestion) {
        platform::Warn(platform::Sjis("関連付けられたプログラムはありません。"));
    }
    ReleaseKey(kCellF3);
}

// HLP members: there is no system help viewer here, so the member goes to the desktop's
// default application for its type (a help viewer if one is installed); without one the user
// is told that the file cannot be opened.
void CTansuView::OpenHelpMember() {
    const std::string path = ExtractCursorMember();
    if (!Quotable(path)) return;
    // The member is a document: even when its copy is executable it is never run itself.
    const std::optional<std::string> program = platform::FindAssociatedProgram(path);
    if (!program || platform::EqualNoCase(*program, platform::GetFullPathName(path)) ||
        !Started(platform::ShellOpen(*program, Quoted(path), m_doc->GetWorkArea().GetWorkFolder())))
        platform::Warn(platform::Sjis("ヘルプ ファイルを開けません。"));
}

void CTansuView::StartNestedInstance() {
    const std::string path = ExtractCursorMember();
    if (!Quotable(path)) return;
    const std::string program = m_instanceProgram.empty() ? platform::ProgramFile() : m_instanceProgram;
    platform::ShellOpen(program, Quoted(path), m_doc->GetWorkArea().GetWorkFolder());
}

// ---------------------------------------------------------------- viewer window

void CTansuView::ShowMemberInViewer() {
    MemberBuffer &buffer = m_doc->GetMemberBuffer();
    const std::string &name = m_doc->GetFullName(m_cursor);
    int64_t kind = 0;
    MemoryBlock data = buffer.ExtractToMemory(window(), m_doc->GetPathName(), name, kind);
    std::string nameOrPath = name;
    if (!data) {
        if (kind == MemberBuffer::kCancelled) return;
        nameOrPath = buffer.ExtractToWorkFolder(window(), m_doc->GetPathName(), name);
    }
    if (!nameOrPath.empty() && OpenViewerWindow(std::move(data), kind, nameOrPath)) InvalidateRect();
}

bool CTansuView::OpenViewerWindow(MemoryBlock data, int64_t kind, const std::string &nameOrPath) {
    auto context = std::make_unique<ViewerContext>();
    context->view = this;
    context->entry = m_cursor;
    context->dataKind = kind;
    const uint32_t size = data && kind > 0 ? uint32_t(kind) : 0;
    if (data) {
        // The viewer owns the block it is given; the context keeps a copy for the editor.
        context->data = MemoryBlock::Allocate(std::size_t(size) + 1);
        if (context->data) std::memcpy(context->data.data(), data.data(), size);
        context->size = size;
    }
    m_viewerContext = std::move(context);
    if (!m_openViewer) {
        m_viewerContext.reset();
        return false;
    }
    QPointer<CTansuView> self(this);
    ViewerRequest request{nameOrPath, std::move(data), size, kind, [self](QWidget *viewer, int value) {
                              if (self) self->OnViewerNotify(viewer, value);
                          }};
    if (m_openViewer(window(), std::move(request))) return true;
    m_viewerContext.reset();
    return false;
}

void CTansuView::OnViewerNotify(QWidget *viewer, int value) {
    if (viewer) {
        SetViewerWindow(viewer);  // stops the clock
        return;
    }
    if (value == 0) {
        SetViewerWindow(nullptr);
        m_viewerContext.reset();
        return;
    }
    LaunchTool(0, value);
}

bool OpenOutView(QWidget *parent, ViewerRequest request) {
    return COutView::Open(parent, request.nameOrPath, std::move(request.data), request.size,
                          std::move(request.notify)) != nullptr;
}

void RunOutViewCommand(QWidget *viewer, int command) {
    if (auto *out = qobject_cast<COutView *>(viewer)) out->Commands().Execute(unsigned(command));
}
