#include "WineRegistryFile.h"

#include "CaseFold.h"
#include "RegularFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Keeps every section and value.
class WholeFile final : public WineRegistryHandler {
public:
    bool Section(std::string_view path, bool) override
    {
        file.keys.push_back({std::string(path), {}});
        return true;
    }
    // A name may occur again in a section; readers take the last one, as
    // loading the file into Wine would leave it. Kept as a plain append so
    // that a hostile file with many values costs linear time.
    void Value(WineRegistryValue&& value) override { file.keys.back().values.push_back(std::move(value)); }

    WineRegistryFile file;
};

// Keeps the values of one key and whether it exists.
class OneKey final : public WineRegistryHandler {
public:
    explicit OneKey(std::string_view pathKey) : pathKey_(pathKey) { key.exists = pathKey_.empty(); }

    // Case folding works character by character and turns no character of
    // up to 4 bytes into less than one byte, so the folded start of a path
    // cut here is the start of the folded whole, and over pathKey_.size() + 1
    // bytes long: enough to tell the key itself and the keys below it.
    std::size_t KeyPathLimit() const override { return 4 * (pathKey_.size() + 1) + 4; }

    bool Section(std::string_view path, bool complete) override
    {
        folded_.clear();
        AppendFolded(path, folded_);
        if (complete && folded_ == pathKey_) {
            key.exists = true;
            return true;
        }
        if (!key.exists && folded_.size() > pathKey_.size() && folded_.starts_with(pathKey_)
            && folded_[pathKey_.size()] == '\\')
            key.exists = true;
        return false;
    }

    void Value(WineRegistryValue&& value) override
    {
        std::string name = ValueNameKey(value.name);
        key.values.insert_or_assign(std::move(name), std::move(value));
    }

    WineRegistryKeyValues key;

private:
    std::string pathKey_;
    std::string folded_;  // reused from section to section
};

// The file through read(2), refused once it passes the size cap: it may
// have grown since it was measured.
class FileInput final : public WineRegistryInput {
public:
    explicit FileInput(int fd) : fd_(fd) {}

    std::ptrdiff_t Read(char* buffer, std::size_t capacity) override
    {
        const ssize_t n = ReadSome(fd_, buffer, capacity);
        if (n < 0) {
            error = errno;
            return -1;
        }
        total_ += static_cast<std::uint64_t>(n);
        if (total_ > MaxRegistryFileSize) {
            error = EFBIG;
            return -1;
        }
        return n;
    }

    int error = 0;

private:
    int fd_;
    std::uint64_t total_ = 0;
};

} // namespace

std::string NormaliseKeyPath(std::string_view path)
{
    std::string normal;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t stop = path.find('\\', start);
        if (stop == std::string_view::npos)
            stop = path.size();
        if (stop > start) {
            if (!normal.empty())
                normal += '\\';
            normal.append(path.substr(start, stop - start));
        }
        start = stop + 1;
    }
    return normal;
}

std::string KeyPathKey(std::string_view path) { return FoldCase(NormaliseKeyPath(path)); }

std::string ValueNameKey(std::string_view name) { return FoldCase(name); }

std::optional<WineRegistryFile> ParseWineRegistry(std::string_view text, std::string* error)
{
    WholeFile whole;
    if (!StreamWineRegistry(text, whole, error))
        return std::nullopt;
    return std::move(whole.file);
}

std::optional<WineRegistryFile> ParseWineRegistry(WineRegistryInput& input, std::string* error)
{
    WholeFile whole;
    if (!StreamWineRegistry(input, whole, error))
        return std::nullopt;
    return std::move(whole.file);
}

std::optional<WineRegistryKeyValues> FindWineRegistryKey(std::string_view text, std::string_view pathKey,
                                                         std::string* error)
{
    OneKey one(pathKey);
    if (!StreamWineRegistry(text, one, error))
        return std::nullopt;
    return std::move(one.key);
}

std::optional<WineRegistryKeyValues> ReadWineRegistryKey(const std::string& fileName, std::string_view pathKey,
                                                         int* systemError, std::string* error)
{
    if (systemError)
        *systemError = 0;
    const auto fail = [&](int err) -> std::optional<WineRegistryKeyValues> {
        if (systemError)
            *systemError = err;
        if (error)
            *error = fileName + ": " + std::strerror(err);
        return std::nullopt;
    };
    // $WINEPREFIX is the user's choice, so its user.reg may be a link; a
    // FIFO, device or folder in its place is refused without blocking.
    int openError = 0;
    const UniqueFd fd = OpenRegularFile(fileName, LinkPolicy::Follow, &openError);
    if (!fd)
        return fail(openError);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(errno);
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > MaxRegistryFileSize)
        return fail(EFBIG);

    FileInput input(fd.get());
    OneKey one(pathKey);
    std::string parseError;
    const bool ok = StreamWineRegistry(input, one, &parseError);
    if (input.error != 0)
        return fail(input.error);
    if (!ok) {
        if (error)
            *error = fileName + ": " + parseError;
        return std::nullopt;
    }
    return std::move(one.key);
}

} // namespace platform
