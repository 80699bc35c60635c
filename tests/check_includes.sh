#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# The system's own code (lib/, app/, res/) includes only the platform's
# public headers (windows.h, mmsystem.h), its own headers and the C library:
# never a layer of the platform, a Linux, JACK or Qt header.
set -eu
cd "$1"
allowed='"(windows\.h|mmsystem\.h|vantlib\.h|vantrel\.h|resource\.h|vantrel_icon\.xpm)"|<(string|strings|stdint|stddef|stdio|stdlib|cstdint|cstdio|cstdlib|cstring|map|string|vector)\.?h?>'
bad=$(grep -Hn '^#include' lib/*.cpp lib/*.h app/*.cpp app/*.h app/dialogs/*.cpp res/vantrel_rc.cpp | grep -vE "#include $allowed" || true)
if [ -n "$bad" ]; then
    echo "includes outside the platform's public headers:"
    echo "$bad"
    exit 1
fi
echo "the system's code includes only windows.h, mmsystem.h and its own headers"
