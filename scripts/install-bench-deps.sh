#!/usr/bin/env bash
# Installs what the benchmarks need beyond scripts/install-deps.sh, from Debian 12's archive:
# Google Benchmark and the peers they are measured against (libsamplerate, zita-resampler,
# Rubber Band). Only for builds with TARNWICK_BUILD_BENCHMARKS=ON (the `bench` and `werror`
# presets); the build, the demo and the tests need none of it. Idempotent: when everything
# is present it only checks and exits. Uses sudo when not run as root.
set -euo pipefail

packages=(
    # the benchmark library
    libbenchmark-dev
    # the peers (benchmarks only)
    libsamplerate0-dev libzita-resampler-dev librubberband-dev
)

source "$(dirname "$0")/apt-packages.sh"
install_packages install-bench-deps "${packages[@]}"
