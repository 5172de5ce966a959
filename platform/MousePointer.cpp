#include "MousePointer.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {
namespace {
int shapeNow = vbDefault;
} // namespace

void SetMousePointer(int shape)
{
    shapeNow = shape;
    // Without a GUI application (the command-line tool) there is no pointer to change.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
    if (shape == vbHourglass)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

int MousePointer() { return shapeNow; }

} // namespace platform
