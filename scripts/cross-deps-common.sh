# Shared by the cross-builds' dependency scripts (build-windows-deps.sh, build-arm-deps.sh):
# pinned Debian source packages (resolve, fetch), FFTW built from Debian's source package, and
# xsimd's headers and CMake package copied into a cross prefix. Sourced, not run. The caller
# sets `name` (its messages' prefix) before sourcing.

# FFTW 3, the same Debian revision for every cross target.
fftw_pin="fftw3=3.3.10-1"

fail() { echo "$name: $*" >&2; exit 1; }

# The revision to fetch for one pin (package=revision): the pinned one when the archive has it;
# otherwise the archive's current one with a warning, or an error with TARNWICK_STRICT_PINS=1.
resolve() {
    local package="${1%%=*}" pinned="${1#*=}" offered
    offered="$(apt-cache showsrc "$package" 2> /dev/null | awk '/^Version:/ { print $2 }')"
    [ -n "$offered" ] || fail "no source package $package: is deb-src enabled and apt-get update run? (scripts/install-windows-deps.sh or scripts/install-arm-deps.sh)"
    if grep -qxF "$pinned" <<< "$offered"; then
        echo "$pinned"
        return
    fi
    local current
    current="$(head -n 1 <<< "$offered")"
    [ "${TARNWICK_STRICT_PINS:-0}" = "1" ] && fail "$package $pinned is not offered by the archive (it has: $(tr '\n' ' ' <<< "$offered"))"
    echo "$name: WARNING: $package $pinned is no longer offered; using $current" >&2
    echo "$current"
}

# Fetches and unpacks one source package (package=revision, Debian's patches applied) into
# folder $2; prints its source folder.
fetch() {
    local source="$1" into="$2" package="${1%%=*}"
    mkdir -p "$into"
    (cd "$into" && apt-get source -q "$source" > "$into/$package.log" 2>&1) \
        || { cat "$into/$package.log" >&2; fail "apt-get source $source failed"; }
    local folder
    folder="$(find "$into" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)"
    [ -n "$folder" ] || fail "apt-get source $source unpacked nothing"
    echo "$folder"
}

# Cross-builds FFTW in single precision, static only, into a prefix (library, headers,
# fftw3f.pc), as Debian builds it: its own configure with Debian's optimisation level rather
# than FFTW's own choice of compiler flags, the planner's threads library beside it.
# Usage: build_fftw SOURCE BUILD PREFIX HOST-TRIPLE CFLAGS [configure options, e.g. SIMD]...
build_fftw() {
    local src="$1" build="$2" prefix="$3" host="$4" cflags="$5"
    shift 5
    mkdir -p "$build"
    (cd "$build" && "$src/configure" --build=x86_64-linux-gnu --host="$host" --prefix="$prefix" \
        --enable-single --enable-threads --disable-shared --enable-static --disable-fortran --disable-doc \
        "$@" CFLAGS="$cflags" > "$build/configure.log" 2>&1) \
        || { tail -30 "$build/configure.log"; fail "FFTW's configure failed ($build/configure.log)"; }
    make -C "$build" -j"$jobs" > "$build/make.log" 2>&1 || { tail -30 "$build/make.log"; fail "FFTW failed to build ($build/make.log)"; }
    make -C "$build" install > "$build/install.log" 2>&1 || { tail -30 "$build/install.log"; fail "FFTW failed to install"; }
    rm -f "$prefix"/lib/libfftw3f*.la
    [ -f "$prefix/lib/libfftw3f.a" ] && [ -f "$prefix/lib/pkgconfig/fftw3f.pc" ] || fail "FFTW installed no libfftw3f.a or fftw3f.pc in $prefix"
}

# The number of FFTW codelets built for one instruction set (e.g. sse2, avx, neon) in a prefix.
fftw_codelets() {
    local nm="$1" prefix="$2" set="$3"
    "$nm" "$prefix/lib/libfftw3f.a" 2> /dev/null | grep -cE " T _?fftwf_codelet_.*_${set}\$" || true
}

# xsimd is header-only and the same on every architecture: Debian's headers and CMake package
# (libxsimd-dev) are copied into the prefix, so a cross build finds them there through
# find_package(xsimd CONFIG) without seeing the build host's /usr/include. The package computes
# its prefix four folders up from its own, as from /usr/lib/<triplet>/cmake/xsimd: hence
# PREFIX/xsimd/lib/cmake/xsimd, a place CMake searches on every platform.
copy_xsimd() {
    local prefix="$1" config
    config="$(dirname "$(dpkg -L libxsimd-dev 2> /dev/null | grep -m1 '/cmake/xsimd/xsimdConfig.cmake$')")"
    [ -d /usr/include/xsimd ] && [ -f "$config/xsimdConfig.cmake" ] || fail "xsimd is missing (libxsimd-dev; the install script installs it)"
    mkdir -p "$prefix/include" "$prefix/xsimd/lib/cmake/xsimd"
    rm -rf "$prefix/include/xsimd"
    cp -r /usr/include/xsimd "$prefix/include/"
    cp "$config"/xsimd*.cmake "$prefix/xsimd/lib/cmake/xsimd/"
}

# A complete prefix records the pinned revisions, a digest of the build scripts and
# its own path, so that a changed pin or recipe, or a moved clone, rebuilds it.
recipe_digest() {
    cat "$@" | sha256sum | cut -c1-16
}
