#!/usr/bin/env bash
# Builds a fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs it.
#   scripts/fuzz.sh [seconds] [workers] [target]
#     seconds  default 600; workers default 1
#     target   container (default): whole containers opened, listed and read
#              blocks: packed blocks decoded straight by every codec
#              rtf: help topics read by the RTF reader and laid out
#              theme: theme packages listed and worn as the theme windows do
#   scripts/fuzz.sh coverage
#     replays both corpora through a build for line coverage (build-cov/)
#     and prints the coverage of store/ and crypto/
# Each target's corpus grows in build-fuzz/corpus/<target>, starting from the
# seeds make_fuzz_seeds writes (small valid containers, one per codec family,
# one of compression bombs per codec family, an enciphered one; a packed block
# of each level) and, for containers, the
# inputs in tests/store/fuzz-regressions; for rtf, the shipped help topics
# and the inputs in tests/platform/data/rtf-regressions; for theme, the packages
# make_theme_seeds writes (one exported by the program, a hostile one of each
# kind) and the inputs in tests/themes/fuzz-regressions. The run goes on after a failure;
# every failing input is written to build-fuzz/crashes/<target>/.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-fuzz"
jobs="${FUZZ_BUILD_JOBS:-4}"

bash "$here/scripts/install-deps.sh" fuzz

configure() { # folder, targets, extra cmake arguments
  local folder="$1" targets="$2"
  shift 2
  cmake -S "$here" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DKAVRO_FUZZ=ON -DKAVRO_BUILD_TESTS=OFF -DKAVRO_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$folder" --target $targets --parallel "$jobs"
}

if [ "${1:-}" = coverage ]; then
  cov="$here/build-cov"
  configure "$cov" "fuzz_container fuzz_blocks make_fuzz_seeds" -DKAVRO_FUZZ_COVERAGE=ON
  rm -rf "$cov/profiles" && mkdir -p "$cov/profiles"
  for target in container blocks; do
    corpus="$build/corpus/$target"
    [ -d "$corpus" ] || { echo "no corpus in $corpus: run the fuzzer first" >&2; exit 1; }
    (cd "$cov" && LLVM_PROFILE_FILE="$cov/profiles/$target-%p.profraw" \
      "$cov/tests/fuzz/fuzz_$target" -runs=0 -timeout=30 -rss_limit_mb=2048 "$corpus" "$build/seeds/$target" \
      >/dev/null 2>&1) || true
  done
  llvm-profdata merge -sparse "$cov"/profiles/*.profraw -o "$cov/fuzz.profdata"
  llvm-cov report "$cov/tests/fuzz/fuzz_container" -object "$cov/tests/fuzz/fuzz_blocks" \
    -instr-profile="$cov/fuzz.profdata" "$here/store" "$here/crypto"
  exit 0
fi

seconds="${1:-600}"
workers="${2:-1}"
target="${3:-container}"
case "$target" in container|blocks|rtf|theme) ;; *) echo "unknown target $target" >&2; exit 2 ;; esac

mkdir -p "$build/corpus/$target" "$build/crashes/$target" "$build/seeds/container" "$build/seeds/blocks" \
  "$build/seeds/rtf" "$build/seeds/theme"
if [ "$target" = theme ]; then
  configure "$build" "fuzz_theme make_theme_seeds"
  for f in "$here"/tests/themes/fuzz-regressions/*.gz; do
    [ -e "$f" ] && gunzip -c "$f" > "$build/seeds/theme/$(basename "$f" .gz)"
  done
  "$build/tests/fuzz/make_theme_seeds" "$build/seeds/theme"
elif [ "$target" = rtf ]; then
  configure "$build" fuzz_rtf
  for f in "$here"/assets/qrm/Help/*.rtf "$here"/tests/platform/data/rtf-regressions/*; do
    [ -e "$f" ] && [ "$(basename "$f")" != outcomes.txt ] && cp "$f" "$build/seeds/rtf/"
  done
else
  configure "$build" "fuzz_container fuzz_blocks make_fuzz_seeds"
  for f in "$here"/tests/store/fuzz-regressions/*.gz; do
    [ -e "$f" ] && gunzip -c "$f" > "$build/seeds/container/$(basename "$f" .gz)"
  done
  "$build/tests/fuzz/make_fuzz_seeds" "$build/seeds/container" "$build/seeds/blocks"
fi

cd "$build"
args=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=131072
      -artifact_prefix="$build/crashes/$target/" "$build/corpus/$target" "$build/seeds/$target")
if [ "$target" = rtf ]; then
  args+=(-dict="$here/tests/fuzz/rtf.dict")
fi
# Qt keeps its font caches to the end of the process: not leaks of ours.
# (The fork mode's jobs take the setting from the environment.)
if [ "$target" = rtf ] || [ "$target" = theme ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
fi
exec "$build/tests/fuzz/fuzz_$target" "${args[@]}"
