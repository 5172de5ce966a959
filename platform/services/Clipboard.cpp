#include "Clipboard.h"

#include <new>
#include <vector>

namespace platform {
namespace {
// The clipboard is one for the whole process, as the window system's is.
ClipboardService* service = nullptr;
// Whether this program has the clipboard open: the window system's state,
// held here as it would be there.
bool clipboardOpen = false;

ClipboardService* OpenService() { return clipboardOpen ? service : nullptr; }
} // namespace

ScopedClipboardService::ScopedClipboardService(ClipboardService& installed) : previous_(service)
{
    service = &installed;
}

ScopedClipboardService::~ScopedClipboardService()
{
    service = previous_;
    clipboardOpen = false;
}

bool OpenClipboard(HWND)
{
    if (clipboardOpen || service == nullptr || !service->Available())
        return false;
    clipboardOpen = true;
    return true;
}

bool EmptyClipboard()
{
    ClipboardService* clipboard = OpenService();
    if (clipboard == nullptr)
        return false;
    clipboard->Clear();
    return true;
}

HANDLE SetClipboardData(std::uint32_t format, HANDLE data)
{
    ClipboardService* clipboard = OpenService();
    if (clipboard == nullptr || format != CF_BITMAP)
        return 0;
    BITMAP description{};
    if (GetObjectA(data, sizeof description, &description) != sizeof description || description.bmWidth <= 0 ||
        description.bmHeight <= 0)
        return 0;
    std::vector<std::uint32_t> pixels;
    try {
        pixels.resize(static_cast<std::size_t>(description.bmWidth) * static_cast<std::size_t>(description.bmHeight));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (!CopyBitmapToRgb32(data, reinterpret_cast<std::uint8_t*>(pixels.data()),
                           std::int64_t{description.bmWidth} * 4))
        return 0;
    // Deleting first: a bitmap that is still selected somewhere stays with
    // the caller, and the clipboard is left as it was.
    if (!DeleteObject(data))
        return 0;
    clipboard->SetPicture(description.bmWidth, description.bmHeight, pixels.data());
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
