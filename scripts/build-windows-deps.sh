#!/usr/bin/env bash
# Cross-builds the image codecs the framework needs on Windows (Debian's framework leaves its
# bundled copies out and no MinGW packages exist) as static libraries into
# build-windows/deps/prefix: libpng and libjpeg-turbo, from Debian's own source packages at
# the revisions pinned below, with Debian's patches applied. zlib is MinGW's own
# (libz-mingw-w64-dev). Runs once: a complete prefix records what it holds in
# prefix/VERSIONS and is reused while the pins are unchanged.
#
# A pinned revision that the archive no longer offers (a stable update replaces it) is
# replaced by the archive's current revision of the package, with a warning, so a point
# release never stops the build; the revision used is recorded in prefix/VERSIONS and
# printed. Set TARNWICK_STRICT_PINS=1 to fail instead.
# Needs scripts/install-windows-deps.sh (toolchain, dpkg-dev, deb-src enabled).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
jobs="${TARNWICK_JOBS:-$(nproc 2>/dev/null || echo 2)}"

pins=(
    "libpng1.6=1.6.39-2+deb12u5"
    "libjpeg-turbo=1:2.1.5-2"
)

deps="$root/build-windows/deps"
prefix="$deps/prefix"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
mingw_zlib=/usr/x86_64-w64-mingw32/lib/libz.a

fail() { echo "build-windows-deps: $*" >&2; exit 1; }
[ -f "$mingw_zlib" ] || fail "MinGW's zlib is missing (run scripts/install-windows-deps.sh)"
command -v x86_64-w64-mingw32-gcc-posix > /dev/null || fail "the MinGW toolchain is missing (run scripts/install-windows-deps.sh)"
command -v dpkg-source > /dev/null || fail "dpkg-source is missing (run scripts/install-windows-deps.sh)"

# The revision to fetch for one pin: the pinned one when the archive has it.
resolve() {
    local package="${1%%=*}" pinned="${1#*=}" offered
    offered="$(apt-cache showsrc "$package" 2> /dev/null | awk '/^Version:/ { print $2 }')"
    [ -n "$offered" ] || fail "no source package $package: is deb-src enabled and apt-get update run? (scripts/install-windows-deps.sh)"
    if grep -qxF "$pinned" <<< "$offered"; then
        echo "$pinned"
        return
    fi
    local current
    current="$(head -n 1 <<< "$offered")"
    [ "${TARNWICK_STRICT_PINS:-0}" = "1" ] && fail "$package $pinned is not offered by the archive (it has: $(tr '\n' ' ' <<< "$offered"))"
    echo "build-windows-deps: WARNING: $package $pinned is no longer offered; using $current" >&2
    echo "$current"
}

wanted=""
for pin in "${pins[@]}"; do
    wanted+="${pin%%=*}=$(resolve "$pin")"$'\n'
done

if [ -f "$prefix/VERSIONS" ] && [ "$(cat "$prefix/VERSIONS")" = "${wanted%$'\n'}" ]; then
    echo "build-windows-deps: codecs present in $prefix:" $(cat "$prefix/VERSIONS")
    exit 0
fi

rm -rf "$deps"
mkdir -p "$deps/src" "$prefix/lib" "$prefix/include"
# The shipped builds' optimisation, for the codecs as for our own code.
common=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$prefix")

# Fetches and unpacks one source package (patches applied); prints its source folder.
fetch() {
    local source="$1" package="${1%%=*}"
    (cd "$deps/src" && apt-get source -q "$source" > "$deps/src/$package.log" 2>&1) \
        || { cat "$deps/src/$package.log" >&2; fail "apt-get source $source failed"; }
    local folder
    folder="$(find "$deps/src" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)"
    [ -n "$folder" ] || fail "apt-get source $source unpacked nothing"
    echo "$folder"
}

png_source="$(sed -n 1p <<< "$wanted")"
jpeg_source="$(sed -n 2p <<< "$wanted")"

echo "build-windows-deps: libpng ($png_source)"
png_src="$(fetch "$png_source")"
cmake -S "$png_src" -B "$deps/build/png" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$mingw_zlib" -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include > "$deps/build-png.log"
cmake --build "$deps/build/png" -j"$jobs" > "$deps/build-png.log" 2>&1 || { tail -30 "$deps/build-png.log"; fail "libpng failed to build"; }
cmake --install "$deps/build/png" > /dev/null

echo "build-windows-deps: libjpeg-turbo ($jpeg_source), without SIMD"
jpeg_src="$(fetch "$jpeg_source")"
cmake -S "$jpeg_src" -B "$deps/build/jpeg" "${common[@]}" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF > "$deps/build-jpeg.log"
cmake --build "$deps/build/jpeg" -j"$jobs" --target jpeg-static > "$deps/build-jpeg.log" 2>&1 || { tail -30 "$deps/build-jpeg.log"; fail "libjpeg-turbo failed to build"; }
cp "$deps/build/jpeg/libjpeg.a" "$prefix/lib/"
cp "$deps/build/jpeg/jconfig.h" "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$prefix/include/"
# The framework's JPEG code reads the library's internal declarations (JPEG_INTERNALS).
cp "$jpeg_src/jpegint.h" "$prefix/include/"
# Windows' own headers (rpcndr.h) declare boolean as unsigned char too; the framework reads
# jpeglib.h in a namespace after windows.h, where the library's typedef must still be made.
sed -i 's|^#ifndef __RPCNDR_H__ .*$|#if 1 /* always: the framework reads this header inside a namespace */|' "$prefix/include/jconfig.h"
grep -q "^#if 1 /\* always" "$prefix/include/jconfig.h" || fail "jconfig.h has no boolean guard to lift"

printf '%s' "${wanted%$'\n'}" > "$prefix/VERSIONS"
echo "build-windows-deps: done:" $(cat "$prefix/VERSIONS")
