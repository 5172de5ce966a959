#pragma once
// Keeps one entry on one line: the command-line tool's output is read by
// scripts line by line and field by tab.

#include <string>
#include <string_view>

namespace cli {

// The text with a backslash as "\\", a tab as "\t", a line feed as "\n", a
// carriage return as "\r" and every other control byte (0x00-0x1F, 0x7F) as
// "\xHH" (upper-case hex). Other bytes, UTF-8 included, are kept as they are,
// so a name without those characters prints exactly as it is.
std::string EscapeForLine(std::string_view text);

} // namespace cli
