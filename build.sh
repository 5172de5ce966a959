#!/usr/bin/env bash
# Installs what is missing from Debian's packages, builds, then runs the
# program (./build.sh run) or every test (./build.sh test).
set -euo pipefail
cd "$(dirname "$0")"

packages=(cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins libpng-dev zlib1g-dev libbrotli-dev libzstd-dev libsqlite3-dev libgtest-dev help2man
          libjpeg62-turbo-dev libgif-dev libwebp-dev libavif-dev librsvg2-dev)
# Testing also wants the validators the tests run (desktop files, the Debian
# package) and clang for CI's second build (.ci/run).
test_packages=(appstream desktop-file-utils lintian clang-14)

install_missing() {
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Both commands configure build/ alike, so that the second builds only what
# the first did not. Warnings are errors in both: this script installs the
# compiler the code is checked with, so none is unforeseen here (a user's own
# cmake build leaves them off).
build() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLINTROVE_WERROR=ON >/dev/null
    cmake --build build -j "$(nproc)"
}

case "${1:-}" in
run)
    install_missing
    build
    if [ -z "${WINEPREFIX:-}" ] && [ ! -f "$HOME/.wine/user.reg" ]; then
        build/tools/glintrove-sample-prefix build/sample-prefix >/dev/null
        export WINEPREFIX="$PWD/build/sample-prefix"
        echo "No Wine prefix found: using the sample prefix in $WINEPREFIX"
    fi
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display: glintrove needs one. The command-line tool works without: build/cli/glintrove-cli --help"
        exec build/cli/glintrove-cli list
    fi
    exec build/ui/glintrove
    ;;
test)
    packages+=("${test_packages[@]}")
    install_missing
    build
    cd build
    exec ctest --output-on-failure -j "$(nproc)" --timeout 600
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
