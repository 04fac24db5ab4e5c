#!/usr/bin/env bash
# Builds the Debian package build/velmoria_<version>_amd64.deb from the
# build in ./build (the program, its empty databases, the menu entry, the
# icons, the AppStream metadata) and checks it: lintian reports no error,
# the desktop entry and the metadata validate. Prints the package's path as
# its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 2 --target velmoria package_files
rm -f build/velmoria_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/velmoria_*_amd64.deb)
desktop-file-validate packaging/example.velmoria.Velmoria.desktop
appstreamcli validate --no-net packaging/example.velmoria.Velmoria.metainfo.xml >/dev/null
lintian --fail-on error "$deb" >&2
realpath "$deb"
