// What the tank, the helicopter turret and the first-person turret share: the hull clutter that
// carries a vehicle gun's health, its read-out fraction, and the third-person model through which
// an AI owner fires the turret guns. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "objects/object.h"

struct entity;
struct gun;
struct k3d_mesh;
struct player;

// The owner entity of the gun, null when it is gone; the player of that entity when it has one.
entity* vehicle_gun_owner(const gun* g);
player* vehicle_gun_player(const gun* g);
// The rounds of an ammunition type the gun's owner carries (0 without an owner), and a change
// to them kept between 0 and max.
int32_t vehicle_gun_rounds(const gun* g, int32_t ammo_type);
void vehicle_gun_add_rounds(const gun* g, int32_t ammo_type, int32_t count, int32_t max);

// While the owner's player mans the gun, its view follows the turret aim: the view pitch is the
// turret pitch, the view heading minus the turret yaw (the yaw turns against the look input).
void vehicle_gun_aim_view(entity* owner);

// The first clutter object of the type in the level (-1 none); a hull life other than -1.0
// becomes its life.
object_handle vehicle_hull_attach(int32_t clutter_type, float hull_life);
// Whether a hull that was attached is gone: no longer resolving, or flagged deleted.
bool vehicle_hull_gone(object_handle hull);
// The read-out fraction of a hull life (a full hull has life 7500), the life taken as at least 1;
// single precision, so that a full hull reads exactly 100.
float vehicle_hull_fraction(float life);
// The percentage shown for the fraction, at least 1.
int32_t vehicle_hull_percent(float fraction);

// The third-person model "wep_pistol.zqm" with its "muzzle_1" and "grip_1" tags, loaded on demand
// and released at level start.
k3d_mesh* vehicle_pistol_model_load();
void vehicle_pistol_model_release();
bool vehicle_pistol_tag(const char* name, vector3* position, matrix3* orientation);
// An AI owner's muzzle: its primary prop point in world space (character instance, else static
// mesh) combined with the third-person model's "muzzle_1"; false when the owner has neither.
bool vehicle_ai_muzzle(entity* owner, int32_t prop_point, vector3* position, matrix3* orientation);
// A shot direction within the cone (cosine) of the forward row, as an orientation.
void vehicle_spread(const matrix3* aim, float cone_cosine, matrix3* out);
// A sound set row played 2D at full volume unless its instance still plays; the instance.
int32_t vehicle_loop_sound(int32_t row, int32_t instance);
void vehicle_stop_sound(int32_t* instance);

struct fpgun;
// The four-barrel turret models of the helicopter and the ground turret: their tags and what one
// draw needs.
struct turret_view {
    int32_t muzzle_tags[4] = {-1, -1, -1, -1};  // "muzzle_1" .. "muzzle_4"
    int32_t pivot_tag = -1;
    vector3 offset = {0, 0, 0};                    // from the eye, in view space
    vector3 angles = {0, 0, 0};                    // pitch, bank, heading of the model
    float flash_size = 0.1f;
};
void turret_view_find_tags(fpgun* g, turret_view* v);
// The model's angles; a set leaves an angle given as the largest float as it is, a get skips
// null outputs.
void turret_view_set_angles(turret_view* v, float pitch, float bank, float heading);
void turret_view_get_angles(const turret_view* v, float* pitch, float* bank, float* heading);
// The model at the eye plus the view offset, turned by the view angles about its "pivot_1" tag,
// under a 3D view of the field of view. While firing, the barrel whose animation trigger
// "fire_barrel_N" has just passed gets the muzzle effect and a sprite flash. Nothing without a
// model, put away, or drawing while the "draw" animation is still pending.
void turret_view_draw(fpgun* g, turret_view* v, const vector3* eye, const matrix3* view, float fov,
                      object_handle* flash_effect);
// One turret shot's start and aim: a player's from the eye (false unless the owner is a player
// entity while the model is shown), an AI owner's from its prop point through the third-person
// model; the aim spread within the player's or the AI cone, straight for an owner that never
// misses.
bool turret_shot_start(fpgun* g, entity* owner, float player_cone, float ai_cone, vector3* start, matrix3* aim);
