#!/usr/bin/env bash
# Installs what Velmoria needs to build, run and test on Debian 12.
set -euo pipefail
PKGS=(build-essential cmake pkg-config ccache qt6-base-dev qt6-base-dev-tools libqt6printsupport6 qt6-charts-dev libqt6opengl6-dev libicu-dev
      qt6-image-formats-plugins libjpeg62-turbo libsqlcipher-dev sqlcipher libssl-dev
      fonts-noto-cjk fonts-liberation2 fontconfig qt6-translations-l10n locales xvfb xauth
      cups cups-client printer-driver-cups-pdf poppler-utils
      libxcb1-dev openbox xdotool x11-utils
      libxlsxwriter-dev libzip-dev zlib1g-dev python3-openpyxl
      libpq-dev postgresql postgresql-common
      clang-14 libclang-rt-14-dev mount
      dpkg-dev file lintian desktop-file-utils appstream passwd)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
# The program runs in the Chinese (China) locale whatever the desktop's: its
# text shaping, dates and Qt's own dialogs follow it.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN\.utf-\?8'; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
