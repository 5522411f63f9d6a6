// The harness's meshes as zq2 level geometry: an OBJ file's polygons kept whole (the other
// libraries split them into triangles), or a harness mesh handed over directly.
#pragma once

#include "common.h"
#include "tools/kit/solid_builder.h"

// Polygons as written, "i/t/n" tokens allowed.
inline kit_polygon_mesh read_obj_polygons(const char* path) {
  FILE* in = std::fopen(path, "r");
  if (!in) { std::perror(path); std::exit(1); }
  kit_polygon_mesh m;
  char line[4096];
  while (std::fgets(line, sizeof line, in)) {
    if (line[0] == 'v' && line[1] == ' ') {
      float x, y, z;
      if (std::sscanf(line + 2, "%f %f %f", &x, &y, &z) == 3) m.vertices.push_back({x, y, z});
    } else if (line[0] == 'f' && line[1] == ' ') {
      int32_t count = 0;
      for (char* tok = std::strtok(line + 2, " \t\r\n"); tok; tok = std::strtok(nullptr, " \t\r\n")) {
        long i = std::strtol(tok, nullptr, 10);
        if (i < 0) i += (long)m.vertices.size() + 1;
        if (i < 1 || i > (long)m.vertices.size()) { std::fprintf(stderr, "%s: bad face index %ld\n", path, i); std::exit(1); }
        m.corners.push_back((int32_t)i - 1);
        ++count;
      }
      m.counts.push_back(count);
    }
  }
  std::fclose(in);
  return m;
}

// With quads, each cell's two triangles (as add_box makes them) become the cell's quad.
inline kit_polygon_mesh to_kit_mesh(const Mesh& src, bool quads) {
  kit_polygon_mesh m;
  for (auto& p : src.v) m.vertices.push_back({(float)p[0], (float)p[1], (float)p[2]});
  for (size_t i = 0; i < src.f.size(); ++i) {
    auto& t = src.f[i];
    if (quads && i + 1 < src.f.size()) {
      m.corners.insert(m.corners.end(), {t[0], t[1], t[2], src.f[i + 1][2]});
      m.counts.push_back(4);
      ++i;
    } else {
      m.corners.insert(m.corners.end(), {t[0], t[1], t[2]});
      m.counts.push_back(3);
    }
  }
  return m;
}
