/*
 * Holds the modes bench_browser runs in as its own child, and helpers around them: a reference
 * scan opening every regular file of one folder and reading its head and tail, a peak mode that
 * runs a command and writes its peak resident size to a report file, an environment builder for
 * child processes, and PeakKiB, which starts this program in the peak mode and reads the report
 * back.
 */
#include "ChildModes.h"

#include "BenchSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace browserbench {

int RunReference(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 1;
    const int dirFd = ::dirfd(dir);
    unsigned char head[64];
    unsigned char tail[4096];
    unsigned long files = 0;
    for (;;) {
        // Cleared before each readdir so that, at the end of the loop, a nonzero errno tells a
        // read error from the end of the folder.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        // Names whose type readdir does not report as regular, links and unknown types included,
        // are skipped.
        if (entry->d_type != DT_REG)
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0) {
            const off_t size = st.st_size;
            // The last 4 KiB, or the whole file from offset 0 when it is smaller.
            const off_t tailStart = size > off_t(sizeof tail) ? size - off_t(sizeof tail) : 0;
            if (::pread(fd, head, sizeof head, 0) >= 0 && ::pread(fd, tail, sizeof tail, tailStart) >= 0)
                ++files;
        }
        ::close(fd);
    }
    const bool whole = errno == 0;
    ::closedir(dir);
    std::printf("%lu\n", files);
    // Success needs a clean end of the folder and at least one file read.
    return whole && files > 0 ? 0 : 1;
}

int RunMeasuringPeak(const std::string& reportPath, const std::vector<std::string>& args)
{
    const bench::ChildRun run = bench::RunWhole(args);
    if (!run.succeeded)
        return 1;
    std::FILE* report = std::fopen(reportPath.c_str(), "w");
    if (!report)
        return 1;
    std::fprintf(report, "%ld\n", run.maxRssKiB);
    return std::fclose(report) == 0 ? 0 : 1;
}

Environment::Environment(const std::map<std::string, std::string>& set)
{
    for (char** v = environ; *v != nullptr; ++v) {
        const char* equals = std::strchr(*v, '=');
        // A variable named in `set` is dropped here and added with the new value below; entries
        // without '=' are kept.
        if (!equals || !set.contains(std::string(*v, static_cast<std::size_t>(equals - *v))))
            variables_.emplace_back(*v);
    }
    for (const auto& [name, value] : set)
        variables_.push_back(name + "=" + value);
    // Pointers are taken only after the last push_back, since growing variables_ can move the
    // strings' characters; the final nullptr ends the list.
    for (std::string& v : variables_)
        pointers_.push_back(v.data());
    pointers_.push_back(nullptr);
}

long PeakKiB(const std::string& self, const std::string& reportPath, const std::vector<std::string>& args)
{
    std::vector<std::string> whole = {self, "--peak", reportPath};
    whole.insert(whole.end(), args.begin(), args.end());
    if (!bench::RunWhole(whole).succeeded)
        return 0;
    // 0 means not measured: the child failed, or the report could not be opened or read.
    long kib = 0;
    if (std::FILE* in = std::fopen(reportPath.c_str(), "r")) {
        if (std::fscanf(in, "%ld", &kib) != 1)
            kib = 0;
        std::fclose(in);
    }
    return kib;
}

} // namespace browserbench
