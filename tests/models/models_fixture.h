// Fixtures of the model tests: a device (mesh buffers need one), fresh arenas, an empty mesh
// cache and the console captured; and the kit meshes the tests share.
#pragma once

#include "tests/graphics/gr_d3d_fixture.h"

#include "core/console.h"
#include "core/memory.h"
#include "graphics/bitmap.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "tools/kit/mesh_writer.h"

#include <string>

inline std::string Console_text;
inline void capture_console(const char* text) { Console_text += text; }

struct console_capture {
    console_capture()
    {
        Console_text.clear();
        console_set_output_hook(capture_console);
    }
    ~console_capture() { console_set_output_hook(nullptr); }
};

struct mesh_fixture : gr_d3d_fixture {
    console_capture console;

    void SetUp() override
    {
        gr_d3d_fixture::SetUp();
        start();
        mem_heaps_init();
        k3d_cache_init();
        Console_text.clear();
    }

    void TearDown() override
    {
        for (int32_t type = MEM_TYPE_ARENA_1; type <= MEM_TYPE_ARENA_3; ++type)
            mem_release_arena_callbacks(type);
        k3d_cache_init();
        gr_d3d_fixture::TearDown();
    }
};

// The name a bitmap slot was loaded under.
inline std::string bitmap_name(int32_t bm)
{
    const bm_slot* slot = bm_slot_of(bm);
    return slot && slot->name ? slot->name : "";
}

// A static batch of one quad (4 vertices, 2 triangles) at height y.
inline kit_mesh_batch kit_quad_batch(float y, int32_t texture = 0)
{
    kit_mesh_batch b;
    b.positions = {{-1, y, -1}, {1, y, -1}, {1, y, 1}, {-1, y, 1}};
    b.normals.assign(4, vector3{0, 1, 0});
    b.triangles = {{{0, 1, 2}, {0, 1, 1}, {0, 0, 1}}, {{0, 2, 3}, {0, 1, 0}, {0, 1, 1}}};
    b.texture = texture;
    return b;
}

// Two submeshes of two LODs each, with spheres and tags.
inline kit_mesh kit_two_by_two()
{
    kit_mesh m;
    m.lods_per_submesh = 2;
    m.switch_distances = {{10.0f, 1e9f}, {20.0f, 1e9f}};
    m.spheres = {{"body", -1, {0, 1, 0}, 1.5f}, {"head", -1, {0, 2, 0}, 0.5f}};
    m.tags = {{"muzzle", -1, {1, 2, 3}, {0, 0, 0.70710678f, 0.70710678f}}, {"muzzle_b", -1, {0, 0, 0}}};
    for (int s = 0; s < 2; ++s)
        for (int l = 0; l < 2; ++l) {
            kit_mesh_lod lod;
            lod.name = "sub" + std::to_string(s) + "_lod" + std::to_string(l);
            lod.second_name = "second";
            lod.textures = {"t" + std::to_string(s) + ".tga"};
            lod.batches = {kit_quad_batch(static_cast<float>(s + l))};
            kit_mesh_fit_bounds(&lod);
            m.lods.push_back(lod);
        }
    return m;
}

// A character of three bones and one LOD: two batches over six shared vertices.
inline kit_mesh kit_small_character()
{
    kit_mesh m;
    m.character = true;
    m.bones = {{"pelvis", -1, {}}, {"spine", 0, {}}, {"head", 1, {}}};
    m.bones[1].rest = {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {10, 11, 12}};
    m.tags = {{"primary_weapon_1", 1, {0.1f, 0.2f, 0.3f}}};
    m.spheres = {{"chest", -1, {0, 1, 0}, 0.4f}};
    kit_mesh_lod lod;
    lod.name = "char_lod0";
    lod.textures = {"skin.tga", "face.tga"};
    lod.morph_flag = 1;
    for (int i = 0; i < 6; ++i) {
        kit_mesh_vertex v;
        v.position = {static_cast<float>(i), 0, 0};
        v.normal = {0, 1, 0};
        v.morph = static_cast<uint16_t>(i * 10);
        v.bone[0] = i % 3;
        v.bone[1] = (i + 1) % 3;
        v.weight[0] = 0.75f;
        v.weight[1] = 0.25f;
        lod.vertices.push_back(v);
    }
    kit_mesh_batch a, b;
    a.triangles = {{{0, 1, 2}, {0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}}};
    b.triangles = {{{3, 4, 5}, {0.7f, 0.8f, 0.9f}, {0.1f, 0.2f, 0.3f}}, {{2, 3, 5}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}}};
    b.texture = 1;
    lod.batches = {a, b};
    kit_mesh_fit_bounds(&lod);
    m.lods.push_back(lod);
    return m;
}

// A one-bone character whose body is a square of side 2 x half facing +z at the origin.
inline kit_mesh kit_square_character(const std::string& bone, const std::string& texture, float half)
{
    kit_mesh m;
    m.character = true;
    m.bones = {{bone, -1}};
    kit_mesh_lod lod;
    lod.name = bone + "_lod0";
    lod.textures = {texture};
    for (vector3 at : {vector3{-half, -half, 0}, vector3{half, -half, 0}, vector3{half, half, 0}, vector3{-half, half, 0}}) {
        kit_mesh_vertex v;
        v.position = at;
        v.normal = {0, 0, 1};
        lod.vertices.push_back(v);
    }
    kit_mesh_batch b;
    b.triangles = {{{0, 1, 2}, {0, 1, 1}, {0, 0, 1}}, {{0, 2, 3}, {0, 1, 0}, {0, 1, 1}}};
    lod.batches = {b};
    kit_mesh_fit_bounds(&lod);
    m.lods.push_back(lod);
    return m;
}

// A one-track animation that holds the rest pose for 4800 ticks.
inline kit_anim kit_still_anim()
{
    kit_anim a;
    a.tracks.resize(1);
    const quat q{0, 0, 0, 1};
    a.tracks[0].rotations = {{0, q}, {4800, q}};
    a.tracks[0].translations = {{0, {}}, {4800, {}}};
    return a;
}
