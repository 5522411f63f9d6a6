// The end of an entity: the death step, the dying frames, the corpse, explosion or gibs it leaves;
// blood hits, splats and the pools under corpses; and burning, a ring of nine slots whose fire
// spreads between entities and passes to corpses. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "objects/object.h"

struct entity;
struct g_room;

constexpr int32_t ENTITY_BURN_SLOTS = 9;
constexpr int32_t BLOOD_POOL_SLOTS = 8;
constexpr int32_t ENTITY_BLOOD_HIT_THROTTLE_MS = 250;

// Loads the gore and burning resources (bitmaps, effect rows, sound sets, gib meshes).
void entity_gore_init();

void entity_die(entity* e);
void entity_death_reactions(entity* e, bool attackers_side);
void entity_dying_frame(entity* e);
void entity_finish_death(entity* e);
void entity_explode(entity* e);
void entity_play_death_anim(entity* e);
bool entity_death_anim_done(entity* e);
void entity_gib(entity* e, bool with_splash);
// Where the death drop rests: the floor below the entity within its path clearance; false over a pit.
bool entity_death_drop_point(const entity* e, vector3* out, vector3* normal);

// Blood.
extern uint8_t Blood_on;  // the blood setting
extern int32_t Entity_blood_hit_decals;  // blood hit decals asked for since start-up
bool entity_gore_reduced();
void entity_spawn_blood_hit(int32_t kind, const vector3* origin, const vector3* hit_point, entity* e,
                            const vector3* direction);
void entity_spawn_blood_splat(entity* e, const vector3* point, const matrix3* orientation);
void entity_spawn_blood_pool(entity* e);
void blood_decals_age();
void blood_pools_reset();
void blood_pools_draw_room(g_room* room);
// The blood hit's decal class of a damage kind (0..3).
int32_t entity_blood_hit_class(int32_t kind);

struct blood_pool {
    float age, duration, size, growth;
    vector3 position;
    matrix3 orientation;
    g_room* room;
    uint8_t colour[3];
    blood_pool* next;
};
// The active pools, newest first (tests and drawing read them).
const blood_pool* blood_pools_active();
int32_t blood_pools_active_count();
// The quad's half size now: it grows as a quarter sine over the duration, then holds.
float blood_pool_extent(const blood_pool* pool);

// Burning.
struct entity_burn_slot {
    object_handle body;  // entity or corpse, -1 free
    object_handle attacker;
    object_handle left_leg, right_leg, torso;
    int32_t loop_sound;
};
extern entity_burn_slot Entity_burn_slots[ENTITY_BURN_SLOTS];
extern int32_t Entity_burn_free_index;  // -1 when no slot is free
struct entity_burn_constants {
    float burn_damage;      // per second
    float ignite_damage;    // per second
    float spread_distance_squared;
};
extern entity_burn_constants Entity_burn;
void entity_burning_level_init();
bool entity_ignite(entity* e, entity* attacker);
void entity_update_burning();
void entity_burning_to_corpse(object_handle entity_handle, object_handle corpse_handle);
int32_t entity_burn_slot_of(object_handle body);  // -1 when it does not burn in a slot

// What the death step asks of later AI work; stand-ins until they land.
void ai_dismount(entity* e);
// The head and both spine bones go back to the animation.
void entity_release_bones(entity* e);
// The effect services the death step uses; stand-ins in their owners' folders.
void effect_reattach(object_handle effect, object_handle old_host, object_handle new_host, int32_t host_point);
