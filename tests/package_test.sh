#!/usr/bin/env bash
# The Debian package as a staff machine meets it. As root: builds the
# package (scripts/package.sh), installs it with apt-get, and has a user who
# is not root start the installed velmoria on a desktop of his own (Xvfb and
# openbox), sign in as the administrator and register a house for sale by
# keyboard (xdotool). Then checks, with the stock sqlcipher shell, that the
# record is in that user's data folder and that nothing changed in the
# installed folder; installs the package again over itself, then a newer
# version of it over that, and purges it, and each time finds the record and
# the user's folder as they were. Removes the package and the test user at the
# end, whatever happened. Exits non-zero on the first failure.
set -euo pipefail

TEST_USER=velmoria-pkgtest
INSTALLED=/usr/lib/velmoria
WAIT_SECONDS=30

fail() {
  echo "package test: FAIL: $*" >&2
  exit 1
}

# ---- The desk: runs as the test user, on a display of its own. ----------
# What the desk started, stopped by its process id when the desk ends.
desk_run="" xvfb="" wm="" program=""
stop_desk() {
  local pid
  for pid in $program $wm $xvfb; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  [ -z "$desk_run" ] || rm -rf "$desk_run"
}

desk() {
  local marker=$1
  local run
  run=$(mktemp -d)
  desk_run=$run
  trap stop_desk EXIT
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$run/display" >/dev/null 2>"$run/xvfb.log" &
  xvfb=$!
  local n
  for n in $(seq $((WAIT_SECONDS * 10))); do
    [ -s "$run/display" ] && break
    sleep 0.1
  done
  [ -s "$run/display" ] || fail "Xvfb gives no display: $(cat "$run/xvfb.log")"
  export DISPLAY=":$(head -n1 "$run/display")" QT_QPA_PLATFORM=xcb
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  # The program starts only once openbox manages the display: windows mapped
  # while openbox is still starting may stay unmanaged, never active.
  for n in $(seq $((WAIT_SECONDS * 10))); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    kill -0 "$wm" 2>/dev/null || fail "openbox ended before it managed the display"
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || fail "openbox does not manage the display"

  # The active window's title, empty when there is none.
  active() { xdotool getactivewindow getwindowname 2>/dev/null || true; }
  wait_active() {
    local i
    for i in $(seq $((WAIT_SECONDS * 10))); do
      [ "$(active)" = "$1" ] && return 0
      kill -0 "$program" 2>/dev/null || fail "velmoria ended while waiting for \"$1\""
      sleep 0.1
    done
    echo "package test: the desk's windows:" >&2
    local w
    for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
      echo "  $w \"$(xdotool getwindowname "$w" 2>/dev/null)\"" >&2
    done
    echo "package test: what velmoria printed:" >&2
    cat "$run/velmoria.log" >&2
    if command -v gdb >/dev/null; then
      echo "package test: where velmoria's threads are:" >&2
      gdb -p "$program" -batch -ex 'thread apply all bt 12' 2>&1 | grep -E '^(Thread|#)' >&2 || true
    fi
    fail "\"$1\" does not come up active (active: \"$(active)\")"
  }

  velmoria >"$run/velmoria.log" 2>&1 &
  program=$!
  # The login opens in front of the main window with "确定" focused: the
  # keys reach the user list, the password and "确定" from there.
  wait_active "登陆系统"
  xdotool key --delay 80 shift+Tab Down shift+Tab
  xdotool type --delay 80 velmoria
  xdotool key --delay 80 Tab Tab Return
  wait_active "Velmoria"
  # "数据登记 &D" > "登记新出售房 &C"; the ninth stop of Tab is "联系人：".
  xdotool key --delay 150 alt+d c
  wait_active "登记新出售房"
  xdotool key --delay 80 Tab Tab Tab Tab Tab Tab Tab Tab Tab
  xdotool type --delay 80 "$marker"
  # "提交登记 &A", then OK on "新出售房添加成功！".
  xdotool key alt+a
  wait_active "提示"
  xdotool key Return
  wait_active "登记新出售房"
  # "关闭 &C", then "退出系统 &Q" > "退出 &C" and Yes on "真的要离开本系统吗？".
  xdotool key alt+c
  wait_active "Velmoria"
  xdotool key --delay 150 alt+q c
  wait_active "提示"
  xdotool key Return
  local i
  for i in $(seq $((WAIT_SECONDS * 10))); do
    kill -0 "$program" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$program" 2>/dev/null; then
    fail "velmoria does not end after \"退出 &C\""
  fi
  wait "$program" || fail "velmoria ended with an error: $(cat "$run/velmoria.log")"
  program=""
}

# ---- The machine: runs as root. -----------------------------------------
as_user() {
  runuser -u "$TEST_USER" -- env -i HOME="$home" USER="$TEST_USER" LOGNAME="$TEST_USER" \
    PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"
}

# Every file and folder under a folder with its mode, owner, size and hash.
snapshot() {
  (cd "$1" && find . -printf '%M %u %g %s %p -> %l\n' | sort &&
     find . -type f -print0 | sort -z | xargs -0 -r sha256sum)
}

# The number of houses for sale with the marker as contact, read as the user.
records() {
  as_user sqlcipher -batch "$data/data/house.mdb" \
    "select count(*) from 出售房信息表 where 联系人 = '$marker';"
}

machine() {
  cd "$(dirname "$0")/.."
  if [ "$(id -u)" -ne 0 ]; then
    echo "package test skipped: it installs the package and needs root"
    return 0
  fi
  local deb
  deb=$(scripts/package.sh | tail -n1)
  [ -f "$deb" ] || fail "scripts/package.sh made no package"

  newer_dir=""
  cleanup() {
    [ -z "$newer_dir" ] || rm -rf "$newer_dir"
    if dpkg-query -W -f='${Status}' velmoria 2>/dev/null | grep -q "ok installed"; then
      apt-get purge -y -q velmoria >/dev/null 2>&1 || true
    fi
    if id "$TEST_USER" >/dev/null 2>&1; then
      userdel -r "$TEST_USER" >/dev/null 2>&1 || echo "package test: could not remove the user $TEST_USER" >&2
    fi
  }
  trap cleanup EXIT
  # The test user is made afresh: his data folder must not exist yet.
  if id "$TEST_USER" >/dev/null 2>&1; then
    userdel -r "$TEST_USER" >/dev/null 2>&1 || true
  fi
  useradd --create-home --shell /bin/bash "$TEST_USER"
  home=$(getent passwd "$TEST_USER" | cut -d: -f6)
  data="$home/.local/share/velmoria"
  marker="pkgtest-$$-$RANDOM"

  echo "package test: installing $deb"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$(realpath "$deb")" >/dev/null
  [ "$(readlink -f "$(command -v velmoria)")" = "$INSTALLED/velmoria" ] || fail "velmoria on the path is not $INSTALLED/velmoria"
  local installed_before
  installed_before=$(snapshot "$INSTALLED")

  echo "package test: $TEST_USER signs in and registers a house for sale"
  as_user bash -s -- desk "$marker" <"$0" || fail "the desk run failed"

  [ -f "$data/data/house.mdb" ] || fail "no record database in the user's data folder $data"
  [ "$(stat -c %U "$data/data/house.mdb")" = "$TEST_USER" ] || fail "the user's record database is not his"
  [ "$(records)" = 1 ] || fail "the registered record is not in $data/data/house.mdb"
  [ "$(snapshot "$INSTALLED")" = "$installed_before" ] || fail "the installed folder $INSTALLED changed"
  local user_before
  user_before=$(snapshot "$data")

  echo "package test: installing the package again over itself"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall "$(realpath "$deb")" >/dev/null
  [ "$(snapshot "$INSTALLED")" = "$installed_before" ] || fail "the reinstalled folder $INSTALLED differs"
  [ "$(snapshot "$data")" = "$user_before" ] || fail "reinstalling changed the user's data folder"
  [ "$(records)" = 1 ] || fail "the record is gone after reinstalling"

  echo "package test: upgrading to a newer package"
  local version newer
  version=$(dpkg-deb -f "$deb" Version)
  newer_dir=$(mktemp -d)
  (cd build && cpack -G DEB -D CPACK_PACKAGE_VERSION="$version+1" -B "$newer_dir" >/dev/null)
  newer=$(ls "$newer_dir"/velmoria_*_amd64.deb)
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$newer" >/dev/null
  [ "$(dpkg-query -W -f='${Version}' velmoria)" = "$version+1" ] || fail "the newer package is not installed"
  [ "$(snapshot "$data")" = "$user_before" ] || fail "upgrading changed the user's data folder"
  [ "$(records)" = 1 ] || fail "the record is gone after upgrading"

  echo "package test: purging the package"
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -q velmoria >/dev/null
  [ ! -e "$INSTALLED" ] && [ ! -e /usr/bin/velmoria ] || fail "purging left the program behind"
  [ "$(snapshot "$data")" = "$user_before" ] || fail "purging changed the user's data folder"
  [ "$(records)" = 1 ] || fail "the record is gone after purging"
  echo "package test: passed"
}

if [ "${1:-}" = desk ]; then
  desk "$2" </dev/null
  exit 0
fi
machine
