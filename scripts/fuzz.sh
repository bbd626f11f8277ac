#!/usr/bin/env bash
# Builds the container fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs it.
#   scripts/fuzz.sh [seconds] [workers]     default 600 seconds, 1 worker
# The corpus grows in build-fuzz/corpus, starting from a few small valid
# containers and the inputs in tests/store/fuzz-regressions. The run goes on
# after a failure; every failing input is written to build-fuzz/crashes/.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
workers="${2:-1}"
build="$here/build-fuzz"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKAVRO_FUZZ=ON -DKAVRO_BUILD_TESTS=OFF -DKAVRO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fuzz_container make_fuzz_seeds --parallel "${FUZZ_BUILD_JOBS:-4}"

mkdir -p "$build/corpus" "$build/crashes" "$build/seeds"
for f in "$here"/tests/store/fuzz-regressions/*.gz; do
  [ -e "$f" ] && gunzip -c "$f" > "$build/seeds/$(basename "$f" .gz)"
done
"$build/tests/fuzz/make_fuzz_seeds" "$build/seeds" 2>/dev/null || true

cd "$build"
args=(-fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=131072
      -artifact_prefix="$build/crashes/" "$build/corpus" "$build/seeds")
exec "$build/tests/fuzz/fuzz_container" "${args[@]}"
