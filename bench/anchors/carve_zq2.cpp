// carve_zq2 F HOLES SEED [quads|triangles [REPEATS]]: the carve engine on carve_cgal's wall and
// holes, each hole a whole carve (start and every state), timed one by one; REPEATS carves the
// series into a fresh wall that many times (for profiling), the figures taken over them all. Every carve must leave the wall closed:
// open edges are counted after each one, and the removed volume checks the cuts.
#include <cmath>
#include <initializer_list>
#include <map>
#include <unordered_map>
#include <utility>

#include "world/bbox_tree.h"
#include "world/carve.h"
#include "world/carve_survey.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"
#include "zq2_mesh.h"

// Directed edges without their reverse: 0 for a closed, T-junction-free surface.
static int open_edges(const g_room* room) {
  std::map<std::pair<const g_vertex*, const g_vertex*>, int> edges;
  for (const g_face* f = room->faces; f; f = f->next) {
    const g_face_vertex* c = f->ring;
    if (!c) continue;
    do {
      auto key = std::make_pair(c->vertex, c->next->vertex);
      auto back = std::make_pair(c->next->vertex, c->vertex);
      auto it = edges.find(back);
      if (it != edges.end() && --it->second == 0) edges.erase(it);
      else ++edges[key];
      c = c->next;
    } while (c != f->ring);
  }
  int open = 0;
  for (auto& e : edges) open += e.second;
  return open;
}

// A fingerprint of the wall's faces in list order (corners, flags, texture), so two builds
// can be checked for the same result.
static uint64_t shape_hash(const g_room* room) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ ((const unsigned char*)p)[i]) * 1099511628211ull;
  };
  for (const g_face* f = room->faces; f; f = f->next) {
    mix(&f->flags, sizeof f->flags);
    mix(&f->texture, sizeof f->texture);
    const g_face_vertex* c = f->ring;
    if (!c) continue;
    do {
      mix(&c->vertex->position, sizeof c->vertex->position);
      c = c->next;
    } while (c != f->ring);
  }
  return h;
}

// The same for the room's tree: node boxes, shape and the list places of the faces filed in it.
static uint64_t tree_hash(const g_bbox* node, const std::unordered_map<const g_face*, int32_t>& place,
                          uint64_t h = 1469598103934665603ull) {
  auto mix = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ ((const unsigned char*)p)[i]) * 1099511628211ull;
  };
  char tag = node ? 1 : 0;
  mix(&tag, 1);
  if (!node) return h;
  mix(&node->min, sizeof node->min);
  mix(&node->max, sizeof node->max);
  for (const g_face* f = node->faces; f; f = f->next_in_bbox) {
    auto it = place.find(f);
    int32_t at = it == place.end() ? -1 : it->second;
    mix(&at, sizeof at);
  }
  for (const g_bbox* child : {node->straddle, node->first, node->second}) h = tree_hash(child, place, h);
  return h;
}

static uint64_t tree_hash(const g_room* room) {
  std::unordered_map<const g_face*, int32_t> place;
  int32_t at = 0;
  for (const g_face* f = room->faces; f; f = f->next) place[f] = at++;
  return tree_hash(room->bbox_tree, place);
}

// The enclosed volume from the corners themselves, in double: the faces' float planes and
// areas would blur a small hole's volume in a large wall's.
static double volume(const g_room* room) {
  double v = 0;
  for (const g_face* f = room->faces; f; f = f->next) {
    const g_face_vertex* c = f->ring;
    if (!c) continue;
    const vector3& a = c->vertex->position;
    for (const g_face_vertex* k = c->next; k->next != c; k = k->next) {
      const vector3& b = k->vertex->position;
      const vector3& d = k->next->vertex->position;
      double bx = b.x, by = b.y, bz = b.z, dx = d.x, dy = d.y, dz = d.z;
      v += double(a.x) * (by * dz - bz * dy) + double(a.y) * (bz * dx - bx * dz) + double(a.z) * (bx * dy - by * dx);
    }
  }
  // The winding sets the sign; the wall is one closed shell.
  return std::fabs(v) / 6;
}

static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One hole into the wall at the centre, run state by state: each state's time goes to
// state_ms[0..3], the whole carve's to total_ms; false when the carve was refused.
static bool timed_carve(g_solid* level, g_room* wall, g_solid* cutter, const V3& centre,
                        std::vector<double> state_ms[4], std::vector<double>* total_ms) {
  matrix3 identity;
  matrix_identity(&identity);
  vector3 at = {(float)centre[0], (float)centre[1], (float)centre[2]};
  g_room* rooms[1] = {wall};
  double t0 = now_s();
  // Inside the icosahedron's inscribed sphere (0.151) and beyond its corners (0.19).
  bool ok = boolean_start(level, 1, rooms, cutter, &at, &identity, 1.0f, 9, 0.15f, 0.2f);
  double t1 = now_s();
  state_ms[0].push_back((t1 - t0) * 1e3);
  for (int state = 1; ok && state < 4; ++state) {
    bool more = boolean_step();
    double t2 = now_s();
    state_ms[state].push_back((t2 - t1) * 1e3);
    t1 = t2;
    if (!more) break;
  }
  total_ms->push_back((now_s() - t0) * 1e3);
  return ok;
}

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) { std::fprintf(stderr, "usage: carve_zq2 F HOLES SEED [quads|triangles [REPEATS]]\n"); return 2; }
  int tris = std::atoi(argv[1]), holes = std::atoi(argv[2]);
  bool quads = argc > 4 && std::strcmp(argv[4], "quads") == 0;
  int repeats = argc > 5 ? std::atoi(argv[5]) : 1;
  const char* lib = quads ? "zq2_quads" : "zq2";
  Rng rng(std::strtoull(argv[3], nullptr, 10));
  if (tris < 12 || holes < 0 || repeats < 1) { std::fprintf(stderr, "carve_zq2: need F >= 12, HOLES >= 0, REPEATS >= 1\n"); return 2; }
  Mesh wall_src;
  add_box(wall_src, kWall, fit_cell({kWall}, tris), false);
  std::vector<Mesh> cutters;
  std::vector<V3> centres(holes);
  for (int i = 0; i < holes; ++i) cutters.push_back(hole(rng, &centres[i]));

  // For A/B runs: ZQ2_CARVE_WHOLE_SURVEY=1 has every carve read its room whole.
  if (const char* whole = std::getenv("ZQ2_CARVE_WHOLE_SURVEY"); whole && *whole == '1') G_carve_survey_memo = false;
  kit_polygon_mesh wall_mesh = to_kit_mesh(wall_src, quads);
  std::vector<double> ms, state_ms[4];
  long stats[9] = {};
  int failed = 0, open_max = 0, open_carves = 0, memo_hits0 = 0;
  // The cutters are made once, as the carve effects keep their hole mesh: making and freeing
  // solids between carves would count as changes to the level's geometry.
  std::vector<g_solid*> cutter_solids;
  for (int i = 0; i < holes; ++i) {
    // The cutter in its own frame about the hole's centre, faces looking into the hole.
    g_solid* cutter = g_solid_alloc();
    vector3 inside = {0, 0, 0};
    for (auto& t : cutters[i].f) {
      vector3 corners[3];
      for (int k = 0; k < 3; ++k) {
        const V3& p = cutters[i].v[t[k]];
        corners[k] = {(float)(p[0] - centres[i][0]), (float)(p[1] - centres[i][1]), (float)(p[2] - centres[i][2])};
      }
      kit_solid_face(cutter, nullptr, corners, 3, &inside);
    }
    g_solid_update_box(cutter);
    cutter_solids.push_back(cutter);
  }
  // For profiling the cold carve: ZQ2_CARVE_COLD_ONLY=N skips the warm series and runs the cold
  // one N times, with no closure check between carves.
  int cold_rounds = 1;
  if (const char* cold = std::getenv("ZQ2_CARVE_COLD_ONLY"); cold && std::atoi(cold) > 0) {
    cold_rounds = std::atoi(cold);
    repeats = 0;
  }
  for (int rep = 0; rep < repeats; ++rep) {
    g_solid* level = g_solid_alloc();
    g_room* wall = kit_solid_add_mesh(level, wall_mesh);
    g_room_set_detail(wall, level, true);
    wall->flags |= G_ROOM_CARVABLE;
    double vol0 = volume(wall), vol_before = vol0;
    bool last = rep == repeats - 1;
    std::vector<double> removed_each;
    if (last) std::fill(stats, stats + 9, 0);
    if (last) memo_hits0 = carve_survey_memo_hits();
    for (int i = 0; i < holes; ++i) {
      bool ok = timed_carve(level, wall, cutter_solids[i], centres[i], state_ms, &ms);
      if (last) {
        double v = volume(wall);
        removed_each.push_back(vol_before - v);
        vol_before = v;
      }
      const carve_stats& cs = Carve_stats;
      long each[9] = {cs.faces_split, cs.by_box, cs.by_distance, cs.by_edges, cs.by_rays, cs.propagated,
                      cs.bbox_insertions, cs.pairs_peak, cs.gaps_closed};
      for (int k = 0; k < 9; ++k) stats[k] += each[k];
      failed += !ok;
      int open = open_edges(wall);
      open_carves += open > 0;
      open_max = std::max(open_max, open);
    }
    if (!last) {
      g_solid_free(level);
      continue;
    }
    int faces_out = 0;
    for (const g_face* f = wall->faces; f; f = f->next) ++faces_out;
    double sum = 0;
    for (double x : ms) sum += x;
    std::printf("%s carve ms_median=%.3f ms_mean=%.3f ms_max=%.3f holes=%zu failed=%d faces_in=%zu faces_out=%d "
                "removed_m3=%.6f open_carves=%d open_edges_max=%d shape=%016llx tree=%016llx split=%ld by_box=%ld "
                "by_distance=%ld by_edges=%ld by_rays=%ld propagated=%ld insertions=%ld pairs_peak=%ld gaps_closed=%ld "
                "survey_memo_hits=%d\n",
                lib, median(ms), ms.empty() ? 0 : sum / ms.size(), ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()),
                (size_t)holes, failed, wall_mesh.counts.size(), faces_out, vol0 - volume(wall), open_carves, open_max,
                (unsigned long long)shape_hash(wall), (unsigned long long)tree_hash(wall), stats[0], stats[1],
                stats[2], stats[3], stats[4], stats[5], stats[6], stats[7], stats[8], carve_survey_memo_hits() - memo_hits0);
    std::printf("%s carve_each removed_m3=", lib);
    for (size_t i = 0; i < removed_each.size(); ++i) std::printf("%s%.12g", i ? "," : "", removed_each[i]);
    std::printf("\n");
    std::printf("%s carve_states s0_ms=%.3f s1_ms=%.3f s2_ms=%.3f s3_ms=%.3f\n", lib, median(state_ms[0]), median(state_ms[1]),
                median(state_ms[2]), median(state_ms[3]));
    g_solid_free(level);
  }
  // Cold: each hole alone into a fresh wall, nothing kept from an earlier carve.
  std::vector<double> cold_ms, cold_state_ms[4];
  const bool memo = G_carve_survey_memo;
  G_carve_survey_memo = false;
  int cold_failed = 0;
  uint64_t cold_shape = 1469598103934665603ull;
  // ZQ2_PERF_CTL and ZQ2_PERF_ACK name perf record's control and acknowledgement fifos
  // (perf record -D -1 --control fifo:CTL,ACK): the cold carves alone are sampled, not the
  // wall's making and freeing between them.
  FILE* perf_ctl = nullptr;
  FILE* perf_ack = nullptr;
  if (const char* ctl = std::getenv("ZQ2_PERF_CTL"); ctl && *ctl) perf_ctl = std::fopen(ctl, "w");
  if (const char* ack = std::getenv("ZQ2_PERF_ACK"); perf_ctl && ack && *ack) perf_ack = std::fopen(ack, "r");
  auto perf = [perf_ctl, perf_ack](const char* what) {
    if (perf_ctl == nullptr || perf_ack == nullptr) return;
    std::fputs(what, perf_ctl);
    std::fflush(perf_ctl);
    char line[16];
    if (std::fgets(line, sizeof line, perf_ack) == nullptr) return;
  };
  for (int k = 0; k < holes * cold_rounds; ++k) {
    int i = k % holes;
    g_solid* level = g_solid_alloc();
    g_room* wall = kit_solid_add_mesh(level, wall_mesh);
    g_room_set_detail(wall, level, true);
    wall->flags |= G_ROOM_CARVABLE;
    perf("enable\n");
    bool ok = timed_carve(level, wall, cutter_solids[i], centres[i], cold_state_ms, &cold_ms);
    perf("disable\n");
    cold_failed += !ok;
    if (k < holes) cold_shape = (cold_shape ^ shape_hash(wall)) * 1099511628211ull;
    g_solid_free(level);
  }
  if (perf_ack != nullptr) std::fclose(perf_ack);
  if (perf_ctl != nullptr) std::fclose(perf_ctl);
  G_carve_survey_memo = memo;
  double cold_sum = 0;
  for (double x : cold_ms) cold_sum += x;
  std::printf("%s carve_cold ms_median=%.3f ms_mean=%.3f ms_max=%.3f holes=%zu failed=%d shape=%016llx\n", lib,
              median(cold_ms), cold_ms.empty() ? 0 : cold_sum / cold_ms.size(),
              cold_ms.empty() ? 0 : *std::max_element(cold_ms.begin(), cold_ms.end()), cold_ms.size(), cold_failed,
              (unsigned long long)cold_shape);
  std::printf("%s carve_cold_states s0_ms=%.3f s1_ms=%.3f s2_ms=%.3f s3_ms=%.3f\n", lib, median(cold_state_ms[0]),
              median(cold_state_ms[1]), median(cold_state_ms[2]), median(cold_state_ms[3]));
  for (g_solid* cutter : cutter_solids) g_solid_free(cutter);
}
