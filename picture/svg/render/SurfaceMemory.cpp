#include "SurfaceMemory.h"

#include <sys/mman.h>
#include <unistd.h>

SurfaceMemory::~SurfaceMemory()
{
    if (data_ != nullptr)
        ::munmap(data_, bytes_);
}

bool SurfaceMemory::Allocate(std::size_t bytes)
{
    if (data_ != nullptr || bytes == 0)
        return false;
    // Anonymous pages of our own (never the allocator's heap), so that
    // madvise may drop them.
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return false;
    data_ = static_cast<std::uint8_t*>(pages);
    bytes_ = bytes;
    return true;
}

void SurfaceMemory::ReleaseBefore(std::size_t offset)
{
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (data_ == nullptr || pageSize <= 0)
        return;
    const std::size_t page = static_cast<std::size_t>(pageSize);
    const std::size_t end = (offset < bytes_ ? offset : bytes_) / page * page;
    if (end <= released_)
        return;
    // The mapping is private and anonymous: dropped pages come back as zeros
    // if read again, and an error leaves them in place, which costs memory only.
    ::madvise(data_ + released_, end - released_, MADV_DONTNEED);
    released_ = end;
}
