# check-runner.sh: what the end-to-end scripts share: `run`, one run of the program, and
# the loop over their checks. Sourced by a script that defines
# a function check_NAME for each of its checks and ends with
#   run_checks e2e "timeline capture repeat" "${checks[@]}"
# Each check runs in a subshell that stops at its first failing step (set -e would be
# ignored inside it if the subshell were part of an || list); its exit code 77 means it
# was skipped. The script then exits 0 when every check passed, 1 when one failed, 77
# when all were skipped, and 2 at a check it does not know.

# A run of the program ($exe, its output in $work/run.log); on failure shows the end of
# what it said.
run() {
  local log="$work/run.log"
  if ! "$exe" "$@" >"$log" 2>&1; then
    echo "$(basename "$0" .sh): duskwave $* failed:"
    tail -c 2000 "$log" | tr '\r' '\n' | tail -n 20
    return 1
  fi
}

run_checks() {
  local me="$1" known="$2"
  shift 2
  local check code failed=0 skipped=0
  for check in "$@"; do
    [[ " $known " == *" $check "* ]] || { echo "$me: unknown check \"$check\" (${known// /, })"; exit 2; }
    set +e
    (set -e; "check_$check")
    code=$?
    set -e
    case $code in
      0) ;;
      77) skipped=$((skipped + 1)); echo "$me $check: skipped" ;;
      *) failed=$((failed + 1)); echo "$me $check: FAILED" ;;
    esac
  done
  if [[ $failed -gt 0 ]]; then exit 1; fi
  if [[ $skipped -eq $# ]]; then exit 77; fi
  echo "$me: all good"
}
