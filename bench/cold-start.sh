#!/usr/bin/env bash
# The start-up with Mesa's shader cache warm and cold, with the whole rehearsal before the
# first frame ("at-start", DUSKWAVE_REHEARSE_AT_START=1, as before the rehearsal's later
# moments moved between frames) and as it runs now ("later"): each run is the whole demo's
# --bench on the same pinned cores, the four kinds interleaved round by round so the
# machine's other load falls on all alike. Prints each run's start-up (seconds to the
# first frame and of the rehearsal before it), the slowest frame of the run's first 10 s
# with the moment it showed, and the slowest of those after the last rehearsal step (the
# same frames for at-start, which has no steps), then the median and range of each.
#
#   bash bench/cold-start.sh [build] [--cores 8,9] [--rounds 3] [--size 1280x720] [--renderer gl]
#
# Cold is MESA_SHADER_CACHE_DISABLE=true (nothing read from or written to the cache);
# warm runs after one unmeasured run of each kind has filled the cache.
set -euo pipefail
build="build"
[[ $# -gt 0 && "$1" != --* ]] && { build="$1"; shift; }
cores="8,9" rounds=3 size="1280x720" renderer="gl"
while [[ $# -gt 0 ]]; do
  case "$1" in
    --cores) cores="$2" ;; --rounds) rounds="$2" ;; --size) size="$2" ;; --renderer) renderer="$2" ;;
    *) echo "cold-start: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
program="$build/duskwave"
[[ -x "$program" ]] || { echo "cold-start: no program at $program" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
options=(--headless --bench --data "$build/data" --size "$size" --renderer "$renderer")

# One run: "$1" is warm or cold, "$2" at-start or later; prints
# "first_frame_s rehearsal_s early_max_ms early_max_at_s steps_done_at_s settled_max_ms".
run_kind() {
  local envs=()
  [[ "$1" == cold ]] && envs+=(MESA_SHADER_CACHE_DISABLE=true)
  [[ "$2" == at-start ]] && envs+=(DUSKWAVE_REHEARSE_AT_START=1)
  env "${envs[@]}" taskset -c "$cores" "$program" "${options[@]}" 2>/dev/null | tail -n 1 |
    sed -n 's/.*"rehearsal_s":\([^,]*\),"first_frame_s":\([^,]*\),"early_max_ms":\([^,]*\),"early_max_at_s":\([^,]*\),"steps_done_at_s":\([^,]*\),"settled_max_ms":\([^}]*\)}.*/\2 \1 \3 \4 \5 \6/p'
}

kinds=("warm at-start" "warm later" "cold at-start" "cold later")
for kind in "warm at-start" "warm later"; do run_kind $kind > /dev/null; done  # fills the cache
for ((round = 1; round <= rounds; ++round)); do
  for kind in "${kinds[@]}"; do
    line="$(run_kind $kind)"
    [[ -n "$line" ]] || { echo "cold-start: the $kind run printed no start-up" >&2; exit 1; }
    echo "round $round  ${kind// /, }: first frame ${line%% *} s; $(awk '{print "rehearsal " $2 " s; slowest of the first 10 s " $3 " ms at " $4 " s; steps done at " $5 " s, slowest after " $6 " ms"}' <<<"$line")"
    echo "$kind $line" >> "$work/runs"
  done
done
echo
for kind in "${kinds[@]}"; do
  grep "^$kind " "$work/runs" | awk -v kind="$kind" '
    { n++; f[n] = $3; r[n] = $4; e[n] = $5; q[n] = $8 }
    function median(a,   i, j, t, m) {
      for (i = 1; i <= n; i++) s[i] = a[i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (s[j] < s[i]) { t = s[i]; s[i] = s[j]; s[j] = t }
      lo = s[1]; hi = s[n]
      m = (n % 2) ? s[(n + 1) / 2] : (s[n / 2] + s[n / 2 + 1]) / 2
      return m
    }
    END {
      mf = median(f); lf = lo; hf = hi
      mr = median(r); lr = lo; hr = hi
      me = median(e); le = lo; he = hi
      mq = median(q); lq = lo; hq = hi
      printf "%-14s first frame %.3f s (%.3f to %.3f), rehearsal %.3f s (%.3f to %.3f), slowest early frame %.1f ms (%.1f to %.1f), after the steps %.1f ms (%.1f to %.1f)\n",
             kind, mf, lf, hf, mr, lr, hr, me, le, he, mq, lq, hq
    }'
done
