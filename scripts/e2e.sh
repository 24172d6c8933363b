#!/usr/bin/env bash
# End-to-end checks of the whole demo as a viewer gets it, on the real program:
#   timeline  all 115 s headless at 60 frames per second, every frame written: the run stops
#             after the first frame past 115 s (6902 frames), and the frames at fixed times
#             show the scenes of the timeline
#   capture   all 115 s into a video (320x180, 30000/1001 fps, NTSC's "29.97"): an H.264 stream
#             of every frame at that exact rate and an AAC stream of the same length, whose
#             sound is the soundtrack, in step to the end
#   repeat    two renders of 72.0 s to 73.5 s, across the scene change, match frame for frame
#   renderers all 115 s at 320x240, 25 frames per second, through the system's OpenGL and
#             through --renderer gles2: every frame within a mean absolute difference of
#             0.02 of full scale (dwtool compare lists the worst moments)
#   window    the demo in a real X window under Xvfb (scripts/e2e-window.sh)
#   export    the demo written as a demo file (--export-demo) and played from it: every
#             frame of all 115 s identical to the plain run's
#   starter   dwtool new writes a starter demo that plays to its end and captures
# What the frames and the sound must show is judged by tests/e2e/e2e_check.py.
#
#   bash scripts/e2e.sh [build-folder] [check ...]     (default: build, every check)
# Exit code 0: every check held; 1: one failed; 77: every check asked for was skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
shift || true
checks=("$@")
[[ ${#checks[@]} -gt 0 ]] || checks=(timeline capture repeat renderers window export starter)
exe="$build/duskwave"
data="$build/data"
judge="python3 tests/e2e/e2e_check.py"
[[ -x "$exe" ]] || { echo "e2e: $exe is missing; build first (bash scripts/build.sh)"; exit 1; }
[[ -f "$data/duskwave.mp3" ]] || { echo "e2e: $data holds no assets; build the assets target first"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

check_timeline() {
  local fps=60
  echo "e2e timeline: all 115 s at 160x120, $fps frames per second, every frame to PNG"
  run --headless --size 160x120 --fps "$fps" --data "$data" --frames "$work/timeline"
  $judge frames "$work/timeline" --fps "$fps"
}

check_capture() {
  # A fractional rate: any drift between frames and sound would show by the end.
  local num=30000 den=1001 video="$work/demo.mp4"
  echo "e2e capture: all 115 s at 320x180, $num/$den frames per second, into $video"
  run --headless --size 320x180 --fps "$num/$den" --data "$data" --capture "$video"
  # Frame k is drawn at (k-1)·den/num s and the first frame past 115 s is the last.
  local frames expected
  frames=$(awk -v n="$num" -v d="$den" 'BEGIN { k = 1; while ((k - 1) * d * 100 <= 11500 * n) k++; print k }')
  expected=$(awk -v f="$frames" -v n="$num" -v d="$den" 'BEGIN { printf "%.3f", f * d / n }')
  local rate streams counted
  rate=$(ffprobe -v error -select_streams v:0 -show_entries stream=r_frame_rate -of csv=p=0 "$video")
  [[ "$rate" == "$num/$den" ]] || { echo "e2e: the video runs at $rate frames per second, expected $num/$den"; return 1; }
  echo "  ok   the video runs at exactly $num/$den frames per second"
  streams=$(ffprobe -v error -show_entries stream=codec_name,duration -of csv=p=0 "$video")
  counted=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
            -of csv=p=0 "$video")
  echo "$streams"
  [[ "$counted" == "$frames" ]] || { echo "e2e: the video holds $counted frames, expected $frames"; return 1; }
  echo "  ok   the video holds all $frames frames"
  stream_lasts() {  # codec, tolerance in seconds
    local line duration
    line=$(grep "^$1," <<<"$streams") || { echo "e2e: no $1 stream"; return 1; }
    duration=${line#*,}
    awk -v d="$duration" -v e="$expected" -v t="$2" 'BEGIN { exit !(d - e < t && e - d < t) }' ||
      { echo "e2e: the $1 stream lasts $duration s, expected $expected s"; return 1; }
    echo "  ok   the $1 stream lasts $duration s (expected $expected s)"
  }
  stream_lasts h264 0.001
  stream_lasts aac 0.03  # AAC packs 1024 samples a frame
  $judge video-sync "$video" "$data/duskwave.mp3"
}

check_repeat() {
  echo "e2e repeat: two renders of 72.0 s to 73.5 s must match frame for frame"
  for r in a b; do
    run --headless --size 160x90 --fps 20 --data "$data" --start 72 --to 73.5 --frames "$work/$r"
  done
  local count
  count=$(find "$work/a" -name 'frame_*.png' | wc -l)
  [[ "$count" -gt 0 ]] || { echo "e2e: the render wrote no frames"; return 1; }
  diff -rq "$work/a" "$work/b" || { echo "e2e: the two renders differ"; return 1; }
  echo "  ok   $count frames, identical"
}

check_renderers() {
  echo "e2e renderers: all 115 s at 320x240, 25 frames per second, OpenGL against --renderer gles2"
  for renderer in gl gles2; do
    run --headless --size 320x240 --fps 25 --data "$data" --renderer "$renderer" --frames "$work/$renderer"
  done
  local report
  if ! report=$("$build/tools/dwtool/dwtool" compare "$work/gl" "$work/gles2" --limit 0.02 --worst 5); then
    echo "e2e: a frame of the GLES2 renderer differs by more than 0.02: $report"
    return 1
  fi
  echo "  ok   $report"
}

check_window() {
  bash scripts/e2e-window.sh "$build"
}

# Frame md5s of a whole run at 160x120, 25 frames per second.
frame_md5s() {  # folder, duskwave options...
  local frames="$work/$1"
  shift
  run --headless --size 160x120 --fps 25 --frames "$frames" "$@"
  (cd "$frames" && md5sum frame_*.png)
}

check_export() {
  echo "e2e export: the demo as a demo file, played from it, frame for frame the plain run"
  "$exe" --export-demo "$work/demo.toml" || { echo "e2e: --export-demo failed"; return 1; }
  frame_md5s plain --data "$data" >"$work/plain.md5"
  frame_md5s exported --data "$data" --demo "$work/demo.toml" >"$work/exported.md5"
  local count
  count=$(wc -l <"$work/plain.md5")
  cmp -s "$work/plain.md5" "$work/exported.md5" ||
    { echo "e2e: frames differ:"; diff "$work/plain.md5" "$work/exported.md5" | head; return 1; }
  echo "  ok   $count frames, identical"
}

check_starter() {
  local tool="$build/tools/dwtool/dwtool" video="$work/starter.mp4"
  echo "e2e starter: dwtool new, then the starter played to its end into $video"
  "$tool" new "$work/starter" --data "$data" >/dev/null || { echo "e2e: dwtool new failed"; return 1; }
  run --headless --size 160x120 --fps 25 --demo "$work/starter/demo.toml" --capture "$video"
  local streams
  streams=$(ffprobe -v error -show_entries stream=codec_name,duration -of csv=p=0 "$video")
  echo "$streams"
  # Frames at 0, 0.04, … 20.04 s (the first past the end is the last): 502 frames, 20.08 s.
  grep -q '^h264,20.08' <<<"$streams" || { echo "e2e: the starter's video does not last 20.08 s"; return 1; }
  grep -q '^aac,20.0' <<<"$streams" || { echo "e2e: the starter's video has no 20 s of sound"; return 1; }
  echo "  ok   the starter plays to its end, with its sound"
}

source scripts/check-runner.sh  # the working folder is the checkout's top (above)
run_checks e2e "timeline capture repeat renderers window export starter" "${checks[@]}"
