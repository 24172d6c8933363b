#!/usr/bin/env bash
# Configures and builds duskwave, its tools, tests and generated assets into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" > build-configure.log || {
  cat build-configure.log; exit 1; }
cmake --build build
