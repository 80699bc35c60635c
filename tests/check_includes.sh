#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# The folders are the layers, and each includes only what it stands on.
#
#   program/                      main(): stands on everything below
#   app/ lib/ res/ | frontend/    the system | the front ends, side by side
#   midi/follower/ midi/virtual/  the drivers: the graph follower, the tests' one
#   midi/jack/ | midi/pipewire/   each server's own calls, side by side
#   midi/server/                  what both servers share
#   midi/service/ (midi/)         the service, its C API and the driver seam
#   platform/user/                the windowing layer
#   platform/kernel/ (platform/)  the kernel stand-ins, windows.h
#
# The system's own code includes only the platform's public headers
# (windows.h, mmsystem.h), its own headers and the C library: never a layer
# of the platform, a Linux, JACK or Qt header. The front ends know nothing of
# the MIDI service: the program hands them what they show of it.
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

layer_of() { # a folder of the tree
    case "$1" in
    platform | platform/kernel) echo kernel ;;
    platform/user) echo user ;;
    midi | midi/service) echo service ;;
    midi/server) echo server ;;
    midi/jack) echo jack ;;
    midi/pipewire) echo pipewire ;;
    midi/follower) echo follower ;;
    midi/virtual) echo virtual ;;
    app | app/dialogs | lib | res) echo system ;;
    frontend | frontend/desktop) echo frontend ;;
    program) echo program ;;
    *) echo unknown ;;
    esac
}
# What each layer may include, besides itself.
declare -A stands_on=(
    [kernel]=""
    [user]="kernel"
    [service]="kernel"
    [server]="kernel service"
    [jack]="kernel service server"
    [pipewire]="kernel service server"
    [follower]="kernel service server"
    [virtual]="kernel service server"
    [system]="kernel service"
    [frontend]="kernel user system-data"
    [program]="kernel user service server jack pipewire follower system frontend"
)
# The folder a quoted include of FILE names, as the compiler finds it: beside
# the file, then on the include paths (midi/, platform/, the tree's root,
# res/); generated/ is made from res/ at build time, and the icon's image is
# the resources' data.
folder_of() { # includer's folder, included name
    local dir=$1 name=$2 place
    case "$name" in
    generated/* | vantrel_icon.xpm) echo res-data; return ;;
    esac
    for place in "$dir" midi platform . res lib app; do
        [ -e "$place/$name" ] && { dirname "${place#./}/$name" | sed 's|^\./||'; return; }
    done
    echo "?"
}
wrong=""
for file in $(git ls-files 2>/dev/null | grep -E '^(platform|midi|program|res|frontend|lib|app)/.*\.(cpp|h)$' ||
              find platform midi program res frontend lib app -name '*.cpp' -o -name '*.h'); do
    [ -e "$file" ] || continue
    dir=$(dirname "$file")
    mine=$(layer_of "$dir")
    [ "$mine" != unknown ] || { wrong="$wrong\n$file is in no layer"; continue; }
    for name in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
        folder=$(folder_of "$dir" "$name")
        if [ "$folder" = res-data ]; then
            theirs=system-data
        else
            theirs=$(layer_of "$folder")
        fi
        [ "$theirs" = "$mine" ] && continue
        [ "$theirs" = system-data ] && [ "$mine" = system ] && continue
        case " ${stands_on[$mine]} " in
        *" $theirs "*) ;;
        *) wrong="$wrong\n$file ($mine) includes $name ($theirs, in $folder)" ;;
        esac
    done
done
if [ -n "$wrong" ]; then
    printf 'includes a layer may not make:%b\n' "$wrong"
    exit 1
fi
echo "every layer includes only what it stands on"
