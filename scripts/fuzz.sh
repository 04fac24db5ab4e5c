#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into ./build-fuzz and runs
# each from its seed corpus (fuzz/corpus/<name>) for FUZZ_SECONDS seconds
# (30 by default). A crash, a leak, undefined behaviour or a broken check in
# a target fails the run and leaves the input in build-fuzz/findings.
# FUZZ_TARGETS names the targets to build and run (all of them by default),
# e.g. FUZZ_TARGETS="csv xlsx".
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-30}"
targets=(${FUZZ_TARGETS:-params ini report password csv xlsx})
# -O1 with line tables only, as the sanitized test build: the reports keep
# file and line, and the build is much shorter.
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DCMAKE_CXX_COMPILER=clang++-14 -DVELMORIA_FUZZ=ON >/dev/null
cmake --build build-fuzz --target "${targets[@]/#/fuzz_}" -j 2
mkdir -p build-fuzz/findings
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "${targets[@]}"; do
  work="build-fuzz/corpus/$target"
  mkdir -p "$work"
  echo "fuzzing $target for ${seconds} s"
  QT_QPA_PLATFORM=offscreen "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="build-fuzz/findings/$target-" -print_final_stats=1 "$work" "fuzz/corpus/$target"
done
