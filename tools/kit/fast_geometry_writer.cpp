// Fast-geometry writer and the solid-to-mesh rules of the level compiler.
#include "tools/kit/fast_geometry_writer.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>

// The layout is strictly sequential. Texture and mesh counts both come before the texture names,
// and the mesh uids form a block of their own ahead of the mesh bodies, so moving any write shifts
// everything after it.
void kit_put_fast_geometry(kit_bytes* b, const kit_fast_geometry& g) {
    // A negative stated count means the real size. Otherwise the stated one is written while the
    // data stays as it is: 7 stated over two textures writes 7 followed by two names.
    auto count = [](int64_t stated, size_t actual) {
        return static_cast<int32_t>(stated >= 0 ? stated : static_cast<int64_t>(actual));
    };
    kit_put_i32(b, g.version);
    kit_put_i32(b, count(g.stated_textures, g.textures.size()));
    kit_put_i32(b, count(g.stated_meshes, g.meshes.size()));
    for (const std::string& t : g.textures) kit_put_cstring(b, t);
    kit_put_i32(b, count(g.stated_scrolls, g.scrolls.size()));
    for (const auto& [u, v] : g.scrolls) {
        kit_put_f32(b, u);
        kit_put_f32(b, v);
    }
    // Uids and bodies are matched only by position, so this loop and the next must walk the meshes
    // in the same order.
    for (const kit_fast_mesh& m : g.meshes) kit_put_i32(b, m.uid);
    for (const kit_fast_mesh& m : g.meshes) {
        kit_put_i32(b, static_cast<int32_t>(m.chunks.size()));
        for (const kit_fast_chunk& c : m.chunks) {
            kit_put_i32(b, count(c.stated_vertices, c.positions.size()));
            kit_put_i32(b, count(c.stated_triangles, c.triangles.size()));
            kit_put_i32(b, c.texture);
            kit_put_i32(b, c.scroll);
            kit_put_i32(b, c.flags);
            for (const vector3& p : c.positions) kit_put_vector(b, p);
            kit_put_vector(b, c.min);
            kit_put_vector(b, c.max);
            for (const kit_fast_triangle& t : c.triangles) {
                // Indices count within this chunk's own positions, not across the mesh.
                for (int32_t i : t.index) kit_put_i32(b, i);
                for (const auto& rgb : t.rgb) {
                    for (int32_t c3 : rgb) kit_put_i32(b, c3);
                }
                for (const auto& uv : t.uv) {
                    kit_put_f32(b, uv[0]);
                    kit_put_f32(b, uv[1]);
                }
                kit_put_i32(b, t.alpha);
                kit_put_vector(b, t.normal);
            }
        }
    }
}

// Scans the full face list again for each room that is kept. The texture list is copied whole,
// unused names included, so a face's texture number can serve directly as the chunk's.
kit_fast_geometry kit_fast_geometry_from_solid(const kit_level_solid& solid) {
    kit_fast_geometry g;
    g.textures = solid.textures;
    for (size_t ri = 0; ri < solid.rooms.size(); ++ri) {
        const kit_level_room& room = solid.rooms[ri];
        bool detail = (room.flags & 0x80000000u) != 0;
        // Both bits are needed to skip here; a room with 0x4000 but not the detail bit is still
        // built.
        if (detail && (room.flags & 0x4000u)) continue;  // carvable: drawn from its current faces
        if (room.flags & 0x8000u) continue;  // a mirror: its faces are drawn by the mirror pick
        // A liquid room's surface is drawn by the liquid pass from its faces.
        bool liquid = false;
        // A single face with this bit is enough to leave out the entire room, its other faces
        // included.
        for (const kit_level_face& f : solid.faces) liquid |= f.room == static_cast<int32_t>(ri) && (f.flags & 0x4u);
        if (liquid) continue;
        kit_fast_mesh mesh;
        mesh.uid = static_cast<int32_t>(room.uid);
        // Holds positions in mesh.chunks rather than pointers, since adding a chunk may move the
        // others in memory.
        std::map<int32_t, size_t> chunk_of_texture;
        // A vertex takes the last uv and colour written to it, so corners that differ get their own.
        std::map<std::tuple<size_t, int32_t, float, float, uint32_t>, int32_t> vertex_of;
        for (const kit_level_face& f : solid.faces) {
            // These tests run before a chunk is made, so every chunk ends up with at least one
            // triangle. The bounds step below relies on that when it reads the first position.
            if (f.room != static_cast<int32_t>(ri) || f.portal_id != 0 || f.texture < 0 || f.corners.size() < 3) continue;
            if (f.flags & 0x40u) continue;  // see-through: drawn sorted from the faces themselves
            // The size is read before the new chunk is pushed, so it is exactly the index that
            // chunk will get. A texture seen before keeps its old index.
            auto [it, added] = chunk_of_texture.try_emplace(f.texture, mesh.chunks.size());
            if (added) {
                kit_fast_chunk chunk;
                chunk.texture = f.texture;
                mesh.chunks.push_back(chunk);
            }
            size_t ci = it->second;
            kit_fast_chunk& chunk = mesh.chunks[ci];
            auto vertex = [&](const kit_level_corner& c) {
                uint32_t rgba = uint32_t(c.rgba[0]) | uint32_t(c.rgba[1]) << 8 | uint32_t(c.rgba[2]) << 16 | uint32_t(c.rgba[3]) << 24;
                // The chunk index is part of the key because vertex numbers restart in each chunk.
                // Two corners share a vertex only if solid vertex, uv and all four colour bytes
                // match, so a difference in alpha alone also splits them.
                auto key = std::make_tuple(ci, c.vertex, c.u, c.v, rgba);
                auto found = vertex_of.find(key);
                if (found != vertex_of.end()) return found->second;
                int32_t index = static_cast<int32_t>(chunk.positions.size());
                chunk.positions.push_back(solid.vertices[static_cast<size_t>(c.vertex)]);
                vertex_of[key] = index;
                return index;
            };
            // Cuts the face into a fan around corner 0: five corners give (0,1,2), (0,2,3) and
            // (0,3,4), always two fewer triangles than corners and in the same winding.
            for (size_t k = 1; k + 1 < f.corners.size(); ++k) {
                const kit_level_corner* corner[3] = {&f.corners[0], &f.corners[k], &f.corners[k + 1]};
                kit_fast_triangle t;
                for (int j = 0; j < 3; ++j) {
                    t.index[j] = vertex(*corner[j]);
                    for (int ch = 0; ch < 3; ++ch) t.rgb[j][ch] = corner[j]->rgba[ch];
                    t.uv[j][0] = corner[j]->u;
                    t.uv[j][1] = corner[j]->v;
                }
                t.alpha = 255;
                // All triangles of a face share its normal; none is worked out from the corners.
                t.normal = f.normal;
                chunk.triangles.push_back(t);
            }
        }
        for (kit_fast_chunk& c : mesh.chunks) {
            // Starting from a real position instead of zero keeps the origin out of the box when
            // the chunk lies away from it.
            c.min = c.max = c.positions.front();
            for (const vector3& p : c.positions) {
                c.min = {std::min(c.min.x, p.x), std::min(c.min.y, p.y), std::min(c.min.z, p.z)};
                c.max = {std::max(c.max.x, p.x), std::max(c.max.y, p.y), std::max(c.max.z, p.z)};
            }
        }
        // Reached even when no face qualified, so such a room still yields a mesh with its uid and
        // no chunks.
        g.meshes.push_back(std::move(mesh));
    }
    return g;
}

// Gives one line per record in the order received, with no header or end mark. A default record
// for a level named a becomes: $ "a" 400 1 0
std::string kit_level_far_clip_table(const std::vector<kit_far_clip_record>& records) {
    std::string out;
    char line[200];
    for (const kit_far_clip_record& r : records) {
        std::snprintf(line, sizeof line, "$ \"%s\" %g %d %g\n", r.level.c_str(), static_cast<double>(r.far_clip),
                      r.sky ? 1 : 0, static_cast<double>(r.fog_start));
        out += line;
    }
    return out;
}
