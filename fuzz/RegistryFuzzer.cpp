// libFuzzer entry for the registry: any bytes, as the text of a user.reg.
// The streaming parse, fed a few bytes at a time, must agree with the parse
// of the whole text; and the bytes, written as the user.reg of a prefix of
// our own, must answer RegOpenKeyA and RegQueryValueExA for a key and values
// drawn from them as the whole parse says they hold.

#include "Registry.h"
#include "WineRegistryFile.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace platform;

namespace {

class ChunkedInput final : public WineRegistryInput {
public:
    ChunkedInput(std::string_view text, std::size_t chunk) : text_(text), chunk_(chunk) {}
    std::ptrdiff_t Read(char* buffer, std::size_t capacity) override
    {
        const std::size_t n = std::min({chunk_, capacity, text_.size() - pos_});
        text_.copy(buffer, n, pos_);
        pos_ += n;
        return static_cast<std::ptrdiff_t>(n);
    }

private:
    std::string_view text_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
};

bool Same(const WineRegistryFile& a, const WineRegistryFile& b)
{
    const auto sameValue = [](const WineRegistryValue& x, const WineRegistryValue& y) {
        return x.name == y.name && x.type == y.type && x.data == y.data;
    };
    return std::equal(a.keys.begin(), a.keys.end(), b.keys.begin(), b.keys.end(), [&](const auto& x, const auto& y) {
        return x.path == y.path
               && std::equal(x.values.begin(), x.values.end(), y.values.begin(), y.values.end(), sameValue);
    });
}

// What the whole parse says of a key: it exists when it has a section or a
// key below it has one (the root always exists) ...
bool KeyExists(const WineRegistryFile& file, const std::string& pathKey)
{
    return pathKey.empty() || std::any_of(file.keys.begin(), file.keys.end(), [&](const WineRegistryKey& section) {
               const std::string key = KeyPathKey(section.path);
               return key == pathKey
                      || (key.size() > pathKey.size() && key.starts_with(pathKey) && key[pathKey.size()] == '\\');
           });
}

// ... and a name's value is its last definition in any of the key's sections.
const WineRegistryValue* LastValue(const WineRegistryFile& file, const std::string& pathKey, const std::string& name)
{
    const WineRegistryValue* found = nullptr;
    for (const auto& section : file.keys) {
        if (KeyPathKey(section.path) != pathKey)
            continue;
        for (const auto& value : section.values)
            if (ValueNameKey(value.name) == ValueNameKey(name))
                found = &value;
    }
    return found;
}

// The prefix that every input is written into, made once for the run (the
// registry reads $WINEPREFIX/user.reg afresh at each open) and removed when
// the run ends.
class ScratchPrefix {
public:
    ScratchPrefix()
    {
        if (!::mkdtemp(dir_.data()))
            std::abort();
        ::setenv("WINEPREFIX", dir_.c_str(), 1);
        file_ = dir_ + "/user.reg";
    }
    ~ScratchPrefix()
    {
        ::unlink(file_.c_str());
        ::rmdir(dir_.c_str());
    }
    ScratchPrefix(const ScratchPrefix&) = delete;
    ScratchPrefix& operator=(const ScratchPrefix&) = delete;
    const std::string& UserReg() const { return file_; }

private:
    std::string dir_ = "/tmp/glintrove-fuzz-registry-XXXXXX";
    std::string file_;
};

const std::string& UserReg()
{
    static const ScratchPrefix prefix;
    return prefix.UserReg();
}

void WriteUserReg(std::string_view text)
{
    // A new file each time: truncating one makes ext4 write it back at close.
    ::unlink(UserReg().c_str());
    const int fd = ::open(UserReg().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::close(fd) != 0)
        std::abort();
}

// Queries as the catalogue does, into 255 blanks, and checks the contract
// against the expected value.
void CheckQuery(RegistryApi& registry, HKEY key, const std::string& name, const WineRegistryValue* expected)
{
    std::array<std::uint8_t, 255> buffer;
    buffer.fill(' ');
    std::uint32_t type = REG_SZ, size = buffer.size();
    const std::int32_t status = registry.RegQueryValueExA(key, name.c_str(), nullptr, &type, buffer.data(), &size);
    if (!expected) {
        if (status != ERROR_FILE_NOT_FOUND)
            std::abort();
        return;
    }
    const std::string& data = expected->data;
    if (size != data.size() || type != expected->type)
        std::abort();
    const std::size_t kept = status == ERROR_SUCCESS ? data.size() : 0;
    if ((status == ERROR_SUCCESS) != (data.size() <= buffer.size())
        || (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
        || std::memcmp(buffer.data(), data.data(), kept) != 0
        || std::any_of(buffer.begin() + static_cast<std::ptrdiff_t>(kept), buffer.end(),
                       [](std::uint8_t b) { return b != ' '; }))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto registry = MakeWineRegistry();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::uint32_t seed = 2166136261u;
    for (std::uint8_t byte : text)
        seed = (seed ^ byte) * 16777619u;

    std::string wholeError, chunkError;
    const auto whole = ParseWineRegistry(text, &wholeError);
    ChunkedInput input(text, 1 + seed % 97);
    const auto streamed = ParseWineRegistry(input, &chunkError);
    if (streamed.has_value() != whole.has_value() || chunkError != wholeError || (whole && !Same(*whole, *streamed)))
        std::abort();

    WriteUserReg(text);
    // A key of the file in other letter case, or a parent of it, or none.
    std::string path = "No\\Such\\Key";
    if (whole && !whole->keys.empty()) {
        path = whole->keys[seed % whole->keys.size()].path;
        if (seed & 0x100)
            path = path.substr(0, path.find_last_of('\\') == std::string::npos ? 0 : path.find_last_of('\\'));
        for (char& c : path)
            if ((seed & 0x200) && c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    }
    path.resize(std::strlen(path.c_str()));  // what the narrow call sees
    HKEY key = 0;
    const std::int32_t opened = registry->RegOpenKeyA(HKEY_CURRENT_USER, path.c_str(), &key);
    if (!whole) {
        if (opened != ERROR_BADDB || key != 0)
            std::abort();
        return 0;
    }
    const std::string pathKey = KeyPathKey(path);
    if ((opened == ERROR_SUCCESS) != KeyExists(*whole, pathKey)
        || (opened != ERROR_SUCCESS && opened != ERROR_FILE_NOT_FOUND))
        std::abort();
    if (opened != ERROR_SUCCESS)
        return 0;

    // Every name the file gives the key, a name it lacks, and the default.
    std::vector<std::string> names = {"", "no such value"};
    for (const auto& section : whole->keys)
        if (KeyPathKey(section.path) == pathKey)
            for (const auto& value : section.values)
                if (names.size() < 16 && value.name.find('\0') == std::string::npos)
                    names.push_back(value.name);
    for (const std::string& name : names)
        CheckQuery(*registry, key, name, LastValue(*whole, pathKey, name));
    if (registry->RegCloseKey(key) != ERROR_SUCCESS)
        std::abort();
    return 0;
}
