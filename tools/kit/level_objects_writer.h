// Level sections that place objects and script the level, in the field order of any version the
// game reads: respawn points, mover brushes, movers, entities, items, item spawns, clutter,
// destructible brushes and triggers (the player start is level_writer's); events, event objects, cut-scene
// cameras, cut-scenes, conversations, spline paths, named paths, ambient sounds, bolt emitters,
// glares and effects. Fields the game ignores are written as zeros.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/matrix.h"
#include "core/quat.h"
#include "core/vector.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/level_writer.h"

constexpr matrix3 KIT_IDENTITY = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

struct kit_respawn_point {
    std::string name;
    vector3 position = {0, 0, 0};
    matrix3 orientation = KIT_IDENTITY;
    int32_t value = 0;
    bool flags[3] = {false, false, false};
};

struct kit_mover_brush {
    int32_t uid = 0;
    vector3 position = {0, 0, 0};
    matrix3 orientation = KIT_IDENTITY;
    kit_level_solid solid;
    int32_t brush_flags = 0;
    int32_t life = -1;
};

struct kit_mover_keyframe {
    int32_t uid = 0;
    vector3 position = {0, 0, 0};
    matrix3 orientation = KIT_IDENTITY;
    float values[5] = {0, 0, 0, 0, 0};
    int32_t value_6 = 0;
    int32_t value_7 = 0;
    float angle_degrees = 0.0f;
};

struct kit_mover_member {
    int32_t uid = 0;
    vector3 position = {0, 0, 0};
    matrix3 orientation = KIT_IDENTITY;
};

struct kit_mover {
    uint32_t uid = 0;
    std::vector<kit_mover_keyframe> keyframes;
    std::vector<kit_mover_member> members;
    bool settings[7] = {false, false, false, false, false, false, false};
    int32_t type = 0;
    int32_t keyframe_index = 0;
    std::string sounds[4];
    float volumes[4] = {1, 1, 1, 1};
    uint32_t spline_uid = 0xFFFFFFFFu;
    int32_t parent_uid = -1;
    vector3 parent_position = {0, 0, 0};
    matrix3 parent_orientation = KIT_IDENTITY;
};

struct kit_entity {
    int32_t uid = 0;
    std::string class_name;
    vector3 position = {0, 0, 0};
    matrix3 orientation = KIT_IDENTITY;
    std::string script_name;
    int32_t value_1 = 0;
    uint32_t value_2 = 0;
    std::string path_name;
    std::string path_mode;
    uint32_t word_1 = 0;          // from 248; older files write bools (below)
    uint32_t word_2 = 0;
    bool bools_11[6] = {};
    bool bools_13[3] = {};
    bool bools_31[18] = {};
    float life = -1.0f;
    float armour = -1.0f;
    int32_t angle_degrees = 0;
    std::string weapon = "none";
    float range_max = 15.0f, range_min = 0.0f;  // written with word 1 bit 17
    std::string drop_item = "none";
    std::string state;
    std::string action;
    std::string second_name;
    std::string persona;
    uint8_t ai_mode = 0;
    uint8_t value_27 = 0;
    uint32_t leader_uid = 0xFFFFFFFFu;
    std::vector<std::string> attachments;  // by slot
    // The level links of the AI: the camera that alerts it and its Alarm event, the vehicle it
    // boards (uids; -1 none).
    int32_t camera_uid = -1, alarm_uid = -1, board_uid = -1;
};

struct kit_item {
    int32_t uid = 0;
    std::string class_name;
    vector3 position = {0, 0, 0};
    matrix3 orientation = KIT_IDENTITY;
    std::string script_name;
    int32_t count = 1;
    int32_t respawn_seconds = 0;
    uint32_t mask = 0xFFFFFFFFu;
    bool flag_279 = false;
    bool flag_293 = false;
};

struct kit_spawn_choice {
    std::string class_name;
    int32_t value = 1;
    float weight = 1.0f;
};

struct kit_item_spawn {
    vector3 position = {0, 0, 0};
    matrix3 orientation = KIT_IDENTITY;
    int32_t spawn_value = 0;
    bool respawn = false;
    int32_t respawn_time = 0;
    std::vector<kit_spawn_choice> choices;
};

struct kit_clutter {
    int32_t uid = 0;
    std::string class_name;
    vector3 position = {0, 0, 0};
    matrix3 orientation = KIT_IDENTITY;
    std::string skin;
    std::vector<int32_t> links;
};

struct kit_dest_brush {
    int32_t room_id = 0;
    int32_t rest_room_id = -1;
    uint32_t clutter_uid = 0xFFFFFFFFu;
    int32_t values[3] = {0, 0, 0};  // debris id, trigger uid, value 4
    bool breaks_with_parent = false;
    float damage = 0.0f, radius = 0.0f;  // of its explosion (240 and later)
    std::string effect;
    bool carve = false;
};

struct kit_trigger {
    int32_t uid = 0;
    int32_t shape = 0;
    float reset_seconds = 0.0f;
    int32_t activation_limit = -1;
    std::string item_name;
    uint8_t button = 0;
    vector3 position = {0, 0, 0};
    matrix3 orientation = KIT_IDENTITY;
    vector3 extents = {1, 1, 1};
    float radius = 1.0f;
    int32_t parent_uid = -1;
    int32_t second_uid = -1;
    uint32_t flags = 0x77000;     // every difficulty and language; old files write it as bools and a byte
    uint8_t settings_byte = 231;  // the byte of files before 245
    float inside_seconds = 0.0f;
    int32_t team = 0;
    std::vector<int32_t> links;
};

struct kit_event {
    int32_t uid = 0;
    std::string type_name;
    vector3 position = {0, 0, 0};
    std::string s0;
    float delay = 0.0f;
    uint32_t second_value = 0xFFFFFFFFu;
    uint32_t v2 = 0;
    bool b[2] = {false, false};
    int32_t i[4] = {0, 0, -1, -1};
    float f[3] = {0, 0, 0};
    std::string s[3];
    std::vector<int32_t> links;
    matrix3 orientation = KIT_IDENTITY;  // written for Teleport, Alarm and Play_Explosion
};

struct kit_placed {
    int32_t uid = 0;
    vector3 position = {0, 0, 0};
    matrix3 orientation = KIT_IDENTITY;
};

struct kit_cutscene_shot {
    int32_t camera_uid = 0;
    float values[3] = {0, 0, 0};
    int32_t ints[3] = {0, 0, 0};
    float last = 0.0f;
};

struct kit_cutscene {
    int32_t uid = 0;
    bool flag = false;
    float value = 0.0f;
    std::string name;
    std::vector<kit_cutscene_shot> shots;
};

struct kit_conversation_line {
    int32_t speaker = 0;
    int32_t message = 0;
    float value = 0.0f;
    std::string name;             // raw 24 bytes
    int32_t values[3] = {0, 0, 0};
    std::string persona;          // raw 16 bytes
};

struct kit_conversation {
    int32_t uid = 0;
    std::vector<kit_conversation_line> lines;
    float value = 0.0f;
};

struct kit_spline_key {
    int32_t time = 0;
    vector3 position = {0, 0, 0};
    quat rotation = {0, 0, 0, 1};
    float tcb[3] = {0, 0, 0};
    float ease[2] = {0, 0};
};

struct kit_spline_path {
    uint32_t uid = 0;
    bool flag = false;
    uint32_t value_uid = 0xFFFFFFFFu;
    std::vector<kit_spline_key> keys;
    uint32_t second_uid = 0xFFFFFFFFu;
};

struct kit_named_path {
    std::string name;
    std::vector<int32_t> points;
};

struct kit_ambient_sound {
    int32_t uid = 0;
    vector3 position = {0, 0, 0};
    std::string sound;
    float values[3] = {1, 10, 1};
    int32_t value = 0;
};

struct kit_bolt_emitter {
    int32_t uid = 0;
    vector3 position = {0, 0, 0};
    matrix3 orientation = KIT_IDENTITY;  // the bolt runs along its up row
    int32_t target_uid = -1;
    float length = 1.0f;
    float values[3] = {1, 1, 1};         // strip width, point jitter, spread of the arcs
    int32_t points = 1;                  // points per arc
    float interval[2] = {1, 1};          // middle and spread of the seconds between strikes
    float life[2] = {1, 1};              // middle and spread of an arc's seconds
    uint8_t color[4] = {200, 200, 255, 255};
    std::string bitmap = "bolt.tga";
    int32_t flags = 0;
    bool on = true;
};

struct kit_glare {
    int32_t uid = 0;
    vector3 position = {0, 0, 0};
    matrix3 orientation = KIT_IDENTITY;
    uint8_t color[4] = {255, 255, 255, 255};
    bool plain_color = false;
    bool type_only = false;
    bool unoccluded = false;   // the three flags of versions 288, 289 and 292
    bool lit_faces = false;
    bool no_blind = false;
    std::string corona;
    // Cone angle, intensity, radius distance factor, radius scale factor, diminish distance.
    float corona_values[5] = {1, 1, 1, 1, 1};
    std::string second;
    float second_values[3] = {1, 1, 1};  // beam width, length, alpha scale
    bool sky = false;                    // the version 276 flag
};

struct kit_level_effect {
    int32_t uid = 0;
    vector3 position = {0, 0, 0};
    matrix3 orientation = KIT_IDENTITY;
    std::string name;
    bool start_playing = true;
    int32_t play_mode = 0;
    bool with_sound = false;
};

// Every writer takes the file version; a stated count replaces the true one when not -1.
void kit_put_respawn_points(kit_bytes* b, const std::vector<kit_respawn_point>& v, int64_t stated = -1);
void kit_put_mover_brushes(kit_bytes* b, const std::vector<kit_mover_brush>& v, int32_t version, int64_t stated = -1);
void kit_put_movers(kit_bytes* b, const std::vector<kit_mover>& v, int32_t version, int64_t stated = -1);
void kit_put_entities(kit_bytes* b, const std::vector<kit_entity>& v, int32_t version, int64_t stated = -1);
void kit_put_items(kit_bytes* b, const std::vector<kit_item>& v, int32_t version, int64_t stated = -1);
void kit_put_item_spawns(kit_bytes* b, const std::vector<kit_item_spawn>& v, int64_t stated = -1);
void kit_put_clutter(kit_bytes* b, const std::vector<kit_clutter>& v, int32_t version, int64_t stated = -1);
void kit_put_dest_brushes(kit_bytes* b, const std::vector<kit_dest_brush>& v, int32_t version, int64_t stated = -1);
void kit_put_triggers(kit_bytes* b, const std::vector<kit_trigger>& v, int32_t version, int64_t stated = -1);
void kit_put_events(kit_bytes* b, const std::vector<kit_event>& v, int32_t version, int64_t stated = -1);
void kit_put_event_objects(kit_bytes* b, const std::vector<kit_placed>& v, int64_t stated = -1);
void kit_put_cutscene_cameras(kit_bytes* b, const std::vector<kit_placed>& v, int64_t stated = -1);
void kit_put_cutscenes(kit_bytes* b, const std::vector<kit_cutscene>& v, int32_t version, int64_t stated = -1);
void kit_put_conversations(kit_bytes* b, const std::vector<kit_conversation>& v, int32_t version,
                           int64_t stated = -1);
void kit_put_spline_paths(kit_bytes* b, const std::vector<kit_spline_path>& v, int32_t version, int64_t stated = -1);
void kit_put_named_paths(kit_bytes* b, const std::vector<kit_named_path>& v, int64_t stated = -1);
void kit_put_ambient_sounds(kit_bytes* b, const std::vector<kit_ambient_sound>& v, int64_t stated = -1);
void kit_put_bolt_emitters(kit_bytes* b, const std::vector<kit_bolt_emitter>& v, int64_t stated = -1);
void kit_put_glares(kit_bytes* b, const std::vector<kit_glare>& v, int32_t version, int64_t stated = -1);
void kit_put_level_effects(kit_bytes* b, const std::vector<kit_level_effect>& v, int32_t version,
                           int64_t stated = -1);
