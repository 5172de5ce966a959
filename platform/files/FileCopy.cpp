/*
 * Copies a regular file over a destination through FileReplacement. The source is opened with
 * OpenRegularFile under the caller's link policy and its mode is read with fstat. The data then go
 * in 256 KiB chunks into the temporary file, and Commit is given the source's permission bits. Any
 * failing step returns false with a reason in *error, and the uncommitted FileReplacement removes
 * its temporary file when it goes out of scope.
 */
#include "FileCopy.h"

#include "FileReplacement.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace platform {
namespace {

// Why the source cannot be copied, in words: the kinds OpenRegularFile
// refuses get their own, the rest the system's.
std::string SourceProblem(int err, LinkPolicy links)
{
    if (err == EINVAL)
        return "Not a regular file";
    // Under Follow, ELOOP means too many levels of links rather than a refused link, so it keeps
    // the system's wording.
    if (err == ELOOP && links == LinkPolicy::NoFollow)
        return "Is a symbolic link";
    return std::strerror(err);
}

bool CopyData(int from, FileReplacement& to)
{
    constexpr std::size_t chunkSize = 256 * 1024;
    const auto chunk = std::make_unique<char[]>(chunkSize);
    for (;;) {
        // A read may return less than a full chunk. Each piece is written in full before the next
        // read.
        const ssize_t n = ReadSome(from, chunk.get(), chunkSize);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (!to.Write(chunk.get(), static_cast<std::size_t>(n)))
            return false;
    }
}

} // namespace

bool FileCopy(const std::string& source, const std::string& destination, LinkPolicy sourceLinks,
              std::string* error)
{
    const auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };

    int err = 0;
    const UniqueFd in = OpenRegularFile(source, sourceLinks, &err);
    if (!in)
        return fail(SourceProblem(err, sourceLinks));
    struct stat origin {};
    if (::fstat(in.get(), &origin) != 0)
        return fail(std::strerror(errno));

    FileReplacement out;
    std::string why;
    if (!out.Open(destination, &why))
        return fail(why);
    if (!CopyData(in.get(), out))
        return fail(std::strerror(errno));
    // Masking with 0777 passes only the permission bits on, so the source's setuid, setgid and
    // sticky bits are dropped.
    if (!out.Commit(origin.st_mode & 0777, &why))
        return fail(why);
    return true;
}

} // namespace platform
