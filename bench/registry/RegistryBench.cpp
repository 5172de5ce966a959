// Reads one value from a well-formed user.reg of the largest size accepted,
// with the value in the last section, through RegOpenKeyA and
// RegQueryValueExA, against a plain read(2) of the same file in the same run.
// Each reader runs in a child process of its own, so that its peak resident
// memory (ru_maxrss) is its own. Targets: peak below 64 MiB, at least 20 MiB/s.
//
//   bench_registry [megabytes]     (default: 256, the size cap)

#include "Registry.h"
#include "WineRegistryFile.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Written with single backslashes; TailSection doubles each one for the file text, and the same
// string is the key path given to RegOpenKeyA.
const char* const ShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// The value the registry child must print; main fails the run when that child's output does not
// contain it.
const char* const CacheValue = "C:\\users\\bench\\AppData\\Local\\Microsoft\\Windows\\INetCache";
constexpr double TargetPeakMB = 64;
constexpr double TargetMBps = 20;

// One section in the style Wine writes, varied by its number: mostly small
// keys, and every fourth a larger one with escaped paths,
// strings with quotes and Latin-1 bytes, dwords and hex data over several lines.
void AppendSection(std::string& out, unsigned n)
{
    // snprintf truncates rather than overflows; the longest line formatted here, the CLSID header,
    // is under 100 characters.
    char line[160];
    // Three sections in four are small: n = 5 gives key Cache5 with "Name5" and, because 5 is odd,
    // a Flags dword; n = 4 takes the large form below.
    if (n % 4 != 0) {
        // Most keys Wine writes are small: a value or two.
        std::snprintf(line, sizeof line, "\n[Software\\\\Wine\\\\Fonts\\\\Cache%u] %u\n", n,
                      1700000000 + n % 1000);
        out += line;
        std::snprintf(line, sizeof line, "\"Name%u\"=\"Font %u\"\n", n % 7, n);
        out += line;
        // Every odd n is small, so every odd n gets the Flags value.
        if (n % 2)
            out += "\"Flags\"=dword:00000001\n";
        return;
    }
    // The first group is n times 2654435761 wrapped to 32 bits, the second the low 16 bits of n,
    // and the last n padded to 12 hex digits, so every large key name differs.
    std::snprintf(line, sizeof line,
                  "\n[Software\\\\Classes\\\\CLSID\\\\{%08X-%04X-4A5B-9C8D-%012X}\\\\InprocServer32] %u\n", n * 2654435761u,
                  n & 0xFFFF, n, 1700000000 + n % 1000);
    out += line;
    std::snprintf(line, sizeof line, "#time=1d9%013x\n", n);
    out += line;
    std::snprintf(line, sizeof line, "@=\"C:\\\\windows\\\\system32\\\\lib%u.dll\"\n", n);
    out += line;
    out += "\"ThreadingModel\"=\"Both\"\n";
    std::snprintf(line, sizeof line, "\"Count\"=dword:%08x\n", n);
    out += line;
    // Holds a raw 0xE9 byte, escaped quotes and the text \x20ac as the file's own escape.
    out += "\"Label\"=\"caf\xe9 \\\"quoted\\\" text \\x20ac\"\n";
    out += "\"Path\"=str(2):\"%SystemRoot%\\\\system32\"\n";
    out += "\"Data\"=hex:";
    // Byte i is (n + 37i) & 0xFF; after the 20th and 40th byte a comma, backslash, newline and
    // two-space indent continue the data, giving lines of 20, 20 and 8 bytes with no comma after
    // the last.
    for (unsigned i = 0; i < 48; ++i) {
        std::snprintf(line, sizeof line, "%02x", (n + i * 37) & 0xFF);
        out += line;
        if (i + 1 < 48)
            out += (i % 20 == 19) ? ",\\\n  " : ",";
    }
    out += "\n";
}

// Generate always appends this section last, so a lookup of Cache has to get past every earlier
// section.
std::string TailSection()
{
    std::string tail = "\n[";
    for (const char* c = ShellFolders; *c; ++c)
        tail += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
    tail += "] 1700000000\n\"AppData\"=\"C:\\\\users\\\\bench\\\\AppData\\\\Roaming\"\n\"Cache\"=\"";
    for (const char* c = CacheValue; *c; ++c)
        tail += *c == '\\' ? std::string("\\\\") : std::string(1, *c);
    tail += "\"\n";
    return tail;
}

// Retries on EINTR; an error or a write of zero bytes returns false.
bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes the file a megabyte at a time, so that the bench itself stays small.
std::uint64_t Generate(const std::string& file, std::uint64_t size)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    const std::string tail = TailSection();
    // The header starts the first chunk and is counted in written when that chunk is flushed.
    std::string chunk = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n#arch=win64\n";
    std::uint64_t written = 0;
    std::string section;
    bool ok = true;
    for (unsigned n = 0; ok; ++n) {
        section.clear();
        AppendSection(section, n);
        // The tail's size is counted before each section is added, so the tail always fits and the
        // file never passes size unless header and tail alone do, in which case no section is
        // added.
        if (written + chunk.size() + section.size() + tail.size() > size)
            break;
        chunk += section;
        // Flushing at 1 MiB keeps the generator's memory near one chunk plus one section.
        if (chunk.size() >= (1u << 20)) {
            ok = WriteAll(fd, chunk);
            written += chunk.size();
            chunk.clear();
        }
    }
    chunk += tail;
    ok = ok && WriteAll(fd, chunk);
    written += chunk.size();
    // close runs even after a failed write, so the descriptor is always released.
    ok = ::close(fd) == 0 && ok;
    // Zero stands for failure; main checks for it.
    return ok ? written : 0;
}

// Child: the value through the registry calls; prints seconds and the value.
int ReadValue(const char* prefix)
{
    ::setenv("WINEPREFIX", prefix, 1);
    // WINEPREFIX is set before the registry object exists; the clock starts after it, so only
    // open, query and close are timed.
    const auto registry = platform::MakeWineRegistry();
    const auto start = Clock::now();
    platform::HKEY key = 0;
    std::int32_t status = registry->RegOpenKeyA(platform::HKEY_CURRENT_USER, ShellFolders, &key);
    std::uint8_t buffer[255];
    std::fill(std::begin(buffer), std::end(buffer), ' ');
    // size starts as the buffer's capacity, 255 bytes.
    std::uint32_t type = platform::REG_SZ, size = sizeof buffer;
    if (status == platform::ERROR_SUCCESS) {
        status = registry->RegQueryValueExA(key, "Cache", nullptr, &type, buffer, &size);
        // The key is closed only when it was opened.
        registry->RegCloseKey(key);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != platform::ERROR_SUCCESS) {
        std::printf("error %d\n", static_cast<int>(status));
        return 1;
    }
    // Line format is seconds, then the value; main reads the seconds with atof and searches the
    // rest for CacheValue.
    std::printf("%.6f %s\n", seconds, reinterpret_cast<const char*>(buffer));
    return 0;
}

// Child: the reference, every byte of the file through read(2).
int ReadPlain(const char* file)
{
    const auto start = Clock::now();
    const int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 1;
    // A 64 KiB buffer keeps this child's peak small and independent of the file size.
    std::vector<char> buffer(1 << 16);
    std::uint64_t sum = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 1;
        if (n == 0)
            break;
        // Adding the last byte of each block and printing the sum makes the read data used.
        sum += static_cast<unsigned char>(buffer[static_cast<std::size_t>(n) - 1]);
    }
    ::close(fd);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.6f %llu\n", seconds, static_cast<unsigned long long>(sum));
    return 0;
}

// ok is true only for an exit status of 0; output is the child's whole stdout.
struct ChildRun {
    bool ok = false;
    std::string output;
    double peakMB = 0;
};

ChildRun RunChild(const char* mode, const std::string& argument)
{
    ChildRun run;
    int pipeFds[2];
    // Both ends are close-on-exec; the dup2 onto stdout gives the child a copy without that flag,
    // so stdout is the only pipe end it keeps.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // Runs this same binary again, and main dispatches on the mode argument.
    std::string self = "/proc/self/exe";
    std::vector<char*> argv = {self.data(), const_cast<char*>(mode), const_cast<char*>(argument.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return run;
    }
    char buffer[4096];
    ssize_t n = 0;
    // Reads to end of file, retrying when a read is interrupted.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            run.output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    struct rusage usage {};
    // wait4 yields the resource usage of this child alone, which is why each reader gets its own
    // process.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // For example 65536 KiB becomes 64.0 MiB, exactly the peak target.
    run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    // Child modes are checked first, so a spawned child never generates a file.
    if (argc == 3 && std::strcmp(argv[1], "--read-value") == 0)
        return ReadValue(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "--read-plain") == 0)
        return ReadPlain(argv[2]);

    std::uint64_t size = platform::MaxRegistryFileSize;
    if (argc > 1)
        size = std::min<std::uint64_t>(size, std::strtoull(argv[1], nullptr, 10) << 20);
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the XXXXXX in place, so dir then holds the real path.
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/glintrove-bench-registry-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        std::perror("bench_registry: mkdtemp");
        return 1;
    }
    const std::string file = dir + "/user.reg";
    const std::uint64_t written = Generate(file, size);
    // Every exit after the file is written calls cleanUp, which removes the file and then its
    // directory.
    const auto cleanUp = [&] {
        ::unlink(file.c_str());
        ::rmdir(dir.c_str());
    };
    if (written == 0) {
        std::fprintf(stderr, "bench_registry: cannot write %s\n", file.c_str());
        cleanUp();
        return 1;
    }
    // Both rates divide this figure by their own seconds.
    const double megabytes = static_cast<double>(written) / (1 << 20);
    std::printf("user.reg: %.1f MiB, value \"Cache\" in the last section\n", megabytes);

    // The file is in the page cache now; a first plain read makes sure of it.
    RunChild("--read-plain", file);
    const ChildRun plain = RunChild("--read-plain", file);
    // The value child gets the directory, which becomes its WINEPREFIX holding user.reg.
    const ChildRun value = RunChild("--read-value", dir);
    cleanUp();
    if (!plain.ok || !value.ok || value.output.find(CacheValue) == std::string::npos) {
        std::fprintf(stderr, "bench_registry: a reader failed: plain \"%s\", value \"%s\"\n", plain.output.c_str(),
                     value.output.c_str());
        return 1;
    }
    const double plainSeconds = std::atof(plain.output.c_str());
    const double valueSeconds = std::atof(value.output.c_str());
    const double plainRate = megabytes / plainSeconds;
    const double valueRate = megabytes / valueSeconds;
    std::printf("%-26s %10s %10s %10s\n", "", "seconds", "MiB/s", "peak MiB");
    std::printf("%-26s %10.3f %10.1f %10.1f\n", "read(2) of the file", plainSeconds, plainRate, plain.peakMB);
    std::printf("%-26s %10.3f %10.1f %10.1f\n", "RegOpenKeyA + Query", valueSeconds, valueRate, value.peakMB);
    // A ratio above 1 means the registry read took longer than reading the whole file.
    std::printf("registry read: %.3fx the time of the plain read\n", valueSeconds / plainSeconds);
    const bool fastEnough = valueRate >= TargetMBps;
    const bool smallEnough = value.peakMB < TargetPeakMB;
    std::printf("targets: at least %.0f MiB/s: %s; peak below %.0f MiB: %s\n", TargetMBps, fastEnough ? "met" : "MISSED",
                TargetPeakMB, smallEnough ? "met" : "MISSED");
    // Missed targets still exit with 0; only a failed reader or file exits with 1.
    return 0;
}
