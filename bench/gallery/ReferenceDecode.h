#pragma once
// The reference of bench_gallery: what showing each picture once would cost,
// every record's picture decoded at full size, one after another on one
// thread, its bytes read from the cache as the preview reads them.

#include "MAinModule.h"

#include <vector>

namespace gallerybench {

struct DecodeTally {
    int decoded = 0;
    int failed = 0;  // unreadable or not decoded
};

DecodeTally DecodeEachFully(const std::vector<ImageRecord>& records);

} // namespace gallerybench
