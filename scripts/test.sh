#!/usr/bin/env bash
# Installs what is missing, builds and runs every test (offscreen), then the
# Debian package's test, then the whole suite again under the sanitizers,
# then the fuzz targets for a bounded time each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
# The printing test prints to a cups-pdf queue; without one it is skipped.
scripts/cups-queue.sh || echo "printing test will be skipped"
# The server tests run against a throwaway PostgreSQL cluster that
# pg_virtualenv makes for the run (and drops after it); where none can
# start they are skipped, and the reason is printed here. The cluster lives
# in a temporary folder (-t), so runs beside each other never meet; it is
# thrown away after the run, so it need not survive a power cut (fsync off).
with_cluster=()
if why=$(pg_virtualenv -t true 2>&1); then
  with_cluster=(pg_virtualenv -t -o fsync=off)
else
  echo "no PostgreSQL test cluster could start, the server tests will be skipped: $why"
fi
(cd build && QT_QPA_PLATFORM=offscreen "${with_cluster[@]}" ctest --output-on-failure -j 2)
# The Debian package, installed and used by a test user, reinstalled and
# purged (as root, as CI runs; skipped with the reason otherwise).
tests/package_test.sh
"${with_cluster[@]}" scripts/sanitize.sh
scripts/fuzz.sh
