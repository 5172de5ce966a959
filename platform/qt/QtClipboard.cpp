#include "QtClipboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

namespace platform {
namespace {
QClipboard* Clipboard()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return nullptr;
    return QGuiApplication::clipboard();
}
} // namespace

bool QtClipboard::Available() { return Clipboard() != nullptr; }

void QtClipboard::Clear()
{
    if (QClipboard* clipboard = Clipboard())
        clipboard->clear();
}

void QtClipboard::SetPicture(std::int32_t width, std::int32_t height, const std::uint32_t* pixels)
{
    QClipboard* clipboard = Clipboard();
    if (clipboard == nullptr)
        return;
    // A view of the caller's words: the clipboard keeps the image, so it gets
    // a deep copy.
    const QImage view(reinterpret_cast<const uchar*>(pixels), width, height, width * 4, QImage::Format_RGB32);
    clipboard->setImage(view.copy());
}

} // namespace platform
