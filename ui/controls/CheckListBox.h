#pragma once
// A list box that draws a check box beside each entry. Entries stay in the
// order added (no sorting). Click() fires for every left click on an entry,
// its check box included, and when the keyboard moves to another entry.

#include <QListWidget>

#include <vector>

class CheckListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CheckListBox(QWidget* parent = nullptr);

    void Clear();
    // Appends an unticked entry at the end.
    void AddItem(const QString& text);
    int ListCount() const { return count(); }
    // The highlighted entry, counted from 0; -1 when there is none.
    int ListIndex() const;
    // The tick of entry i (false outside the list).
    bool Selected(int i) const;
    void SetSelected(int i, bool ticked);
    // The ticks of every entry, in list order.
    std::vector<bool> TickedEntries() const;

signals:
    void Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
