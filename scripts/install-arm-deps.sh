#!/usr/bin/env bash
# Installs what the 64-bit ARM check (scripts/check-arm.sh) needs, from Debian 12's archive:
# the aarch64-linux-gnu cross compiler with its C and C++ libraries, qemu-user, GoogleTest's
# sources, xsimd and the source package tools; and enables Debian's source archive (deb-src),
# from which the check takes FFTW. No arm64 packages are installed (the machine's package
# architectures stay as they are): the target's libraries come with the cross compiler, FFTW
# and GoogleTest are cross-built (scripts/build-arm-deps.sh). Idempotent: when everything is
# present it only checks and exits. Uses sudo when not run as root. The Linux build's own
# packages come from install-deps.sh.
set -euo pipefail

packages=(
    # the cross compiler, its binutils and the target's C and C++ libraries
    g++-aarch64-linux-gnu
    # running the target's programs
    qemu-user file
    # GoogleTest's sources (/usr/src/googletest) and xsimd's headers, both built for the target
    googletest libxsimd-dev
    # unpacking FFTW's source package and building it
    dpkg-dev cmake make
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
    echo "install-arm-deps: all ${#packages[@]} packages present, source archive enabled."
    exit 0
fi

if ! root_command; then
    echo "install-arm-deps: not root and no sudo; as root, install: ${missing[*]}" >&2
    [ $need_sources -eq 1 ] && echo "install-arm-deps: and write $sources_file with:" >&2 && echo "$sources_text" >&2
    exit 1
fi

if [ $need_sources -eq 1 ]; then
    echo "install-arm-deps: enabling Debian's source archive in $sources_file"
    echo "$sources_text" | "${sudo[@]}" tee "$sources_file" > /dev/null
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
if [ ${#missing[@]} -gt 0 ]; then
    echo "install-arm-deps: about to install ${#missing[@]} package(s): ${missing[*]}"
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
echo "install-arm-deps: done."
