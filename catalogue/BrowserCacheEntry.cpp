/*
 * Reads browser cache entries, judges whether one holds a whole PNG body, and reads that body back
 * for a record that a search listed. An entry in its own file is reopened by path without
 * following links and checked against the record's address before its body is decoded. An entry
 * kept inside a blockfile or SQLite store is found again through a visitor. All decoding goes
 * through ContentDecoding, and its status becomes a reason text for the caller.
 */
#include "BrowserCacheEntry.h"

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

std::optional<WebCacheEntry> ReadBrowserCacheEntry(CacheKind kind, const ByteSource& file)
{
    // Wine has no per-file entry format here, so it gives no entry.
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
    // A truncated entry is never whole.
    if (entry.truncated)
        return false;
    // Stored as sent: the Content-Length counts the encoded bytes too.
    if (entry.contentLength && entry.bodyLength < *entry.contentLength)
        return false;
    // A response other than 206 with enough bytes counts as whole.
    if (entry.status != 206)
        return true;
    // A partial response is whole only when its range is the whole resource.
    const auto& range = entry.contentRange;
    // For example, complete length 1000 with range 0 to 999 and at least 1000 bytes stored is
    // whole. A complete length of 0 is refused before last is compared with 0 - 1.
    return range && range->completeLength && *range->completeLength != 0 && range->first == 0 &&
           range->last == *range->completeLength - 1 && entry.bodyLength >= *range->completeLength;
}

bool IsPictureEntry(const WebCacheEntry& entry, const ByteSource& file)
{
    // Only 2xx responses qualify.
    if (entry.status < 200 || entry.status > 299 || !HoldsWholeBody(entry))
        return false;
    const auto encoding = ContentDecoding::EncodingOf(entry.contentEncoding);
    if (encoding == ContentDecoding::Encoding::Unsupported)
        return false;
    // sizeof counts the array's terminating zero, which the comparison leaves out.
    constexpr std::size_t signatureBytes = sizeof MAinModule::PngSignature - 1;
    std::array<unsigned char, signatureBytes> signature;
    std::memcpy(signature.data(), MAinModule::PngSignature, signatureBytes);
    // Most compressed bodies are pages and scripts, and their first bytes
    // say so far more cheaply than decoding them would.
    if (ContentDecoding::CompareStart(encoding, file, entry.bodyOffset, entry.bodyLength, signature) ==
        StartVerdict::Differs)
        return false;
    // Only as many bytes as the signature are decoded. A shorter body gives a shorter start and so
    // fails.
    const std::vector<unsigned char> start =
        ContentDecoding::DecodedPrefix(encoding, file, entry.bodyOffset, entry.bodyLength, signatureBytes);
    return start.size() == signatureBytes && std::equal(start.begin(), start.end(), signature.begin());
}

namespace {

// The record's entry as its file holds it now, with the file open.
struct OpenEntry {
    BufferedEntryFile file;
    WebCacheEntry entry;
};

std::optional<OpenEntry> Reopen(const ImageRecord& record, std::string* why)
{
    // why may be null. The returned std::nullopt converts to an empty std::optional<OpenEntry>.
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
    // ENOENT means the browser has removed the file since the search. Any other failure is
    // reported as unreadable.
    if (!open.file.IsOpen())
        return fail(error == ENOENT ? "the entry is no longer in the cache" : "the entry cannot be read");
    auto entry = ReadBrowserCacheEntry(record.Kind, open.file);
    // The browser may have reused the file for another response since.
    if (!entry || entry->address != record.Address)
        return fail("the entry has changed since the search");
    open.entry = std::move(*entry);
    return open;
}

// Complete gives true. Every other status gives false and, when why is given, a reason; statuses
// without their own text fall to the generic one.
bool Explain(ContentDecoding::DecodeStatus status, std::string* why)
{
    if (status == ContentDecoding::DecodeStatus::Complete)
        return true;
    if (why) {
        switch (status) {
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

// The body of an entry kept inside the cache's own files, found again by its id.
bool ReadStoredBody(const ImageRecord& record, std::uint64_t maxBytes, const ContentDecoding::Sink& sink,
                    std::string* why)
{
    bool found = false;
    bool changed = false;
    auto status = ContentDecoding::DecodeStatus::ReadFailed;
    // The visitor returns false after the first entry it is given. It decodes only when that
    // entry's address still matches.
    const StoredEntryVisit visit = [&](const StoredEntry& stored) {
        found = true;
        // The browser may have reused the place for another response since.
        if (stored.entry.address != record.Address) {
            changed = true;
            return false;
        }
        status = ContentDecoding::Decode(ContentDecoding::EncodingOf(stored.entry.contentEncoding), stored.body,
                                         stored.entry.bodyOffset, stored.entry.bodyLength, maxBytes, sink);
        return false;
    };
    // Any store other than Blockfile is read as SQLite; file-backed records never reach here.
    if (record.Store == EntryStore::Blockfile)
        WithBlockfileEntry(record.FolderPath, record.FileName, visit);
    else
        WithSqliteEntry(record.FolderPath, record.FileName, visit);
    // If no entry was visited, the status stays ReadFailed, but this branch reports the entry as
    // gone instead.
    if (!found || changed) {
        if (why)
            *why = found ? "the entry has changed since the search" : "the entry is no longer in the cache";
        return false;
    }
    return Explain(status, why);
}

} // namespace

bool ReadRecordBody(const ImageRecord& record, std::uint64_t maxBytes,
                    const std::function<bool(std::span<const unsigned char>)>& sink, std::string* why)
{
    // Wine records also go through Reopen, which refuses them with a reason.
    if (record.Kind != CacheKind::Wine && record.Store != EntryStore::File)
        return ReadStoredBody(record, maxBytes, sink, why);
    auto open = Reopen(record, why);
    if (!open)
        return false;
    const auto encoding = ContentDecoding::EncodingOf(open->entry.contentEncoding);
    return Explain(ContentDecoding::Decode(encoding, open->file, open->entry.bodyOffset, open->entry.bodyLength,
                                           maxBytes, sink),
                   why);
}

std::optional<std::vector<unsigned char>> RecordBodyBytes(const ImageRecord& record, std::uint64_t maxBytes,
                                                          std::string* why)
{
    std::vector<unsigned char> bytes;
    // The size is reserved only for an unencoded body, whose stored size is its decoded size,
    // capped at maxBytes.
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
    // Any status but Complete, including TooLarge, discards the bytes already gathered.
    if (status != ContentDecoding::DecodeStatus::Complete)
        return std::nullopt;
    return bytes;
}

std::optional<std::uint64_t> RecordBodySize(const ImageRecord& record)
{
    if (record.Kind == CacheKind::Wine)
        return std::nullopt;
    // An unencoded body's size is known without reading it.
    if (record.ContentEncoding.empty())
        return record.StoredBytes;
    std::uint64_t size = 0;
    // An encoded body is decoded in full just to count its bytes, up to MaxDecodedBodyBytes. A
    // larger body makes the read fail and gives no size.
    const bool read = ReadRecordBody(record, MaxDecodedBodyBytes, [&size](std::span<const unsigned char> piece) {
        size += piece.size();
        return true;
    });
    return read ? std::optional<std::uint64_t>(size) : std::nullopt;
}
