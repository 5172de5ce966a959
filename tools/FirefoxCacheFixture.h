#pragma once
// Writes entry files of Firefox's disk cache (metadata versions 1 to 4) and
// whole cache2 folders, for tests, benchmarks and fuzzing seeds. The offsets
// of the fields are exposed, so a test can damage exactly the one it means to.

#include "FixtureBytes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace firefoxfixture {

inline constexpr std::uint32_t ChunkBytes = 256u * 1024u;
inline constexpr const char* PartitionTag = "O^partitionKey=%28http%2C127.0.0.1%29,";

// The key Firefox files an address under: its tags (each ending in ','),
// ':', the address.
std::string Key(const std::string& address, const std::string& tags = PartitionTag);

// A response head as Firefox keeps it: the status line and the headers, one
// a line (CR LF). No Content-Encoding line when contentEncoding is empty.
std::string ResponseHead(const std::string& contentType, const std::string& contentEncoding = "",
                         const std::string& statusLine = "HTTP/1.1 200 OK");

struct Entry {
    std::uint32_t version = 3;  // 2 and later write a flags word, 4 and later the trailer
    std::string key = Key("http://127.0.0.1:8802/img/a.png");
    std::vector<unsigned char> body;
    std::string responseHead = ResponseHead("image/png");  // empty: no response-head element
    std::string altData;  // the alt-data element's value, e.g. "1;12,javascript/moz-script"; empty: none
    std::uint32_t lastFetched = 1797129507;  // Unix seconds
    // Written before response-head, as Firefox writes its other elements.
    std::vector<std::pair<std::string, std::string>> elements = {{"request-method", "GET"}};
    std::uint32_t trailer = 4;  // the word between the last element and the size, version 4 on
};

// Where the parts of built bytes are, as offsets from their start.
struct Layout {
    std::size_t metadata = 0;     // the metadata's hash (the body's size N)
    std::size_t version = 0;      // the header's first word
    std::size_t lastFetched = 0;
    std::size_t keySize = 0;
    std::size_t key = 0;          // the key's first byte; its NUL is at key + key size
    std::size_t elements = 0;     // the first element's name
    std::size_t elementsEnd = 0;  // just past the last element's NUL
    std::size_t size = 0;         // the whole; the body's size is at size - 4
};

// The bytes of the entry file; *layout (when given) says where each part is.
std::vector<unsigned char> Build(const Entry& entry, Layout* layout = nullptr);

// The bytes that follow a body of bodySize bytes that the caller provides
// some other way (entry.body is not used): metadata, trailer and size, as
// the last bytes of the file. The layout's offsets count from the tail's start.
std::vector<unsigned char> BuildTail(const Entry& entry, std::uint32_t bodySize, Layout* layout = nullptr);

// The name Firefox gives an entry's file: the SHA-1 of its key, 40
// upper-case hex digits.
std::string EntryFileName(std::string_view key);

// Writes each entry as cache2Folder/entries/<EntryFileName(key)>, making the
// folders as needed; false on failure.
bool WriteCache(const std::string& cache2Folder, const std::vector<Entry>& entries);

// A big-endian store into built bytes, for damaging a field.
void PutU32(std::vector<unsigned char>& bytes, std::size_t at, std::uint32_t value);

using fixturebytes::WriteFile;

} // namespace firefoxfixture
