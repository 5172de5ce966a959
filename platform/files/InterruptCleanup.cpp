#include "InterruptCleanup.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <pthread.h>
#include <unistd.h>

namespace platform {
namespace {

// The registry lives in static storage because a signal handler can reach
// nothing else, and it is fixed in size because the handler may not
// allocate. One export writes one file at a time; a few slots spare cover
// any later writer.
constexpr int SlotCount = 16;

enum SlotState : int { Free, Filling, Live };
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slot states");

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX];
};

Slot slots[SlotCount];

constexpr int HandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterrupt(int signalNumber)
{
    for (Slot& slot : slots) {
        if (slot.state.load(std::memory_order_acquire) == Live)
            ::unlink(slot.path);
    }
    // End the program as the signal would have without us, so that the exit
    // status says which signal it was.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signalNumber, &byDefault, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(signalNumber);
    ::_exit(128 + signalNumber);  // not reached: the default action ends the process
}

} // namespace

void InstallInterruptCleanup()
{
    struct sigaction handler {};
    handler.sa_handler = OnInterrupt;
    // While one of the signals is handled the others wait; the program ends
    // with the first one.
    sigemptyset(&handler.sa_mask);
    for (const int signalNumber : HandledSignals)
        sigaddset(&handler.sa_mask, signalNumber);
    handler.sa_flags = SA_RESTART;
    for (const int signalNumber : HandledSignals) {
        struct sigaction current {};
        if (::sigaction(signalNumber, nullptr, &current) != 0)
            continue;
        // Leave an ignored signal ignored, and a handler someone else set
        // (or this one, on a second call) in place.
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
            continue;
        ::sigaction(signalNumber, &handler, nullptr);
    }
}

int RegisterTemporaryFile(const char* path)
{
    const std::size_t length = std::strlen(path);
    if (length >= sizeof slots[0].path)
        return -1;
    for (int i = 0; i < SlotCount; ++i) {
        int expected = Free;
        if (!slots[i].state.compare_exchange_strong(expected, Filling, std::memory_order_acquire))
            continue;
        std::memcpy(slots[i].path, path, length + 1);
        slots[i].state.store(Live, std::memory_order_release);
        return i;
    }
    return -1;
}

void UnregisterTemporaryFile(int slot)
{
    if (slot >= 0 && slot < SlotCount)
        slots[slot].state.store(Free, std::memory_order_release);
}

} // namespace platform
