// Effect files (".zqe", version 3.1) written field by field as the game reads them, the text form
// behind "zqkit effect", and the header walk behind "zqkit zqe-info".
//
// Effect text ('#' starts a comment, one statement a line; words are KEY VALUE pairs):
//   duration SECONDS
//   texture NAME.tga [blend add|subtract|alpha] [intensity T:V,T:V...] [alpha T:V,...]
//   mesh ring|quad TEXTURE_INDEX [facing 0|1|2] [radius R] [inner R] [segments N]
//        [position X,Y,Z;X,Y,Z...] [rotation X,Y,Z,W;...] [scale X,Y,Z;...]
//   emitter TEXTURE_INDEX [shape sphere|rect] [capacity N] [life S] [size S] [spawn T:V,...]
//        [speed T:V,...] [gravity] [accel X,Y,Z] [streak F] [variance F] [spread F]
//        [life_variance F] [fade SIZE_IN,SIZE_OUT,ALPHA_IN,ALPHA_OUT] [width W] [height H]
//        [cone C] [position ...] [rotation ...]
// Names are given once each in the name table in the order their textures first name them.
// Curves default to one point (0, 1), tracks to one sample (the origin, no turn, unit scale).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/quat.h"
#include "core/vector.h"
#include "tools/kit/mesh_writer.h"

struct kit_effect_point {
    float time, value;
};

struct kit_effect_texture {
    int32_t name_index = 0;
    int32_t blend_flags = 0;   // 2 additive, 4 reverse-subtractive
    std::vector<kit_effect_point> intensity{{0.0f, 1.0f}};
    std::vector<kit_effect_point> alpha{{0.0f, 1.0f}};
};

struct kit_effect_mesh {
    int32_t facing = 0;
    int32_t texture = 0;
    std::vector<vector3> position{{0, 0, 0}};
    std::vector<quat> rotation{{0, 0, 0, 1}};
    std::vector<vector3> scale{{1, 1, 1}};
    kit_mesh_lod body;         // a static LOD body
};

struct kit_effect_emitter {
    int32_t shape = 0;
    int32_t flags = 0;
    int32_t texture = 0;
    int32_t capacity = 32;
    float values[14] = {0.1f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f};
    vector3 acceleration{0, 0, 0};
    std::vector<vector3> position{{0, 0, 0}};
    std::vector<quat> rotation{{0, 0, 0, 1}};
    std::vector<kit_effect_point> spawn_rate{{0.0f, 40.0f}};
    std::vector<kit_effect_point> speed{{0.0f, 3.0f}};
};
// Indices into kit_effect_emitter::values, in file order.
enum : int32_t {
    KIT_EMIT_SIZE = 0, KIT_EMIT_STREAK, KIT_EMIT_SPEED_VARIANCE, KIT_EMIT_SPREAD, KIT_EMIT_LIFE,
    KIT_EMIT_LIFE_VARIANCE, KIT_EMIT_SIZE_FADE_IN, KIT_EMIT_SIZE_FADE_OUT, KIT_EMIT_ALPHA_FADE_IN,
    KIT_EMIT_ALPHA_FADE_OUT, KIT_EMIT_WIDTH, KIT_EMIT_HEIGHT, KIT_EMIT_CONE, KIT_EMIT_UNUSED,
};

struct kit_effect {
    float duration = 1.0f;
    float second_value = 0.0f;
    std::vector<std::string> names;
    std::vector<kit_effect_texture> textures;
    std::vector<kit_effect_mesh> meshes;
    std::vector<kit_effect_emitter> emitters;
    // Malformed variants.
    int32_t magic = 0x5A514546;
    int32_t version = 3;
    int32_t sub_version = 1;
};

// Where each section of a written file begins (byte offsets), for tests that damage files.
struct kit_effect_layout {
    size_t names = 0, textures = 0, meshes = 0, emitters = 0, end = 0;
};

std::vector<uint8_t> kit_effect_bytes(const kit_effect& effect, kit_effect_layout* layout = nullptr);
// A flat ring (inner radius 0 makes a disc) or a square of half-extent radius, in the right-up
// plane facing forward, its texture corners spread over the unit square.
kit_mesh_lod kit_effect_ring_body(const std::string& texture, float radius, float inner, int32_t segments);
kit_mesh_lod kit_effect_quad_body(const std::string& texture, float half_extent);

bool kit_effect_compile(const std::string& source, kit_effect* out, std::string* error);
// "names N", "textures T", "meshes M", "emitters E" lines; false for a file that cannot be walked.
bool kit_effect_describe(const std::vector<uint8_t>& bytes, std::string* text);
// "effect" and "zqe-info" of zqkit: the exit status, -1 for another command.
int kit_effect_command(int argc, char** argv);

struct kit_demo;
// The demo build's step for demo/effects/.
bool kit_demo_step_effects(kit_demo* demo);
