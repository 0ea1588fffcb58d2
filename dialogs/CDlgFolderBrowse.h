// Folder browser (138): the drives and their folder trees, children loaded on first expansion.
#pragma once
#include <string>
#include <vector>

#include "dialogs/CTansuDialog.h"

class QTreeWidget;
class QTreeWidgetItem;

class CDlgFolderBrowse : public CTansuDialog {
    Q_OBJECT
public:
    enum : int { IDC_BROWSE_PATH = 1011, IDC_BROWSE_TREE = 1008 };
    explicit CDlgFolderBrowse(QWidget *parent = nullptr);

    std::string m_path;  // CP932 DOS path, in and out (ends in '\' once the dialog ran)

    QTreeWidget *Tree() const;
    // The folder an item stands for: the texts of its ancestors and its own joined with '\', plus '\'.
    static std::string ItemPath(const QTreeWidgetItem *item);
    // The sub-folders of a folder that are shown: attributes exactly "directory", no leading '.', sorted.
    static std::vector<std::string> ListFolders(const std::string &folder);

protected:
    bool OnInitDialog() override;

private:
    void ListDrives(const std::string &driveOfPath);
    void OnExpanded(QTreeWidgetItem *item);
    void OnCollapsed(QTreeWidgetItem *item);
    void OnSelectionChanged(QTreeWidgetItem *item);
    QTreeWidgetItem *m_current = nullptr;
};
