#include "CheckListBox.h"

#include <QKeyEvent>

CheckListBox::CheckListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSortingEnabled(false);
    // QAbstractItemView emits clicked() only for the left button, also when
    // the click toggled the entry's check box. A click on the check box
    // leaves the highlight where it was, though; the classic list moves it
    // to the entry clicked, so the Click handler sees that entry as current.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (ListIndex() != index.row())
            setCurrentRow(index.row());
        emit Click();
    });
}

void CheckListBox::Clear() { clear(); }

void CheckListBox::AddItem(const QString& text)
{
    addItem(text);
    QListWidgetItem* added = item(count() - 1);
    added->setFlags(added->flags() | Qt::ItemIsUserCheckable);
    added->setCheckState(Qt::Unchecked);
}

int CheckListBox::ListIndex() const
{
    // Focus alone makes an entry current without highlighting it; only a
    // highlighted entry counts, as with the classic list box.
    const QListWidgetItem* current = currentItem();
    return current && current->isSelected() ? row(current) : -1;
}

bool CheckListBox::Selected(int i) const
{
    const QListWidgetItem* entry = item(i);
    return entry && entry->checkState() == Qt::Checked;
}

void CheckListBox::SetSelected(int i, bool ticked)
{
    if (QListWidgetItem* entry = item(i))
        entry->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

std::vector<bool> CheckListBox::TickedEntries() const
{
    std::vector<bool> ticked(static_cast<std::size_t>(count()));
    for (int i = 0; i < count(); ++i)
        ticked[static_cast<std::size_t>(i)] = Selected(i);
    return ticked;
}

void CheckListBox::keyPressEvent(QKeyEvent* event)
{
    const int before = ListIndex();
    QListWidget::keyPressEvent(event);
    const int after = ListIndex();
    if (after >= 0 && after != before)
        emit Click();
}
