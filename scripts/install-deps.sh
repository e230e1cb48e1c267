#!/usr/bin/env bash
# Installs every system package Orvane Tarnwick needs to build and test, from Debian 12's
# archive (the benchmarks' own: scripts/install-bench-deps.sh). Idempotent: when everything
# is present it only checks and exits. Uses sudo when not run as root.
set -euo pipefail

packages=(
    # toolchain
    g++ make cmake pkg-config
    # the framework (JUCE 7.0.5 modules, CMake support, juceaide and the LV2 helper)
    juce-modules-source
    # system libraries the framework's modules and our codecs use
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxinerama-dev
    libxrandr-dev libxcursor-dev libgl-dev libcurl4-gnutls-dev libgtk-3-dev
    libflac-dev libvorbis-dev libogg-dev
    # code-health checks (scripts/check-health.sh): format, static analysis, their scripts
    clang-format-14 clang-tidy-14 python3
    # sanitizer and fuzzing builds: clang 14 with its runtimes (libFuzzer too) and symbolizer
    clang-14 libclang-rt-14-dev llvm-14
    # the spectral engine's transforms (FFTW, single precision, linked statically) and vector math
    libfftw3-dev libxsimd-dev
    # tests (the benchmarks and their peers: scripts/install-bench-deps.sh)
    libgtest-dev libgmock-dev
    # the editor's typeface, and a display server for editor and standalone tests
    fonts-dejavu-core xvfb xauth
    # LV2 validation and inspection
    lv2-dev lilv-utils sordi
    # JACK: its headers for the standalone program's JACK support (the program loads libjack
    # when it runs), and a JACK server with its tools for the standalone's JACK test
    libjack-jackd2-dev jackd2
    # driving and looking at the standalone program's window in its test
    x11-utils x11-apps xdotool imagemagick
)

source "$(dirname "$0")/apt-packages.sh"
install_packages install-deps "${packages[@]}"
