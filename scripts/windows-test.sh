#!/usr/bin/env bash
# Builds the Windows program with mingw-w64 and runs its tests under Wine, in
# build-windows (the "windows" preset), after the static Windows libraries it
# links (scripts/windows-deps.sh). Installs the cross compiler, Wine and the
# tools of the library builds when they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine wine64 googletest nlohmann-json3-dev \
  libasio-dev cmake ninja-build pkg-config make dpkg-dev debian-archive-keyring \
  libz-mingw-w64-dev autoconf automake libtool

JOBS="${JOBS:-$(nproc)}" scripts/windows-deps.sh build-windows

cmake --preset windows
cmake --build --preset windows -j "${JOBS:-$(nproc)}"
status=0
(cd build-windows && ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300) || status=$?
# The Wine server of the build's prefix would linger a few seconds; end it now.
WINEPREFIX="$PWD/build-windows/wine" wineserver -k 2>/dev/null || true
exit "$status"
