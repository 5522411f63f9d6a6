// Perception and alerts: the noise broadcast with its throttle, becoming alert, reactions to
// damage, use, sightings, corpses and EMP, and the squad, panic and sighting voice lines.
#include "entities/persona.h"
#include "entities/perception.h"

#include <cmath>

#include "core/random.h"
#include "core/timer.h"
#include "core/vector.h"
#include "entities/ai.h"
#include "entities/ai_seams.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/motion.h"
#include "entities/movemode.h"
#include "gameplay/foley.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "objects/corpse.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon.h"
#include "world/room.h"

// Turns noises, injuries, sightings, corpses and EMP blasts into changes of an entity's target,
// mode and voice lines. A handler filters out entities that must not react, stores the threat in
// ai_target, then either makes the entity flee or calls ai_become_alert, which picks between
// alarm, companion, waiting, cover and combat. Sightings also feed ai_alert_nearby, so one
// entity's discovery reaches others around it. The module's timers are shared by all entities and
// limit how often noises and certain lines get through, while timers inside an entity pace its own
// behaviour. ai_alert_statics_reset must run before a level's first events so that no throttle
// carries over.
float Ai_sighting_alert_scale = 20.0f;

namespace {

timestamp Sighting_line_timer;
timestamp Alert_throttle;
// Works as a pair with Alert_throttle: a noise passes if it is louder than this scale or if the
// throttle has run out.
float Alert_radius_scale;
timestamp Emp_voice_timer;
int32_t Emp_effect_sound = -1;
timestamp Grenade_line_timer;

constexpr float TWENTY_DEGREES = 0.34906587f;

// A timer that was never started counts as ready, so a first event is not held back.
bool due_or_unset(timestamp t) { return !timestamp_valid(t) || timestamp_elapsed(t); }
// Here a timer that was never started counts as not ready. Squad chatter relies on this to stay
// silent until ai_become_alert starts the leader's timer.
bool due(timestamp t) { return timestamp_valid(t) && timestamp_elapsed(t); }

bool oblivious(const entity* e) { return (e->ai_flags & AIF_OBLIVIOUS) != 0; }
bool cautious(const entity* e) { return e->ai.combat_style == COMBAT_STYLE_CAUTIOUS; }
bool has_class_flag(const entity* e, uint32_t flag) { return (entity_class_flags(e) & flag) != 0; }
bool room_active(const entity* e) { return e->head.room != nullptr && (e->head.room->flags & G_ROOM_DRAWN); }

bool line_blocked(const vector3* from, const vector3* to)
{
    collide_hit hit{};
    hit.fraction = 1.0f;
    return collide_line(from, to, 1, &hit);
}

// Says the persona line of the kind; its length in ms (0 when the entity has none).
int32_t say(entity* e, int32_t kind)
{
    const int32_t row = entity_persona_line(e, kind);
    if (row < 0) return 0;
    entity_say_row(e, row, true);
    // Seconds become milliseconds, so a 2.5 s line returns 2500. Callers add this to their pauses
    // so that the pause begins after the line has ended.
    return int32_t(entity_say_length(row) * 1000.0f);
}

void stop_idle_and_scripted(entity* e) { entity_stop_action(e); }

}  // namespace

void ai_alert_statics_reset()
{
    timestamp_set(Sighting_line_timer, 0);
    timestamp_set(Alert_throttle, 0);
    timestamp_set(Emp_voice_timer, 0);
    timestamp_set(Grenade_line_timer, 0);
    // With the scale at zero, the first noise of positive scale passes whatever the throttle says.
    Alert_radius_scale = 0.0f;
    // The index is looked up again on later resets only while it is still negative; once found it
    // is kept.
    if (Emp_effect_sound < 0) Emp_effect_sound = foley_find("EMP effect");
}

bool ai_grenade_line_due() { return due_or_unset(Grenade_line_timer); }
void ai_grenade_line_said() { timestamp_set(Grenade_line_timer, 30000); }

// Lets idle entities within earshot react to source. Distance is measured from point, but
// listeners target and approach the source, so the two may be far apart. With seen equal to 1,
// armed listeners may investigate and unarmed ones flee; with other values, path walkers merely
// pause.
void ai_alert_nearby(game_object* source, const vector3* point, float scale, uint8_t seen)
{
    // A louder noise breaks through at once and restarts the wait. After a noise of scale 20, one
    // of scale 10 within 750 ms is dropped, while one of scale 30 passes and becomes the new level
    // to beat.
    if (scale > Alert_radius_scale) {
        Alert_radius_scale = scale;
    } else if (due_or_unset(Alert_throttle)) {
        // The throttle holds the scale that got through, so an equal noise waits its 750 ms.
        Alert_radius_scale = scale;
    } else {
        return;
    }
    timestamp_set(Alert_throttle, 750);
    if (source == nullptr) return;
    const object_handle from = source->handle;
    for (entity* o = entity_ring_first(); o != nullptr; o = entity_ring_next(o)) {
        if (&o->head == source || (o->head.flags & OF_HIDDEN) || entity_is_dead(o)) continue;
        // Entities in any other mode, such as combat or flight, keep their present target.
        if (o->ai_mode != AI_WAIT && o->ai_mode != AI_WAYPOINTS) continue;
        if (oblivious(o) || !entity_is_sentient(o) || entity_is_turret(o) || entity_max_speed(o) <= 0.0f ||
            entity_is_companion(o) || o->head.team == 2 || !room_active(o) || o->ai_submode == 12)
            continue;
        // The scale is multiplied by the listener's own hearing: scale 20 with a hearing_range of
        // 1.5 gives a reach of 30, compared as 900 against the squared distance.
        const float reach = scale * o->ai.hearing_range;
        if (vector_distance_squared(point, &o->head.position) > reach * reach) continue;
        o->ai.alert_pos = source->position;
        o->ai_target = from;
        stop_idle_and_scripted(o);
        if (seen == 1 && entity_is_armed(o)) {
            vector3 d;
            vector_sub(&d, &source->position, &o->eye_position);
            vector_normalize_safe(&d);
            // view_cone is compared with the cosine of the angle off the line of sight, so a
            // smaller value means a wider view.
            const bool out_of_view = vector_dot(&d, &o->eye_orientation.forward) < o->view_cone;
            // Only a listener that cannot see the source walks to it. One with a clear view keeps
            // the target and alert position set above but does not move, and neither does a
            // cautious one of team 0.
            if ((out_of_view || line_blocked(&o->eye_position, &source->position)) &&
                !(cautious(o) && o->head.team == 0)) {
                o->ai.goto_pos = source->position;
                ai_set_mode(o, AI_GOTO_NOISE);
                ai_set_submode(o, 8, 0);
                timestamp_set(o->ai.submode_timer, 100);
            }
        } else if (seen == 1) {
            ai_flee_from(o, from, rand_float(10.0f, 20.0f));
        } else if (o->ai_mode == AI_WAYPOINTS) {
            ai_enter_wait(o);
            timestamp_set_random(o->ai.resume_path_timer, 5000, 8000);
        }
    }
}

// Expects ai_target to be set beforehand, since the target decides the outcome. The early exits
// are ordered: some leave before the gun is drawn, others only after the team has been alerted.
void ai_become_alert(entity* e)
{
    if (oblivious(e) || entity_is_dead(e)) return;
    game_object* target = obj_from_handle(e->ai_target);
    // A corpse cannot be fought, so the entity's AI is reset instead of entering combat.
    if (target != nullptr && target->type == OBJ_CORPSE) {
        ai_reset(e, 0);
        return;
    }
    // The alarm run is tried before the weapon test, so an unarmed entity can still raise the
    // alarm; if that fails, it leaves here without entering combat.
    if (e->ai_mode == AI_BERSERK || ai_run_to_alarm(e) || !entity_is_armed(e)) return;
    e->entity_flags4 &= ~EF4_CUSTOM_STANCE;
    if (e->ai_mode == AI_WATCH) {
        e->ai_submode = 5;
        return;
    }
    stop_idle_and_scripted(e);
    e->ai.forced_motion_state = -1;
    e->entity_flags4 &= ~EF4_WEAPON_ALWAYS_READY;
    if (entity_gun_holstered(e)) entity_draw_gun(e);
    if (has_class_flag(e, ECF_WALK) && !entity_is_falling(e)) entity_reset_movemode(e);
    if (!multi_game_active())
        for (entity* o = entity_ring_first(); o != nullptr; o = entity_ring_next(o))
            if (o != e && o->head.team == e->head.team && (o->ai_mode == AI_WAIT || o->ai_mode == AI_WAYPOINTS) &&
                !(o->head.flags & OF_HIDDEN))
                o->ai_flags |= AIF_TEAM_ALERTED;
    entity* leader = entity_from_handle(e->ai.squad_leader);
    // This must come before the switch to AI_COMBAT below: an entity with squad members but no
    // leader leads only if it was not already fighting. The chatter timer then makes the squad
    // line due in half a second.
    if (leader == nullptr && e->ai.squad_count > 0 && e->ai_mode != AI_COMBAT) leader = e;
    if (leader != nullptr) timestamp_set(leader->ai.squad_chatter_timer, 500);
    // Companions stop here and do not enter combat through this function. With no target, or with
    // the local player as target, the companion state is set up again.
    if (entity_is_companion(e)) {
        if (target == nullptr || (Local_player_entity != nullptr && target == &Local_player_entity->head))
            entity_make_companion(e);
        return;
    }
    if (target == nullptr) {
        ai_enter_wait(e);
        return;
    }
    // A target on the same team starts no fight, though the gun has been drawn and the team
    // flagged by now.
    if (target->team == e->head.team) return;
    if (e->ai_mode != AI_COMBAT) ai_set_mode(e, AI_COMBAT);
    if (e->ai_flags & AIF_HOLD_BEFORE_COVER) {
        timestamp_set(e->ai.cover_retry_timer, 4000);
        timestamp_set(e->ai.submode_timer, 4000);
    } else if (entity_is_companion(e) || has_class_flag(e, ECF_PROCESSED) || !ai_plan_cover_route(e)) {
        timestamp_set_random(e->ai.cover_retry_timer, 1000, 2000);
        timestamp_set(e->ai.submode_timer, 0);
    } else {
        ai_go_to_cover(e);
        return;
    }
    ai_set_submode(e, 2, 0);
}

// Chooses a reaction to an injury: berserk for a stuck satchel, flight for the unarmed or the
// unlucky, otherwise the attacker becomes the target and ai_become_alert takes over. The tests run
// from the most specific case to the general one.
void ai_on_damaged(entity* victim, object_handle attacker_handle, float, int32_t damage_type, int32_t satchel)
{
    const int32_t mode = victim->ai_mode;
    if (mode == AI_INACTIVE || mode == AI_LOOK_AT || mode == AI_SHOOT_AT || mode == AI_BERSERK) return;
    const bool humanoid = entity_is_humanoid(victim);
    const bool no_berserk = has_class_flag(victim, ECF_NO_BERSERK);
    if (mode == AI_RIDE) {
        if (satchel == 1) ai_go_berserk(victim, rand_float(5.0f, 10.0f), 0, 0);
        return;
    }
    if (!entity_is_sentient(victim) || oblivious(victim)) return;
    if (multi_game_active() && damage_type != 4) bot_on_damaged(victim, entity_from_handle(attacker_handle));
    // This comes before the attacker is resolved, so a satchel sends the victim berserk even when
    // its owner no longer exists.
    if (satchel == 1 && humanoid && !no_berserk) {
        ai_go_berserk(victim, rand_float(5.0f, 10.0f), 0, 0);
        return;
    }
    game_object* attacker = obj_from_handle(attacker_handle);
    if (attacker == nullptr || attacker == &victim->head) return;
    stop_idle_and_scripted(victim);
    entity_stop_speech(victim);
    const bool by_player =
        obj_get_player(attacker) != nullptr || (Local_player_entity != nullptr && attacker == &Local_player_entity->head);
    // Placed ahead of the team test, so an unarmed victim flees from a player even on its own
    // team.
    if (by_player && !entity_is_armed(victim)) {
        ai_flee_from(victim, attacker_handle, rand_float(60.0f, 120.0f));
        return;
    }
    if (attacker->team == victim->head.team) return;
    if (by_player && (victim->entity_flags & EF_FRIENDLY)) return;
    // An attacker riding in a host is replaced by the host, so the victim fights the vehicle or
    // gun and not its rider. The team tests above have already used the rider's own team.
    if (entity* rider = entity_from_handle(attacker_handle); rider != nullptr && entity_is_sentient(rider)) {
        if (game_object* host = obj_from_handle(rider->head.host)) attacker = host;
    }
    if (humanoid && damage_type != 4) {
        if (cautious(victim) && victim->ai_submode == 2) return;
        // One hit in four makes a humanoid that is not a companion flee briefly instead of
        // fighting back.
        if (zq2::rand() % 4 == 0 && !entity_is_companion(victim)) {
            ai_flee_from(victim, attacker->handle, rand_float(2.0f, 3.0f));
            return;
        }
    }
    victim->ai_target = attacker->handle;
    // A fleeing victim remembers the new attacker but keeps running.
    if (victim->ai_mode != AI_FLEE) ai_become_alert(victim);
}

void ai_on_used(entity* e, entity* user)
{
    if (!entity_is_humanoid(e) || (e->entity_flags2 & EF2_MUTE) || oblivious(e) || (e->entity_flags & EF_FRIENDLY))
        return;
    if (e->ai_mode != AI_WAIT && e->ai_mode != AI_WAYPOINTS && e->ai_mode != AI_FOLLOW_PLAYER) return;
    if (e->head.team == 0 || entity_is_speaking(e) || multi_game_active()) return;
    stop_idle_and_scripted(e);
    // Using such an entity toggles whether it follows, and no use line is spoken.
    if (e->entity_flags2 & EF2_CAN_FOLLOW) {
        if (entity_is_companion(e)) entity_stop_companion(e);
        else entity_make_companion(e);
        return;
    }
    const int32_t length = say(e, player_karma_is_good() ? LINE_USE_GOOD : LINE_USE_BAD);
    if (user != nullptr) {
        e->ai_target = user->head.handle;
        entity_turn_body_toward(e, &user->head.position);
    }
    if (e->ai_mode == AI_WAYPOINTS) {
        ai_enter_wait(e);
        // The walk resumes half a second after the line ends: a 2500 ms line gives 3000 ms, and a
        // missing line gives 500 ms.
        timestamp_set(e->ai.resume_path_timer, length + 500);
    }
}

int32_t ai_sighting_direction_line(const entity* e, const entity* target)
{
    vector3 d;
    vector_sub(&d, &target->head.position, &e->head.position);
    if (vector_length(&d) < 5.0f) return LINE_ALERT;
    const float a = vector_signed_horizontal_angle(&e->head.orientation.forward, &d);
    const float b = vector_signed_vertical_angle(&e->head.orientation.forward, &d, &e->head.orientation);
    if (std::fmax(std::fabs(a), std::fabs(b)) < TWENTY_DEGREES) return LINE_ALERT;
    // The larger deviation names the direction, and a tie goes to the vertical one. With a at -0.8
    // and b at 0.3 radians, the target is called out on the right.
    if (std::fabs(a) > std::fabs(b)) return a < 0.0f ? LINE_ALERT_RIGHT : LINE_ALERT_LEFT;
    return b < 0.0f ? LINE_ALERT_BELOW : LINE_ALERT_ABOVE;
}

// Looks for armed, living company on either side in the room of the speaker or of the target.
// Neither of the two counts as its own company, and other teams are ignored.
int32_t ai_sighting_group_line(const entity* e, const entity* target)
{
    bool ai_group = false, player_group = false;
    for (entity* o = entity_ring_first(); o != nullptr; o = entity_ring_next(o)) {
        if (o == e || o == target || (o->head.flags & OF_HIDDEN) || entity_is_dead(o) || !entity_is_armed(o)) continue;
        if (o->head.room == nullptr || (o->head.room != e->head.room && o->head.room != target->head.room)) continue;
        if (o->head.team == e->head.team) ai_group = true;
        else if (o->head.team == target->head.team) player_group = true;
    }
    if (ai_group) return player_group ? LINE_GROUP_VS_GROUP : LINE_GROUP_VS_SOLO;
    return player_group ? LINE_SOLO_VS_GROUP : LINE_SOLO_VS_SOLO;
}

void ai_on_target_sighted(entity* e, entity* target)
{
    if (!due_or_unset(Sighting_line_timer) || !entity_is_humanoid(e) || entity_is_dead(e)) return;
    if (Local_player_entity != nullptr && Local_player_entity->owner != nullptr &&
        player_host_mover_flag(Local_player_entity->owner))
        return;
    if (e->current_gun == nullptr || entity_is_in_vehicle(e) || (e->entity_flags2 & EF2_MUTE) || target == nullptr)
        return;
    // Of six equal rolls, one gives the plain line, one the direction and four the group line.
    const int32_t r = zq2::rand() % 6;
    const int32_t line = r == 0 ? LINE_ALERT : r == 1 ? ai_sighting_direction_line(e, target)
                                                      : ai_sighting_group_line(e, target);
    const int32_t length = say(e, line);
    // The noise spreads from the speaker but names the target as its source, so comrades near the
    // speaker go looking for the target.
    ai_alert_nearby(&target->head, &e->head.position, Ai_sighting_alert_scale, 1);
    timestamp_set(e->ai.refire_timer, 250);
    // The shared pause is 6000 to 9999 ms plus the line, so a 2000 ms line blocks further
    // sightings for 8000 to 11999 ms.
    timestamp_set(Sighting_line_timer, 6000 + zq2::rand() % 4000 + length);
}

void entity_emp_blast(const vector3* point, game_object* projectile)
{
    game_object* thrower = projectile != nullptr ? obj_from_handle(projectile->parent) : nullptr;
    const float blast = (projectile != nullptr ? proj_blast_radius(projectile) : 0.0f) + 1.0f;
    bool shouted = false;
    for (entity* o = entity_ring_first(); o != nullptr; o = entity_ring_next(o)) {
        const bool kamikaze = has_class_flag(o, ECF_KAMIKAZE);
        if (oblivious(o) || entity_is_player(o) || (o->head.flags & OF_HIDDEN)) continue;
        if ((!entity_is_humanoid(o) && !kamikaze) || o->ai_mode == AI_FLEE || o->ai_mode == AI_INACTIVE) continue;
        if (thrower != nullptr && &o->head == thrower) continue;
        // The entity's radius is taken off, so touching the blast with its edge is enough. With a
        // blast of 5, an entity of radius 1 is caught up to a distance of 6.
        if (vector_distance(point, &o->head.position) - o->head.radius > blast) continue;
        if (kamikaze && thrower != nullptr) {
            o->ai_target = thrower->handle;
            ai_become_alert(o);
            continue;
        }
        // Holds back the flight line of ai_panic_lines, which would otherwise cut off the grenade
        // warning.
        timestamp_set(o->ai.panic_line_timer, 3000);
        const bool enemy_thrower = thrower != nullptr && thrower->team != o->head.team;
        if (enemy_thrower) o->ai.alert_pos = thrower->position;
        const object_handle from = enemy_thrower ? thrower->handle : projectile != nullptr ? projectile->handle : -1;
        ai_flee_from(o, from, 3.0f);
        if (cautious(o)) continue;
        timestamp_set(o->ai.grenade_react_timer, 3000);
        if (!multi_game_active() && due_or_unset(Emp_voice_timer) && !shouted && enemy_thrower &&
            projectile != nullptr && o->head.room == projectile->room) {
            say(o, LINE_GRENADE_ALERT);
            shouted = true;
        }
    }
    // Started after the loop; the shouted flag keeps the warning to one voice per blast.
    if (shouted) timestamp_set(Emp_voice_timer, 30000);
}

void entity_apply_emp(entity* e)
{
    if (has_class_flag(e, ECF_EMP_KILLS)) {
        e->head.life = -1.0f;
        return;
    }
    const bool invulnerable = (e->head.flags & OF_INVULNERABLE) != 0;
    if ((e->entity_flags & EF_FRIENDLY) && e->current_gun != nullptr && invulnerable) return;
    if (player* p = e->owner) {
        if (invulnerable) return;
        if (multi_game_active() && entity_powerup_active(e, 2)) return;
        timestamp_set(p->emp_time, multi_game_active() && entity_powerup_active(e, 3) ? 2272 : 5000);
        if (Emp_effect_sound >= 0) foley_play_on_object(Emp_effect_sound, &e->head);
        return;
    }
    if (entity_has_action_anim(e, EA_EMP_FLINCH)) {
        // The request holds for this one flinch; setting it back to -1 keeps later flinches from
        // using the EMP animation.
        e->ai.requested_flinch = EA_EMP_FLINCH;
        entity_flinch(e);
        e->ai.requested_flinch = -1;
        return;
    }
    if (entity_is_turret(e) && !(e->entity_flags4 & EF4_NO_FLINCH)) {
        entity_stop_firing(e);
        e->entity_flags2 |= EF2_FLINCHING;
        timestamp_set(e->ai.flinch_timer, 5000);
        ai_set_mode(e, AI_INACTIVE);
    }
}

void ai_check_corpses(entity* e)
{
    if (oblivious(e) || Local_player_entity == nullptr || !(Local_player_entity->ai_flags & AIF_CORPSE_ALERT)) return;
    if (!due_or_unset(e->ai.corpse_check_timer)) return;
    // Restarted before the mode test and the scan, so an entity walks the corpse list at most once
    // per 200 ms.
    timestamp_set(e->ai.corpse_check_timer, 200);
    if (e->ai_mode == AI_INACTIVE || e->ai_mode == AI_FLEE || e->ai_mode == AI_ALARM) return;
    for (corpse_object* c = corpse_list_first(); c != nullptr; c = corpse_list_next(c)) {
        if (vector_approx_distance(&e->head.position, &c->head.position) > 40.0f) continue;
        if (!entity_can_aim_at(e, &c->head.position) || line_blocked(&e->eye_position, &c->head.position)) continue;
        if (entity_is_armed(e) || (e->ai_flags & AIF_ALERT_ON_CORPSE)) {
            // The local player becomes the target, whoever caused the death. The corpse itself
            // would not do, because ai_become_alert resets an entity whose target is a corpse.
            e->ai_target = Local_player_entity->head.handle;
            ai_become_alert(e);
        } else {
            ai_flee_from(e, Local_player_entity->head.handle, rand_float(60.0f, 120.0f));
        }
        return;
    }
}

void ai_corpse_check(entity* e) { ai_check_corpses(e); }

void ai_squad_chatter(entity* e)
{
    if (!due(e->ai.squad_chatter_timer)) return;
    int32_t kept = 0, advancing = 0, retreating = 0;
    game_object* target = obj_from_handle(e->ai_target);
    for (int32_t i = 0; i < e->ai.squad_count; ++i) {
        entity* m = entity_from_handle(e->ai.squad[i]);
        if (m == nullptr) continue;
        // Closes gaps in place: members A, gone, C become A, C with a count of 2. kept never
        // exceeds i, so no unread slot is overwritten. Hidden members stay in the squad but are
        // not counted as moving.
        e->ai.squad[kept++] = e->ai.squad[i];
        if (m->head.flags & OF_HIDDEN) continue;
        const bool combat = m->ai_mode == AI_COMBAT;
        if (m->ai_mode == AI_FLEE || (combat && m->ai_submode == 11)) {
            ++retreating;
        } else if (combat && m->ai_submode == 1) {
            ++advancing;
        } else if (combat && m->ai_submode == 9 && target != nullptr) {
            const float now = vector_distance(&m->head.position, &target->position);
            const float there = vector_distance(&m->ai.goto_pos, &target->position);
            // A member in submode 9 is judged by its destination: moving from 30 to 20 units from
            // the target is an advance, while an equal or greater distance is a retreat.
            if (there < now) ++advancing;
            else ++retreating;
        }
    }
    e->ai.squad_count = kept;
    int32_t line;
    if (kept == 1) line = retreating > 0 ? LINE_TEAMMATE_RETREAT : LINE_TEAMMATE_ADVANCE;
    else line = retreating > advancing ? LINE_TEAM_RETREAT : LINE_TEAM_ADVANCE;
    const int32_t length = say(e, line);
    timestamp_set_random(e->ai.squad_chatter_timer, length + 3000, length + 5000);
}

void ai_panic_lines(entity* e)
{
    const int32_t mode = e->ai_mode;
    if (mode != AI_BERSERK && mode != AI_FLEE) return;
    // An unarmed entity that has stopped running stays quiet.
    if (mode == AI_FLEE && e->current_gun == nullptr && vector_length(&e->head.physics.velocity) <= 0.1f) return;
    if (!entity_is_humanoid(e) || entity_is_dead(e) || !due_or_unset(e->ai.panic_line_timer)) return;
    int32_t line = mode == AI_BERSERK ? LINE_PANIC : LINE_FLEE;
    if ((e->entity_flags4 & EF4_SATCHEL_STUCK) && zq2::rand() % 3 == 0) line = LINE_BOMB;
    entity_stop_speech(e);
    const int32_t length = say(e, line);
    // A berserk entity shouts again as soon as its line ends. A length of 100 ms or less is
    // treated as no line and waits 3000 ms, which avoids a new attempt on nearly each call.
    if (mode == AI_BERSERK) timestamp_set(e->ai.panic_line_timer, length <= 100 ? 3000 : length);
    else timestamp_set(e->ai.panic_line_timer, 10000 + zq2::rand() % 3000 + length);
}

void ai_face_threat_or_cower(entity* e)
{
    if (entity_is_armed(e)) {
        game_object* t = obj_from_handle(e->ai_target);
        if (t != nullptr && t->type == OBJ_WEAPON) {
            game_object* owner = obj_from_handle(t->parent);
            // An enemy projectile is swapped for whoever fired it, so the alert below is aimed at
            // the shooter.
            if (owner != nullptr && owner->team != e->head.team) e->ai_target = owner->handle;
        }
        ai_become_alert(e);
    } else if (entity_is_humanoid(e)) {
        e->head.physics.rot_velocity = {0, 0, 0};
    }
}
