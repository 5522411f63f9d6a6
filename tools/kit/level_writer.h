// Level files (.zql): the header, chunk framing, the level's own sections and the level solid
// body, each in the form of any version from 201 to 295 (the version is a parameter, so tests
// can write the old forms). Fields are written in exactly the order the game reads them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/matrix.h"
#include "core/vector.h"
#include "tools/kit/byte_writer.h"

struct kit_level_header {
    uint32_t magic = 0xD4BADA55u;
    int32_t version = 295;
    int32_t values[5] = {0, 0, 0, 0, 0};
    std::string name;
};

// Room flags as stored: bit 31 makes a detail room.
struct kit_level_room {
    uint32_t uid = 0xFFFFFFFFu;
    vector3 min = {0, 0, 0};
    vector3 max = {0, 0, 0};
    uint32_t flags = 0;
    float life = -1.0f;
    std::string name = "None";
    float values[3] = {1, 0, 0};
    uint8_t liquid_color[4] = {90, 95, 152, 255};
    float liquid_far_clip = 0.0f;
    int32_t liquid_type = 1;
    float liquid_value1 = 0.0f;
    float liquid_value2 = 0.0f;
    float values_4_5[2] = {0, 0};
    std::string text;  // the text older records carry under flag 0x800 or 0x2000
};

struct kit_level_corner {
    int32_t vertex;
    float u, v;
    uint8_t rgba[4];
};

struct kit_level_face {
    vector3 normal = {0, 0, 0};
    float d = 0.0f;
    int32_t texture = -1;
    uint32_t attr_index = 0xFFFFFFFFu;  // the third attribute word
    uint32_t portal_id = 0;             // the second attribute word
    uint32_t flags = 0;
    float scroll = 1.0f;                // 295 with flag 0x8000
    float extra = 0.0f;                 // above 0 sets face flag 0x4000000
    int32_t old_uv_marker = -1;         // 211 and older: 0 or more adds two floats per corner
    int32_t room = -1;
    std::vector<kit_level_corner> corners;
    int64_t stated_corners = -1;        // damaged files for tests: a count other than the true one
};

struct kit_level_portal {
    int32_t room_a, room_b;
    vector3 min, max;
};

struct kit_level_child_list {
    int32_t parent;
    std::vector<int32_t> children;
};

struct kit_level_solid {
    std::string name = "solid";
    std::vector<std::string> textures;
    std::vector<kit_level_room> rooms;
    std::vector<kit_level_child_list> child_lists;
    std::vector<std::pair<int32_t, int32_t>> liquid_pairs;  // room, its liquid room (216 and later)
    std::vector<kit_level_portal> portals;
    std::vector<vector3> vertices;
    std::vector<kit_level_face> faces;
    // Damaged files for tests: counts written in place of the true ones (-1 keeps the true one).
    struct counts {
        int64_t textures = -1, rooms = -1, lists = -1, pairs = -1, portals = -1, vertices = -1, faces = -1;
    } stated;
};

struct kit_level_properties {
    std::string carve_texture;
    uint8_t ambient[4] = {128, 128, 128, 255};
    bool keep_ambient = false;
    uint8_t fog[4] = {0, 0, 0, 255};
    float fog_near = 0.0f;
    float fog_far = 100.0f;
    // No level tint: the in-game frame subtracts colour x intensity / 128 from the view.
    uint8_t tint[4] = {128, 128, 128, 255};
    int32_t tint_alpha = 0;
};

struct kit_level_options {
    int32_t arena_size = 0;
    bool level_flag = false;
};

void kit_put_level_header(kit_bytes* b, const kit_level_header& header);
// Section id, body size, body.
void kit_put_level_chunk(kit_bytes* b, uint32_t id, const kit_bytes& body);
// Same with a stated size that need not match the body (damaged files for tests).
void kit_put_level_chunk_sized(kit_bytes* b, uint32_t id, uint32_t stated_size, const kit_bytes& body);
// Section id 0.
void kit_put_level_end(kit_bytes* b);

void kit_put_level_solid(kit_bytes* b, const kit_level_solid& solid, int32_t version);
void kit_put_level_room(kit_bytes* b, const kit_level_room& room, int32_t version);
void kit_put_level_face(kit_bytes* b, const kit_level_face& face, int32_t version);
void kit_put_level_properties(kit_bytes* b, const kit_level_properties& p, int32_t version);
void kit_put_level_options(kit_bytes* b, const kit_level_options& o, int32_t version);
// Resource lists 0x7001-0x7005; characters carry a second, ignored name.
void kit_put_level_resources(kit_bytes* b, uint32_t id, const std::vector<std::string>& names);
void kit_put_level_player_start(kit_bytes* b, const vector3& position, const matrix3& orientation);

// The header and chunk list of a level file, one line each ("0x<id> <size>"); false with a
// reason when the bytes are not a level file.
bool kit_level_describe(const std::vector<uint8_t>& bytes, std::string* out);
