#pragma once
// Temporary folders, files and environment for the platform tests.

#include "ScopedEnv.h"
#include "TempDir.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace testfiles {

namespace fs = std::filesystem;

// The shared scratch folder, with the std::filesystem view these tests use.
class TempDir : public testsupport::TempDir {
public:
    fs::path path() const { return Path(); }
    std::string str() const { return Path(); }
    std::string operator/(const std::string& name) const { return File(name); }
};

inline void WriteFile(const fs::path& file, const std::string& content)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    ASSERT_TRUE(out.good()) << file;
}

inline std::string ReadFile(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names in a folder, sorted: what a failed write may have left behind.
inline std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using ScopedEnv = testsupport::ScopedEnv;

// The kinds of file that are never read or replaced, made in a test folder.
// MakeDevice makes a node of /dev/null's kind and numbers, and is false
// where nodes cannot be made (not root, or no CAP_MKNOD).
inline void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

inline bool MakeDevice(const std::string& path)
{
    return ::geteuid() == 0 && ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0;
}

// A listening Unix socket's node; the socket itself is closed again.
inline void MakeSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    ASSERT_EQ(bound, 0) << path;
}

// Ends the test program with SIGALRM when the scope lasts longer than the
// given time: a call that would block for ever fails the run, not hangs it.
class HangGuard {
public:
    explicit HangGuard(unsigned seconds = 20) { ::alarm(seconds); }
    ~HangGuard() { ::alarm(0); }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

// The kind of what is at path, not following a link: S_IFREG, S_IFIFO, ...,
// or 0 when there is nothing.
inline mode_t KindAt(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

} // namespace testfiles
