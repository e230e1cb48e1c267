# shellcheck shell=bash
# Shared by the install scripts (sourced, not run): which of Debian's packages are missing,
# how to become root for apt-get, and the whole install of a plain package list.

# missing_packages PKG...: sets the array `missing` to those not installed.
missing_packages() {
    missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
}

# root_command: sets the array `sudo` to the prefix that runs apt-get as root (empty as root,
# sudo otherwise); fails when there is neither.
root_command() {
    if [ "$(id -u)" -eq 0 ]; then
        sudo=()
    elif command -v sudo >/dev/null 2>&1; then
        sudo=(sudo)
    else
        return 1
    fi
}

# install_packages NAME PKG...: installs the missing ones without recommended packages;
# when everything is present it only checks. NAME starts each message.
install_packages() {
    local name="$1"
    shift
    missing_packages "$@"
    if [ ${#missing[@]} -eq 0 ]; then
        echo "$name: all $# packages present."
        return 0
    fi
    echo "$name: about to install ${#missing[@]} package(s): ${missing[*]}"
    if ! root_command; then
        echo "$name: not root and no sudo; install these as root: ${missing[*]}" >&2
        return 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get update -q
    "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
    echo "$name: done."
}
