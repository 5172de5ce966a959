#pragma once
// The parts of Chromium's blockfile cache that name entries: the `index`
// file's header (magic 0xC103CAC3, version 2.0, 2.1 or 3.0, the table's
// length at offset 28; the table of one cache address a bucket follows it)
// and the ids the search gives entries, their addresses in hex.

#include "ByteSource.h"

#include <cstdint>
#include <optional>
#include <string>

inline constexpr std::uint64_t kBlockfileIndexHeaderBytes = 368;

// 8 lower-case hex digits of an entry's address ("a0010015").
std::string BlockfileEntryId(std::uint32_t address);

// The address an id names: exactly 8 lower-case hex digits, as
// BlockfileEntryId writes; no value otherwise.
std::optional<std::uint32_t> BlockfileAddressOfId(const std::string& id);

// The index's table length, after its header and size are checked (a power
// of two, the whole table within the file); 0 with *why on failure.
std::uint32_t BlockfileTableLength(const ByteSource& index, std::string* why);
