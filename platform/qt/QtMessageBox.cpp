/*
 * Shows a modal Qt message box whose icon is picked from the style, parented to the given window
 * or else the active one.
 */
#include "QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

void QtMessageBox::Show(const std::string& prompt, int style, const std::string& title)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Only the bits under this mask pick the icon; a value matching no case shows none.
    switch (style & 0x70) {
    case vbCritical: icon = QMessageBox::Critical; break;
    case vbExclamation: icon = QMessageBox::Warning; break;
    case vbInformation: icon = QMessageBox::Information; break;
    default: break;
    }
    QWidget* parent = parent_ ? parent_ : QApplication::activeWindow();
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(WithLineFeeds(prompt)),
                    QMessageBox::Ok, parent);
    // Plain text, so markup-like characters in the prompt show as typed.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace platform
