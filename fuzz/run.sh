#!/usr/bin/env bash
# Builds the preview fuzzer with clang 14 (libFuzzer, ASan, UBSan) in
# build-fuzz/ and runs it for the given number of seconds on a corpus seeded
# from PngSuite (../shared/pngsuite, when present).
#
#   fuzz/run.sh [seconds] [extra libFuzzer options...]
set -euo pipefail
seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build=${GLINTROVE_FUZZ_BUILD:-$root/build-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGLINTROVE_FUZZ=ON -DGLINTROVE_TESTS=OFF -DGLINTROVE_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target fuzz_preview -j "$(nproc)"

corpus=$build/fuzz-corpus/preview
artifacts=$build/fuzz-artifacts/
mkdir -p "$corpus" "$artifacts"
if [ -d "$root/../shared/pngsuite" ]; then
    cp -n "$root"/../shared/pngsuite/*.png "$corpus"/ 2>/dev/null || true
fi
exec "$build/fuzz/fuzz_preview" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -dict="$root/fuzz/png.dict" -artifact_prefix="$artifacts" -print_final_stats=1 "$@" "$corpus"
