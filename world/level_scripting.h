// Level sections of scripting and atmosphere: events (0x0600), event objects (0x0F00), cut-scene
// cameras (0x0400), cut-scenes (0x4000), conversations (0x7777), spline paths (0x7779), named
// paths (0x10000), ambient sounds (0x0500), bolt emitters (0x0E00), glares (0x7678) and placed
// effects (0x7681). The per-level tables the game flow keeps for cameras, cut-scenes, spline and
// named paths and bolt emitters are filled here; creators of other modules are called through
// Level_scripting_calls (a null entry creates nothing). Every count is bounded by the chunk.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/quat.h"
#include "core/vector.h"
#include "world/level_file.h"

struct stream_reader;
struct event_base;

constexpr int32_t LEVEL_EVENT_LINKS_MAX = 8;
constexpr int32_t LEVEL_EVENT_ARGS_MAX = 8;
constexpr int32_t LEVEL_CAMERAS_MAX = 32;
constexpr int32_t LEVEL_CUTSCENES_MAX = 8;
constexpr int32_t LEVEL_CUTSCENE_SHOTS_MAX = 64;
constexpr int32_t LEVEL_CONVERSATIONS_MAX = 32;
constexpr int32_t LEVEL_CONVERSATION_LINES_MAX = 12;
constexpr int32_t LEVEL_SPLINE_PATHS_MAX = 64;
constexpr int32_t LEVEL_PATHS_MAX = 32;
constexpr int32_t LEVEL_PATH_NAME_SIZE = 16;   // 15 characters
constexpr int32_t LEVEL_PATH_POINTS_MAX = 128;
constexpr int32_t LEVEL_BOLT_EMITTERS_MAX = 32;
constexpr int32_t LEVEL_GLARE_TYPES_MAX = 180;

// One argument of an event creator, in the creator's order after the position.
struct level_event_arg {
    char kind;        // 'I' int, 'F' float, 'B' bool, 'S' string
    int32_t i;
    float f;
    const char* s;
};

struct level_event_record {
    int32_t type;
    const char* creator;          // the type's creator, "event_create" for the plain ones
    vector3 position;
    int32_t arg_count;
    level_event_arg args[LEVEL_EVENT_ARGS_MAX];
    // Set on the event after creation.
    float delay;
    uint32_t second_value;
    int32_t uid;
    matrix3 orientation;
    int32_t link_count;
    level_link links[LEVEL_EVENT_LINKS_MAX];
};

// Creator name and argument codes of an event type ("S1F1" ...; "f1" is F1 truncated to an
// int, "1" the constant 1); null outside 0..122.
const char* level_event_creator(int32_t type, const char** args);

struct level_cutscene_camera {
    int32_t uid;
    vector3 position;
    matrix3 orientation;
};
extern level_cutscene_camera Level_cutscene_cameras[LEVEL_CAMERAS_MAX];
extern int32_t Level_cutscene_camera_count;

struct level_cutscene_shot {
    int32_t i1;
    float f1, f2, f3;
    int32_t i2, i3, i4;
    float f4;
};
struct level_cutscene {
    int32_t uid;
    int32_t shot_count;
    level_cutscene_shot shots[LEVEL_CUTSCENE_SHOTS_MAX];
    bool flag;
    float value;
    char name[64];
};
extern level_cutscene Level_cutscenes[LEVEL_CUTSCENES_MAX];
extern int32_t Level_cutscene_count;

struct level_conversation_line {
    int32_t speaker;
    int32_t message;
    char text[256];
    int32_t sound;
    float value;
    char name[25];
    int32_t values[3];
    int32_t persona;
};
struct level_conversation {
    int32_t uid;
    int32_t line_count;
    level_conversation_line lines[LEVEL_CONVERSATION_LINES_MAX];
    float value;
};

struct spline_position_key {
    int32_t time;
    vector3 position;
    vector3 tangent_in;
    vector3 tangent_out;
};
struct spline_rotation_key {
    int32_t time;
    cquat rotation;
    int8_t tension, continuity, bias;
    uint8_t ease_in, ease_out;
};
struct level_spline_path {
    uint32_t uid;
    int32_t key_count;
    spline_position_key* positions;   // in the level arena
    spline_rotation_key* rotations;
    bool flag;
    uint32_t value_uid;
    uint32_t second_uid;
};
extern level_spline_path Level_spline_paths[LEVEL_SPLINE_PATHS_MAX];
extern int32_t Level_spline_path_count;
// The spline path with that uid (the search behind cutscene_find_camera), or -1.
int32_t level_spline_path_find(uint32_t uid);

struct level_named_path {
    char name[LEVEL_PATH_NAME_SIZE];
    int32_t point_count;
    int32_t points[LEVEL_PATH_POINTS_MAX];
};
extern level_named_path Level_paths[LEVEL_PATHS_MAX];
extern int32_t Level_path_count;
// Path index by name (case ignored), -1 none.
int32_t level_find_path(const char* name);
int32_t level_path_count();
void level_reset_paths();
enum : int32_t { LEVEL_PATH_MODE_NONE = 0, LEVEL_PATH_MODE_LOOP = 1, LEVEL_PATH_MODE_PING_PONG = 2 };
// "Loop" 1, "Ping Pong" 2 (case ignored), anything else 0.
int32_t level_path_mode_from_name(const char* text);

struct level_bolt_emitter {
    int32_t uid;
    int32_t target_uid;
    vector3 position;
    vector3 direction;
    float values[3];
    int32_t value_4;
    float range_1[2];
    float range_2[2];
    uint8_t color[4];
    char bitmap[64];
    int32_t value_5;
    bool on;
};
extern level_bolt_emitter Level_bolt_emitters[LEVEL_BOLT_EMITTERS_MAX];
extern int32_t Level_bolt_emitter_count;
// Appends the built bolt to the level's table; false (dropped) when the table is full.
bool level_copy_bolt_emitter(const level_bolt_emitter* bolt);
level_bolt_emitter* level_find_bolt_by_uid(int32_t uid);

struct level_glare_type {
    uint8_t color[4];
    bool plain_color;
    bool flags[3];                // v288, v289, v292
    bool type_only;
    char corona[23];
    float corona_values[5];       // type fields 1 to 5
    char second[23];
    float second_values[3];
    bool flag_276;
};

struct level_effect_record {
    int32_t uid;
    vector3 position;
    matrix3 orientation;
    char file[32];                // with the ".zqe" extension
    float radius;
    int32_t named_row;            // -1 when the name was a file
    bool start_playing;
    int32_t play_mode;
    bool with_sound;
};

struct level_scripting_calls {
    int32_t (*event_type_from_name)(const char* name);
    event_base* (*event_create)(const level_event_record* record);
    // The fix-up walks every event in table order: its type, its links, and the uids its type
    // keeps (Shoot_At's target, Unhide_When_Dead's two entities), turned into handles.
    void (*event_visit_links)(void (*fix)(int32_t type, level_link* links, int32_t count, int32_t* uids));
    int32_t (*entity_from_uid)(int32_t uid);  // the entity's handle, -1 none
    level_conversation* (*conversation_alloc)();
    bool (*level_get_message)(int32_t index, char* text, int32_t text_size, int32_t* sound);
    int32_t (*hud_find_persona)(const char* name);
    float conversation_default_value;
    void (*ambient_create)(int32_t uid, const char* sound, const vector3* position, float a, float b, float c,
                           int32_t value);
    void (*bolt_emitter_retarget)(level_bolt_emitter* emitter);
    // The glare type table is shared with the glare table file: the next free type, or -1 full.
    int32_t (*glare_type_alloc)(const level_glare_type* type);
    void (*glare_create)(const vector3* position, const vector3* forward, int32_t type, int32_t uid, bool flag_276,
                         const bool flags[3]);
    void (*menu_go_to_main)(const char* message);
    // Named effects: the row of that name (its file and radius out), -1 none.
    int32_t (*effect_tbl_find)(const char* name, char* file, int32_t file_size, float* radius);
    void (*effect_create)(const level_effect_record* record);
};
extern level_scripting_calls Level_scripting_calls;

bool level_file_read_events(stream_reader* s);
bool level_file_read_event_objects(stream_reader* s);
bool level_file_read_cutscene_cameras(stream_reader* s);
bool level_file_read_cutscenes(stream_reader* s);
bool level_file_read_conversations(stream_reader* s);
bool level_file_read_spline_paths(stream_reader* s);
bool level_read_paths(stream_reader* s);
bool level_file_read_ambient_sounds(stream_reader* s);
bool level_file_read_bolt_emitters(stream_reader* s);
bool level_file_read_glares(stream_reader* s);
bool level_file_read_effects(stream_reader* s);

// Fix-up hooks: event links (nav points included), then every bolt emitter re-aims.
void level_scripting_fixup_events();
void level_scripting_retarget_bolts();
void level_scripting_reset();
