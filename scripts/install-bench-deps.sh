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

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-bench-deps: all ${#packages[@]} packages present."
    exit 0
fi

echo "install-bench-deps: about to install ${#missing[@]} package(s): ${missing[*]}"

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo > /dev/null 2>&1; then
    sudo=(sudo)
else
    echo "install-bench-deps: not root and no sudo; install these as root: ${missing[*]}" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "install-bench-deps: done."
