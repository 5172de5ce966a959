#pragma once
// Names made from a web address: what the list shows for a browser's cache
// entry, and the file name its picture is exported under.

#include <string>
#include <string_view>

// The parts of an address that names are made from.
struct AddressParts {
    std::string_view host;     // without user information and port
    std::string_view path;     // from the first '/' after the host; may be empty
    std::string_view query;    // after '?', without it
    bool hasQuery = false;
};
AddressParts SplitAddress(std::string_view address);

// The last segment of the path, its percent-encoding undone as
// ExportNameOfAddress undoes it, with "?" and the query (as sent) when there
// is one; the host when the path is empty or ends in '/'. Never empty (the
// whole address when nothing else is there).
std::string ListNameOfAddress(std::string_view address);

// Longest exported name, in bytes.
inline constexpr std::size_t MaxExportNameBytes = 200;

// The file name an entry's picture is saved under: the last path segment
// (no query), its percent-encoding undone when that gives valid UTF-8, any
// extension replaced by the picture's own (".png" unless told otherwise; or
// added); the host and that extension when the path ends in '/'. Characters that a file name cannot hold here or on
// the file systems pictures are often copied to ('/', '\\', ':', '*', '?',
// '"', '<', '>', '|') and control characters become '_', as does a leading
// '.'; at most MaxExportNameBytes bytes, never cutting a UTF-8 character.
std::string ExportNameOfAddress(std::string_view address, std::string_view extension = ".png");
