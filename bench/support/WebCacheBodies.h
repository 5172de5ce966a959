#pragma once
// What the benches' fixture browser caches are made of: the same reproducible
// random numbers, text bodies that read like a page's, bodies sent
// content-encoded, and a Firefox cache written a batch of entries at a time.

#include "FirefoxCacheFixture.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace webcache {

using Bytes = std::vector<unsigned char>;

// The next number (24 bits) of a linear congruential sequence: the same on
// every platform and standard library, so every run makes the same caches.
std::uint32_t NextRandom(std::uint32_t& state);

// head followed by random bytes up to size.
Bytes RandomTail(Bytes head, std::size_t size, std::uint32_t seed);

// open, then repeated followed by a running number as often as fits, then
// close: about size bytes of text that compresses as markup does.
Bytes Text(const std::string& open, const std::string& repeated, const std::string& close, std::size_t size,
           int seed);

// How a body is sent.
enum class Encoding : std::uint8_t { None, Gzip, Brotli, Zstd };

// The Content-Encoding header's value; "" for None.
const char* EncodingName(Encoding encoding);

// The body as sent in that encoding.
Bytes Encoded(Encoding encoding, const Bytes& body);

// The bodies of a fixture cache, each made and encoded once and shared by
// every entry that uses it: encoding thousands of bodies one by one would
// take minutes. plain(sort, variant) makes a body before any encoding; sort
// and variant are the caller's to number.
class BodyPool {
public:
    explicit BodyPool(std::function<Bytes(int sort, int variant)> plain) : plain_(std::move(plain)) {}

    const Bytes& Body(int sort, int variant, Encoding encoding);

private:
    std::function<Bytes(int, int)> plain_;
    std::map<std::tuple<int, int, Encoding>, Bytes> bodies_;
};

// Writes entries 0 to count - 1, each made by entryOf(i), into a Firefox
// cache2 folder a batch at a time (the entries of a whole cache would take
// hundreds of MiB at once). False on failure.
bool WriteFirefoxEntries(const std::string& cache2Folder, int count,
                         const std::function<firefoxfixture::Entry(int)>& entryOf);

} // namespace webcache
