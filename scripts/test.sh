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
# The server tests run against a throwaway PostgreSQL cluster that
# pg_virtualenv makes for the run (and drops after it); where none can
# start they are skipped, and the reason is printed here.
with_cluster=()
if why=$(pg_virtualenv true 2>&1); then
  with_cluster=(pg_virtualenv)
else
  echo "no PostgreSQL test cluster could start, the server tests will be skipped: $why"
fi
(cd build && QT_QPA_PLATFORM=offscreen "${with_cluster[@]}" ctest --output-on-failure -j 2)
"${with_cluster[@]}" scripts/sanitize.sh
scripts/fuzz.sh
