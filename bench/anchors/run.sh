#!/bin/sh
# Runs zq2 and the comparison libraries RUNS times, alternating, on the same rooms, segments,
# wall and holes, prints the median of each figure per size, then the ratio table: zq2's rate
# over each library's (above 1: zq2 is faster) and CGAL's carve time over zq2's, each as the
# median of the rounds and, in brackets, the worst round (a mark is met when the worst round
# meets it). Rooms are measured as triangles and, for zq2, as the quads the triangles pair into
# (the other libraries split quads back into the same triangles, so they run once), and each
# size again as an irregular room (rows marked "i": bulging jittered walls, tilted pillars,
# spheres). The carve is timed warm (HOLES holes one after another into one wall) and cold (each
# hole alone into a fresh wall), and each hole's removed volume is checked against CGAL's.
#   BUILD   directory of the built tools (default: build/release/bench/anchors)
#   CPU     the core every program runs on (default: the last one)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
B=${BUILD:-$root/build/release/bench/anchors}
SIZES=${SIZES:-"1000 3000 10000 28000"} N=${N:-200000} HOLES=${HOLES:-20} NEF_HOLES=${NEF_HOLES:-0}
PILLARS=${PILLARS:-4} SEED=${SEED:-1} RUNS=${RUNS:-5} IRREGULAR=${IRREGULAR:-1}
out=$B/runs
mkdir -p "$out"
# Every program on the same core, so none gains or loses by moving between cores mid-run.
PIN="" cpu=${CPU:-$(($(nproc) - 1))}
if command -v taskset >/dev/null 2>&1 && taskset -c "$cpu" true 2>/dev/null; then PIN="taskset -c $cpu"; fi

rays() {  # rooms as triangles and quads, into one log
  tri=$1 quad=$2 log=$3
  $PIN "$B/rays_zq2" "$tri" "$N" "$SEED" zq2 >> "$log"
  $PIN "$B/rays_embree" "$tri" "$N" "$SEED" >> "$log"
  $PIN "$B/rays_zq2" "$quad" "$N" "$SEED" zq2_quads >> "$log"
  $PIN "$B/rays_bullet" "$tri" "$N" "$SEED" >> "$log"
}

keys=""
for F in $SIZES; do
  tri=$out/room_$F.obj quad=$out/room_${F}_quads.obj log=$out/run_$F.log
  "$B/gen_room" "$F" "$PILLARS" > "$tri" 2>/dev/null
  "$B/gen_room" "$F" "$PILLARS" quads > "$quad" 2>/dev/null
  : > "$log"
  keys="$keys $F:$log"
  if [ "$IRREGULAR" = 1 ]; then
    itri=$out/irregular_$F.obj iquad=$out/irregular_${F}_quads.obj ilog=$out/run_${F}i.log
    "$B/gen_room" "$F" "$PILLARS" triangles irregular "$SEED" > "$itri" 2>/dev/null
    "$B/gen_room" "$F" "$PILLARS" quads irregular "$SEED" > "$iquad" 2>/dev/null
    : > "$ilog"
    keys="$keys ${F}i:$ilog"
  fi
done
for r in $(seq "$RUNS"); do
  for F in $SIZES; do
    log=$out/run_$F.log
    echo "round $r" >> "$log"
    rays "$out/room_$F.obj" "$out/room_${F}_quads.obj" "$log"
    $PIN "$B/carve_zq2" "$F" "$HOLES" "$SEED" >> "$log"
    $PIN "$B/carve_cgal" "$F" "$HOLES" "$SEED" $([ "$NEF_HOLES" -gt 0 ] && echo "$NEF_HOLES") >> "$log"
    $PIN "$B/carve_zq2" "$F" "$HOLES" "$SEED" quads >> "$log"
    if [ "$IRREGULAR" = 1 ]; then
      echo "round $r" >> "$out/run_${F}i.log"
      rays "$out/irregular_$F.obj" "$out/irregular_${F}_quads.obj" "$out/run_${F}i.log"
    fi
  done
done

# One awk over every size: medians per size, then the ratios round by round.
for k in $keys; do echo "F=${k%%:*} ${k#*:}"; done | awk -v runs="$RUNS" '
  function median(list,   v, n, i, j, x) {
    n = split(list, v, " ")
    for (i = 2; i <= n; i++) { x = v[i] + 0; for (j = i - 1; j >= 1 && v[j] + 0 > x; j--) v[j + 1] = v[j]; v[j + 1] = x }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function spread(list,   v, n, lo, hi, i) {
    n = split(list, v, " "); lo = hi = v[1] + 0
    for (i = 2; i <= n; i++) { if (v[i] + 0 < lo) lo = v[i] + 0; if (v[i] + 0 > hi) hi = v[i] + 0 }
    return lo == hi ? median(list) : median(list) "(" lo ".." hi ")"
  }
  function absf(x) { return x < 0 ? -x : x }
  BEGIN { CONVFMT = "%.10g"; OFMT = "%.10g" }
  {
    F = substr($1, 3); sizes[++ns] = F
    while ((getline line < $2) > 0) {
      nf = split(line, w, " ")
      if (w[1] == "round") continue
      if (w[2] ~ /_each$/) {
        # Each hole'"'"'s removed volume, per round: zq2 first, then CGAL, in the same round.
        for (i = 3; i <= nf; i++) if (w[i] ~ /^removed_m3=/) {
          if (w[1] == "zq2") zq2_each[F] = substr(w[i], 12)
          if (w[1] == "cgal" && (F in zq2_each)) {
            nz = split(zq2_each[F], zs, ","); nc = split(substr(w[i], 12), c, ",")
            for (h = 1; h <= nz && h <= nc; h++) if (c[h] + 0 > 0) {
              d = absf((zs[h] - c[h]) / c[h]); if (d > worst_hole[F]) worst_hole[F] = d
              holes_checked[F]++; if (d > 1e-6) holes_over[F]++
            }
          }
        }
        continue
      }
      id = w[1] " " w[2]
      if (!((F, id) in seen)) { seen[F, id] = 1; order[F, ++ids[F]] = id }
      for (i = 3; i <= nf; i++) {
        k = substr(w[i], 1, index(w[i], "=") - 1); val = substr(w[i], index(w[i], "=") + 1)
        if (k == "" || val !~ /^-?[0-9.]+$/ || k == "n" || k == "secs") continue
        if (!((F, id, k) in vals)) keys[F, id] = keys[F, id] " " k
        vals[F, id, k] = vals[F, id, k] " " val
      }
    }
  }
  function m(F, id, k) { return ((F, id, k) in vals) ? median(vals[F, id, k]) : 0 }
  # Round by round a / b (the nth figure of each list), as "median(worst)", the worst being the
  # least, or with cost set the greatest; "-" without figures.
  function rounds(Fa, ida, ka, Fb, idb, kb, cost,   x, y, n, i, r, w, list) {
    if (!((Fa, ida, ka) in vals) || !((Fb, idb, kb) in vals)) return "-"
    n = split(vals[Fa, ida, ka], x, " "); if (split(vals[Fb, idb, kb], y, " ") < n) n = length(y)
    list = ""; w = -1
    for (i = 1; i <= n; i++) if (y[i] + 0 > 0) {
      r = x[i] / y[i]; list = list " " r
      if (w < 0 || (cost ? r > w : r < w)) w = r
    }
    return list == "" ? "-" : sprintf("%.2f(%.2f)", median(list), w)
  }
  END {
    for (s = 1; s <= ns; s++) {
      F = sizes[s]
      printf "F=%s, median of %s runs\n", F, runs
      for (o = 1; o <= ids[F]; o++) {
        id = order[F, o]; line = "  " id; nk = split(keys[F, id], ks, " ")
        for (i = 1; i <= nk; i++) line = line " " ks[i] "=" spread(vals[F, id, ks[i]])
        print line
      }
    }
    print ""
    print "Ratio table, median(worst round): zq2 rate / other rate; carve: CGAL time / zq2 time (warm: the"
    print "holes one after another, by their mean; cold: each hole alone into a fresh wall, by the median)"
    printf "%-7s %-10s %-12s %-12s %-14s %-13s %-12s %-12s %-6s %s\n", "F", "mesh", "ray/Embree", "ray/Bullet", "sweep/EmbreePx", "sweep/Bullet", "carve/CGAL", "cold/CGAL", "open", "hits ray,sweep (zq2/Embree)"
    for (s = 1; s <= ns; s++) {
      F = sizes[s]
      for (q = 0; q < 2; q++) {
        lib = q ? "zq2_quads" : "zq2"
        printf "%-7s %-10s %-12s %-12s %-14s %-13s %-12s %-12s %-6s %s/%s, %s/%s\n", F, q ? "quads" : "triangles",
          rounds(F, lib " ray", "per_s", F, "embree ray", "per_s"),
          rounds(F, lib " ray", "per_s", F, "bullet ray", "per_s"),
          rounds(F, lib " sphere_sweep", "per_s", F, "embree sphere_proxy", "per_s"),
          rounds(F, lib " sphere_sweep", "per_s", F, "bullet sphere_sweep", "per_s"),
          rounds(F, "cgal carve_corefine_epick", "ms_mean", F, lib " carve", "ms_mean"),
          rounds(F, "cgal carve_cold", "ms_median", F, lib " carve_cold", "ms_median"),
          ((F, lib " carve", "open_carves") in vals) ? m(F, lib " carve", "open_carves") "/" m(F, lib " carve", "holes") : "-",
          m(F, lib " ray", "hits"), m(F, "embree ray", "hits"), m(F, lib " sphere_sweep", "hits"), m(F, "embree sphere_proxy", "hits")
      }
    }
    print ""
    for (s = 1; s <= ns; s++) {
      F = sizes[s]
      if (F in holes_checked)
        printf "F=%s: each hole against CGAL over %d holes: worst relative difference %.2e, %d over 1e-6\n", F,
          holes_checked[F], worst_hole[F], holes_over[F] + 0
    }
    a = sizes[1]
    for (s = 2; s <= ns; s++) {
      b = sizes[s]
      if (b ~ /i$/ || a ~ /i$/) continue
      printf "cost at F=%s over F=%s, median(worst round): warm zq2 %s, quads %s, CGAL %s; cold zq2 %s, quads %s, CGAL %s\n", b, a,
        rounds(b, "zq2 carve", "ms_median", a, "zq2 carve", "ms_median", 1),
        rounds(b, "zq2_quads carve", "ms_median", a, "zq2_quads carve", "ms_median", 1),
        rounds(b, "cgal carve_corefine_epick", "ms_median", a, "cgal carve_corefine_epick", "ms_median", 1),
        rounds(b, "zq2 carve_cold", "ms_median", a, "zq2 carve_cold", "ms_median", 1),
        rounds(b, "zq2_quads carve_cold", "ms_median", a, "zq2_quads carve_cold", "ms_median", 1),
        rounds(b, "cgal carve_cold", "ms_median", a, "cgal carve_cold", "ms_median", 1)
    }
  }'
