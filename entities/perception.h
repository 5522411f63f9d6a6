// Perception and alerts: noises, damage, sightings, corpses, EMP, use, and the voice lines that
// go with them. ai_become_alert is the one way into combat. Main thread only; the module's
// throttles run on the game clock and are reset at level start.
#pragma once

#include <cstdint>

#include "objects/object.h"

struct entity;
struct vector3;

void ai_alert_nearby(game_object* source, const vector3* point, float scale, uint8_t seen);
void ai_become_alert(entity* e);
void ai_on_damaged(entity* victim, object_handle attacker, float direction, int32_t damage_type, int32_t satchel);
void ai_on_used(entity* e, entity* user);
void ai_on_target_sighted(entity* e, entity* target);
void entity_emp_blast(const vector3* point, game_object* projectile);
void entity_apply_emp(entity* e);
void ai_check_corpses(entity* e);
void ai_squad_chatter(entity* e);
void ai_panic_lines(entity* e);
void ai_face_threat_or_cower(entity* e);
void ai_alert_statics_reset();
// The voice-line kinds of personas.tbl used here, by the order of their keywords.
enum : int32_t {
    LINE_ALERT = 0,
    LINE_FLEE = 2,
    LINE_USE_GOOD = 3,
    LINE_USE_BAD = 4,
    LINE_SOLO_VS_SOLO = 6,
    LINE_GROUP_VS_SOLO = 7,
    LINE_SOLO_VS_GROUP = 8,
    LINE_GROUP_VS_GROUP = 9,
    LINE_THROW_GRENADE = 27,
    LINE_PANIC = 13,
    LINE_BOMB = 14,
    LINE_ALERT_ABOVE = 18,
    LINE_ALERT_BELOW = 19,
    LINE_ALERT_RIGHT = 20,
    LINE_ALERT_LEFT = 21,
    LINE_TEAMMATE_ADVANCE = 22,
    LINE_TEAMMATE_RETREAT = 23,
    LINE_TEAM_ADVANCE = 24,
    LINE_TEAM_RETREAT = 25,
    LINE_GRENADE_ALERT = 28,
};
// The sighting line an entity would say of its target (by angle, or by the groups in view).
int32_t ai_sighting_direction_line(const entity* e, const entity* target);
int32_t ai_sighting_group_line(const entity* e, const entity* target);
// One "$Throw Grenade:" line every 30 s across all entities.
bool ai_grenade_line_due();
void ai_grenade_line_said();
// The standard alert scale of a sighting.
extern float Ai_sighting_alert_scale;
