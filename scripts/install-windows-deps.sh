#!/usr/bin/env bash
# Installs what the Windows cross-build and its checks need, from Debian 12's archive: the
# MinGW-w64 toolchain (posix threads), MinGW's zlib, xsimd, the resource tools, Wine and the
# source package tools; and enables Debian's source archive (deb-src), from which the build
# takes libpng, libjpeg-turbo and FFTW. Idempotent: when everything is present it only checks
# and exits. Uses sudo when not run as root. The Linux build's own packages come from
# install-deps.sh.
set -euo pipefail

packages=(
    # the cross toolchain, MinGW's zlib and the resource compiler's helpers
    gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-tools libz-mingw-w64-dev
    # xsimd's headers, copied into the cross prefix
    libxsimd-dev
    # unpacking the codec source packages and building them
    dpkg-dev cmake make
    # reading back the files' resources
    icoutils
    # running the Windows files, on a display server of their own
    wine wine64 xvfb xauth x11-utils xdotool imagemagick
)

sources_file=/etc/apt/sources.list.d/tarnwick-src.sources
sources_text="Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg"

need_sources=0
if ! grep -rqsE "^(Types:.*deb-src|deb-src )" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    need_sources=1
fi

source "$(dirname "$0")/apt-packages.sh"
missing_packages "${packages[@]}"

if [ ${#missing[@]} -eq 0 ] && [ $need_sources -eq 0 ]; then
    echo "install-windows-deps: all ${#packages[@]} packages present, source archive enabled."
    exit 0
fi

if ! root_command; then
    echo "install-windows-deps: not root and no sudo; as root, install: ${missing[*]}" >&2
    [ $need_sources -eq 1 ] && echo "install-windows-deps: and write $sources_file with:" >&2 && echo "$sources_text" >&2
    exit 1
fi

if [ $need_sources -eq 1 ]; then
    echo "install-windows-deps: enabling Debian's source archive in $sources_file"
    echo "$sources_text" | "${sudo[@]}" tee "$sources_file" > /dev/null
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
    echo "install-windows-deps: about to install ${#missing[@]} package(s): ${missing[*]}"
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
echo "install-windows-deps: done."
