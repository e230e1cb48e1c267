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

source "$(dirname "$0")/apt-packages.sh"
install_packages install-ci-deps "${packages[@]}"
