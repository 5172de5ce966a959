#include "WineRegistryStream.h"

#include <cstring>

namespace platform {
namespace {

// Big enough that the read calls cost nothing next to the parse, small
// enough not to count against the memory a lookup may take.
constexpr std::size_t BufferSize = std::size_t{64} << 10;

} // namespace

WineRegistryStream::WineRegistryStream(std::string_view text)
    : cur_(text.data()), end_(text.data() + text.size()), ended_(true)
{
}

WineRegistryStream::WineRegistryStream(WineRegistryInput& input)
    : input_(&input), buffer_(std::make_unique_for_overwrite<char[]>(BufferSize))
{
    cur_ = end_ = buffer_.get();
}

bool WineRegistryStream::Fill(std::size_t need)
{
    std::size_t available = static_cast<std::size_t>(end_ - cur_);
    if (available >= need)
        return true;
    if (ended_)
        return false;
    // Keep the bytes not yet consumed at the front and read behind them.
    std::memmove(buffer_.get(), cur_, available);
    cur_ = buffer_.get();
    while (available < need) {
        const std::ptrdiff_t n = input_->Read(buffer_.get() + available, BufferSize - available);
        if (n <= 0 || static_cast<std::size_t>(n) > BufferSize - available) {
            ended_ = true;
            failed_ = n != 0;
            break;
        }
        available += static_cast<std::size_t>(n);
    }
    end_ = cur_ + available;
    return available >= need;
}

std::string_view WineRegistryStream::Window(std::size_t n)
{
    Fill(n);
    const auto available = static_cast<std::size_t>(end_ - cur_);
    return {cur_, available < n ? available : n};
}

bool WineRegistryStream::ConsumePrefix(std::string_view prefix)
{
    if (Window(prefix.size()) != prefix)
        return false;
    cur_ += prefix.size();
    return true;
}

bool WineRegistryStream::NextLine()
{
    if (Peek() == End)
        return false;
    ++line_;
    return true;
}

void WineRegistryStream::SkipLine()
{
    for (;;) {
        if (cur_ == end_ && !Fill(1))
            return;
        const void* lf = std::memchr(cur_, '\n', static_cast<std::size_t>(end_ - cur_));
        if (lf) {
            cur_ = static_cast<const char*>(lf) + 1;
            return;
        }
        cur_ = end_;
    }
}

} // namespace platform
