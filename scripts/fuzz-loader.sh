#!/usr/bin/env bash
# Fuzzes the scene loader for SECONDS (default 60): builds the libFuzzer target with
# clang, AddressSanitizer and UndefinedBehaviorSanitizer in a build folder of its own
# (FUZZ_BUILD_DIR, default build-fuzz), writes a seed corpus with the .y3d writer and
# runs the fuzzer from it, keeping what it learns in the folder's corpus for the next
# run. Exits non-zero when the fuzzer finds a crash, a leak, undefined behaviour, an
# allocation above 256 MB or an input that takes more than 10 s; the input is left as
# FUZZ_BUILD_DIR/fuzz-run/crash-* (or leak-*, oom-*, timeout-*).
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
command -v clang++ >/dev/null || { echo "fuzz-loader: clang++ is not installed" >&2; exit 1; }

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
cmake --build "$build" -j "${FUZZ_JOBS:-2}" --target y3d_loader_fuzz y3d_fuzz_seeds > "$build.build.log" 2>&1 || {
  tail -40 "$build.build.log" >&2; exit 1; }

run="$build/fuzz-run"
mkdir -p "$run/corpus" "$run/seeds" "$run/cwd"
"$build/tools/fuzz/y3d_fuzz_seeds" "$run/seeds"
# Texture chunks name image files relative to the current folder: run in an empty one.
cd "$run/cwd"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
exec "$build/tools/fuzz/y3d_loader_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
  -rss_limit_mb=2048 -malloc_limit_mb=256 -print_final_stats=1 -artifact_prefix="$run/" \
  "$run/corpus" "$run/seeds"
