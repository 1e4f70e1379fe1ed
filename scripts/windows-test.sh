#!/usr/bin/env bash
# Builds the Windows program with mingw-w64 and runs its tests under Wine, in
# build-windows (the "windows" preset), after the static Windows libraries it
# links (scripts/windows-deps.sh) and Microsoft's WebView2 SDK at a pinned
# version (scripts/nuget-package.sh; where the .NET SDK is missing,
# KAVRIN_WEBVIEW2_SDK may name an unpacked package folder instead). Installs
# the cross compiler, Wine and the tools of the library builds when they are
# missing.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh g++-mingw-w64-x86-64-posix wine wine64 googletest nlohmann-json3-dev \
  libasio-dev cmake ninja-build pkg-config make dpkg-dev debian-archive-keyring \
  libz-mingw-w64-dev autoconf automake libtool python3

JOBS="${JOBS:-$(nproc)}" scripts/windows-deps.sh build-windows
# Libraries built anew under another name leave CMake's cache of an earlier
# configure pointing at the old ones: configure afresh then.
cache=build-windows/CMakeCache.txt
if [ -f "$cache" ] && ! grep -q "$(readlink -f build-windows/deps/prefix)" "$cache"; then
  rm "$cache"
fi

# The WebView2 SDK: headers for the build, WebView2Loader.dll beside the program.
webview2_version=1.0.4314.35
webview2_sha512='cOaiVqP3BmQHMnxGpZzANM22tUXgycrisyJHjIGNzIaMsm8iXj7Kx+ceYg+RbYwJtzT009qfcFTocvVLY+ekMw=='
webview2_sdk=$(scripts/nuget-package.sh Microsoft.Web.WebView2 "$webview2_version" "$webview2_sha512" KAVRIN_WEBVIEW2_SDK)
# The Windows SDK's headers, against which a test checks our WinRT declarations.
windows_sdk=$(scripts/nuget-package.sh Microsoft.Windows.SDK.CPP 10.0.26100.9457 \
  '/a5F/u7SsHhxxUrEhLG+9FTnT/CC7JpkCAGWDfi2LTppKktfBxdW85coVnwoxYyLZ1H0xq+RYWhMsOBBC6/4Ww==' \
  KAVRIN_WINDOWS_SDK_CPP)

cmake --preset windows -DKAVRIN_WEBVIEW2_SDK="$webview2_sdk" -DKAVRIN_WINDOWS_SDK_CPP="$windows_sdk"
cmake --build --preset windows -j "${JOBS:-$(nproc)}"
status=0
(cd build-windows && ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 300) || status=$?
# The Wine server of the build's prefix would linger a few seconds; end it now.
WINEPREFIX="$PWD/build-windows/wine" wineserver -k 2>/dev/null || true
exit "$status"
