#pragma once
// A small Wine prefix with a web cache to try the program on: a user.reg that
// names the cache, the C: drive link, and a cache whose Content.IE5 folder
// holds PNG pictures of several kinds as *.bin files, one file that is no
// PNG, and decoys where the search does not look.

#include <string>
#include <string_view>
#include <vector>

namespace sampleprefix {

// The cache root as the sample's registry names it.
inline constexpr std::string_view CacheValue =
    "C:\\users\\sample\\AppData\\Local\\Microsoft\\Windows\\Temporary Internet Files";

// One file of the sample's cache.
struct SampleFile {
    std::string folder;  // below the cache root, '/'-separated ("Content.IE5/0KXR4ZTM")
    std::string name;
    bool png;            // a PNG picture (else other data)
    bool searched;       // in a folder that the search walks
};

// Every file the sample's cache holds, in the order a search lists the
// searched ones.
std::vector<SampleFile> Files();

// A value as Wine's registry files quote it: backslashes and double quotes
// escaped, characters outside printable ASCII as \x escapes of UTF-16 units.
std::string QuoteRegString(std::string_view utf8);

// The text of a user.reg whose Shell Folders key holds "Cache"=cacheValue.
std::string UserRegText(std::string_view cacheValue);

// Writes the sample prefix into dir. An earlier sample there is replaced as a
// whole; a folder that holds anything else is left alone and refused. The
// new content is made beside dir first, so a failure leaves dir as it was.
// False with *error on failure.
bool Write(const std::string& dir, std::string* error = nullptr);

} // namespace sampleprefix
