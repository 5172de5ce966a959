/*
 * Delivers Qt's queued events in one pass, leaving user input queued unless asked for.
 */
#include "QtEventPump.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace platform {

void QtEventPump::DeliverPending(bool withInput)
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::processEvents(withInput ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

} // namespace platform
