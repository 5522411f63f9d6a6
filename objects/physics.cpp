// Physics bodies: set-up from the creation record, integration with gravity and liquid drag, the
// advance to contact with its pull-back, bounce and rest, waking and stopping, push regions and
// liquid splashes, the floor snap and the probe below, and the springc/springl commands.
#include "objects/physics.h"

#include <cmath>

#include "player_weapons/player_rumble.h"
#include "core/bbox.h"
#include "core/console.h"
#include "core/timer.h"
#include "effects/effect.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "world/level_region.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "objects/clutter.h"
#include "objects/corpse.h"
#include "objects/item.h"
#include "objects/object_pool.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "world/collide.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/material.h"
#include "world/room.h"

physics_constants Physics_constants = {15.0f, 0.5f, 0.5f, 1.0f, 0.5f};
const vector3 Physics_up = {0, 1, 0};
const matrix3 Physics_identity_orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

namespace {

constexpr float SPHERE_VOLUME = 4.1887903f;  // 4/3 π
constexpr float PULL_BACK = 0.05f;
constexpr float MIN_LENGTH = 1e-6f;
// Compared with a squared length, so a body counts as slow below a speed of about 0.77.
constexpr float REST_SPEED_SQUARED = 0.6f;
// Least upward part of a contact normal that can hold a body at rest; 0.1 still admits slopes of
// about 84 degrees.
constexpr float REST_MIN_UP = 0.1f;
constexpr int32_t LAUNCH_SOUND_MS = 200;
constexpr int32_t RUMBLE_PUSH = 16;

// Bits of level_region::flags. Bits 16 to 19 of the same word hold the turbulence, 0 to 15, so new
// flags must stay clear of them.
enum : uint32_t {
    REGION_LIGHT_1 = 0x1,
    REGION_GROUND_ONLY = 0x2,
    REGION_FADE_OUT = 0x4,
    REGION_FADE_IN = 0x8,
    REGION_RADIAL = 0x10,
    REGION_NOT_PLAYERS = 0x20,
    REGION_LAUNCH = 0x40,
};

// Second copy of Physics_constants.gravity, kept as a vector for the integration. Change both
// through physics_set_gravity, or the getter and the motion disagree.
vector3 Gravity_vector = {0, -15.0f, 0};
// One timer for all objects: launches in quick succession share a single sound.
timestamp Launch_sound_timer;

// Valid only after the caller has checked for OBJ_ENTITY; the cast relies on the object head
// standing at the start of the entity.
entity* as_entity(game_object* obj) { return reinterpret_cast<entity*>(obj); }

vector3 scaled(const vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
vector3 plus(const vector3& a, const vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vector3 minus(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

// A body of no mass takes no force: drag and pushes divide by the mass.
float inverse_mass(const physics_info& ph) { return ph.mass > 0.0f ? 1.0f / ph.mass : 0.0f; }

// F(v)/m plus gravity: quadratic drag only for a dragged body in liquid.
vector3 acceleration(const game_object* obj, const vector3& v) {
    const physics_info& ph = obj->physics;
    vector3 a = {0, 0, 0};
    // The speed enters twice, in v and in its length: drag 0.1, mass 2 and v = (10, 0, 0) give
    // (-10, 0, 0), and twice the speed gives four times that.
    if ((ph.flags & PF_DRAG) && (obj->flags & OF_IN_LIQUID))
        a = scaled(v, -2.0f * ph.drag * vector_length(&v) * inverse_mass(ph));
    // Gravity is added as an acceleration and never divided by the mass, so a massless body with
    // PF_GRAVITY still falls.
    if (ph.flags & PF_GRAVITY) a = plus(a, Gravity_vector);
    return a;
}

void box_of_radius(physics_info& ph, const vector3& p) {
    float r = ph.collision_radius;
    ph.box_min = {p.x - r, p.y - r, p.z - r};
    ph.box_max = {p.x + r, p.y + r, p.z + r};
}

bool is_players_entity(const game_object* obj) {
    return obj_is_entity(obj) && (obj_is_player(obj) || obj_has_player(obj));
}

void set_float_arg(float* target) {
    if (!Console_run) return;
    // A command given without an argument leaves the value as it was.
    if (console_get_arg(CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT | CONSOLE_ARG_NONE) & (CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT))
        *target = Console_arg_float;
}
void cmd_springc() { set_float_arg(&Physics_constants.spring_constant); }
void cmd_springl() { set_float_arg(&Physics_constants.spring_length); }
CONSOLE_COMMAND(Cmd_springc, "springc", "Set the suspension spring constant", cmd_springc);
CONSOLE_COMMAND(Cmd_springl, "springl", "Set the suspension spring length", cmd_springl);

// Where the segment p0-p1 crosses the face's plane.
vector3 crossing_point(const g_face* face, const vector3& p0, const vector3& p1) {
    if (face == nullptr) return p1;
    // Signed distances of both ends from the plane give the share of the way: d0 = 2 and d1 = -6
    // give t = 0.25. Equal distances mean a path parallel to the plane, and the start point is
    // returned instead of dividing by zero.
    float d0 = vector_dot(&face->plane.normal, &p0) + face->plane.d;
    float d1 = vector_dot(&face->plane.normal, &p1) + face->plane.d;
    float t = d0 != d1 ? d0 / (d0 - d1) : 0.0f;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    return plus(p0, scaled(minus(p1, p0), t));
}

}  // namespace

// Completes the record before copying it into the body, so the caller's info comes back with the
// derived mass, inertia and spheres. A mass above 0 is kept as given.
void physics_init_body(game_object* obj, obj_create_info* info) {
    if ((info->physics_flags & PF_SHAPE) && info->mass <= 0.0f) {
        const float density = material_get_density(info->material);
        if (info->sphere_count <= 0) {
            info->mass = density * info->radius * info->radius;
        } else {
            info->mass = 0.0f;
            matrix3& t = info->inertia;
            t = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
            for (int32_t i = 0; i < info->sphere_count && i < OBJ_MAX_SPHERES; ++i) {
                const physics_sphere& s = info->spheres[i];
                const float x = s.centre.x, y = s.centre.y, z = s.centre.z;
                // Each sphere weighs by its volume: density 2 and radius 0.5 give about 1.05. For
                // the tensor it then counts as a point mass at its centre. The sum is inverted at
                // the end, so info->inertia leaves here as an inverse.
                const float m = density * s.radius * s.radius * s.radius * SPHERE_VOLUME;
                info->mass += m;
                t.right = plus(t.right, {m * (y * y + z * z), -m * x * y, -m * x * z});
                t.up = plus(t.up, {-m * x * y, m * (x * x + z * z), -m * y * z});
                t.forward = plus(t.forward, {-m * x * z, -m * y * z, m * (x * x + y * y)});
            }
            // A singular tensor (one centred sphere) stays zero: nothing turns it.
            matrix_invert_in_place(&t);
        }
    }
    // Has to follow the mass step, which tells a body with spheres from one without by this same
    // count. The single sphere takes the record's radius, and the identity replaces any inertia
    // the caller gave.
    if (info->sphere_count <= 0) {
        info->sphere_count = 1;
        info->spheres[0] = {{0, 0, 0}, info->radius, -1.0f, 0};
        matrix_identity(&info->inertia);
    }
    // physics_info_init appends spheres to those already in the body, so without this reset a
    // reused slot would keep its old ones.
    obj->physics.sphere_count = 0;
    physics_info_init(obj, info, false);
}

// Copies the record into the body and puts both poses, the object's and the predicted one, at the
// same place. Calling it directly keeps the spheres the body already has and adds the record's
// behind them, up to OBJ_MAX_SPHERES.
void physics_info_init(game_object* obj, obj_create_info* info, bool keep_collision_flags) {
    physics_info& ph = obj->physics;
    ph.drag = info->drag;
    ph.friction = material_get_friction(info->material);
    ph.elasticity = material_get_elasticity(info->material);
    ph.mass = info->mass;
    if (obj->type == OBJ_ENTITY) {
        vector3 momentum = scaled(info->rot_velocity, info->mass);
        entity_set_body_inertia(as_entity(obj), &info->inertia, &momentum);
    }
    obj->position = info->position;
    ph.position = info->position;
    ph.velocity = info->velocity;
    obj->orientation = info->orientation;
    ph.orientation = info->orientation;
    ph.rot_velocity = info->rot_velocity;
    ph.acceleration = {0, 0, 0};
    if (!keep_collision_flags) ph.collision_flags = 0;
    if (info->physics_flags & PF_SHAPE) {
        ph.collision_radius = info->radius;
        for (int32_t i = 0; i < info->sphere_count && ph.sphere_count < OBJ_MAX_SPHERES; ++i) {
            ph.spheres[ph.sphere_count++] = info->spheres[i];
            // The flag goes into the record, which is why ph.flags is copied only after this loop.
            if (info->spheres[i].spring > 0.0f) info->physics_flags |= PF_SUSPENSION;
        }
    }
    ph.flags = info->physics_flags;
    if (obj->type == OBJ_ENTITY) entity_update_world_inertia(as_entity(obj));
    // A fresh contact reads as nothing hit: fraction 1, no partner, and a normal pointing up.
    ph.contact = {};
    ph.contact.fraction = 1.0f;
    ph.contact.object = OBJ_HANDLE_NONE;
    ph.contact.normal = Physics_up;
    // Needed for a body without spheres, for which obj_radius_from_spheres returns early and
    // leaves the box alone.
    box_of_radius(ph, obj->position);
    obj_radius_from_spheres(obj);
}

// Finds the radius about the object's origin that holds every sphere however the body turns: a
// sphere of radius 0.5 whose centre lies 1 away reaches 1.5. The box is rebuilt with it, so call
// this after changing the spheres.
void obj_radius_from_spheres(game_object* obj) {
    physics_info& ph = obj->physics;
    if (ph.sphere_count <= 0) return;
    float reach = 0.0f;
    for (int32_t i = 0; i < ph.sphere_count; ++i) {
        float r = vector_length(&ph.spheres[i].centre) + ph.spheres[i].radius;
        if (i == 0 || r > reach) reach = r;
    }
    ph.collision_radius = reach;
    box_of_radius(ph, obj->position);
}

// Predicts the end of the path for time_left without moving the object. The hit fraction is reset
// to 1, so a contact from the sub-step before cannot shorten this one.
void physics_integrate(game_object* obj) {
    physics_info& ph = obj->physics;
    const float dt = ph.time_left;
    if (!(ph.flags & PF_INTEGRATED)) {
        // Midpoint step: the acceleration at the start gives the velocity half way, and the
        // acceleration there serves for the whole step. This follows drag better than the starting
        // value alone would.
        vector3 a1 = acceleration(obj, ph.velocity);
        vector3 vh = plus(ph.velocity, scaled(a1, dt * 0.5f));
        ph.acceleration = acceleration(obj, vh);
        ph.velocity = plus(ph.velocity, scaled(ph.acceleration, dt));
    }
    // With v already the end velocity this is the constant-acceleration path; later sub-steps
    // reuse the body's own acceleration of its first.
    ph.position = plus(plus(obj->position, scaled(ph.velocity, dt)), scaled(ph.acceleration, -0.5f * dt * dt));
    // The box spans both ends of the path and is then widened by the radius, so it covers
    // everything the body can touch on the way.
    box_from_points(&ph.box_min, &ph.box_max, &obj->position, &ph.position);
    const float r = ph.collision_radius;
    ph.box_min = {ph.box_min.x - r, ph.box_min.y - r, ph.box_min.z - r};
    ph.box_max = {ph.box_max.x + r, ph.box_max.y + r, ph.box_max.z + r};
    ph.contact.fraction = 1.0f;
    ph.flags |= PF_INTEGRATED;
    // Asked only while the body is out of liquid. obj_liquid_splash sets OF_IN_LIQUID on entry, so
    // later sub-steps do not splash again.
    if (!(obj->flags & OF_IN_LIQUID) && obj->room != nullptr) {
        g_face* face = nullptr;
        int32_t kind = g_room_liquid_crossing(obj->room, &obj->position, &ph.position, &face);
        if (kind != 0) {
            vector3 p = crossing_point(face, obj->position, ph.position);
            obj_liquid_splash(obj, &p, kind);
        }
    }
}

// Accepts the predicted pose in full. The entity's world inertia depends on the orientation, so it
// is refreshed after that is copied.
void physics_take_pose(game_object* obj) {
    physics_info& ph = obj->physics;
    obj->position = ph.position;
    obj->orientation = ph.orientation;
    if (obj->type == OBJ_ENTITY) entity_update_world_inertia(as_entity(obj));
    ph.contact.fraction = 1.0f;
    box_of_radius(ph, obj->position);
}

void physics_advance_to_contact(game_object* obj) {
    physics_info& ph = obj->physics;
    const float t = ph.time_left;
    const float f = ph.contact.fraction;
    // Time used up to the hit, taken from the fraction before the pull-back shortens it.
    const float advanced = t * f;
    if (f >= 1.0f) {
        physics_take_pose(obj);
        ph.time_left = 0.0f;
        return;
    }
    // Stop 0.05 short of the contact, never behind the start.
    vector3 move = minus(ph.position, obj->position);
    const float length = vector_length(&move);
    // A path of length 2 hit at fraction 0.5 gives (1 - 0.05) / 2 = 0.475, so the body moves 0.95
    // instead of 1. A path of almost no length gives 0, which avoids the division.
    float fp = length > MIN_LENGTH ? (length * f - PULL_BACK) / length : 0.0f;
    if (fp < 0.0f) fp = 0.0f;
    ph.contact.fraction = fp;
    obj->position = plus(obj->position, scaled(move, fp));

    vector3 turn = scaled(ph.rot_velocity, t), body;
    // Multiplying by the transpose undoes the orientation and brings the turn from world axes into
    // the object's own.
    vector_mul_matrix_transpose(&turn, &body, &obj->orientation);
    if (obj->type == OBJ_ENTITY && (ph.flags & PF_RIGID)) entity_set_angle_rates(as_entity(obj), &body);
    // The length of the turn vector is the angle and its direction the axis; a tiny angle is
    // skipped because the axis could not be normalised.
    const float angle = vector_length(&body);
    if (angle > MIN_LENGTH) {
        vector3 axis = scaled(body, 1.0f / angle);
        matrix3 rotation, turned;
        matrix_from_axis_angle(&rotation, &axis, angle);
        matrix_multiply(&obj->orientation, &turned, &rotation);  // rotation · orientation
        // Repeated products drift away from a pure rotation through rounding; this restores unit,
        // perpendicular axes.
        matrix_orthonormalize(&turned);
        obj->orientation = turned;
    }
    if (obj->type == OBJ_ENTITY) entity_update_world_inertia(as_entity(obj));

    // Works for one contact only: the flag is cleared, the time is spent, and neither a response
    // nor PF_IN_CONTACT follows.
    if (ph.flags & PF_IGNORE_CONTACT) {
        ph.flags &= ~static_cast<uint32_t>(PF_IGNORE_CONTACT);
        ph.time_left -= advanced;
        return;
    }
    int32_t response = obj_contact_by_type(obj);
    // STOP drops the rest of the frame's time; the other answers leave it for a further sub-step.
    if (response == PHYSICS_CONTACT_STOP) {
        ph.time_left = 0.0f;
    } else {
        // The bounce needs time_left for the whole sub-step, so it runs before the used part is
        // taken off. Other kinds that answer RESPOND get no velocity change here.
        if (response == PHYSICS_CONTACT_RESPOND && (obj->type == OBJ_ITEM || obj->type == OBJ_WEAPON))
            physics_update_velocity(obj);
        ph.time_left -= advanced;
    }
    ph.flags |= PF_IN_CONTACT;
}

// Hands the contact to the handler of the object's kind. A kind without one gets STOP, which ends
// its movement for the frame.
int32_t obj_contact_by_type(game_object* obj) {
    switch (obj->type) {
    case OBJ_ENTITY: return entity_contact_response(as_entity(obj));
    case OBJ_ITEM: return item_contact(reinterpret_cast<item_object*>(obj));
    case OBJ_WEAPON: return proj_contact(proj_from_head(obj));
    case OBJ_CLUTTER: return clutter_contact(reinterpret_cast<clutter_object*>(obj));
    case OBJ_CORPSE: return corpse_contact(reinterpret_cast<corpse_object*>(obj));
    default: return PHYSICS_CONTACT_STOP;
    }
}

// Bounces the body off contact.normal, reading the fraction and time_left that
// physics_advance_to_contact has just set.
void physics_update_velocity(game_object* obj) {
    physics_info& ph = obj->physics;
    const vector3 n = ph.contact.normal;
    const float t = ph.time_left;
    const float rest_time = t - t * ph.contact.fraction;
    // ph.velocity belongs to the end of the step, so the acceleration after the hit is taken back
    // out. With t = 0.1, fraction 0.25 and gravity 15, a fall of -6 becomes -6 + 15 * 0.075 =
    // -4.875 at the contact.
    vector3 v = minus(ph.velocity, scaled(acceleration(obj, ph.velocity), rest_time));
    vector3 vn = scaled(n, vector_dot(&v, &n));
    vector3 vt = minus(v, vn);
    // Friction shrinks the part along the surface and elasticity reverses the part into it: a fall
    // of -4.875 on flat ground with elasticity 0.5 leaves at about +2.44.
    ph.velocity = minus(scaled(vt, 1.0f - ph.friction), scaled(vn, ph.elasticity));
    // Both tests are needed: a slow body against a wall or ceiling must go on falling instead of
    // freezing there.
    if (vector_length_squared(&ph.velocity) < REST_SPEED_SQUARED && vector_dot(&n, &Physics_up) > REST_MIN_UP) {
        physics_stop(obj);
        if (obj->type == OBJ_ITEM) item_add_path_node(reinterpret_cast<item_object*>(obj));
    }
}

void physics_wake(game_object* obj) {
    obj->physics.flags |= PF_ACTIVE;
    obj->flags |= OF_FORCE_MOVED | OF_MOVED;
}

// Leaves both contact flags set, so a resting body still counts as on the ground for push regions
// that ask for it.
void physics_stop(game_object* obj) {
    physics_info& ph = obj->physics;
    ph.flags &= ~PF_ACTIVE;
    ph.flags |= PF_WAS_IN_CONTACT | PF_IN_CONTACT;
    ph.velocity = {0, 0, 0};
    ph.rot_velocity = {0, 0, 0};
    if (obj->type == OBJ_ENTITY) entity_clear_angular_momentum(as_entity(obj));
}

bool physics_is_active(const game_object* obj) { return (obj->physics.flags & PF_ACTIVE) != 0; }

// A positive value pulls down.
void physics_set_gravity(float value) {
    Physics_constants.gravity = value;
    Gravity_vector = {0, -value, 0};
}

float physics_get_gravity() { return Physics_constants.gravity; }

// At most one region acts per call, the one level_find_region gives for the object's position.
void obj_push_regions(game_object* obj, bool forced) {
    if (!(obj->physics.flags & PF_PUSHABLE)) return;
    if (Multiplayer_active && multi_is_arena() && obj_is_hidden(obj)) return;
    const level_region* region = level_find_region(&obj->position);
    if (region != nullptr) obj_push_region_apply(obj, region, forced);
}

// Tests first whether the region applies, then works out direction and strength, and last applies
// the push by kind of object. The mass test also guards the division by mass further down.
void obj_push_region_apply(game_object* obj, const level_region* region, bool forced) {
    physics_info& ph = obj->physics;
    const uint32_t flags = static_cast<uint32_t>(region->flags);
    if (ph.mass <= 0.0f) return;
    const bool players_entity = is_players_entity(obj);
    if ((flags & REGION_LAUNCH) && !forced && !players_entity) return;
    if ((flags & REGION_NOT_PLAYERS) && obj_get_player_entity(obj, nullptr)) return;
    if (flags & REGION_GROUND_ONLY) {
        // Entities are on the ground when walking; other bodies when a contact flag is set.
        bool on_ground = obj->type == OBJ_ENTITY ? entity_is_walking(as_entity(obj))
                                                 : (ph.flags & (PF_IN_CONTACT | PF_WAS_IN_CONTACT)) != 0;
        if (!on_ground) return;
    }
    vector3 rel = minus(obj->position, region->position);
    vector3 direction = region->orientation.forward;
    // A radial region pushes away from its centre, or towards it when the strength is negative.
    if (flags & REGION_RADIAL) vector_normalized_copy_safe(&rel, &direction);
    float s = region->value;
    // A region of no size has no fade to scale by: it pushes nothing.
    if ((flags & (REGION_FADE_IN | REGION_FADE_OUT)) && region->radius_squared <= 0.0f) return;
    const float d2 = vector_length_squared(&rel);
    // Fading follows the squared distance. At 5 from the centre with radius_squared 100, a value
    // of 8 becomes 2 fading in and 6 fading out; with both flags the factors multiply.
    if (flags & REGION_FADE_IN) s *= d2 / region->radius_squared;
    if (flags & REGION_FADE_OUT) s *= 1.0f - d2 / region->radius_squared;
    if (!(flags & (REGION_LIGHT_1 | REGION_GROUND_ONLY))) {
        // Bodies heavy for their size are pushed less: radius 1 and mass 4 give a quarter. The
        // factor never strengthens a push.
        float c = ph.collision_radius * ph.collision_radius / ph.mass;
        if (c < 1.0f) s *= c;
    }
    const int32_t turbulence = static_cast<int32_t>((flags >> 16) & 0xF);
    if (turbulence > 0) {
        // Spread grows with strength, turbulence and frame time: s = 30, turbulence 5 and a 0.1
        // second frame give e = 0.1, a cone cosine of 0.9, or about 26 degrees. The same e drives
        // the camera shake.
        float e = Frametime > 0.0f ? std::fabs(s * turbulence / (150.0f / Frametime)) : 0.0f;
        float min_cos = 1.0f - e;
        if (min_cos < -1.0f) min_cos = -1.0f;
        if (min_cos > 1.0f) min_cos = 1.0f;
        vector3 axis = direction;
        vector_random_in_cone(&direction, &axis, min_cos);
        if (players_entity) {
            player* p = obj_get_player(obj);
            camera_shake(p != nullptr ? p->camera : nullptr, e, 0.05f);
            ffb_play_scaled(p, RUMBLE_PUSH, turbulence * 0.0667f);
        }
    }
    if (obj->type == OBJ_ENTITY) {
        entity* e = as_entity(obj);
        if (flags & REGION_LAUNCH) {
            // A launch replaces the velocity outright, so whatever speed the entity had does not
            // add to it.
            ph.velocity = scaled(direction, s);
            entity_start_falling(e, true);
            // The extra 1 puts the launch speed above the real horizontal speed: (12, 20, 5) gives
            // 13 + 1 = 14, used when it exceeds the entity's own maximum.
            float horizontal = std::sqrt(ph.velocity.x * ph.velocity.x + ph.velocity.z * ph.velocity.z) + 1.0f;
            float max_speed = entity_max_speed(e);
            entity_set_launch_speed(e, horizontal > max_speed ? horizontal : max_speed);
            ph.flags |= PF_LAUNCHED;
            if (!timestamp_valid(Launch_sound_timer) || timestamp_elapsed(Launch_sound_timer)) {
                foley_play_on_object(Obj_push_sound, obj);
                timestamp_set(Launch_sound_timer, LAUNCH_SOUND_MS);
            }
        } else {
            // A walking entity is pushed only sideways, so the region does not lift it off the
            // floor.
            if (entity_is_walking(e)) direction.y = 0.0f;
            vector3* external = entity_external_velocity(e);
            *external = plus(*external, scaled(direction, s));
            // Pushes add up over the frames of a fall, so the total is cut back to the region's
            // strength: 8 plus 10 the same way becomes 10.
            if (entity_is_falling(e)) {
                float len = vector_length(external);
                if (len > std::fabs(s) && len > 0.0f) *external = scaled(*external, std::fabs(s) / len);
            }
        }
    } else {
        // For other bodies the strength is an acceleration, hence the frame time; an entity's
        // external velocity takes it as a speed.
        ph.velocity = plus(ph.velocity, scaled(direction, s * Frametime));
    }
    ph.flags |= PF_ACTIVE;
}

// Kind 1 enters the liquid and plays the splash, kind 2 only clears the flag, and other values do
// nothing.
void obj_liquid_splash(game_object* obj, const vector3* point, int32_t kind) {
    if (kind == 1) {
        obj->flags |= OF_IN_LIQUID;
        vector3 p = {point->x, point->y + 0.05f, point->z};
        bool big = vector_length(&obj->physics.velocity) > 20.0f || obj->physics.collision_radius > 0.75f;
        effect_tbl_play(effect_tbl_find(big ? "Big Splash" : "Small Splash"), obj->room, &p,
                        &Physics_identity_orientation, false, OBJ_HANDLE_NONE, -1, OBJ_HANDLE_NONE);
    } else if (kind == 2) {
        obj->flags &= ~OF_IN_LIQUID;
    }
}

// Starts 0.25 above the object so that one slightly sunk into the floor still finds it. From y =
// 10 a hit at fraction 0.4 lies at 10.25 - 0.9 = 9.35, and the object is set at 9.4. Without a hit
// it stays where it was.
bool obj_snap_to_floor(game_object* obj) {
    vector3 start = {obj->position.x, obj->position.y + 0.25f, obj->position.z};
    vector3 end = {obj->position.x, obj->position.y - 2.0f, obj->position.z};
    collide_hit hit = {};
    hit.fraction = 1.0f;
    if (!collide_object_sweep(&start, &end, obj, &hit)) return false;
    vector3 p = plus(start, scaled(minus(end, start), hit.fraction));
    p.y += 0.05f;
    obj_set_position(obj, &p);
    return true;
}

// Sweeps the body's sphere straight down against the static level only, so other objects are not
// found. On a hit, out receives the point and then the normal; otherwise it is left untouched.
bool collide_probe_below(vector3 out[2], const game_object* obj, float distance) {
    const g_solid* level = Level_state.static_solid;
    if (level == nullptr) return false;
    collide_query q = {};
    matrix_identity(&q.frame_orientation);
    q.start = obj->position;
    q.movement = {0, -distance, 0};
    q.radius = obj->physics.collision_radius;
    collide_result r = {};
    r.fraction = 1.0f;
    collide_sphere_level(level, &q, &r, true);
    if (r.hit_count <= 0) return false;
    out[0] = r.hit_point;
    out[1] = r.normal;
    return true;
}

// Takes only x and y of the angles; z is ignored and the middle angle is 0.
void matrix_from_pitch_yaw(matrix3* out, const vector3* angles) { matrix_from_angles(out, angles->x, 0.0f, angles->y); }

void vector_add_scalar(vector3* v, float s) { *v = {v->x + s, v->y + s, v->z + s}; }
void vector_sub_scalar(vector3* v, float s) { *v = {v->x - s, v->y - s, v->z - s}; }
