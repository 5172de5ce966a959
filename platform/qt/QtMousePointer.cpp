#include "QtMousePointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {

void QtMousePointer::Show(int shape)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    // A state, not a stack: whatever was pushed before goes.
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (shape == vbHourglass)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

} // namespace platform
