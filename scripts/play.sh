#!/usr/bin/env bash
# Installs what is missing, builds, and plays the demo: in a window when there is a
# display, otherwise rendered to a video file with the soundtrack, in the 4:3 shape the
# picture was composed for (960x720 unless a --size is given).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec build/duskwave --data build/data "$@"
fi
video="$PWD/duskwave.mp4"
size=(--size 960x720)
for arg in "$@"; do
  [[ "$arg" == --size || "$arg" == --size=* ]] && size=()
done
echo "No display: rendering the demo to $video"
status=0
build/duskwave --headless --data build/data "${size[@]}" --capture "$video" "$@" || status=$?
if (( status != 0 )); then
  echo "No video was made (duskwave exited with $status)." >&2
  exit "$status"
fi
echo "The demo is in $video"
