#!/usr/bin/env bash
# End-to-end check of the whole demo without a display: renders the complete timeline
# headless into a small video with its soundtrack, then checks with ffprobe that the
# video holds an H.264 and an AAC stream of the rendered length, and that two renders
# of a stretch give identical frames.
#   bash scripts/e2e.sh [build-folder]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
exe="$build/duskwave"
data="$build/data"
[[ -x "$exe" ]] || { echo "e2e: $exe is missing; build first (bash scripts/build.sh)"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fps=30
echo "e2e: rendering the whole demo at 320x180, $fps frames per second"
"$exe" --headless --size 320x180 --fps "$fps" --data "$data" --capture "$work/demo.mp4"

# frame k is drawn at (k-1)/fps s; the first frame past 115 s is the last: 115*fps + 2 frames
frames=$((115 * fps + 2))
expected=$(awk -v f="$frames" -v r="$fps" 'BEGIN { printf "%.3f", f / r }')
streams=$(ffprobe -v error -show_entries stream=codec_name,duration -of csv=p=0 "$work/demo.mp4")
echo "$streams"
check() {  # codec, tolerance in seconds
  local line duration
  line=$(grep "^$1," <<<"$streams") || { echo "e2e: no $1 stream"; exit 1; }
  duration=${line#*,}
  awk -v d="$duration" -v e="$expected" -v t="$2" 'BEGIN { exit !(d - e < t && e - d < t) }' ||
    { echo "e2e: $1 lasts $duration s, expected $expected s"; exit 1; }
}
check h264 0.001
check aac 0.03

echo "e2e: two renders of 72.0 s to 73.5 s must match frame for frame"
for run in a b; do
  "$exe" --headless --size 160x90 --fps 20 --data "$data" --start 72 --to 73.5 --frames "$work/$run" 2>/dev/null
done
diff -rq "$work/a" "$work/b" || { echo "e2e: the two renders differ"; exit 1; }
echo "e2e: all good"
