// rays_zq2 MESH.obj N SEED [LABEL]: the level collision queries on the harness's room and
// segments, as a user of the world library calls them: segments as rays, and sphere sweeps of
// the harness's radius. The mesh's polygons stay whole (quads when the file has quads).
#include "world/collide.h"
#include "world/room.h"
#include "world/solid.h"
#include "zq2_mesh.h"

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) { std::fprintf(stderr, "usage: rays_zq2 MESH.obj N SEED [LABEL]\n"); return 2; }
  const char* lib = argc > 4 ? argv[4] : "zq2";
  Mesh m = read_obj(argv[1]);
  auto segs = make_segments(m, std::atol(argv[2]), std::strtoull(argv[3], nullptr, 10));
  kit_polygon_mesh polygons = read_obj_polygons(argv[1]);

  double t0 = now_s();
  g_solid* solid = g_solid_alloc();
  kit_solid_add_mesh(solid, polygons);
  {
    // The walk's copy of each room's tree is made on the room's first query: it belongs to the
    // build, as Embree's commit and Bullet's tree do, not to the first query's time.
    collide_query q = {};
    matrix_identity(&q.frame_orientation);
    q.start = {(solid->bounds_min.x + solid->bounds_max.x) / 2, (solid->bounds_min.y + solid->bounds_max.y) / 2,
               (solid->bounds_min.z + solid->bounds_max.z) / 2};
    q.movement = {1e-3f, 0.0f, 0.0f};
    collide_result r;
    collide_sphere_level(solid, &q, &r, true);
  }
  std::printf("%s build faces=%zu ms=%.2f\n", lib, polygons.counts.size(), (now_s() - t0) * 1e3);

  auto run = [&](const char* query, float radius) {
    long hits = 0;
    double dist = 0;
    Collide_stats.face_tests = Collide_stats.nodes_visited = 0;
    double start = now_s();
    for (auto& s : segs) {
      collide_query q = {};
      matrix_identity(&q.frame_orientation);
      q.start = {(float)s.o[0], (float)s.o[1], (float)s.o[2]};
      q.movement = {(float)(s.d[0] * s.len), (float)(s.d[1] * s.len), (float)(s.d[2] * s.len)};
      q.radius = radius;
      collide_result r;
      collide_sphere_level(solid, &q, &r, true);
      if (r.hit_count > 0) ++hits, dist += r.fraction * s.len;
    }
    report(lib, query, (long)segs.size(), now_s() - start, hits, dist);
    std::printf("%s %s_walk nodes_per=%.1f faces_per=%.1f\n", lib, query, Collide_stats.nodes_visited / (double)segs.size(),
                Collide_stats.face_tests / (double)segs.size());
  };
  run("ray", 0.0f);
  run("sphere_sweep", (float)kSweepRadius);
  g_solid_free(solid);
}
