#!/usr/bin/env bash
# fuzz.sh TARGET [SECONDS]: fuzzes one of the libFuzzer targets for SECONDS (default 60).
#   loader  the scene loader, from seeds made with the .y3d writer
#   import  the model importer's writing half: the model data its parsing process sends,
#           decoded, written as .y3d and loaded back (seeds: a model made here and
#           assimp-testmodels where installed)
#   sync    the sync editor's message reader and the tracks its messages change, from
#           sessions written byte for byte from the protocol
# Builds the target with clang, AddressSanitizer and UndefinedBehaviorSanitizer in a
# build folder of its own (FUZZ_BUILD_DIR, default build-fuzz, shared by the targets),
# writes the seed corpus and runs the fuzzer from it, keeping what it learns in the
# folder's corpus for the next run. Exits non-zero when the fuzzer finds a crash, a
# leak, undefined behaviour, an allocation above 256 MB or an input that takes more
# than 10 s; the input is left in the target's run folder as crash-* (or leak-*, oom-*,
# timeout-*).
set -euo pipefail
target=${1:?usage: fuzz.sh loader|import|sync [SECONDS]}
seconds=${2:-60}
case "$target" in
  loader) fuzzer=y3d_loader_fuzz; seeds=y3d_fuzz_seeds; max_len=65536; run_name=fuzz-run ;;
  import) fuzzer=model_import_fuzz; seeds=model_import_fuzz_seeds; max_len=262144; run_name=fuzz-import-run ;;
  sync) fuzzer=sync_messages_fuzz; seeds=sync_fuzz_seeds; max_len=4096; run_name=fuzz-sync-run ;;
  *) echo "fuzz: unknown target \"$target\" (loader, import or sync)" >&2; exit 2 ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${FUZZ_BUILD_DIR:-$root/build-fuzz}")
command -v clang++ >/dev/null || { echo "fuzz-$target: clang++ is not installed" >&2; exit 1; }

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
cmake --build "$build" -j "${FUZZ_JOBS:-2}" --target "$fuzzer" "$seeds" > "$build.build.log" 2>&1 || {
  tail -40 "$build.build.log" >&2; exit 1; }

run="$build/$run_name"
mkdir -p "$run/corpus" "$run/seeds" "$run/cwd"
"$build/tools/fuzz/$seeds" "$run/seeds"
# The loader target's texture chunks name image files relative to the current folder:
# both run in an empty one.
cd "$run/cwd"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
exec "$build/tools/fuzz/$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 \
  -rss_limit_mb=2048 -malloc_limit_mb=256 -print_final_stats=1 -artifact_prefix="$run/" \
  "$run/corpus" "$run/seeds"
