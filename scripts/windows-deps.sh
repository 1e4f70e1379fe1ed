#!/usr/bin/env bash
# windows-deps.sh [BUILD_FOLDER]: cross-builds static Windows libraries of
# libsodium, libcurl and libarchive from Debian's source packages, with
# pkg-config files, and links BUILD_FOLDER/deps/prefix (default
# build-windows) to them. Debian ships no Windows builds of them; zlib it does
# (libz-mingw-w64-dev). The libraries are built once per version and kept in
# the user's cache folder, so a new checkout or a new build folder on the same
# machine finds them there.
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath -m "${1:-build-windows}")
jobs=${JOBS:-$(nproc)}
host=x86_64-w64-mingw32
mingw_root=/usr/$host
cache="${XDG_CACHE_HOME:-$HOME/.cache}/kavrin/windows-deps"
mkdir -p "$cache" "$build/deps"

# What bookworm carries now: a version pinned here would vanish from the
# archive at its next point release. apt-get checks each file against the
# signed source index, and dpkg-source checks them against the .dsc again.
packages=(libsodium curl libarchive)

suite=bookworm

# The Debian archive that the machine's own apt set-up names for that suite's
# main component, so that a machine behind a mirror of its own keeps using it;
# Debian's own address when it names none (another release, no Debian source).
# Read from the source entries themselves, so it works before apt's first update.
archive=$(apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE) $(COMPONENT)' 2>/dev/null |
  awk -v suite="$suite" '$2 == suite && $3 == "main" { print $1; exit }')
archive=${archive:-http://deb.debian.org/debian/}

# A private source list and state, so the machine's own apt set-up is left alone.
index="$cache/index"
mkdir -p "$index/lists/partial" "$index/cache/archives/partial"
cat >"$index/debian.sources" <<SOURCES
Types: deb-src
URIs: $archive
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
apt=(apt-get -qq -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$index"
  -o "Dir::State::Lists=$index/lists" -o "Dir::Cache=$index/cache")
# As root, apt would hand the downloads to its own user, who cannot write
# into root's cache folder.
[ "$(id -u)" -eq 0 ] && apt+=(-o APT::Sandbox::User=root)

use_prefix() { ln -sfn "$1" "$build/deps/prefix"; }

# One build at a time per machine: two checkouts asking at once share it.
exec 9>"$cache/lock"
flock 9
# A source that cannot be reached is only a warning to apt: --error-on=any
# makes it a failure, so that the libraries built before are kept.
if ! "${apt[@]}" --error-on=any update; then
  # Without the archive, libraries built before still serve.
  kept=$(ls -d "$cache"/*/prefix/.kavrin-deps 2>/dev/null | head -n 1 || true)
  if [ -n "$kept" ]; then
    echo "windows-deps.sh: no source index; keeping the libraries built before" >&2
    use_prefix "$(dirname "$kept")"
    exit 0
  fi
  exit 1
fi
# The source files of those versions and this script's own hash name the
# build, so a new version or a change of build options builds again.
wanted="$("${apt[@]}" source --print-uris "${packages[@]}" | awk '{print $2}' | sort
  sha256sum <"$0" | cut -d' ' -f1)"
key=$(printf '%s' "$wanted" | sha256sum | cut -c1-16)
prefix="$cache/$key/prefix"
stamp="$prefix/.kavrin-deps"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
  use_prefix "$prefix"
  exit 0
fi
echo "Building static Windows libraries of ${packages[*]}"
# Builds of other versions are of no further use.
find "$cache" -mindepth 1 -maxdepth 1 -type d ! -name index -exec rm -rf {} +
deps="$cache/$key/work"
mkdir -p "$deps/sources" "$deps/logs"
(cd "$deps/sources" && "${apt[@]}" source --download-only "${packages[@]}")
# dpkg-source checks each file against the .dsc and applies Debian's patches.
# It cannot check the .dsc signatures without the maintainers' keyring and
# says so; apt has checked the .dsc itself against the signed index.
for dsc in "$deps/sources"/*.dsc; do
  if ! (cd "$deps/sources" && dpkg-source -x "$dsc") >"$deps/logs/unpack.log" 2>&1; then
    cat "$deps/logs/unpack.log" >&2
    exit 1
  fi
done
source_of() { ls -d "$deps/sources/$1"-*/; }

cat >"$deps/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $host-gcc-posix)
set(CMAKE_RC_COMPILER $host-windres)
set(CMAKE_FIND_ROOT_PATH $mingw_root $prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF
# -O2 without debug information, as Debian builds them, and quicker to build
# than CMake's -O3.
cmake_configure=(cmake -G Ninja --toolchain "$deps/toolchain.cmake" -DCMAKE_BUILD_TYPE=Release
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG"
  "-DCMAKE_INSTALL_PREFIX=$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -Wno-dev)
# The import library libz.dll.a sits beside libz.a; a static program wants the
# latter. Whether zlib needs ZLIB_WINAPI is a test that runs a program, which a
# cross build cannot (CMake crashes trying): Debian's mingw zlib does not.
zlib=(-DZLIB_INCLUDE_DIR=$mingw_root/include -DZLIB_LIBRARY=$mingw_root/lib/libz.a
  -DZLIB_WINAPI=OFF -DZLIB_WINAPI_WITH_LIB=$mingw_root/lib/libz.a)

build_sodium() {
  local source
  source=$(source_of libsodium)
  # The source package carries no generated configure script.
  (cd "$source" && autoreconf -i -f)
  mkdir -p "$deps/libsodium" && cd "$deps/libsodium"
  "$source/configure" --host=$host CC=$host-gcc-posix CFLAGS=-O2 --prefix="$prefix" \
    --disable-shared --enable-static --disable-dependency-tracking
  make -j "$jobs" -C src/libsodium install
  make install-pkgconfigDATA
  # Windows headers declare the functions as DLL imports unless told otherwise.
  sed -i 's/^Cflags: .*/& -DSODIUM_STATIC/' "$prefix/lib/pkgconfig/libsodium.pc"
}

# HTTP and HTTPS only, with proxies (SOCKS too) and redirects; Schannel TLS,
# which verifies against the Windows certificate store.
build_curl() {
  mkdir -p "$deps/curl" && cd "$deps/curl"
  "${cmake_configure[@]}" -S "$(source_of curl)" -B . \
    -DBUILD_CURL_EXE=OFF -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF \
    -DHTTP_ONLY=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF -DCURL_USE_LIBPSL=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_UNIX_SOCKETS=OFF
  ninja -j "$jobs" install
  # curl's own file lists the compiler's run-time libraries among its needs
  # and leaves out the static define; what the library needs of Windows is
  # Winsock, the certificate store and the system's cryptography.
  sed -i -e 's/^Libs: .*/Libs: -L${libdir} -lcurl/' \
    -e 's/^Libs.private: .*/Libs.private: -lws2_32 -lcrypt32 -lbcrypt -ladvapi32/' \
    -e 's/^Cflags: .*/& -DCURL_STATICLIB/' "$prefix/lib/pkgconfig/libcurl.pc"
}

# Only what ZIP extraction needs: the library itself with zlib's deflate.
build_archive() {
  mkdir -p "$deps/libarchive" && cd "$deps/libarchive"
  "${cmake_configure[@]}" -S "$(source_of libarchive)" -B . "${zlib[@]}" \
    -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF -DENABLE_INSTALL=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=OFF \
    -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_ZLIB=ON -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF \
    -DENABLE_PCREPOSIX=OFF -DENABLE_LIBGCC=OFF -DENABLE_XATTR=OFF -DENABLE_ACL=OFF -DENABLE_ICONV=OFF \
    -DPOSIX_REGEX_LIB=NONE
  # The static library alone: the project builds a DLL of the same sources too.
  ninja -j "$jobs" archive_static
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig"
  cp libarchive/libarchive_static.a "$prefix/lib/libarchive.a"
  cp "$(source_of libarchive)"/libarchive/archive{,_entry}.h "$prefix/include/"
  cp build/pkgconfig/libarchive.pc "$prefix/lib/pkgconfig/"
}

# The three build side by side: their configure steps are mostly serial.
libraries=(sodium curl archive)
pids=()
for library in "${libraries[@]}"; do
  (build_$library) >"$deps/logs/$library.log" 2>&1 &
  pids+=("$!")
done
failed=0
for i in "${!libraries[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "windows-deps.sh: building lib${libraries[$i]} failed; the end of its log:" >&2
    tail -n 40 "$deps/logs/${libraries[$i]}.log" >&2
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "$wanted" >"$stamp"
# The sources and build trees took several times the room of the libraries.
rm -rf "$deps"
use_prefix "$prefix"
