#include "Clipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

namespace platform {
namespace {
// Whether this program has the clipboard open: the window system's state,
// held here as it would be there.
bool clipboardOpen = false;

QClipboard* QtClipboard()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    return QGuiApplication::clipboard();
}
} // namespace

bool OpenClipboard(HWND)
{
    if (clipboardOpen || QtClipboard() == nullptr)
        return false;
    clipboardOpen = true;
    return true;
}

bool EmptyClipboard()
{
    QClipboard* clipboard = clipboardOpen ? QtClipboard() : nullptr;
    if (clipboard == nullptr)
        return false;
    clipboard->clear();
    return true;
}

HANDLE SetClipboardData(std::uint32_t format, HANDLE data)
{
    QClipboard* clipboard = clipboardOpen ? QtClipboard() : nullptr;
    if (clipboard == nullptr || format != CF_BITMAP)
        return 0;
    const QImage image = ImageOfBitmap(data);
    if (image.isNull())
        return 0;
    // Deleting first: a bitmap that is still selected somewhere stays with
    // the caller, and the clipboard is left as it was.
    if (!DeleteObject(data))
        return 0;
    clipboard->setImage(image);
    return data;
}

bool CloseClipboard()
{
    if (!clipboardOpen)
        return false;
    clipboardOpen = false;
    return true;
}

} // namespace platform
