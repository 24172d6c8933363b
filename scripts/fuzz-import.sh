#!/usr/bin/env bash
# Fuzzes the model importer's writing half for SECONDS (default 60): the model data its
# parsing process sends, decoded, written as .y3d and loaded back. Builds the libFuzzer
# target with clang, AddressSanitizer and UndefinedBehaviorSanitizer in a build folder
# of its own (FUZZ_BUILD_DIR, default build-fuzz, shared with fuzz-loader.sh), writes a
# seed corpus (a model made here and assimp-testmodels where installed) and runs the
# fuzzer from it, keeping what it learns in the folder's corpus for the next
# run. Exits non-zero when the fuzzer finds a crash, a leak, undefined behaviour, an
# allocation above 256 MB or an input that takes more than 10 s; the input is left as
# FUZZ_BUILD_DIR/fuzz-run/crash-* (or leak-*, oom-*, timeout-*).
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
command -v clang++ >/dev/null || { echo "fuzz-import: clang++ is not installed" >&2; exit 1; }

# Every finding stops the run.
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
sanitizers="$sanitizers -fsanitize=fuzzer-no-link"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_C_FLAGS="$sanitizers -fno-omit-frame-pointer" \
    -DCMAKE_CXX_FLAGS="$sanitizers -fno-omit-frame-pointer" \
    -DDUSKWAVE_FUZZ=ON -DDUSKWAVE_TESTS=OFF -DDUSKWAVE_BENCH=OFF > "$build.configure.log" 2>&1 || {
      cat "$build.configure.log" >&2; exit 1; }
fi
cmake --build "$build" -j "${FUZZ_JOBS:-2}" --target model_import_fuzz model_import_fuzz_seeds > "$build.build.log" 2>&1 || {
  tail -40 "$build.build.log" >&2; exit 1; }

run="$build/fuzz-import-run"
mkdir -p "$run/corpus" "$run/seeds" "$run/cwd"
"$build/tools/fuzz/model_import_fuzz_seeds" "$run/seeds"
cd "$run/cwd"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
exec "$build/tools/fuzz/model_import_fuzz" -max_total_time="$seconds" -max_len=262144 -timeout=10 \
  -rss_limit_mb=2048 -malloc_limit_mb=256 -print_final_stats=1 -artifact_prefix="$run/" \
  "$run/corpus" "$run/seeds"
