/*
 * Runs Qt's pending events once, and does nothing before an application exists.
 */
#include "EventPump.h"

#include <QCoreApplication>

namespace platform {

void DoEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace platform
