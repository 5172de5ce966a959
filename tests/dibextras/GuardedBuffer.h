#pragma once
// Memory of an exact size placed against an inaccessible page, so that a read
// or write one byte past the chosen edge faults at once instead of passing
// unnoticed.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

class GuardedBuffer {
public:
    enum class Edge { End, Start };

    GuardedBuffer(std::size_t size, Edge edge)
    {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t dataPages = (size + page - 1) / page + 1;
        length_ = (dataPages + 2) * page;
        void* base = mmap(nullptr, length_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return;
        base_ = static_cast<std::uint8_t*>(base);
        std::uint8_t* first = base_ + page;
        if (mprotect(first, dataPages * page, PROT_READ | PROT_WRITE) != 0)
            return;
        data_ = edge == Edge::Start ? first : first + dataPages * page - size;
    }
    ~GuardedBuffer()
    {
        if (base_ != nullptr)
            munmap(base_, length_);
    }
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // nullptr when the mapping failed.
    std::uint8_t* data() const { return data_; }

private:
    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t length_ = 0;
};
