#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Installs what Vantrel needs from Debian's archive (as root, or through
# sudo) and builds it into build/. Usage: scripts/setup.sh [run|test|stage]
# (stage: a headless box, built and installed without Qt).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config libjack-jackd2-dev jackd2 "jack-example-tools?" libpipewire-0.3-dev)
desktop=ON
if [ "${1:-run}" = stage ]; then
    desktop=OFF
else
    packages+=(qt6-base-dev qt6-svg-dev fonts-dejavu-core)
fi
if [ "${1:-run}" = test ]; then
    packages+=(libgtest-dev libbenchmark-dev util-linux procps clang libclang-rt-dev xvfb xauth xdotool openbox trayer valgrind systemd file pipewire pipewire-jack pipewire-bin wireplumber dbus weston qt6-wayland imagemagick appstream man-db iproute2 at-spi2-core python3-pyatspi x11-apps x11-utils)
fi

. scripts/packages.sh
install_missing "${packages[@]}"

# The tests are configured whenever their packages are there, so running and
# testing share one build.
tests=ON
installed libgtest-dev && installed libbenchmark-dev || tests=OFF
# Quietly: the build's own lines are shown only if it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
build() {
    if ! "$@" >"$log" 2>&1; then
        tail -40 "$log"
        echo "The build failed: $*"
        exit 1
    fi
}
echo "Building Vantrel in build/ ..."
build cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_DESKTOP=$desktop -DVANTREL_TESTS=$tests -DVANTREL_BENCH=$tests
if [ "${1:-run}" = test ]; then
    build cmake --build build -j"$(nproc)"
else
    # The program brings along everything that installs with it.
    build cmake --build build -j"$(nproc)" --target vantrel
fi
