/*
 * Keeps the table of movement modes and moves entities between them as they run, climb, swim,
 * fall, jump, crouch or stand up. movemodes_load fills one shared table, and an entity's mode
 * pointer points into it; until a mode is loaded, lookups for it give entry 0. For each axis the
 * entry says which frame movement is measured in and whether rotation goes to the eye or the body.
 * The switching functions combine the mode with speed, flags and reference frame, and several test
 * the old mode first, so the order of their steps matters.
 */
#include "entities/movemode.h"

#include <cstring>
#include <strings.h>

#include "core/cfile.h"
#include "entities/bot.h"
#include "entities/persona.h"
#include "core/table_parser.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "multiplayer/multi.h"

// The position of a name is its mode index, so the order has to match the MM_ constants.
const char* const Movemode_names[MOVEMODE_COUNT] = {
    "none", "run", "climb", "fall", "swim", "apc", "apc fall", "sub", "sub fall", "fighter",
    "turret", "robot fly", "hover", "freelookcam", "deadcam", "descent flying mode",
};

namespace {
movemode Movemodes[MOVEMODE_COUNT];
// Positions here are the stored move_ref values and pick from the frames array in
// movemode_frame_vector.
const char* const Move_ref_names[] = {"none", "eye", "body", "parent"};
const char* const Rot_ref_names[] = {"none", "eye-obj", "body-obj", "body-world"};
// Stands in for the "parent" frame when an entity has no reference_frame.
const matrix3 World_axes = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Ignores case and returns the first match, or -1 when there is none.
int32_t name_index(const char* name, const char* const* names, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (strcasecmp(names[i], name) == 0) return i;
    return -1;
}

// An unknown word counts as "none" rather than an error. Both reference lists have four names,
// hence the fixed count.
int32_t parse_ref(parse_state* p, const char* keyword, const char* const* names)
{
    char text[32];
    parse_required_string(p, keyword);
    parse_string(p, text, sizeof text);
    int32_t i = name_index(text, names, 4);
    return i < 0 ? 0 : i;
}

// A null entity or mode reads as MM_NONE, so the simple mode tests below answer false for it.
int32_t mode_of(const entity* e) { return e != nullptr && e->mode != nullptr ? e->mode->index : MM_NONE; }
bool class_has(const entity* e, uint32_t flag) { return e != nullptr && e->cls != nullptr && (e->cls->flags & flag) != 0; }
}  // namespace

void movemodes_load()
{
    // Clears the defined marks too, so a mode absent from the table falls back to entry 0.
    std::memset(Movemodes, 0, sizeof Movemodes);
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "movemodes.tbl", FILE_PATH_DEFAULT);
    parse_required_string(&p, "#movement modes");
    while (!parse_optional_string(&p, "#end")) {
        parse_required_string(&p, "$name:");
        char name[32];
        parse_string(&p, name, sizeof name);
        int32_t index = name_index(name, Movemode_names, MOVEMODE_COUNT);
        // An entry with an unknown name is still read in full, into scratch, so that the parser
        // stays in step for the next one.
        movemode scratch{};
        movemode* m = index < 0 ? &scratch : &Movemodes[index];
        m->move_ref[0] = parse_ref(&p, "$move x ref:", Move_ref_names);
        m->move_ref[1] = parse_ref(&p, "$move y ref:", Move_ref_names);
        m->move_ref[2] = parse_ref(&p, "$move z ref:", Move_ref_names);
        m->rot_ref[0] = parse_ref(&p, "$rot x ref:", Rot_ref_names);
        m->rot_ref[1] = parse_ref(&p, "$rot y ref:", Rot_ref_names);
        m->rot_ref[2] = parse_ref(&p, "$rot z ref:", Rot_ref_names);
        m->index = index < 0 ? 0 : index;
        m->defined = 1;
    }
    parse_close(&p);
    parse_destroy(&p);
}

// Never returns null: an index out of range or not defined by the table gives entry 0.
movemode* movemode_from_index(int32_t index)
{
    if (index < 0 || index >= MOVEMODE_COUNT || !Movemodes[index].defined) return &Movemodes[0];
    return &Movemodes[index];
}

// Returns the entry itself, not an index; a null or unknown name gives entry 0.
movemode* movemode_index_from_name(const char* name)
{
    int32_t index = name != nullptr ? name_index(name, Movemode_names, MOVEMODE_COUNT) : -1;
    return movemode_from_index(index < 0 ? 0 : index);
}

// Turns per-axis amounts into one vector by scaling, for each axis, the matching row of the frame
// its mode names. With x measured in the body frame, v->x of 2 and a body right of (0, 0, 1), the
// x axis adds (0, 0, 2).
void movemode_frame_vector(vector3* out, const entity* e, const vector3* v)
{
    const matrix3* frames[4] = {nullptr, &e->eye_orientation, &e->head.orientation,
                                e->reference_frame != nullptr ? e->reference_frame : &World_axes};
    // Copied before out is cleared, so out and v may be the same vector.
    const float amounts[3] = {v->x, v->y, v->z};
    *out = {0, 0, 0};
    for (int32_t axis = 0; axis < 3; ++axis) {
        int32_t ref = e->mode != nullptr ? e->mode->move_ref[axis] : 0;
        // Skips "none", whose slot in frames is null, so that axis adds nothing.
        if (ref <= 0 || ref > 3) continue;
        const matrix3* m = frames[ref];
        const vector3& row = axis == 0 ? m->right : axis == 1 ? m->up : m->forward;
        out->x += amounts[axis] * row.x;
        out->y += amounts[axis] * row.y;
        out->z += amounts[axis] * row.z;
    }
}

namespace {
// Zeroes in place the angles that do not belong to the requested part. A caller that needs both
// parts must pass separate copies, and an axis set to "none" is zeroed in both.
void rotation_part(const entity* e, vector3* angles, bool eye)
{
    float* c[3] = {&angles->x, &angles->y, &angles->z};
    for (int32_t axis = 0; axis < 3; ++axis) {
        int32_t ref = e->mode != nullptr ? e->mode->rot_ref[axis] : 0;
        bool mine = eye ? ref == ROT_REF_EYE_OBJ : (ref == ROT_REF_BODY_OBJ || ref == ROT_REF_BODY_WORLD);
        if (!mine) *c[axis] = 0.0f;
    }
}
}  // namespace

void entity_rotation_eye_part(const entity* e, vector3* angles) { rotation_part(e, angles, true); }
void entity_rotation_body_part(const entity* e, vector3* angles) { rotation_part(e, angles, false); }

bool movemode_is_fall_kind(int32_t mode, int32_t flags) { return mode == MM_FALL || mode == MM_SUB_FALL || flags == 2; }

int32_t entity_movemode(const entity* e) { return mode_of(e); }
bool entity_is_ground_mode(const entity* e) { int32_t m = mode_of(e); return m == MM_RUN || m == MM_APC; }
bool entity_is_walking(const entity* e) { int32_t m = mode_of(e); return m == MM_RUN || m == MM_CLIMB; }
bool entity_is_climbing(const entity* e) { return mode_of(e) == MM_CLIMB; }
bool entity_is_swimming(const entity* e) { int32_t m = mode_of(e); return m == MM_SWIM || m == MM_SUB; }
bool entity_is_falling(const entity* e)
{
    int32_t m = mode_of(e);
    if (m == MM_FALL || m == MM_SUB_FALL) return true;
    // A vehicle with ground_material -1 counts as falling whatever its mode.
    return entity_is_vehicle(e) && e->ground_material == -1;
}
bool entity_is_flying(const entity* e)
{
    int32_t m = mode_of(e);
    return m == MM_FIGHTER || m == MM_ROBOT_FLY || m == MM_HOVER || m == MM_FREELOOKCAM || m == MM_DESCENT;
}
bool entity_is_moving_slow(const entity* e) { return mode_of(e) == MM_RUN && e->speed_mode == SPEED_SLOW; }
bool entity_is_moving_normal(const entity* e) { return mode_of(e) == MM_RUN && e->speed_mode == SPEED_NORMAL; }

bool entity_can_walk(const entity* e) { return class_has(e, ECF_WALK); }
bool entity_can_climb(const entity* e) { return class_has(e, ECF_CLIMB); }
bool entity_can_swim(const entity* e) { return class_has(e, ECF_SWIM); }
bool entity_can_crouch(const entity* e) { return class_has(e, ECF_CROUCH); }

// Changes the mode alone; reference_frame stays, unlike in set_mode below.
void entity_set_movemode(entity* e, int32_t mode)
{
    e->mode = movemode_from_index(mode);
}

// Sets max_speed and records the mode actually applied, which can differ from the one asked for: a
// launched entity gets normal speed, and outside multiplayer an ECF_PROCESSED class gets slow.
void entity_set_speed_mode(entity* e, int32_t mode)
{
    const entity_class* c = e->cls;
    if ((e->head.physics.flags & PF_LAUNCHED) != 0) mode = SPEED_NORMAL;
    else if (!Multiplayer_active && class_has(e, ECF_PROCESSED)) mode = SPEED_SLOW;
    // An unknown mode or a missing class leaves both the old speed and the old speed mode.
    if (mode < SPEED_SLOW || mode > SPEED_FAST || c == nullptr) return;
    // A max_vel of 8, speed_factor of 0.5 and slow_factor of 0.5 give a top of 4 and a slow speed
    // of 2. Normal speed in multiplayer ignores top: it is 8, or for a bot 7 plus a hundredth of
    // its value, so 50 gives 7.5.
    float top = c->max_vel.current * e->speed_factor;
    if (mode == SPEED_SLOW) e->max_speed = top * c->slow_factor.current;
    else if (mode == SPEED_FAST) e->max_speed = top * c->fast_factor.current;
    else if (!Multiplayer_active) e->max_speed = top;
    else e->max_speed = e->bot != nullptr ? 7.0f + entity_bot_speed_value(e) * 0.01f : 8.0f;
    e->speed_mode = mode;
}

// The mode switches, jumping, crouching and leaning.
#include <cmath>

#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "player_weapons/player.h"
#include "objects/collide.h"
#include "objects/physics.h"
#include "world/level_region.h"

namespace {
float game_seconds() { return static_cast<float>(Game_time_ms) / 1000.0f; }

void mark_move_event(entity* e)
{
    // The oldest of the three gives way.
    float* oldest = &e->move_event_times[0];
    // Times of 5, 3 and 4 lose the 3. The slots are therefore in no time order.
    for (float& t : e->move_event_times)
        if (t < *oldest) oldest = &t;
    *oldest = game_seconds();
}

// Dropping the old reference frame keeps a former climbing surface from steering the new mode.
void set_mode(entity* e, int32_t mode)
{
    e->mode = movemode_from_index(mode);
    e->reference_frame = nullptr;
}

void class_mode(entity* e)
{
    e->mode = e->cls != nullptr ? movemode_index_from_name(e->cls->movemode_name) : movemode_from_index(MM_NONE);
    e->reference_frame = nullptr;
}

// A player's 200 ms stance change, less what was still left of a change under way.
void restart_stance_timer(entity* e)
{
    if (!entity_is_player(e)) return;
    // With 150 ms left, only 50 ms of the change were done, so reversing it takes 50 ms. An
    // elapsed or negative timer counts as nothing left and gives the full 200.
    int left = timestamp_elapsed(e->stance_timer) || e->stance_timer.value < 0 ? 0 : timestamp_time_left(e->stance_timer);
    timestamp_set(e->stance_timer, 200 - left);
}
}  // namespace

// Scans all the slots, because mark_move_event overwrites them out of order.
float entity_latest_move_time(const entity* e)
{
    float latest = e->move_event_times[0];
    for (float t : e->move_event_times)
        if (t > latest) latest = t;
    return latest;
}

void entity_enter_run(entity* e, bool crouch)
{
    // An entity that cannot walk is only slowed; its mode and crouch flag stay as they are.
    if (!entity_can_walk(e)) {
        entity_set_speed_mode(e, SPEED_SLOW);
        return;
    }
    if (crouch) {
        e->entity_flags |= EF_CROUCHING;
        restart_stance_timer(e);
    } else if (entity_is_crouching(e)) {
        // A blocked stand-up does not stop the switch: the entity stays crouched and still enters
        // MM_RUN. For a non-player, success sets the class mode, which set_mode below then
        // replaces.
        entity_stand_up(e);
    }
    // Runs while PF_LAUNCHED may still be set, so a launched entity comes out with normal speed
    // instead of slow.
    entity_set_speed_mode(e, SPEED_SLOW);
    set_mode(e, MM_RUN);
    e->head.physics.flags &= ~PF_LAUNCHED;
}

void entity_land(entity* e)
{
    physics_info& body = e->head.physics;
    // A push region that launched it carries it on.
    if ((body.flags & PF_LAUNCHED) && level_find_region(&e->head.position) != nullptr) return;
    // The flag forces the sound on a soft landing and is used up by it.
    if (body.velocity.y < -4.0f || (e->entity_flags2 & EF2_LANDING_SOUND)) {
        entity_play_landing_sound(e);
        e->entity_flags2 &= ~EF2_LANDING_SOUND;
    }
    ai_land_check_node(e);
    // Adds only the difference between the two velocities: 3 for the ground and 1 for the contact
    // add 2.
    const vector3& ground = e->ground_velocity;
    const vector3& contact = body.contact.hit_velocity;
    vector3 carried = {ground.x - contact.x, ground.y - contact.y, ground.z - contact.z};
    vector_add_in_place(&body.velocity, &carried);
    if (!entity_is_player_driven(e)) ai_restart_move_step(e);
    if (e->ai_mode == AI_MODE_FOLLOW_WAYPOINTS) {
        if (e->entity_flags & EF_WAYPOINT_CLASS_MODE) class_mode(e);
        else entity_enter_run(e, false);
        return;
    }
    if (entity_is_crouching(e)) entity_enter_run(e, true);
    else class_mode(e);
    // Still set here only if entity_enter_run did not clear it, that is after class_mode or for an
    // entity that cannot walk.
    if (body.flags & PF_LAUNCHED) {
        body.velocity.y = 0.0f;
        body.flags &= ~PF_LAUNCHED;
    }
}

void entity_reset_movemode(entity* e)
{
    if (!entity_can_walk(e)) {
        entity_set_speed_mode(e, SPEED_NORMAL);
        return;
    }
    // Both route nodes flagged 0x40 (read here as a climbing link; the path follower reads the
    // same bit as crouch).
    if (entity_route_on_climb_link(e)) return;
    // Without room to stand, speed, mode and launch flag all stay unchanged.
    if (entity_is_crouching(e) && !entity_stand_up(e)) return;
    entity_set_speed_mode(e, SPEED_NORMAL);
    class_mode(e);
    e->head.physics.flags &= ~PF_LAUNCHED;
}

void entity_enter_freelook(entity* e)
{
    if (entity_is_in_vehicle(e)) return;
    if (entity_is_crouching(e) && !entity_stand_up(e)) return;
    e->head.physics.flags &= ~PF_GRAVITY;
    // Leaving the ground gives an upward push. The test must come before set_mode, which replaces
    // the ground mode.
    if (entity_is_ground_mode(e)) e->head.physics.velocity.y = entity_jump_speed(e);
    set_mode(e, MM_FREELOOKCAM);
}

void entity_start_falling(entity* e, bool)
{
    // Records where a player's fall began, for the mid-air test in entity_jump. A fall already
    // under way keeps its first values, so this has to precede set_mode.
    if (entity_is_player(e) && !entity_is_falling(e) && e->head.host == OBJ_HANDLE_NONE) {
        e->fall_start_time = game_seconds();
        e->fall_start_height = e->head.position.y;
    }
    e->head.physics.flags |= PF_GRAVITY;
    set_mode(e, MM_FALL);
}

void entity_mark_moved(entity* e) { mark_move_event(e); }

void entity_enter_climb(entity* e, const level_climb_region* region, int32_t region_kind, const matrix3* frame)
{
    if (!entity_can_climb(e)) return;
    e->climb_region = region;
    // Depends on the old mode, so it must run before the switch to MM_CLIMB.
    if (entity_is_falling(e) && region_kind == 2) foley_play_on_object(foley_find("Grab Fence"), &e->head);
    entity_set_speed_mode(e, SPEED_NORMAL);
    set_mode(e, MM_CLIMB);
    // Has to follow set_mode, which clears it. The pointer is kept, so the matrix must outlive the
    // climb; null means world axes.
    e->reference_frame = frame;
    e->ground_object = OBJ_HANDLE_NONE;
}

void entity_enter_swim(entity* e)
{
    // Returning when already swimming makes repeated calls harmless to the current speed mode.
    if (!entity_can_swim(e) || entity_is_swimming(e)) return;
    if (entity_is_crouching(e)) entity_stand_up(e);
    entity_set_speed_mode(e, SPEED_SLOW);
    set_mode(e, MM_SWIM);
}

float entity_jump_speed(const entity* e)
{
    // The launch speed that reaches height h under gravity g is sqrt(2gh): 10 and 1.25 give 5, or
    // 6.25 when swimming.
    float v = std::sqrt(2.0f * physics_get_gravity() * game_tbl_max_entity_jump_height());
    return entity_is_swimming(e) ? v * 1.25f : v;
}

bool entity_jump(entity* e, const vector3* direction)
{
    const int32_t mode = entity_movemode(e);
    if (entity_is_player(e) && mode == MM_FALL) {
        float falling = game_seconds() - e->fall_start_time;
        float dropped = e->fall_start_height - e->head.position.y;
        // A player may jump in mid-air only after more than 2 seconds with little height lost. At
        // max_speed 8 and 3 seconds the limit is 19.2, so a drop of 10 passes and one of 25 is
        // refused.
        if (!(falling > 2.0f && 0.8f * e->max_speed * falling > dropped)) return false;
        // entity_start_falling records nothing during a fall, so the time is restarted here to
        // make the next mid-air jump wait again.
        e->fall_start_time = game_seconds();
    } else {
        bool may = mode == MM_RUN || mode == MM_CLIMB || (mode == MM_SWIM && !(e->entity_flags & EF_EYE_UNDER_LIQUID));
        if (!may || entity_is_crouching(e) || entity_is_in_vehicle(e) || entity_is_climbing(e)) return false;
    }
    vector3& vel = e->head.physics.velocity;
    // Must be read before the switch to falling, since the swimming bonus depends on the mode.
    float v = entity_jump_speed(e);
    // Downward speed weakens the jump: 5 with a fall of 2 leaves 3. Upward speed is replaced, not
    // added to.
    if (vel.y < 0.0f) v += vel.y;
    vel.y = v;
    e->entity_flags |= EF_JUMPED;
    // A null direction keeps the horizontal velocity; otherwise it is replaced and direction->y is
    // ignored.
    if (direction != nullptr) {
        vel.x = direction->x * e->max_speed;
        vel.z = direction->z * e->max_speed;
    }
    entity_start_falling(e, false);
    entity_play_jump_sound(e);
    mark_move_event(e);
    return true;
}

// Only the flag, timer and move time change; the movement mode stays.
void entity_crouch(entity* e)
{
    e->entity_flags |= EF_CROUCHING;
    restart_stance_timer(e);
    mark_move_event(e);
}

// Returns false and leaves the crouch in place while flinching, falling or lacking headroom. On
// success a non-player also returns to its class mode, so a caller wanting another mode must set
// it afterwards.
bool entity_stand_up(entity* e)
{
    if ((e->entity_flags2 & EF2_FLINCHING) != 0 || entity_is_falling(e)) return false;
    vector3 end = e->head.position;
    end.y += 0.55f;
    collide_hit hit{};
    hit.fraction = 1.0f;
    // Fraction starts at 1, meaning a clear path; anything lower is an obstacle within the 0.55
    // rise.
    if (collide_object_sweep(&e->head.position, &end, &e->head, &hit) && hit.fraction < 1.0f) return false;
    e->entity_flags &= ~EF_CROUCHING;
    if (entity_is_player(e)) {
        player_clear_crouch_held(e->owner);
        restart_stance_timer(e);
    } else {
        class_mode(e);
    }
    return true;
}

// Neither lean setter clears the other side's flag, so changing sides also needs the matching
// clear call.
void entity_set_lean_left(entity* e)
{
    e->entity_flags2 |= EF2_LEAN_LEFT;
    mark_move_event(e);
}
void entity_clear_lean_left(entity* e) { e->entity_flags2 &= ~EF2_LEAN_LEFT; }
void entity_set_lean_right(entity* e)
{
    e->entity_flags2 |= EF2_LEAN_RIGHT;
    mark_move_event(e);
}
void entity_clear_lean_right(entity* e) { e->entity_flags2 &= ~EF2_LEAN_RIGHT; }

// Requests add up over calls. Only the heading of direction counts: (0, 0, 5) with amount 0.5 adds
// (0, 0, 0.5).
void entity_add_move(entity* e, const vector3* direction, float amount)
{
    vector3 d = *direction;
    vector_normalize_safe(&d);
    e->ai_move_request.x += d.x * amount;
    e->ai_move_request.y += d.y * amount;
    e->ai_move_request.z += d.z * amount;
}

// Builds a world-space box around the position, moved 0.75 sideways by a lean. box_min is
// subtracted, so it holds distances, not coordinates: a y of 10 with box_min.y and box_max.y of 1
// spans 9 to 11.
void entity_stance_box(const entity* e, vector3* min, vector3* max)
{
    const entity_class* c = e->cls;
    vector3 ref = e->head.position;
    const vector3& right = e->head.orientation.right;
    const entity_class_sphere* set = c != nullptr ? c->spheres : nullptr;
    // The same count serves whichever sphere set is chosen, so the lean and crouch sets must have
    // as many spheres as the standing one.
    int32_t count = c != nullptr ? c->sphere_count : 0;
    float side = 0.0f;
    if (entity_is_leaning_left(e)) {
        side = -0.75f;
        if (c != nullptr) set = c->lean_left_spheres;
    } else if (entity_is_leaning_right(e)) {
        side = 0.75f;
        if (c != nullptr) set = c->lean_right_spheres;
    } else if (c != nullptr && (entity_is_crouching(e) || entity_in_crouch_stance(e))) {
        set = c->crouch_spheres;
    }
    ref.x += right.x * side;
    ref.y += right.y * side;
    ref.z += right.z * side;
    if (c == nullptr) {
        *min = *max = ref;
        return;
    }
    *min = {ref.x - c->box_min.x, ref.y - c->box_min.y, ref.z - c->box_min.z};
    *max = {ref.x + c->box_max.x, ref.y + c->box_max.y, ref.z + c->box_max.z};
    // Other entities keep the class box; for humanoids the top is adjusted to the stance.
    if (!entity_is_humanoid(e)) return;
    // Takes priority over the spheres: a box_max.y of 1 leaves the top 0.8 above the reference
    // point.
    if ((e->entity_flags4 & EF4_PROTECTION_LOST) != 0) {
        max->y -= 0.2f * c->box_max.y;
        return;
    }
    if (count <= 0) return;
    // The highest sphere edge sets the top: centres at 0.5 and 0.2 with radii 0.3 and 0.4 reach
    // 0.8 and 0.6, so 0.8 is used.
    float top = set[0].centre.y + set[0].radius;
    for (int32_t i = 1; i < count; ++i) top = std::fmax(top, set[i].centre.y + set[i].radius);
    max->y = ref.y + top;
}
