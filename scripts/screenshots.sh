#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Renders the icon's open menu and each dialog to PNG files in docs/, from a
# real window under an X server of its own, with a private JACK server whose
# example clients give the MIDI Configure dialog devices to list; then the
# dialogs and the keyboard focus again in a dark palette and in a
# high-contrast one, as a desktop's theme gives them (through qt6ct).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh run
. scripts/packages.sh
install_missing xvfb xdotool imagemagick qt6ct
exec tests/support/private_shm.sh bash scripts/screenshots-inner.sh
