# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Sourced: install_missing PACKAGE... installs those of Debian's packages that
# are not installed yet (as root, or through sudo). A package named with a
# trailing "?" is installed where the release has one by that name
# (jack-example-tools: Debian 13 on, where jackd2 no longer brings JACK's
# tools).

# installed PACKAGE: true when it is.
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# known PACKAGE: the archive, as last read, has it.
known() { [ -n "$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p' | grep -v '(none)')" ]; }

install_missing() {
    local missing=() optional=() p
    for p in "$@"; do
        case $p in
        *\?) installed "${p%\?}" || optional+=("${p%\?}") ;;
        *) installed "$p" || missing+=("$p") ;;
        esac
    done
    local wanted=("${missing[@]}")
    for p in "${optional[@]}"; do known "$p" && wanted+=("$p"); done
    [ ${#wanted[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" != 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Vantrel needs these Debian packages, which only root may install:"
            echo "    ${wanted[*]}"
            echo "Install them as root (su -c 'apt-get install ${wanted[*]}'), or install sudo, then run this again."
            exit 1
        fi
        sudo=(sudo)
    fi
    echo "Installing: ${wanted[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # What the release has is known now.
    wanted=("${missing[@]}")
    for p in "${optional[@]}"; do known "$p" && wanted+=("$p"); done
    [ ${#wanted[@]} -eq 0 ] && return 0
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${wanted[@]}" >/dev/null
}
