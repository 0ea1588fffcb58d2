/*
 * Runs the two modal option sheets by copying values into page members, showing the sheet and
 * copying them back when it is accepted. The archiver sheet works on a local ArchiveOptions and
 * stores it in one call. The environment sheet writes to the settings and to the view's display
 * copies together, so that both agree afterwards. Pages are read after DoModal returns, so they
 * must live as long as the sheet.
 */
#include "dialogs/OptionSheets.h"

#include "dialogs/CPageArchGen.h"
#include "dialogs/CPageArchInq.h"
#include "dialogs/CPageCustGraph.h"
#include "dialogs/CPageCustStyle.h"
#include "dialogs/CPageCustText.h"
#include "dialogs/CPageCustTool.h"

namespace {

// Kept for the life of the process only; a new run starts at page 0.
int g_environmentPage = 0;  // active page when the environment sheet last closed

}  // namespace

// The values are matched by position, so their order must follow the fields of ViewDisplayOptions.
// Those are all int32_t, and a swapped pair would still compile.
ViewDisplayOptions DisplayOptionsOf(const AppSettings &s) {
    return {s.TabColumn, s.MarginMode, s.RightMargin, s.DispCrCode,
            s.Language,  s.DoubleLine, s.RoundRect,   s.TagMarkType};
}

bool RunArchiverSheet(QWidget *owner, AppSettings &settings) {
    // Working on a copy means that Cancel changes nothing, and that fields without a page control
    // keep their values.
    ArchiveOptions o = settings.GetArchiveOptions();
    CPropertySheet sheet("アーカイバーの設定", owner);
    auto *gen = new CPageArchGen;
    auto *inq = new CPageArchInq;
    sheet.AddPage(gen);
    sheet.AddPage(inq);
    // A new archive option needs a line both here and in the block after DoModal; without the
    // second, the user's change is lost.
    gen->m_withPath = o.WithPath;
    gen->m_noCheckTime = o.NoCheckTime;
    gen->m_useTimeStump = o.UseTimeStump;
    gen->m_noReplaceReadOnly = o.NoReplaceReadOnly;
    gen->m_checkHeaderCRC = o.CheckHeaderCRC;
    gen->m_packArchive = o.PackArchive;
    gen->m_archType = o.ArchType;
    inq->m_noInquiryMkDir = o.NoInquiryMkDir;
    inq->m_noInquiryRemove = o.NoInquiryRemove;
    inq->m_noInquiryDiskSpace = o.NoInquiryDiskSpace;
    inq->m_noInquiryNewName = o.NoInquiryNewName;
    inq->m_overWriteMode = o.OverWriteMode;
    sheet.SetActivePage(0);
    if (sheet.DoModal() != QDialog::Accepted) return false;
    o.WithPath = gen->m_withPath;
    o.NoCheckTime = gen->m_noCheckTime;
    o.UseTimeStump = gen->m_useTimeStump;
    o.NoReplaceReadOnly = gen->m_noReplaceReadOnly;
    o.CheckHeaderCRC = gen->m_checkHeaderCRC;
    o.PackArchive = gen->m_packArchive;
    o.ArchType = gen->m_archType;
    o.NoInquiryMkDir = inq->m_noInquiryMkDir;
    o.NoInquiryRemove = inq->m_noInquiryRemove;
    o.NoInquiryDiskSpace = inq->m_noInquiryDiskSpace;
    o.NoInquiryNewName = inq->m_noInquiryNewName;
    o.OverWriteMode = inq->m_overWriteMode;
    settings.SetArchiveOptions(o);
    return true;
}

int EnvironmentSheetPage() { return g_environmentPage; }

bool RunEnvironmentSheet(QWidget *owner, AppSettings &s, ViewDisplayOptions &view) {
    CPropertySheet sheet("動作環境の設定", owner);
    auto *style = new CPageCustStyle;
    auto *tool = new CPageCustTool;
    auto *text = new CPageCustText;
    auto *graph = new CPageCustGraph;
    sheet.AddPage(style);
    sheet.AddPage(tool);
    sheet.AddPage(text);
    sheet.AddPage(graph);

    style->m_historyFile = s.m_historyFileName;
    style->m_noQuestion = s.NoQuestion;
    // Display options come from the view, not from the settings, because the view's working copies
    // may differ from the stored ones.
    style->m_language = view.Language;
    style->m_doubleLine = view.DoubleLine;
    style->m_roundRect = view.RoundRect;
    style->m_tagMarkType = view.TagMarkType;
    style->m_actOnEnter = s.ActOnEnter;
    // Paths are read through GetToolPath but written straight to m_toolPaths, so a path that the
    // getter supplied can become a stored one on OK.
    tool->m_editor = s.GetToolPath(kTextEditor);
    tool->m_jumpOption = s.JumpOption;
    tool->m_graphicView = s.GetToolPath(kGraphicView);
    tool->m_textPager = s.GetToolPath(kTextPager);
    text->m_pagerEnabled = s.PagerEnabled;
    text->m_useYomite = s.UseYomite;
    text->m_useLhaDecode = s.UseLhaDecode;
    text->m_tabColumn = view.TabColumn;
    text->m_marginMode = view.MarginMode;
    text->m_rightMargin = view.RightMargin;
    text->m_dispCrCode = view.DispCrCode;
    text->m_underLine = s.UnderLine;
    text->m_actEditKey = s.ActEditKey;
    graph->m_decreaseColor = s.DecreaseColor;
    graph->m_autoResize = s.AutoResize;

    sheet.SetActivePage(g_environmentPage);
    const bool ok = sheet.DoModal() == QDialog::Accepted;
    // Taken before the result is tested, so that Cancel remembers the page too.
    g_environmentPage = sheet.GetActiveIndex();
    if (!ok) return false;

    s.m_historyFileName = style->m_historyFile;
    s.NoQuestion = style->m_noQuestion;
    // The chained assignment gives the view and the settings the same value; setting only one
    // would let them drift apart.
    s.Language = view.Language = style->m_language;
    s.DoubleLine = view.DoubleLine = style->m_doubleLine;
    s.RoundRect = view.RoundRect = style->m_roundRect;
    s.TagMarkType = view.TagMarkType = style->m_tagMarkType;
    s.ActOnEnter = style->m_actOnEnter;
    s.m_toolPaths[kTextEditor] = tool->m_editor;
    s.JumpOption = tool->m_jumpOption;
    s.m_toolPaths[kGraphicView] = tool->m_graphicView;
    s.m_toolPaths[kTextPager] = tool->m_textPager;
    s.PagerEnabled = text->m_pagerEnabled;
    s.UseYomite = text->m_useYomite;
    s.UseLhaDecode = text->m_useLhaDecode;
    s.TabColumn = view.TabColumn = text->m_tabColumn;
    s.MarginMode = view.MarginMode = text->m_marginMode;
    // In other modes both margins keep their old values: with 80 stored, mode 0 and 100 on the
    // page, 80 remains.
    if (text->m_marginMode == 1) s.RightMargin = view.RightMargin = text->m_rightMargin;
    s.DispCrCode = view.DispCrCode = text->m_dispCrCode;
    s.UnderLine = text->m_underLine;
    s.ActEditKey = text->m_actEditKey;
    s.DecreaseColor = graph->m_decreaseColor;
    s.AutoResize = graph->m_autoResize;
    return true;
}
