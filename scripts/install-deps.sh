#!/usr/bin/env bash
# Installs the Debian packages that a command of Kavro's scripts needs.
# Idempotent and quiet when everything is already there.
#   scripts/install-deps.sh run    building Kavro and running it (on a
#                                  virtual display when there is none)
#   scripts/install-deps.sh test   that, and what its tests and benchmarks
#                                  build with and run beside them
#   scripts/install-deps.sh fuzz   building Kavro, and clang with libFuzzer,
#                                  the sanitizers and LLVM's coverage tools
#   scripts/install-deps.sh audit  building Kavro, a browser, and Node.js,
#                                  npm and Java for the site checkers
set -euo pipefail

RUN=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libgl-dev libx11-dev
  libcurl4-openssl-dev libssl-dev zlib1g-dev libbz2-dev libopenjp2-7-dev libjpeg62-turbo-dev
  qtkeychain-qt6-dev
  xvfb xauth fonts-dejavu-core
)
TEST=(
  libgtest-dev libgmock-dev libbenchmark-dev libssl-dev libsqlite3-dev
  python3-pyftpdlib python3-openssl python3-asyncssh openssh-client openssl gnome-keyring dbus imagemagick
  tidy chromium
)
FUZZ=(clang llvm libclang-rt-dev)
# Node.js and Java are asked for by their commands: a machine may have them
# from elsewhere, and Debian's npm would not go beside another Node.js.
AUDIT=(chromium python3)
command -v node >/dev/null || AUDIT+=(nodejs npm)
command -v node >/dev/null && ! command -v npm >/dev/null && AUDIT+=(npm)
command -v java >/dev/null || AUDIT+=(default-jre-headless)

case "${1:-}" in
  run) PACKAGES=("${RUN[@]}") ;;
  test) PACKAGES=("${RUN[@]}" "${TEST[@]}") ;;
  fuzz) PACKAGES=("${RUN[@]}" "${FUZZ[@]}") ;;
  audit) PACKAGES=("${RUN[@]}" "${AUDIT[@]}") ;;
  *)
    echo "usage: $0 run|test|fuzz|audit" >&2
    exit 2
    ;;
esac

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
