// Tabbed property sheets: each page exchanges its controls with plain members; the sheet
// validates the page the user leaves and every page on OK.
#pragma once
#include <QDialog>
#include <QVBoxLayout>
#include <QWidget>

#include <vector>

#include "dialogs/DataExchange.h"
#include "dialogs/DialogParts.h"

class QTabWidget;

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    // The title is the tab's text.
    explicit CPropertyPage(const char *title);

    QString Title() const { return m_title; }
    QWidget *Control(int id) const { return m_controls.Find(id); }
    template <typename T>
    T *Control(int id) const {
        return m_controls.Get<T>(id);
    }

    bool UpdateData(bool save);
    // Shows the members when the sheet opens.
    virtual void OnInitDialog() { UpdateData(false); }

protected:
    virtual void DoDataExchange(DataExchange &dx) = 0;
    void Build(std::initializer_list<dialog_parts::ControlSpec> table);

    dialog_parts::Controls m_controls;

private:
    QString m_title;
    QVBoxLayout *m_layout;
};

class CPropertySheet : public QDialog {
    Q_OBJECT
public:
    CPropertySheet(const char *caption, QWidget *owner);

    void AddPage(CPropertyPage *page);
    void SetActivePage(int index) { m_startPage = index; }
    int GetActiveIndex() const;
    CPropertyPage *Page(int index) const { return m_pages[std::size_t(index)]; }

    // Opens every page, runs the sheet; OK reads the pages that were shown.
    int DoModal();

protected:
    void OnOK();

private:
    QTabWidget *m_tabs;
    std::vector<CPropertyPage *> m_pages;
    int m_startPage = 0;
    int m_shownPage = 0;
    std::vector<bool> m_visited;  // pages shown during this run
};
