#!/bin/sh
# Installs, through apt-get, every Debian package that building, running,
# testing and benchmarking the program need, and nothing that is already there.
set -e
PACKAGES="g++ cmake ninja-build make pkg-config libsqlite3-dev libxxhash-dev libutf8proc-dev libncurses-dev sqlite3 googletest libgtest-dev libgmock-dev libbenchmark-dev tmux ncurses-base ncurses-bin coreutils procps libcups2-dev libharfbuzz-dev fonts-dejavu-core cups-daemon cups-client poppler-utils clang-format-14 clang-tidy-14"
# libFuzzer for the fuzz targets, where the archive has it; without it they
# run on the mutation loop of the ASan build instead.
OPTIONAL="clang libclang-rt-14-dev"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
for p in $OPTIONAL; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" && continue
  apt-cache show "$p" >/dev/null 2>&1 && missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "setup: installing$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
