#include "PictureEntry.h"

#include "BlockfileCache.h"
#include "BufferedEntryFile.h"
#include "ContentDecoding.h"
#include "FirefoxCacheEntry.h"
#include "MAinModule.h"
#include "PictureSniff.h"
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

namespace {

// How much of a body the search decodes first when the kinds' rules look further.
constexpr std::size_t kFirstLookBytes = 64;

} // namespace

std::optional<PictureKind> EntryPictureKind(const WebCacheEntry& entry, const ByteSource& file, PictureKinds kinds,
                                            CacheSkips* skips)
{
    if (entry.status < 200 || entry.status > 299 || !HoldsWholeBody(entry) || kinds.Empty())
        return std::nullopt;
    const auto encoding = ContentDecoding::EncodingOf(entry.contentEncoding);
    if (encoding == ContentDecoding::Encoding::Unsupported)
        return std::nullopt;
    // Most compressed bodies are pages and scripts, and their first bytes
    // say so far more cheaply than decoding them would.
    const std::vector<std::string_view> leads = LeadingBytesOf(kinds);
    const ContentDecoding::StartTest couldStart = [kinds](std::span<const unsigned char> known) {
        return CouldStartAs(kinds, known);
    };
    if (ContentDecoding::CompareStartAny(encoding, file, entry.bodyOffset, entry.bodyLength, leads, couldStart) ==
        StartVerdict::Differs)
        return std::nullopt;
    // Without its decoder a body cannot be looked at: the user hears of it.
    if (std::string problem; !ContentDecoding::DecoderLoaded(encoding, &problem)) {
        if (skips)
            skips->CountUndecoded(problem);
        return std::nullopt;
    }
    // A first short look tells most bodies apart (a page, a script, data);
    // only a body that may still be a picture of kinds is read as far as
    // their rules look (an SVG's first element may lie 4 KiB in).
    const std::size_t wanted = SniffBytesFor(kinds);
    std::vector<unsigned char> start = ContentDecoding::DecodedPrefix(encoding, file, entry.bodyOffset, entry.bodyLength,
                                                                      std::min(wanted, kFirstLookBytes));
    if (start.size() < wanted && start.size() == kFirstLookBytes) {
        if (!CouldStartAs(kinds, start))
            return std::nullopt;
        start = ContentDecoding::DecodedPrefix(encoding, file, entry.bodyOffset, entry.bodyLength, wanted);
    }
    if (encoding == ContentDecoding::Encoding::Identity)
        return PictureKindOf(start, entry.bodyLength, kinds);
    // The rules that check offsets against the body's size need its decoded
    // size, which only decoding it all tells: the rare body that starts like
    // an icon, a bitmap or an AVIF pays for it.
    const auto kind = PictureKindOf(start, MaxDecodedBodyBytes, kinds);
    if (!kind || *kind == PictureKind::Png || *kind == PictureKind::Jpeg || *kind == PictureKind::Gif ||
        *kind == PictureKind::Webp || *kind == PictureKind::Svg)
        return kind;
    const auto size = ContentDecoding::DecodedSize(encoding, file, entry.bodyOffset, entry.bodyLength, MaxDecodedBodyBytes);
    return size ? PictureKindOf(start, *size, PictureKinds::Of(*kind)) : std::nullopt;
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

// The search listed only bodies that start as a picture of the record's kind
// does: one that no longer does (emptied, cut short, another response) has
// changed since. The first bytes are checked as they come, so that such a
// body stops early; the whole rule, which may need the body's size, at the end.
class KindWatch {
public:
    explicit KindWatch(PictureKind kind) : kind_(kind), leads_(LeadingBytesOf(PictureKinds::Of(kind))) {}

    bool Take(std::span<const unsigned char> piece)
    {
        total_ += piece.size();
        const std::size_t want = SniffBytesFor(PictureKinds::Of(kind_));
        if (start_.size() < want) {
            start_.insert(start_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(
                                                                         std::min(piece.size(), want - start_.size())));
            differs_ = std::none_of(leads_.begin(), leads_.end(), [this](std::string_view lead) {
                const std::size_t n = std::min(lead.size(), start_.size());
                return std::memcmp(start_.data(), lead.data(), n) == 0;
            });
        }
        return !differs_;
    }
    bool Matched() const { return !differs_ && PictureKindOf(start_, total_, PictureKinds::Of(kind_)) == kind_; }
    bool Differs() const { return differs_; }

private:
    PictureKind kind_;
    std::vector<std::string_view> leads_;
    std::vector<unsigned char> start_;
    std::uint64_t total_ = 0;
    bool differs_ = false;
};

} // namespace

bool ReadRecordBody(const ImageRecord& record, std::uint64_t maxBytes,
                    const std::function<bool(std::span<const unsigned char>)>& sink, std::string* why)
{
    KindWatch signature(record.Picture);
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
