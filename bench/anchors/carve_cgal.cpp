// carve_cgal F HOLES SEED [NEF_HOLES]: subtract small closed solids, one after
// another, from a wall slab of about F triangles. Corefinement on the
// exact-predicates/inexact-constructions kernel is the fast path; Nef polyhedra on
// the exact-constructions kernel are the slow exact path, run for NEF_HOLES holes.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Nef_polyhedron_3.h>
#include <CGAL/Polygon_mesh_processing/corefinement.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/boost/graph/convert_nef_polyhedron_to_polygon_mesh.h>

#include <algorithm>

#include "common.h"

namespace PMP = CGAL::Polygon_mesh_processing;
using Epick = CGAL::Exact_predicates_inexact_constructions_kernel;
using Epeck = CGAL::Exact_predicates_exact_constructions_kernel;
using FastMesh = CGAL::Surface_mesh<Epick::Point_3>;
using ExactMesh = CGAL::Surface_mesh<Epeck::Point_3>;
using Nef = CGAL::Nef_polyhedron_3<Epeck>;

static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

static void summary(const char* query, const std::vector<double>& ms, const char* extra) {
  double sum = 0;
  for (double x : ms) sum += x;
  std::printf("cgal %s ms_median=%.3f ms_mean=%.3f ms_max=%.3f holes=%zu %s\n", query, median(ms), ms.empty() ? 0 : sum / ms.size(),
              ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()), ms.size(), extra);
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) { std::fprintf(stderr, "usage: carve_cgal F HOLES SEED [NEF_HOLES]\n"); return 2; }
  int tris = std::atoi(argv[1]), holes = std::atoi(argv[2]), nef_holes = argc > 4 ? std::atoi(argv[4]) : 0;
  Rng rng(std::strtoull(argv[3], nullptr, 10));
  if (tris < 12 || holes < 0 || nef_holes < 0 || nef_holes > holes) {
    std::fprintf(stderr, "carve_cgal: need F >= 12 and 0 <= NEF_HOLES <= HOLES\n");
    return 2;
  }
  Mesh wall_src;
  add_box(wall_src, kWall, fit_cell({kWall}, tris), false);
  wall_src = as_floats(wall_src);
  std::vector<Mesh> cutters;
  for (int i = 0; i < holes; ++i) {
    V3 centre;
    Mesh h = hole(rng, &centre);
    cutters.push_back(as_floats(h, &centre));
  }

  // Fast path. Volumes are taken between timings: the removed volume checks the cuts.
  FastMesh wall = to_surface_mesh<FastMesh>(wall_src);
  double vol0 = PMP::volume(wall);
  std::vector<double> ms, removed;
  int failed = 0;
  for (auto& c : cutters) {
    FastMesh cutter = to_surface_mesh<FastMesh>(c);
    double t0 = now_s();
    bool ok = PMP::corefine_and_compute_difference(wall, cutter, wall);
    ms.push_back((now_s() - t0) * 1e3);
    failed += !ok;
    removed.push_back(vol0 - PMP::volume(wall));
  }
  char extra[256];
  std::snprintf(extra, sizeof extra, "failed=%d triangles_in=%zu triangles_out=%u removed_m3=%.6f bounds_volume=%d", failed,
                wall_src.f.size(), (unsigned)wall.number_of_faces(), removed.empty() ? 0 : removed.back(),
                (int)PMP::does_bound_a_volume(wall));
  summary("carve_corefine_epick", ms, extra);
  std::printf("cgal carve_corefine_epick_each ms=");
  for (size_t i = 0; i < ms.size(); ++i) std::printf("%s%.3f", i ? "," : "", ms[i]);
  // Each hole's own removed volume, for the per-hole check against the carve engine.
  std::printf(" removed_m3=");
  for (size_t i = 0; i < removed.size(); ++i) std::printf("%s%.12g", i ? "," : "", removed[i] - (i ? removed[i - 1] : 0.0));
  std::printf("\n");

  // Cold: each hole alone into a fresh copy of the wall.
  std::vector<double> cold_ms;
  int cold_failed = 0;
  for (auto& c : cutters) {
    FastMesh fresh = to_surface_mesh<FastMesh>(wall_src);
    FastMesh cutter = to_surface_mesh<FastMesh>(c);
    double t0 = now_s();
    cold_failed += !PMP::corefine_and_compute_difference(fresh, cutter, fresh);
    cold_ms.push_back((now_s() - t0) * 1e3);
  }
  std::snprintf(extra, sizeof extra, "failed=%d", cold_failed);
  summary("carve_cold", cold_ms, extra);
  if (!nef_holes) return 0;

  // Slow exact path on the same wall and the same first NEF_HOLES cutters.
  double t0 = now_s();
  Nef nef(to_surface_mesh<ExactMesh>(wall_src));
  double build_ms = (now_s() - t0) * 1e3;
  std::vector<double> nef_ms;
  for (int i = 0; i < nef_holes; ++i) {
    t0 = now_s();
    nef -= Nef(to_surface_mesh<ExactMesh>(cutters[i]));
    nef_ms.push_back((now_s() - t0) * 1e3);
  }
  ExactMesh out;
  CGAL::convert_nef_polyhedron_to_polygon_mesh(nef, out, true);
  double nef_removed = vol0 - CGAL::to_double(PMP::volume(out));
  std::snprintf(extra, sizeof extra, "build_ms=%.1f removed_m3=%.6f corefine_removed_m3=%.6f", build_ms, nef_removed,
                removed[nef_holes - 1]);
  summary("carve_nef_epeck", nef_ms, extra);
}
