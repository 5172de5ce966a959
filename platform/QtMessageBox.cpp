/*
 * Shows a prompt in a modal Qt message box with one OK button: DisplayText first turns CR and CR
 * LF line ends into LF, then Show picks the icon from the style and parents the box to parent_ or
 * the active window.
 */
#include "QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

std::string QtMessageBox::DisplayText(const std::string& prompt)
{
    std::string text;
    text.reserve(prompt.size());
    for (std::size_t i = 0; i < prompt.size(); ++i) {
        // A CR LF pair counts as one line end, so "a\r\nb" gives "a\nb".
        if (prompt[i] == '\r') {
            text += '\n';
            if (i + 1 < prompt.size() && prompt[i + 1] == '\n')
                ++i;
        } else {
            text += prompt[i];
        }
    }
    return text;
}

void QtMessageBox::Show(const std::string& prompt, int style, const std::string& title)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Only the bits in 0x70 choose the icon; any other value there gets none.
    switch (style & 0x70) {
    case vbCritical: icon = QMessageBox::Critical; break;
    case vbExclamation: icon = QMessageBox::Warning; break;
    case vbInformation: icon = QMessageBox::Information; break;
    default: break;
    }
    QWidget* parent = parent_ ? parent_ : QApplication::activeWindow();
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(DisplayText(prompt)),
                    QMessageBox::Ok, parent);
    // Markup in the prompt shows as written.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace platform
