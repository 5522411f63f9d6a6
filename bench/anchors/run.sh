#!/bin/sh
# Runs zq2 and the comparison libraries RUNS times, alternating, on the same rooms, segments,
# wall and holes, prints the median of each figure per size, then the ratio table: zq2's rate
# over each library's (above 1: zq2 is faster) and CGAL's carve time over zq2's. Rooms are
# measured as triangles and, for zq2, as the quads the triangles pair into (the other libraries
# split quads back into the same triangles, so they run once).
#   BUILD   directory of the built tools (default: build/release/bench/anchors)
#   CPU     the core every program runs on (default: the last one)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
B=${BUILD:-$root/build/release/bench/anchors}
SIZES=${SIZES:-"1000 10000"} N=${N:-200000} HOLES=${HOLES:-20} NEF_HOLES=${NEF_HOLES:-0}
PILLARS=${PILLARS:-4} SEED=${SEED:-1} RUNS=${RUNS:-3}
out=$B/runs
mkdir -p "$out"
# Every program on the same core, so none gains or loses by moving between cores mid-run.
PIN="" cpu=${CPU:-$(($(nproc) - 1))}
if command -v taskset >/dev/null 2>&1 && taskset -c "$cpu" true 2>/dev/null; then PIN="taskset -c $cpu"; fi

for F in $SIZES; do
  tri=$out/room_$F.obj quad=$out/room_${F}_quads.obj log=$out/run_$F.log
  "$B/gen_room" "$F" "$PILLARS" > "$tri" 2>/dev/null
  "$B/gen_room" "$F" "$PILLARS" quads > "$quad" 2>/dev/null
  : > "$log"
  for r in $(seq "$RUNS"); do
    $PIN "$B/rays_zq2" "$tri" "$N" "$SEED" zq2 >> "$log"
    $PIN "$B/rays_embree" "$tri" "$N" "$SEED" >> "$log"
    $PIN "$B/rays_zq2" "$quad" "$N" "$SEED" zq2_quads >> "$log"
    $PIN "$B/rays_bullet" "$tri" "$N" "$SEED" >> "$log"
    $PIN "$B/carve_zq2" "$F" "$HOLES" "$SEED" >> "$log"
    $PIN "$B/carve_cgal" "$F" "$HOLES" "$SEED" $([ "$NEF_HOLES" -gt 0 ] && echo "$NEF_HOLES") >> "$log"
    $PIN "$B/carve_zq2" "$F" "$HOLES" "$SEED" quads >> "$log"
  done
done

# One awk over every size: medians per size, then the ratios.
for F in $SIZES; do echo "F=$F $out/run_$F.log"; done | awk -v runs="$RUNS" '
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
  BEGIN { CONVFMT = "%.10g"; OFMT = "%.10g" }
  {
    F = substr($1, 3); sizes[++ns] = F
    while ((getline line < $2) > 0) {
      nf = split(line, w, " ")
      if (w[2] ~ /_each$/) continue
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
  function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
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
    print "Ratio table (zq2 rate / other rate; carve: other time / zq2 time)"
    printf "%-7s %-10s %-14s %-14s %-15s %-14s %-13s %-10s %s\n", "F", "mesh", "ray/Embree", "ray/Bullet", "sweep/EmbreePx", "sweep/Bullet", "carve/CGAL", "open", "hits ray,sweep (zq2/Embree)"
    for (s = 1; s <= ns; s++) {
      F = sizes[s]
      for (q = 0; q < 2; q++) {
        lib = q ? "zq2_quads" : "zq2"
        printf "%-7s %-10s %-14s %-14s %-15s %-14s %-13s %-10s %s/%s, %s/%s\n", F, q ? "quads" : "triangles",
          ratio(m(F, lib " ray", "per_s"), m(F, "embree ray", "per_s")),
          ratio(m(F, lib " ray", "per_s"), m(F, "bullet ray", "per_s")),
          ratio(m(F, lib " sphere_sweep", "per_s"), m(F, "embree sphere_proxy", "per_s")),
          ratio(m(F, lib " sphere_sweep", "per_s"), m(F, "bullet sphere_sweep", "per_s")),
          ratio(m(F, "cgal carve_corefine_epick", "ms_median"), m(F, lib " carve", "ms_median")),
          m(F, lib " carve", "open_carves") "/" m(F, lib " carve", "holes"),
          m(F, lib " ray", "hits"), m(F, "embree ray", "hits"), m(F, lib " sphere_sweep", "hits"), m(F, "embree sphere_proxy", "hits")
      }
    }
    if (ns >= 2) {
      a = sizes[1]; b = sizes[ns]
      printf "carve cost at F=%s over F=%s: zq2 %s, quads %s, CGAL %s\n", b, a,
        ratio(m(b, "zq2 carve", "ms_median"), m(a, "zq2 carve", "ms_median")),
        ratio(m(b, "zq2_quads carve", "ms_median"), m(a, "zq2_quads carve", "ms_median")),
        ratio(m(b, "cgal carve_corefine_epick", "ms_median"), m(a, "cgal carve_corefine_epick", "ms_median"))
    }
  }'
