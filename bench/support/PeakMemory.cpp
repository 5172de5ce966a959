/*
 * Measures how far resident memory rises while a callable runs. The work can run in this process,
 * in a forked child that reports back through a pipe, or in a separate program whose printed line
 * is parsed. Measure trims malloc, resets the peak, reads VmRSS, runs the work and reads VmHWM.
 * GrowthOf turns those two KiB figures into bytes. PrintPeakGrowth and PeakGrowthOfProgram share a
 * three-number line: measured, succeeded, bytes.
 */
#include "PeakMemory.h"

#include "BenchSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

namespace picturesbench {
namespace {

// What a child sends back: the two figures in KiB, as /proc says them.
struct Report {
    long beforeKiB = -1;
    long peakKiB = -1;
    int succeeded = 0;
};

// A "Name:   123 kB" line of /proc/self/status; -1 when missing.
long StatusKiB(const char* name)
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    long value = -1;
    const std::size_t length = std::strlen(name);
    while (std::fgets(line, sizeof line, status)) {
        // The name must be followed directly by ':', so it cannot match a longer name with the
        // same start. strtol skips the spaces and stops at " kB".
        if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

bool ResetPeak()
{
    const int fd = ::open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Succeeds only if both the write and the close do.
    const bool written = ::write(fd, "5", 1) == 1;
    return ::close(fd) == 0 && written;
}

Report Measure(const std::function<bool()>& work)
{
    Report report;
    // Memory freed earlier would otherwise be reused without showing in the
    // resident size.
    ::malloc_trim(0);
    // Without a reset VmHWM could show a peak from before the work, so nothing is measured and
    // both figures stay -1.
    if (ResetPeak()) {
        report.beforeKiB = StatusKiB("VmRSS");
        report.succeeded = work() ? 1 : 0;
        report.peakKiB = StatusKiB("VmHWM");
    }
    return report;
}

PeakGrowth GrowthOf(const Report& report)
{
    PeakGrowth growth;
    if (report.beforeKiB < 0 || report.peakKiB < 0) {
        growth.why = "cannot reset the peak (/proc/self/clear_refs) or read /proc/self/status";
        return growth;
    }
    growth.measured = true;
    growth.succeeded = report.succeeded != 0;
    // VmRSS 10240 before and VmHWM 15360 after give 5120 KiB, or 5242880 bytes.
    growth.bytes = static_cast<double>(report.peakKiB - report.beforeKiB) * 1024.0;
    return growth;
}

} // namespace

PeakGrowth PeakGrowthHere(const std::function<bool()>& work) { return GrowthOf(Measure(work)); }

PeakGrowth PeakGrowthInChild(const std::function<bool()>& work)
{
    PeakGrowth growth;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        growth.why = std::strerror(errno);
        return growth;
    }
    std::fflush(stdout);  // else the child would print this process's buffer again
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        const Report report = Measure(work);
        // The Report goes through the pipe as raw bytes; parent and child agree on its layout
        // because the child is a fork of the same program.
        const bool sent = ::write(pipeFds[1], &report, sizeof report) == static_cast<ssize_t>(sizeof report);
        ::_exit(sent ? 0 : 1);
    }
    ::close(pipeFds[1]);
    Report report;
    ssize_t got = 0;
    if (pid > 0) {
        // Retries a read interrupted by a signal. A short read, including 0 when the child exits
        // without writing, is taken as the child dying.
        do
            got = ::read(pipeFds[0], &report, sizeof report);
        while (got < 0 && errno == EINTR);
        int status = 0;
        // Reaps the child so it does not linger as a zombie, retrying after signals.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(pipeFds[0]);
    if (pid < 0 || got != static_cast<ssize_t>(sizeof report)) {
        growth.why = pid < 0 ? "cannot fork" : "the child died";
        return growth;
    }
    return GrowthOf(report);
}

void PrintPeakGrowth(const PeakGrowth& growth)
{
    // The line PeakGrowthOfProgram reads back with "%d %d %lf".
    std::printf("%d %d %.0f\n", growth.measured ? 1 : 0, growth.succeeded ? 1 : 0, growth.bytes);
}

PeakGrowth PeakGrowthOfProgram(const std::vector<std::string>& args)
{
    PeakGrowth growth;
    std::fflush(stdout);
    const auto out = bench::OutputOf(args);
    int measured = 0, succeeded = 0;
    double bytes = 0;
    // Catches a run that failed, gave no output, or printed fewer than three numbers.
    if (!out || std::sscanf(out->c_str(), "%d %d %lf", &measured, &succeeded, &bytes) != 3) {
        growth.why = "the measuring process failed";
        return growth;
    }
    if (measured == 0) {
        growth.why = "cannot reset the peak (/proc/self/clear_refs) or read /proc/self/status";
        return growth;
    }
    growth.measured = true;
    growth.succeeded = succeeded != 0;
    growth.bytes = bytes;
    return growth;
}

} // namespace picturesbench
