/*
 * Walks a folder's entries of one kind and opens files and folders by descriptor. ForEachEntry
 * reads the folder once and decides folder or regular file from d_type, falling back to fstatat
 * without following links when d_type is unknown. It passes each match's folder descriptor and
 * name to visit, which can stop the walk. OpenRegularFileAt opens a name relative to such a
 * descriptor without blocking or following a link, and checks that it is regular before reporting
 * its size.
 */
#include "FolderStream.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>

namespace platform {

bool ForEachEntry(const std::string& folder, EntryKind kind,
                  const std::function<bool(int folderFd, const char* name)>& visit)
{
    UniqueDir dir(::opendir(folder.c_str()));
    if (!dir)
        return false;
    const int fd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        // readdir returns null both at the end and on a read error, so errno, cleared just before,
        // decides the result.
        if (!entry)
            return errno == 0;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type != (kind == EntryKind::Folder ? DT_DIR : DT_REG))
            continue;
        // visit returning false ends the walk early, and that still counts as success.
        if (!visit(fd, entry->d_name))
            return true;
    }
}

UniqueFd OpenRegularFileAt(int folderFd, const char* name, int* error, std::uint64_t* size)
{
    const auto fail = [error](int err) {
        if (error)
            *error = err;
        return UniqueFd();
    };
    UniqueFd fd(::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    // ENXIO, which opening some special files gives, is reported as EINVAL, the same code as the
    // non-regular case below.
    if (!fd)
        return fail(errno == ENXIO ? EINVAL : errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(errno);
    // A folder gets EISDIR, and any other non-regular kind gets EINVAL.
    if (!S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    // A negative size could not be reported through the unsigned size.
    if (st.st_size < 0)
        return fail(EOVERFLOW);
    if (error)
        *error = 0;
    if (size)
        *size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

UniqueFd OpenFolder(const std::string& path)
{
    if (path.empty() || path.find('\0') != std::string::npos)
        return UniqueFd();
    // With O_DIRECTORY the open fails unless the path is a folder.
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

PathKind KindOfPath(const std::string& path, LinkPolicy links)
{
    struct stat st {};
    // Follow describes a link's target, while NoFollow describes the link itself, which then
    // counts as Other.
    const int result = links == LinkPolicy::Follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    // Any stat failure, not only absence, is reported as Missing.
    if (result != 0)
        return PathKind::Missing;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    if (S_ISREG(st.st_mode))
        return PathKind::RegularFile;
    return PathKind::Other;
}

} // namespace platform
