#pragma once
// The key under which Chromium caches a response, in all three of its cache
// formats: the bare address in older caches; today
// "<credentials>/<upload id>/" before it, and, when the cache is split by
// site, "_dk_<top-frame site> <frame site> " between the two
// ("1/0/_dk_http://a.test http://a.test http://a.test/x.png").

#include <string_view>

// The address within a key; empty when a split key holds none (no space
// after "_dk_", or nothing after the last one).
std::string_view AddressOfChromiumCacheKey(std::string_view key);
