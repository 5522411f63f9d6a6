// Mesh files (.zqm static meshes, .zqc character LOD files), .zqa animations and skeleton.tbl,
// written field by field as the game reads them, with knobs for malformed variants; and the
// text forms behind "zqkit mesh" and "zqkit anim".
//
// Mesh text ('#' starts a comment, one statement a line):
//   kind static|character
//   lods N D0 .. D(N-1)        LODs per submesh and their switch distances ("inf" allowed)
//   bone NAME PARENT|- X Y Z   a bone placed at X Y Z (parents first)
//   sphere NAME BONE|- X Y Z R a collision sphere
//   tag NAME BONE|- X Y Z [QX QY QZ QW]
//   submesh NAME               starts a submesh (a first one exists without it)
//   part box TEXTURE BONE|- CX CY CZ HX HY HZ          half extents
//   part cylinder TEXTURE BONE|- CX CY CZ RADIUS HEIGHT [SEGMENTS]   about the y axis
//   part sphere TEXTURE BONE|- CX CY CZ RADIUS [SEGMENTS]
// Lower LODs get half the segments of the one above (at least 3). Every LOD's sphere centre is
// the origin, its radius reaches the farthest vertex, and the box holds every vertex.
//
// Animation text:
//   bones N                    bone tracks in the file
//   ticks START END            (4800 a second)
//   ramp IN OUT                ramp-in and ramp-out ticks
//   weight BONE W              bone weight (default 1)
//   rot BONE TICK QX QY QZ QW  a rotation key
//   pos BONE TICK X Y Z        a translation key
//   turn BONE x|y|z DEGREES STEPS   keys from 0 to DEGREES over START..END in STEPS steps
//   morph_index I              appends a morph vertex index
//   morph_bounds X0 Y0 Z0 X1 Y1 Z1
//   morph_key TICK B0 B1 ...   one frame: three bytes per morph vertex
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/matrix.h"
#include "core/quat.h"
#include "core/vector.h"

struct kit_mesh_sphere {
    std::string name;
    int32_t bone = -1;
    vector3 centre{};
    float radius = 0.0f;
};

struct kit_mesh_tag {
    std::string name;
    int32_t bone = -1;
    vector3 position{};
    quat orientation{0.0f, 0.0f, 0.0f, 1.0f};
};

struct kit_mesh_bone {
    std::string name;
    int32_t parent = -1;
    matrix43 rest{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
};

struct kit_mesh_material {
    bool translucent = false;
    std::string reflection;     // bitmap name, empty for none
};

struct kit_mesh_triangle {
    int32_t index[3];
    float u[3];
    float v[3];
};

struct kit_mesh_batch {
    std::vector<vector3> positions, normals;   // static LODs
    std::vector<kit_mesh_triangle> triangles;
    int32_t texture = 0;
    int32_t material = 0;
    float reflection = 0.0f;
};

struct kit_mesh_vertex {
    vector3 position{}, normal{};
    uint16_t morph = 0;
    int32_t bone[4] = {0, 0, 0, 0};
    float weight[4] = {1.0f, 0.0f, 0.0f, 0.0f};
};

struct kit_mesh_lod {
    std::string name, second_name;
    int32_t header_value = 0;
    std::vector<std::string> textures;
    std::vector<kit_mesh_material> materials{kit_mesh_material{}};
    std::vector<kit_mesh_batch> batches;
    vector3 sphere_centre{};
    float sphere_radius = 0.0f;
    vector3 bbox_min{}, bbox_max{};
    std::vector<kit_mesh_vertex> vertices;     // character LODs: the shared vertices
    int32_t morph_flag = 0;
};

struct kit_mesh {
    bool character = false;                    // has-bones byte, skinned bodies
    std::vector<kit_mesh_sphere> spheres;
    std::vector<kit_mesh_tag> tags;
    std::vector<kit_mesh_bone> bones;
    int32_t lods_per_submesh = 1;
    std::vector<std::vector<float>> switch_distances;   // one list per submesh
    std::vector<kit_mesh_lod> lods;            // submesh 0 LOD 0, submesh 0 LOD 1, ...
    // Malformed variants.
    int32_t magic = static_cast<int32_t>(0x87128712u);
    int32_t version = 276;
    int32_t submesh_lod_count = -1;            // written per submesh in place of L when >= 0
};

// Sphere centre at the origin, radius to the farthest vertex, box around every vertex.
void kit_mesh_fit_bounds(kit_mesh_lod* lod);
std::vector<uint8_t> kit_mesh_bytes(const kit_mesh& mesh);
// One LOD body in the submesh layout (what effect files embed).
struct kit_bytes;
void kit_mesh_put_lod_body(kit_bytes* b, const kit_mesh_lod& lod, bool skinned);

struct kit_anim_track {
    float weight = 1.0f;
    std::vector<std::pair<int32_t, quat>> rotations;
    std::vector<std::pair<int32_t, vector3>> translations;
};

struct kit_anim {
    int32_t start_tick = 0, end_tick = 4800;
    int32_t ramp_in = 0, ramp_out = 0;
    quat total_rotation{0.0f, 0.0f, 0.0f, 1.0f};
    vector3 total_translation{};
    std::vector<kit_anim_track> tracks;
    std::vector<uint16_t> morph_indices;
    std::vector<int32_t> morph_ticks;
    vector3 morph_min{}, morph_max{};
    std::vector<std::vector<uint8_t>> morph_frames;   // per key: three bytes per morph vertex
};

std::vector<uint8_t> kit_anim_bytes(const kit_anim& anim);
// Rotation of a turn about axis 0, 1 or 2 (x, y, z) by the angle.
quat kit_axis_turn(int32_t axis, float radians);

struct kit_skeleton_trigger {
    std::string name;
    int32_t frame;
};
struct kit_skeleton_state {
    std::string name, file;
    std::vector<kit_skeleton_trigger> triggers;
};
struct kit_skeleton_action {
    std::string name, file;
    float duration = 1.0f;
    std::string sound;
};
struct kit_skeleton_group {
    std::string name;                          // empty for "root"
    std::vector<kit_skeleton_state> states;
    std::vector<kit_skeleton_action> actions;
};
struct kit_skeleton {
    std::string name;
    std::vector<kit_skeleton_group> groups;    // the first is "root"
};
std::string kit_skeleton_table_text(const std::vector<kit_skeleton>& skeletons);

// Text forms; false with a message naming the line.
bool kit_mesh_compile(const std::string& source, kit_mesh* out, std::string* error);
bool kit_anim_compile(const std::string& source, kit_anim* out, std::string* error);
// One "key: value" line per header field and count; false for a file that cannot be walked.
bool kit_mesh_describe(const std::vector<uint8_t>& bytes, std::string* text);
bool kit_anim_describe(const std::vector<uint8_t>& bytes, std::string* text);
// "mesh", "anim", "mesh-info" and "anim-info" of zqkit: the exit status, -1 for another command.
int kit_mesh_command(int argc, char** argv);
