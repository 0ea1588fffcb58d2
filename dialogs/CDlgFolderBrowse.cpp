#include "dialogs/CDlgFolderBrowse.h"

#include <QLabel>
#include <QTreeWidget>

#include "dialogs/FolderImages.h"
#include "platform/Cp932.h"
#include "platform/DosPath.h"
#include "platform/Files.h"

using dialog_parts::Ctl;
using dialog_parts::FromSjis;

namespace {

constexpr int kTextRole = Qt::UserRole;  // the item's CP932 text

std::string ItemText(const QTreeWidgetItem *item) { return item->data(0, kTextRole).toByteArray().toStdString(); }

QTreeWidgetItem *NewItem(const std::string &text, int image) {
    auto *item = new QTreeWidgetItem;
    item->setText(0, FromSjis(text));
    item->setData(0, kTextRole, QByteArray::fromStdString(text));
    item->setIcon(0, folder_images::Image(image));
    return item;
}

void InsertFolders(QTreeWidgetItem *parent) {
    for (const std::string &name : CDlgFolderBrowse::ListFolders(CDlgFolderBrowse::ItemPath(parent)))
        parent->addChild(NewItem(name, folder_images::kClosedFolder));
}

bool IsPlaceholder(const QTreeWidgetItem *item) {
    const std::string text = ItemText(item);
    return !text.empty() && text[0] == '.';
}

}  // namespace

CDlgFolderBrowse::CDlgFolderBrowse(QWidget *parent) : CTansuDialog(parent) {
    setWindowTitle(QStringLiteral("フォルダーの参照"));
    Build({{Ctl::Static, 0, "フォルダー名："},
           {Ctl::Static, IDC_BROWSE_PATH, "", 36},
           {Ctl::Tree, IDC_BROWSE_TREE, "", 36}});
    AddOkCancel();
    QTreeWidget *tree = Tree();
    tree->setIconSize(QSize(folder_images::kWidth, folder_images::kHeight));
    tree->setMinimumHeight(fontMetrics().height() * 14);
    connect(tree, &QTreeWidget::itemExpanded, this, &CDlgFolderBrowse::OnExpanded);
    connect(tree, &QTreeWidget::itemCollapsed, this, &CDlgFolderBrowse::OnCollapsed);
    connect(tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item, QTreeWidgetItem *) { OnSelectionChanged(item); });
}

QTreeWidget *CDlgFolderBrowse::Tree() const { return Control<QTreeWidget>(IDC_BROWSE_TREE); }

std::string CDlgFolderBrowse::ItemPath(const QTreeWidgetItem *item) {
    std::string path;
    for (; item; item = item->parent()) path = ItemText(item) + (path.empty() ? "" : "\\") + path;
    return path + "\\";
}

std::vector<std::string> CDlgFolderBrowse::ListFolders(const std::string &folder) {
    std::vector<std::string> names;
    platform::FileFinder finder;
    platform::FindData data;
    for (bool ok = finder.First(folder + "*", data); ok; ok = finder.Next(data))
        if (data.attributes == platform::FILE_ATTRIBUTE_DIRECTORY && !data.name.empty() && data.name[0] != '.')
            names.push_back(data.name);  // in name order, as the finder gives them
    return names;
}

void CDlgFolderBrowse::ListDrives(const std::string &driveOfPath) {
    const uint32_t mask = platform::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i))) continue;
        const std::string drive{char('A' + i), ':'};
        int image;
        switch (platform::GetDriveType(drive + "\\")) {
        case platform::DriveType::Removable: image = folder_images::kRemovableDrive; break;
        case platform::DriveType::Remote: image = folder_images::kNetworkDrive; break;
        case platform::DriveType::Fixed:
        case platform::DriveType::RamDisk: image = folder_images::kFixedDrive; break;
        default: continue;  // unknown type, no root folder, CD-ROM
        }
        QTreeWidgetItem *item = NewItem(drive, image);
        Tree()->addTopLevelItem(item);
        if (!m_current && platform::EqualNoCase(drive, driveOfPath))
            m_current = item;
        else
            item->addChild(NewItem(".", folder_images::kClosedFolder));
    }
    if (m_current) InsertFolders(m_current);
}

bool CDlgFolderBrowse::OnInitDialog() {
    if (!platform::EndsWithBackslash(m_path)) m_path += '\\';
    QTreeWidget *tree = Tree();
    tree->clear();
    m_current = nullptr;
    bool drivesListed = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < m_path.size(); i += platform::CharLengthAt(m_path, i)) {
        if (platform::CharLengthAt(m_path, i) != 1 || (m_path[i] != '\\' && m_path[i] != '/')) continue;
        const std::string component = m_path.substr(start, i - start);
        start = i + 1;
        if (!drivesListed) {
            ListDrives(component);
            drivesListed = true;
            continue;
        }
        if (!m_current || component.empty()) continue;
        QTreeWidgetItem *parent = m_current;
        parent->setExpanded(true);
        m_current = nullptr;
        for (int c = 0; c < parent->childCount(); ++c)
            if (platform::EqualNoCase(ItemText(parent->child(c)), component)) {
                m_current = parent->child(c);
                break;
            }
        if (!m_current) break;
    }
    // The walked items name the folder in its own spelling (the file system tells case apart).
    platform::SetCurrentDirectory(m_current ? ItemPath(m_current) : m_path);
    Control<QLabel>(IDC_BROWSE_PATH)->setText(FromSjis(m_path));
    if (m_current) {
        tree->setCurrentItem(m_current);  // the path then takes the items' own spelling
        tree->scrollToItem(m_current);
    }
    // The drives were listed in letter order, the folders sorted as they were inserted.
    return true;
}

void CDlgFolderBrowse::OnExpanded(QTreeWidgetItem *item) {
    if (item->childCount() > 0 && IsPlaceholder(item->child(0))) delete item->takeChild(0);
    if (item->childCount() == 0) InsertFolders(item);
    for (int c = 0; c < item->childCount(); ++c) {
        QTreeWidgetItem *child = item->child(c);
        platform::SetCurrentDirectory(ItemPath(child));
        if (child->childCount() == 0) InsertFolders(child);
    }
    if (item->parent()) item->setIcon(0, folder_images::Image(folder_images::kOpenFolder));
}

void CDlgFolderBrowse::OnCollapsed(QTreeWidgetItem *item) {
    if (item->parent()) item->setIcon(0, folder_images::Image(folder_images::kClosedFolder));
}

void CDlgFolderBrowse::OnSelectionChanged(QTreeWidgetItem *item) {
    if (!item) return;
    m_path = ItemPath(item);
    Control<QLabel>(IDC_BROWSE_PATH)->setText(FromSjis(m_path));
}
