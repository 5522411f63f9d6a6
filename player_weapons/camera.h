// Player cameras: four slots, one per local player, outside the object pools. Each frame the
// mode of a slot decides where it is: at its entity's eye, behind it, flown freely, at the
// cut-scene shot, at the dropped fixed camera or circling a centre. A camera has a position,
// orientation and room but no handle and no room-ring membership. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"
#include "objects/object.h"
#include "player_weapons/player_controls.h"

constexpr int32_t CAMERA_SLOTS = 4;

enum camera_mode : int32_t {
    CAMERA_FIRST_PERSON = 0,
    CAMERA_THIRD_PERSON = 1,
    CAMERA_FREELOOK = 2,
    CAMERA_NONE = 3,
    CAMERA_FREE = 4,
    CAMERA_CUTSCENE = 5,
    CAMERA_FIXED = 6,
    CAMERA_ORBIT = 7,
};

// The head's host fields serve the camera: host = the entity followed, host offset position and
// orientation = the third-person placement in the entity's eye frame.
struct player_camera {
    game_object head;
    player* owner;  // null: slot free
    int32_t mode;
    move_controls controls;
    float move_time_constant;
    float turn_time_constant;
    vector3 velocity;
    vector3 target_velocity;
    vector3 max_speed;
    vector3 turn_rates;
    vector3 target_turn_rates;
    vector3 turn_speed;
    vector3 angles;  // pitch, heading, bank
    // Shake and kick of the view, kept with the camera: they belong to the view, not the body.
    float shake_amplitude;
    float shake_seconds;
    timestamp shake_end;
    float kick_angle;  // radians
    float kick_duration_ms;
    timestamp kick_end;
};

extern player_camera Camera_slots[CAMERA_SLOTS];

void camera_init_all();
// The slot 0-3 taken, or -1 when the player already has one or all four are taken (the
// player then keeps a null camera, which every caller tolerates).
int32_t camera_attach_player(player* p);
void camera_detach(player_camera* cam);
bool camera_slot_in_use(int32_t slot);
void camera_do_frame();
void camera_update(player_camera* cam);
void camera_reset_all_first_person();
int32_t camera_get_mode(const player_camera* cam);
object_handle camera_get_target(const player_camera* cam);
vector3* camera_get_pos(const player_camera* cam, vector3* out);
matrix3* camera_get_orient(const player_camera* cam, matrix3* out);
void camera_set_pos(player_camera* cam, const vector3* position);
void camera_set_orient(player_camera* cam, const matrix3* orientation);
g_room* camera_get_room(const player_camera* cam);
void camera_relink(player_camera* cam);
void camera_release_target(player_camera* cam);
bool camera_set_first_person(player_camera* cam);
bool camera_set_third_person(player_camera* cam);
bool camera_set_freelook(player_camera* cam);
bool camera_set_cutscene(player_camera* cam);
bool camera_set_fixed(player_camera* cam);
bool camera_set_orbit(player_camera* cam);
void camera_shake(player_camera* cam, float amplitude, float seconds);
void camera_kick(player_camera* cam, float degrees, float seconds);
// The kick's pitch angle h of the way from its end (1 at its start, 0 at its end).
float camera_kick_angle(float kick_angle, float h);

// The dropped fixed camera and the orbit centre.
extern vector3 Camera_fixed_position;
extern matrix3 Camera_fixed_orientation;
extern vector3 Camera_orbit_centre;

// The camera position of the main player's camera; false without one.
bool camera_main_position(vector3* out);
