#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Each shared library's dynamic symbol table defines exactly its API.
# Usage: check_exports.sh LIBVANTLIB LIBVANTMIDI LIBVANTKERNEL
set -eu
status=0
check() { # library, expected names (sorted, space-separated)
    actual=$(nm -D --defined-only -C "$1" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); sub(/\(.*/, ""); sub(/\[abi:cxx11\]/, ""); print }' \
        | sort -u | tr '\n' ' ' | sed 's/ $//')
    if [ "$actual" != "$2" ]; then
        echo "$(basename "$1") exports: $actual"
        echo "$(basename "$1") expected: $2"
        status=1
    else
        echo "$(basename "$1"): $actual"
    fi
}
check "$1" "ADDSPLIT GETBELOW GETPATCH GETSPLITPOINT MIDIINPUTHANDLER SETOUTDEV WEP"
check "$2" "midi::closeService midi::deliverShortMessage midi::installDriver midi::listDevices midi::serviceState midi::useJackOnly midi::whenALibraryIsStuck midiInClose midiInGetDevCaps midiInGetErrorText midiInGetNumDevs midiInOpen midiInReset midiInStart midiInStop midiOutClose midiOutGetDevCaps midiOutGetErrorText midiOutGetNumDevs midiOutOpen midiOutShortMsg"
check "$3" "GetPrivateProfileInt OutputDebugString WritePrivateProfileString platform::lockObjectContaining platform::profile::configDirectory platform::profile::holdLock platform::profile::lastProblem platform::profile::parseInt16 platform::profile::profilePath platform::profile::readFile platform::profile::readSection platform::profile::readValue platform::profile::sameName platform::profile::updateFile platform::profile::writeValue platform::profile::writeValues platform::takeInstanceLock wsprintf"
exit $status
