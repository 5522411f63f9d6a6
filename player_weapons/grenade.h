// Thrown grenades: the four kinds an entity throws with its off hand while it keeps its gun, the
// decision whether it may throw now, the timed throw with its first-person arms, and the grenade
// read-out of the multiplayer HUD. The thrown grenade is a satchel charge or a weapon projectile.
// Main thread only; grenade_init runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "objects/object.h"

constexpr int32_t GRENADE_KIND_COUNT = 4;

// A kind: its items.tbl class, HUD bitmap, arm animation, projectile class, weapon projectile kind
// (-1 for the satchel) and whether the throw is aimed higher.
struct grenade_kind {
    const char* item_class;
    const char* bitmap;
    const char* arm_anim;
    int32_t projectile_class;
    int32_t wproj_kind;
    bool raised;
};
extern const grenade_kind Grenade_kinds[GRENADE_KIND_COUNT];

// The throw state of an entity, kept beside its record by object slot: the start, release and
// launch timers, the item being thrown (-1 none), the kind its AI throws, and the AI's hold on its
// gun while the arm swings.
struct grenade_throw_state {
    object_handle owner = OBJ_HANDLE_NONE;
    timestamp start, release, launch, fire_block;
    int32_t item = -1;
    int32_t ai_kind = 1;
    int32_t kind = -1;  // of the throw under way, -1 none
};

struct entity;
struct player;

void grenade_init();
// The throw state of the entity (fresh for an entity new in its slot).
grenade_throw_state* grenade_state(entity* e);
// 0 when a throw has been started, -1 when refused (a player hears the refusal sound).
int32_t grenade_pick_for_throw(entity* e);
// Advances a started throw; every frame from the entity frame.
int32_t grenade_throw(entity* e);
// The kind the entity's AI throws (0-3; anything else refuses its throws).
void grenade_set_ai_choice(entity* e, int32_t kind);
// The AI fires no gun while its throwing arm swings.
bool grenade_fire_blocked(entity* e);
// The selected grenade's count and HUD bitmap (0 and -1 when none or in a vehicle).
void grenade_get_choice(player* p, int32_t* count, int32_t* bitmap);
void grenade_draw_hud(player* p);
int32_t grenade_render_offhand_arm(player* p, entity* e);
// The kind (0-3) of an item type, -1 when it is no grenade.
int32_t grenade_kind_of_item(int32_t item_type);
// The aim raise of a throw at that pitch (radians, positive down).
float grenade_pitch_raise(float pitch);
