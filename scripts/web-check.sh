#!/usr/bin/env bash
# The browser build in headless Chromium (SwiftShader's WebGL), the pages served on
# 127.0.0.1:
#   frames  moments of both halves of the built-in demo's page (build-web/site, made by
#           scripts/web.sh with dwtool pack --web) drawn offline
#           (?start=S&to=S&fps=25&size=320x240) match the native --renderer gles2 frame
#           within a mean absolute difference of 0.03 (one of them on WebGL 1 too), and the
#           page's title reads "done";
#           and two moments of the shader demo (tests/web/shaders: the header, a picture,
#           the spectrum, "previous", "below" and a buffer), packed by dwtool pack --web,
#           on WebGL 2 against native --renderer gles2, within 0.01
#   errors  what the page says, one table of URLs (check_errors) opened in one browser
#           driven by tests/web/page_probe.py: a click anywhere starts a live run, options
#           the page cannot honour are refused, ?help lists its options, values are
#           percent-decoded, a missing package, duskwave.wasm or duskwave.js is named;
#           without WebGL the page says so in words; and on WebGL 1 only (--disable-webgl2)
#           a shader part is refused saying so
#   pack    the page of a maker's demo: dwtool new's starter through dwtool pack --web
#           (its folder and zip; the package at most its files' gzip sizes plus 10 %; a
#           demo with a missing asset refused with nothing written), its frames against
#           the native program's (text in both title styles included), and a table of
#           what a viewer does: the progress in percent on a slow network, a click in
#           the middle, Enter, the fit to the window at
#           the device pixel ratio, Space, a seek, F, Escape, the end and watching again
#   sync    ?sync=ws://...: the page against a sync editor played by tests/web/sync_peer.py
#           (a WebSocket server of its own), with the page of a demo file whose colour is
#           three tracks, made for the check by dwtool pack --web: the tracks asked for, keys, the cursor,
#           play and pause, the remote export's downloads, and bad input dropped while the
#           demo plays on
#   bench   the page's cost: ?bench at 640x480 against native --renderer gles2 --bench on
#           the same two cores, the browser's frame-rate limit off, the page on ANGLE over
#           the system's GL (Mesa) and on SwiftShader; prints the lines and their ratios,
#           and fails when the page on Mesa takes more than 1.5 times native
#   module  a demo file on a module of our own (tests/web/write_check_module.cpp): parts
#           at song positions, numbers following a channel and the level, the demo's end
#           at a position, packed by dwtool pack --web (the module's samples and timing
#           decoded natively into the package); moments on both sides of a part's
#           start drawn by the page match the native --demo frames within 0.004, and
#           a live run after a click plays the module without a word of silence
#
#   bash scripts/web-check.sh [native-build] [check ...]    (default: build; frames errors pack module)
# Builds the native program, dwtool and the assets into the native build when they are
# missing (the frames are compared with the native ones), and build-web/ with
# scripts/web.sh when it is missing or older than the sources; installs Debian's
# chromium when it is missing (as root or with sudo). Whatever happens (a check that
# fails, Ctrl+C, SIGTERM), the servers and browsers it started are ended on the way out.
# Exit code 0: every check held; 1: one failed (or the native build did); 77: no
# Chromium or Emscripten here and no way to install them. WEB_GL=mesa runs the picture
# checks on ANGLE over the system's GL instead of SwiftShader (see webgl_flags).
set -euo pipefail
cd "$(dirname "$0")/.."
native="${1:-build}"
shift || true
checks=("$@")
[[ ${#checks[@]} -gt 0 ]] || checks=(frames errors pack module)
web=build-web

work="$(mktemp -d)"
# Chromium refuses to start as root with its sandbox; any other user keeps it.
no_sandbox=()
[[ $(id -u) -ne 0 ]] || no_sandbox=(--no-sandbox)
# Every process this script starts in the background is listed here (by the checks'
# subshells too) and ended by cleanup; a foreground command would hold off the traps
# until it returned, so long-running ones run in the background and are waited for.
: >"$work/pids"
track() { echo "$1" >>"$work/pids"; }
run_tracked() {
  "$@" <&0 &  # the caller's input: a background command's would be /dev/null
  local pid=$!
  track "$pid"
  wait "$pid"
}
cleanup() {
  trap - EXIT INT TERM
  local pid left
  while read -r pid; do kill "$pid" 2>/dev/null || true; done <"$work/pids"
  for _ in $(seq 50); do
    left=0
    while read -r pid; do kill -0 "$pid" 2>/dev/null && left=1; done <"$work/pids"
    [[ $left -eq 1 ]] || break
    sleep 0.1
  done
  while read -r pid; do kill -9 "$pid" 2>/dev/null || true; done <"$work/pids"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

sudo=""
[[ $(id -u) -eq 0 ]] || sudo=sudo
can_install() { [[ -z $sudo ]] || sudo -n true 2>/dev/null; }

if ! command -v chromium >/dev/null; then
  can_install || { echo "web-check: no chromium here (and no root or sudo to install Debian's)"; exit 77; }
  echo "web-check: installing Debian's chromium"
  $sudo apt-get install -y -q chromium >/dev/null
fi

# The native program and dwtool (the frames check compares with the program's frames;
# web.sh packs the assets with dwtool) and the assets themselves.
if [[ ! -x $native/duskwave || ! -x $native/tools/dwtool/dwtool || ! -f $native/data/duskwave.mp3 ]]; then
  echo "web-check: $native has no native duskwave, dwtool or assets; building them there"
  if [[ ! -f $native/build.ninja ]] &&
     ! cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$work/native.log" 2>&1; then
    tail -n 30 "$work/native.log"
    echo "web-check: cannot configure the native build in $native (cmake's last lines above)"; exit 1
  fi
  if ! cmake --build "$native" -j 4 --target duskwave dwtool assets >>"$work/native.log" 2>&1; then
    tail -n 30 "$work/native.log"
    echo "web-check: the native build in $native failed (its last lines above)"; exit 1
  fi
fi

if [[ ! -f $web/duskwave.html || ! -f $web/site/index.html ]] ||
   [[ -n $(find app platform parts device scene formats math demo -newer "$web/duskwave.wasm" \
      -name '*.cpp' -o -newer "$web/duskwave.wasm" -name '*.h' -o -newer "$web/duskwave.wasm" -name '*.html' | head -n 1) ]]; then
  command -v emcc >/dev/null || can_install || { echo "web-check: no emscripten here (and no root or sudo to install it)"; exit 77; }
  bash scripts/web.sh "$native"
fi
server=""

# Serves a folder on a free port of 127.0.0.1; sets $port.
serve() {
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  python3 -m http.server "$port" -b 127.0.0.1 -d "$1" >"$work/http.log" 2>&1 &
  server=$!
  track "$server"
  for _ in $(seq 50); do
    python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "web-check: the page server did not start"; return 1
}

stop_serving() { kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; server=""; }

# The browser's WebGL, named in one place for every check (WEB_GL picks it for the
# picture checks, default swiftshader; the bench runs both):
#   swiftshader  Chromium's own software fallback behind ANGLE, what it offers headless
#   mesa         ANGLE over the system's EGL and OpenGL ES (Mesa's llvmpipe here): what a
#                browser on a machine with a working GL driver uses. Chromium's list of
#                drivers it will not use has llvmpipe on it, hence --ignore-gpu-blocklist.
# ANGLE over Vulkan (Mesa's lavapipe) is not offered: its GPU process crashes at start here.
webgl_flags() {
  case "$1" in
    swiftshader) webgl=(--use-gl=angle --use-angle=swiftshader --enable-unsafe-swiftshader) ;;
    mesa) webgl=(--use-gl=angle --use-angle=gl-egl --ignore-gpu-blocklist) ;;
    *) echo "web-check: WEB_GL is swiftshader or mesa, not \"$1\""; return 1 ;;
  esac
}
webgl_flags "${WEB_GL:-swiftshader}" || exit 1
picture_webgl=("${webgl[@]}")
export WEB_CHECK_WEBGL="${picture_webgl[*]}"  # tests/web/page_probe.py's browsers

# chromium OUTPUT-FLAG PAGE [extra flags]: headless, the WebGL above, nothing phoned home.
browse() {
  local output="$1" page="$2"
  shift 2
  run_tracked timeout "${BROWSE_SECONDS:-300}" chromium --headless=new "${no_sandbox[@]}" "${picture_webgl[@]}" \
    --disable-background-networking --disable-extensions --disable-sync --no-first-run --disable-default-apps \
    --disable-component-update --hide-scrollbars --user-data-dir="$work/profile" --window-size=640,480 \
    --virtual-time-budget=120000 "$@" "$output" "http://127.0.0.1:$port/$page" 2>>"$work/chromium.log"
}

# The page's frame at SECONDS (PAGE: the page's path; the query is added here) against the
# native --renderer gles2 frame there at 320x240 and 25 frames a second, within LIMIT mean
# absolute difference. LABEL names the moment in what is printed; the words after LIMIT go
# to the native program, and the array browse_options (empty unless set) to the browser.
browse_options=()
page_matches_native() {
  local label="$1" page="$2" seconds="$3" limit="$4" size=320x240 worst last
  shift 4
  local name="${label//[^a-zA-Z0-9.]/_}"
  local shot="$work/page_$name.png" frames="$work/native_$name"
  "$native/duskwave" "$@" --headless --size "$size" --fps 25 --start "$seconds" --to "$seconds" \
    --renderer gles2 --frames "$frames" >/dev/null 2>&1
  last=$(ls "$frames" | sort | tail -n 1)
  # Chromium's --screenshot is taken when its virtual time runs out, which on a loaded
  # machine has come before the page's frame replaced its poster: a second screenshot
  # tells that from a page that draws the wrong picture (which fails both).
  local attempt first=""
  for attempt in 1 2; do
    browse --screenshot="$shot" "$page?start=$seconds&to=$seconds&fps=25&size=$size" "${browse_options[@]}"
    if worst=$("$native/tools/dwtool/dwtool" compare "$shot" "$frames/$last" --crop "$size" --limit "$limit"); then
      echo "  ok   $label: $worst${first:+ (the first screenshot: $first)}"
      return 0
    fi
    first="$worst"
  done
  echo "web-check: the page's $label differs from the native frame: $worst (the first screenshot: $first)"
  return 1
}

check_frames() {
  serve "$web/site"
  local size=320x240
  for seconds in 6 44 80 95; do
    page_matches_native "frame at $seconds s" index.html "$seconds" 0.03 --data "$native/data"
  done
  # Where the browser has only WebGL 1 the renderer draws the same (one moment of it).
  browse_options=(--disable-webgl2)
  page_matches_native "frame at 44 s on WebGL 1" index.html 44 0.03 --data "$native/data"
  browse_options=()
  browse --dump-dom "index.html?start=95&to=95&fps=25&size=$size" >"$work/dom.html"
  grep -q "<title>done</title>" "$work/dom.html" || { echo "web-check: the page's title is not \"done\""; return 1; }
  echo "  ok   the title reads \"done\" once the frames are drawn"
  stop_serving
  # The shader demo (tests/web/shaders): every channel kind, the header, a buffer and
  # a keyed uniform, drawn by the page on WebGL 2 against the native --renderer gles2.
  local shaders
  shaders=$(shader_site) || return 1
  serve "$shaders"
  for seconds in 1 4.5; do
    page_matches_native "shader demo at $seconds s" index.html "$seconds" 0.01 \
      --data "$native/data" --demo tests/web/shaders/shaders.toml
  done
  stop_serving
}

# The shader demo's page, packed by dwtool pack --web (its pictures and soundtrack from
# the native data folder, the soundtrack's samples decoded natively for the spectrum).
# Made once per run; prints the folder.
shader_site() {
  local site="$work/shader-site"
  if [[ ! -d $site ]] &&
     ! "$native/tools/dwtool/dwtool" pack --web tests/web/shaders/shaders.toml "$site" --data "$native/data" \
       --no-zip --poster 1 >"$work/shader_pack.json" 2>"$work/shader_pack.err"; then
    echo "web-check: dwtool pack --web of the shader demo failed: $(cat "$work/shader_pack.err")" >&2
    rm -rf "$site"
    return 1
  fi
  echo "$site"
}

# A demo on a module written here: "drop" starts at the song's 1:00 (1.92 s; a run to
# 1.88 s ends on the frame at 1.92 s, before it, a run to 1.92 s on 1.96 s, within it;
# measured differences 0 to 0.0013, one step of 8 bits in a blend), "snare" flashes with channel 1 (a square burst
# every 8 rows), "level" follows the whole sound, and the demo ends at 2:16 (4.8 s).
check_module() {
  local site="$work/module" size=320x240
  mkdir -p "$site/src"
  if [[ ! -x $native/tests/web/web_check_module ]]; then
    cmake --build "$native" -j 4 --target web_check_module >"$work/module_tool.log" 2>&1 || {
      tail -n 20 "$work/module_tool.log"; echo "web-check: cannot build web_check_module"; return 1; }
  fi
  "$native/tests/web/web_check_module" "$site/src/song.mod"
  cat >"$site/src/demo.toml" <<'DEMO'
[demo]
soundtrack = "song.mod"
end = "2:16"

[[part]]
id = "drop"
kind = "fade"
start = "1:00"
end = "2:00"
color = [1.0, 0.2, 0.1]
opacity = 0.8

[[part]]
id = "snare"
kind = "fade"
start = 0.0
end = "2:16"
layer = 1
color = [0.1, 0.4, 1.0]
opacity = { channel = 1, gain = 2.0, release = 0.1 }

[[part]]
id = "level"
kind = "fade"
start = "0:08"
end = "2:16"
layer = 2
color = [0.0, 1.0, 0.0]
opacity = { audio = "level", gain = 1.5, attack = 0.01, release = 0.2 }
DEMO
  "$native/tools/dwtool/dwtool" pack --web "$site/src/demo.toml" "$site/page" --no-zip --poster 0.5 \
    >"$work/module_pack.json"
  serve "$site/page"
  for seconds in 0.52 1.88 1.92 4.4; do
    page_matches_native "module demo at $seconds s" index.html "$seconds" 0.004 --demo "$site/src/demo.toml"
  done
  # Live, after a click: the module's decoded samples play on the page's Web Audio
  # context; a soundtrack that did not open would say "playing without sound" in the console.
  printf '%s\n' 'index.html?to=1 | click 600,440 | ^done\nThe end\.$ | \A(?![\s\S]*without sound)' |
    run_tracked python3 tests/web/page_probe.py "http://127.0.0.1:$port/" "$work/module_probe"
  stop_serving
}

# The pages of the table below, served from one folder: full/ is the built-in demo's
# page (build-web/site), no-pack/ the same without duskwave.pack, no-wasm/ without
# duskwave.wasm, no-js/ without duskwave.js.
errors_site() {
  local site="$work/site" page="$PWD/$web/site"
  mkdir -p "$site/no-pack" "$site/no-wasm" "$site/no-js"
  ln -s "$page" "$site/full"
  ln -s "$page/index.html" "$page/duskwave.js" "$page/duskwave.wasm" "$page/poster.png" "$site/no-pack/"
  ln -s "$page/index.html" "$page/duskwave.js" "$page/duskwave.pack" "$page/poster.png" "$site/no-wasm/"
  ln -s "$page/index.html" "$page/duskwave.wasm" "$page/duskwave.pack" "$page/poster.png" "$site/no-js/"
  echo "$site"
}

# What the page says (its title, a newline and its message; and its console) for each
# URL: tests/web/page_probe.py's table. The click lands in the window's bottom-right
# corner, away from the prompt and the canvas; ?to=1 makes that live run end at 1 s.
check_errors() {
  serve "$web/site"
  browse --dump-dom "index.html" --disable-3d-apis >"$work/nowebgl.html"
  grep -q "offers no WebGL" "$work/nowebgl.html" || { echo "web-check: without WebGL the page does not say so"; return 1; }
  echo "  ok   without WebGL the page says so"
  stop_serving
  local shaders
  shaders=$(shader_site) || return 1
  serve "$shaders"
  browse --dump-dom "index.html?start=1&to=1&fps=25&size=160x120" --disable-webgl2 >"$work/webgl1.html"
  grep -q "ripple.frag: this browser gives the page WebGL 1 only" "$work/webgl1.html" ||
    { echo "web-check: on WebGL 1 the page does not refuse the shader demo saying why"; return 1; }
  echo "  ok   on WebGL 1 a shader part is refused, saying so"
  stop_serving
  serve "$(errors_site)"
  cat >"$work/cases" <<'CASES'
# page                                                    | action        | title and message                                   | console
full/index.html?to=1                                      | click 600,440 | ^done\nThe end\.$                                   | -
full/index.html?dev                                       | -             | ^failed\nduskwave cannot start: the page takes no "dev" option; it takes start, to, fps, size, aspect, bench, sync and help | takes no "dev" option
full/index.html?overlay&start=3                           | -             | ^failed\n.*takes no "overlay" option                | -
full/index.html?frobnicate=1                              | -             | ^failed\n.*takes no "frobnicate" option             | -
full/index.html?help                                      | -             | (?s)^help\n.*start=SECONDS.*bench.*refused          | start=SECONDS
full/index.html?start=5%2E5x                              | -             | ^failed\n.*--start expects .*not "5\.5x"            | -
full/index.html?start=5%2E5&to=5%2E5&fps=25&size=160x120  | -             | ^done\n$                                            | -
full/index.html?sync=localhost:1339                       | -             | ^failed\n.*sync expects the sync editor's WebSocket address, ws://HOST:PORT | -
no-pack/index.html?start=1&to=1&fps=25&size=160x120       | -             | ^failed\nduskwave could not load duskwave\.pack: 404 | could not load duskwave\.pack
no-wasm/index.html                                        | -             | ^failed\nduskwave could not load duskwave\.wasm: 404 | could not load duskwave\.wasm
no-js/index.html                                          | -             | ^failed\nduskwave could not load duskwave\.js$       | -
CASES
  run_tracked python3 tests/web/page_probe.py "http://127.0.0.1:$port/" "$work/probe" <"$work/cases"
  stop_serving
}

# The page with the sync editor: the page of a demo file whose colour is three tracks,
# made by dwtool pack --web; the editor is tests/web/sync_peer.py's.
check_sync() {
  local site="$work/sync-site"
  mkdir -p "$site/src"
  cat >"$site/src/demo.toml" <<'DEMO'
[demo]
end = 600.0
bpm = 120
rows_per_beat = 8                 # 16 rows a second

[sync]
tracks = "sync/page"

[[part]]
id = "colour"
kind = "fade"
start = 0.0
end = 600.0
color = { tracks = ["colour:red", "colour:green", "colour:blue"] }
opacity = 1.0
DEMO
  "$native/tools/dwtool/dwtool" pack --web "$site/src/demo.toml" "$site/page" --no-zip --poster 0 \
    >"$work/sync_pack.json"
  serve "$site/page"
  run_tracked python3 tests/web/sync_peer.py "http://127.0.0.1:$port/" "$work/sync-profile" "$work/downloads"
  stop_serving
}

# The page of a maker's demo: the starter of `dwtool new` (a model, pictures, a font, a
# shader part on the spectrum), packed with dwtool pack --web.
check_pack() {
  local dwtool="$native/tools/dwtool/dwtool" starter="$work/starter" pages="$work/pages"
  "$dwtool" new "$starter" --data "$native/data" >/dev/null
  mkdir -p "$pages"
  "$dwtool" pack --web "$starter/demo.toml" "$pages/starter" >"$work/pack.json"
  echo "  ok   packed: $(cat "$work/pack.json")"
  unzip -l "$pages/starter.zip" | grep -q " starter/index.html$" || { echo "web-check: starter.zip lacks starter/index.html"; return 1; }
  echo "  ok   starter.zip holds the folder"
  # The package against its files compressed one by one.
  python3 - "$pages/starter/duskwave.pack" <<'PY'
import gzip, struct, sys
packed = open(sys.argv[1], "rb").read()
raw = gzip.decompress(packed)
assert raw[:8] == b"DWPACK1\n", "not a package"
at, each = 8, 0
while at < len(raw):
    (n,) = struct.unpack_from("<I", raw, at)
    at += 4 + n
    (size,) = struct.unpack_from("<Q", raw, at)
    at += 8
    each += len(gzip.compress(raw[at:at + size], 9))
    at += size
ratio = len(packed) / each
print("  %s   the package is %d bytes, its files gzipped one by one %d (%.3f)" % ("ok" if ratio <= 1.10 else "FAILED", len(packed), each, ratio))
sys.exit(0 if ratio <= 1.10 else 1)
PY
  # A missing asset: refused with the reader's line, nothing written.
  cp -r "$starter" "$work/broken"
  rm "$work/broken/glow.jpg"
  if "$dwtool" pack --web "$work/broken/demo.toml" "$pages/broken" 2>"$work/broken.err" >/dev/null; then
    echo "web-check: a pack with a missing asset was made"; return 1
  fi
  grep -q "demo.toml:[0-9]*:[0-9]*:.*glow.jpg" "$work/broken.err" ||
    { echo "web-check: the refusal does not name glow.jpg at its line: $(cat "$work/broken.err")"; return 1; }
  [[ -z $(ls -A "$pages" | grep broken) ]] || { echo "web-check: a refused pack left $(ls -A "$pages" | grep broken)"; return 1; }
  echo "  ok   a missing asset is refused, nothing written: $(head -c 160 "$work/broken.err")"
  serve "$pages"
  # Both title styles are in these frames; the page without its letters differs by 0.017.
  for seconds in 6 12; do
    page_matches_native "starter at $seconds s" starter/index.html "$seconds" 0.005 --demo "$starter/demo.toml"
  done
  # What a viewer does; the starter's page is 16:9.
  cat >"$work/pack_cases" <<'CASES'
# page                    | action                                                                          | title and message | console
starter/index.html?to=2   | window 640,480,1 then wait ^demo\nClick to start$ then click 320,240 then canvas ^640x360\+0\+60 640x360$ | ^done\nThe end\.$ | -
starter/index.html?to=1   | wait Click to start then key Enter then again                                   | ^done\nThe end\.$ | -
starter/index.html?to=1   | throttle 600 then wait ^demo\nLoading [1-9][0-9]? %$ then click 320,240          | ^done\nThe end\.$ | -
starter/index.html?to=4   | window 800,400,2 then click 400,200 then canvas ^711x400\+44\+0 1422x800$ then window 400,400,1 then canvas ^400x225\+0\+88 1422x800$ | ^done\nThe end\.$ | -
starter/index.html        | click 320,240 then playing then moving then key Space then still then changed-by ArrowRight then still then key Space then moving then key f then fullscreen then key Escape | ^done\nStopped\.$ | -
CASES
  run_tracked python3 tests/web/page_probe.py "http://127.0.0.1:$port/" "$work/pack_probe" <"$work/pack_cases"
  stop_serving
}

# The page's cost against the native program's: the demo at 640x480 drawn by ?bench and by
# native --renderer gles2 --bench, both pinned to the same two cores (BENCH_CORES, default
# 2,3; the machine is shared) and over the same stretch (BENCH_TO seconds, default the
# whole demo). The browser runs with its frame-rate limit and vsync off, so the page draws
# as fast as the browser presents frames rather than at the display's 60 Hz; its frames
# are timed by the page as presented (the gaps between animation frames add up to the wall
# clock). The page runs on each WebGL of BENCH_WEBGL (default: mesa, then swiftshader; see
# webgl_flags), each until its title reads "done", watched through its DevTools endpoint,
# and must say it drew on that one. Prints the JSON lines and the ratios of their mean
# frame times; the page on Mesa (what a browser with a working GL driver uses) fails above
# BENCH_LIMIT (default 1.5) times native, SwiftShader's ratio is a figure. Beside them, the
# bare feedback frame (the floor fields: the same few full-screen passes and nothing else)
# on both sides. BENCH_FLAGS adds browser flags (e.g. --disable-gpu-compositing, or
# tracing), BENCH_PAGE benches another page of the site (the query included).
check_bench() {
  local cores="${BENCH_CORES:-2,3}" limit="${BENCH_LIMIT:-1.5}" native_range=() native_line kind page_line gate
  [[ -z ${BENCH_TO:-} ]] || native_range=(--to "$BENCH_TO")
  native_line=$(taskset -c "$cores" "$native/duskwave" --data "$native/data" --headless --renderer gles2 --size 640x480 \
             --bench "${native_range[@]}" 2>/dev/null | grep -o '{"frames".*}' | tail -n 1)
  echo "  native $native_line"
  local failed=0
  for kind in ${BENCH_WEBGL:-mesa swiftshader}; do
    page_line=$(bench_page "$kind" "$cores") || return 1
    echo "  page on $kind $page_line"
    gate="$limit"
    [[ $kind == mesa ]] || gate=""
    python3 - "$page_line" "$native_line" "$kind" "$gate" <<'PY' || failed=1
import json, sys
page, native = (json.loads(line) for line in sys.argv[1:3])
ratio = page["mean_ms"] / native["mean_ms"]
limit = float(sys.argv[4]) if sys.argv[4] else None
verdict = "" if limit is None else (" (at most %.2fx: ok)" if ratio <= limit else " (more than %.2fx: FAILED)") % limit
print("  the page's mean frame on %s %.2f ms against native --renderer gles2's %.2f ms: %.2fx%s"
      % (sys.argv[3], page["mean_ms"], native["mean_ms"], ratio, verdict))
if page.get("floor_ms") and native.get("floor_ms"):
    print("  the bare feedback frame on %s %.2f ms against native's %.2f ms: %.2fx"
          % (sys.argv[3], page["floor_ms"], native["floor_ms"], page["floor_ms"] / native["floor_ms"]))
sys.exit(0 if limit is None or ratio <= limit else 1)
PY
  done
  return $failed
}

# What the page's WebGL names itself on each kind (the page's bench says it in its console).
webgl_renderer_word() {
  case "$1" in swiftshader) echo SwiftShader ;; mesa) echo llvmpipe ;; esac
}

# A diagnosis, not a measure (BENCH_VIZ_CORE=N): with the frame-rate limit off, the GPU
# process's compositor thread ticks its frame clock back to back, a busy loop that takes
# one of the two cores from the drawing (Chromium's trace: about 380,000 ticks a second).
# This moves that thread of the browser using PROFILE onto core N, so a run shows what the
# page costs without it.
move_viz_ticks() {
  local profile="$1" core="$2" p t
  for p in $(pgrep -f -- "--type=gpu-process.*$profile"); do
    for t in /proc/"$p"/task/*; do
      [[ $(cat "$t/comm" 2>/dev/null) == VizCompositorTh ]] && taskset -p -c "$core" "${t##*/}" >/dev/null 2>&1
    done
  done
  return 0
}

# bench_page WEBGL CORES: the page's ?bench line at 640x480 on that WebGL, the browser
# pinned to CORES.
bench_page() {
  local kind="$1" cores="$2" debug browser range="" webgl
  [[ -z ${BENCH_TO:-} ]] || range="&to=$BENCH_TO"
  webgl_flags "$kind" >&2 || return 1
  serve "$web/site" >&2
  debug=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  rm -rf "$work/bench-profile"
  taskset -c "$cores" chromium --headless=new "${no_sandbox[@]}" "${webgl[@]}" --disable-gpu-vsync --disable-frame-rate-limit ${BENCH_FLAGS:-} \
    --disable-background-networking --disable-extensions --disable-sync --no-first-run --disable-default-apps \
    --disable-component-update --hide-scrollbars --user-data-dir="$work/bench-profile" --window-size=640,480 \
    --remote-debugging-address=127.0.0.1 --remote-debugging-port="$debug" --enable-logging=stderr --v=0 \
    "http://127.0.0.1:$port/${BENCH_PAGE:-index.html?bench&size=640x480}$range" 2>"$work/bench_$kind.log" &
  browser=$!
  track "$browser"
  local done=0
  for _ in $(seq 3600); do
    [[ -z ${BENCH_VIZ_CORE:-} ]] || move_viz_ticks "$work/bench-profile" "$BENCH_VIZ_CORE"
    if python3 - "$debug" <<'PY' 2>/dev/null; then done=1; break; fi
import json, sys, urllib.request
pages = json.load(urllib.request.urlopen("http://127.0.0.1:%s/json/list" % sys.argv[1]))
sys.exit(0 if any(page.get("title") == "done" for page in pages) else 1)
PY
    sleep 1
  done
  kill "$browser" 2>/dev/null || true
  wait "$browser" 2>/dev/null || true
  stop_serving
  [[ $done -eq 1 ]] || { echo "web-check: the benchmark on $kind did not finish within an hour" >&2; return 1; }
  grep -q "WebGL renderer: .*$(webgl_renderer_word "$kind")" "$work/bench_$kind.log" ||
    { echo "web-check: the page on $kind did not draw on it: $(grep -m1 -o 'WebGL renderer: [^"]*' "$work/bench_$kind.log")" >&2; return 1; }
  grep -o '{"frames":[^"]*"warmup".*}' "$work/bench_$kind.log" | tail -n 1
}

failed=0
for check in "${checks[@]}"; do
  echo "web-check $check"
  set +e
  (set -e; "check_$check") &
  track $!
  wait $!
  code=$?
  set -e
  [[ $code -eq 0 ]] || { failed=1; echo "web-check $check: FAILED"; }
done
exit $failed
