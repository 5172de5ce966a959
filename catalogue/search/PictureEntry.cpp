#include "PictureEntry.h"

#include "BlockfileCache.h"
#include "BufferedEntryFile.h"
#include "ContentDecoding.h"
#include "FirefoxCacheEntry.h"
#include "MAinModule.h"
#include "RegularFile.h"
#include "SimpleCacheEntry.h"
#include "SqliteCache.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <zlib.h>

std::optional<WebCacheEntry> ReadBrowserCacheEntry(CacheKind kind, const ByteSource& file)
{
    switch (kind) {
    case CacheKind::Firefox:
        return ReadFirefoxEntry(file);
    case CacheKind::Chromium:
        return ReadSimpleCacheEntry(file);
    case CacheKind::Wine:
        break;
    }
    return std::nullopt;
}

bool HoldsWholeBody(const WebCacheEntry& entry)
{
    if (entry.truncated)
        return false;
    // Stored as sent: the Content-Length counts the encoded bytes too.
    if (entry.contentLength && entry.bodyLength < *entry.contentLength)
        return false;
    if (entry.status != 206)
        return true;
    // A partial response is whole only when its range is the whole resource.
    const auto& range = entry.contentRange;
    return range && range->completeLength && *range->completeLength != 0 && range->first == 0 &&
           range->last == *range->completeLength - 1 && entry.bodyLength >= *range->completeLength;
}

bool IsPictureEntry(const WebCacheEntry& entry, const ByteSource& file, CacheSkips* skips)
{
    if (entry.status < 200 || entry.status > 299 || !HoldsWholeBody(entry))
        return false;
    const auto encoding = ContentDecoding::EncodingOf(entry.contentEncoding);
    if (encoding == ContentDecoding::Encoding::Unsupported)
        return false;
    constexpr std::size_t signatureBytes = sizeof MAinModule::PngSignature - 1;
    std::array<unsigned char, signatureBytes> signature;
    std::memcpy(signature.data(), MAinModule::PngSignature, signatureBytes);
    // Most compressed bodies are pages and scripts, and their first bytes
    // say so far more cheaply than decoding them would.
    if (ContentDecoding::CompareStart(encoding, file, entry.bodyOffset, entry.bodyLength, signature) ==
        StartVerdict::Differs)
        return false;
    // Without its decoder a body cannot be looked at: the user hears of it.
    if (std::string problem; !ContentDecoding::DecoderLoaded(encoding, &problem)) {
        if (skips)
            skips->CountUndecoded(problem);
        return false;
    }
    const std::vector<unsigned char> start =
        ContentDecoding::DecodedPrefix(encoding, file, entry.bodyOffset, entry.bodyLength, signatureBytes);
    return start.size() == signatureBytes && std::equal(start.begin(), start.end(), signature.begin());
}

namespace {

constexpr const char* kChanged = "the entry has changed since the search";

// The record's entry as its file holds it now, with the file open.
struct OpenEntry {
    BufferedEntryFile file;
    WebCacheEntry entry;
};

std::optional<OpenEntry> Reopen(const ImageRecord& record, std::string* why)
{
    const auto fail = [why](const char* reason) {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    if (record.Kind == CacheKind::Wine)
        return fail("not an entry of a browser's cache");
    int error = 0;
    std::uint64_t size = 0;
    platform::UniqueFd fd =
        platform::OpenRegularFileNonBlocking(record.FullPath, platform::LinkPolicy::NoFollow, &error, &size);
    OpenEntry open{BufferedEntryFile(std::move(fd), size), {}};
    if (!open.file.IsOpen())
        return fail(error == ENOENT ? "the entry is no longer in the cache" : "the entry cannot be read");
    auto entry = ReadBrowserCacheEntry(record.Kind, open.file);
    // The browser may have reused the file for another response since.
    if (!entry || entry->address != record.Address)
        return fail(kChanged);
    open.entry = std::move(*entry);
    return open;
}

bool Explain(ContentDecoding::DecodeStatus status, ContentDecoding::Encoding encoding, std::string* why)
{
    if (status == ContentDecoding::DecodeStatus::Complete)
        return true;
    if (why) {
        switch (status) {
        case ContentDecoding::DecodeStatus::NoDecoder:
            ContentDecoding::DecoderLoaded(encoding, why);
            break;
        case ContentDecoding::DecodeStatus::TooLarge:
            *why = "the picture is too large";
            break;
        case ContentDecoding::DecodeStatus::ReadFailed:
            *why = "the entry cannot be read";
            break;
        case ContentDecoding::DecodeStatus::Stopped:
            *why = "stopped";
            break;
        default:
            *why = "the body cannot be decoded";
            break;
        }
    }
    return false;
}

// What one read of a body handed on: its length and CRC-32.
struct BodyDigest {
    std::uint64_t length = 0;
    uLong crc = ::crc32(0L, nullptr, 0);

    bool operator==(const BodyDigest&) const = default;

    ContentDecoding::Sink Taking(const ContentDecoding::Sink& sink)
    {
        return [this, &sink](std::span<const unsigned char> piece) {
            length += piece.size();
            crc = ::crc32_z(crc, piece.data(), piece.size());
            return sink(piece);
        };
    }
};

enum class StoredLook { Visited, Gone, Changed };

// Visits the record's entry, found again by its id, when it still holds the
// response the search listed: the same address and a body of the same stored
// size (the browser rewrites a blockfile or SQLite entry in place, emptying
// its body first).
StoredLook VisitStored(const ImageRecord& record, const std::function<void(const EmbeddedEntry&)>& use)
{
    auto look = StoredLook::Gone;
    const EmbeddedEntryVisit visit = [&](const EmbeddedEntry& stored) {
        if (stored.entry.address != record.Address || stored.entry.bodyLength != record.StoredBytes) {
            look = StoredLook::Changed;
            return false;
        }
        look = StoredLook::Visited;
        use(stored);
        return false;
    };
    if (record.Store == EntryStore::Blockfile)
        WithBlockfileEntry(record.FolderPath, record.FileName, visit);
    else
        WithSqliteEntry(record.FolderPath, record.FileName, visit);
    return look;
}

bool SameResponse(const WebCacheEntry& a, const WebCacheEntry& b)
{
    return a.address == b.address && a.status == b.status && a.contentType == b.contentType &&
           a.contentEncoding == b.contentEncoding && a.bodyOffset == b.bodyOffset && a.bodyLength == b.bodyLength &&
           a.truncated == b.truncated;
}

// The body of an entry kept inside the cache's own files. Nothing there says
// that the browser is rewriting it, so the body is read twice: once handed on,
// then again from freshly opened files. A body that read otherwise the second
// time (bytes of two versions, cut short, another entry) was not the body the
// browser stored, whether or not the first read could decode it.
bool ReadStoredBody(const ImageRecord& record, std::uint64_t maxBytes, const ContentDecoding::Sink& sink,
                    std::string* why)
{
    const auto read = [&](const EmbeddedEntry& stored, const ContentDecoding::Sink& to) {
        return ContentDecoding::Decode(ContentDecoding::EncodingOf(stored.entry.contentEncoding), stored.body,
                                       stored.entry.bodyOffset, stored.entry.bodyLength, maxBytes, to);
    };
    WebCacheEntry seen;
    BodyDigest handedOn;
    auto status = ContentDecoding::DecodeStatus::ReadFailed;
    const ContentDecoding::Sink counted = handedOn.Taking(sink);
    auto look = VisitStored(record, [&](const EmbeddedEntry& stored) {
        seen = stored.entry;
        status = read(stored, counted);
    });
    // A read the caller stopped has nothing whole to compare.
    if (look == StoredLook::Visited && status != ContentDecoding::DecodeStatus::Stopped) {
        BodyDigest now;
        std::optional<ContentDecoding::DecodeStatus> again;
        const ContentDecoding::Sink ignore = [](std::span<const unsigned char>) { return true; };
        const ContentDecoding::Sink countedAgain = now.Taking(ignore);
        look = VisitStored(record, [&](const EmbeddedEntry& stored) {
            if (SameResponse(stored.entry, seen))
                again = read(stored, countedAgain);
        });
        if (again != status || now != handedOn)
            look = StoredLook::Changed;
    }
    if (look != StoredLook::Visited) {
        if (why)
            *why = look == StoredLook::Changed ? kChanged : "the entry is no longer in the cache";
        return false;
    }
    return Explain(status, ContentDecoding::EncodingOf(seen.contentEncoding), why);
}

// The search listed only bodies that start with the PNG signature: one that
// no longer does (emptied, cut short, another response) has changed since.
class SignatureWatch {
public:
    bool Take(std::span<const unsigned char> piece)
    {
        const std::size_t n = std::min(piece.size(), kSignatureBytes - seen_);
        if (std::memcmp(piece.data(), MAinModule::PngSignature + seen_, n) != 0)
            differs_ = true;
        seen_ += n;
        return !differs_;
    }
    bool Matched() const { return !differs_ && seen_ == kSignatureBytes; }
    bool Differs() const { return differs_; }

private:
    static constexpr std::size_t kSignatureBytes = sizeof MAinModule::PngSignature - 1;
    std::size_t seen_ = 0;
    bool differs_ = false;
};

} // namespace

bool ReadRecordBody(const ImageRecord& record, std::uint64_t maxBytes,
                    const std::function<bool(std::span<const unsigned char>)>& sink, std::string* why)
{
    SignatureWatch signature;
    const ContentDecoding::Sink watched = [&signature, &sink](std::span<const unsigned char> piece) {
        return signature.Take(piece) && sink(piece);
    };
    bool read = false;
    if (record.Kind != CacheKind::Wine && record.Store != EntryStore::File) {
        read = ReadStoredBody(record, maxBytes, watched, why);
    } else {
        auto open = Reopen(record, why);
        if (!open)
            return false;
        const auto encoding = ContentDecoding::EncodingOf(open->entry.contentEncoding);
        read = Explain(ContentDecoding::Decode(encoding, open->file, open->entry.bodyOffset,
                                               open->entry.bodyLength, maxBytes, watched),
                       encoding, why);
    }
    if (read && signature.Matched())
        return true;
    if (why && (read || signature.Differs()))
        *why = kChanged;
    return false;
}

std::optional<std::vector<unsigned char>> RecordBodyBytes(const ImageRecord& record, std::uint64_t maxBytes,
                                                          std::string* why)
{
    std::vector<unsigned char> bytes;
    if (record.ContentEncoding.empty())
        bytes.reserve(static_cast<std::size_t>(std::min(record.StoredBytes, maxBytes)));
    const bool read = ReadRecordBody(
        record, maxBytes,
        [&bytes](std::span<const unsigned char> piece) {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            return true;
        },
        why);
    if (!read)
        return std::nullopt;
    return bytes;
}

std::optional<std::vector<unsigned char>> EntryBody(const WebCacheEntry& entry, const ByteSource& file,
                                                    std::uint64_t maxBytes)
{
    std::vector<unsigned char> bytes;
    const auto encoding = ContentDecoding::EncodingOf(entry.contentEncoding);
    if (encoding == ContentDecoding::Encoding::Identity)
        bytes.reserve(static_cast<std::size_t>(std::min(entry.bodyLength, maxBytes)));
    const auto status = ContentDecoding::Decode(encoding, file, entry.bodyOffset, entry.bodyLength, maxBytes,
                                                [&bytes](std::span<const unsigned char> piece) {
                                                    bytes.insert(bytes.end(), piece.begin(), piece.end());
                                                    return true;
                                                });
    if (status != ContentDecoding::DecodeStatus::Complete)
        return std::nullopt;
    return bytes;
}

std::optional<std::uint64_t> RecordBodySize(const ImageRecord& record)
{
    if (record.Kind == CacheKind::Wine)
        return std::nullopt;
    if (record.ContentEncoding.empty())
        return record.StoredBytes;
    std::uint64_t size = 0;
    const bool read = ReadRecordBody(record, MaxDecodedBodyBytes, [&size](std::span<const unsigned char> piece) {
        size += piece.size();
        return true;
    });
    return read ? std::optional<std::uint64_t>(size) : std::nullopt;
}
