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

# Every layer includes only downward. From the bottom: the kernel stand-ins
# (platform/kernel) and the resources (res); the windowing layer
# (platform/user) and the MIDI service (midi), each on the kernel; the front
# ends (platform/frontend, then its desktop module); the program's main()
# (program), above them all. A header is known by the folder it lives in.
layer_of() { # folder of a source or header, relative to the tree
    case "$1" in
    platform | platform/kernel | res) echo 0 ;;
    platform/user | midi) echo 1 ;;
    platform/frontend) echo 2 ;;
    platform/frontend/desktop) echo 3 ;;
    program) echo 4 ;;
    *) echo 9 ;;
    esac
}
# The folder a quoted include of FILE names: a path below platform/ (or
# generated/, made from res/ at build time) or a name found beside FILE, in
# midi/, in res/ or in platform/ itself; "?" for one found nowhere, which
# counts as above everything.
folder_of() { # includer's folder, included name
    local dir=$1 name=$2 place
    case "$name" in
    generated/*) echo res; return ;; # made from res/ at build time
    */*) [ -e "platform/$name" ] && { dirname "platform/$name"; return; } ;;
    esac
    for place in "$dir" midi res platform lib app; do
        [ -e "$place/$name" ] && { echo "$place"; return; }
    done
    echo "?"
}
upward=""
for file in $(git ls-files 2>/dev/null | grep -E '^(platform|midi|program|res)/.*\.(cpp|h)$' || \
              find platform midi program res -name '*.cpp' -o -name '*.h'); do
    [ -e "$file" ] || continue
    dir=$(dirname "$file")
    mine=$(layer_of "$dir")
    for name in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
        theirs=$(layer_of "$(folder_of "$dir" "$name")")
        # The same layer, below, or the system's own headers (windows.h's
        # callers' ids and icon) are fine; the same folder is always fine.
        if [ "$(folder_of "$dir" "$name")" != "$dir" ] && [ "$theirs" -gt "$mine" ]; then
            upward="$upward\n$file includes $name ($(folder_of "$dir" "$name"))"
        fi
    done
done
# The windowing layer and the MIDI service are side by side: neither
# includes the other.
sideways=$(grep -Hn '^#include "' platform/user/*.cpp platform/user/*.h | grep -E '"(driver|device_table|graph_follower|input_slots)\.h"' || true)
sideways="$sideways$(grep -Hn '^#include "user/' midi/*.cpp midi/*.h || true)"
if [ -n "$upward" ] || [ -n "$sideways" ]; then
    printf 'includes that run up a layer:%b\n%s\n' "$upward" "$sideways"
    exit 1
fi
echo "every layer includes only downward"
