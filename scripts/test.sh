#!/bin/bash
# Sets everything up and runs all tests: the suite, then the threaded tests
# again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure -j"$(nproc)"

echo "== ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" \
    -DVANTREL_BENCH=OFF -DVANTREL_DESKTOP=OFF >/dev/null
cmake --build build-tsan -j"$(nproc)" --target test_concurrency test_filter
TSAN_OPTIONS="halt_on_error=1 exitcode=66" build-tsan/tests/test_concurrency
TSAN_OPTIONS="halt_on_error=1 exitcode=66" build-tsan/tests/test_filter
