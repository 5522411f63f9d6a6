// Projectile classes: the four class pools and the ring of live projectiles. A projectile record
// carries its object head; the object core reaches one from the other through proj_head and
// proj_from_head. Main thread only; its start-up runs once, from the one-time initialisation.
#pragma once

#include <cstdint>

struct projectile;
struct game_object;

void proj_init();

// A record of the class kind (0-3) from its pool, linked into the ring; null when full.
projectile* proj_alloc(int32_t kind);
// Unlinks the record from the ring and gives it back to its pool.
void proj_free(projectile* proj);
// The destroy hook of OBJ_WEAPON.
void proj_destroy(projectile* proj);
game_object* proj_head(projectile* proj);
projectile* proj_from_head(game_object* head);
// A carve or a shattered mover brush took away what lay near the projectile.
void proj_support_removed(projectile* proj);

struct vector3;
// What the collision pairs and the object frame ask of a projectile: its class kind (1 weapon
// projectile, 2 satchel), whether it is swept, the weapon projectile's sphere-contact switch and
// state, its direction, and the class's frame, late frame and contact operations.
int32_t proj_kind(const projectile* proj);
bool proj_is_swept(const projectile* proj);
bool proj_sphere_contact(const projectile* proj);
int32_t proj_state(const projectile* proj);
void proj_direction(const projectile* proj, vector3* out);
void proj_frame(projectile* proj);
void proj_late_frame(projectile* proj);
int32_t proj_contact(projectile* proj);

// The class's render operation.
void proj_render(projectile* proj);
struct collide_hit;
// The class's take-damage operation.
void proj_take_damage(projectile* proj, float damage, int32_t source, int32_t type, const collide_hit* hit);

struct g_room;
struct matrix3;
// A projectile of the class kind at the pose, with the parent; null when its pool is full.
projectile* proj_create(int32_t kind, g_room* room, int32_t parent, const vector3* position, const matrix3* orientation);
// The weapon projectile's kind, and its explosion (damage, radius, mode).
void wproj_set_kind(projectile* proj, int32_t kind);
void wproj_explode(projectile* proj, float damage, float radius, int32_t mode);
