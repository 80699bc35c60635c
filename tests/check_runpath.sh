#!/bin/sh
# Every run path entry of the built and the installed binaries names a real
# directory: no empty entry (which makes the loader search the current
# directory), nothing that is not there. Usage: check_runpath.sh BUILD_DIR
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
exit $status
