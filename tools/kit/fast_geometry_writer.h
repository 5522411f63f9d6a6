// Fast geometry (level section 0x7900, version 5) and level_far_clip.tbl: the writers, and the
// meshes a compiled level solid gives (one mesh per regular room and per detail room that cannot
// be carved, one chunk per texture; portal faces and carvable rooms left out). Counts can be
// stated apart from the true ones so tests can write damaged sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/vector.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/level_writer.h"

struct kit_fast_triangle {
    int32_t index[3] = {0, 0, 0};
    int32_t rgb[3][3] = {{128, 128, 128}, {128, 128, 128}, {128, 128, 128}};
    float uv[3][2] = {{0, 0}, {0, 0}, {0, 0}};
    int32_t alpha = 255;
    vector3 normal = {0, 0, 0};
};

struct kit_fast_chunk {
    int32_t texture = 0;
    int32_t scroll = -1;
    int32_t flags = 0;
    std::vector<vector3> positions;
    vector3 min = {0, 0, 0}, max = {0, 0, 0};
    std::vector<kit_fast_triangle> triangles;
    int64_t stated_vertices = -1, stated_triangles = -1;
};

struct kit_fast_mesh {
    int32_t uid = 0;
    std::vector<kit_fast_chunk> chunks;
};

struct kit_fast_geometry {
    int32_t version = 5;
    std::vector<std::string> textures;
    std::vector<std::pair<float, float>> scrolls;  // u and v periods
    std::vector<kit_fast_mesh> meshes;
    int64_t stated_textures = -1, stated_meshes = -1, stated_scrolls = -1;
};

void kit_put_fast_geometry(kit_bytes* b, const kit_fast_geometry& g);
// The solid's faces as fast geometry (uids as the solid's rooms carry them).
kit_fast_geometry kit_fast_geometry_from_solid(const kit_level_solid& solid);

struct kit_far_clip_record {
    std::string level;
    float far_clip = 400.0f;
    bool sky = true;
    float fog_start = 0.0f;
};
std::string kit_level_far_clip_table(const std::vector<kit_far_clip_record>& records);
