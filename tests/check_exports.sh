#!/bin/sh
# The filter library's dynamic symbol table defines exactly its export table.
set -eu
expected="ADDSPLIT GETBELOW GETPATCH GETSPLITPOINT MIDIINPUTHANDLER SETOUTDEV WEP"
actual=$(nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
    echo "exported: $actual"
    echo "expected: $expected"
    exit 1
fi
echo "exports: $actual"
