// Clutter: the level furniture read from "clutter.tbl" (at most 256 classes, each with up to 4
// skins of up to 16 textures) and its objects (pool of 400): creation from the level, the console
// or a wreck; the per-type frame (ambient sound, "idle" animation, destruction with one explosion
// effect per 100 ms), damage, contact, drawing and destruction; look-ups, skins and switches.
// Main thread only; clutter_init runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "objects/object.h"

constexpr int32_t CLUTTER_MAX_TYPES = 256;
constexpr int32_t CLUTTER_MAX_SKINS = 4;
constexpr int32_t CLUTTER_MAX_SKIN_TEXTURES = 16;
constexpr int32_t CLUTTER_MAX_DEST_BRUSHES = 4;
constexpr int32_t CLUTTER_EXPLODE_PERIOD_MS = 100;

// "$Flags:" names, bit by position.
enum : uint32_t {
    CLUTTER_COLLIDE_WEAPON = 0x001,
    CLUTTER_COLLIDE_OBJECT = 0x002,
    CLUTTER_HAS_ALPHA = 0x004,
    CLUTTER_IS_SWITCH = 0x008,
    CLUTTER_CAN_CARRY = 0x010,
    CLUTTER_LIGHT_AIRBORN = 0x020,
    CLUTTER_NO_BULLET_DAMAGE = 0x040,
    CLUTTER_IS_CHASSIS = 0x080,
    CLUTTER_MOVES = 0x100,
    CLUTTER_STINGER_TARGET = 0x200,
};
extern const char* const Clutter_flag_names[10];

struct clutter_skin {
    char name[16];
    char peg_name[64];
    int32_t texture_count;
    int32_t textures[CLUTTER_MAX_SKIN_TEXTURES];  // bitmap handles
};

struct clutter_type {
    char class_name[32];
    char mesh_name[64];
    char corpse_class_name[32];
    char skeleton[64];          // empty: a static mesh
    float life;                 // below 0: indestructible
    float radius;               // -1: from the mesh
    int32_t use_kind;
    float use_radius;
    uint8_t material;
    char ambient_sound[64];
    int32_t ambient_sound_handle;  // registered per level, -1 until then
    int32_t ambient_min_distance;
    int32_t ambient_rolloff;
    int32_t use_sound;          // sound handle, -1 none
    int32_t explode_effect;     // effects.tbl index, -1 none
    float explode_damage_radius;
    float explode_damage;
    uint32_t flags;             // CLUTTER_*
    int32_t skin_count;
    clutter_skin skins[CLUTTER_MAX_SKINS];
};

struct dest_brush_record;

struct clutter_object {
    game_object head;
    clutter_object* next;
    clutter_object* prev;
    clutter_type* type;
    int32_t type_index;
    int32_t corpse_type;        // -1 none
    timestamp timer;
    int32_t skin_toggle;        // -1 until the first toggle
    int32_t use_sound_instance; // -1 none
    int32_t ambient_emitter;    // -1 none
    uint8_t floor_color[3];
    int32_t dest_brush_count;
    dest_brush_record* dest_brushes[CLUTTER_MAX_DEST_BRUSHES];
    int32_t skin_override[CLUTTER_MAX_SKIN_TEXTURES];
    uint8_t skin_override_on;
    uint8_t randomize_anim_start;
};
OBJ_KIND_RECORD(clutter_object);

// What tests and tools may watch of a clutter's destruction: the explosion it plays (effect -1
// when the 100 ms limit holds it back) before its wreck is made; null watches nothing.
struct clutter_hooks {
    void (*explode)(const clutter_object* clutter, int32_t effect, const matrix3* orientation, float damage,
                    float damage_radius);
};
extern clutter_hooks Clutter_hooks;

extern clutter_type Clutter_types[CLUTTER_MAX_TYPES];
extern int32_t Clutter_type_count;

void clutter_init();
void clutter_level_reset();
// Reads "clutter.tbl" into the type table (the start-up's reader; tests call it on their own tables).
void clutter_read_table();

clutter_object* clutter_create(int32_t type_index, object_handle parent, const vector3* position,
                               const matrix3* orientation);
void clutter_do_frame(clutter_object* clutter);
void clutter_draw(clutter_object* clutter);
// The damage hook: the life lost (0 when the clutter ignores it).
float clutter_damage(clutter_object* clutter, float damage, int32_t damage_type);
// Contact response: 2 when the partner is immovable or gone, else 1.
int32_t clutter_contact(clutter_object* clutter);
void clutter_destroy(clutter_object* clutter);
// The life of the clutter's class: the cap of obj_add_life.
float clutter_max_life(const clutter_object* clutter);

// Look-ups.
int32_t clutter_find_type(const char* class_name);
clutter_object* clutter_from_handle(object_handle handle);
clutter_object* clutter_find_by_uid(int32_t uid);
clutter_object* clutter_find_by_type(int32_t type_index);
// The clutter list in creation order (null at the end) and its count.
clutter_object* clutter_list_first();
clutter_object* clutter_list_next(const clutter_object* clutter);
int32_t clutter_count();

// Skins and switches.
int32_t clutter_set_skin(clutter_object* clutter, const char* skin_name);
void clutter_toggle_skin(object_handle handle);
void clutter_play_use_sound(clutter_object* clutter);
bool clutter_is_switch(const clutter_object* clutter);
// Binds a destructible brush, destroyed with the clutter; false (with a console line) past 4.
bool clutter_bind_dest_brush(clutter_object* clutter, dest_brush_record* brush);

// The level reader's creation: class by name, the level uid and the placed skin.
clutter_object* clutter_create_from_level(const char* class_name, int32_t uid, const vector3* position,
                                          const matrix3* orientation, const char* skin);

// The class's use: kind, radius, use sound (-1 none) and whether the object's own use sound is
// playing.
int32_t clutter_use_kind(const clutter_object* clutter);
float clutter_use_radius(const clutter_object* clutter);
int32_t clutter_use_sound(const clutter_object* clutter);
bool clutter_use_sound_playing(const clutter_object* clutter);
