#!/usr/bin/env bash
# The browser build in headless Chromium (SwiftShader's WebGL), the page served on
# 127.0.0.1:
#   frames  moments of both halves of the demo drawn offline by the page
#           (?start=S&to=S&fps=25&size=320x240) match the native --renderer gles2 frame
#           within a mean absolute difference of 0.03, and the page's title reads "done"
#   errors  without WebGL the page says so in words; an asset that fails to load is named
#   bench   ?bench prints the --bench JSON line to the console (prints it; no limit)
#
#   bash scripts/web-check.sh [native-build] [check ...]    (default: build; frames errors)
# Builds build-web/ with scripts/web.sh when it is missing or older than the sources.
# Exit code 0: every check held; 1: one failed; 77: no Chromium or Emscripten here.
set -euo pipefail
cd "$(dirname "$0")/.."
native="${1:-build}"
shift || true
checks=("$@")
[[ ${#checks[@]} -gt 0 ]] || checks=(frames errors)
web=build-web
command -v chromium >/dev/null || { echo "web-check: no chromium here"; exit 77; }
if [[ ! -f $web/duskwave.html ]] || [[ -n $(find app platform parts device scene formats math -newer "$web/duskwave.wasm" \
      -name '*.cpp' -o -newer "$web/duskwave.wasm" -name '*.h' -o -newer "$web/duskwave.wasm" -name '*.html' | head -n 1) ]]; then
  command -v emcc >/dev/null || [[ $(id -u) -eq 0 ]] || { echo "web-check: no emscripten here"; exit 77; }
  bash scripts/web.sh "$native"
fi
work="$(mktemp -d)"
server=""
cleanup() {
  [[ -z $server ]] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Serves a folder on a free port of 127.0.0.1; sets $port.
serve() {
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 -m http.server "$port" -b 127.0.0.1 -d "$1" >"$work/http.log" 2>&1 &
  server=$!
  for _ in $(seq 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "web-check: the page server did not start"; return 1
}

stop_serving() { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; server=""; }

# chromium OUTPUT-FLAG PAGE [extra flags]: headless, software WebGL, nothing phoned home.
browse() {
  local output="$1" page="$2"
  shift 2
  timeout "${BROWSE_SECONDS:-300}" chromium --headless=new --no-sandbox --use-gl=swiftshader --enable-unsafe-swiftshader \
    --disable-background-networking --disable-extensions --disable-sync --no-first-run --disable-default-apps \
    --disable-component-update --hide-scrollbars --user-data-dir="$work/profile" --window-size=640,480 \
    --virtual-time-budget=120000 "$@" "$output" "http://127.0.0.1:$port/$page" 2>>"$work/chromium.log"
}

check_frames() {
  serve "$web"
  local size=320x240 worst="{}"
  for seconds in 6 44 80 95; do
    local page="duskwave.html?start=$seconds&to=$seconds&fps=25&size=$size"
    browse --screenshot="$work/shot_$seconds.png" "$page"
    "$native/duskwave" --data "$native/data" --headless --size "$size" --fps 25 --start "$seconds" --to "$seconds" \
      --renderer gles2 --frames "$work/native_$seconds" >/dev/null 2>&1
    local last
    last=$(ls "$work/native_$seconds" | sort | tail -n 1)
    if ! worst=$("$native/tools/dwtool/dwtool" compare "$work/shot_$seconds.png" "$work/native_$seconds/$last" \
                   --crop "$size" --limit 0.03); then
      echo "web-check: the page's frame at $seconds s differs from the native one: $worst"; return 1
    fi
    echo "  ok   $seconds s: $worst"
  done
  browse --dump-dom "duskwave.html?start=95&to=95&fps=25&size=$size" >"$work/dom.html"
  grep -q "<title>done</title>" "$work/dom.html" || { echo "web-check: the page's title is not \"done\""; return 1; }
  echo "  ok   the title reads \"done\" once the frames are drawn"
  stop_serving
}

check_errors() {
  serve "$web"
  browse --dump-dom "duskwave.html" --disable-3d-apis >"$work/nowebgl.html"
  grep -q "offers no WebGL" "$work/nowebgl.html" || { echo "web-check: without WebGL the page does not say so"; return 1; }
  echo "  ok   without WebGL the page says so"
  stop_serving
  # The same page with one asset missing.
  mkdir -p "$work/missing/data"
  cp "$web/duskwave.html" "$web/duskwave.js" "$web/duskwave.wasm" "$work/missing/"
  cp "$web"/data/* "$work/missing/data/"
  rm "$work/missing/data/tst.jpg"
  serve "$work/missing"
  browse --dump-dom "duskwave.html?start=1&to=1&fps=25&size=160x120" >"$work/missing.html"
  grep -q "could not load tst.jpg" "$work/missing.html" || { echo "web-check: a missing asset is not named"; return 1; }
  echo "  ok   a missing asset is named: $(grep -o 'duskwave could not load tst.jpg[^<]*' "$work/missing.html")"
  stop_serving
}

# The whole demo at 640x480 drawn by ?bench, timed by the page on the real clock (a
# virtual time budget would stop the page's clock): the browser runs until the title
# reads "done", watched through its DevTools endpoint, and the line it printed to the
# console is shown.
check_bench() {
  serve "$web"
  local debug browser
  debug=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  chromium --headless=new --no-sandbox --use-gl=swiftshader --enable-unsafe-swiftshader \
    --disable-background-networking --disable-extensions --disable-sync --no-first-run --disable-default-apps \
    --disable-component-update --hide-scrollbars --user-data-dir="$work/profile" --window-size=640,480 \
    --remote-debugging-address=127.0.0.1 --remote-debugging-port="$debug" --enable-logging=stderr --v=0 \
    "http://127.0.0.1:$port/duskwave.html?bench&size=640x480" 2>"$work/bench.log" &
  browser=$!
  local done=0
  for _ in $(seq 3600); do
    if python3 - "$debug" <<'PY' 2>/dev/null; then done=1; break; fi
import json, sys, urllib.request
pages = json.load(urllib.request.urlopen("http://127.0.0.1:%s/json/list" % sys.argv[1]))
sys.exit(0 if any(page.get("title") == "done" for page in pages) else 1)
PY
    sleep 1
  done
  kill "$browser" 2>/dev/null || true
  wait "$browser" 2>/dev/null || true
  [[ $done -eq 1 ]] || { echo "web-check: the benchmark did not finish within an hour"; return 1; }
  grep -o '{"frames":[^"]*"warmup".*}' "$work/bench.log" | tail -n 1
  stop_serving
}

failed=0
for check in "${checks[@]}"; do
  echo "web-check $check"
  set +e
  (set -e; "check_$check")
  code=$?
  set -e
  [[ $code -eq 0 ]] || { failed=1; echo "web-check $check: FAILED"; }
done
exit $failed
