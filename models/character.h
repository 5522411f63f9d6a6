// Floor models/ (on world/): meshes, skeletons, animations and characters; asks above via Models_game_calls.
// Base characters and their instances: 48 shared base characters (up to four .zqc LOD files,
// their bones, skeleton, attachment points and texture packages) and 128 animated instances on
// a free and a used ring, each blending up to six animation channels into its bones, posed
// lazily once per stamp. Main thread only; character_init runs once from the one-time start-up.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/quat.h"
#include "models/static_mesh.h"

// What the models ask of the game: whether a multiplayer match runs (it doubles the meshes'
// ambient light and colour-cycles new characters), the view clock that stamps an animation's
// last use, and the foley set an animation's sound names (-1 none). The spine installs it at
// start-up; a null member answers no, 0 and -1.
struct models_game_calls {
    bool (*multiplayer)();
    int32_t (*view_frame)();
    int32_t (*foley_find)(const char* name);
};
extern models_game_calls Models_game_calls;

struct skeleton;
struct animation;

constexpr int32_t MAX_BASE_CHARACTERS = 48;
constexpr int32_t CHARACTER_MAX_LODS = 4;
constexpr int32_t CHARACTER_MAX_ATTACHMENTS = 32;
constexpr int32_t CHARACTER_MAX_PACKAGES = 12;
constexpr int32_t CHARACTER_NAME_SIZE = 64;
constexpr int32_t CHARACTER_PACKAGE_NAME_SIZE = 65;
constexpr int32_t CHARACTER_OWNER_NONE = -1;
constexpr int32_t CHARACTER_OWNER_SHARED = static_cast<int32_t>(0xBAADF00Du);

constexpr int32_t BASE_CHARACTER_LOADED = 0x1;
constexpr int32_t BASE_CHARACTER_ATTACHMENTS_BUILT = 0x2;
constexpr int32_t BASE_CHARACTER_HAS_OWNER = 0x4;
constexpr int32_t BASE_CHARACTER_CHROME = 0x8;
constexpr int32_t BASE_CHARACTER_CLOAKED = 0x10;
constexpr int32_t BASE_CHARACTER_COLOR_CYCLING = 0x20;
constexpr int32_t BASE_CHARACTER_ENVIRONMENT_MAPPED = 0x40;

struct character_attachment {
    const void* source;      // the k3d_tag or k3d_sphere of LOD 0
    matrix43 rest;
    int32_t bone;            // -1: on no bone
};

struct character_lod_slot {
    k3d_mesh mesh;
    k3d_lod* first_lod;
    int32_t value;
};

struct base_character {
    char name[CHARACTER_NAME_SIZE];   // the file name without extension
    int32_t flags;           // BASE_CHARACTER_*
    int32_t bone_count;      // taken from the first LOD file that has bones
    k3d_bone* bones;
    skeleton* skel;
    int32_t unused;
    int32_t attachment_count;
    character_attachment attachments[CHARACTER_MAX_ATTACHMENTS];
    int32_t lod_count;       // 0 to 4
    character_lod_slot lods[CHARACTER_MAX_LODS];
    int32_t package_count;
    char packages[CHARACTER_MAX_PACKAGES][CHARACTER_PACKAGE_NAME_SIZE];
    int32_t color_cycle;     // -1 none
    uint8_t palette[256][4];
    float anim_scale;
    int32_t owner;           // -1 none
};

// Characters are always drawn with their first LOD while set.
extern bool High_lod;
// The mesh LOD scale: graphics detail option 3 when at least 1.0, else 1.0.
extern float Mesh_lod_scale;

void character_init();
base_character* character_load(const char* name, int32_t strip_variant, int32_t owner, int32_t arena);
base_character* character_load_charanim(const char* name, const char* skeleton_name, const char* package_name,
                                        int32_t owner);
base_character* character_find_for_owner(const char* name, int32_t owner);
bool character_is_loaded(const char* name);
void character_unload(base_character* base);
void character_unload_unowned();
void character_set_skeleton(base_character* base, const char* skeleton_name);
void character_set_anim_scale(base_character* base, float scale);
int32_t character_find_bone_containing(const base_character* base, const char* text);
bool character_has_anim(const base_character* base, const char* name);
// The record of table slot i (tests and statistics).
base_character* character_by_index(int32_t index);

// Instances.
constexpr int32_t CHARACTER_INSTANCES = 128;
constexpr int32_t CHARACTER_MAX_CHANNELS = 6;
constexpr int32_t CHARACTER_MAX_PENDING = 6;
constexpr int32_t CHARACTER_TEXTURE_OVERRIDES = 16;
constexpr int32_t ANIM_CHANNEL_STOP = 0x1;

struct anim_channel {
    int32_t anim;            // index into the animation table
    int32_t tick;
    float weight;            // 0 removes the channel
    int32_t flags;           // ANIM_CHANNEL_STOP
};

struct bone_override {
    int16_t pose_stamp;
    int16_t skin_stamp;
    matrix3 rotation;
    uint8_t active;
    float weight;
};

struct anim_request {
    animation* anim;         // null: empty
    float weight;
    uint8_t exclusive;
};

struct character_instance {
    matrix43 skin[K3D_MAX_BONES];
    matrix43 posed[K3D_MAX_BONES];
    vector3 root_offset;
    int32_t channel_count;
    anim_channel channels[CHARACTER_MAX_CHANNELS];
    bone_override overrides[K3D_MAX_BONES];
    anim_request pending[CHARACTER_MAX_PENDING];
    int16_t pose_stamp;
    int32_t exclusive_channel;
    float phase;
    uint8_t trigger_fired[4];
    int32_t heaviest_state;
    uint8_t finished;
    uint8_t color_cycling;
    uint8_t no_envmap;
    uint8_t hit_flash;
    int32_t palette_texture;
    float cc_phase[2];
    int32_t texture_overrides[CHARACTER_TEXTURE_OVERRIDES];
    uint8_t texture_override_on;
    int32_t action_channel;
    int32_t morph_channel;
    base_character* base;
    character_instance* next;
    character_instance* prev;
};

// Ring heads (tests and the colour-cycle pass).
character_instance* character_instance_used_head();
int32_t character_instance_used_count();

void character_instance_apply_color_cycle(character_instance* instance);
void character_instance_apply_color_cycles();

// An instance of the named character (through charanim.tbl) on its skeleton; null when none is free.
character_instance* character_instance_create(const char* name, const char* skeleton, int32_t owner,
                                              const char* package);
character_instance* character_instance_alloc(base_character* base);
void character_instance_free(character_instance* instance);

void character_instance_play(character_instance* instance, const char* name, float weight, bool exclusive,
                             const char* group);
void character_instance_set_weight(character_instance* instance, const char* name, float weight, const char* group);
void character_instance_stop(character_instance* instance, const char* name, const char* group);
void character_instance_stop_states(character_instance* instance, bool immediate);
void character_instance_clear_actions(character_instance* instance);
void character_instance_prune_channels(character_instance* instance);
void character_instance_process_anims(character_instance* instance, float frame_time);
// Starts passes of the renderer's nano shimmer over the instance: pulses passes from phase on.
void character_nano_shimmer(character_instance* instance, uint8_t pulses, float offset, float phase);
void character_instance_set_phase(character_instance* instance, float value, bool set);
void character_instance_clear_triggers(character_instance* instance);
bool character_instance_trigger_fired(character_instance* instance, const char* name);
float character_instance_anim_time(character_instance* instance, const char* name, const char* group);
float character_anim_length(character_instance* instance, const char* name, const char* group);
bool character_instance_has_anim(character_instance* instance, const char* name);

void character_instance_pose(int32_t bone_count, const int32_t* bones, character_instance* instance);
// Bones, then attachment points (bone count + k); the identity outside both.
void character_instance_compute_bone(character_instance* instance, matrix43* out, int32_t index);
int32_t character_instance_root_bone(character_instance* instance);
int32_t character_instance_find_tag(character_instance* instance, const char* name);
void character_instance_get_tag(character_instance* instance, int32_t index, vector3* position, matrix3* orientation);
void character_instance_get_tag_world(character_instance* instance, int32_t index, const matrix3* orientation,
                                      const vector3* position, matrix3* orientation_out, vector3* position_out);
int32_t character_instance_sphere_count(character_instance* instance);
bool character_instance_get_sphere(character_instance* instance, int32_t index, vector3* centre, float* radius);
void character_instance_get_bbox(character_instance* instance, vector3* min, vector3* max);
void character_instance_get_bsphere(character_instance* instance, vector3* centre, float* radius);
// Bones posed since start (a test hook: each bone at most once per stamp).
extern int32_t Character_bones_posed;
