// Damage dispatch, blast damage and use interactions: every kind of damage reaches an object
// through obj_apply_damage (immunity, skill scales, the attacker's factor, then the kind's own
// hook); blasts reach objects, destructible brushes and glass in range; the "$Use:" of classes
// and the search for what a player's entity can use now. Main thread only.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct game_object;
struct g_room;
struct entity;
struct parse_state;
struct collide_hit;

// Use kinds ("$Use:" words; triggers and projectiles have kinds of their own).
enum : int32_t {
    OBJ_USE_NONE = 0,
    OBJ_USE_VEHICLE = 1,
    OBJ_USE_SWITCH = 2,
    OBJ_USE_COMMAND = 3,
    OBJ_USE_TURRET = 4,
    OBJ_USE_MONITOR = 5,
    OBJ_USE_MEDIC = 6,
    OBJ_USE_TRIGGER = 7,
    OBJ_USE_PROJECTILE = 8,
    OBJ_USE_AI_RESPONSE = 9,  // found by distance alone
    OBJ_USE_PLAY_SOUND = 10,
};

// Damage types the dispatcher itself tells apart.
enum : int32_t {
    OBJ_DAMAGE_IMPACT = 9,  // hard landings and collisions
};

// How the object is used (0 not at all).
int32_t obj_get_use_kind(const game_object* obj);

// The optional "$Use:" of a class record; without it kind and radius stay as they are.
void obj_read_use_token(parse_state* p, int32_t* kind, float* radius);

// The one way damage reaches an object; the damage the kind reports as done (entities), else 0.
float obj_apply_damage(int32_t target, float damage, int32_t source, int32_t type, const collide_hit* hit,
                       int32_t part);

// A blast in the room (its room list of the level, at most 32 rooms around the centre): objects,
// destructible brushes and glass in range. Nothing at all for damage ≤ 0 or radius ≤ 0.1.
void obj_blast_damage(g_room* room, const vector3* centre, float damage, float radius, int32_t source,
                      int32_t type);
constexpr int32_t OBJ_BLAST_MAX_ROOMS = 32;
// The death direction a blast gives an entity (4 forward, 5 backward, 6 right, 7 left).
int32_t obj_blast_death_direction(const entity* e, const vector3* centre, const game_object* source);

// What the player's entity would use now; null when nothing. use_point gets the winning entity
// use point, -1 for a character found by distance, and stays as it was for triggers and clutter.
game_object* obj_find_usable(entity* searcher, int32_t* use_point);

// The multiplayer damage scale of the skill level (0.25, 0.45, 0.8).
float obj_multiplayer_damage_scale(int32_t skill);
