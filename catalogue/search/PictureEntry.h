#pragma once
// One entry of a browser's cache as the search, the preview and the export
// see it: read from its file, judged a picture or not, its body decoded.

#include "ByteSource.h"
#include "CacheKind.h"
#include "CacheSkips.h"
#include "PictureKind.h"
#include "WebCacheEntry.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct ImageRecord;

// No decoded body larger than this is produced: as much as the preview's
// bitmap may take, far beyond any picture a page shows.
inline constexpr std::uint64_t MaxDecodedBodyBytes = std::uint64_t{256} * 1024 * 1024;

// The entry a file of a Firefox or Chromium cache holds; no value when it is
// damaged, half-written or of a version not understood.
std::optional<WebCacheEntry> ReadBrowserCacheEntry(CacheKind kind, const ByteSource& file);

// True when the stored body is the whole response: not marked truncated by
// the browser, not shorter than the response's own Content-Length (counted as
// stored, before decoding: a download cut off mid-way), and, for a partial
// response (206), with a Content-Range that covers the whole resource
// ("bytes 0-<N-1>/<N>") and all N bytes stored.
bool HoldsWholeBody(const WebCacheEntry& entry);

// The kind among kinds of the picture the entry holds: a 2xx response that
// HoldsWholeBody and whose body, once its Content-Encoding is undone, starts
// as a picture of that kind does (PictureKindOf). Decodes no more of the body
// than the kinds' rules look at (eight bytes for PNG alone), but for the
// decoded size of a compressed body that starts like an icon, a bitmap or an
// AVIF. A body whose decoder's library cannot be loaded is counted in skips
// (when given).
std::optional<PictureKind> EntryPictureKind(const WebCacheEntry& entry, const ByteSource& file, PictureKinds kinds,
                                            CacheSkips* skips = nullptr);

// True when the entry holds a PNG picture.
inline bool IsPictureEntry(const WebCacheEntry& entry, const ByteSource& file, CacheSkips* skips = nullptr)
{
    return EntryPictureKind(entry, file, DefaultPictureKinds, skips).has_value();
}

// The decoded body of a browser-cache record, read afresh from its file, in
// pieces. False, with *why, when the entry has vanished or changed since the
// search (another address; a body that no longer starts as a picture of the
// record's kind; for a blockfile or SQLite entry, a stored size other than the
// search's, or a body that reads otherwise a second time, as one rewritten
// while it was read does), cannot be decoded, is larger than maxBytes, or
// sink asked to stop. Pieces handed on before a failure are not the body.
bool ReadRecordBody(const ImageRecord& record, std::uint64_t maxBytes,
                    const std::function<bool(std::span<const unsigned char>)>& sink, std::string* why = nullptr);

// The same, whole, in memory.
std::optional<std::vector<unsigned char>> RecordBodyBytes(const ImageRecord& record, std::uint64_t maxBytes,
                                                          std::string* why = nullptr);

// The entry's decoded body, read from its file; no value when it cannot be
// read or decoded within maxBytes.
std::optional<std::vector<unsigned char>> EntryBody(const WebCacheEntry& entry, const ByteSource& file,
                                                    std::uint64_t maxBytes);

// The decoded body's size in bytes (the stored size when nothing was
// encoded); no value when it cannot be decoded.
std::optional<std::uint64_t> RecordBodySize(const ImageRecord& record);
