#!/usr/bin/env bash
# Installs what only CI's outside checks need, from Debian 12's archive, beyond what
# install-deps.sh installs for building and testing: Ardour 7.3 for scripts/check-daw.sh
# (its headless Lua session tool, its VST3 scanner and its dummy backend; without the
# recommended packages: about 65 packages, 28 MB to download). Idempotent: when everything
# is present it only checks and exits. Uses sudo when not run as root.
set -euo pipefail

packages=(
    # the DAW the plug-ins are tried in (scripts/check-daw.sh)
    ardour
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-ci-deps: all ${#packages[@]} packages present."
    exit 0
fi

echo "install-ci-deps: about to install ${#missing[@]} package(s): ${missing[*]}"

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo > /dev/null 2>&1; then
    sudo=(sudo)
else
    echo "install-ci-deps: not root and no sudo; install these as root: ${missing[*]}" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "install-ci-deps: done."
