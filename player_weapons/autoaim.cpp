// Autoaim: the 10 ms scan for a target, the slowdown and the turn toward the target.
#include "player_weapons/autoaim.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/intersect.h"
#include "core/matrix.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "objects/entity_move.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"

// Picks a target along the player's view, slows the player's turning near it and turns the body
// toward it. autoaim_do_frame drives this: when the scan timer runs out it rebuilds the target and
// lock, and on each call it moves the slowdown and, for an enemy in range, calls
// autoaim_turn_toward. The other queries work on the stored target through autoaim_get_target,
// which drops a handle whose entity has gone. The Aa_ values are tunables that the console
// commands can change at run time, so the formulas guard against equal distances and odd ranges.
float Aa_turn_rate_min = 0.0f;
float Aa_turn_rate_max = 2.5f;
float Aa_turn_rate_min_dist = 1.0f;
float Aa_turn_rate_max_dist = 15.0f;
float Aa_slowdown_factor_min = 0.3f;
float Aa_slowdown_factor_max = 0.9f;
float Aa_slowdown_rate = 2.0f;
float Aa_turn_change_rate = 1.0f;
// The current assist turn rate in radians per second. It lasts between frames so that it can ramp,
// and there is one for the whole program, not one per player.
float Autoaim_turn_rate = 0.0f;

namespace {

constexpr float AIM_REACH = 50.0f;
// Limits the slowdown and the turning, not the choice of target: the scan may pick something
// farther off that the AIM_REACH line still meets.
constexpr float ENGAGE_DISTANCE = 15.0f;
constexpr int32_t SCAN_MS = 10;
constexpr int32_t NEEDLE_ZOOMED = 0x8;
constexpr uint32_t VISIBILITY_FLAGS = 3;

// The variable is a template argument, so each command gets its own plain function with no lookup
// by name.
template <float* Variable>
void set_float()
{
    if (!Console_run) return;
    // The variable changes only when a number was given; a command without one leaves it alone.
    if (console_get_arg(CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT | CONSOLE_ARG_NONE) & (CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT))
        *Variable = Console_arg_float;
}
CONSOLE_COMMAND(Cmd_aa_turn_rate_min, "aa_turn_rate_min", "Set min turn rate for autoaim", set_float<&Aa_turn_rate_min>);
CONSOLE_COMMAND(Cmd_aa_turn_rate_max, "aa_turn_rate_max", "Set max turn rate for autoaim", set_float<&Aa_turn_rate_max>);
CONSOLE_COMMAND(Cmd_aa_turn_rate_min_dist, "aa_turn_rate_min_dist", "Set distance min turn rate gets used for",
                set_float<&Aa_turn_rate_min_dist>);
CONSOLE_COMMAND(Cmd_aa_turn_rate_max_dist, "aa_turn_rate_max_dist", "Set distance max turn rate for autoaim",
                set_float<&Aa_turn_rate_max_dist>);
CONSOLE_COMMAND(Cmd_aa_slowdown_factor_min, "aa_slowdown_factor_min",
                "Min slowdown factor when turning while in autoaim", set_float<&Aa_slowdown_factor_min>);
CONSOLE_COMMAND(Cmd_aa_slowdown_factor_max, "aa_slowdown_factor_max",
                "Max slowdown factor when turning while in autoaim", set_float<&Aa_slowdown_factor_max>);
CONSOLE_COMMAND(Cmd_aa_slowdown_rate, "aa_slowdown_rate", "How fast slowdown is applied", set_float<&Aa_slowdown_rate>);
CONSOLE_COMMAND(Cmd_aa_turn_change_rate, "aa_turn_change_rate", "Set change rate for autoaim",
                set_float<&Aa_turn_change_rate>);

vector3 sub(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vector3 add_scaled(const vector3& a, const vector3& d, float s) { return {a.x + d.x * s, a.y + d.y * s, a.z + d.z * s}; }
float dot(const vector3& a, const vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(const vector3& v) { return std::sqrt(dot(v, v)); }

vector3 aim_end(const entity* viewer)
{
    return add_scaled(viewer->eye_position, viewer->eye_orientation.forward, AIM_REACH);
}

bool team_game()
{
    const int32_t type = multi_game_type();
    return type == 1 || type == 2 || type == 4 || type == 7;
}

bool skipped(const entity* own, const entity* e)
{
    if (e == own || (e->head.flags & OF_HIDDEN) || !(e->head.flags & OF_COLLIDABLE) || entity_is_dead(e)) return true;
    // Teammates are passed over only in team modes; in other multiplayer modes they stay
    // candidates.
    if (Multiplayer_active && team_game() && own != nullptr && e->head.team == own->head.team) return true;
    // Drops armed members of team 1 without EF_FRIENDLY. Unarmed ones stay, and
    // autoaim_target_is_friend can report them.
    if (e->head.team == 1 && e->current_gun != nullptr && !(e->entity_flags & EF_FRIENDLY)) return true;
    // Entities of an ECF_EMP_KILLS class are candidates only while the viewer holds a needle gun
    // with its NEEDLE_ZOOMED bit set.
    if (e->cls != nullptr && (e->cls->flags & ECF_EMP_KILLS)) {
        const gun* g = own != nullptr ? own->current_gun : nullptr;
        const bool zoomed_needle = g != nullptr && g->weapon_type == WT_NEEDLE_GUN && (g->family_words[0] & NEEDLE_ZOOMED);
        if (!zoomed_needle) return true;
    }
    return (e->entity_flags & EF_COWERING) != 0;
}

// Eye to eye: any hit on the line between them counts as blocked.
bool visible(const entity* viewer, const entity* e)
{
    collide_hit hit{};
    hit.fraction = 1.0f;
    return !collide_line(&viewer->eye_position, &e->eye_position, VISIBILITY_FLAGS, &hit);
}

// Uses the target's own stance box, not the scaled box of autoaim_candidate_score, so a target can
// be chosen without being locked.
bool lock_test(const entity* viewer, const entity* target)
{
    vector3 lo, hi, at;
    entity_stance_box(target, &lo, &hi);
    const vector3 end = aim_end(viewer);
    return intersect_segment_box(&lo, &hi, &viewer->eye_position, &end, &at);
}

entity* target_entity(player* p) { return entity_from_handle(autoaim_get_target(p)); }

}  // namespace

// The factor falls with distance: with the defaults it is 0.9 at 1, 0.6 at 8 and 0.3 at 15. It is
// not limited outside that range; autoaim_do_frame clamps the result.
float autoaim_slowdown_floor(float d)
{
    const float span = Aa_turn_rate_max_dist - Aa_turn_rate_min_dist;
    if (span == 0.0f) return Aa_slowdown_factor_max;
    return Aa_slowdown_factor_max + (Aa_slowdown_factor_min - Aa_slowdown_factor_max) * (d - Aa_turn_rate_min_dist) / span;
}

float autoaim_goal_rate(float d)
{
    // With equal distances one of these two returns is taken, so the division below cannot meet a
    // zero span. The defaults give 2.5 at 1, 1.25 at 8 and 0 at 15.
    if (d <= Aa_turn_rate_min_dist) return Aa_turn_rate_max;
    if (d >= Aa_turn_rate_max_dist) return Aa_turn_rate_min;
    const float t = (d - Aa_turn_rate_min_dist) / (Aa_turn_rate_max_dist - Aa_turn_rate_min_dist);
    return Aa_turn_rate_max + (Aa_turn_rate_min - Aa_turn_rate_max) * t;
}

// The score is the cosine between the view direction and the line to the target: 1 straight ahead,
// 0 at the side. Anything rejected gives -1, so callers keep scores from 0 up.
float autoaim_candidate_score(const entity* viewer, const entity* e)
{
    vector3 aim = e->eye_position;
    // For humanoids the aim point is halfway between the eyes and the entity's position; others
    // are judged by the eye position alone.
    if (entity_is_humanoid(e))
        aim = {(e->eye_position.x + e->head.position.x) * 0.5f, (e->eye_position.y + e->head.position.y) * 0.5f,
               (e->eye_position.z + e->head.position.z) * 0.5f};
    const vector3 to = sub(aim, viewer->eye_position);
    const float len = length(to);
    if (len <= 0.0f) return -1.0f;
    const float score = dot(viewer->eye_orientation.forward, to) / len;
    if (score < 0.0f || e->cls == nullptr) return -1.0f;
    const vector3& bmin = e->cls->box_min;
    const vector3& bmax = e->cls->box_max;
    const vector3& at = e->head.position;
    vector3 lo{at.x - 3.0f * bmin.x, at.y - 2.0f * bmin.y, at.z - 3.0f * bmin.z};
    vector3 hi{at.x + 3.0f * bmax.x, at.y + 2.0f * bmax.y, at.z + 3.0f * bmax.z};
    // Crouching lowers the top to 65 percent of the height: a box from 0 to 4 then ends at 2.6.
    if (entity_is_crouching(e)) hi.y = lo.y + 0.65f * (hi.y - lo.y);
    const vector3 end = aim_end(viewer);
    vector3 hit;
    // The view line must also cross the box, so the cosine only ranks targets that pass this test.
    return intersect_segment_box(&lo, &hi, &viewer->eye_position, &end, &hit) ? score : -1.0f;
}

void autoaim_do_frame(player* p)
{
    entity* e = player_get_entity(p);
    if (e == nullptr) return;
    gun* g = e->current_gun;
    if (g == nullptr) {
        p->autoaim_slowdown = 1.0f;
        p->autoaim_target = -1;
        p->autoaim_lock = 0;
        return;
    }
    const bool assisting = g->gun_class_has_flag(GUN_CLASS_AUTOAIM) && !entity_is_on_turret(e) &&
                           !entity_is_in_vehicle(e) && !g->gun_has_flag(0, 1);
    // A timer that was never set scans at once. Target and lock are cleared first, so a scan that
    // finds nothing leaves none behind. This runs even when the gun gives no assistance, because
    // the friend and enemy queries need the target too.
    if (!timestamp_valid(p->autoaim_scan_time) || timestamp_elapsed(p->autoaim_scan_time)) {
        p->autoaim_target = -1;
        p->autoaim_lock = 0;
        timestamp_set(p->autoaim_scan_time, SCAN_MS);
        struct candidate {
            entity* e;
            float score;
        } found[AUTOAIM_MAX_CANDIDATES];
        int n = 0;
        // The walk stops when the table is full, so entities later in the ring are not considered
        // in that scan.
        for (entity* other = entity_ring_first(); other != nullptr && n < AUTOAIM_MAX_CANDIDATES;
             other = entity_ring_next(other)) {
            if (skipped(e, other)) continue;
            const float score = autoaim_candidate_score(e, other);
            if (score >= 0.0f) found[n++] = {other, score};
        }
        // Best aligned first; the stable sort keeps ring order between equal scores.
        std::stable_sort(found, found + n, [](const candidate& a, const candidate& b) { return a.score > b.score; });
        // Line of sight is tested after sorting and ends at the first visible candidate, which
        // saves collision tests on the rest.
        for (int i = 0; i < n; ++i)
            if (visible(e, found[i].e)) {
                p->autoaim_target = found[i].e->head.handle;
                p->autoaim_lock = lock_test(e, found[i].e);
                break;
            }
    }
    // Looked up again on each call, since the entity may have gone since the last scan.
    entity* target = entity_from_handle(p->autoaim_target);
    const float d = target != nullptr ? length(sub(target->head.position, e->head.position)) : Aa_turn_rate_min_dist;
    const bool engage = assisting && d <= ENGAGE_DISTANCE && target != nullptr && entity_is_humanoid(target);
    const float floor = autoaim_slowdown_floor(d);
    if (engage && autoaim_target_is_enemy(p)) {
        // 1 means no slowdown. At the default rate of 2 per second, going from 1 down to 0.6 takes
        // 0.2 s, and recovery runs at the same speed.
        p->autoaim_slowdown -= Frametime * Aa_slowdown_rate;
        autoaim_turn_toward(p, d);
    } else {
        p->autoaim_slowdown += Frametime * Aa_slowdown_rate;
        // The turn rate is dropped at once, so the next engagement ramps up from zero.
        Autoaim_turn_rate = 0.0f;
    }
    // Changed tunables can lift the floor above 1, and std::clamp needs its low bound no higher
    // than its high one.
    p->autoaim_slowdown = std::clamp(p->autoaim_slowdown, std::min(floor, 1.0f), 1.0f);
}

void autoaim_turn_toward(player* p, float d)
{
    entity* e = player_get_entity(p);
    entity* target = target_entity(p);
    if (e == nullptr || target == nullptr) return;
    const bool strafing = std::fabs(p->strafe_input) > 0.01f;
    // Strafing and turning with the same sign gets no assistance; the rate stays as it is for this
    // frame.
    if (strafing && ((p->strafe_input > 0.0f && p->turn_input > 0.0f) || (p->strafe_input < 0.0f && p->turn_input < 0.0f)))
        return;
    if (length(sub(target->head.position, e->eye_position)) <= 0.001f) return;
    // Without a strafe input above 0.1 the rate drains at 15 per second, so even the default top
    // rate of 2.5 is gone in about 0.17 s.
    if (std::fabs(p->strafe_input) <= 0.1f) {
        Autoaim_turn_rate -= 15.0f * Frametime;
    } else if (Aa_turn_rate_max > 0.0f) {
        const float r = autoaim_goal_rate(d);
        // Nearer targets give both a faster ramp and a higher cap. At distance 8 the goal is 1.25,
        // so the rate grows by 0.5 per second and reaches it after 2.5 s.
        Autoaim_turn_rate += r / Aa_turn_rate_max * Aa_turn_change_rate * Frametime;
        Autoaim_turn_rate = std::clamp(Autoaim_turn_rate, 0.0f, std::max(r, 0.0f));
    } else {
        Autoaim_turn_rate = 0.0f;
    }
    // Written as a negation so that a NaN rate also ends up as zero.
    if (!(Autoaim_turn_rate > 0.0f)) {
        Autoaim_turn_rate = 0.0f;
        return;
    }
    vector3 forward = e->head.orientation.forward;
    vector3 to = sub(target->head.position, e->eye_position);
    // Dropping the height leaves a pure heading angle, so the assistance does not pitch the body.
    forward.y = to.y = 0.0f;
    const float lf = length(forward), lt = length(to);
    float angle = 0.0f;
    if (lf >= 0.0001f && lt >= 0.0001f) {
        // Rounding can push the cosine just past 1, where acos would return NaN.
        const float c = std::clamp(dot(forward, to) / (lf * lt), -1.0f, 1.0f);
        angle = std::acos(c);
        // Heading grows toward +x from +z: the cross product's up part gives the side.
        if (forward.z * to.x - forward.x * to.z < 0.0f) angle = -angle;
    }
    // The turn is limited to this step and to the angle left, so it does not pass the target. A
    // rate of 1.25 at 0.02 s gives 0.025 radians.
    const float step = Autoaim_turn_rate * Frametime;
    angle = std::clamp(angle, -step, step);
    const float s = std::sin(angle), c = std::cos(angle);
    // Rotates in the x-z plane and puts the old height back, so the body keeps its slope. Facing
    // +z, a positive angle turns toward +x.
    vector3 turned{forward.x * c + forward.z * s, e->head.orientation.forward.y, forward.z * c - forward.x * s};
    const float lt2 = length(turned);
    turned = lt2 > 0.0f ? vector3{turned.x / lt2, turned.y / lt2, turned.z / lt2} : vector3{1.0f, 0.0f, 0.0f};
    matrix_from_forward(&e->head.orientation, &turned);
    float pitch, bank, heading;
    matrix_get_angles(&e->head.orientation, &pitch, &bank, &heading);
    // The matrix has changed, so the view angles are derived from it again; pitch has the opposite
    // sign there.
    e->view_angles = {-pitch, heading, bank};
    // Physics holds its own copy of the orientation, which has to match the body's.
    e->head.physics.orientation = e->head.orientation;
    entity_motion* m = entity_motion_of(e);
    vector3 eye_part = m->eye_angles;
    entity_rotation_eye_part(e, &eye_part);
    // Only the y part is taken over; the eye's other angles stay as they were.
    m->eye_angles.y = eye_part.y;
    // The eye matrix is rebuilt from eye plus view angles with no bank, so the camera follows the
    // turn in this frame.
    matrix_from_angles(&e->eye_orientation, m->eye_angles.x + e->view_angles.x, 0.0f, m->eye_angles.y + e->view_angles.y);
}

void autoaim_reset()
{
    for (player* p : Local_players) {
        if (p == nullptr) continue;
        p->autoaim_target = -1;
        p->autoaim_lock = 0;
        p->autoaim_slowdown = 1.0f;
        timestamp_set(p->autoaim_scan_time, 0);
    }
}

object_handle autoaim_get_target(player* p)
{
    if (p == nullptr) return -1;
    // A stale handle is also cleared in the player, so later reads see -1 as well.
    if (p->autoaim_target != -1 && entity_from_handle(p->autoaim_target) == nullptr) p->autoaim_target = -1;
    return p->autoaim_target;
}

bool autoaim_target_is_enemy(player* p)
{
    const entity* t = target_entity(p);
    // Judged at the time of the call: a target that died since the last scan is no longer an
    // enemy, though its handle is still stored.
    return t != nullptr && !entity_is_dead(t) && (t->head.team == 0 || t->head.team == 3);
}

bool autoaim_target_is_friend(player* p)
{
    const entity* t = target_entity(p);
    if (t == nullptr || entity_is_dead(t)) return false;
    return (t->entity_flags & EF_FRIENDLY) || t->head.team == 2 ||
           (entity_is_humanoid(t) && t->head.team == 1 && t->current_gun == nullptr);
}

// The lock dates from the last scan, while the enemy test is made now; both must hold.
bool autoaim_has_enemy_lock(player* p) { return autoaim_target_is_enemy(p) && p->autoaim_lock; }
bool autoaim_has_friend_lock(player* p) { return autoaim_target_is_friend(p) && p->autoaim_lock; }
