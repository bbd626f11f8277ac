#!/usr/bin/env bash
# Installs what is missing, builds, and then starts Kavro, runs its tests or
# runs its benchmarks.
#   scripts/kavro.sh run     build and start the program
#   scripts/kavro.sh test    build and run every test
#   scripts/kavro.sh bench   build (optimised) and run the benchmarks
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmd="${1:-run}"
jobs="$(nproc)"

bash "$here/scripts/install-deps.sh"

build() {  # build <dir> <build type>
  cmake -S "$here" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="$2" >/dev/null
  cmake --build "$1" --parallel "$jobs"
}

case "$cmd" in
  run)
    build "$here/build" RelWithDebInfo
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "No display found: starting Kavro on a virtual display (xvfb-run)."
      exec xvfb-run -a "$here/build/app/kavro" "${@:2}"
    fi
    exec "$here/build/app/kavro" "${@:2}"
    ;;
  test)
    build "$here/build" RelWithDebInfo
    cd "$here/build"
    export QT_QPA_PLATFORM=offscreen
    ctest --output-on-failure --parallel "$jobs" --timeout 600
    ;;
  bench)
    # The site generator's benchmark measures against Hugo, the publish
    # benchmark against lftp, the picture benchmark against ImageMagick
    # (package:command).
    for peer in hugo:hugo lftp:lftp imagemagick:convert; do
      if ! command -v "${peer#*:}" >/dev/null; then
        SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
        $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${peer%%:*}" >/dev/null || true
      fi
    done
    build "$here/build-bench" Release
    status=0
    for b in "$here"/build-bench/bench/bench_*; do
      [ -f "$b" ] && [ -x "$b" ] || continue
      echo "== $(basename "$b")"
      "$b" "${@:2}" || status=1
    done
    exit $status
    ;;
  *)
    echo "usage: $0 run|test|bench" >&2
    exit 2
    ;;
esac
