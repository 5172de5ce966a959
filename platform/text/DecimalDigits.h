#pragma once
// A number written in plain decimal digits, as protocols and file names
// write counts and sizes.

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The value of text when it is one or more ASCII digits and nothing else (no
// sign, no blank, no "0x") and fits 64 bits; no value otherwise.
std::optional<std::uint64_t> ParseDecimalDigits(std::string_view text);

} // namespace platform
