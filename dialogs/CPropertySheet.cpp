/*
 * Runs a set of tabbed pages as one dialog. Opening fills the pages from their members; a tab
 * change reads the page being left, and OK reads the active page and then the others that were
 * shown. m_shownPage is the page last accepted as current, which lets a refused change be undone,
 * and m_visited marks what OK has to read. Pages are added before DoModal, which needs at least
 * one.
 */
#include "dialogs/CPropertySheet.h"

#include <QDialogButtonBox>
#include <QTabWidget>

CPropertyPage::CPropertyPage(const char *title) : m_title(QString::fromUtf8(title)), m_layout(new QVBoxLayout(this)) {}

void CPropertyPage::Build(std::initializer_list<dialog_parts::ControlSpec> table) {
    dialog_parts::BuildControls(this, m_layout, table, m_controls);
}

bool CPropertyPage::UpdateData(bool save) {
    DataExchange dx(m_controls, save);
    DoDataExchange(dx);
    return !dx.Failed();
}

CPropertySheet::CPropertySheet(const char *caption, QWidget *owner) : QDialog(owner), m_tabs(new QTabWidget(this)) {
    setWindowTitle(QString::fromUtf8(caption));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_tabs);
    dialog_parts::AddOkCancel(this, layout, [this]() { OnOK(); });
    // Leaving a page reads it; a refused value keeps the page.
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
        // Nothing to read when the page has not changed or there is no valid page to leave; only
        // the state is brought up to date.
        if (index == m_shownPage || m_shownPage < 0 || m_shownPage >= int(m_pages.size())) {
            m_shownPage = index;
            if (index >= 0 && index < int(m_visited.size())) m_visited[std::size_t(index)] = true;
            return;
        }
        // The tab widget has already switched by now, so a refusal has to switch back. m_shownPage
        // still names the refused page.
        if (!m_pages[std::size_t(m_shownPage)]->UpdateData(true)) {
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(m_shownPage);
            return;
        }
        m_shownPage = index;
        m_visited[std::size_t(index)] = true;
    });
}

void CPropertySheet::AddPage(CPropertyPage *page) {
    // The lists grow before addTab, because adding the first tab makes it current and emits
    // currentChanged, whose handler uses them.
    m_pages.push_back(page);
    m_visited.push_back(false);
    m_tabs->addTab(page, page->Title());
}

int CPropertySheet::GetActiveIndex() const { return m_tabs->currentIndex(); }

int CPropertySheet::DoModal() {
    for (CPropertyPage *page : m_pages) page->OnInitDialog();
    const int start = m_startPage >= 0 && m_startPage < int(m_pages.size()) ? m_startPage : 0;
    {
        // Blocked so that moving to the start page is not taken for leaving a page, which would
        // read its controls.
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(start);
    }
    m_shownPage = start;
    m_visited.assign(m_pages.size(), false);
    m_visited[std::size_t(start)] = true;
    return exec();
}

void CPropertySheet::OnOK() {
    const int active = GetActiveIndex();
    // The active page has not been checked by leaving it, so it goes first. With pages 0 and 2
    // shown and 2 active, 2 is read, then 0, and 1 is skipped.
    if (active >= 0 && !m_pages[std::size_t(active)]->UpdateData(true)) return;
    // Pages never shown keep their members as they were set.
    for (int i = 0; i < int(m_pages.size()); ++i) {
        if (i == active || !m_visited[std::size_t(i)]) continue;
        if (!m_pages[std::size_t(i)]->UpdateData(true)) return;  // validated when left; kept for safety
    }
    accept();
}
