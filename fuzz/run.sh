#!/usr/bin/env bash
# Builds a fuzz target with clang 14 (libFuzzer, ASan, UBSan) in build-fuzz/
# and runs it for the given number of seconds. Targets are the fuzz_<name>
# executables that fuzz/*.cmake add; the corpus of target preview is
# seeded from PngSuite (../shared/pngsuite, when present), those of the other
# kinds of picture (jpeg, gif, webp, avif, svg, icon, bmp) from the shared
# sample's pictures of their kind, that of thumbnail from all of them, any
# from the files in fuzz/seeds/<name>/ when that folder exists, and a
# dictionary fuzz/<name>.dict is used when present.
#
#   fuzz/run.sh [target] [seconds] [extra libFuzzer options...]
#   fuzz/run.sh 600            (the preview target, as before)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=preview
if [ $# -gt 0 ] && ! [[ $1 =~ ^[0-9]+$ ]]; then
    target=$1
    shift
fi
seconds=${1:-60}
shift || true
build=${GLINTROVE_FUZZ_BUILD:-$root/build-fuzz}
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGLINTROVE_FUZZ=ON -DGLINTROVE_TESTS=OFF -DGLINTROVE_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target "fuzz_$target" -j "$(nproc)"

corpus=$build/fuzz-corpus/$target
artifacts=$build/fuzz-artifacts/$target/
mkdir -p "$corpus" "$artifacts"
if [ "$target" = preview ] && [ -d "$root/../shared/pngsuite" ]; then
    cp -n "$root"/../shared/pngsuite/*.png "$corpus"/ 2>/dev/null || true
fi
# The decoders of other kinds are seeded from the shared sample's pictures of their kind.
declare -A extensions=([jpeg]=jpg [gif]=gif [webp]=webp [avif]=avif [svg]=svg [icon]=ico [bmp]=bmp)
pictures=$root/../shared/picture-kinds-sample/pictures
if [ -n "${extensions[$target]:-}" ] && [ -d "$pictures" ]; then
    cp -n "$pictures"/*."${extensions[$target]}" "$corpus"/ 2>/dev/null || true
fi
# The thumbnails take every kind: the whole sample.
if [ "$target" = thumbnail ] && [ -d "$pictures" ]; then
    cp -n "$pictures"/* "$corpus"/ 2>/dev/null || true
fi
if [ -d "$root/fuzz/seeds/$target" ]; then
    cp -n "$root/fuzz/seeds/$target"/* "$corpus"/ 2>/dev/null || true
fi
dict=()
if [ -f "$root/fuzz/$target.dict" ]; then
    dict=(-dict="$root/fuzz/$target.dict")
fi
# librsvg, GLib and the libraries under them keep caches for the life of the
# process (types, fonts): not leaks of ours.
export LSAN_OPTIONS="suppressions=$root/fuzz/lsan.supp:print_suppressions=0"
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    "${dict[@]}" -artifact_prefix="$artifacts" -print_final_stats=1 "$@" "$corpus"
