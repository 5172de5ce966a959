#pragma once
// One run of the SVG helper (glintrove-svg) as a child process: started with
// posix_spawn (no fork of this process, which may run threads and Qt), given
// an empty environment but what fontconfig, GLib and the loader read, no
// descriptor of ours but a pipe on its standard input and one on its standard
// output (standard error is /dev/null), and held to a wall-clock deadline.
// Whatever happens, it is killed and reaped before the object goes: no
// zombie, no process left running. Safe on several threads at once, one
// object each.

#include "UniqueFd.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <span>
#include <string>

class SvgChild {
public:
    using Clock = std::chrono::steady_clock;

    // Starts `helper mode`; Started() tells whether it runs.
    SvgChild(const std::string& helper, const char* mode, Clock::time_point deadline);
    SvgChild(const SvgChild&) = delete;
    SvgChild& operator=(const SvgChild&) = delete;

    // False, with *why saying so, when the helper could not be started.
    bool Started(std::string* why = nullptr) const;

    // Writes all of input to the child's standard input, then closes it.
    // False when the deadline passes or the child stops reading (it may have
    // exited: the broken pipe is an answer, never a signal to this process).
    bool Send(std::span<const unsigned char> input);

    // Reads exactly bytes of the child's answer into to; false at the end of
    // its output or when the deadline passes first.
    bool Read(void* to, std::size_t bytes);

    // True when the child's output ends here and it exits with status 0,
    // both by the deadline.
    bool Finish();

private:
    // The child, killed (SIGKILL) and reaped when this goes, unless it was
    // reaped already: also when a constructor that started it throws.
    struct Process {
        Process() = default;
        ~Process() { KillAndReap(); }
        Process(const Process&) = delete;
        Process& operator=(const Process&) = delete;
        void KillAndReap();

        pid_t pid = -1;  // -1 once reaped, or when never started
    };

    bool WaitFor(int fd, short events);

    Clock::time_point deadline_;
    platform::UniqueFd input_;   // the write end of its standard input
    platform::UniqueFd output_;  // the read end of its standard output
    std::string problem_;
    Process child_;  // last: killed before its pipes close
};
