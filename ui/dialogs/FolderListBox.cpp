#include "FolderListBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStyle>

#include <memory>

namespace {

constexpr int FolderRole = Qt::UserRole;

bool IsOpenableFolder(const QFileInfo& info)
{
    return info.isDir() && info.isReadable() && info.isExecutable();
}

// Adds an entry under parent (at the top when parent is null); the tree owns it.
QTreeWidgetItem* AddEntry(QTreeWidget& tree, QTreeWidgetItem* parent, const QString& name, const QIcon& icon,
                          const QString& folder)
{
    auto entry = std::make_unique<QTreeWidgetItem>(QStringList{name});
    entry->setIcon(0, icon);
    entry->setData(0, FolderRole, folder);
    QTreeWidgetItem* added = entry.get();
    if (parent)
        parent->addChild(entry.release());
    else
        tree.addTopLevelItem(entry.release());
    return added;
}

} // namespace

FolderListBox::FolderListBox(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIndentation(12);
    // Double click only: Enter is left to the dialog's default button.
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* entry) { SetPath(FolderOf(entry)); });
    path_ = QDir::currentPath();
    Fill();
}

void FolderListBox::drawBranches(QPainter*, const QRect&, const QModelIndex&) const
{
    // Every folder shows open or closed by its icon; there is nothing to fold.
}

QString FolderListBox::FolderOf(const QTreeWidgetItem* entry)
{
    return entry ? entry->data(0, FolderRole).toString() : QString();
}

bool FolderListBox::SetPath(const QString& folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !IsOpenableFolder(info))
        return false;
    path_ = QDir::cleanPath(info.absoluteFilePath());
    Fill();
    return true;
}

void FolderListBox::Fill()
{
    clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The chain from the root down to the current folder, each entry a child
    // of the one before, so that the tree indents it like a path.
    QTreeWidgetItem* parentEntry = nullptr;
    QString walked;
    const QStringList parts = path_.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (int i = -1; i < parts.size(); ++i) {
        const QString name = i < 0 ? QStringLiteral("/") : parts[i];
        walked = i < 0 ? QStringLiteral("/") : QDir(walked).filePath(parts[i]);
        parentEntry = AddEntry(*this, parentEntry, name, openIcon, walked);
    }
    QTreeWidgetItem* current = parentEntry;

    const QFileInfoList subFolders =
        QDir(path_).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& sub : subFolders)
        AddEntry(*this, current, sub.fileName(), closedIcon, sub.absoluteFilePath());
    expandAll();
    setCurrentItem(current);
    if (isVisible())
        ShowPath();
}

void FolderListBox::ShowPath()
{
    // The path from the root stays in view unless the list is too short for it.
    scrollToTop();
    if (QTreeWidgetItem* current = currentItem())
        scrollToItem(current);
}

void FolderListBox::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    // Scrolling before the first layout would measure an empty view.
    ShowPath();
}
