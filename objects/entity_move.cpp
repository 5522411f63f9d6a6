// Entity movement: one sub-step's turn and move, the angle helpers, the world inertia and the
// accessors of the motion record.
#include "objects/entity_move.h"

#include <cmath>

#include "core/bbox.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "models/character.h"
#include "multiplayer/multi.h"
#include "multiplayer/net_sync.h"
#include "objects/physics.h"
#include "world/material.h"

namespace {

// Dividing a duration by this negative constant gives the negative time constant that
// approach_share needs for a decaying exponential.
constexpr float LN_005 = -2.9957323f;  // ln 0.05: a rate reaches 95 % of its target in T
constexpr float MIN_TIME_CONSTANT = 0.000001f;
// Compared with the up axis's world y, so a rigid body counts as upright up to a tilt of about 32
// degrees.
constexpr float RIGID_UPRIGHT = 0.85f;
constexpr uint32_t NETGAME_DRIVEN = 0x20;

// The extra last element is the spare record that entity_motion_of hands out for handles outside
// the table.
entity_motion Motions[OBJ_MAX_OBJECTS + 1];

vector3 scaled(const vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
vector3 plus(const vector3& a, const vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vector3 minus(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const vector3& a, const vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool is_zero(const vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Once by ±2π when beyond ±2π.
float wrap_once(float a) {
    // One correction is enough only for angles within two turns; anything further out stays out of
    // range.
    if (a > ENTITY_TWO_PI) return a - ENTITY_TWO_PI;
    if (a < -ENTITY_TWO_PI) return a + ENTITY_TWO_PI;
    return a;
}

// The result lies between -π and π, so 3.5 becomes about -2.78. Unlike wrap_once, this works for
// any number of turns.
float normalise_angle(float a) { return std::remainder(a, ENTITY_TWO_PI); }

// The share 1 - e^(dt/T) of a step toward a target; T of 0 (no time constant) reaches it at once.
float approach_share(float dt, float time_constant) {
    if (std::fabs(time_constant) < MIN_TIME_CONSTANT) return 1.0f;
    // dt / time_constant must be negative for the share to lie between 0 and 1. With dt 0.1 and a
    // time constant of 0.5 / LN_005, the exponent is about -0.6 and the share about 0.45.
    return 1.0f - std::exp(dt / time_constant);
}

bool network_driven(const entity* e) {
    return netgame_is_networked() && (netgame_object_sync_flags(&e->head) & NETGAME_DRIVEN) != 0;
}

// An entity without a class reads as 0 here, which callers treat as a body that cannot move or
// accelerate by itself.
float class_max_speed(const entity* e) { return e->cls != nullptr ? e->cls->max_vel.current : 0.0f; }
float class_acceleration(const entity* e) { return e->cls != nullptr ? e->cls->acceleration.current : 0.0f; }
float class_max_rot_vel(const entity* e) { return e->cls != nullptr ? e->cls->max_rot_vel.current : 0.0f; }

// The vector holds pitch, heading and bank, while the matrix call takes the bank before the
// heading, hence x, z, y.
void build_orientation(matrix3* out, const vector3& angles) { matrix_from_angles(out, angles.x, angles.z, angles.y); }

// The orientation turned about a world-space rotation by its length, orthonormalised.
void turn_by(matrix3* orientation, const vector3& world_turn) {
    vector3 body;
    // The turn goes into the body's frame because the product below applies the rotation on the
    // body's side of the orientation.
    vector_mul_matrix_transpose(&world_turn, &body, orientation);
    const float angle = vector_length(&body);
    // A tiny turn leaves the orientation untouched and avoids dividing by a length near zero.
    if (angle <= 1e-6f) return;
    vector3 axis = scaled(body, 1.0f / angle);
    matrix3 rotation, turned;
    matrix_from_axis_angle(&rotation, &axis, angle);
    matrix_multiply(orientation, &turned, &rotation);  // rotation · orientation
    matrix_orthonormalize(&turned);
    *orientation = turned;
}

// Shortens without changing direction: (3, 0, 4) with a limit of 1 becomes (0.6, 0, 0.8). Shorter
// vectors are left alone.
void limit_length(vector3* v, float limit) {
    const float len = vector_length(v);
    if (len > limit && len > 0.0f) *v = scaled(*v, limit / len);
}

// Expects the velocity already updated to the end of the step; the bend then corrects the straight
// line. The bend is stored so that later sub-steps can retrace the same curve. The external
// velocity moves the position but is not mixed into the body's own velocity.
void place_on_path(entity* e, float dt, const vector3& bend) {
    physics_info& ph = e->head.physics;
    entity_motion_of(e)->position_bend = bend;
    ph.position = plus(plus(e->head.position, scaled(plus(ph.velocity, e->external_velocity), dt)),
                       scaled(bend, dt * dt * 0.5f));
}

// Turns.

void rigid_turn(entity* e, float dt, bool integrated) {
    // The turn input changes the angular momentum only on the first sub-step; the rotation itself
    // is worked out again for the time left in each one.
    entity_motion* m = entity_motion_of(e);
    physics_info& ph = e->head.physics;
    const int32_t mode = e->ai_mode;
    const bool steered = obj_is_player_controlled(&e->head) || mode == 3 || mode == 4 || (mode == 2 && e->ai_submode == 1);
    if (!integrated && steered) {
        const vector3 up = e->head.orientation.up;
        const float max_rot = class_max_rot_vel(e);
        const float accel = class_acceleration(e);
        // A zero up-up element (one centred sphere) has no spin to aim for.
        const float iuu = m->body_inverse_inertia.up.y;
        if (iuu > 0.0f) {
            // Momentum is spin divided by inverse inertia: with max_rot 2, iuu 0.5 and full input
            // the target is 4, which the inverse inertia turns back into a spin of 2.
            const float target = max_rot / iuu * e->turn_input.y;
            // max_rot / accel is the time to come within 5 % of the target. Without acceleration
            // the time constant is 0 and the target is taken at once.
            const float t = accel > 0.0f ? (max_rot / accel) / LN_005 : 0.0f;
            const float now = dot(m->angular_momentum, up);
            // Only the part along the body's up axis is steered; momentum about the other axes,
            // such as a tumble, is kept.
            m->angular_momentum = plus(m->angular_momentum, scaled(up, (target - now) * approach_share(dt, t)));
        }
        m->eye_rates.x = accel * e->turn_input.x * dt;
    }
    // Relies on the world inverse inertia last stored by entity_world_inertia, since it is not
    // recomputed here.
    vector_mul_matrix(&m->angular_momentum, &ph.rot_velocity, &m->world_inverse_inertia);
    // The turn starts from the head's orientation and is written only to the physics orientation,
    // so the head keeps its value in this function.
    ph.orientation = e->head.orientation;
    turn_by(&ph.orientation, scaled(ph.rot_velocity, dt));
}

void mounted_turn(entity* e, float dt) {
    entity_motion* m = entity_motion_of(e);
    physics_info& ph = e->head.physics;
    // Acceleration times dt turns the input into an angle; pending_turn is already an angle and is
    // added unscaled.
    const float k = class_acceleration(e) * dt;
    const vector3 deltas = {m->pending_turn.x + k * e->turn_input.x, m->pending_turn.y + k * e->turn_input.y,
                            k * e->turn_input.z};
    ph.rot_velocity = dt > 0.0f ? scaled(deltas, 1.0f / dt) : vector3{0, 0, 0};
    // The used turn has to be cleared because entity_move_step calls this on later sub-steps too,
    // which would otherwise apply it again.
    m->pending_turn = {0, 0, 0};
    e->turn_input = {0, 0, 0};
    m->eye_rates = {0, 0, 0};
    matrix3 turn, turned;
    build_orientation(&turn, deltas);
    matrix_multiply(&e->head.orientation, &turned, &turn);  // turn · orientation: about the body's axes
    matrix_orthonormalize(&turned);
    e->head.orientation = turned;
    ph.orientation = turned;
    // The turn was made on the matrix, so the angles are read back to keep both forms in
    // agreement.
    matrix_get_angles(&turned, &e->body_angles.x, &e->body_angles.z, &e->body_angles.y);
}

void aim_from_angles(entity* e) {
    const entity_motion* m = entity_motion_of(e);
    // Body and eye angles are added component by component before the matrix is built, so both
    // must be current when this is called.
    build_orientation(&e->eye_orientation, plus(e->body_angles, m->eye_angles));
}

void turn_in_place(entity* e, float dt) {
    entity_motion* m = entity_motion_of(e);
    physics_info& ph = e->head.physics;
    float pitch = 0.0f, heading = 0.0f;
    // A body driven by the network ignores local turn input: both deltas stay 0 and it takes the
    // early return below.
    if (!network_driven(e)) {
        const float k = class_acceleration(e) * dt;
        pitch = m->pending_turn.x + e->turn_input.x * k;
        heading = m->pending_turn.y + e->turn_input.y * k;
    }
    if (pitch == 0.0f && heading == 0.0f) {
        // Not turning: a rate left from the last turn would go on turning the body at contacts.
        ph.rot_velocity = {0, 0, 0};
        aim_from_angles(e);
        return;
    }
    ph.rot_velocity = dt > 0.0f ? vector3{pitch / dt, heading / dt, 0} : vector3{0, 0, 0};
    m->pending_turn = {0, 0, 0};
    e->turn_input = {0, 0, 0};
    // The body stays upright and takes only the heading, while the pitch goes to the eyes.
    e->body_angles.x = 0.0f;
    e->body_angles.z = 0.0f;
    e->body_angles.y += heading;
    m->eye_angles.x += pitch;
    // Limits the angles before the matrices below are built from them.
    entity_clamp_angles(e);
    m->eye_rates = {0, 0, 0};
    matrix_from_pitch_yaw(&e->head.orientation, &e->body_angles);
    ph.orientation = e->head.orientation;
    aim_from_angles(e);
    // The head's orientation has changed, so the world inertia that depends on it must be rebuilt.
    entity_world_inertia(e);
}

void free_turn(entity* e, float dt) {
    // Prepares a turn without committing it: the change goes to body_angle_change and the
    // resulting orientation to the physics record, while body_angles keep their value.
    entity_motion* m = entity_motion_of(e);
    physics_info& ph = e->head.physics;
    if (obj_is_player_controlled(&e->head)) {
        const float max_rot = class_max_rot_vel(e);
        const float t = e->cls != nullptr ? e->cls->rot_time_constant.current : 0.0f;
        const float w = approach_share(dt, t);
        const vector3 target = scaled(e->turn_input, max_rot);
        // Closes the share w of the gap between the current and the wanted rate, so a share of 1
        // reaches the target in this step.
        ph.rot_velocity = plus(ph.rot_velocity, scaled(minus(target, ph.rot_velocity), w));
    } else if (e->entity_flags2 & EF2_TURNED) {
        // Spin and drift fade by 90 % per second, applied linearly: a step of 0.1 keeps 0.91 of
        // them.
        const float keep = 1.0f - 0.9f * dt;
        ph.rot_velocity = scaled(ph.rot_velocity, keep);
        m->angle_drift = scaled(m->angle_drift, keep);
    } else {
        ph.rot_velocity = {0, 0, 0};
        m->angle_drift = {0, 0, 0};
    }
    const bool humanoid = entity_is_humanoid(e);
    if (!humanoid) {
        m->eye_rates = scaled(m->angle_drift, dt);
        entity_rotation_eye_part(e, &m->eye_rates);
    }
    m->body_angle_change = scaled(ph.rot_velocity, dt);
    // Humanoid bodies turn in heading only; pitch and bank changes are dropped.
    if (humanoid) m->body_angle_change = {0, m->body_angle_change.y, 0};
    matrix_from_pitch_yaw(&e->head.orientation, &e->body_angles);
    vector3 next;
    // With free pitch off, the pitch stops at a quarter turn up or down instead of going over the
    // top.
    physics_add_angles(&next, &e->body_angles, &m->body_angle_change, false);
    matrix_from_pitch_yaw(&ph.orientation, &next);
    if (entity_is_vehicle(e) && !entity_is_mech(e)) e->eye_orientation = e->head.orientation;
}

// Moves.

void rigid_ground_step(entity* e, float dt) {
    physics_info& ph = e->head.physics;
    const matrix3& o = e->head.orientation;
    vector3& v = ph.velocity;
    vector3 a = {0, 0, 0};
    const bool grounded = e->ground_material != -1;
    if (grounded) {
        const float traction = material_get_traction(e->ground_material);
        // Tyre-like grip: part of the sideways speed is removed. Sliding at 4 with traction 1 and
        // dt 0.1 loses 0.2 and leaves 3.8.
        v = minus(v, scaled(o.right, dot(v, o.right) * traction * dt * 0.5f));
        if (o.up.y > RIGID_UPRIGHT) {
            const vector3 thrust = scaled(o.forward, e->move_input.z);
            // At exact rest there is no direction of travel, and the cosine below would divide by
            // zero.
            if (is_zero(v)) {
                a = thrust;
            } else {
                const float lt = vector_length(&thrust), lv = vector_length(&v);
                const float cosine = lt > 0.0f ? dot(thrust, v) / (lt * lv) : 0.0f;
                // Braking grows with opposition: the rate is 2 when thrust is absent or at right
                // angles to the motion and 3 when directly against it. With dt 0.1 and opposite
                // thrust, 0.7 of the velocity remains.
                if (cosine <= 0.0f) v = scaled(v, 1.0f - (2.0f - cosine) * dt);
                a = scaled(thrust, traction * o.up.y * class_max_speed(e));
            }
        } else {
            v = scaled(v, 1.0f - 3.0f * dt);
        }
    }
    // Drag is divided by mass, so a body with no mass gets none. Liquid doubles the drag, and a
    // body in the air outside liquid has none here.
    if (ph.mass > 0.0f) {
        if (e->head.flags & OF_IN_LIQUID) a = minus(a, scaled(v, ph.drag * 2.0f / ph.mass));
        else if (grounded) a = minus(a, scaled(v, ph.drag / ph.mass));
    }
    // Gravity is added on the ground as well, so a resting body still gets a downward velocity
    // from this step.
    a.y -= Physics_constants.gravity;
    const vector3 dv = scaled(a, dt);
    v = plus(v, dv);
    place_on_path(e, dt, scaled(dv, -1.0f));
}

void walking_step(entity* e, float dt) {
    physics_info& ph = e->head.physics;
    const int32_t mode = entity_movemode(e);
    const bool on_ground = mode == MM_RUN || mode == MM_APC;
    const float class_max = class_max_speed(e);
    float s = 1.0f;
    // A class that cannot move (max speed 0) takes its desired velocity at once.
    if (class_max > 0.0f) {
        // The response time is the entity's share of its class speed, and poor traction lengthens
        // it. At full speed and dt 0.1, traction 1 gives a share of about 0.26 and traction 0.5
        // about 0.14.
        float response = e->max_speed / class_max;
        if (on_ground && e->ground_material >= 0) {
            const float traction = material_get_traction(e->ground_material);
            if (traction > 0.0f) response /= traction;
        }
        s = approach_share(dt, response / LN_005);
    }
    vector3 direction;
    movemode_frame_vector(&direction, e, &e->move_input);
    const vector3 n = ph.contact.normal;
    // A near-vertical contact surface cannot be solved for y, so the direction is then left as it
    // is.
    if (on_ground && std::fabs(n.y) > 1e-6f) {
        // Keeps x and z and picks the y that lies in the contact plane. With normal (-0.6, 0.8, 0)
        // and direction (1, 0, 0), y is 0.75 and r is 0.6, so the direction becomes (0.64, 0.48,
        // 0), of length 0.8.
        vector3 projected = {direction.x, -(n.x * direction.x + n.z * direction.z) / n.y, direction.z};
        const float len = vector_length(&projected);
        const float r = len > 0.0f ? projected.y / len : 0.0f;
        // Uphill is slower; downhill keeps the level direction.
        if (r >= 0.0f) direction = scaled(projected, 1.0f - r * r);
    }
    // Keeps combined forward and sideways input from exceeding max_speed.
    limit_length(&direction, 1.0f);
    vector3 desired = scaled(direction, e->max_speed);
    // A replicated body with no input slows down over its owner's update span instead of stopping.
    if (vector3 idle; netgame_is_networked() && netgame_control_velocity(e, dt, &idle)) desired = idle;
    const vector3 dv = scaled(minus(desired, ph.velocity), s);
    ph.velocity = plus(ph.velocity, dv);
    place_on_path(e, dt, scaled(dv, -1.0f));
}

void falling_step(entity* e, float dt) {
    physics_info& ph = e->head.physics;
    const entity_motion* m = entity_motion_of(e);
    const float class_max = class_max_speed(e);
    vector3 air;
    const vector3 wish = scaled(e->move_input, class_max);
    movemode_frame_vector(&air, e, &wish);
    limit_length(&air, class_max);
    const float k = Physics_constants.air_control * dt;
    vector3& v = ph.velocity;
    v.x += air.x * k;
    v.z += air.z * k;
    // A launched body may keep its recorded launch speed; otherwise the entity's own maximum
    // applies. The limit covers horizontal speed only, so falling is not capped here.
    const float limit = (ph.flags & PF_LAUNCHED) ? m->launch_speed : e->max_speed;
    const float horizontal = std::sqrt(v.x * v.x + v.z * v.z);
    if (horizontal > limit && horizontal > 0.0f) {
        v.x *= limit / horizontal;
        v.z *= limit / horizontal;
    }
    v.y -= Physics_constants.gravity * dt;
    // The velocity already includes the whole step's gravity, so half is given back. From rest
    // with gravity 10 and dt 0.1 the speed is -1, and the drop is -0.1 + 0.05 = -0.05, the exact
    // ½gt².
    place_on_path(e, dt, {0, Physics_constants.gravity, 0});
}

void free_move_step(entity* e, float dt) {
    physics_info& ph = e->head.physics;
    // Such a body coasts in a straight line: no input, damping or bend.
    if (ph.flags & PF_NO_WALK) {
        place_on_path(e, dt, {0, 0, 0});
        return;
    }
    vector3 u = {0, 0, 0};
    const float class_max = class_max_speed(e);
    // Unlike the other moves, this one also recalculates on later sub-steps. The input push is
    // then left out, but damping goes on for the remaining time.
    if (!(ph.flags & PF_INTEGRATED)) {
        const vector3 wish = scaled(e->move_input, class_max);
        movemode_frame_vector(&u, e, &wish);
        limit_length(&u, class_max);
    }
    float k = 0.0f;
    if (ph.mass > 0.0f) {
        if (entity_is_swimming(e)) {
            k = 2.0f * ph.drag / ph.mass;
            // Holds k · dt to 1 at most, so strong drag can stop a swimming player within a step
            // but not reverse the motion.
            if (entity_is_player(e) && dt > 0.0f && k > 1.0f / dt) k = 1.0f / dt;
        } else {
            k = ph.drag / ph.mass;
        }
    }
    // Outside water a minimum damping applies even when drag or mass is zero.
    if (!entity_is_swimming(e) && k < Physics_constants.min_entity_damping) k = Physics_constants.min_entity_damping;
    const vector3 a = minus(u, scaled(ph.velocity, k));
    ph.velocity = plus(ph.velocity, scaled(a, dt));
    place_on_path(e, dt, a);
}

void death_tag_step(entity* e) {
    // Runs only for dead entities with a character whose body is not flagged to stay put, and only
    // if the class has a death tag.
    if (!entity_is_dead(e) || e->head.character == nullptr || (e->entity_flags4 & EF4_KEEP_BODY)) return;
    const int32_t tag = entity_class_death_tag(e);
    if (tag < 0) return;
    vector3 at = e->head.position, eye, world;
    entity_eye_offset(e, &eye);
    at = plus(at, eye);
    matrix3 tag_orientation;
    character_instance_get_tag_world(e->head.character, tag, &e->head.orientation, &at, &tag_orientation, &world);
    // Only x and z follow the tag; the height stays as the move set it.
    e->head.physics.position.x = world.x;
    e->head.physics.position.z = world.z;
}

}  // namespace

entity_motion* entity_motion_of(const entity* e) {
    // The low 16 bits of the handle pick the record, so handles that differ only in their upper
    // bits share one.
    const int32_t slot = e->head.handle & 0xFFFF;
    if (e->head.handle < 0 || slot >= OBJ_MAX_OBJECTS) return &Motions[OBJ_MAX_OBJECTS];
    return &Motions[slot];
}

void physics_add_angles(vector3* out, const vector3* a, const vector3* d, bool free_pitch) {
    // The sum is built in a local copy, so out may point to either input.
    vector3 r = plus(*a, *d);
    if (free_pitch) r.x = wrap_once(r.x);
    else r.x = clampf(r.x, -ENTITY_PITCH_LIMIT, ENTITY_PITCH_LIMIT);
    r.y = normalise_angle(r.y);
    r.z = normalise_angle(r.z);
    *out = r;
}

void physics_update_angles(entity* e) {
    entity_motion* m = entity_motion_of(e);
    float* angle[3] = {&m->eye_angles.x, &m->eye_angles.y, &m->eye_angles.z};
    const float rate[3] = {m->eye_rates.x, m->eye_rates.y, m->eye_rates.z};
    const float lo[3] = {e->min_eye_angles.x, e->min_eye_angles.y, e->min_eye_angles.z};
    const float hi[3] = {e->max_eye_angles.x, e->max_eye_angles.y, e->max_eye_angles.z};
    // Rates are amounts per step, so no dt appears here. The entity's own limits are applied
    // before the wrap.
    for (int32_t i = 0; i < 3; ++i) *angle[i] = wrap_once(clampf(*angle[i] + rate[i], lo[i], hi[i]));
}

void entity_clamp_angles(entity* e) {
    entity_motion* m = entity_motion_of(e);
    m->eye_angles.x = clampf(m->eye_angles.x, -ENTITY_PITCH_LIMIT, ENTITY_PITCH_LIMIT);
    float& heading = e->body_angles.y;
    // Dropping extreme headings to 0 bounds the loops below to about a thousand passes. An
    // ordinary heading of 7 becomes about 0.72.
    if (heading > ENTITY_HEADING_RESET || heading < -ENTITY_HEADING_RESET) heading = 0.0f;
    while (heading > ENTITY_TWO_PI) heading -= ENTITY_TWO_PI;
    while (heading < -ENTITY_TWO_PI) heading += ENTITY_TWO_PI;
}

// Must run again whenever the head's orientation or the body inertia changes, or rigid_turn
// converts momentum with stale axes.
void entity_world_inertia(entity* e) {
    entity_motion* m = entity_motion_of(e);
    // Rows of R are the body axes in the world: I_world = Rᵀ · I_body · R.
    const matrix3& r = e->head.orientation;
    const vector3* rows[3] = {&r.right, &r.up, &r.forward};
    const vector3* body[3] = {&m->body_inverse_inertia.right, &m->body_inverse_inertia.up,
                              &m->body_inverse_inertia.forward};
    auto at = [](const vector3* v, int32_t j) { return j == 0 ? v->x : j == 1 ? v->y : v->z; };
    float out[3][3] = {};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (int32_t k = 0; k < 3; ++k)
                for (int32_t l = 0; l < 3; ++l) sum += at(rows[k], i) * at(body[k], l) * at(rows[l], j);
            out[i][j] = sum;
        }
    m->world_inverse_inertia = {{out[0][0], out[0][1], out[0][2]},
                                {out[1][0], out[1][1], out[1][2]},
                                {out[2][0], out[2][1], out[2][2]}};
}

void entity_move_step(entity* e) {
    physics_info& ph = e->head.physics;
    const float dt = ph.time_left;
    // Clear on the first sub-step of a move and set at the end of this function, so input is not
    // applied twice.
    const bool integrated = (ph.flags & PF_INTEGRATED) != 0;
    const int32_t mode = entity_movemode(e);
    entity_motion* m = entity_motion_of(e);
    if (ph.flags & PF_RIGID) rigid_turn(e, dt, integrated);
    else if (mode == MM_DESCENT) mounted_turn(e, dt);
    else if (m->turn_in_place || (ph.flags & PF_TURN_IN_PLACE)) {
        if (!integrated) turn_in_place(e, dt);
    } else if (!integrated) {
        free_turn(e, dt);
    }

    // Later sub-steps (PF_INTEGRATED) keep the velocity and retrace the first sub-step's path.
    if (network_driven(e)) {
        // Replaces every local move, so the network decides where the body goes.
        netgame_drive_entity(&e->head);
    } else if (ph.flags & PF_RIGID) {
        if (integrated) place_on_path(e, dt, m->position_bend);
        else rigid_ground_step(e, dt);
    } else if (mode == MM_RUN || mode == MM_CLIMB || mode == MM_ROBOT_FLY || mode == MM_DESCENT) {
        // The saved bend is combined with the current velocity and the time left, so a velocity
        // changed between sub-steps is honoured.
        if (integrated) place_on_path(e, dt, m->position_bend);
        else walking_step(e, dt);
    } else if (entity_is_falling(e)) {
        if (integrated) place_on_path(e, dt, m->position_bend);
        else falling_step(e, dt);
    } else {
        free_move_step(e, dt);
    }

    // Has to follow the move, whose x and z it overrides, and precede the box, which must enclose
    // the final target.
    death_tag_step(e);
    // The box spans the start and the target, widened by the radius: from x 1 to 3 with radius 0.5
    // it covers 0.5 to 3.5.
    box_from_points(&ph.box_min, &ph.box_max, &e->head.position, &ph.position);
    vector_sub_scalar(&ph.box_min, ph.collision_radius);
    vector_add_scalar(&ph.box_max, ph.collision_radius);
    // Starts the sub-step with no hit and the full path open. The contact normal is left alone,
    // and walking_step reads it for slopes.
    ph.contact.fraction = 1.0f;
    ph.contact.object = OBJ_HANDLE_NONE;
    ph.flags |= PF_INTEGRATED;
}

// The entity accessors the physics calls.

void entity_set_body_inertia(entity* e, const matrix3* inverse_inertia, const vector3* angular_momentum) {
    // The body is being set up: a fresh entity starts with a fresh motion record.
    entity_motion* m = entity_motion_of(e);
    *m = entity_motion{};
    // Stored after the reset, which also discards the world inertia, launch speed and pending
    // turns; set those after this call.
    m->body_inverse_inertia = *inverse_inertia;
    m->angular_momentum = *angular_momentum;
}

void entity_update_world_inertia(entity* e) { entity_world_inertia(e); }

// The rates are angles per step, which physics_update_angles adds without scaling by time.
void entity_set_angle_rates(entity* e, const vector3* rates) { entity_motion_of(e)->eye_rates = *rates; }

// The physics rotation velocity keeps its old value until rigid_turn derives it again from the
// momentum.
void entity_clear_angular_momentum(entity* e) { entity_motion_of(e)->angular_momentum = {0, 0, 0}; }

// Takes effect in falling_step only while PF_LAUNCHED is set.
void entity_set_launch_speed(entity* e, float speed) { entity_motion_of(e)->launch_speed = speed; }

// Leaves the body's own velocity, angular momentum, angle drift and pending turn as they are.
void entity_clear_motion_rates(entity* e) {
    entity_motion* m = entity_motion_of(e);
    m->body_angle_change = {0, 0, 0};
    m->eye_rates = {0, 0, 0};
    e->external_velocity = {0, 0, 0};
}
