// gen_room F [PILLARS [quads|triangles [irregular SEED]]] > room.obj: a closed box room of about
// F triangles, written as triangles or as the quads they pair into; irregular, with bulging
// jittered walls, tilted pillars and spheres, made from SEED.
#include "common.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 6 || argc == 5 || (argc == 6 && std::strcmp(argv[4], "irregular") != 0)) {
    std::fprintf(stderr, "usage: gen_room F [PILLARS [quads|triangles [irregular SEED]]] > room.obj\n");
    return 2;
  }
  int tris = std::atoi(argv[1]), pillars = argc > 2 ? std::atoi(argv[2]) : 0;
  if (tris < 12 || pillars < 0) { std::fprintf(stderr, "gen_room: F must be >= 12, PILLARS >= 0\n"); return 2; }
  bool irregular = argc == 6;
  Mesh m = irregular ? make_irregular_room(tris, pillars, std::strtoull(argv[5], nullptr, 10)) : make_room(tris, pillars);
  write_obj(m, stdout, argc > 3 && std::strcmp(argv[3], "quads") == 0);
  std::fprintf(stderr, "gen_room: %zu triangles, %zu vertices, %d pillars%s\n", m.f.size(), m.v.size(), pillars,
               irregular ? ", irregular" : "");
}
