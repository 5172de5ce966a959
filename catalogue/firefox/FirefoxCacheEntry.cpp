#include "FirefoxCacheEntry.h"

#include "ByteOrder.h"

#include "Refusal.h"
#include "ResponseHead.h"

#include <charconv>
#include <span>
#include <string_view>
#include <vector>

namespace {

// Layout of an entry's metadata (big-endian).
constexpr std::uint64_t kChunkBytes = 256u * 1024u;  // one u16 hash per chunk of the body
constexpr std::uint64_t kHashBytes = 4;
constexpr std::uint64_t kChunkHashBytes = 2;
constexpr std::uint64_t kSizeBytes = 4;  // the body's size, the file's last bytes
// version, fetch count, last fetched, last modified, frecency, expiration, key size
constexpr std::size_t kVersionField = 0;
constexpr std::size_t kLastFetchedField = 8;
constexpr std::size_t kKeySizeField = 24;
constexpr std::uint64_t kHeaderBytes = 28;
constexpr std::uint64_t kFlagsBytes = 4;    // from version 2
constexpr std::uint64_t kTrailerBytes = 4;  // from version 4, after the last element
constexpr std::uint32_t kFirstVersion = 1;
constexpr std::uint32_t kLastVersion = 4;

// Where the tag starting at `at` ends (just past its ','), or npos when the
// key ends first. ",," is a comma inside the tag.
std::size_t EndOfTag(std::string_view key, std::size_t at)
{
    while (at < key.size()) {
        if (key[at] != ',') {
            ++at;
        } else if (at + 1 < key.size() && key[at + 1] == ',') {
            at += 2;
        } else {
            return at + 1;
        }
    }
    return std::string_view::npos;
}

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "http:", "https:", "moz-extension:"...: letters, then letters, digits,
// '+', '-' or '.', then ':'.
bool StartsWithScheme(std::string_view text)
{
    if (text.empty() || !IsAsciiAlpha(text.front()))
        return false;
    for (char c : text.substr(1)) {
        if (c == ':')
            return true;
        if (!IsAsciiAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// The address a key names: what follows the ':' that ends its tags. Without
// that ':', a key that starts like an address is taken to be one with no
// tags at all; any other is not understood.
std::optional<std::string_view> AddressOf(std::string_view key)
{
    std::size_t at = 0;
    while (at < key.size()) {
        if (key[at] == ':')
            return key.substr(at + 1);
        at = EndOfTag(key, at);
    }
    if (StartsWithScheme(key))
        return key;
    return std::nullopt;
}

// The offset where Firefox's own data starts, from an alt-data element
// "1;<offset>,<type>"; no value when the element is in another form.
std::optional<std::uint64_t> AltDataOffset(std::string_view value)
{
    const char* const end = value.data() + value.size();
    std::uint32_t version = 0;
    const auto [afterVersion, versionError] = std::from_chars(value.data(), end, version);
    if (versionError != std::errc() || version != 1 || afterVersion == end || *afterVersion != ';')
        return std::nullopt;
    std::uint64_t offset = 0;
    const auto [afterOffset, offsetError] = std::from_chars(afterVersion + 1, end, offset);
    if (offsetError != std::errc() || afterOffset == end || *afterOffset != ',')
        return std::nullopt;
    return offset;
}

struct Elements {
    std::optional<std::string_view> responseHead;
    std::optional<std::string_view> altData;
};

// "name NUL value NUL" pairs filling text; the first of each name counts.
// No value when the last pair is cut off.
std::optional<Elements> ReadElements(std::string_view text)
{
    Elements found;
    while (!text.empty()) {
        const std::size_t nameEnd = text.find('\0');
        if (nameEnd == std::string_view::npos)
            return std::nullopt;
        const std::size_t valueEnd = text.find('\0', nameEnd + 1);
        if (valueEnd == std::string_view::npos)
            return std::nullopt;
        const std::string_view name = text.substr(0, nameEnd);
        const std::string_view value = text.substr(nameEnd + 1, valueEnd - nameEnd - 1);
        if (name == "response-head" && !found.responseHead)
            found.responseHead = value;
        else if (name == "alt-data" && !found.altData)
            found.altData = value;
        text.remove_prefix(valueEnd + 1);
    }
    return found;
}

} // namespace

std::optional<WebCacheEntry> ReadFirefoxEntry(const ByteSource& file, std::string* why)
{
    const std::uint64_t fileSize = file.Size();
    if (fileSize < kSizeBytes)
        return Refuse(why, "too short");
    unsigned char sizeBytes[kSizeBytes];
    if (!file.ReadAt(fileSize - kSizeBytes, sizeBytes, kSizeBytes))
        return Refuse(why, "cannot read the body size");
    const std::uint64_t bodySize = platform::Be32(sizeBytes, 0);
    if (bodySize > fileSize - kSizeBytes)
        return Refuse(why, "body size past the end");
    const std::uint64_t metadataSize = fileSize - kSizeBytes - bodySize;
    if (metadataSize > MaxFirefoxMetadataBytes)
        return Refuse(why, "metadata too large");
    std::vector<unsigned char> metadata(static_cast<std::size_t>(metadataSize));
    if (!file.ReadAt(bodySize, metadata.data(), metadata.size()))
        return Refuse(why, "cannot read the metadata");

    // From here every offset is within metadata, which is at most
    // MaxFirefoxMetadataBytes long.
    const std::uint64_t chunks = (bodySize + kChunkBytes - 1) / kChunkBytes;
    const std::uint64_t header = kHashBytes + chunks * kChunkHashBytes;
    if (header > metadataSize)
        return Refuse(why, "chunk hashes past the end");
    if (metadataSize - header < kHeaderBytes)
        return Refuse(why, "header past the end");
    const std::uint32_t version = platform::Be32(metadata, header + kVersionField);
    if (version < kFirstVersion || version > kLastVersion)
        return Refuse(why, "unknown version " + std::to_string(version));
    const std::uint64_t keyStart = header + kHeaderBytes + (version >= 2 ? kFlagsBytes : 0);
    // The trailer of version 4 is not looked at: nothing in it is needed.
    const std::uint64_t trailer = version >= 4 ? kTrailerBytes : 0;
    if (metadataSize < keyStart + trailer)
        return Refuse(why, "header past the end");
    const std::uint64_t end = metadataSize - trailer;
    const std::uint64_t keySize = platform::Be32(metadata, header + kKeySizeField);
    if (keySize >= end - keyStart)
        return Refuse(why, "key past the end");
    if (metadata[keyStart + keySize] != 0)
        return Refuse(why, "no NUL after the key");

    const std::string_view text(reinterpret_cast<const char*>(metadata.data()), metadata.size());
    const std::string_view key = text.substr(keyStart, keySize);
    if (key.find('\0') != std::string_view::npos)
        return Refuse(why, "NUL inside the key");
    const std::optional<std::string_view> address = AddressOf(key);
    if (!address)
        return Refuse(why, "no address in the key");
    if (address->empty())
        return Refuse(why, "empty address");
    const std::size_t elementsStart = keyStart + keySize + 1;
    const std::optional<Elements> elements = ReadElements(text.substr(elementsStart, end - elementsStart));
    if (!elements)
        return Refuse(why, "element cut off");

    WebCacheEntry entry;
    entry.address.assign(*address);
    if (elements->responseHead)
        TakeResponseHead(ParseResponseHead(*elements->responseHead), entry);
    entry.bodyOffset = 0;
    entry.bodyLength = bodySize;
    // Past the alternative data's offset the body holds Firefox's own data
    // (compiled JavaScript), not what the server sent. An offset outside the
    // body is damage in that element alone; the body is then taken whole.
    if (elements->altData) {
        const std::optional<std::uint64_t> altStart = AltDataOffset(*elements->altData);
        if (altStart && *altStart <= bodySize)
            entry.bodyLength = *altStart;
    }
    entry.lastUsedMicros = std::int64_t{platform::Be32(metadata, header + kLastFetchedField)} * 1'000'000;
    return entry;
}
