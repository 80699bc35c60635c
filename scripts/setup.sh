#!/bin/bash
# Installs what Vantrel needs from Debian's archive (as root, or through
# sudo) and builds it into build/. Usage: scripts/setup.sh [run|test]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config libjack-jackd2-dev jackd2 qt6-base-dev fonts-dejavu-core)
if [ "${1:-run}" = test ]; then
    packages+=(libgtest-dev libbenchmark-dev util-linux clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests are configured whenever their packages are there, so running and
# testing share one build.
tests=ON
for p in libgtest-dev libbenchmark-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || tests=OFF
done
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANTREL_TESTS=$tests -DVANTREL_BENCH=$tests >/dev/null
if [ "${1:-run}" = test ]; then
    cmake --build build -j"$(nproc)"
else
    cmake --build build -j"$(nproc)" --target vantrel
fi
