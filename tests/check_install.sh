#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# What `cmake --install` puts in place, installed into a prefix of its own
# (as a packager's DESTDIR would be): every run path entry of the built and
# the installed binaries is $ORIGIN or below it (no empty entry, which makes
# the loader search the current directory), each of the installed ones names
# a real directory, and every library a binary needs is found (ldd, and the
# loader run by hand on the installed program); the installed program starts;
# the licence, the man page and the docs are there; with the desktop, its
# entry, its software centre record and the icon at the sizes desktops look
# for, and without it none of them; the user unit passes systemd's check;
# removing what install_manifest.txt lists leaves nothing behind, and no
# folder that was there before; and a configure without the test libraries
# succeeds, from paths with a space, and installs and uninstalls from there. What a tool that is not
# here would check is skipped, and said so.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR
set -eu
build="$1"
source="$2"
scratch=$(mktemp -d)
prefix="$scratch/prefix"
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
desktop=$(sed -n 's/^VANTREL_DESKTOP:BOOL=//p' "$build/CMakeCache.txt")
status=0
skip() { echo "skipped: $*"; }
check() { # binary, installed|built
    runpath=$(readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p;s/.*(RPATH).*\[\(.*\)\]/\1/p')
    origin=$(dirname "$(readlink -f "$1")")
    rest="$runpath:"
    while [ -n "$rest" ]; do
        entry=${rest%%:*}
        rest=${rest#*:}
        dir=$(printf '%s' "$entry" | sed "s|\\\$ORIGIN|$origin|")
        case "$entry" in
        '$ORIGIN' | '$ORIGIN/'*) ;;
        *) echo "$1: run path entry '$entry' of '$runpath' is not \$ORIGIN or below it"; status=1 ;;
        esac
        # (The built program's run path also names where the installed one
        # finds its libraries, which the build tree does not have.)
        if [ "$2" = installed ] && [ ! -d "$dir" ]; then
            echo "$1: run path entry '$entry' of '$runpath' is not a directory"
            status=1
        fi
    done
    if ldd "$1" 2>&1 | grep -q "not found"; then
        echo "$1: ldd finds not every library: $(ldd "$1" | grep "not found" | tr '\n' ' ')"
        status=1
    fi
    echo "$1: ${runpath:-(none)}"
}
for binary in "$build"/vantrel "$build"/lib*.so "$build"/vantrel-desktop.so; do
    [ -e "$binary" ] && check "$binary" built
done
for binary in "$prefix"/bin/vantrel "$prefix"/lib*/vantrel/* "$prefix"/lib/*/vantrel/*; do
    [ -e "$binary" ] && check "$binary" installed
done
[ -f "$prefix/bin/vantrel" ] && [ ! -L "$prefix/bin/vantrel" ] || { echo "bin/vantrel is not the program itself"; status=1; }
# The installed program starts from the install (its libraries found), also
# through the loader run by hand.
"$prefix"/bin/vantrel --version >/dev/null || { echo "the installed program does not start"; status=1; }
loader=$(readelf -l "$prefix/bin/vantrel" | sed -n 's/.*interpreter: \(.*\)\]/\1/p')
"$loader" "$prefix"/bin/vantrel --version >/dev/null || { echo "the installed program does not start under $loader"; status=1; }
"$prefix"/bin/vantrel --version | grep -q "GPL-2.0-or-later" || { echo "--version names no licence"; status=1; }
cmp -s "$prefix/share/doc/vantrel/COPYING" "$source/COPYING" || { echo "the licence is not installed"; status=1; }
[ -s "$prefix/share/doc/vantrel/NEWS" ] || { echo "NEWS is not installed"; status=1; }
[ -s "$prefix/share/doc/vantrel/README.md" ] && [ -s "$prefix/share/doc/vantrel/docs/stage.md" ] \
    || { echo "the documentation is not installed"; status=1; }
# One version: --version's, the man page's, the software centre record's
# latest and NEWS's first.
version=$("$prefix"/bin/vantrel --version | sed -n '1s/^Vantrel //p')
man_version=$(sed -n 's/^\.TH VANTREL 1 [^ ]* "Vantrel \([^"]*\)".*/\1/p' "$source/res/vantrel.1")
record_version=$(grep -m1 -o '<release version="[^"]*"' "$source/res/org.vantrel.vantrel.metainfo.xml.in" | cut -d'"' -f2)
news_version=$(sed -n '1s/^Vantrel \([^ ]*\).*/\1/p' "$source/NEWS")
[ -n "$version" ] && [ "$man_version" = "$version" ] && [ "$record_version" = "$version" ] && [ "$news_version" = "$version" ] \
    || { echo "the versions differ: --version $version, man page $man_version, metainfo $record_version, NEWS $news_version"; status=1; }
man="$prefix/share/man/man1/vantrel.1"
[ -s "$man" ] || { echo "no man page"; status=1; }
if command -v man >/dev/null; then
    warnings=$(man --warnings -l "$man" 2>&1 >/dev/null)
    [ -z "$warnings" ] || { echo "the man page renders with warnings: $warnings"; status=1; }
else
    skip "no man here: the man page was not rendered"
fi
metainfo="$prefix/share/metainfo/org.vantrel.vantrel.metainfo.xml"
if [ "$desktop" = ON ]; then
    for size in 16 22 24 32 48 64 128 256; do
        file "$prefix/share/icons/hicolor/${size}x$size/apps/vantrel.png" | grep -q "PNG image data, $size x $size" \
            || { echo "no $size-pixel icon"; status=1; }
    done
    [ -s "$prefix/share/icons/hicolor/scalable/apps/vantrel.svg" ] || { echo "no scalable icon"; status=1; }
    [ -s "$prefix/share/applications/org.vantrel.vantrel.desktop" ] || { echo "no desktop entry"; status=1; }
    [ -s "$metainfo" ] || { echo "no metainfo"; status=1; }
    grep -q "<launchable type=\"desktop-id\">org.vantrel.vantrel.desktop</launchable>" "$metainfo" \
        || { echo "the metainfo does not name the desktop entry"; status=1; }
    if command -v appstreamcli >/dev/null; then
        appstreamcli validate --pedantic --no-net "$metainfo" >"$scratch/validate" 2>&1 \
            || { cat "$scratch/validate"; echo "the metainfo does not validate"; status=1; }
    else
        skip "no appstreamcli here: the metainfo was not validated"
    fi
else
    left=$(find "$prefix/share/applications" "$prefix/share/icons" "$prefix/share/metainfo" 2>/dev/null || true)
    [ -z "$left" ] || { echo "a build without the desktop installs desktop files: $left"; status=1; }
fi
if command -v systemd-analyze >/dev/null; then
    # (It looks up the unit's man page: the one just installed.)
    MANPATH="$prefix/share/man:" systemd-analyze verify "$prefix/lib/systemd/user/vantrel.service" \
        || { echo "the user unit does not verify"; status=1; }
    echo "the user unit verifies"
else
    skip "no systemd-analyze here: the user unit was not checked"
fi

# Uninstalling: what the manifest lists is everything install made, and the
# uninstall removes it and the folders it made.
cmake --build "$build" --target uninstall >/dev/null || { echo "the uninstall failed"; status=1; }
left=$(find "$prefix" -mindepth 1)
[ -z "$left" ] || { echo "uninstalling leaves: $left"; status=1; }
# The same for a package's DESTDIR: the manifest names the files as they will
# be, none with DESTDIR, and the uninstall under the same DESTDIR removes them.
DESTDIR="$scratch/destdir" cmake --install "$build" --prefix /usr >/dev/null
[ -x "$scratch/destdir/usr/bin/vantrel" ] || { echo "nothing installed under DESTDIR"; status=1; }
grep -v '^/usr/' "$build/install_manifest.txt" && { echo "the manifest names files other than under the prefix"; status=1; }
DESTDIR="$scratch/destdir" cmake --build "$build" --target uninstall >/dev/null || { echo "the uninstall under DESTDIR failed"; status=1; }
left=$(find "$scratch/destdir/usr" -mindepth 1)
[ -z "$left" ] || { echo "uninstalling under DESTDIR leaves: $left"; status=1; }

# Over folders that were there before (a second tree, after an install into
# another that made its folders and was never uninstalled, as a trial
# install before the real one): the uninstall removes what it put there and
# leaves every folder it found.
DESTDIR="$scratch/trial" cmake --install "$build" --prefix /usr/local >/dev/null
there="$scratch/there"
mkdir -p "$there/usr/local/bin" "$there/usr/local/lib" "$there/usr/local/share/man"
DESTDIR="$there" cmake --install "$build" --prefix /usr/local >/dev/null
[ -x "$there/usr/local/bin/vantrel" ] || { echo "nothing installed over the existing folders"; status=1; }
DESTDIR="$there" cmake --build "$build" --target uninstall >/dev/null || { echo "the uninstall over existing folders failed"; status=1; }
left=$(cd "$there" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./usr ./usr/local ./usr/local/bin ./usr/local/lib ./usr/local/share ./usr/local/share/man " ] \
    || { echo "uninstalling over existing folders leaves or removes the wrong ones: $left"; status=1; }
# An uninstall under another DESTDIR than the last install's removes nothing.
DESTDIR="$scratch/trial" cmake --build "$build" --target uninstall >/dev/null 2>&1 \
    && { echo "an uninstall under another DESTDIR than the install's went ahead"; status=1; }
[ -x "$scratch/trial/usr/local/bin/vantrel" ] || { echo "an uninstall under another DESTDIR removed files"; status=1; }

# A configure where neither test library is found succeeds, and says so; it
# is made from source and build folders whose paths hold a space and a
# quote, and it installs and uninstalls from there.
odd="$scratch/odd path's"
mkdir "$odd"
ln -s "$(cd "$source" && pwd)" "$odd/source folder"
cmake -S "$odd/source folder" -B "$odd/build folder" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DVANTREL_DESKTOP=OFF >"$scratch/configure" 2>&1 \
    || { cat "$scratch/configure"; echo "a configure without the test libraries fails"; status=1; }
grep -q "the tests are not built" "$scratch/configure" && grep -q "the benchmarks are not built" "$scratch/configure" \
    || { echo "a configure without the test libraries does not say what is not built"; status=1; }
cmake --build "$odd/build folder" -j"$(nproc)" >"$scratch/build" 2>&1 || { tail -20 "$scratch/build"; echo "the build from a path with a space fails"; status=1; }
cmake --install "$odd/build folder" --prefix "$odd/prefix folder" >"$scratch/install" 2>&1 \
    || { tail -5 "$scratch/install"; echo "the install from a path with a space fails"; status=1; }
[ -s "$odd/prefix folder/lib/systemd/user/vantrel.service" ] && "$odd/prefix folder/bin/vantrel" --version >/dev/null \
    || { echo "the install from a path with a space is not whole"; status=1; }
cmake --build "$odd/build folder" --target uninstall >/dev/null || { echo "the uninstall from a path with a space fails"; status=1; }
left=$(find "$odd/prefix folder" -mindepth 1 2>/dev/null)
[ -z "$left" ] || { echo "uninstalling from a path with a space leaves: $left"; status=1; }
exit $status
