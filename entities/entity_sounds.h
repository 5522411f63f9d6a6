// The sounds an entity makes: the sound sets of entity_sounds.tbl (footsteps, landings, jump,
// squash and impact death by ground material), the fixed rows found at start-up, third- and
// first-person footsteps, and the vehicle fly, engine, rev and hit sounds. Main thread only.
#pragma once

#include <cstdint>

#include "gameplay/foley.h"

struct entity;

struct entity_sound_set {
    char name[16];
    int32_t footsteps[FOLEY_MATERIAL_COUNT];  // by ground material; slot 3 while wading
    int32_t climb_footstep;
    int32_t unused[2];
    int32_t crawl_footstep;
    int32_t landings[FOLEY_MATERIAL_COUNT];
    int32_t impact_death;
    int32_t jump;
    int32_t squash;
};

extern entity_sound_set* Entity_sound_sets;
extern int32_t Entity_sound_set_count;

// The fixed rows looked up after the table is read (-1 when absent).
struct entity_fixed_rows {
    int32_t sub_hit, tank_hit, grab_fence, swim_surface, swim_underwater, electric_damage, broken_glass_footstep;
};
extern entity_fixed_rows Entity_fixed_rows;

// The set of the index, null outside the table.
entity_sound_set* entity_sound_set_of(int32_t index);

// The frame's sound steps of one entity.
void entity_update_fly_sound(entity* e);
void entity_update_engine_sound(entity* e);
void entity_update_engine_rev(entity* e);
void entity_first_person_footsteps(entity* e);

// The first-person step state (walked and climbed distance, pan), reset at level start (tests).
void entity_footsteps_reset();
