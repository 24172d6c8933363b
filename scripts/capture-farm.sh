#!/usr/bin/env bash
# One capture of the demo rendered on several machines: the run's frames are split into
# ranges of whole frames, GNU parallel renders each range on a host (its sshlogin lines;
# ":" is this machine), each range comes back as a video without sound (or as PNG
# frames), this machine encodes the soundtrack of the whole run meanwhile, and the program
# joins the videos and that sound without re-encoding either. OUT appears only when
# everything succeeded.
#
#   bash scripts/capture-farm.sh [--hosts FILE] [--segments N] [--program PATH] [--range-timeout S] OUT.mp4 [...]
#   bash scripts/capture-farm.sh [--hosts FILE] [--segments N] [--program PATH] [--range-timeout S] --frames DIR [...]
#
#   --hosts FILE     GNU parallel's sshlogin lines ("host", "user@host", "ssh -p 2222 host",
#                    ":" for this machine, "#" comments); "4/host" gives a host 4 job slots
#                    (ranges rendered at once), a line without a number one. Default: ":".
#   --segments N     ranges to split the run into (default: from the hosts' job slots
#                    together to four times them, as the plan of what they cost says)
#   --program PATH   the program every host runs (default: build/duskwave of this checkout
#                    when it exists, otherwise duskwave on the PATH)
#   --range-timeout S  seconds a range may take on its host, its replay included (default
#                    21600, 6 hours: the whole demo at 3840x2160/60 as one range on a host
#                    several times slower than a 2-core machine); 0: no limit
#   --frames DIR     PNG frames instead of a video, numbered as a single run numbers them
#   [...]            the duskwave options
#
# The duskwave options (--size, --fps, --start, --to, --data, --aspect, ...) go to every
# host unchanged, and every host works in this folder's path, so every host needs the
# same program, data and folders at the same paths (copies or shared storage), ffmpeg,
# perl and an ssh login without a password. Before rendering, every host's build and
# OpenGL renderer are compared with this machine's (duskwave --run-info): a host that
# differs would draw other pictures, and is refused by name.
#
# A host that cannot be reached is named as unreachable, a line each, before anything is
# rendered. A range that fails, or runs past --range-timeout (GNU parallel ends it: the
# ssh connection is cut and the host ends the range's processes and removes its folder),
# is tried again once on another host (on the same one when there is no other); a second
# failure ends the farm, naming the host, the range and what happened. A write that fails
# here (a full disk) ends the farm with a line that names the folder. Ctrl+C or SIGTERM
# ends every range on every host. No temporary file stays behind, here or on a host, nor
# a frames folder the farm made for a result it did not write. Progress: ranges done of
# N, and the host of the range furthest behind.
#
# Exit codes: 0 done; 1 a host, a range or the join failed; 2 a bad command line;
# 130 or 143 interrupted.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
me="capture-farm"

usage() { sed -n '8,9p' "$0" | sed 's/^#   /usage: /' >&2; }
fail() { echo "$me: $*" >&2; exit 1; }
bad_usage() { echo "$me: $*" >&2; usage; exit 2; }
# A host's name as the messages give it: its sshlogin, ":" as "this machine".
host_name() { if [[ "$1" == ":" ]]; then echo "this machine"; else echo "$1"; fi; }

# ---- command line --------------------------------------------------------------------
hosts_file="" segments="" program="" out="" frames_dir="" range_timeout=21600
while [[ $# -gt 0 ]]; do
  arg="$1"
  case "$arg" in
    --hosts=* | --segments=* | --program=* | --range-timeout=* | --frames=*)
      name="${arg%%=*}" value="${arg#*=}"; shift ;;
    --hosts | --segments | --program | --range-timeout | --frames)
      [[ $# -ge 2 ]] || bad_usage "$arg expects a value"
      name="$arg" value="$2"; shift 2 ;;
    -h | --help) usage; exit 0 ;;
    -*) bad_usage "OUT.mp4 or --frames DIR comes before the duskwave options (\"$arg\")" ;;
    *) out="$arg"; shift; break ;;
  esac
  [[ -n "$value" ]] || bad_usage "$name expects a value"
  case "$name" in
    --hosts) hosts_file="$value" ;;
    --segments) segments="$value" ;;
    --program) program="$value" ;;
    --range-timeout) range_timeout="$value" ;;
    --frames) frames_dir="$value"; break ;;
  esac
done
options=("$@")
[[ -n "$out" || -n "$frames_dir" ]] || bad_usage "give OUT.mp4 or --frames DIR"
if [[ -n "$segments" ]] && ! [[ "$segments" =~ ^[1-9][0-9]*$ ]]; then
  bad_usage "--segments expects a whole number from 1, not \"$segments\""
fi
[[ "$range_timeout" =~ ^[0-9]+$ ]] ||
  bad_usage "--range-timeout expects whole seconds (0: no limit), not \"$range_timeout\""
range_timeout=$((10#$range_timeout))
headless=0
for option in "${options[@]}"; do
  case "${option%%=*}" in
    --capture | --frames | --first-frame | --frame-count | --video-only | --join-video | --run-info | \
      --bench | --bench-parts | --loop | --passes | --windowed | --dev | --watch | --help | --version)
      bad_usage "the farm sets the output and the ranges itself; drop ${option%%=*}" ;;
    --headless) headless=1 ;;
  esac
done
((headless)) || options=(--headless "${options[@]}")
if [[ -z "$program" ]]; then
  if [[ -x "$root/build/duskwave" ]]; then program="$root/build/duskwave"; else program="duskwave"; fi
fi
command -v parallel >/dev/null || fail "GNU parallel is not installed (Debian: apt-get install parallel)"

# ---- temporary files, interrupts -------------------------------------------------------
# The ranges come back into one folder beside the output (they can be large). The farm's
# own notes (the host list, parallel's job log and messages) live in a temporary folder of
# this machine, so a disk that fills under the ranges leaves the farm its records. Both go
# however the farm ends, and so does a frames folder the farm made but did not fill.
work="" notes="" made_folders=() finished=0 child_pid="" sleep_pid="" rendering=0 sound_pid="" render_pid=""
feed_fd=""
# The soundtrack encoded while the ranges render goes before its folder does.
stop_sound() {
  [[ -n "$sound_pid" ]] || return 0
  kill -TERM "$sound_pid" 2>/dev/null || true
  wait "$sound_pid" 2>/dev/null || true
  sound_pid=""
}
# GNU parallel's ranges are fed once the hosts passed their check: closing the feed without
# any ends it with nothing rendered.
stop_render() {
  [[ -z "$feed_fd" ]] || exec {feed_fd}>&-
  feed_fd=""
  [[ -n "$render_pid" ]] || return 0
  wait "$render_pid" 2>/dev/null || true
  render_pid=""
}
cleanup() {
  stop_sound
  [[ -z "$work" ]] || rm -rf "$work"
  [[ -z "$notes" ]] || rm -rf "$notes"
  ((finished)) || remove_made_folders
}
trap cleanup EXIT

# The folders of path $1 that do not exist yet, deepest first.
missing_folders() {
  local folder="$1"
  while [[ ! -e "$folder" && "$folder" != "." && "$folder" != "/" ]]; do
    echo "$folder"
    folder="$(dirname "$folder")"
  done
}
# rmdir removes only an empty folder: whatever someone put in one meanwhile stays.
remove_made_folders() {
  local folder
  for folder in "${made_folders[@]}"; do rmdir -- "$folder" 2>/dev/null || true; done
}

# What a failed write's message means, as the farm says it.
write_trouble() {
  case "$1" in
    *"No space left on device"*) echo "the disk is full" ;;
    *"Disk quota exceeded"*) echo "the disk quota is used up" ;;
    *) echo "the write failed ($(tail -n 1 <<<"$1"))" ;;
  esac
}

# Writes 64 KiB (a small frame) beside the output and removes it again; false, with the
# reason in write_error, when that fails. Opening a file and making a folder still work
# on a full disk: only a write shows it.
write_error=""
probe_write() {
  local message
  if message="$({ head -c 65536 /dev/zero >"$work/probe"; } 2>&1)"; then
    rm -f "$work/probe"
    return 0
  fi
  rm -f "$work/probe"
  write_error="$(write_trouble "$message")"
  return 1
}

# The output's folder is checked now, not after hours of rendering.
if [[ -n "$out" ]]; then
  case "${out,,}" in
    *.mp4 | *.m4v | *.mov | *.mkv) ;;
    *) bad_usage "the video must be .mp4, .m4v, .mov or .mkv, not \"$out\"" ;;
  esac
  [[ ! -d "$out" ]] || fail "cannot write \"$out\": it is a folder"
  out_folder="$(dirname "$out")"
else
  mapfile -t made_folders < <(missing_folders "$frames_dir")
  message="$(mkdir -p -- "$frames_dir" 2>&1)" ||
    fail "cannot make the frames folder \"$frames_dir\": $(write_trouble "$message")"
  out_folder="$frames_dir"
fi
[[ -d "$out_folder" && -w "$out_folder" ]] || fail "cannot write into \"$out_folder\""
work="$(mktemp -d "$(cd "$out_folder" && pwd)/.capture-farm.XXXXXX" 2>&1)" ||
  { message="$work"; work=""; fail "cannot write into \"$out_folder\": $(write_trouble "$message")"; }
probe_write || fail "cannot write into \"$out_folder\": $write_error"
notes="$(mktemp -d "${TMPDIR:-/tmp}/capture-farm.XXXXXX")" || fail "cannot make a temporary folder in ${TMPDIR:-/tmp}"
farm_id="${work##*.}"  # names this farm's folders on the hosts

# After ranges were stopped: parallel has ended the jobs here and cut the ssh connections,
# and each host ends its jobs when it sees its connection gone (SIGTERM, then SIGKILL
# after 15 s). Waits up to 20 s on every host for this farm's range folders to go, which
# each job removes as it ends, and removes what is left.
sweep_hosts() {
  local sweep='i=0
while ls -d "${TMPDIR:-/tmp}/duskwave-range.$1".* >/dev/null 2>&1 && [ $i -lt 100 ]; do sleep 0.2; i=$((i + 1)); done
rm -rf "${TMPDIR:-/tmp}/duskwave-range.$1".*'
  parallel --nonall --slf "$notes/sshlogins" --timeout 60 -q sh -c "$sweep" sh "$farm_id" >/dev/null 2>&1 || true
}

on_signal() {
  local code="$1"
  trap '' INT TERM
  [[ -z "$sleep_pid" ]] || kill "$sleep_pid" 2>/dev/null || true
  stop_sound
  [[ -z "$feed_fd" ]] || exec {feed_fd}>&-
  [[ -z "$render_pid" || "$render_pid" == "$child_pid" ]] || kill -TERM "$render_pid" 2>/dev/null || true
  if [[ -n "$child_pid" ]]; then
    # parallel ends every job here and on every host (SIGTERM, then SIGKILL after 15 s).
    kill -TERM "$child_pid" 2>/dev/null || true
    wait "$child_pid" 2>/dev/null || true
  fi
  if ((rendering)); then
    echo "$me: interrupted; waiting for the ranges on every host to end" >&2
    sweep_hosts
  fi
  echo "$me: interrupted; nothing was saved" >&2
  exit "$code"
}
trap 'on_signal 130' INT
trap 'on_signal 143' TERM

# Runs a command in the background and waits for it, so a signal reaches the trap at once.
run_child() {
  "$@" &
  child_pid=$!
  local status=0
  wait "$child_pid" || status=$?
  child_pid=""
  return "$status"
}

# ---- hosts ---------------------------------------------------------------------------
# Every line as "slots/login", so each host renders as many ranges at once as its line says.
logins="$notes/sshlogins"
slots_total=0
if [[ -n "$hosts_file" ]]; then
  [[ -r "$hosts_file" ]] || fail "cannot read the hosts file \"$hosts_file\""
  while IFS= read -r line || [[ -n "$line" ]]; do
    line="${line#"${line%%[![:space:]]*}"}"
    line="${line%"${line##*[![:space:]]}"}"
    [[ -z "$line" || "$line" == \#* ]] && continue
    slots=1
    if [[ "$line" =~ ^([0-9]+)/(.*)$ ]]; then slots="${BASH_REMATCH[1]}" line="${BASH_REMATCH[2]}"; fi
    ((slots >= 1)) || fail "$hosts_file: \"$line\" has no job slot"
    echo "$slots/$line" >>"$logins"
    slots_total=$((slots_total + slots))
  done <"$hosts_file"
  ((slots_total > 0)) || fail "$hosts_file names no host"
else
  echo "1/:" >"$logins"
  slots_total=1
fi

# What every job runs on its host, in this folder's path: sh -c JOB sh FOLDER PROGRAM ARGS...
run_here='cd "$1" 2>/dev/null || { echo "no folder $1 on this host" >&2; exit 1; }; shift; exec "$@"'

# This machine's build, renderer and the run's frame count.
info="$("$program" --run-info "${options[@]}" 2>&1)" ||
  fail "$program --run-info failed here: $info"
reference="$(head -n 3 <<<"$info")"
frames="$(sed -n 's/^frames: //p' <<<"$info")"
rate="$(sed -n 's/^rate: //p' <<<"$info")"
[[ "$frames" =~ ^[0-9]+$ && "$rate" =~ ^[0-9]+/[0-9]+$ ]] || fail "$program --run-info gave no frame count or rate: $info"

# Every host's, compared with this machine's, while GNU parallel starts for the ranges
# (judge_hosts, before any range is handed out). ssh ends its own messages with CR LF,
# which would glue them to the next tagged line: CR is taken as a line end.
# A host that hangs here (a stuck mount, a driver that never answers) is given up on.
info_timeout=120
echo "$me: checking $(grep -c . "$logins") host(s) with $program --run-info" >&2
parallel --nonall --tag --slf "$logins" --joblog "$notes/hosts.joblog" --timeout "$info_timeout" \
  -q sh -c "$run_here" sh "$PWD" "$program" --run-info "${options[@]}" >"$notes/hosts.out" 2>&1 &
child_pid=$!
judge_hosts() {
  wait "$child_pid" || true
  child_pid=""
  tr '\r' '\n' <"$notes/hosts.out" >"$notes/hosts.lines"
  refused="" unusable=0
  while IFS= read -r login; do
    login="${login#*/}"
    answer="$(awk -F '\t' -v h="$login" '$1 == h { sub(/^[^\t]*\t/, ""); if ($0 != "") print }' "$notes/hosts.lines")"
    if ! grep -q '^frames: ' <<<"$answer"; then
      said="$(awk 'NR > 1 { printf "; " } { printf "%s", $0 }' <<<"${answer:-no answer}")"
      # ssh exits with 255 when it could not log in; the program never ran.
      job="$(awk -F '\t' -v h="$login" 'NR > 1 && $2 == h { print $7, $4 }' "$notes/hosts.joblog")"
      if [[ "${job%% *}" == 255 ]]; then
        echo "$me: $(host_name "$login") is unreachable: $said" >&2
      elif awk -v t="${job#* }" -v limit="$info_timeout" 'BEGIN { exit !(t + 0 >= limit - 1) }'; then
        echo "$me: $(host_name "$login") did not answer $program --run-info within $info_timeout s" >&2
      else
        echo "$me: cannot run $program on $(host_name "$login"): $said" >&2
      fi
      unusable=1
      continue
    fi
    differences="$(paste -d '\n' <(echo "$reference") <(head -n 3 <<<"$answer") |
      awk 'NR % 2 == 1 { here = $0 } NR % 2 == 0 && $0 != here { printf "%s%s instead of %s", sep, $0, here; sep = "; " }')"
    [[ -z "$differences" ]] || refused+="  $(host_name "$login"): $differences"$'\n'
  done <"$logins"
  if [[ -n "$refused" ]]; then
    echo "$me: refused, these hosts would draw other frames than this machine:" >&2
    printf '%s' "$refused" >&2
  fi
  [[ -z "$refused" ]] && ((!unusable))
}

# ---- ranges --------------------------------------------------------------------------
# Cut by what each range costs (scripts/farm-plan.awk): a later range replays more frames
# before its first, so it gets fewer, except where the replay paints little (after a warp
# has closed); more ranges than job slots, the later ones shorter, are handed out as the
# slots free up, so that no host waits long for the last.
size="1280x720"
for ((i = 0; i < ${#options[@]}; i++)); do
  case "${options[i]}" in
    --size) size="${options[i + 1]:-$size}" ;;
    --size=*) size="${options[i]#--size=}" ;;
  esac
done
pixels=$((1280 * 720))
[[ "$size" =~ ^([0-9]+)x([0-9]+)$ ]] && pixels=$((BASH_REMATCH[1] * BASH_REMATCH[2]))
# The stretches a range's replay paints (the rest of it only advances the parts).
paints="$(sed -n 's/^paints: //p' <<<"$info" | awk '{ printf "%s%s %s %d", sep, $1, $2, $3 == "linked"; sep = ";" }')"
plan_options=(-v frames="$frames" -v slots="$slots_total" -v pixels="$pixels" -v paints="$paints")
[[ -z "$segments" ]] || plan_options+=(-v ranges="$segments")
awk "${plan_options[@]}" -f "$root/scripts/farm-plan.awk" >"$notes/ranges"
ranges="$(wc -l <"$notes/ranges")"
kind="video"
[[ -z "$frames_dir" ]] || kind="frames"

# One range on its host: rendered into a folder of its own there, sent back on standard
# output (the video, or the frames as a tar stream), the folder removed however it ends.
# The first line on standard error names the host and the attempt. A job that is ended
# (the time limit, Ctrl+C) can be killed before its EXIT trap has run: parallel's end on
# the host sends SIGKILL as soon as the shell it started is gone. So a watcher in a session
# of its own, which the job's signals do not reach, removes the folder once the job is gone.
range_job='
kind=$1 first=$2 count=$3 folder=$4 farm=$5; shift 5
echo "host: ${PARALLEL_SSHLOGIN:-:} $(date +%s.%N)" >&2
cd "$folder" 2>/dev/null || { echo "no folder $folder on this host" >&2; exit 1; }
tmp=$(mktemp -d "${TMPDIR:-/tmp}/duskwave-range.$farm.XXXXXX") || exit 1
trap "rm -rf \"\$tmp\"" EXIT
setsid sh -c "while kill -0 \$1 2>/dev/null; do sleep 0.5; done; rm -rf \"\$2\"" sh $$ "$tmp" \
  </dev/null >/dev/null 2>&1 &
trap "exit 129" HUP; trap "exit 130" INT; trap "exit 143" TERM
if [ "$kind" = video ]; then
  "$@" --first-frame "$first" --frame-count "$count" --video-only --capture "$tmp/range.mp4" </dev/null &&
    cat "$tmp/range.mp4"
else
  "$@" --first-frame "$first" --frame-count "$count" --frames "$tmp/frames" </dev/null &&
    tar -C "$tmp/frames" -cf - .
fi'

mkdir -p "$work/out"
started=$SECONDS

# The run's soundtrack, encoded here while the ranges render (about a second for a minute
# of sound), so that the join after the last range only copies.
sound_file=""
if [[ "$kind" == video ]]; then
  sound_file="$work/sound.${out##*.}"
  "$program" "${options[@]}" --sound-only --capture "$sound_file" </dev/null >/dev/null 2>"$notes/sound.log" &
  sound_pid=$!
fi

# How often the range from frame $1, $2 frames long, was ended at --range-timeout:
# parallel warns each time, followed by the job's command, whose arguments name the range.
timeouts_of() {
  awk -v range="' sh $kind $1 $2 " '
    /This job was killed because it timed out:/ { waiting = 1; next }
    waiting && index($0, "\047 sh ") { if (index($0, range)) n++; waiting = 0 }
    END { print n + 0 }' "$notes/parallel.log" 2>/dev/null || echo 0
}
limit_text="ran past the $range_timeout s limit"

# "2 of 8 ranges done; slowest: HOST (range 5 at frame 120 of 863)" whenever that changes,
# and a line for every range that starts again after a failure or the time limit.
last_report=""
declare -A attempt_of=() timeouts_seen=()
report_progress() {
  local done=0 slowest="" slowest_share=2 i first count err attempt host frame share
  [[ -f "$notes/joblog" ]] && done=$(awk -F '\t' 'NR > 1 && $7 == 0' "$notes/joblog" | wc -l)
  while read -r i first count; do
    err="$work/out/$i.err"
    [[ -s "$err" ]] || continue
    awk -F '\t' -v s="$i" 'NR > 1 && $1 == s' "$notes/joblog" 2>/dev/null | grep -q . && continue
    attempt="$(head -n 1 "$err")"
    host="$(host_name "$(sed -n '1s/^host: \(.*\) [0-9.]*$/\1/p' "$err")")"
    if [[ -n "${attempt_of[$i]:-}" && "${attempt_of[$i]}" != "$attempt" ]]; then
      local timeouts
      timeouts="$(timeouts_of "$first" "$count")"
      if ((timeouts > ${timeouts_seen[$i]:-0})); then
        echo "$me: range $i $limit_text; trying again on $host" >&2
      else
        echo "$me: range $i failed; trying again on $host" >&2
      fi
      timeouts_seen[$i]="$timeouts"
    fi
    attempt_of[$i]="$attempt"
    frame="$(tr '\r' '\n' <"$err" | sed -n 's/.*frame \([0-9]*\)\/[0-9]*.*/\1/p' | tail -n 1)"
    share=$(awk -v f="${frame:-0}" -v c="$count" 'BEGIN { printf "%.6f", f / c }')
    if awk -v a="$share" -v b="$slowest_share" 'BEGIN { exit !(a < b) }'; then
      slowest_share="$share"
      if [[ -n "$frame" ]]; then
        slowest="; slowest: $host (range $i at frame $frame of $count)"
      else
        slowest="; slowest: $host (range $i, replaying the frames before it)"
      fi
    fi
  done <"$notes/ranges"
  local line="$done of $ranges ranges done$slowest"
  if [[ "$line" != "$last_report" ]]; then
    echo "$me: $line" >&2
    last_report="$line"
  fi
}

# --timeout ends a range past the limit as --termseq says, here the job's process group,
# for a host its ssh connection: the host's end of parallel sees its connection gone and
# ends the range's processes there the same way; the range's folder goes with its job.
timeout_option=()
((range_timeout == 0)) || timeout_option=(--timeout "$range_timeout")
mkfifo "$notes/feed"
parallel --slf "$logins" -j 100% --retries 2 --halt now,fail=1 --termseq TERM,15000,KILL,25 "${timeout_option[@]}" \
  --joblog "$notes/joblog" --results "$work/out/{1}" --colsep ' ' \
  -q sh -c "$range_job" sh "$kind" {2} {3} "$PWD" "$farm_id" "$program" "${options[@]}" \
  :::: "$notes/feed" >/dev/null 2>"$notes/parallel.log" &
render_pid=$!
# Opened for reading and writing, so that neither end waits for the other.
exec {feed_fd}<>"$notes/feed"
judge_hosts || { stop_render; exit 1; }
echo "$me: $frames frames in $ranges range(s) on $slots_total job slot(s), as ${kind}" >&2
cat "$notes/ranges" >&"$feed_fd"
exec {feed_fd}>&-
feed_fd=""
child_pid=$render_pid
rendering=1
# The wait ends with the pause or with parallel, whichever is first: the join starts as
# soon as the last range is in, not at the next report.
while kill -0 "$child_pid" 2>/dev/null; do
  report_progress
  sleep 2 &
  sleep_pid=$!
  wait -n "$sleep_pid" "$child_pid" 2>/dev/null || true
  kill "$sleep_pid" 2>/dev/null || true
  wait "$sleep_pid" 2>/dev/null || true
  sleep_pid=""
done
status=0
wait "$child_pid" || status=$?
child_pid=""
report_progress

# The range that failed twice: its host, its frames and what happened each time, with
# what the host said. The job log keeps a range's last attempt; it ran past the limit when
# it ran that long (a job that ends itself before the limit is never ended by it), and
# parallel's warnings count the attempts that did. A range parallel ended (exit -1) that
# never timed out was stopped because another range failed.
range_failure() {
  local seq host runtime exitval timeouts last_timed_out first_what last_what frame
  while IFS=$'\t' read -r seq host runtime exitval; do
    read -r _ first count < <(sed -n "${seq}p" "$notes/ranges")
    timeouts="$(timeouts_of "$first" "$count")"
    last_timed_out=0
    if ((range_timeout > 0)) && awk -v r="$runtime" -v l="$range_timeout" 'BEGIN { exit !(r >= l) }'; then
      last_timed_out=1
    fi
    ((timeouts > 0 || exitval != -1)) || continue
    last_what="failed" first_what="failed"
    ((last_timed_out)) && last_what="$limit_text"
    ((timeouts - last_timed_out > 0)) && first_what="$limit_text"
    local range="range $seq (frames $first to $((first + count - 1)))" on="$(host_name "$host")"
    if [[ "$first_what" == "$last_what" ]]; then
      echo "$me: $range $last_what twice, the second time on $on:" >&2
    else
      echo "$me: $range $first_what, then $last_what on $on:" >&2
    fi
    [[ -f "$work/out/$seq.err" ]] || return 0
    # The shell's notes on the render it saw ended are no news.
    grep -v '^host: ' "$work/out/$seq.err" | tr '\r' '\n' | grep -v -e '^t .* frame [0-9]*/' -e '^Terminated$' \
      -e '^Killed$' | tail -n 5 | sed 's/^/  /' >&2
    if ((last_timed_out)); then
      frame="$(tr '\r' '\n' <"$work/out/$seq.err" | sed -n 's/.*frame \([0-9]*\)\/[0-9]*.*/\1/p' | tail -n 1)"
      if [[ -n "$frame" ]]; then
        echo "  it was ended at frame $frame of $count" >&2
      else
        echo "  it was ended while replaying the frames before the range" >&2
      fi
    fi
    return 0
  done < <(awk -F '\t' 'NR > 1 && $7 != 0 { print $1 "\t" $2 "\t" $4 "\t" $7 }' "$notes/joblog")
  return 1
}
if ((status != 0)); then
  if ! probe_write; then
    echo "$me: the ranges could not be written into \"$out_folder\": $write_error" >&2
  else
    range_failure || { echo "$me: GNU parallel failed:" >&2; tail -n 5 "$notes/parallel.log" >&2; }
  fi
  sweep_hosts
  exit 1
fi
# A range ended at the limit may have left its folder on its host if it had to be killed.
! grep -q 'This job was killed because it timed out' "$notes/parallel.log" || sweep_hosts
echo "$me: rendered in $((SECONDS - started)) s; ranges per host:" >&2
awk -F '\t' 'NR > 1 { n[$2]++; t[$2] += $4 } END { for (h in n) printf "%s\t%d\t%.1f\n", h, n[h], t[h] }' \
  "$notes/joblog" | sort | while IFS=$'\t' read -r host n seconds; do
  echo "  $(host_name "$host"): $n range(s), $seconds s" >&2
done

# Every range complete: a video of exactly its frames, or exactly its PNG files.
while read -r i first count; do
  if [[ "$kind" == video ]]; then
    got="$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 \
      "$work/out/$i" 2>/dev/null || true)"
  else
    got="$(tar -tf "$work/out/$i" 2>/dev/null | grep -c '\.png$' || true)"
  fi
  [[ "$got" == "$count" ]] || fail "range $i (frames $first to $((first + count - 1))) came back with ${got:-no} frames"
done <"$notes/ranges"

# ---- the result ------------------------------------------------------------------------
if [[ "$kind" == frames ]]; then
  # Unpacked beside the frames, then each moved in whole.
  # Each range's archive goes as soon as it is unpacked: at most one range is there twice.
  while read -r i _; do
    message="$(tar -C "$work" -xf "$work/out/$i" 2>&1)" ||
      fail "cannot unpack range $i into \"$out_folder\": $(write_trouble "$message")"
    rm -f "$work/out/$i"
  done <"$notes/ranges"
  message="$(find "$work" -maxdepth 1 -name 'frame_*.png' -exec mv -f -t "$frames_dir" {} + 2>&1)" ||
    fail "cannot move the frames into \"$frames_dir\": $message"
  finished=1
  echo "$me: $frames frames in $frames_dir" >&2
  exit 0
fi

# ffmpeg's concat list: each range's file (quotes escaped) and its exact length. Without
# the length the demuxer takes the one in the file's header, which an MP4 keeps in
# milliseconds: the ranges after it would start up to half a millisecond off their frames.
while read -r i _ count; do
  printf "file '%s'\n" "$(sed "s/'/'\\\\''/g" <<<"$work/out/$i")"
  awk -v c="$count" -v r="$rate" 'BEGIN { split(r, f, "/"); printf "duration %.9f\n", c * f[2] / f[1] }'
done <"$notes/ranges" >"$notes/list.txt"
# The sound made meanwhile is copied in; if that failed, the join encodes it itself.
join_sound=()
if [[ -n "$sound_pid" ]]; then
  if wait "$sound_pid"; then join_sound=(--join-sound "$sound_file"); fi
  sound_pid=""
fi
join_started=$SECONDS
if ! run_child "$program" "${options[@]}" --capture "$out" --join-video "$notes/list.txt" "${join_sound[@]}"; then
  probe_write || fail "the ranges could not be joined into \"$out\": $write_error"
  fail "the ranges could not be joined into \"$out\" (see above)"
fi
echo "$me: joined with the soundtrack in $((SECONDS - join_started)) s: $out" >&2
