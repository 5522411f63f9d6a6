// Damage dispatch and use interactions: what the contact tests ask of an object's use.
#pragma once

#include <cstdint>

struct game_object;

enum : int32_t {
    OBJ_USE_VEHICLE = 1,
    OBJ_USE_TURRET = 4,
};

// How the object is used (0 not at all).
int32_t obj_get_use_kind(const game_object* obj);

struct parse_state;
// The optional "$Use:" of a class record; without it kind and radius stay as they are.
void obj_read_use_token(parse_state* p, int32_t* kind, float* radius);

struct collide_hit;
// The one way damage reaches an object; the damage the kind reports as done.
float obj_apply_damage(int32_t target, float damage, int32_t source, int32_t type, const collide_hit* hit,
                       int32_t part);

struct g_room;
struct vector3;
// Damage to every object, destructible brush and glass face within the radius of the centre.
void obj_blast_damage(g_room* room, const vector3* centre, float damage, float radius, int32_t source, int32_t type);
