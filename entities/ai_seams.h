// What entity damage, targeting and the AI frame ask of the entity Parts built elsewhere
// (voice, weapon posture, reactions, props, fleeing, bots); stand-ins until those land.
#pragma once

#include <cstdint>

#include "entities/ai_cover.h"
#include "entities/bot.h"
#include "entities/ai_flee.h"
#include "entities/combat.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "objects/object.h"

struct entity;

void entity_voice_hurt(entity* e);
void entity_raise_weapon(entity* e);
// The length in seconds of a voice row: its longest sound (the persona lines are entities/persona.h's).
float entity_say_length(int32_t row);
// The alarm run of the later modes (false: none taken).
bool ai_run_to_alarm(entity* e);
// Walking to a heard noise (mode 5).
void ai_goto_noise_think(entity* e);
// Knocks the prop at the body prop point off as debris flying from where it sat (a head shot
// sends it up and toward the local player's view; "Head" marks the helmet off); false when none
// sits there.
bool entity_knock_off_prop(entity* e, int32_t prop_point, bool head_shot);
int32_t entity_prop_point_by_name(const char* name);  // the body prop point's index, -1 when unknown
void entity_hit_flash(entity* e, int32_t kind);
// The mech's low-life warning as a 2D sound (0 "Mech Damage Low", 1 "Mech Damage Hi", 2 "Mech
// Damage Critical"); nothing when the tables lack the row.
void mech_play_warning(entity* e, int32_t level);
void entity_play_squash_sound(entity* e);
// A custom animation plays (its handle is set).
bool entity_custom_animation_playing(const entity* e);
int32_t entity_alarm_event(const entity* e);  // -1 none
bool entity_weapon_ready(const entity* e);
// Path following: a route to the point (range below 0: no limit, 0: the point itself must be
// reachable, above 0: the nearest reachable point within range); the movement step along it.
bool ai_move_to_point(entity* e, const vector3* point, float range);
// Re-planning at a route point of the modes other issues build: a route to the waypoint being
// followed, and the bots' own; false ends the movement step.
bool ai_route_to_waypoint(entity* e);
int32_t ai_move_step(entity* e, int32_t flag = 0);
void ai_release_nav_node(entity* e);
// The handlers of the modes built by the combat, scripted and bot Parts.
void ai_mode_handler(entity* e, int32_t mode);
void ai_path_finished_handler(entity* e, int32_t mode);
void entity_update_posture(entity* e);
void ai_corpse_check(entity* e);
void entity_idle_fidget(entity* e);
void entity_update_bending(entity* e);
// The motion state (current or next) and a running action.
bool entity_in_motion_state(const entity* e, int32_t state);
bool entity_action_playing(const entity* e, int32_t action);
// A crouch transition (actions 28 to 30) starting or ending while a motion blend runs: the blend's
// elapsed time and duration in seconds, and whether the new action crouches.
struct entity_crouch_blend_state {
    bool running;
    float elapsed, duration;
    bool toward_crouch;
};
// A motion-state blend into or out of the crouch states 28-30; false when none runs.
bool entity_crouch_blend(const entity* e, entity_crouch_blend_state* out);
// Ends a playing idle action.
void entity_stop_idle_action(entity* e);
bool entity_follow_named_path(entity* e);
