#include "QtEventPump.h"

#include <QCoreApplication>

namespace platform {

void QtEventPump::DeliverPending()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace platform
