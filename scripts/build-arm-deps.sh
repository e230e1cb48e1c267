#!/usr/bin/env bash
# Cross-builds what the 64-bit ARM build of the DSP core and its tests needs, as static
# libraries into build-arm/deps/prefix, with Debian's aarch64-linux-gnu cross compiler:
#  - FFTW 3 in single precision with its NEON codelets, from Debian's source package at the
#    revision pinned in scripts/cross-deps-common.sh (Debian's patches applied), with
#    fftw3f.pc for pkg-config (cmake/toolchains/aarch64-linux-gnu.cmake points
#    PKG_CONFIG_LIBDIR there);
#  - GoogleTest, from the sources Debian ships with libgtest-dev (/usr/src/googletest, the
#    same version as the build host's);
# and copies xsimd's headers and CMake package (header-only, libxsimd-dev) into the prefix.
# The build host's packages are never mixed in: no arm64 packages are installed, so nothing
# here changes the machine's package architectures. Runs once: a complete prefix records what
# it holds in prefix/VERSIONS and is reused while the pins and the recipe are unchanged.
# A pinned revision that the archive no longer offers is handled as in
# scripts/build-windows-deps.sh (TARNWICK_STRICT_PINS=1 makes it an error).
# Needs scripts/install-arm-deps.sh (cross compiler, dpkg-dev, deb-src enabled).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
jobs="${TARNWICK_JOBS:-$(nproc 2>/dev/null || echo 2)}"
name=build-arm-deps
source "$root/scripts/cross-deps-common.sh"

deps="$root/build-arm/deps"
prefix="$deps/prefix"
toolchain="$root/cmake/toolchains/aarch64-linux-gnu.cmake"
gtest_src=/usr/src/googletest

command -v aarch64-linux-gnu-g++ > /dev/null || fail "the aarch64 cross compiler is missing (run scripts/install-arm-deps.sh)"
command -v dpkg-source > /dev/null || fail "dpkg-source is missing (run scripts/install-arm-deps.sh)"
[ -f "$gtest_src/CMakeLists.txt" ] || fail "GoogleTest's sources are missing in $gtest_src (run scripts/install-arm-deps.sh)"

gtest_version="$(dpkg-query -W -f='${Version}' googletest 2> /dev/null)" || fail "the googletest package is not installed (run scripts/install-arm-deps.sh)"
wanted="fftw3=$(resolve "$fftw_pin")"$'\n'
wanted+="googletest=$gtest_version"$'\n'
wanted+="recipe=$(recipe_digest "$root/scripts/build-arm-deps.sh" "$root/scripts/cross-deps-common.sh" "$toolchain")"
# The .pc files name the prefix by its path: a moved clone builds its prefix anew.
wanted+=$'\n'"prefix=$prefix"

if [ -f "$prefix/VERSIONS" ] && [ "$(cat "$prefix/VERSIONS")" = "$wanted" ]; then
    echo "$name: FFTW and GoogleTest present in $prefix:" $(cat "$prefix/VERSIONS")
    exit 0
fi

rm -rf "$deps"
mkdir -p "$deps/src" "$prefix/lib" "$prefix/include"

fftw_source="$(sed -n 1p <<< "$wanted")"
echo "$name: FFTW ($fftw_source), single precision, NEON codelets"
fftw_src="$(fetch "$fftw_source" "$deps/src")"
# As Debian builds it for arm64: NEON codelets, and the system clock as the planner's timer.
# Position-independent, for shared modules as well as programs.
build_fftw "$fftw_src" "$deps/build/fftw" "$prefix" aarch64-linux-gnu "-O2" \
    --enable-neon --with-slow-timer --with-pic
[ "$(fftw_codelets aarch64-linux-gnu-nm "$prefix" neon)" -gt 0 ] || fail "FFTW was built without its NEON codelets"

echo "$name: GoogleTest ($gtest_version, $gtest_src)"
cmake -S "$gtest_src" -B "$deps/build/gtest" -G "Unix Makefiles" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=OFF > "$deps/build-gtest.log" 2>&1 \
    || { tail -30 "$deps/build-gtest.log"; fail "GoogleTest's configure failed"; }
cmake --build "$deps/build/gtest" -j"$jobs" >> "$deps/build-gtest.log" 2>&1 || { tail -30 "$deps/build-gtest.log"; fail "GoogleTest failed to build"; }
cmake --install "$deps/build/gtest" > /dev/null

copy_xsimd "$prefix"

printf '%s' "$wanted" > "$prefix/VERSIONS"
echo "$name: done:" $(cat "$prefix/VERSIONS")
