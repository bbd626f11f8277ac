#!/usr/bin/env bash
# Installs what is missing, builds, and then starts Kavro, runs its tests or
# runs its benchmarks.
#   scripts/kavro.sh run     build and start the program
#   scripts/kavro.sh test    build and run every test
#   scripts/kavro.sh asan    build and run the store, crypto, platform, publish
#                            and themes tests under AddressSanitizer and
#                            UndefinedBehaviorSanitizer (build-asan/)
#   scripts/kavro.sh bench [--full] [NAME [ARGS...]]
#                            build (optimised) and run every benchmark, or
#                            only the one named, with ARGS; at smaller sizes
#                            unless --full (the whole run then takes hours)
#   scripts/kavro.sh audit   export a sample website in every built-in theme
#                            and check it with Lighthouse, pa11y and the Nu
#                            HTML checker (build-audit/)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cmd="${1:-run}"
# KAVRO_JOBS bounds the build and test parallelism where several builds share the machine.
jobs="${KAVRO_JOBS:-$(nproc)}"

# Running needs only what the program is built with; the other commands
# build the tests and benchmarks too, and run them beside their peers.
case "$cmd" in
  run) bash "$here/scripts/install-deps.sh" run ;;
  test|asan|bench) bash "$here/scripts/install-deps.sh" test ;;
  audit) bash "$here/scripts/install-deps.sh" audit ;;
esac

build() {  # build <dir> <build type> [cmake arguments...]
  cmake -S "$here" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="$2" "${@:3}" >/dev/null
  cmake --build "$1" --parallel "$jobs"
}

case "$cmd" in
  run)
    build "$here/build" RelWithDebInfo -DKAVRO_BUILD_TESTS=OFF -DKAVRO_BUILD_BENCH=OFF
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      echo "No display found: starting Kavro on a virtual display (xvfb-run)."
      exec xvfb-run -a "$here/build/app/kavro" "${@:2}"
    fi
    exec "$here/build/app/kavro" "${@:2}"
    ;;
  test)
    # The same folder as run's, whose build may have left them out.
    build "$here/build" RelWithDebInfo -DKAVRO_BUILD_TESTS=ON -DKAVRO_BUILD_BENCH=ON
    cd "$here/build"
    export QT_QPA_PLATFORM=offscreen
    ctest --output-on-failure --parallel "$jobs" --timeout 600
    ;;
  asan)
    # Every finding ends its test with a failure; optimised a little, so that
    # the GUI tests keep their pace, with frames kept for the reports.
    sanitize="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
    build "$here/build-asan" Debug -DKAVRO_BUILD_BENCH=OFF \
      -DKAVRO_TEST_LAYERS="crypto;store;platform;publish;themes" \
      -DCMAKE_CXX_FLAGS="-O1 $sanitize" -DCMAKE_C_FLAGS="-O1 $sanitize" \
      -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
      -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined"
    cd "$here/build-asan"
    export QT_QPA_PLATFORM=offscreen
    export ASAN_OPTIONS="detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
    # The free-space test that grows a container past its second GAM page
    # writes a gigabyte of zeros; it runs in the normal pass only.
    ctest --output-on-failure --parallel "$jobs" --timeout 900 -E '^FreeSpaceManager\.MapPagesRecurAtTheirCoverage$'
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
    # --full: every benchmark measures its largest sizes too (bench/Sizes.h).
    if [ "${2:-}" = "--full" ]; then
      export KAVRO_BENCH_FULL=1
      set -- "$1" "${@:3}"
    fi
    # Each benchmark reads its arguments in its own way (the Google
    # Benchmark ones refuse what they don't know): arguments go only to a
    # benchmark that is named.
    benchmarks=()
    for b in "$here"/build-bench/bench/bench_*; do
      [ -f "$b" ] && [ -x "$b" ] && benchmarks+=("$(basename "$b")")
    done
    if [ $# -ge 2 ]; then
      if [[ " ${benchmarks[*]} " != *" $2 "* ]]; then
        echo "no benchmark named $2; build-bench/bench/ holds: ${benchmarks[*]}" >&2
        exit 2
      fi
      exec "$here/build-bench/bench/$2" "${@:3}"
    fi
    # Each benchmark's wall time, and the whole run's, with the machine's
    # load beside it: the figures of a loaded machine read differently.
    status=0
    failed=()
    run_start=$(date +%s)
    for b in "${benchmarks[@]}"; do
      echo "== $b ($(uptime | sed 's/.*load average/load average/'))"
      start=$(date +%s)
      if ! "$here/build-bench/bench/$b"; then
        status=1
        failed+=("$b")
      fi
      echo "== $b took $(( $(date +%s) - start )) s"
    done
    echo "== all ${#benchmarks[@]} benchmarks took $(( $(date +%s) - run_start )) s${failed[*]:+; failed: ${failed[*]}}"
    exit $status
    ;;
  audit)
    # The checkers, at the versions package.json pins, from npm; the
    # browser is Debian's, so nothing downloads one of its own.
    audit="$here/build-audit"
    mkdir -p "$audit"
    cp "$here/scripts/audit/package.json" "$audit/package.json"
    PUPPETEER_SKIP_DOWNLOAD=1 npm install --prefix "$audit" --no-audit --no-fund --loglevel=error
    # A real photograph: the coffee cup of scikit-image's sample data,
    # taken from Debian's package without installing it.
    photo="$audit/coffee.png"
    if [ ! -s "$photo" ]; then
      (cd "$audit" && rm -f python3-skimage_*.deb && { apt-get download python3-skimage >/dev/null 2>&1 ||
        { SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"; $SUDO apt-get update -qq && apt-get download python3-skimage >/dev/null; }; })
      dpkg-deb --fsys-tarfile "$audit"/python3-skimage_*.deb |
        tar -xO ./usr/lib/python3/dist-packages/skimage/data/coffee.png > "$photo"
      rm -f "$audit"/python3-skimage_*.deb
    fi
    # Only the tool that makes the sites, and the data container it reads.
    cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$here/build" --parallel "$jobs" --target kavro_audit_sites kavro_data
    rm -rf "$audit/sites" "$audit/reports"
    QT_QPA_PLATFORM=offscreen "$here/build/app/kavro_audit_sites" "$here/build/app/Kavro.qrm" "$photo" "$audit/sites" >/dev/null
    exec /usr/bin/python3 "$here/scripts/audit/audit.py" "$audit/sites" "$audit/node_modules" "$audit/reports"
    ;;
  *)
    echo "usage: $0 run|test|asan|audit | bench [--full] [NAME [ARGS...]]" >&2
    exit 2
    ;;
esac
