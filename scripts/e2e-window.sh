#!/usr/bin/env bash
# The demo in a real window: on an Xvfb screen of 1280x720 the program opens its
# borderless window covering the screen (Mesa through EGL on X11) and plays with sound (SDL's
# disk audio output stands in for a sound card). For 20 s and 80 s of demo time it is
# started 2 s earlier; when the window's status line reaches that time, the screen is
# taken from the X server and must show the scene of that moment, the status line must
# show that time with the song position following the clock, and Escape must end the
# program with exit code 0 within a few seconds. Afterwards the sound the output received
# must be silence, then the song from the start point on, in step within 2 ms. Last, the
# window is destroyed by another client (xdotool windowclose): the program must end with
# exit code 0 and no X error; its connection cut (xdotool windowkill): exit code 1 with
# its own message, not Xlib's. Without a sound card (SDL on ALSA), one line says so, no
# line of the sound library's own, and the song position follows the clock. And with
# --dev, the keys act: Space holds the status line's time and the picture (two
# screenshots a second apart are identical), Right jumps 5 s ahead, F12 writes a
# screenshot, Space plays on.
#
#   bash scripts/e2e-window.sh [build-folder]        (default: build)
#   E2E_SHOTS=DIR keeps the screenshots in DIR.
# Exit code 0: all good; 1: a check failed; 77: Xvfb, xdotool, xwd, ImageMagick or
# ffmpeg is missing, so nothing was checked.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
exe="$build/duskwave"
data="$build/data"
judge="python3 tests/e2e/e2e_check.py"
# Escape must end the program within this many seconds (it normally takes well under one;
# the margin is for a loaded machine).
quit_limit="${E2E_QUIT_LIMIT:-3}"

[[ -x "$exe" ]] || { echo "e2e-window: $exe is missing; build first (bash scripts/build.sh)"; exit 1; }
[[ -f "$data/duskwave.mp3" ]] || { echo "e2e-window: $data holds no assets"; exit 1; }

if [[ -z "${E2E_WINDOW_INSIDE:-}" ]]; then
  for tool in xvfb-run Xvfb xauth xdotool xwd convert ffmpeg python3; do
    command -v "$tool" >/dev/null || { echo "e2e-window: skipped: $tool is not installed"; exit 77; }
  done
  # -noreset: by default the server resets when its last client leaves, and a program that
  # connects during that reset finds no display (the second scene starts right after the first).
  exec env E2E_WINDOW_INSIDE=1 xvfb-run -a -s "-screen 0 1280x720x24 -noreset" bash "$0" "$build"
fi

work="$(mktemp -d)"
pid=""
cleanup() {
  if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failed=0
fail() { echo "  FAIL $*"; failed=1; }
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
alive() { kill -0 "$pid" 2>/dev/null; }
show_log() { tr '\r' '\n' <"$work/log" | tail -n 20 | sed 's/^/  | /'; }
# Ends a program that a failed check left running.
stop_program() {
  if alive; then kill -TERM "$pid" 2>/dev/null || true; fi
  wait "$pid" 2>/dev/null || true
  pid=""
}

# After something that must end the program happened at $1: waits up to 30 s for the end
# and sets the caller's `took` (seconds since $1) and `code` (the exit code). Returns 1,
# with the program stopped, when it did not end.
await_exit() {
  local since="$1"
  while alive && awk -v s="$(elapsed "$since")" 'BEGIN { exit !(s < 30) }'; do sleep 0.02; done
  took=$(elapsed "$since")
  if alive; then stop_program; return 1; fi
  code=0
  wait "$pid" || code=$?
  pid=""
}

# The status line "Total:…, songpos:…, FPR:…" of the program's window, or nothing.
caption() { xdotool getwindowname "$1" 2>/dev/null || true; }
demo_time() { sed -n 's/^Total:\([0-9.-]*\),.*/\1/p' <<<"$1"; }

# Waits until the window's status line shows a demo time of at least $2 centiseconds and
# prints that status line; fails after $3 seconds or when the program ends.
wait_for_time() {
  local wid="$1" target="$2" limit="$3" start line total
  start=$(now)
  while alive; do
    line=$(caption "$wid")
    total=$(demo_time "$line")
    if [[ -n "$total" ]] && awk -v t="$total" -v g="$target" 'BEGIN { exit !(t >= g) }'; then
      echo "$line"
      return 0
    fi
    awk -v s="$(elapsed "$start")" -v l="$limit" 'BEGIN { exit !(s > l) }' && return 1
    sleep 0.05
  done
  return 1
}

# Waits for the window that shows a status line (the first frame has been drawn).
wait_for_window() {
  local start wid
  start=$(now)
  while alive; do
    wid=$(xdotool search --name '^Total:' 2>/dev/null | head -n 1 || true)
    [[ -n "$wid" ]] && { echo "$wid"; return 0; }
    awk -v s="$(elapsed "$start")" 'BEGIN { exit !(s > 120) }' && return 1
    sleep 0.1
  done
  return 1
}

scene() {
  local seconds="$1" from=$(( $1 - 2 ))
  local audio="$work/audio-$seconds.raw" shot="$work/shot-$seconds.png"
  echo "e2e-window: ${seconds} s of demo time, started at ${from} s"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$audio" "$exe" --data "$data" --start "$from" >"$work/log" 2>&1 &
  pid=$!
  local wid line
  if ! wid=$(wait_for_window); then
    fail "no window with a status line appeared"; show_log; stop_program; return
  fi
  # Borderless and as large as the desktop (the Xvfb screen).
  local geometry
  geometry=$(xdotool getwindowgeometry --shell "$wid" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ')
  [[ "$geometry" == "X=0 Y=0 WIDTH=1280 HEIGHT=720 " ]] &&
    echo "  ok   the window covers the screen: $geometry" || fail "the window does not cover the screen: $geometry"
  if ! line=$(wait_for_time "$wid" $((seconds * 100)) 120); then
    fail "the status line never reached ${seconds} s (last: \"$(caption "$wid")\")"; show_log; stop_program; return
  fi
  xwd -root -silent | convert xwd:- "$shot"

  # Escape: the frame in progress is finished, the music stops, the program ends.
  alive || { fail "the program ended before Escape"; show_log; return; }
  local pressed code=0 took
  pressed=$(now)
  xdotool key Escape
  await_exit "$pressed" || { fail "still running ${took} s after Escape"; return; }
  [[ $code -eq 0 ]] && echo "  ok   exit code 0" || { fail "exit code $code"; show_log; }
  awk -v t="$took" -v l="$quit_limit" 'BEGIN { exit !(t <= l) }' &&
    echo "  ok   ended ${took} s after Escape (limit ${quit_limit} s)" ||
    fail "ended ${took} s after Escape (limit ${quit_limit} s)"

  echo "  status line at the screenshot: $line"
  $judge caption "$line" --near "$seconds" --start "$from" || failed=1
  [[ -n "${E2E_SHOTS:-}" ]] && mkdir -p "$E2E_SHOTS" && cp "$shot" "$E2E_SHOTS/window-${seconds}s.png"
  $judge shot "$shot" "$seconds" || failed=1
  if grep -q "playing without sound" "$work/log"; then
    fail "the program played without sound:"; show_log
  else
    $judge disk-audio "$audio" "$data/duskwave.mp3" --start "$from" || failed=1
  fi
}

# The window destroyed by another client (a window manager's kill): the run ends in order,
# exit code 0, without an X error.
destroyed() {
  echo "e2e-window: the window destroyed from outside"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio-destroyed.raw" "$exe" --data "$data" --start 30 >"$work/log" 2>&1 &
  pid=$!
  local wid code=0 took destroyed_at
  if ! wid=$(wait_for_window); then
    fail "no window with a status line appeared"; show_log; stop_program; return
  fi
  destroyed_at=$(now)
  xdotool windowclose "$wid"
  await_exit "$destroyed_at" || { fail "still running ${took} s after its window was destroyed"; return; }
  [[ $code -eq 0 ]] && echo "  ok   exit code 0, ${took} s after the window went" || { fail "exit code $code"; show_log; }
  if grep -q "X Error" "$work/log"; then fail "an X error was reported:"; show_log; fi
}

# The program's connection to the X server cut by another client (xdotool windowkill, as
# xkill does): nothing can be drawn any more, so it ends with exit code 1 and its own
# message, not Xlib's.
killed() {
  echo "e2e-window: the window's connection cut from outside"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio-killed.raw" "$exe" --data "$data" --start 30 >"$work/log" 2>&1 &
  pid=$!
  local wid code=0 took killed_at
  if ! wid=$(wait_for_window); then
    fail "no window with a status line appeared"; show_log; stop_program; return
  fi
  killed_at=$(now)
  xdotool windowkill "$wid"
  await_exit "$killed_at" || { fail "still running ${took} s after its connection was cut"; return; }
  [[ $code -eq 1 ]] && echo "  ok   exit code 1, ${took} s after the connection went" || { fail "exit code $code"; show_log; }
  grep -q "^duskwave: the connection to the X display was cut" "$work/log" && echo "  ok   it says so in its own words" ||
    { fail "no message of its own:"; show_log; }
  if grep -q "XIO\|X Error" "$work/log"; then fail "Xlib's own line was printed:"; show_log; fi
}

# Without a sound card (ALSA finds none on this machine): one line says the demo plays
# without sound, none of the sound library's own lines are printed, and the status
# line's song position follows the demo's time.
no_sound_card() {
  echo "e2e-window: without a sound card"
  SDL_AUDIODRIVER=alsa "$exe" --data "$data" --start 30 >"$work/log" 2>&1 &
  pid=$!
  local wid line code=0 took
  if ! wid=$(wait_for_window); then
    fail "no window with a status line appeared"; show_log; stop_program; return
  fi
  if ! line=$(wait_for_time "$wid" 3300 60); then
    fail "the status line never reached 33 s (last: \"$(caption "$wid")\")"; show_log; stop_program; return
  fi
  xdotool key Escape
  await_exit "$(now)" || { fail "still running ${took} s after Escape"; return; }
  [[ $code -eq 0 ]] && echo "  ok   exit code 0" || { fail "exit code $code"; show_log; }
  if ! grep -q "playing without sound" "$work/log"; then
    echo "  skip the sound card played"
    return
  fi
  [[ $(grep -c "playing without sound" "$work/log") -eq 1 ]] && ! grep -q "ALSA lib" "$work/log" &&
    echo "  ok   one line says there is no sound, nothing else: $(grep "playing without sound" "$work/log")" ||
    { fail "the sound library's own lines reached the log:"; show_log; }
  echo "  status line: $line"
  $judge caption "$line" --start 30 || failed=1
}

# Development mode's keys on a real window.
dev_keys() {
  echo "e2e-window: development mode's keys"
  local shots="$work/shots"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio-dev.raw" "$exe" --data "$data" --start 30 --dev \
    --shots "$shots" >"$work/log" 2>&1 &
  pid=$!
  local wid held later jumped code=0 took
  if ! wid=$(wait_for_window); then
    fail "no window with a status line appeared"; show_log; stop_program; return
  fi
  xdotool key space
  sleep 0.5
  held=$(demo_time "$(caption "$wid")")
  sleep 1
  later=$(demo_time "$(caption "$wid")")
  [[ -n "$held" && "$held" == "$later" ]] && echo "  ok   paused: the status line holds at $held" ||
    fail "paused, the status line moved from \"$held\" to \"$later\""
  xdotool key Right
  sleep 1.5
  jumped=$(demo_time "$(caption "$wid")")
  awk -v a="$held" -v b="$jumped" 'BEGIN { exit !(b - a > 499 && b - a < 501) }' &&
    echo "  ok   Right jumped from $held to $jumped" || fail "Right went from $held to $jumped"
  xdotool key F12
  local start
  start=$(now)
  while ! ls "$shots"/duskwave-*.png >/dev/null 2>&1 && awk -v s="$(elapsed "$start")" 'BEGIN { exit !(s < 10) }'; do
    sleep 0.1
  done
  ls "$shots"/duskwave-*.png >/dev/null 2>&1 && echo "  ok   F12 wrote $(basename "$(ls "$shots"/duskwave-*.png)")" ||
    fail "F12 wrote no screenshot"
  # Paused, the picture holds: a second screenshot a second later is the same picture.
  local first="$work/first-shot.png"
  if mv "$shots"/duskwave-*.png "$first" 2>/dev/null; then
    sleep 1
    xdotool key F12
    start=$(now)
    while ! ls "$shots"/duskwave-*.png >/dev/null 2>&1 && awk -v s="$(elapsed "$start")" 'BEGIN { exit !(s < 10) }'; do
      sleep 0.1
    done
    cmp -s "$first" "$shots"/duskwave-*.png 2>/dev/null && echo "  ok   paused, two screenshots 1 s apart are identical" ||
      fail "paused, a second screenshot differs from the first (or was not written)"
  fi
  xdotool key space
  if ! wait_for_time "$wid" $(awk -v t="$jumped" 'BEGIN { print t + 100 }') 20 >/dev/null; then
    fail "after Space the time did not move on from $jumped"
  else
    echo "  ok   Space played on"
  fi
  xdotool key Escape
  await_exit "$(now)" || { fail "still running ${took} s after Escape"; return; }
  [[ $code -eq 0 ]] && echo "  ok   exit code 0" || { fail "exit code $code"; show_log; }
}

# Every check, its output also kept so that what failed can be repeated at the end, where a
# shortened log still shows it.
all_checks() {
  trap 'if [[ -n "$pid" ]]; then stop_program; fi' EXIT
  scene 20
  scene 80
  destroyed
  killed
  no_sound_card
  dev_keys
  return "$failed"
}
set +e
all_checks 2>&1 | tee "$work/output"
failed=${PIPESTATUS[0]}
set -e
if [[ $failed -ne 0 ]]; then
  echo "e2e-window: FAILED:"
  grep -E '^ *FAIL ' "$work/output" || echo "  (no check says FAIL: see the output above)"
  exit 1
fi
echo "e2e-window: all good"
