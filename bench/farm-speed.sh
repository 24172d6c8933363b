#!/usr/bin/env bash
# How well the capture farm uses its hosts: one capture on one 2-core host against the
# farm on HOSTS such hosts, made on this machine (each a stand-in for ssh that runs what
# it is given pinned to cores of its own), the runs interleaved round by round. Prints
# each run's wall seconds, the ranges and each host's time, and the farm's efficiency:
# the single capture's time over HOSTS x the farm's; the interference of hosts on one
# machine (the capture run on every host at once against it alone: they share its memory
# and caches, so the single capture's time over the busy hosts' is the ceiling on any
# farm made here); and the efficiency against the busy hosts' time, what the farm itself
# loses.
#
#   bash bench/farm-speed.sh [build] [--cores 1,2:3,4:5,6:7,8] [--rounds 1] [--farm SCRIPT]
#                            [-- duskwave options, default --size 1280x720 --fps 60 --to 60]
#
# --cores gives each host's cores, hosts separated by ":" (the first host's also run the
# single capture and the farm's own work: its checks and the join). --farm runs another
# farm script (an older one, to compare) in the same rounds. Every run on a host has Mesa's
# llvmpipe draw with as many threads as the host has cores (LP_NUM_THREADS), as it does on
# a machine of that many cores: it counts every core of this one, pinned or not.
set -euo pipefail
build="build"
[[ $# -gt 0 && "$1" != -* ]] && { build="$(cd "$1" && pwd)"; shift; }
root="$(cd "$(dirname "$0")/.." && pwd)"
[[ "$build" = /* ]] || build="$root/$build"
cores="1,2:3,4:5,6:7,8" rounds=1 farms=("$root/scripts/capture-farm.sh")
while [[ $# -gt 0 ]]; do
  case "$1" in
    --cores) cores="$2"; shift 2 ;;
    --rounds) rounds="$2"; shift 2 ;;
    --farm) farms+=("$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"); shift 2 ;;
    --) shift; break ;;
    *) echo "farm-speed: unknown option $1" >&2; exit 2 ;;
  esac
done
options=("$@")
[[ ${#options[@]} -gt 0 ]] || options=(--size 1280x720 --fps 60 --to 60)
options=(--headless --data "$build/data" "${options[@]}")
program="$build/duskwave"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

IFS=':' read -r -a host_cores <<<"$cores"
hosts=${#host_cores[@]}
# The cores of a taskset list ("10,11", "3-6,9").
core_count() {
  tr ',' '\n' <<<"$1" | awk -F '-' 'NF == 2 { n += $2 - $1 + 1; next } NF == 1 { n++ } END { print n }'
}
# The stand-in for ssh: "as-host N -- COMMAND" runs COMMAND in a session of its own (as
# sshd would) on host N's cores.
mkdir -p "$work/bin"
{
  echo '#!/bin/sh'
  echo 'host=""; while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do host="$1"; shift; done; shift'
  echo 'export SHELL="${SHELL:-/bin/sh}"'
  echo 'case "$host" in'
  for ((h = 0; h < hosts; h++)); do
    echo "  host$((h + 1))) cores=${host_cores[h]} threads=$(core_count "${host_cores[h]}") ;;"
  done
  echo 'esac'
  echo 'LP_NUM_THREADS=$threads setsid taskset -c "$cores" sh -c "$*" <&0 &'
  echo 'wait $!'
} >"$work/bin/as-host"
chmod +x "$work/bin/as-host"
for ((h = 0; h < hosts; h++)); do echo "1/$work/bin/as-host host$((h + 1))"; done >"$work/hosts"

wall_of() { /usr/bin/time -f "%e" -o "$work/time" "$@"; cat "$work/time"; }

echo "# ${options[*]}; $hosts hosts of cores ${cores//:/ / }; $rounds round(s)"
for ((round = 1; round <= rounds; round++)); do
  LP_NUM_THREADS="$(core_count "${host_cores[0]}")" \
    wall_of taskset -c "${host_cores[0]}" "$program" "${options[@]}" --capture "$work/single.mp4" \
    >"$work/took" 2>"$work/single.err" || { tail -n 5 "$work/single.err" >&2; exit 1; }
  single="$(cat "$work/took")"
  echo "single capture on host1: $single s"
  # The same capture on every host at once: what a host does when its neighbours on this
  # machine work too (they share its memory and caches), the floor under any farm made here.
  for ((h = 0; h < hosts; h++)); do
    LP_NUM_THREADS="$(core_count "${host_cores[h]}")" \
      wall_of taskset -c "${host_cores[h]}" "$program" "${options[@]}" --capture "$work/busy$h.mp4" \
      >"$work/busy$h.took" 2>/dev/null &
  done
  wait
  busy="$(cat "$work"/busy*.took | awk '{ t += $1 } END { printf "%.2f", t / NR }')"
  echo "the same capture on every host at once: $busy s on average"
  # What the hosts' sharing of this machine costs each of them, and so the most any farm of
  # these hosts can reach here: a farm with no cost of its own runs at the busy hosts' pace.
  echo "interference: $(awk -v s="$single" -v b="$busy" 'BEGIN { printf "%+.0f %%", 100 * (b / s - 1) }') per host" \
    "with the others busy; the ceiling on this machine: $(awk -v s="$single" -v b="$busy" 'BEGIN { printf "%.0f %%", 100 * s / b }')"
  for farm in "${farms[@]}"; do
    rm -f "$work/farm.mp4"
    (cd "$work" && LP_NUM_THREADS="$(core_count "${host_cores[0]}")" wall_of taskset -c "${host_cores[0]}" \
      bash "$farm" --hosts "$work/hosts" --program "$program" \
      farm.mp4 "${options[@]}") >"$work/took" 2>"$work/farm.err" || { tail -n 20 "$work/farm.err" >&2; exit 1; }
    took="$(cat "$work/took")"
    echo "farm $(basename "$(dirname "$(dirname "$farm")")")/$(basename "$farm"): $took s," \
      "efficiency $(awk -v s="$single" -v f="$took" -v h="$hosts" 'BEGIN { printf "%.0f %%", 100 * s / (h * f) }')," \
      "against the busy hosts' $(awk -v s="$busy" -v f="$took" -v h="$hosts" 'BEGIN { printf "%.0f %%", 100 * s / (h * f) }')"
    sed -n -e 's/^capture-farm: \([0-9]* frames in .*\)/  \1/p' -e 's/^  \(.*range(s), .*\)/  \1/p' \
      -e 's/^capture-farm: \(rendered in .*\);.*/  \1/p' -e 's/^capture-farm: \(joined .* s\):.*/  \1/p' "$work/farm.err" |
      sed "s|$work/bin/as-host ||"
  done
done
