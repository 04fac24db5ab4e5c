#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (offscreen), then the
# whole suite again under the sanitizers, then the fuzz targets for a
# bounded time each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# The printing test prints to a cups-pdf queue; without one it is skipped.
scripts/cups-queue.sh || echo "printing test will be skipped"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j 2)
scripts/sanitize.sh
scripts/fuzz.sh
