// Helpers of the level reader tests: levels assembled in memory with the kit's writer, loads
// from memory, unloading, and the in-use counts of every geometry pool.
#pragma once

#include "core/memory.h"
#include "tests/support/level_heaps.h"

#include "world/fast_renderer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ostream>
#include <utility>
#include <vector>

#include "core/stream_reader.h"
#include "tools/kit/level_writer.h"
#include "world/bbox_tree.h"
#include "world/face.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "world/level_file.h"
#include "world/level_objects.h"
#include "world/level_region.h"
#include "world/level_solid.h"
#include "world/path_node.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

struct level_pools {
    int32_t faces, corners, vertices, nodes, rooms, lists, portals, solids;
    static level_pools now() {
        return {g_face_pool_in_use(), g_face_vertex_pool_in_use(), g_vertex_pool_in_use(), g_bbox_pool_in_use(),
                g_room_pool_in_use(), g_room_sub_list_pool_in_use(), g_portal_pool_in_use(), g_solid_pool_in_use()};
    }
    bool operator==(const level_pools&) const = default;
};

inline void PrintTo(const level_pools& c, std::ostream* os) {
    *os << c.faces << "/" << c.corners << "/" << c.vertices << "/" << c.nodes << "/" << c.rooms << "/" << c.lists
        << "/" << c.portals << "/" << c.solids;
}

using level_chunk = std::pair<uint32_t, kit_bytes>;

inline std::vector<uint8_t> level_make(int32_t version, const std::vector<level_chunk>& chunks, bool end = true,
                                       const char* name = "Test level") {
    kit_bytes file;
    kit_level_header header;
    header.version = version;
    header.name = name;
    kit_put_level_header(&file, header);
    for (const level_chunk& c : chunks) kit_put_level_chunk(&file, c.first, c.second);
    if (end) kit_put_level_end(&file);
    return file.data;
}

inline kit_bytes level_body_solid(const kit_level_solid& solid, int32_t version) {
    kit_bytes b;
    kit_put_level_solid(&b, solid, version);
    return b;
}

inline kit_bytes level_body_properties(const kit_level_properties& p, int32_t version) {
    kit_bytes b;
    kit_put_level_properties(&b, p, version);
    return b;
}

inline kit_bytes level_body_options(bool flag, int32_t version) {
    kit_bytes b;
    kit_level_options o;
    o.arena_size = 1234;
    o.level_flag = flag;
    kit_put_level_options(&b, o, version);
    return b;
}

// Frees what a load left behind so the next test starts from empty pools.
inline void level_unload_for_test() {
    // The level's mover brushes own solids of their own; their keyframes go back with them.
    while (mover_brush_object* b = mover_brush_list_first()) obj_destroy(&b->head);
    mover_keyframe_pool_reset();
    fast_geometry_free();
    if (Level_state.static_solid != nullptr) g_solid_free(Level_state.static_solid);
    Level_state = level_state{};
    level_file_reset();
    level_solid_reset_mirror_faces();
    level_file_set_chunk_end(INT64_MAX);
    g_room_uid_reset();
    path_node_level_reset(&Path_node_table);
    level_regions_reset();
}

inline int32_t level_load_memory(const std::vector<uint8_t>& bytes, const char* name = "test.zql") {
    level_heaps_ready();
    stream_reader s;
    stream_open_memory(&s, bytes.data(), static_cast<int32_t>(bytes.size()), name);
    return level_file_load(&s);
}

// Reads one solid body outside a level file, bounded by the body.
inline g_solid* level_read_body(const kit_bytes& body, int32_t version) {
    stream_reader s;
    stream_open_memory(&s, body.data.data(), static_cast<int32_t>(body.data.size()), "body");
    stream_set_version(&s, version);
    level_file_set_chunk_end(static_cast<int64_t>(body.data.size()));
    g_solid* solid = level_solid_read(&s, LEVEL_SOLID_STATIC);
    level_file_set_chunk_end(INT64_MAX);
    return solid;
}

inline kit_level_corner level_corner(int32_t vertex, uint8_t grey = 128) {
    return {vertex, 0.0f, 0.0f, {grey, grey, grey, 255}};
}

// An axis square of side 2 at y = 0 facing up, in the given room, using vertices first..first+3.
inline kit_level_face level_square_face(int32_t first, int32_t room) {
    kit_level_face f;
    f.normal = {0, 1, 0};
    f.d = 0;
    f.room = room;
    for (int32_t i : {0, 3, 2, 1}) f.corners.push_back(level_corner(first + i));
    return f;
}

inline void level_add_square(kit_level_solid* s, float x, float z, float side) {
    s->vertices.push_back({x, 0, z});
    s->vertices.push_back({x + side, 0, z});
    s->vertices.push_back({x + side, 0, z + side});
    s->vertices.push_back({x, 0, z + side});
}

// A solid of one room (uid 1) with the given box; with a floor, one square face of side 2 at
// the origin.
inline kit_level_solid level_one_room(vector3 min, vector3 max, bool floor) {
    kit_level_solid s;
    kit_level_room room;
    room.uid = 1;
    room.min = min;
    room.max = max;
    s.rooms.push_back(room);
    if (floor) {
        level_add_square(&s, 0, 0, 2);
        s.faces.push_back(level_square_face(0, 0));
    }
    return s;
}
