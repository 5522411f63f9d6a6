// Level sections that place objects: multiplayer respawn points (0x0700), mover brushes (0x2000),
// movers and keyframes (0x3000), entities (0x30000), items (0x40000), item spawns (0x7679),
// clutter (0x50000), destructible brushes (0x7680), triggers (0x60000) and the player start
// (0x70000). Each reader decodes its records and hands them to the owning module through
// Level_object_calls; a null entry creates nothing, so a level loads before its owners land.
// Every count is bounded by the chunk. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "world/level_file.h"

struct stream_reader;
struct g_solid;
struct game_object;
struct mover_object;
struct item_object;
struct trigger_object;
struct clutter_object;
struct entity;
struct g_room;

constexpr int32_t LEVEL_MOVER_KEYFRAMES_MAX = 4;
constexpr int32_t LEVEL_MOVER_KEYFRAME_POOL = 128;
constexpr int32_t LEVEL_MOVER_MEMBERS_MAX = 64;
constexpr int32_t LEVEL_TRIGGER_LINKS_MAX = 16;
constexpr int32_t LEVEL_SPAWN_CHOICES_MAX = 8;
constexpr int32_t LEVEL_SPAWNS_MAX = 64;
constexpr int32_t LEVEL_DEST_BRUSHES_MAX = 512;
constexpr int32_t LEVEL_ENTITY_ATTACHMENTS_MAX = 19;

struct mover_keyframe {
    int32_t uid;
    vector3 position;       // relative to the mover's base (the first keyframe's)
    matrix3 orientation;    // relative to the base
    vector3 axis;           // copy of the stored orientation's up row
    float values[6];        // values 1 to 5 from the floats, 6 from the int
    int32_t value_7;
    float angle;            // -(degrees x pi/180)
    bool in_use;
};
// The "mover_keyframe" pool; an empty pool is fatal. Freed keyframes go back for the next mover.
mover_keyframe* mover_keyframe_alloc();
void mover_keyframe_free(mover_keyframe* k);
int32_t mover_keyframe_pool_in_use();
void mover_keyframe_pool_reset();

struct level_mover_member {
    int32_t uid;
    game_object* object;
    vector3 position;
    matrix3 orientation;
};

struct level_mover_record {
    uint32_t uid;
    vector3 base_position;
    matrix3 base_orientation;
    int32_t keyframe_count;
    mover_keyframe* keyframes[LEVEL_MOVER_KEYFRAMES_MAX];
    int32_t member_count;
    level_mover_member members[LEVEL_MOVER_MEMBERS_MAX];
    bool settings[7];
    int32_t type;
    int32_t keyframe_index;
    float angle;                  // the chosen keyframe's angle when setting 2 is on, else 0
    uint32_t flags;
    int32_t sounds[4];            // sound handles, -1 none
    uint32_t spline_uid;
    int32_t spline_path;          // index in the spline path table, -1 none
    int32_t second_spline_path;
    int32_t parent_uid;
    vector3 parent_position;
    matrix3 parent_orientation;
    uint32_t values[9];           // the v207 uint, then eight uints
};

// Behaviour flags as the entity module applies them.
struct level_entity_flags {
    uint32_t words[4];
    uint32_t object_flags;
    uint32_t object_flags_2;
    uint32_t creation_flags;      // 2 and 4
    bool path_mode_loop_bit;      // path mode | 0x40
    bool weapon_values;           // values 3 and 4 read from the record
    bool gun_raised;              // clear: the gun is put into its lowered state
    bool looping_effect;
    bool set_value_5;
    float value_5;
    bool set_value_6;
    int32_t value_6;
};

struct level_entity_record {
    int32_t uid;
    int32_t class_index;
    vector3 position;
    matrix3 orientation;
    char script_name[32];
    int32_t value_1;
    uint32_t value_2;
    char path_name[32];
    int32_t path_index;           // level_find_path, -1 none
    int32_t path_mode;            // with 0x40 when the flag asks for it
    uint32_t word_1, word_2;      // the file's flag words (old files: built from the bools)
    level_entity_flags flags;
    int32_t pass_1[2];
    int32_t pass_2[2];
    float life;                   // -1 keeps the class value
    float armour;
    float value_16a, value_16b;   // the second already times 0.01
    float half_angle_cos;
    char weapon[32];
    char drop_item[32];
    char state[32];
    char action[32];              // not empty: starts as a corpse
    char create_name[32];
    char second_name[32];
    char persona[32];
    int32_t ai_mode;
    int32_t value_27;
    float weapon_value_3, weapon_value_4;
    uint32_t leader_uid;
    uint8_t leader_value;
    float range_squared;
    float value_36a, value_36b;
    int32_t attachment_count;
    char attachments[LEVEL_ENTITY_ATTACHMENTS_MAX][23];
};

struct level_item_record {
    int32_t uid;
    int32_t type;
    vector3 position;
    matrix3 orientation;
    char script_name[32];
    int32_t count;
    int32_t respawn_ms;           // -1 none
    bool flag_279;
    bool flag_100;                // item flag 0x100
};

struct level_item_spawn {
    int32_t uid;
    vector3 position;
    matrix3 orientation;
    char names[LEVEL_SPAWN_CHOICES_MAX][32];
    int32_t values[LEVEL_SPAWN_CHOICES_MAX];
    int32_t weights[LEVEL_SPAWN_CHOICES_MAX];
    int32_t choice_count;
    int32_t total_weight;
    int32_t spawn_value;
    bool respawn;
    int32_t respawn_time;
    item_object* item;
};
extern level_item_spawn Level_item_spawns[LEVEL_SPAWNS_MAX];
extern int32_t Level_item_spawn_count;
// The level data's AI mode numbers 0..8 as entity AI modes, one table for the entity section
// and the Set_AI_Mode event; false for a number outside it, which leaves an entity's mode as it
// was (the entity section then gives LEVEL_AI_MODE_KEEP).
bool level_ai_mode_from_number(int32_t number, int32_t* mode);
constexpr int32_t LEVEL_AI_MODE_KEEP = -2;
// Whether the game-type mask holds the bit of that game type (bagman and regime share one).
bool level_item_allowed_by_mask(uint32_t mask, int32_t game_type);
// A disabled weapon's stand-in: from entry start of the random weapon list, the first weapon
// not disabled within the 17 entries 3..19 (wrapping), -1 when all are.
int32_t level_item_random_weapon(int32_t start, bool (*disabled)(int32_t weapon));
// The choice r falls on: walk while the choice's weight is below r; past the last, the last.
int32_t level_item_spawn_pick(const level_item_spawn* spawn, int32_t r);

struct level_dest_brush {
    int32_t room_id;
    g_room* room;
    int32_t value_1;
    int32_t rest_room_id;
    uint32_t clutter_uid;
    int32_t values[6];            // values 2 to 6 (5 and 6 as read floats' bits are kept apart)
    float value_5, value_6;
    bool flags[3];
    int32_t effect_row;
};
extern level_dest_brush Level_dest_brushes[LEVEL_DEST_BRUSHES_MAX];
extern int32_t Level_dest_brush_count;

struct level_trigger_record {
    int32_t shape;                // 0 sphere, 1 box
    int32_t reset_ms;
    int32_t activation_limit;
    uint32_t flags;
    int32_t parent_uid;
    int32_t second_uid;
    float radius;
    vector3 position;
    matrix3 orientation;
    vector3 extents;
    uint8_t button;
    char item_name[16];
    float values[2];
    int32_t value;
};

enum : uint32_t {
    TRIGGER_FLAG_DISABLED = 0x10,
    TRIGGER_FLAG_DIFFICULTY_ALL = 0x7000,
    TRIGGER_FLAG_LANGUAGE_ALL = 0x70000,
};

// The services the readers call. Each is a Part name of its owner; the readers check every
// result, and a null entry means the owner has not landed: nothing is made.
struct level_object_calls {
    void (*multi_add_respawn_point)(const char* name, int32_t value, const vector3* position,
                                    const matrix3* orientation, bool b1, bool b2, bool b3);
    game_object* (*mover_brush_create)(int32_t uid, g_solid* solid, const vector3* position,
                                       const matrix3* orientation, float life);
    game_object* (*obj_find_by_uid)(int32_t uid);
    int32_t (*snd_register)(const char* name, float min_distance, float volume, float rolloff);
    int32_t (*cutscene_find_camera)(uint32_t spline_uid);      // spline path index, -1 none
    int32_t (*spline_second_path)(int32_t spline_path);        // its second path's index, -1 none
    mover_object* (*mover_create)(const level_mover_record* record);
    void (*mover_set_parent)(mover_object* mover, int32_t parent_handle);

    int32_t (*entity_class_lookup)(const char* name);         // -1 unknown
    float (*entity_class_max_life)(int32_t class_index);
    float (*entity_class_max_armour)(int32_t class_index);
    bool (*entity_class_is_camera2)(int32_t class_index);
    int32_t (*level_find_path)(const char* name);
    int32_t (*lang_current)();
    entity* (*entity_create)(const level_entity_record* record);   // the creation and every field
    // After the section: the leading entity's handle for this uid when it takes another follower
    // (fewer than 3), -2 when its list is full, -1 when no entity has the uid.
    int32_t (*entity_add_follower)(uint32_t leader_uid, entity* follower);

    bool (*multi_game_active)();
    int32_t (*multi_game_type)();
    int32_t (*item_find_type)(const char* name);              // -1 unknown
    item_object* (*item_create)(const level_item_record* record);
    // The multiplayer rules the reader keeps, answered by the item and multiplayer modules.
    bool (*item_allowed_in_match)(int32_t type, int32_t game_type);
    // The type the match places in the item's stead (the hat for the bag in regime); null keeps it.
    int32_t (*item_type_in_match)(int32_t type, int32_t game_type);
    int32_t (*item_weapon_of_type)(int32_t type);   // the weapon the item gives, -1 none
    bool (*weapon_is_disabled)(int32_t weapon);
    int32_t (*item_type_for_weapon)(int32_t weapon);
    void (*item_spawn_attach)(item_object* item, level_item_spawn* spawn);

    clutter_object* (*clutter_create)(const char* class_name, int32_t uid, const vector3* position,
                                      const matrix3* orientation, const char* skin);
    void (*dest_brush_link_rooms)(level_dest_brush* brushes, int32_t count);

    bool (*trigger_exists_for_settings)(uint32_t flags);
    trigger_object* (*trigger_create_from_level)(const level_trigger_record* record, int32_t uid,
                                                 const level_link* links, int32_t link_count);
    // The fix-up walks every trigger's links and parent and second uids.
    void (*trigger_visit_links)(void (*fix)(level_link* links, int32_t count, int32_t* parent, int32_t* second));

    void (*level_set_player_start)(const vector3* position, const matrix3* orientation);
};
extern level_object_calls Level_object_calls;

// The level's player start as section 0x70000 gave it (the game flow reads it).
struct level_player_start {
    bool set;
    vector3 position;
    matrix3 orientation;
};
extern level_player_start Level_player_start;

bool level_file_read_respawn_points(stream_reader* s);
bool level_file_read_mover_brushes(stream_reader* s);
bool level_file_read_movers(stream_reader* s);
bool level_file_read_entities(stream_reader* s);
bool level_file_read_items(stream_reader* s);
bool level_file_read_item_spawns(stream_reader* s);
bool level_file_read_clutter(stream_reader* s);
bool level_file_read_dest_brushes(stream_reader* s);
bool level_file_read_triggers(stream_reader* s);
bool level_file_read_player_start(stream_reader* s);

// Decodes the entity behaviour flag words (version 248 and later form).
level_entity_flags level_entity_flags_from_words(uint32_t word_1, uint32_t word_2);
// Old files' 27 bools (rows 11, 13 and 31 in file order) as the two words.
void level_entity_words_from_bools(const bool b11[6], const bool b13[3], const bool b31[18], uint32_t* word_1,
                                   uint32_t* word_2);

// The fix-up hook of triggers: links without nav points, parents and second uids to handles.
void level_objects_fixup_triggers();
void level_objects_reset();
