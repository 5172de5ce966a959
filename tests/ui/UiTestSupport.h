#pragma once
// Helpers for driving the windows from tests: finding controls by name,
// answering modal dialogs, clicking list entries, writing PNG files.

#include "CheckListBox.h"
#include "MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace uitest {

template <class T>
T& Child(const QObject& parent, const char* name)
{
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no control named ") + name);
    return *found;
}

// Runs action on the next modal dialog once it is up (polling, since the
// dialog's exec() blocks the caller). A dialog that action leaves open is
// closed later with a failure, so a faulty test cannot hang.
inline void OnNextModal(std::function<void(QDialog&)> action, int triesLeft = 500)
{
    QTimer::singleShot(10, [action, triesLeft] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            QPointer<QDialog> guard(dialog);
            action(*dialog);
            QTimer::singleShot(3000, [guard] {
                if (guard && guard->isVisible()) {
                    ADD_FAILURE() << "a dialog was left open";
                    guard->reject();
                }
            });
            return;
        }
        if (triesLeft > 0)
            OnNextModal(action, triesLeft - 1);
        else
            ADD_FAILURE() << "no modal dialog came up";
    });
}

inline QRect EntryRect(CheckListBox& list, int row)
{
    return list.visualItemRect(list.item(row));
}

// A left click in the middle of an entry's text.
inline void ClickEntry(CheckListBox& list, int row)
{
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, EntryRect(list, row).center());
}

// A left click on an entry's check box.
inline void ClickCheckBoxOf(CheckListBox& list, int row)
{
    QStyleOptionViewItem option;
    option.initFrom(&list);
    option.rect = EntryRect(list, row);
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    const QRect box = list.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &list);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, box.center());
}

// Records the boxes and whether a modal dialog was still up when each came.
class DialogAwareMessageBox final : public platform::MessageBoxService {
public:
    void Show(const std::string& prompt, int style, const std::string& title) override
    {
        boxes.Show(prompt, style, title);
        dialogOpen.push_back(QApplication::activeModalWidget() != nullptr);
    }
    platform::RecordingMessageBox boxes;
    std::vector<bool> dialogOpen;
};

} // namespace uitest
