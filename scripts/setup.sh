#!/usr/bin/env bash
# Installs what a fresh Debian bookworm machine lacks, then configures and builds.
# Usage: scripts/setup.sh [extra cmake arguments]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${TELLOMAR_BUILD_DIR:-$here/build}

packages=(
  build-essential cmake ninja-build pkg-config git
  libsqlite3-dev libplist-dev libicu-dev libssl-dev libcurl4-openssl-dev libavahi-client-dev
  libgtest-dev libgmock-dev libbenchmark-dev tzdata
  qt6-base-dev libqt6dbus6 libqt6printsupport6 libgl-dev fonts-dejavu-core
  dbus dbus-daemon dbus-x11 poppler-utils xvfb xdg-user-dirs
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

cmake -S "$here" -B "$build" -G Ninja "$@"
cmake --build "$build" --parallel "$(nproc)"
