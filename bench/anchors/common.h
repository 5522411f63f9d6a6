// Shared by every tool: the room geometry, a tiny OBJ reader/writer, a seeded
// generator and the segment set, so each library is measured on identical input.
#pragma once
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

using V3 = std::array<double, 3>;

struct Box { V3 lo, hi; };

struct Mesh {
  std::vector<V3> v;
  std::vector<std::array<int, 3>> f;
  std::vector<Box> pillars;  // obstacles inside the room, kept so origins avoid them
  std::map<V3, int> weld;    // exact-coordinate weld: shared grid edges stay watertight

  int vertex(const V3& p) {
    auto [it, fresh] = weld.emplace(p, (int)v.size());
    if (fresh) v.push_back(p);
    return it->second;
  }
};

// Room interior in metres; the hole and sphere radii are sized against it.
constexpr V3 kRoom = {16.0, 12.0, 4.0};
constexpr double kPillarSide = 0.8, kPillarHeight = 3.0;

inline int grid_count(const Box& b, double cell, int axis) {
  return std::max(1, (int)std::lround((b.hi[axis] - b.lo[axis]) / cell));
}

// Each face is an n_u x n_v grid of quads, two triangles each; n per axis is the
// same on every face, so grid points on shared edges are bit-identical and weld.
inline void add_box(Mesh& m, const Box& b, double cell, bool inward) {
  int n[3];
  for (int a = 0; a < 3; ++a) n[a] = grid_count(b, cell, a);
  auto at = [&](int a, int k) { return b.lo[a] + (b.hi[a] - b.lo[a]) * k / n[a]; };
  for (int a = 0; a < 3; ++a)
    for (int side = 0; side < 2; ++side) {
      int u = (a + 1) % 3, w = (a + 2) % 3;
      // (u, w) order winds counter-clockwise about +a; flip for the -a face and for inward.
      bool flip = (side == 0) != inward;
      for (int i = 0; i < n[u]; ++i)
        for (int j = 0; j < n[w]; ++j) {
          int q[4];
          const int di[4] = {0, 1, 1, 0}, dj[4] = {0, 0, 1, 1};
          for (int c = 0; c < 4; ++c) {
            V3 p;
            p[a] = side ? b.hi[a] : b.lo[a];
            p[u] = at(u, i + di[c]);
            p[w] = at(w, j + dj[c]);
            q[c] = m.vertex(p);
          }
          if (flip) std::swap(q[1], q[3]);
          m.f.push_back({q[0], q[1], q[2]});
          m.f.push_back({q[0], q[2], q[3]});
        }
    }
}

// The grid cell that brings the boxes' total triangle count nearest to `tris`:
// the count is a step function of the cell, so scan around the area estimate.
inline double fit_cell(const std::vector<Box>& boxes, int tris) {
  double area = 0;
  for (auto& b : boxes) {
    double x = b.hi[0] - b.lo[0], y = b.hi[1] - b.lo[1], z = b.hi[2] - b.lo[2];
    area += 2 * (x * y + y * z + z * x);
  }
  double guess = std::sqrt(2 * area / tris), best = guess;
  long best_err = -1;
  for (int i = -1000; i <= 1000; ++i) {
    double cell = guess * std::pow(2.0, i / 1000.0);
    long count = 0;
    for (auto& b : boxes) {
      int n[3] = {grid_count(b, cell, 0), grid_count(b, cell, 1), grid_count(b, cell, 2)};
      count += 4L * (n[0] * n[1] + n[1] * n[2] + n[2] * n[0]);
    }
    if (best_err < 0 || std::labs(count - tris) < best_err) best_err = std::labs(count - tris), best = cell;
  }
  return best;
}

// Pillars stand on the floor on a regular grid: deterministic without a seed.
inline std::vector<Box> pillar_boxes(int count) {
  std::vector<Box> out;
  int cols = (int)std::ceil(std::sqrt((double)count)), rows = cols ? (count + cols - 1) / cols : 0;
  for (int k = 0; k < count; ++k) {
    double cx = kRoom[0] * ((k % cols) + 0.5) / cols, cy = kRoom[1] * ((k / cols) + 0.5) / rows;
    double h = kPillarSide / 2;
    out.push_back({{cx - h, cy - h, 0.0}, {cx + h, cy + h, kPillarHeight}});
  }
  return out;
}

// Closed room of about `tris` triangles, walls facing inward, pillars facing outward.
inline Mesh make_room(int tris, int pillars) {
  Mesh m;
  m.pillars = pillar_boxes(pillars);
  Box room{{0, 0, 0}, kRoom};
  std::vector<Box> all{room};
  all.insert(all.end(), m.pillars.begin(), m.pillars.end());
  double cell = fit_cell(all, tris);
  add_box(m, room, cell, true);
  for (auto& p : m.pillars) add_box(m, p, cell, false);
  return m;
}

// splitmix64: fixed output on every platform, unlike std::*_distribution.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed) {}
  uint64_t next() {
    uint64_t z = (s += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  double uniform() { return (next() >> 11) * 0x1.0p-53; }  // [0, 1)
  V3 unit() {
    double z = 2 * uniform() - 1, phi = 2 * M_PI * uniform(), r = std::sqrt(1 - z * z);
    return {r * std::cos(phi), r * std::sin(phi), z};
  }
};

// The irregular room's shapes: walls bulge inward by up to this, pillars tilt by up to this.
constexpr double kBulge = 0.2, kTiltRadians = 0.35, kSphereRadius = 0.6;

// A sphere of latitude-longitude triangles about `centre`, facing outward, with cells of about
// `cell`; the poles are single vertices, so the surface is closed.
inline void add_sphere(Mesh& m, const V3& centre, double radius, double cell) {
  int rings = std::max(3, (int)std::lround(M_PI * radius / cell)), sectors = 2 * rings;
  auto at = [&](int i, int j) {
    double th = M_PI * i / rings, ph = 2 * M_PI * (j % sectors) / sectors;
    double ring = i == 0 || i == rings ? 0.0 : radius * std::sin(th), height = i == rings ? -radius : radius * std::cos(th);
    return m.vertex({centre[0] + ring * std::cos(ph), centre[1] + ring * std::sin(ph), centre[2] + height});
  };
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sectors; ++j) {
      int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      if (i > 0) m.f.push_back({a, b, d});
      if (i < rings - 1) m.f.push_back({d, b, c});
    }
}

// The room of make_room made irregular, from `seed`: every wall's inner grid points (those
// off the room's edges) jitter within their plane by up to a third of a cell and bulge inward
// by up to kBulge; the pillars are tilted about a random axis and lifted clear of the floor; and
// as many spheres as pillars float between them. The boxes that keep segment origins clear are
// the tilted pillars' and the spheres' bounds.
inline Mesh make_irregular_room(int tris, int pillars, uint64_t seed) {
  Rng rng(seed);
  Mesh m;
  std::vector<Box> upright = pillar_boxes(pillars);
  Box room{{0, 0, 0}, kRoom};
  std::vector<Box> all{room};
  all.insert(all.end(), upright.begin(), upright.end());
  // The spheres take about a tenth of the faces; the boxes the rest.
  double cell = fit_cell(all, pillars ? tris * 9 / 10 : tris);
  add_box(m, room, cell, true);
  size_t room_vertices = m.v.size();
  double amplitude[3][2];
  for (auto& axis : amplitude)
    for (double& a : axis) a = kBulge * (0.5 + 0.5 * rng.uniform());
  for (size_t i = 0; i < room_vertices; ++i) {
    V3& p = m.v[i];
    int on = 0, axis = 0, side = 0;
    for (int a = 0; a < 3; ++a)
      if (p[a] == room.lo[a] || p[a] == room.hi[a]) ++on, axis = a, side = p[a] == room.hi[a];
    if (on != 1) continue;  // on an edge of the room: shared by two walls, stays put
    int u = (axis + 1) % 3, w = (axis + 2) % 3;
    double su = p[u] / kRoom[u], sw = p[w] / kRoom[w];
    double bulge = amplitude[axis][side] * std::sin(M_PI * su) * std::sin(M_PI * sw) * (0.75 + 0.25 * rng.uniform());
    p[u] += cell / 3 * (2 * rng.uniform() - 1);
    p[w] += cell / 3 * (2 * rng.uniform() - 1);
    p[axis] += side ? -bulge : bulge;
  }
  m.weld.clear();
  for (const Box& b : upright) {
    size_t first = m.v.size();
    add_box(m, b, cell, false);
    V3 c = {(b.lo[0] + b.hi[0]) / 2, (b.lo[1] + b.hi[1]) / 2, (b.lo[2] + b.hi[2]) / 2};
    V3 k = rng.unit();
    double angle = kTiltRadians * rng.uniform(), cs = std::cos(angle), sn = std::sin(angle);
    Box bounds{{1e30, 1e30, 1e30}, {-1e30, -1e30, -1e30}};
    for (size_t i = first; i < m.v.size(); ++i) {
      // Rodrigues' rotation about the pillar's centre.
      V3 d = {m.v[i][0] - c[0], m.v[i][1] - c[1], m.v[i][2] - c[2]};
      double dot = k[0] * d[0] + k[1] * d[1] + k[2] * d[2];
      V3 x = {k[1] * d[2] - k[2] * d[1], k[2] * d[0] - k[0] * d[2], k[0] * d[1] - k[1] * d[0]};
      for (int a = 0; a < 3; ++a) m.v[i][a] = c[a] + d[a] * cs + x[a] * sn + k[a] * dot * (1 - cs);
      for (int a = 0; a < 3; ++a) bounds.lo[a] = std::min(bounds.lo[a], m.v[i][a]), bounds.hi[a] = std::max(bounds.hi[a], m.v[i][a]);
    }
    double lift = 0.05 + kBulge - bounds.lo[2];
    for (size_t i = first; i < m.v.size(); ++i) m.v[i][2] += lift;
    bounds.lo[2] += lift, bounds.hi[2] += lift;
    m.pillars.push_back(bounds);
    m.weld.clear();
  }
  // Spheres halfway between neighbouring pillars, at mid height.
  for (int k = 0; k < pillars; ++k) {
    const Box& b = upright[k];
    V3 c = {std::fmod((b.lo[0] + b.hi[0]) / 2 + kRoom[0] / (2 * std::ceil(std::sqrt((double)pillars))), kRoom[0]),
            (b.lo[1] + b.hi[1]) / 2, kRoom[2] / 2 + 0.4 * (rng.uniform() - 0.5)};
    c[0] = std::clamp(c[0], kSphereRadius + kBulge + 0.2, kRoom[0] - kSphereRadius - kBulge - 0.2);
    add_sphere(m, c, kSphereRadius, cell);
    m.pillars.push_back({{c[0] - kSphereRadius, c[1] - kSphereRadius, c[2] - kSphereRadius},
                         {c[0] + kSphereRadius, c[1] + kSphereRadius, c[2] + kSphereRadius}});
    m.weld.clear();
  }
  return m;
}

// Whether the two triangles a-b-c and a-c-d lie in one plane, so that they may be one quad.
inline bool coplanar_pair(const Mesh& m, const std::array<int, 3>& t, int d) {
  const V3 &a = m.v[t[0]], &b = m.v[t[1]], &c = m.v[t[2]], &e = m.v[d];
  V3 u = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
  V3 n = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
  double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  double off = (n[0] * (e[0] - a[0]) + n[1] * (e[1] - a[1]) + n[2] * (e[2] - a[2])) / (len > 0 ? len : 1);
  return std::fabs(off) < 1e-9;
}

// Pillars ride along as comments so the ray tools can keep origins out of them.
// With quads, each pair of triangles add_box made from one cell is written as that cell's quad
// where the pair is flat (a bulged wall's cells stay triangles); read_obj splits it back into the
// same two triangles.
inline void write_obj(const Mesh& m, FILE* out, bool quads = false) {
  std::fprintf(out, "# room %zu triangles; room faces inward, pillars outward\n", m.f.size());
  for (auto& b : m.pillars)
    std::fprintf(out, "# pillar %.9g %.9g %.9g %.9g %.9g %.9g\n", b.lo[0], b.lo[1], b.lo[2], b.hi[0], b.hi[1], b.hi[2]);
  for (auto& p : m.v) std::fprintf(out, "v %.9g %.9g %.9g\n", p[0], p[1], p[2]);
  for (size_t i = 0; i < m.f.size(); ++i) {
    auto& t = m.f[i];
    if (quads && i + 1 < m.f.size() && m.f[i + 1][0] == t[0] && m.f[i + 1][1] == t[2] && coplanar_pair(m, t, m.f[i + 1][2])) {
      std::fprintf(out, "f %d %d %d %d\n", t[0] + 1, t[1] + 1, t[2] + 1, m.f[i + 1][2] + 1);
      ++i;
    } else {
      std::fprintf(out, "f %d %d %d\n", t[0] + 1, t[1] + 1, t[2] + 1);
    }
  }
}

// Reads v and f lines (polygons fan-split, "i/t/n" tokens allowed) and "# pillar" boxes.
inline Mesh read_obj(const char* path) {
  FILE* in = std::fopen(path, "r");
  if (!in) { std::perror(path); std::exit(1); }
  Mesh m;
  char line[4096];
  while (std::fgets(line, sizeof line, in)) {
    Box b;
    if (std::sscanf(line, "# pillar %lf %lf %lf %lf %lf %lf", &b.lo[0], &b.lo[1], &b.lo[2], &b.hi[0], &b.hi[1], &b.hi[2]) == 6) {
      m.pillars.push_back(b);
    } else if (line[0] == 'v' && line[1] == ' ') {
      V3 p;
      if (std::sscanf(line + 2, "%lf %lf %lf", &p[0], &p[1], &p[2]) == 3) m.v.push_back(p);
    } else if (line[0] == 'f' && line[1] == ' ') {
      std::vector<int> idx;
      for (char* tok = std::strtok(line + 2, " \t\r\n"); tok; tok = std::strtok(nullptr, " \t\r\n")) {
        long i = std::strtol(tok, nullptr, 10);
        if (i < 0) i += (long)m.v.size() + 1;
        if (i < 1 || i > (long)m.v.size()) { std::fprintf(stderr, "%s: bad face index %ld\n", path, i); std::exit(1); }
        idx.push_back((int)i - 1);
      }
      for (size_t k = 2; k < idx.size(); ++k) m.f.push_back({idx[0], idx[k - 1], idx[k]});
    }
  }
  std::fclose(in);
  if (m.f.empty()) { std::fprintf(stderr, "%s: no faces\n", path); std::exit(1); }
  return m;
}

struct Segment { V3 o, d; double len; };  // d is unit length

constexpr double kSweepRadius = 0.5;

// Origins lie inside the mesh's bounding box and at least kSweepRadius clear of its
// faces and of every pillar, so a sphere sweep never starts in contact.
inline std::vector<Segment> make_segments(const Mesh& m, long n, uint64_t seed) {
  V3 lo = m.v[0], hi = m.v[0];
  for (auto& p : m.v)
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
  double size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  const double r = kSweepRadius;
  Rng rng(seed);
  std::vector<Segment> out;
  out.reserve(n);
  while ((long)out.size() < n) {
    V3 o;
    for (int a = 0; a < 3; ++a) o[a] = lo[a] + r + (hi[a] - lo[a] - 2 * r) * rng.uniform();
    bool blocked = false;
    for (auto& b : m.pillars)
      blocked |= o[0] > b.lo[0] - r && o[0] < b.hi[0] + r && o[1] > b.lo[1] - r && o[1] < b.hi[1] + r &&
                 o[2] > b.lo[2] - r && o[2] < b.hi[2] + r;
    V3 d = rng.unit();
    double len = size * (1 - rng.uniform());  // (0, size]
    if (!blocked) out.push_back({o, d, len});
  }
  return out;
}

inline double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One line per measurement, "<lib> <query> key=value ...", for run.sh to collect.
inline void report(const char* lib, const char* query, long n, double secs, long hits, double dist) {
  std::printf("%s %s per_s=%.0f hits=%ld dist_sum=%.1f n=%ld secs=%.3f\n", lib, query, n / secs, hits, dist, n, secs);
  std::fflush(stdout);
}

// The wall is 16 x 0.3 x 4 m; holes bite into its front face y = 0 and, at radius
// 0.19, never reach the back face.
constexpr Box kWall{{0, 0, 0}, {16, 0.3, 4}};
constexpr double kHoleRadius = 0.19, kEdgeMargin = 0.4;

// The mesh as the carve engine holds it: its level stores float corners, and the cutter's
// corners, given about the hole's centre, are placed by adding the float centre in float. The
// exact tools take this mesh, so that a hole's volume is compared on the same input and the
// floats' rounding (about 2e-6 of a hole's volume at 16 m) is no difference of the cut.
inline Mesh as_floats(const Mesh& m, const V3* centre = nullptr) {
  Mesh out = m;
  for (V3& p : out.v)
    for (int a = 0; a < 3; ++a) {
      if (!centre) {
        p[a] = (float)p[a];
        continue;
      }
      volatile float rel = (float)(p[a] - (*centre)[a]), at = (float)(*centre)[a];
      volatile float placed = rel + at;
      p[a] = placed;
    }
  out.weld.clear();
  return out;
}

template <class SM>
SM to_surface_mesh(const Mesh& m) {
  using P = typename SM::Point;
  SM sm;
  for (auto& p : m.v) sm.add_vertex(P(p[0], p[1], p[2]));
  for (auto& t : m.f) sm.add_face(typename SM::Vertex_index(t[0]), typename SM::Vertex_index(t[1]), typename SM::Vertex_index(t[2]));
  return sm;
}

// A 20-faced icosahedron of circumradius r, turned by a seeded uniform rotation so
// no vertex or edge lines up with the wall's grid, centred on the front face.
inline Mesh hole(Rng& rng, V3* centre = nullptr) {
  const double t = (1 + std::sqrt(5.0)) / 2;
  const double ico[12][3] = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                             {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
  const int faces[20][3] = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                            {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                            {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
  // Shoemake's uniform random unit quaternion.
  double u1 = rng.uniform(), u2 = 2 * M_PI * rng.uniform(), u3 = 2 * M_PI * rng.uniform();
  double x = std::sqrt(1 - u1) * std::sin(u2), y = std::sqrt(1 - u1) * std::cos(u2);
  double z = std::sqrt(u1) * std::sin(u3), w = std::sqrt(u1) * std::cos(u3);
  const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                          {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                          {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
  V3 c{kEdgeMargin + (kWall.hi[0] - 2 * kEdgeMargin) * rng.uniform(), 0.0,
       kEdgeMargin + (kWall.hi[2] - 2 * kEdgeMargin) * rng.uniform()};
  if (centre) *centre = c;
  double k = kHoleRadius / std::sqrt(1 + t * t);
  Mesh m;
  for (auto& p : ico) {
    V3 q;
    for (int a = 0; a < 3; ++a) q[a] = c[a] + k * (R[a][0] * p[0] + R[a][1] * p[1] + R[a][2] * p[2]);
    m.v.push_back(q);
  }
  for (auto& f : faces) m.f.push_back({f[0], f[1], f[2]});
  return m;
}

