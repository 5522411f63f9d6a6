// Hostility, the target search with its alternating line tests, visibility upkeep, aim points
// and the eye and body turns.
#include <chrono>
#include <cmath>

#include "core/matrix.h"
#include "core/random.h"
#include "core/timer.h"
#include "core/vector.h"
#include "entities/ai.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "entities/persona.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "core/strings.h"
#include "multiplayer/combatant.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon.h"

int32_t Ai_target_line_tests;
// Holds nanoseconds of steady_clock time, whatever the name says, summed over the searches since
// the last reset.
int64_t Ai_target_search_cycles;

namespace {

// The row is the team of the one looking, the column that of the other. The table is not
// symmetric: team 3 is hostile to team 1, but team 1 is hostile to nobody. Team 3 is also hostile
// to its own members.
constexpr bool HOSTILE[4][4] = {
    {false, false, true, true},
    {false, false, false, false},
    {true, false, false, true},
    {true, true, true, true},
};

constexpr float PI = 3.14159265f;

// Each call is counted, and the hit details are thrown away: the callers only want to know whether
// anything lies between the points.
bool line_clear(const vector3* from, const vector3* to, uint32_t flags)
{
    ++Ai_target_line_tests;
    collide_hit hit{};
    hit.fraction = 1.0f;
    return !collide_line(from, to, flags, &hit);
}

bool related_to_player(const entity* e) { return obj_get_player_entity(&e->head, nullptr); }

float game_seconds() { return float(Game_time_ms) / 1000.0f; }

// The eye the entity frame keeps up to date.
void eye_of(const entity* e, vector3* out) { *out = e->eye_position; }

// Heading 0 looks along +z and grows toward +x, so (1, 0, 0) gives PI / 2.
float heading_of(const vector3& d) { return std::atan2(d.x, d.z); }
// Positive pitch looks down: (0, -1, 1) gives PI / 4.
float pitch_of(const vector3& d)
{
    const float h = std::sqrt(d.x * d.x + d.z * d.z);
    return std::atan2(-d.y, h);
}
// The inverse of heading_of and pitch_of, always of unit length. The three must keep the same sign
// conventions, or the clamped and stepped turns below would go the wrong way.
vector3 direction_of(float pitch, float heading)
{
    const float c = std::cos(pitch);
    return {c * std::sin(heading), -std::sin(pitch), c * std::cos(heading)};
}
// Brings a difference of headings into -PI to PI so that a turn takes the short way round: 1.5 PI
// becomes -0.5 PI.
float wrap(float a)
{
    while (a > PI) a -= 2.0f * PI;
    while (a < -PI) a += 2.0f * PI;
    return a;
}
float step_toward(float from, float to, float limit)
{
    const float d = to - from;
    return d > limit ? from + limit : d < -limit ? from - limit : to;
}

// In multiplayer a bot's own value replaces the caller's rate: 0 gives PI / 2 radians a second,
// 100 gives PI. This also replaces a negative rate, so bots do not get the instant turn that
// entity_turn_eye_toward offers.
float bot_turn_rate(const entity* e, float rate)
{
    if (multi_game_active() && e->bot != nullptr) return float(bot_turn_value(e)) * PI / 200.0f + PI / 2.0f;
    return rate;
}

bool is_team_one(const entity* e) { return e->head.team == 1; }

}  // namespace

void entity_reset_frame_stats()
{
    Ai_target_line_tests = 0;
    Ai_target_search_cycles = 0;
}

bool ai_is_companion(const entity* e) { return e != nullptr && (e->entity_flags2 & EF2_COMPANION) != 0; }

void entity_get_aim_point(const entity* shooter, const entity* target, vector3* out)
{
    const int32_t mm = entity_movemode(shooter);
    if (entity_is_mech(shooter) || mm == MM_SUB || mm == MM_FIGHTER || mm == MM_TURRET) {
        *out = target->head.position;
        return;
    }
    const game_object* aim = &target->head;
    // A player manning a turret that is a clutter object is aimed at through that turret, except
    // on L02S1.zql (string_icompare gives 0 on a match).
    if (player* p = obj_get_player(&target->head); p != nullptr && string_icompare(Level_file_name, "L02S1.zql") != 0) {
        game_object* gun = obj_from_handle(player_get_vehicle_turret(p));
        if (gun != nullptr && gun->type == OBJ_CLUTTER) aim = gun;
    }
    if (entity_is_crouching(shooter)) {
        *out = aim->position;
        return;
    }
    vector3 view;
    if (aim == &target->head) eye_of(target, &view);
    else if (!obj_get_view_position(aim, &view)) view = aim->position;
    *out = {aim->position.x, view.y - 0.1f, aim->position.z};
}

bool entity_is_hostile(const entity* e, const entity* other)
{
    if (e == nullptr || other == nullptr) return false;
    if (multi_game_active() && multi_is_team_game()) {
        // Bots are combatants without a player record: their match team is the slot's.
        multi_combatant a, b;
        // In a team game a shared match team settles it before the table is asked. Different match
        // teams do not make a foe by themselves; the table still decides.
        if (multi_combatant_of_entity(e, &a) && multi_combatant_of_entity(other, &b) && a.team == b.team) return false;
    }
    // Teams are two bits wide; anything above folds onto them rather than reading past the table.
    return HOSTILE[e->head.team & 3][other->head.team & 3];
}

bool entity_can_target(entity* e, entity* other)
{
    if (other == nullptr || other == e) return false;
    const uint32_t f = other->head.flags;
    if ((f & (OF_HIDDEN | OF_DELETED)) || !(f & OF_COLLIDABLE) || entity_is_dead(other) || other->ai_mode == 1)
        return false;
    if (!entity_is_hostile(e, other)) return false;
    if ((e->ai_flags & AIF_PLAYERS_ONLY) && !related_to_player(other)) return false;
    // In mode 12 only something that moved within the last 0.2 s can be noticed.
    if (e->ai_mode == 12 && game_seconds() - entity_latest_move_time(other) > 0.2f) return false;
    if (!(e->ai_flags & AIF_SKIP_VIEW_TEST) && !entity_can_aim_at(e, &other->head.position)) return false;
    // The skipped view test is good for one accepted target. A candidate rejected further up
    // leaves the flag set for the next, which is why callers should put their own cheap tests,
    // such as range, before this call.
    e->ai_flags &= ~AIF_SKIP_VIEW_TEST;
    return true;
}

entity* entity_find_target(entity* e, float range)
{
    const auto start = std::chrono::steady_clock::now();
    entity* candidates[10];
    float distances[10];
    int32_t n = 0;
    const float range2 = range * range;
    // Stops at the first ten that qualify in ring order, not the nearest ten, so an eleventh is
    // not considered even if it is closer.
    for (entity* o = entity_ring_first(); o != nullptr && n < 10; o = entity_ring_next(o)) {
        const float d2 = vector_distance_squared(&e->head.position, &o->head.position);
        if (d2 < range2 && entity_can_target(e, o)) {
            candidates[n] = o;
            distances[n++] = d2;
        }
    }
    entity* found = nullptr;
    // Line tests are the costly part, so they run from the nearest candidate outward and end at
    // the first clear one.
    while (n > 0 && found == nullptr) {
        int32_t best = 0;
        for (int32_t i = 1; i < n; ++i)
            if (distances[i] < distances[best]) best = i;
        entity* c = candidates[best];
        // Alternating the origin lets a body peeking over cover be seen from either height.
        const bool from_position = (e->ai_flags & AIF_EYE_ORIGIN) != 0;
        // Flipped per line test, not per search: with two candidates the second is tried from the
        // other height, and a lone candidate is tried from the other height at the next search.
        e->ai_flags ^= AIF_EYE_ORIGIN;
        const vector3 origin = from_position ? e->head.position : e->eye_position;
        vector3 to;
        eye_of(c, &to);
        if (line_clear(&origin, &to, 3)) found = c;
        // The last entry fills the hole; order does not matter, since the minimum is searched
        // afresh each round.
        candidates[best] = candidates[--n];
        distances[best] = distances[n];
    }
    // In multiplayer about two searches in three stay with the current target if it still exists,
    // overriding the result above even when nothing was found. This keeps the choice from jumping
    // between foes.
    if (multi_game_active() && entity_from_handle(e->ai_target) != nullptr && zq2::rand() % 3 != 0)
        found = entity_from_handle(e->ai_target);
    Ai_target_search_cycles +=
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    return found;
}

void entity_scan_for_target(entity* e)
{
    if ((timestamp_valid(e->ai.scan_timer) && !timestamp_elapsed(e->ai.scan_timer)) ||
        entity_custom_animation_playing(e))
        return;
    const int32_t m = e->ai_mode;
    float range;
    // These modes look only as far as sight_range; the others use the effective range, but at
    // least 100.
    if (m == 2 || m == 4 || m == 7 || m == 8 || m == 9 || m == 11 || m == 14) {
        range = e->ai.sight_range;
    } else {
        range = ai_effective_range(e);
        if (range < 100.0f) range = 100.0f;
    }
    entity* found = entity_find_target(e, range);
    // Set before the result is looked at, so a search that finds nothing also waits half a second
    // before the next.
    timestamp_set(e->ai.scan_timer, 500);
    if (found == nullptr) return;
    if (m == 2 || (m == 4 && e->head.team == 0)) {
        // The startle is only for a target that differs from the current one, and needs both an
        // alarm event and a startle sound. The comparison relies on ai_set_target being called
        // afterwards.
        if (found->head.handle == e->ai_target || entity_alarm_event(e) < 0 || e->cls == nullptr ||
            e->cls->startle_sound < 0)
            ai_on_target_sighted(e, found);
        else {
            // The startle: a shout that rouses those around against the foe, then a moment's pause.
            entity_say(e, e->cls->startle_sound, true);
            ai_alert_nearby(&found->head, &e->head.position, Game_table.alert_entity_shout, 0);
            timestamp_set(e->ai.refire_timer, 250);
        }
    }
    ai_set_target(e, found);
    // Kamikaze and camera classes count as armed without a gun, so they become alert instead of
    // fleeing.
    const bool armed = e->current_gun != nullptr || (entity_class_flags(e) & (ECF_KAMIKAZE | ECF_IS_CAMERA));
    if (armed) {
        if (e->ai_mode != 3 && e->ai_mode != 8) ai_become_alert(e);
    } else if (e->ai_mode != 6) {
        ai_flee_from(e, found->head.handle, rand_float(10.0f, 15.0f));
    }
}

bool entity_target_invalid(entity* e)
{
    if ((!entity_is_sentient(e) && e->ai_mode != 15) || is_team_one(e)) return false;
    entity* t = entity_from_handle(e->ai_target);
    game_object* obj = obj_from_handle(e->ai_target);
    if (obj == nullptr || obj->life <= 0.0f || (obj->flags & OF_HIDDEN) || obj->team == e->head.team) return true;
    // In modes 3 and 22 a living entity is kept as target even when out of sight. A companion is
    // the exception: it is given up once both visibility flags are clear.
    if ((e->ai_mode == 3 || e->ai_mode == 22) && t != nullptr) {
        if (ai_is_companion(t)) return !e->ai.target_position_visible && !e->ai.target_eye_visible;
        return false;
    }
    return true;
}

bool entity_check_target_visibility(entity* e, entity* target)
{
    // Between tests the stored flags answer, so frequent calls cost no line tests. They may be up
    // to 250 ms old, or 500 ms for a gun with class flag 2.
    if (timestamp_valid(e->ai.visibility_timer) && !timestamp_elapsed(e->ai.visibility_timer))
        return e->ai.target_position_visible || e->ai.target_eye_visible;
    const bool precise = e->current_gun != nullptr && gun_class_has_flag(e->current_gun, 2);
    timestamp_set(e->ai.visibility_timer, precise ? 500 : 250);
    const uint32_t flags = precise ? 39 : 33;
    vector3 view;
    eye_of(target, &view);
    e->ai.target_position_visible = e->ai.target_eye_visible = 0;
    // A turret that can turn to neither point spends no line tests, and both flags stay clear.
    if (entity_is_turret(e) && !entity_can_aim_at(e, &target->head.position) && !entity_can_aim_at(e, &view))
        return false;
    // The flag counts as sight of both points without any line test.
    if (e->ai_flags & AIF_TARGET_SEEN) {
        e->ai.target_position_visible = e->ai.target_eye_visible = 1;
    } else {
        const vector3 origin = e->eye_position;
        e->ai.target_position_visible = line_clear(&origin, &target->head.position, flags);
        e->ai.target_eye_visible = line_clear(&origin, &view, flags);
    }
    if (e->ai.target_position_visible || e->ai.target_eye_visible) {
        // Written only on a fresh sighting, so once the target disappears these keep the time and
        // place it was last seen.
        e->ai.target_seen_time = game_seconds();
        e->ai.target_seen_position = target->head.position;
        return true;
    }
    return false;
}

void ai_set_target(entity* e, entity* target)
{
    // Clearing comes first and works for any entity; the tests below apply only to taking a new
    // target.
    if (target == nullptr || target == e) {
        e->ai_target = -1;
        return;
    }
    // Setting the same target again changes nothing, so it does not renew target_seen_time.
    if (target->head.handle == e->ai_target) return;
    if (!entity_is_sentient(e) && e->ai_mode != 15) return;
    if ((e->ai_flags & AIF_PLAYERS_ONLY) && !related_to_player(target)) return;
    e->ai_target = target->head.handle;
    e->ai.target_seen_time = game_seconds();
    // The stored visibility flags belong to the previous target; without this the next check could
    // return them for the new one.
    timestamp_invalidate(e->ai.visibility_timer);
}

bool entity_can_aim_at(const entity* e, const vector3* point)
{
    vector3 d;
    if (!entity_is_turret(e)) {
        vector_sub(&d, point, &e->eye_position);
        if (vector_normalize_safe_get_length(&d) <= 0.0f) return true;
        // view_cone is a cosine: 0.5 accepts points up to 60 degrees off the eye's forward axis.
        return vector_dot(&d, &e->eye_orientation.forward) >= e->view_cone;
    }
    vector_sub(&d, point, &e->head.position);
    if (vector_normalize_safe_get_length(&d) <= 0.0f) return true;
    const matrix3& body = e->head.orientation;
    // With height dropped and the length back at 1, flat.z is the cosine of the heading off the
    // body's forward axis. A limit of 90 degrees thus rejects whatever lies behind.
    vector3 flat = {vector_dot(&d, &body.right), 0.0f, vector_dot(&d, &body.forward)};
    vector_normalize_safe(&flat);
    if (flat.z < std::cos(float(e->turret_limits[0]) * PI / 180.0f)) return false;
    // Rounding can push the dot product just past 1, where acos gives NaN, hence the clamp.
    // Subtracting PI / 2 makes a level direction 0.
    const float vertical = std::acos(std::fmax(-1.0f, std::fmin(1.0f, vector_dot(&d, &body.up)))) - PI / 2.0f;
    return std::fabs(vertical) <= float(e->turret_limits[1]) * PI / 180.0f;
}

// Returns the angle still to go, measured to the goal after clamping: a turret at its stop returns
// 0 although it does not point at the target. A stunned entity also returns 0 without having
// turned.
float entity_turn_eye_toward(entity* e, const vector3* point, float rate)
{
    if (entity_is_stunned(e)) return 0.0f;
    vector3 d;
    vector_sub(&d, point, &e->eye_position);
    if (vector_normalize_safe_get_length(&d) < 0.001f) return 0.0f;
    e->entity_flags2 |= EF2_TURNED;
    rate = bot_turn_rate(e, rate);
    if (entity_is_turret(e) || entity_is_mech(e)) {
        // Keep the goal inside the turret's reach around the body's forward axis.
        const matrix3& body = e->head.orientation;
        vector3 local;
        vector_mul_matrix_transpose(&d, &local, &body);
        const float hl = float(e->turret_limits[0]) * PI / 180.0f;
        const float vl = float(e->turret_limits[1]) * PI / 180.0f;
        // The clamp is done in the body's own axes, so the limits turn with it: with 45 degrees
        // allowed, a point 90 degrees to the side becomes a goal at 45.
        const float h = std::fmax(-hl, std::fmin(hl, heading_of(local)));
        const float p = std::fmax(-vl, std::fmin(vl, pitch_of(local)));
        const vector3 limited = direction_of(p, h);
        vector_mul_matrix(&limited, &d, &body);
    }
    // A negative rate means turn at once.
    if (rate < 0.0f) {
        matrix_from_forward(&e->eye_orientation, &d);
        return 0.0f;
    }
    const vector3& f = e->eye_orientation.forward;
    const float h0 = heading_of(f), p0 = pitch_of(f);
    // Only the heading needs wrapping; pitch stays within PI / 2 either way, so it has no long way
    // round.
    const float dh = wrap(heading_of(d) - h0), dp = pitch_of(d) - p0;
    // The limit applies to heading and pitch separately: a rate of 2 at a frame of 0.05 s allows
    // 0.1 radians on each.
    const float limit = rate * Frametime;
    const float h1 = step_toward(0.0f, dh, limit), p1 = step_toward(0.0f, dp, limit);
    const vector3 nf = direction_of(p0 + p1, h0 + h1);
    matrix_from_forward(&e->eye_orientation, &nf);
    const float rh = dh - h1, rp = dp - p1;
    return std::sqrt(rh * rh + rp * rp);
}

// Sets a rotation velocity for the physics rather than turning the body itself, except for the
// final snap. The result is the angle expected to remain after this frame, and 0 also when the
// entity cannot turn at all.
float entity_turn_body_toward(entity* e, const vector3* point)
{
    e->entity_flags2 |= EF2_TURNED;
    if (entity_is_turret(e)) return 0.0f;
    if (entity_is_stunned(e)) {
        e->head.physics.rot_velocity = {0, 0, 0};
        return 0.0f;
    }
    float max_rate = e->cls != nullptr ? e->cls->max_rot_vel.current : 0.0f;
    if (multi_game_active() && e->bot != nullptr) max_rate = bot_turn_rate(e, max_rate);
    if (!(max_rate > 0.0f)) return 0.0f;
    vector3 d;
    vector_sub(&d, point, &e->head.position);
    vector3 local;
    vector_mul_matrix_transpose(&d, &local, &e->head.orientation);
    const float heading = heading_of(local);
    const float pitch = e->mode != nullptr && entity_movemode(e) == MM_FIGHTER ? pitch_of(local) : 0.0f;
    const float angle = std::sqrt(heading * heading + pitch * pitch);
    // Within 0.05 radians, about 3 degrees, the body snaps to the heading, levelled, and stops, so
    // it does not swing back and forth around the goal.
    if (angle < 0.05f) {
        vector3 flat = {d.x, 0.0f, d.z};
        if (vector_normalize_safe_get_length(&flat) > 0.0f) matrix_from_forward(&e->head.orientation, &flat);
        e->head.physics.rot_velocity = {0, 0, 0};
        return 0.0f;
    }
    // A frame time of 0 would divide by zero below.
    const float dt = Frametime > 0.0f ? Frametime : 1.0f / 60.0f;
    float wanted_h = heading / dt, wanted_p = pitch / dt;
    float rate = max_rate;
    if (multi_game_active() && !obj_get_player(&e->head) && e->bot == nullptr && entity_powerup_active(e, 3))
        rate /= 2.2f;
    // The wanted velocity would finish the turn in one frame; the clamp makes it take several.
    // With 0.5 radians to go, a 0.05 s frame and a rate of 4, the wanted 10 becomes 4, which turns
    // 0.2 and leaves 0.3.
    wanted_h = std::fmax(-rate, std::fmin(rate, wanted_h));
    wanted_p = std::fmax(-rate, std::fmin(rate, wanted_p));
    e->head.physics.rot_velocity = {wanted_p, wanted_h, 0.0f};
    const float left_h = heading - wanted_h * dt, left_p = pitch - wanted_p * dt;
    const float remaining = std::sqrt(left_h * left_h + left_p * left_p);
    if (remaining > 0.01f) e->ai.last_turn_time = game_seconds();
    return remaining;
}

void entity_turret_scan(entity* e)
{
    e->entity_flags2 |= EF2_LOOKING_AROUND;
    if (!timestamp_valid(e->ai.turret_sweep_timer) || timestamp_elapsed(e->ai.turret_sweep_timer)) {
        timestamp_set(e->ai.turret_sweep_timer, 500);
    }
    vector3 home = e->ai.home_direction;
    // Without a home direction the sweep centres on the body's forward axis.
    if (vector_normalize_safe_get_length(&home) <= 0.0f) home = e->head.orientation.forward;
    const float side = (e->ai_flags & AIF_TURRET_SIDE) ? 1.0f : -1.0f;
    const float turn = side * float(e->turret_limits[0]) * PI / 180.0f;
    const float h = heading_of(home) + turn;
    const vector3 goal_dir = direction_of(pitch_of(home), h);
    // The eye turn takes a point, not a direction, so the goal is placed 100 units out from the
    // eye.
    const vector3 goal = {e->eye_position.x + goal_dir.x * 100.0f, e->eye_position.y + goal_dir.y * 100.0f,
                          e->eye_position.z + goal_dir.z * 100.0f};
    entity_turn_eye_toward(e, &goal, PI / 8.0f);
    // The sweep reverses once the eye is within about 8 degrees of the edge (a cosine of 0.99),
    // without waiting for an exact match.
    if (vector_dot(&e->eye_orientation.forward, &goal_dir) > 0.99f) e->ai_flags ^= AIF_TURRET_SIDE;
}

void entity_turret_idle(entity* e)
{
    if (!entity_is_turret(e)) return;
    // The flag stops the sweep only in modes 2 and 4; in other modes the turret sweeps regardless.
    if ((e->ai_mode == 2 || e->ai_mode == 4) && (e->ai_flags & AIF_NO_TURRET_SWEEP)) return;
    entity_turret_scan(e);
}
