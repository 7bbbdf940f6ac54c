#!/usr/bin/env bash
# Installs every Debian package that building and testing Mixlore needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libicu-dev zlib1g-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  tcl tcl8.6-dev tk8.6-dev xvfb xauth fonts-dejavu-core
  libsqlite3-dev sqlite3 libpugixml-dev
  x11-apps imagemagick xdotool
  libcurl4-openssl-dev ca-certificates libsecret-1-dev
  libcpp-httplib-dev dbus gnome-keyring
  clang libclang-rt-14-dev llvm-14
  g++-mingw-w64-x86-64-posix wine wine64 dpkg-dev
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# The Windows build cross-compiles its dependencies from Debian's source
# packages (apt-get source): the machine's own Debian entries, for sources.
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/mixlore-debian-src.sources >/dev/null
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list |
      "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/mixlore-debian-src.list >/dev/null
  fi
  "${sudo_cmd[@]}" apt-get update -qq
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
