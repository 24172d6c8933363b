# The capture farm's ranges, cut so that each costs its share of the run: one line
# "number first count" a range, in the order they are handed out (that of the run).
#
#   awk -v frames=F -v slots=S [-v ranges=N] [-v pixels=P] [-v paints="A B L;..."] [-v verbose=1] \
#       -f scripts/farm-plan.awk
#
# verbose=1 prints, for each number of ranges weighed, when its plan would end (stderr).
# paints: the stretches of frames [A, B) a range's replay may paint, L 1 where another
# part links to the painting part (duskwave --run-info's "paints:" lines); unset, the
# replay paints every frame before a range.
#
# What a range costs, in milliseconds of one 2-core host (measured here, README "Capture
# on several machines"): its start (the program, its data, its encoder, the replay of a
# --start) `start_ms`, the replay of every frame before its first that it paints
# `replay_ms` a frame whatever the size (those of a stretch that contains its first frame
# or is linked) and `advance_ms` a frame it only advances, and each of its frames
# `frame_ms + megapixel_ms` per million pixels. The ranges follow the run; the first `slots` carry the most and each later round
# half as much, so that the hosts that finish early take the short ranges at the end and
# a stretch that costs more than its estimate is made up by them (with `ranges` given,
# every range costs the same). Without `ranges` the number is the one, from `slots` to 4 x `slots`, whose plan
# ends soonest when any range may cost `uncertainty` more than estimated (the demo's own
# stretches differ by that much in cost per frame at the same size).
function range_cost(first, count) { return start_ms + replay_cost(first) + per_frame * count }

# The replay before frame `first` (fractions allowed): the frames it paints at replay_ms,
# the others at advance_ms.
function replay_cost(first,   i, painted, end) {
  if (spans == 0) return replay_ms * first
  painted = 0
  for (i = 1; i <= spans; i++) {
    if (!span_linked[i] && first >= span_end[i]) continue
    end = first < span_end[i] ? first : span_end[i]
    if (end > span_first[i]) painted += end - span_first[i]
  }
  if (painted > first) painted = first
  return replay_ms * painted + advance_ms * (first - painted)
}

# The frames n ranges take when their costs follow the weights scaled by `scale`, each
# range at least one frame (in fractions of frames; plan() rounds them).
function frames_at(n, scale,   i, first, count) {
  first = 0
  for (i = 1; i <= n; i++) {
    count = (scale * weight[i] - start_ms - replay_cost(first)) / per_frame
    if (count < 1) count = 1
    exact_count[i] = count
    first += count
  }
  return first
}

function weights(n,   i, round) {
  for (i = 1; i <= n; i++) { round = int((i - 1) / slots); weight[i] = equal ? 1 : 1 / (2 ^ round) }
}

# n ranges that take the whole run, each at its weight's share of the cost: the scale is
# found by halving (the frames taken grow with it), then the cuts are rounded to whole
# frames, each range keeping at least one.
function plan(n,   low, high, mid, step, i, first, end) {
  weights(n)
  low = 0; high = 1
  while (frames_at(n, high) < frames) high *= 2
  for (step = 0; step < 100; step++) {
    mid = (low + high) / 2
    if (frames_at(n, mid) < frames) low = mid; else high = mid
  }
  frames_at(n, high)
  first = 0; end = 0
  for (i = 1; i <= n; i++) {
    end += exact_count[i]
    plan_first[i] = first
    plan_count[i] = int(end + 0.5) - first
    if (plan_count[i] < 1) plan_count[i] = 1
    if (first + plan_count[i] > frames - (n - i)) plan_count[i] = frames - (n - i) - first
    if (i == n) plan_count[i] = frames - first
    first += plan_count[i]
  }
  return n
}

# The plan with the cut nearest a stretch's first frame `at` moved onto it, where the
# replay of what follows is cheap (a warp's first frame: nothing before it is painted);
# false when no cut can move there.
function snap(n, at,   i, best, delta) {
  best = 0
  for (i = 2; i <= n; i++) {
    delta = plan_first[i] - at; if (delta < 0) delta = -delta
    if (best == 0 || delta < best_delta) { best = i; best_delta = delta }
  }
  if (best == 0 || best_delta == 0) return 0
  if (at <= plan_first[best - 1] || at >= plan_first[best] + plan_count[best]) return 0
  plan_count[best - 1] = at - plan_first[best - 1]
  plan_count[best] = plan_first[best] + plan_count[best] - at
  plan_first[best] = at
  return 1
}

# When the plan's ranges end, handed to the slots in order as each frees up, with the
# last range handed out costing `uncertainty` more than its estimate.
function finish_time(n,   i, s, best, end, worst) {
  for (s = 1; s <= slots; s++) free_at[s] = 0
  worst = 0
  for (i = 1; i <= n; i++) {
    best = 1
    for (s = 2; s <= slots; s++) if (free_at[s] < free_at[best]) best = s
    free_at[best] += range_cost(plan_first[i], plan_count[i]) * (i > n - slots ? 1 + uncertainty : 1)
  }
  for (s = 1; s <= slots; s++) if (free_at[s] > worst) worst = free_at[s]
  return worst
}

BEGIN {
  if (start_ms == "") start_ms = 200
  if (replay_ms == "") replay_ms = 1.4
  if (frame_ms == "") frame_ms = 3.4
  if (megapixel_ms == "") megapixel_ms = 9.6
  if (advance_ms == "") advance_ms = 0.005
  if (uncertainty == "") uncertainty = 0.4
  spans = 0
  if (paints != "") {
    n = split(paints, stretch, ";")
    for (i = 1; i <= n; i++) {
      if (split(stretch[i], field, " ") < 2) continue
      spans++
      span_first[spans] = field[1] + 0; span_end[spans] = field[2] + 0; span_linked[spans] = field[3] + 0
    }
  }
  if (pixels == "") pixels = 1280 * 720
  per_frame = frame_ms + megapixel_ms * pixels / 1e6
  if (slots < 1) slots = 1
  if (ranges != "") {
    chosen = ranges + 0
    equal = 1
  } else {
    chosen = slots; best_time = -1
    for (n = slots; n <= 4 * slots; n++) {
      if (n > frames) break
      for (j = 0; j <= spans; j++) {
        plan(n)
        if (j > 0 && (span_first[j] <= 1 || !snap(n, span_first[j]))) continue
        t = finish_time(n)
        if (verbose) printf "%d ranges%s: ends after %.1f s\n", n, j ? " (a cut at " span_first[j] ")" : "", t / 1000 > "/dev/stderr"
        if (best_time < 0 || t < best_time * 0.98) { best_time = t; chosen = n; chosen_snap = j }
      }
    }
  }
  if (chosen > frames) chosen = frames
  plan(chosen)
  if (chosen_snap > 0) snap(chosen, span_first[chosen_snap])
  for (i = 1; i <= chosen; i++) print i, plan_first[i], plan_count[i]
}
