#!/usr/bin/env bash
# Installs what is missing, builds, and plays the demo: in a window when there is a
# display, otherwise rendered to a video file with the soundtrack.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec build/duskwave --data build/data "$@"
fi
video="$PWD/duskwave.mp4"
echo "No display: rendering the demo to $video"
build/duskwave --headless --data build/data --capture "$video" "$@"
echo "The demo is in $video"
