#!/usr/bin/env bash
# Builds the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer
# into ./build-asan and runs it: any report of either fails its test.
set -euo pipefail
cd "$(dirname "$0")/.."
# -O1 with line tables only: the sanitizers' reports keep their file and line,
# and the build takes little more than half the time of -O2 with full debug
# information (the sanitized build is the longest step of the test run).
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DVELMORIA_SANITIZE=ON >/dev/null
cmake --build build-asan -j 2
cd build-asan
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="suppressions=$PWD/../scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# a test function may take several times longer than its usual limit
export QTEST_FUNCTION_TIMEOUT=300000
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2 "$@"
