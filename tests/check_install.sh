#!/bin/sh
# What `cmake --install` puts in place, installed into a prefix of its own:
# every run path entry of the built and the installed binaries names a real
# directory (no empty entry, which makes the loader search the current
# directory); the installed program starts; the icon is there at the sizes
# desktops look for; the user unit passes systemd's check; the docs are
# there. Usage: check_install.sh BUILD_DIR
set -eu
build="$1"
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
check() { # binary
    runpath=$(readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p;s/.*(RPATH).*\[\(.*\)\]/\1/p')
    origin=$(dirname "$(readlink -f "$1")")
    rest="$runpath:"
    while [ -n "$rest" ]; do
        entry=${rest%%:*}
        rest=${rest#*:}
        dir=$(printf '%s' "$entry" | sed "s|\\\$ORIGIN|$origin|")
        if [ -z "$entry" ] || [ ! -d "$dir" ]; then
            echo "$1: run path entry '$entry' of '$runpath' is not a directory"
            status=1
        fi
    done
    echo "$1: ${runpath:-(none)}"
}
for binary in "$build"/vantrel "$build"/lib*.so "$build"/vantrel-desktop.so "$prefix"/bin/vantrel \
    "$prefix"/lib*/vantrel/*; do
    [ -e "$binary" ] && check "$binary"
done
# The installed program starts from the install (its libraries found).
"$prefix"/bin/vantrel --version >/dev/null || { echo "the installed program does not start"; status=1; }
for size in 16 22 24 32 48 64 128 256; do
    file "$prefix/share/icons/hicolor/${size}x$size/apps/vantrel.png" | grep -q "PNG image data, $size x $size" \
        || { echo "no $size-pixel icon"; status=1; }
done
[ -s "$prefix/share/icons/hicolor/scalable/apps/vantrel.svg" ] || { echo "no scalable icon"; status=1; }
[ -s "$prefix/share/applications/vantrel.desktop" ] || { echo "no desktop entry"; status=1; }
[ -s "$prefix/share/doc/vantrel/README.md" ] && [ -s "$prefix/share/doc/vantrel/docs/stage.md" ] \
    || { echo "the documentation is not installed"; status=1; }
if command -v systemd-analyze >/dev/null; then
    systemd-analyze verify "$prefix/lib/systemd/user/vantrel.service" || { echo "the user unit does not verify"; status=1; }
    echo "the user unit verifies"
else
    echo "no systemd-analyze here: the user unit was not checked"; status=1
fi
exit $status
