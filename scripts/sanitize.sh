#!/usr/bin/env bash
# sanitize.sh [BUILD-FOLDER]: everything built with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer, then checked:
#   1. the build itself, whose asset generators run sanitized too;
#   2. the test suite, except the fuzz runs (they make a sanitized clang build of their
#      own: scripts/fuzz.sh) and the end-to-end checks (scripts/e2e.sh renders the whole
#      demo four times; step 3 renders it once);
#   3. the whole demo offline: 115 s headless at 25 frames per second, 320x240, every
#      frame written as PNG, from the assets of step 1.
# The build folder (default build-sanitize) is its own; the first build takes a while.
# Findings in system libraries that are not ours to fix are suppressed, each with its
# reason, in scripts/sanitize.supp; the one finding of that kind that cannot be
# suppressed by library is named where the tests run.
# Exits non-zero at the first step with a finding.
#   SANITIZE_JOBS   parallel compile jobs (default 2)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-sanitize}")

flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# allocator_may_return_null: an allocation that cannot be met throws std::bad_alloc as it
# does without the sanitizer, where the code expects it (a damaged model, a huge image).
export ASAN_OPTIONS="allocator_may_return_null=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitize.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

step() { echo "sanitize: $*" >&2; }

if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  mkdir -p "$build"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DDUSKWAVE_BENCH=OFF > "$build/sanitize-configure.log" 2>&1 || {
      cat "$build/sanitize-configure.log" >&2; exit 1; }
fi

step "building into $build (log: $build/sanitize-build.log)"
nice cmake --build "$build" -j "${SANITIZE_JOBS:-2}" > "$build/sanitize-build.log" 2>&1 || {
  tail -60 "$build/sanitize-build.log" >&2; exit 1; }

step "running the tests"
# Mesa's llvmpipe, tearing down shaders it compiled with LLVM's MCJIT, frees memory that
# LLVM's own code got from operator new. Not ours, and AddressSanitizer cannot suppress
# that kind of finding by library: the one test that makes llvmpipe drop compiled shaders
# runs without the check that allocations and frees pair up.
drops_shaders='^Gles2Renderer\.DrawsWhatOpenGLDraws$'
(cd "$build" && nice ctest -j 2 -LE "fuzz|e2e" -E "$drops_shaders" --output-on-failure)
(cd "$build" && ASAN_OPTIONS="$ASAN_OPTIONS:alloc_dealloc_mismatch=0" nice ctest -R "$drops_shaders" --output-on-failure)

step "playing the whole demo offline"
frames=$(mktemp -d)
trap 'rm -rf "$frames"' EXIT
nice "$build/duskwave" --data "$build/data" --headless --size 320x240 --fps 25 --frames "$frames" 2> "$build/sanitize-demo.log" || {
  tr '\r' '\n' < "$build/sanitize-demo.log" | tail -60 >&2; exit 1; }
count=$(find "$frames" -name 'frame_*.png' | wc -l)
step "done: the demo wrote $count frames; no findings"
