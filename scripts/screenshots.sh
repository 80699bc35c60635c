#!/bin/bash
# Renders the icon's open menu and each dialog to PNG files in docs/, from a
# real window under Xvfb, with a private JACK server whose example clients
# give the MIDI Configure dialog devices to list.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
missing=()
for p in xvfb xauth xdotool imagemagick; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" = 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
exec tests/support/private_shm.sh xvfb-run -a -s "-screen 0 800x600x24" bash scripts/screenshots-inner.sh
