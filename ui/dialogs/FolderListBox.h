#pragma once
// The folder list of the folder chooser: the current folder's ancestors from
// the root down, the current folder itself (highlighted), then its
// sub-folders. A double click on any of them makes it current. Path() is the
// current folder, not whichever entry is merely highlighted.

#include <QString>
#include <QTreeWidget>

class FolderListBox : public QTreeWidget {
public:
    // Starts at the process's current folder.
    explicit FolderListBox(QWidget* parent = nullptr);

    // Makes folder current. A folder that does not exist or cannot be read is
    // refused (false) and the list stays as it was.
    bool SetPath(const QString& folder);
    const QString& Path() const { return path_; }

    // The folder that entry stands for.
    static QString FolderOf(const QTreeWidgetItem* entry);

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void showEvent(QShowEvent* event) override;

private:
    void Fill();
    void ShowPath();

    QString path_;
};
