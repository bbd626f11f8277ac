#!/usr/bin/env bash
# Installs the Debian packages Kavro needs to build, run and test.
# Idempotent and quiet when everything is already there.
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev
  libgtest-dev libbenchmark-dev
  libcurl4-openssl-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev libbz2-dev
  libopenjp2-7-dev libgif-dev qtkeychain-qt6-dev libx11-dev
  libsqlite3-dev libssl-dev
  python3-pyftpdlib gnome-keyring dbus xvfb xauth imagemagick fonts-dejavu-core
  tidy opensp w3c-sgml-lib chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
