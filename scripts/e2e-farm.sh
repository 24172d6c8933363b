#!/usr/bin/env bash
# End-to-end checks of scripts/capture-farm.sh, one capture rendered in ranges by GNU parallel:
#   ranges   two and three ranges on this machine against a single capture of the same run
#            (0 to 8 s at 60 fps at 160x90, and 56 to 62.05 s at 30000/1001 at 480x270, where
#            the ranges meet between whole milliseconds): the same frame count, rate and frame
#            times, every decoded frame within 0.01 of the single capture's, the same sound;
#            the PNG frames of three ranges (160x90) byte for byte a single run's. Each range is
#            encoded afresh, so its decoded frames differ from the single capture's by about the
#            encoder's own error; in the credits' stretch that passes 0.01 below 480x270 (at
#            160x90 both videos are 0.02 off the rendered frames).
#   retry    a range whose first render fails is rendered again on the other host and the
#            capture completes; one that fails twice ends the farm naming the host, the range
#            and the host's message, with no video and no temporary file
#   hang     with --range-timeout 6, a range that hangs (sleeps) on a stand-in host is ended
#            there, its folder removed while it renders again elsewhere, and the capture
#            completes; one that hangs twice ends the farm saying it ran past the limit, and
#            in both no process of a range runs on after the farm, no file stays
#   unreachable  a closed port of 127.0.0.1 and a name that does not resolve, through the
#            real ssh: each host is called unreachable, a line each, and nothing is rendered
#   disk     --frames onto a 512 KiB tmpfs too small for the frames, and onto one already
#            full: the farm says the disk is full and where, and leaves no folder; Ctrl+C
#            leaves no frames folder the farm made; skipped where no tmpfs can be mounted
#   refuse   a host with another build of the program and one whose renderer differs (the
#            same llvmpipe with 128-bit vectors, as on a processor without AVX) are refused by
#            name before anything is rendered
#   ssh      one range rendered through ssh (a private sshd on 127.0.0.1 with a key made
#            here), and Ctrl+C during the render ends the ranges on both hosts and leaves no
#            process and no file behind; skipped where no sshd can be started
# Hosts other than this machine and ssh stand in through a command in ssh's place that runs
# the job here, in that host's environment (another PATH, another vector width), in a
# session of its own as sshd would. Every check runs the program of the build folder given.
#
#   bash scripts/e2e-farm.sh [build-folder] [check ...]     (default: build, every check)
# Exit code 0: every check held; 1: one failed; 77: every check asked for was skipped.
set -euo pipefail
# The build folder given is taken from where the script was called, before it moves to the
# checkout's top (where the default, build, lies).
if [[ -n "${1:-}" ]]; then
  build="$(cd "$1" && pwd)" || { echo "e2e-farm: no build folder \"$1\""; exit 1; }
fi
cd "$(dirname "$0")/.."
repo="$PWD"
build="${build:-$(cd build && pwd)}"
shift || true
checks=("$@")
[[ ${#checks[@]} -gt 0 ]] || checks=(ranges retry hang unreachable disk refuse ssh)
exe="$build/duskwave"
real_exe="$(realpath "$exe")"
data="$build/data"
judge="python3 $repo/tests/e2e/e2e_check.py"
farm="$repo/scripts/capture-farm.sh"
[[ -x "$exe" ]] || { echo "e2e-farm: $exe is missing; build first (bash scripts/build.sh)"; exit 1; }
[[ -f "$data/duskwave.mp3" ]] || { echo "e2e-farm: $data holds no assets; build the assets target first"; exit 1; }
command -v parallel >/dev/null || { echo "e2e-farm: GNU parallel is not installed (bash scripts/install-deps.sh)"; exit 1; }
work="$(mktemp -d)"
# The checks run in subshells: what they start that must be stopped is noted in files.
cleanup() {
  [[ ! -f "$work/sshd.started" ]] || kill "$(cat "$work/sshd.started")" 2>/dev/null || true
  [[ ! -f "$work/privsep.made" ]] || rmdir /run/sshd 2>/dev/null || true
  [[ ! -f "$work/disk.mounted" ]] || umount "$(cat "$work/disk.mounted")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# Every temporary file of the farm, of parallel and of the jobs lands here, so the checks
# can see that none stays.
export TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"

# The farm, in folder $1, its messages in $1/farm.log; its exit code is returned.
farm_in() {
  local folder="$1"
  shift
  mkdir -p "$folder"
  local status=0
  (cd "$folder" && bash "$farm" "$@") >"$folder/farm.log" 2>&1 || status=$?
  return "$status"
}

show_log() { sed 's/^/    /' "$1/farm.log"; }

expect_in_log() {  # folder, text
  grep -qF -- "$2" "$1/farm.log" || { echo "e2e-farm: the farm never said \"$2\":"; show_log "$1"; return 1; }
  echo "  ok   it says: $(grep -F -- "$2" "$1/farm.log" | head -n 1)"
}

# Nothing of the farm's stays: no temporary file, no unfinished output beside the result.
expect_nothing_left() {  # folder
  local left
  left="$(find "$TMPDIR" -mindepth 1; find "$1" -name '.capture-farm.*')"
  [[ -z "$left" ]] || { echo "e2e-farm: left behind: $left"; return 1; }
  echo "  ok   no temporary file left"
}

# The stand-in for ssh: "as-host HOST -- COMMAND" runs COMMAND here as ssh would run it on
# HOST, after the lines of $work/hosts.d/HOST (that host's environment, if it has one). As
# on a real host, COMMAND runs in a session of its own, out of reach of the signals that
# end the stand-in (which stands for the connection): what parallel runs on a host must
# see its connection gone to end its jobs there, as it must behind ssh.
make_stand_in() {
  mkdir -p "$work/bin" "$work/hosts.d"
  cat >"$work/bin/as-host" <<EOF
#!/bin/sh
host=""
while [ "\$#" -gt 0 ] && [ "\$1" != "--" ]; do host="\$1"; shift; done
shift
# sshd gives every login its shell in SHELL, and parallel's wrapper on the host runs the job
# with it: a run with no SHELL (cron, CI) must not leave the stand-in hosts without one.
export SHELL="\${SHELL:-/bin/sh}"
[ ! -f "$work/hosts.d/\$host" ] || . "$work/hosts.d/\$host"
setsid sh -c "\$*" <&0 &
wait \$!
EOF
  chmod +x "$work/bin/as-host"
}

check_ranges() {
  local dir="$work/ranges" common=(--size 160x90 --data "$data")
  echo "e2e-farm ranges: two ranges of 0 to 8 s at 60 fps against a single capture"
  mkdir -p "$dir"
  run --headless "${common[@]}" --fps 60 --to 8 --capture "$dir/single-a.mp4"
  farm_in "$dir/a" --program "$exe" --segments 2 out.mp4 "${common[@]}" --fps 60 --to 8 || { show_log "$dir/a"; return 1; }
  $judge same-video "$dir/single-a.mp4" "$dir/a/out.mp4"
  expect_nothing_left "$dir/a"

  echo "e2e-farm ranges: three ranges of 56 to 62.05 s at 30000/1001 fps against a single capture"
  local late=(--fps 30000/1001 --start 56 --to 62.05) larger=(--size 480x270 --data "$data")
  run --headless "${larger[@]}" "${late[@]}" --capture "$dir/single-b.mp4"
  farm_in "$dir/b" --program "$exe" --segments 3 out.mp4 "${larger[@]}" "${late[@]}" || { show_log "$dir/b"; return 1; }
  $judge same-video "$dir/single-b.mp4" "$dir/b/out.mp4"

  echo "e2e-farm ranges: the PNG frames of three ranges against a single run's"
  run --headless "${common[@]}" "${late[@]}" --frames "$dir/single-frames"
  farm_in "$dir/c" --program "$exe" --segments 3 --frames frames "${common[@]}" "${late[@]}" || { show_log "$dir/c"; return 1; }
  # Frames 0-93, 94-149 and 150-182 of the run (the later ranges replay more before their
  # first frame, so they are shorter; scripts/farm-plan.awk): files 1, 95 and 151 begin a replay.
  $judge same-frames "$dir/single-frames" "$dir/c/frames" --loose 1 95 151
  expect_nothing_left "$dir/c"
}

# A program that fails its first FLAKY_TIMES renders of the range from frame FLAKY_FRAME.
make_flaky_program() {
  cat >"$work/bin/flaky-duskwave" <<EOF
#!/bin/sh
previous=""
for argument in "\$@"; do
  if [ "\$previous" = --first-frame ] && [ "\$argument" = "\$FLAKY_FRAME" ]; then
    failed=\$(cat "\$FLAKY_COUNT" 2>/dev/null || echo 0)
    if [ "\$failed" -lt "\$FLAKY_TIMES" ]; then
      echo \$((failed + 1)) >"\$FLAKY_COUNT"
      echo "duskwave: the render node lost its GPU (test)" >&2
      exit 1
    fi
  fi
  previous="\$argument"
done
exec "$exe" "\$@"
EOF
  chmod +x "$work/bin/flaky-duskwave"
}

# Where the second range of the retry and hang checks' run (0 to 4 s at 25 fps, 102 frames,
# 160x90, two job slots) begins, as the farm's plan cuts it: "first last" of that range.
second_range() {
  local paints
  paints="$("$exe" --run-info --data "$data" --size 160x90 --fps 25 --to 4 |
    awk '/^paints: / { printf "%s%s %s %d", sep, $2, $3, $4 == "linked"; sep = ";" }')"
  awk -v frames=102 -v slots=2 -v pixels=14400 -v paints="$paints" -f scripts/farm-plan.awk |
    awk 'NR == 2 { print $2, $2 + $3 - 1 }'
}

check_retry() {
  make_stand_in
  make_flaky_program
  local dir="$work/retry" common=(--size 160x90 --data "$data" --fps 25 --to 4)
  mkdir -p "$dir"
  printf '1/:\n1/%s second\n' "$work/bin/as-host" >"$dir/hosts"
  local first last
  read -r first last < <(second_range)
  export FLAKY_FRAME="$first" FLAKY_COUNT="$dir/failures"
  echo "e2e-farm retry: the second of two ranges fails once"
  FLAKY_TIMES=1 farm_in "$dir/once" --hosts "$dir/hosts" --program "$work/bin/flaky-duskwave" out.mp4 "${common[@]}" ||
    { show_log "$dir/once"; return 1; }
  [[ "$(cat "$dir/failures")" == 1 ]] || { echo "e2e-farm: the range never failed"; return 1; }
  local frames
  frames="$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 \
    "$dir/once/out.mp4")"
  [[ "$frames" == 102 ]] || { echo "e2e-farm: the video holds $frames frames, expected 102"; return 1; }
  echo "  ok   it failed once, was rendered again, and the video holds all 102 frames"
  expect_nothing_left "$dir/once"

  echo "e2e-farm retry: the second of two ranges fails twice"
  rm -f "$dir/failures"
  local status=0
  FLAKY_TIMES=2 farm_in "$dir/twice" --hosts "$dir/hosts" --program "$work/bin/flaky-duskwave" out.mp4 \
    "${common[@]}" || status=$?
  [[ $status == 1 ]] || { echo "e2e-farm: the farm ended with $status, expected 1"; show_log "$dir/twice"; return 1; }
  expect_in_log "$dir/twice" "range 2 (frames $first to $last) failed twice, the second time on "
  expect_in_log "$dir/twice" "duskwave: the render node lost its GPU (test)"
  [[ ! -e "$dir/twice/out.mp4" ]] || { echo "e2e-farm: a video was written after all"; return 1; }
  echo "  ok   no video"
  expect_nothing_left "$dir/twice"
}

# A program that hangs (sleeps, as a render that stopped making progress) the first
# HANG_TIMES times it is asked for the range from frame HANG_FRAME (any range when that is
# empty) on host HANG_HOST (any host when that is empty; a stand-in host's FARM_HOST names
# it), and notes the range's folder on its host (where its video would go) in
# HANG_COUNT.folder.
make_hanging_program() {
  cat >"$work/bin/hanging-duskwave" <<EOF
#!/bin/sh
previous="" first="" output=""
for argument in "\$@"; do
  [ "\$previous" != --first-frame ] || first="\$argument"
  [ "\$previous" != --capture ] || output="\$argument"
  previous="\$argument"
done
if [ -n "\$first" ] && [ "\${HANG_FRAME:-\$first}" = "\$first" ] && [ "\${HANG_HOST:-\${FARM_HOST:-}}" = "\${FARM_HOST:-}" ]; then
  hung=\$(cat "\$HANG_COUNT" 2>/dev/null || echo 0)
  if [ "\$hung" -lt "\$HANG_TIMES" ]; then
    echo \$((hung + 1)) >"\$HANG_COUNT"
    dirname "\$output" >"\$HANG_COUNT.folder"
    exec sleep 600
  fi
fi
exec "$exe" "\$@"
EOF
  chmod +x "$work/bin/hanging-duskwave"
}

# What runs in folder $1, whatever its program: every range runs in the farm's folder, and
# so would anything an ended range left running.
processes_in() {
  local proc
  for proc in /proc/[0-9]*; do
    [[ "$(readlink "$proc/cwd" 2>/dev/null)" != "$1" ]] || echo "  $(tr '\0' ' ' <"$proc/cmdline" 2>/dev/null)"
  done
}

# After the farm ended, nothing of its ranges runs on any host. What parallel ends goes
# within a second; 20 s is a bound for a loaded machine, not a figure.
expect_no_process_left() {  # folder
  local waited=0
  while [[ -n "$(processes_in "$1")" && $waited -lt 100 ]]; do sleep 0.2; waited=$((waited + 1)); done
  [[ -z "$(processes_in "$1")" ]] || { echo "e2e-farm: these still run in $1:"; processes_in "$1"; return 1; }
  echo "  ok   no process of a range left running (after $((waited * 200)) ms)"
}

check_hang() {
  make_stand_in
  make_hanging_program
  local dir="$work/hang" common=(--size 160x90 --data "$data" --fps 25 --to 4)
  # Long enough that a range that does not hang never reaches it on a machine busy with
  # the rest of the suite (a range here takes well under a second alone).
  local limit=6
  mkdir -p "$dir"
  printf '1/:\n1/%s second\n' "$work/bin/as-host" >"$dir/hosts"
  echo "export FARM_HOST=second" >"$work/hosts.d/second"
  export HANG_COUNT="$dir/hangs"
  # On the stand-in host, where only the end of parallel there can end it.
  echo "e2e-farm hang: the range on the second host hangs once, with a limit of $limit s"
  HANG_FRAME="" HANG_HOST=second HANG_TIMES=1 farm_in "$dir/once" --hosts "$dir/hosts" --program "$work/bin/hanging-duskwave" --range-timeout "$limit" \
    out.mp4 "${common[@]}" &
  local pid=$! status=0 hung_folder=""
  # The ended range's folder goes while the range renders again, not only in the farm's
  # sweep at its end (a range of hours would keep its folder that long).
  for _ in $(seq 100); do
    [[ -s "$dir/hangs.folder" ]] && hung_folder="$(cat "$dir/hangs.folder")" && break
    sleep 0.2
  done
  while [[ -n "$hung_folder" && -d "$hung_folder" ]] && kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  local gone_early=0
  kill -0 "$pid" 2>/dev/null && gone_early=1
  wait "$pid" || status=$?
  [[ $status == 0 ]] || { show_log "$dir/once"; return 1; }
  [[ "$(cat "$dir/hangs")" == 1 && -n "$hung_folder" ]] || { echo "e2e-farm: the range never hung"; return 1; }
  ((gone_early)) || { echo "e2e-farm: the ended range's folder $hung_folder stayed while the farm ran"; return 1; }
  echo "  ok   the ended range's folder was removed on its host while the range rendered again"
  local frames
  frames="$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 \
    "$dir/once/out.mp4")"
  [[ "$frames" == 102 ]] || { echo "e2e-farm: the video holds $frames frames, expected 102"; return 1; }
  echo "  ok   it hung once, was ended and rendered again, and the video holds all 102 frames"
  expect_no_process_left "$dir/once"
  expect_nothing_left "$dir/once"

  echo "e2e-farm hang: the second of two ranges hangs twice"
  rm -f "$dir/hangs"
  status=0
  local first last
  read -r first last < <(second_range)
  HANG_FRAME="$first" HANG_HOST="" HANG_TIMES=2 farm_in "$dir/twice" --hosts "$dir/hosts" --program "$work/bin/hanging-duskwave" --range-timeout "$limit" \
    out.mp4 "${common[@]}" || status=$?
  [[ $status == 1 ]] || { echo "e2e-farm: the farm ended with $status, expected 1"; show_log "$dir/twice"; return 1; }
  [[ "$(cat "$dir/hangs")" == 2 ]] || { echo "e2e-farm: the range hung $(cat "$dir/hangs") times, not twice"; return 1; }
  expect_in_log "$dir/twice" "range 2 (frames $first to $last) ran past the $limit s limit twice, the second time on "
  [[ ! -e "$dir/twice/out.mp4" ]] || { echo "e2e-farm: a video was written after all"; return 1; }
  echo "  ok   no video"
  expect_no_process_left "$dir/twice"
  expect_nothing_left "$dir/twice"
}

# Two hosts no login reaches: a port of 127.0.0.1 nothing listens on, and a name that never
# resolves (.invalid is reserved for that). Each is named unreachable, on a line of its own.
check_unreachable() {
  command -v ssh >/dev/null || { echo "e2e-farm unreachable: skipped: no ssh (openssh-client)"; return 77; }
  local dir="$work/unreachable" port
  mkdir -p "$dir"
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  local closed="ssh -F /dev/null -o BatchMode=yes -o ConnectTimeout=10 -p $port 127.0.0.1"
  local nameless="ssh -F /dev/null -o BatchMode=yes -o ConnectTimeout=10 farm-host.invalid"
  printf ':\n%s\n%s\n' "$closed" "$nameless" >"$dir/hosts"
  echo "e2e-farm unreachable: a closed port and a name that does not resolve"
  local status=0
  farm_in "$dir/run" --program "$exe" --hosts "$dir/hosts" out.mp4 --size 160x90 --data "$data" --to 4 || status=$?
  [[ $status == 1 ]] || { echo "e2e-farm: the farm ended with $status, expected 1"; show_log "$dir/run"; return 1; }
  expect_in_log "$dir/run" "capture-farm: $closed is unreachable: ssh: connect to host 127.0.0.1 port $port"
  expect_in_log "$dir/run" "capture-farm: $nameless is unreachable: ssh: Could not resolve hostname farm-host.invalid"
  local lines
  lines="$(grep -c 'unreachable' "$dir/run/farm.log" || true)"
  [[ $lines == 2 ]] || { echo "e2e-farm: $lines lines say unreachable, expected 2"; show_log "$dir/run"; return 1; }
  if grep -q -e "this machine" -e "frames in" -e "refused, " "$dir/run/farm.log"; then
    echo "e2e-farm: this machine was named, a host was refused for its frames, or ranges were rendered:"
    show_log "$dir/run"
    return 1
  fi
  echo "  ok   one line for each host, nothing rendered"
  expect_nothing_left "$dir/run"
}

# --frames onto a small tmpfs of its own, too small for the frames, then full before the
# farm starts; and Ctrl+C while the frames render into a folder the farm made. The tmpfs
# needs a mount, which needs root: without one the check is skipped.
check_disk() {
  local dir="$work/disk" full="$work/disk/full" status
  mkdir -p "$dir" "$full"
  if [[ $(id -u) -ne 0 ]] || ! mount -t tmpfs -o size=512k farm-check "$full" 2>/dev/null; then
    echo "e2e-farm disk: skipped: cannot mount a small tmpfs (needs root)"
    return 77
  fi
  echo "$full" >"$work/disk.mounted"
  # 77 frames, 1.2 MB as a tar stream: more than the disk holds.
  local common=(--size 160x90 --data "$data" --fps 25 --start 30 --to 33)

  echo "e2e-farm disk: the frames of two ranges onto a disk too small for them, in folders yet to be made"
  status=0
  farm_in "$dir/small" --program "$exe" --segments 2 --frames "$full/new/frames" "${common[@]}" || status=$?
  [[ $status == 1 ]] || { echo "e2e-farm: the farm ended with $status, expected 1"; show_log "$dir/small"; return 1; }
  expect_in_log "$dir/small" "capture-farm: the ranges could not be written into \"$full/new/frames\": the disk is full"
  [[ ! -e "$full/new" ]] || { echo "e2e-farm: left on the disk: $(find "$full/new")"; return 1; }
  echo "  ok   no frames folder left"
  expect_nothing_left "$full"

  echo "e2e-farm disk: the frames onto a disk already full"
  head -c 1M /dev/zero >"$full/filler" 2>/dev/null || true
  status=0
  farm_in "$dir/filled" --program "$exe" --frames "$full/frames" "${common[@]}" || status=$?
  [[ $status == 1 ]] || { echo "e2e-farm: the farm ended with $status, expected 1"; show_log "$dir/filled"; return 1; }
  expect_in_log "$dir/filled" "capture-farm: cannot write into \"$full/frames\": the disk is full"
  [[ ! -e "$full/frames" ]] || { echo "e2e-farm: left on the disk: $(find "$full/frames")"; return 1; }
  echo "  ok   no frames folder left"
  expect_nothing_left "$full"
  rm -f "$full/filler"

  echo "e2e-farm disk: Ctrl+C while a range renders its frames into a folder the farm made"
  local stop="$dir/stop" pid
  mkdir -p "$stop"
  set -m  # the farm in a process group of its own, as a terminal's foreground job is
  (cd "$stop" && exec bash "$farm" --program "$exe" --segments 2 --frames new/frames --size 320x180 --data "$data" \
    --fps 25 --to 100) >"$stop/farm.log" 2>&1 &
  pid=$!
  set +m
  for _ in $(seq 300); do
    [[ $(ranges_running_in "$stop") -ge 1 ]] && break
    sleep 0.2
  done
  [[ $(ranges_running_in "$stop") -ge 1 ]] || { echo "e2e-farm: no range ever ran"; show_log "$stop"; return 1; }
  kill -INT -- "-$pid"
  status=0
  wait "$pid" || status=$?
  [[ $status == 130 ]] || { echo "e2e-farm: the farm ended with $status, expected 130"; show_log "$stop"; return 1; }
  [[ ! -e "$stop/new" ]] || { echo "e2e-farm: left behind: $(find "$stop/new")"; return 1; }
  echo "  ok   Ctrl+C ended the farm and left no frames folder"
  expect_nothing_left "$stop"
}

check_refuse() {
  make_stand_in
  local dir="$work/refuse" other="$work/other-build" version revision
  mkdir -p "$dir" "$other"
  # Another build: this program with another source revision in its version.
  version="$("$exe" --version)"
  revision="$(sed -n 's/.*(\(.*\))$/\1/p' <<<"$version")"
  [[ -n "$revision" ]] || { echo "e2e-farm: no revision in \"$version\""; return 1; }
  REVISION="$revision" perl -0777 -pe 's/\Q$ENV{REVISION}\E/"0" x length($ENV{REVISION})/e' "$exe" >"$other/duskwave"
  chmod +x "$other/duskwave"
  [[ "$("$other/duskwave" --version)" != "$version" ]] || { echo "e2e-farm: the other build is not another"; return 1; }
  printf ':\n%s other-build\n%s narrow-vectors\n' "$work/bin/as-host" "$work/bin/as-host" >"$dir/hosts"
  echo "export PATH=\"$other:\$PATH\"" >"$work/hosts.d/other-build"
  echo "export LP_NATIVE_VECTOR_WIDTH=128" >"$work/hosts.d/narrow-vectors"
  echo "e2e-farm refuse: a host with another build and one with another renderer"
  local status=0
  PATH="$build:$PATH" farm_in "$dir" --hosts "$dir/hosts" --program duskwave out.mp4 --size 160x90 --data "$data" \
    --to 4 || status=$?
  [[ $status == 1 ]] || { echo "e2e-farm: the farm ended with $status, expected 1"; show_log "$dir"; return 1; }
  expect_in_log "$dir" "other-build: duskwave 0.1 ("
  expect_in_log "$dir" "narrow-vectors: renderer: llvmpipe"
  if grep -q "^  this machine:" "$dir/farm.log" || grep -q "frames in" "$dir/farm.log"; then
    echo "e2e-farm: this machine was refused too, or ranges were rendered:"; show_log "$dir"; return 1
  fi
  [[ ! -e "$dir/out.mp4" ]] || { echo "e2e-farm: a video was written after all"; return 1; }
  echo "  ok   nothing rendered, no video"
  expect_nothing_left "$dir"
}

# A private sshd on a free port of 127.0.0.1 that takes a key made here; "farmhost" in
# $work/ssh/config logs in with it. Returns 77 with the reason where none can run.
start_sshd() {
  local sshd ssh_dir="$work/ssh" port
  sshd="$(command -v sshd || echo /usr/sbin/sshd)"
  [[ -x "$sshd" ]] || { echo "e2e-farm ssh: skipped: no sshd (Debian: openssh-server)"; return 77; }
  command -v ssh-keygen >/dev/null || { echo "e2e-farm ssh: skipped: no ssh-keygen (openssh-client)"; return 77; }
  mkdir -p "$ssh_dir" "$work/tmp-remote"
  ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$ssh_dir/user_key"
  cp "$ssh_dir/user_key.pub" "$ssh_dir/authorized_keys"
  port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
  cat >"$ssh_dir/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $ssh_dir/host_key
AuthorizedKeysFile $ssh_dir/authorized_keys
PidFile $ssh_dir/sshd.pid
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
AcceptEnv TMPDIR
EOF
  cat >"$ssh_dir/config" <<EOF
Host farmhost
  HostName 127.0.0.1
  Port $port
  User $(id -un)
  IdentityFile $ssh_dir/user_key
  IdentitiesOnly yes
  BatchMode yes
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  LogLevel ERROR
  SetEnv TMPDIR=$work/tmp-remote
EOF
  # As root, sshd wants its privilege separation folder, which a system without a running
  # sshd may lack.
  if [[ $(id -u) -eq 0 && ! -d /run/sshd ]]; then
    mkdir -p /run/sshd && chmod 755 /run/sshd && touch "$work/privsep.made"
  fi
  "$sshd" -D -f "$ssh_dir/sshd_config" -E "$ssh_dir/sshd.log" </dev/null >/dev/null 2>&1 &
  local sshd_pid=$!
  echo "$sshd_pid" >"$work/sshd.started"
  for _ in $(seq 50); do
    ssh -F "$ssh_dir/config" farmhost true 2>/dev/null && return 0
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.2
  done
  echo "e2e-farm ssh: skipped: no login through a private sshd: $(tail -n 3 "$ssh_dir/sshd.log" | tr '\n' ' ')"
  return 77
}

# Processes of this program working in folder $1 (every range runs in the farm's folder).
ranges_running_in() {
  local proc count=0
  for proc in /proc/[0-9]*; do
    [[ "$(readlink "$proc/cwd" 2>/dev/null)" == "$1" && "$(readlink "$proc/exe" 2>/dev/null)" == "$real_exe" ]] &&
      count=$((count + 1))
  done
  echo "$count"
}

check_ssh() {
  start_sshd || return $?
  local dir="$work/ssh-farm" login="ssh -F $work/ssh/config farmhost"
  mkdir -p "$dir"
  printf '1/:\n1/%s\n' "$login" >"$dir/hosts"
  echo "e2e-farm ssh: two ranges, one on this machine and one through ssh"
  local common=(--size 160x90 --data "$data" --fps 25 --to 4)
  run --headless "${common[@]}" --capture "$dir/single.mp4"
  farm_in "$dir/run" --program "$exe" --hosts "$dir/hosts" out.mp4 "${common[@]}" || { show_log "$dir/run"; return 1; }
  expect_in_log "$dir/run" "  $login: 1 range(s)"
  $judge same-video "$dir/single.mp4" "$dir/run/out.mp4"
  expect_nothing_left "$dir/run"
  [[ -z "$(ls -A "$work/tmp-remote")" ]] || { echo "e2e-farm: left on the ssh host: $(ls -A "$work/tmp-remote")"; return 1; }

  echo "e2e-farm ssh: Ctrl+C while both hosts render"
  local stop="$dir/stop" pid status=0
  mkdir -p "$stop"
  set -m  # the farm in a process group of its own, as a terminal's foreground job is
  (cd "$stop" && exec bash "$farm" --program "$exe" --hosts "$dir/hosts" out.mp4 --size 320x180 --data "$data" \
    --fps 25 --to 100) >"$stop/farm.log" 2>&1 &
  pid=$!
  set +m
  for _ in $(seq 300); do
    [[ $(ranges_running_in "$stop") -ge 2 ]] && break
    sleep 0.2
  done
  [[ $(ranges_running_in "$stop") -ge 2 ]] || { echo "e2e-farm: the two ranges never ran"; show_log "$stop"; return 1; }
  kill -INT -- "-$pid"
  wait "$pid" || status=$?
  [[ $status == 130 ]] || { echo "e2e-farm: the farm ended with $status, expected 130"; show_log "$stop"; return 1; }
  [[ $(ranges_running_in "$stop") -eq 0 ]] || { echo "e2e-farm: ranges still run after Ctrl+C"; return 1; }
  echo "  ok   Ctrl+C ended the farm and the ranges on both hosts"
  [[ -z "$(ls -A "$work/tmp-remote")" ]] || { echo "e2e-farm: left on the ssh host: $(ls -A "$work/tmp-remote")"; return 1; }
  [[ ! -e "$stop/out.mp4" ]] || { echo "e2e-farm: a video was written after all"; return 1; }
  expect_nothing_left "$stop"
}

source scripts/check-runner.sh  # the working folder is the checkout's top (above)
run_checks e2e-farm "ranges retry hang unreachable disk refuse ssh" "${checks[@]}"
