#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Renders the icon's open menu and each dialog to PNG files in docs/, from a
# real window under Xvfb, with a private JACK server whose example clients
# give the MIDI Configure dialog devices to list.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
. scripts/packages.sh
install_missing xvfb xauth xdotool imagemagick qt6ct
exec tests/support/private_shm.sh xvfb-run -a -s "-screen 0 800x600x24" bash scripts/screenshots-inner.sh
