#!/usr/bin/env bash
# The md5 of every frame of the whole demo rendered offline, one "md5  frame_NNNNNN.png"
# line each, sorted by frame: what a refactor or an optimisation must leave unchanged.
#
#   bash scripts/frame-md5s.sh [build-folder] [duskwave options ...] > before.md5
#   ... change, rebuild ...
#   bash scripts/frame-md5s.sh > after.md5 && cmp before.md5 after.md5
#
# Defaults: build/, 320x240 at 25 frames per second from build/data. Extra options are
# passed on (a demo file, a start point); the frames go to a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
frames="$(mktemp -d)"
trap 'rm -rf "$frames"' EXIT
"$build/duskwave" --data "$build/data" --headless --size 320x240 --fps 25 --frames "$frames" "$@" 2>/dev/null
cd "$frames" && md5sum frame_*.png
