#!/usr/bin/env bash
# Cross-builds the libraries the Windows build needs and no MinGW package provides, as static
# libraries into build-windows/deps/prefix, from Debian's own source packages at the
# revisions pinned below, with Debian's patches applied:
#  - libpng and libjpeg-turbo, the image codecs of the framework (Debian's framework leaves
#    its bundled copies out); zlib is MinGW's own (libz-mingw-w64-dev);
#  - FFTW 3 in single precision with its SSE2 and AVX codelets (chosen at run time by the
#    processor the plug-in runs on), with fftw3f.pc for pkg-config
#    (cmake/toolchains/mingw-w64-x86_64.cmake points PKG_CONFIG_LIBDIR there);
# and copies xsimd's headers and CMake package (header-only, libxsimd-dev) into the prefix.
# Runs once: a complete prefix records what it holds in prefix/VERSIONS and is reused while
# the pins and the recipe are unchanged.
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
name=build-windows-deps
source "$root/scripts/cross-deps-common.sh"

pins=(
    "libpng1.6=1.6.39-2+deb12u5"
    "libjpeg-turbo=1:2.1.5-2"
    "$fftw_pin"
)

deps="$root/build-windows/deps"
prefix="$deps/prefix"
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"
mingw_zlib=/usr/x86_64-w64-mingw32/lib/libz.a

[ -f "$mingw_zlib" ] || fail "MinGW's zlib is missing (run scripts/install-windows-deps.sh)"
command -v x86_64-w64-mingw32-gcc-posix > /dev/null || fail "the MinGW toolchain is missing (run scripts/install-windows-deps.sh)"
command -v dpkg-source > /dev/null || fail "dpkg-source is missing (run scripts/install-windows-deps.sh)"

wanted=""
for pin in "${pins[@]}"; do
    wanted+="${pin%%=*}=$(resolve "$pin")"$'\n'
done
wanted+="recipe=$(recipe_digest "$root/scripts/build-windows-deps.sh" "$root/scripts/cross-deps-common.sh")"
# The .pc files name the prefix by its path: a moved clone builds its prefix anew.
wanted+=$'\n'"prefix=$prefix"

if [ -f "$prefix/VERSIONS" ] && [ "$(cat "$prefix/VERSIONS")" = "$wanted" ]; then
    echo "$name: codecs and FFTW present in $prefix:" $(cat "$prefix/VERSIONS")
    exit 0
fi

rm -rf "$deps"
mkdir -p "$deps/src" "$prefix/lib" "$prefix/include"
# The shipped builds' optimisation, for the codecs as for our own code.
common=(-G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release
        -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_INSTALL_PREFIX="$prefix")

png_source="$(sed -n 1p <<< "$wanted")"
jpeg_source="$(sed -n 2p <<< "$wanted")"

echo "build-windows-deps: libpng ($png_source)"
png_src="$(fetch "$png_source" "$deps/src")"
cmake -S "$png_src" -B "$deps/build/png" "${common[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY="$mingw_zlib" -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include > "$deps/build-png.log"
cmake --build "$deps/build/png" -j"$jobs" > "$deps/build-png.log" 2>&1 || { tail -30 "$deps/build-png.log"; fail "libpng failed to build"; }
cmake --install "$deps/build/png" > /dev/null

echo "build-windows-deps: libjpeg-turbo ($jpeg_source), without SIMD"
jpeg_src="$(fetch "$jpeg_source" "$deps/src")"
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

fftw_source="$(sed -n 3p <<< "$wanted")"
echo "$name: FFTW ($fftw_source), single precision, SSE2 and AVX codelets"
fftw_src="$(fetch "$fftw_source" "$deps/src")"
# GCC cannot realign the stack for 32-byte AVX data on 64-bit Windows, whose unwinding rules
# forbid it: the assembler writes every aligned vector move as an unaligned one (as fast on
# aligned data), so no AVX code can fault on a stack slot that is only 16-byte aligned.
# FFTW's own aligned allocator, as its Windows builds use (MinGW has no posix_memalign).
build_fftw "$fftw_src" "$deps/build/fftw" "$prefix" x86_64-w64-mingw32 "-O2 -Wa,-muse-unaligned-vector-move" \
    CC=x86_64-w64-mingw32-gcc-posix --enable-sse2 --enable-avx --with-our-malloc
for set in sse2 avx; do
    [ "$(fftw_codelets x86_64-w64-mingw32-nm "$prefix" "$set")" -gt 0 ] || fail "FFTW was built without its $set codelets"
done
copy_xsimd "$prefix"

printf '%s' "$wanted" > "$prefix/VERSIONS"
echo "build-windows-deps: done:" $(cat "$prefix/VERSIONS")
