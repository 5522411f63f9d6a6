// Entity contact: the advance to the contact the sweeps found, the answer by what was hit, the
// velocity response, impact damage, and the ground probe with the floor colour.
#include <cmath>

#include "player_weapons/player_rumble.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "world/level_region.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "objects/contact.h"
#include "objects/damage.h"
#include "objects/dest_brush.h"
#include "objects/entity_move.h"
#include "objects/item.h"
#include "objects/physics.h"
#include "player_weapons/player.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "world/face.h"
#include "world/room.h"

namespace {

// Advances an entity to the contact already stored in its physics state and decides what follows.
// physics_do_frame moves the body, then entity_contact_response sorts out what was hit; on a
// respond answer physics_step changes the velocity and hands the closing speed to
// physics_impact_damage. The contact fraction splits the step, and the unused time goes back into
// time_left. Hosted and rigid entities go through physics_advance_to_contact instead, and
// Last_answer brings the rigid contact's answer back. The ground probe is a separate search for
// the floor, whose landings reach the same damage rule.
constexpr float PULL_BACK = 0.05f;
constexpr int32_t CONTACT_TIMER_MS = 2000;
constexpr uint32_t COLLIDE_BOUNCE = 0x1000;  // collision flag of a bounce face, off for the probe
constexpr uint32_t FACE_NO_HIT_SOUND = 0x2000;
constexpr uint32_t FACE_MARKED_FLOOR = 0x4000;
constexpr uint32_t PF_MARKED_FLOOR = 0x100000;
constexpr uint32_t ROOM_DESTRUCTIBLE = 0x80000;
constexpr uint32_t AI_FORCE_PUSH = 0x20;
constexpr uint32_t CLASS_CRUSHER = 0x20000000;
constexpr int32_t MATERIAL_NO_HIT_SOUND = 3;
constexpr float CRUSHER_BRUSH_DIAGONAL_SQUARED = 7.5f;
constexpr float CRUSHER_DAMAGE = 100000.0f;
constexpr float CRUSHED_DAMAGE = 10000.0f;
constexpr float SAFE_FALL_SPEED = 15.0f;
constexpr float MIN_IMPACT_DAMAGE = 10.0f;
constexpr int32_t DAMAGE_IMPACT = 9;
constexpr int32_t RUMBLE_IMPACT = 1;
constexpr int32_t FLOOR_FIRST_MS = 10;
constexpr int32_t FLOOR_STEP_MS = 5;

// The last contact answer, for the rigid advance that asks it through the body's own advance.
int32_t Last_answer = -1;

vector3 scaled(const vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
vector3 plus(const vector3& a, const vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vector3 minus(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const vector3& a, const vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vector3 cross(const vector3& a, const vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bool is_zero(const vector3& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

// A cube of the collision radius around the point, so it needs no recomputing when the body only
// turns.
void box_of_radius(physics_info& ph, const vector3& p) {
    const float r = ph.collision_radius;
    ph.box_min = {p.x - r, p.y - r, p.z - r};
    ph.box_max = {p.x + r, p.y + r, p.z + r};
}

bool players_entity(const entity* e) { return obj_is_player(&e->head) || obj_has_player(&e->head); }

// The orientation turned about its own axes by pitch and bank.
void aim_by_pitch_bank(entity* e, float pitch, float bank) {
    matrix3 turn;
    matrix_from_angles(&turn, pitch, bank, 0.0f);
    matrix_multiply(&e->head.orientation, &e->eye_orientation, &turn);  // turn · orientation
}

// Advances the body, answers its contact, sets the aim, and then settles an unoccupied vehicle: it
// is either stopped outright or has its spin about its up axis worn down.
void rigid_frame(entity* e) {
    physics_info& ph = e->head.physics;
    entity_motion* m = entity_motion_of(e);
    // The body's own advance answers the contact; a vehicle's answer of 2 still needs its
    // velocity response, or it would press on into the ground.
    Last_answer = -1;
    physics_advance_to_contact(&e->head);
    if (Last_answer == PHYSICS_CONTACT_RESPOND) physics_step(e);
    physics_update_angles(e);
    aim_by_pitch_bank(e, m->eye_angles.x + m->aim_pitch_offset, m->eye_angles.z + m->aim_bank_offset);
    // The time ran out without a contact, so there is no ground under the body to name and nothing
    // to settle it against.
    if (ph.time_left <= 0.0f && !(ph.flags & PF_IN_CONTACT)) {
        e->ground_material = -1;
        return;
    }
    // Any seat: the occupied mark, or a rider that still resolves.
    if (entity_seat_occupied(e, -1) || entity_from_handle(entity_first_rider(e)) != nullptr) return;
    const float mass = ph.mass;
    // Both limits are compared as squares: speed below 1 and angular momentum below the mass. A
    // body standing on an object isn't stopped, since the object may carry it along.
    if (!(ph.flags & PF_ON_OBJECT) && vector_length_squared(&ph.velocity) < 1.0f &&
        vector_length_squared(&m->angular_momentum) < mass * mass) {
        physics_stop(&e->head);
        return;
    }
    const vector3 up = e->head.orientation.up;
    float spin = -dot(m->angular_momentum, up);
    // The opposing spin is limited to the mass in either direction. With mass 1000 and momentum
    // 5000 about the up axis, a frame of 0.02 s takes away 20; with momentum 500 it takes away 10.
    spin = spin < -mass ? -mass : spin > mass ? mass : spin;
    m->angular_momentum = plus(m->angular_momentum, scaled(up, spin * Frametime));
}

// Body angles and orientation after a turn of the given change.
void turn_body(entity* e, const vector3& change) {
    physics_add_angles(&e->body_angles, &e->body_angles, &change, false);
    matrix_from_pitch_yaw(&e->head.orientation, &e->body_angles);
}

}  // namespace

// Runs one part of the frame, up to the contact or the end of the move. ph.position holds the
// wanted end and obj->position the present place; the caller's sweep must have filled the contact
// before.
void physics_do_frame(entity* e) {
    game_object* obj = &e->head;
    physics_info& ph = obj->physics;
    if (obj->host != OBJ_HANDLE_NONE) {
        physics_advance_to_contact(obj);
        return;
    }
    if (ph.flags & PF_RIGID) {
        rigid_frame(e);
        return;
    }
    const float t = ph.time_left;
    const float f = ph.contact.fraction;
    // The time left after the contact: 0.1 s with fraction 0.25 leaves 0.075 s, and fraction 1
    // leaves none.
    float rest = t - t * f;
    if (f >= 1.0f) {
        physics_apply_move(e);
        ph.time_left = rest;
        return;
    }
    const vector3 move = minus(ph.position, obj->position);
    float share = f;
    // Off objects the body stops 0.05 short of the contact, so the next sweep doesn't start
    // touching it. A move of length 1 with fraction 0.5 goes 0.45. Where the gap is smaller than
    // 0.05 the share is held at zero, so the body never steps backwards, and a move of no length
    // avoids the division.
    if (!(ph.flags & PF_ON_OBJECT)) {
        const float length = vector_length(&move);
        share = length > 1e-6f ? (length * f - PULL_BACK) / length : 0.0f;
        if (share < 0.0f) share = 0.0f;
    }
    obj->position = plus(obj->position, scaled(move, share));
    // The turn covers the time up to the contact, without the pull back of the position.
    vector3 turn = scaled(ph.rot_velocity, f * t);
    entity_rotation_body_part(e, &turn);
    turn_body(e, turn);
    entity_world_inertia(e);
    // The flag holds for one contact: it is cleared, velocity stays as it is, and the remaining
    // time is still used.
    if (ph.flags & PF_IGNORE_CONTACT) {
        ph.flags &= ~static_cast<uint32_t>(PF_IGNORE_CONTACT);
    } else {
        const int32_t response = entity_contact_response(e);
        // A stop gives up the rest of the frame. A used contact changes neither velocity nor time,
        // so the entity carries on as if nothing were in the way.
        if (response == PHYSICS_CONTACT_STOP) rest = 0.0f;
        else if (response == PHYSICS_CONTACT_RESPOND) physics_step(e);
    }
    ph.flags |= PF_IN_CONTACT;
    ph.time_left = rest;
}

// Takes the whole move when nothing was hit, then brings the orientation copy, fraction and box in
// line with it. physics_do_frame comes here only with bodies that aren't rigid.
void physics_apply_move(entity* e) {
    game_object* obj = &e->head;
    physics_info& ph = obj->physics;
    entity_motion* m = entity_motion_of(e);
    obj->position = ph.position;
    physics_update_angles(e);
    if (ph.flags & PF_RIGID) {
        // eye_angles serves here as a rotation vector: its length is the angle and its direction
        // the axis. Near zero length there is no axis to divide out, so no rotation is built.
        const float angle = vector_length(&m->eye_angles);
        if (angle > 1e-6f) {
            vector3 axis = scaled(m->eye_angles, 1.0f / angle);
            matrix3 rotation;
            matrix_from_axis_angle(&rotation, &axis, angle);
            matrix_multiply(&obj->orientation, &e->eye_orientation, &rotation);  // rotation · orientation
            matrix_orthonormalize(&e->eye_orientation);
        } else {
            e->eye_orientation = obj->orientation;
        }
    } else {
        turn_body(e, m->body_angle_change);
    }
    ph.orientation = obj->orientation;
    if (ph.flags & PF_RIGID) entity_world_inertia(e);
    ph.contact.fraction = 1.0f;
    box_of_radius(ph, obj->position);
}

// False means the other entity was killed and the vehicle goes on unhindered; true asks for the
// ordinary velocity response. The kill needs a crusher class and a humanoid that can feel pain,
// with neither side a player's entity.
bool entity_vehicle_crush(entity* vehicle, entity* other) {
    if (players_entity(vehicle) || players_entity(other)) return true;
    if (!obj_get_player_entity(&vehicle->head, nullptr)) return true;
    if (!(entity_class_flags(vehicle) & CLASS_CRUSHER)) return true;
    if (!entity_is_humanoid(other) || (other->entity_flags2 & EF2_NO_PAIN)) return true;
    // Both speeds have to be below about 0.71 for the vehicle to count as standing, so one that
    // turns on the spot still crushes.
    if (vector_length_squared(&vehicle->head.physics.velocity) < 0.5f &&
        vector_length_squared(&vehicle->head.physics.rot_velocity) < 0.5f)
        return true;
    entity_kill_outright(other, vehicle->head.handle);
    return false;
}

namespace {
// The order decides: a bounce face comes before all else, then objects that can be moved, then
// fixed geometry. Respond means the velocity must change; used means the contact is dealt with and
// the entity passes.
int32_t contact_answer(entity* e) {
    physics_info& ph = e->head.physics;
    const collide_hit& c = ph.contact;
    if (c.face_flag != 0) {
        entity_motion* m = entity_motion_of(e);
        // The timer starts only when it isn't running, so repeated bounces don't prolong it.
        if (!timestamp_valid(m->contact_timer) || timestamp_elapsed(m->contact_timer))
            timestamp_set(m->contact_timer, CONTACT_TIMER_MS);
        return PHYSICS_CONTACT_RESPOND;
    }
    if (c.inverse_mass != 0.0f) {
        game_object* other = obj_from_handle(c.object);
        if (other == nullptr) return PHYSICS_CONTACT_RESPOND;
        // The dead don't block: a contact with a dead entity on either side leaves the velocity
        // alone.
        if (entity_is_dead(e)) return PHYSICS_CONTACT_USED;
        switch (other->type) {
        case OBJ_ENTITY: {
            auto* hit = reinterpret_cast<entity*>(other);
            if (entity_is_dead(hit)) return PHYSICS_CONTACT_USED;
            if (e->owner != nullptr) return PHYSICS_CONTACT_RESPOND;
            return entity_vehicle_crush(e, hit) ? PHYSICS_CONTACT_RESPOND : PHYSICS_CONTACT_USED;
        }
        case OBJ_ITEM:
            // Picked up on the way: the entity keeps its velocity.
            item_try_pickup(reinterpret_cast<item_object*>(other), &e->head);
            return PHYSICS_CONTACT_USED;
        case OBJ_CLUTTER:
        case OBJ_CORPSE:
        case OBJ_MOVER_BRUSH: return PHYSICS_CONTACT_RESPOND;
        default: return PHYSICS_CONTACT_USED;
        }
    }
    const g_face* face = c.face;
    if (entity_is_vehicle(e) && face != nullptr && !(face->flags & FACE_NO_HIT_SOUND) &&
        c.material != MATERIAL_NO_HIT_SOUND)
        entity_vehicle_hit_sound(e);
    g_room* room = face != nullptr ? face->room : nullptr;
    // A brush that breaks under the crusher no longer stands in the way, so the contact counts as
    // used. If it holds, or had broken before, the crusher gets the normal response.
    if ((entity_class_flags(e) & CLASS_CRUSHER) && room != nullptr && (room->flags & ROOM_DESTRUCTIBLE)) {
        const vector3 diagonal = minus(room->bbox_max, room->bbox_min);
        if (vector_length_squared(&diagonal) < CRUSHER_BRUSH_DIAGONAL_SQUARED)
            return dest_brush_apply_damage(room, CRUSHER_DAMAGE, e->head.handle) ? PHYSICS_CONTACT_USED
                                                                                 : PHYSICS_CONTACT_RESPOND;
    }
    return PHYSICS_CONTACT_RESPOND;
}
}  // namespace

// Keeps the answer besides returning it, because rigid_frame calls the advance and not this
// function, and has to read the answer afterwards.
int32_t entity_contact_response(entity* e) {
    Last_answer = contact_answer(e);
    return Last_answer;
}

// Changes the velocity by one of three rules: characters against fixed things, other bodies
// against fixed things, and anything against a movable object. Impact is the closing speed along
// the normal, positive when the two approach, and feeds the damage at the end.
void physics_step(entity* e) {
    physics_info& ph = e->head.physics;
    collide_hit& c = ph.contact;
    const vector3 n = c.normal;
    const vector3 hv = c.hit_velocity;
    const vector3 ext = e->external_velocity;
    vector3& v = ph.velocity;
    float impact = 0.0f;
    if (c.face_flag != 0) {
        // Cleared along with the collision flag, so one bounce contact slows the entity by 15
        // percent only once.
        c.face_flag = 0;
        ph.collision_flags &= ~COLLIDE_BOUNCE;
        v = scaled(v, 0.85f);
        impact = v.y;
    }
    if (c.inverse_mass <= 0.0f) {
        const game_object* other = obj_from_handle(c.object);
        const vector3 relative = minus(hv, ext);
        // Something large is coming down on a running entity. The relative speed rules out an
        // object that moves along with the entity's own external velocity. Crouching is tried
        // first; the crushing damage is for those who can't crouch or already do.
        if (entity_movemode(e) == MM_RUN && other != nullptr && other->physics.collision_radius > 1.0f && n.y < -0.5f &&
            hv.y < 0.0f && vector_length_squared(&relative) > 0.1f) {
            if (entity_can_crouch(e) && !entity_is_crouching(e)) {
                entity_crouch(e);
                entity_set_speed_mode(e, SPEED_SLOW);
                if (entity_is_player(e)) entity_note_crouch(e);
            } else if (!(ph.flags & PF_NO_DAMAGE)) {
                obj_apply_damage(e->head.handle, CRUSHED_DAMAGE, c.object, 0, nullptr, -1);
                v = {0, 0, 0};
            }
            return;
        }
        if (ph.flags & PF_TURN_IN_PLACE) {
            const vector3 v0 = v;
            // Negative when the entity moves into the surface. Falling at 20 onto a still floor
            // gives into -20 and impact 20.
            const float into = dot(v0, n);
            const vector3 vn = scaled(n, into);
            vector3 vt = minus(v0, vn);
            impact = dot(n, hv) - dot(n, plus(v0, ext));
            if (v0.y < -4.0f) e->entity_flags2 |= EF2_LANDING_SOUND;
            const float surface = dot(n, hv);
            // A surface that moves towards the entity pushes it ahead at 1.1 times its own speed,
            // so it doesn't catch up at once. Otherwise the part into the surface is dropped and a
            // part away from it is kept.
            if (surface > 0.0f && is_zero(ext)) v = scaled(n, surface * 1.1f);
            else if (into > 0.0f) v = vn;
            else v = {0, 0, 0};
            if (into < 0.0f) {
                if (ph.flags & PF_LAUNCHED) {
                    v.y = 0.0f;
                } else {
                    vector3 unit = {1, 0, 0};
                    vector_normalized_copy_safe(&v0, &unit);
                    if (is_zero(v0)) unit = {1, 0, 0};
                    // Glancing contacts are pushed off, head-on ones are not. For velocity (3, 0,
                    // -4) against normal (0, 0, 1) the factor is (1 - 0.8) * 1.5 = 0.3, which
                    // gives 1.2 outwards; straight on it is 0.
                    v = minus(v, scaled(n, into * (1.0f + dot(n, unit)) * 1.5f));
                }
            }
            if (!is_zero(vt)) {
                if (!entity_is_falling(e)) {
                    vector3 wish;
                    vector_mul_matrix(&e->move_input, &wish, &e->head.orientation);
                    // The slide is compared with the wanted direction, turned by the orientation.
                    // One that runs against the player's or AI's input is dropped, so a wall can't
                    // carry the entity backwards.
                    if (dot(vt, wish) < 0.0f) {
                        physics_impact_damage(e, impact);
                        return;
                    }
                }
                // A walker gets no downward slide from a wall; height on foot is the ground
                // probe's business.
                if (entity_is_walking(e) && vt.y < 0.0f) vt.y = 0.0f;
                v = plus(v, vt);
            }
        } else {
            vector3 at = plus(v, ext);
            // A vehicle's contact point also moves with its spin, so the cross product with the
            // arm from its centre is added before the closing speed is taken.
            if (entity_is_vehicle(e)) {
                vector3 spin = {-ph.rot_velocity.x, ph.rot_velocity.y, ph.rot_velocity.z}, world;
                vector_mul_matrix(&spin, &world, &e->head.orientation);
                at = plus(at, cross(world, minus(c.hit_point, e->head.position)));
            }
            impact = dot(n, hv) - dot(n, at);
            // Parting bodies are left alone. The factor 1.1 cancels the approach and adds a tenth:
            // meeting a still wall at 10 leaves the body moving away at 1.
            if (impact * 1.1f > 0.0f) {
                v = plus(v, scaled(n, impact * 1.1f));
                if (!entity_is_vehicle(e)) ph.rot_velocity = {0, 0, 0};
                else if (ph.sphere_count > 1) ph.rot_velocity = scaled(ph.rot_velocity, 0.5f);
            }
        }
    } else {
        game_object* other = obj_from_handle(c.object);
        const bool forced = (e->ai_flags & AI_FORCE_PUSH) != 0;
        // The forced push holds for one contact and is used up even when the push is refused.
        e->ai_flags &= ~AI_FORCE_PUSH;
        // Only the faster of the two gives way, so a slower entity isn't shoved about by its own
        // contact; at equal speed neither does unless forced.
        const bool faster = vector_length_squared(&v) > vector_length_squared(&hv);
        if ((faster || forced) && !(other != nullptr && entity_waypoints_refuse_push(e, other))) {
            if (other != nullptr) entity_bump_reaction(e, other);
            vector3 push = n;
            // Walkers are pushed level, so a sloping contact neither lifts them nor presses them
            // into the floor. A nearly vertical normal is kept, as flattening it would leave
            // almost no direction.
            if (entity_is_walking(e) && std::fabs(n.y) < 0.95f) {
                push.y = 0.0f;
                vector_normalize_safe(&push);
            }
            float d = dot(minus(c.hit_point, e->head.position), push);
            if (d < 0.0f) d = 0.0f;
            const float along = dot(push, v);
            // With an approach of 4 and no offset along the push, impact is 4 and the velocity
            // gains 4.2, which leaves 0.2 away from the object.
            impact = d - (along < 0.0f ? along : 0.0f);
            v = plus(v, scaled(push, impact * 1.05f));
        }
    }
    physics_impact_damage(e, impact);
}

// Damage is the square of the speed above 15, and anything below 10 is dropped. A falling humanoid
// is first hurt at about 18.2, one that isn't falling, with its excess halved, at about 21.3, and
// a vehicle, with doubled damage, at about 17.2. Negative speeds give zero, so callers needn't
// check the sign.
void physics_impact_damage(entity* e, float speed) {
    float c = speed - SAFE_FALL_SPEED;
    if (c < 0.0f) c = 0.0f;
    if (entity_is_humanoid(e) && !entity_is_falling(e)) c *= 0.5f;
    float damage = c * c;
    if (entity_is_vehicle(e)) damage *= 2.0f;
    if (damage < MIN_IMPACT_DAMAGE || (e->head.flags & OF_INVULNERABLE) || (e->entity_flags2 & EF2_NO_PAIN) ||
        level_region_blocks_fall_damage(&e->head.position))
        return;
    const float done = obj_apply_damage(e->head.handle, damage, -1, DAMAGE_IMPACT, nullptr, -1);
    if (e->head.life < 0.0f) {
        entity_impact_death_sound(e);
        return;
    }
    if (!players_entity(e)) return;
    if (done > 0.0f) entity_note_hit_direction(e);
    player* p = obj_get_player(&e->head);
    camera_shake(p != nullptr ? p->camera : nullptr, 0.005f, 0.6f);
    // Rumble follows the damage before any scaling by the dispatcher and is full from 50 upwards.
    float strength = damage * 0.02f;
    strength = strength < 0.0f ? 0.0f : strength > 1.0f ? 1.0f : strength;
    ffb_play_scaled(p, RUMBLE_IMPACT, strength);
}

// The first call takes the floor's colour as it is; later ones move a tenth of the way, so 100 on
// a floor of 200 becomes 110. Calls before the timer elapses change nothing, which bounds the
// speed of the fade at high frame rates.
void entity_floor_color(entity* e, uint8_t r, uint8_t g, uint8_t b) {
    entity_motion* m = entity_motion_of(e);
    const uint8_t now[3] = {r, g, b};
    if (!timestamp_valid(m->floor_timer)) {
        timestamp_set(m->floor_timer, FLOOR_FIRST_MS);
        for (int32_t i = 0; i < 3; ++i) {
            e->body_colour[i] = now[i];
            e->body_light[i] = now[i];
        }
        return;
    }
    if (!timestamp_elapsed(m->floor_timer)) return;
    for (int32_t i = 0; i < 3; ++i) {
        e->body_light[i] = 0.1f * now[i] + 0.9f * e->body_light[i];
        e->body_colour[i] = static_cast<uint8_t>(e->body_light[i] + 0.5f);
    }
    timestamp_set(m->floor_timer, FLOOR_STEP_MS);
}

// Looks for a floor just below the entity, then either starts a fall or sets the entity on it. The
// sweeps read the object's own spheres and flags, so these are changed for the search and put back
// before any result is used.
void entity_ground_probe(entity* e) {
    game_object* obj = &e->head;
    physics_info& ph = obj->physics;
    if (ph.sphere_count <= 0) return;
    int32_t lowest = 0;
    for (int32_t i = 1; i < ph.sphere_count; ++i)
        if (ph.spheres[i].centre.y < ph.spheres[lowest].centre.y) lowest = i;

    const bool falling = entity_is_falling(e);
    vector3 start = ph.position, end = ph.position;
    start.y += 0.05f;
    // A lift's upward movement is added to the start, so the probe doesn't begin beneath a floor
    // that has risen during the frame.
    if (e->external_velocity.y > 0.0f) start.y += e->external_velocity.y * Frametime;
    // On foot the probe reaches as far as the entity can travel in the frame, so it keeps to
    // slopes and steps going down. At 0.02 s and speed 8 that is 0.21.
    end.y -= falling ? 0.1f : Frametime * e->max_speed + 0.05f;

    // The lowest sphere alone, without the bounce-face flag.
    const physics_sphere saved_spheres[OBJ_MAX_SPHERES] = {ph.spheres[0], ph.spheres[1], ph.spheres[2], ph.spheres[3],
                                                           ph.spheres[4]};
    const int32_t saved_count = ph.sphere_count;
    const uint32_t saved_flags = ph.collision_flags;
    ph.spheres[0] = saved_spheres[lowest];
    ph.sphere_count = 1;
    ph.collision_flags &= ~COLLIDE_BOUNCE;
    collide_hit hit = {};
    hit.fraction = 1.0f;
    hit.object = OBJ_HANDLE_NONE;
    bool got = false;
    if (players_entity(e)) got = collide_object_with_pairs(obj, &start, &end, &hit, nullptr);
    // The sweep stands first in the expression so that it runs even when the pair test has already
    // hit; both write to the same hit.
    got = collide_object_sweep(&start, &end, obj, &hit) || got;
    for (int32_t i = 0; i < OBJ_MAX_SPHERES; ++i) ph.spheres[i] = saved_spheres[i];
    ph.sphere_count = saved_count;
    ph.collision_flags = saved_flags;

    // A surface steeper than 60 degrees from level is no floor, since the cosine drops below 0.5
    // there.
    if (!got || dot(hit.normal, Physics_up) < 0.5f) {
        if (!falling) entity_start_falling(e, false);
        return;
    }
    // The entity is held 0.05 above the contact. From height 10, start 10.05 and end 9.79 with
    // fraction 0.5 meet at 9.92, and it stands at 9.97.
    float height = start.y + (end.y - start.y) * hit.fraction + 0.05f;
    game_object* ground = obj_from_handle_live(hit.object);
    if (ground != nullptr) {
        ph.flags |= PF_ON_OBJECT;
        e->ground_object = ground->handle;
        // A rising floor carries the entity up past where it meant to be.
        if (!(ground->physics.velocity.y > 0.0f) && height > ph.position.y) height = ph.position.y;
    } else {
        e->ground_object = OBJ_HANDLE_NONE;
        ph.flags &= ~PF_ON_OBJECT;
        // Outside network play a fixed floor may lower the entity but not lift it above where its
        // move ended.
        if (!netgame_is_networked() && height > ph.position.y) height = ph.position.y;
    }
    ph.position.y = height;
    ph.contact = hit;
    obj->position = ph.position;
    box_of_radius(ph, obj->position);
    e->ground_material = hit.material;
    if (falling) {
        // Damage comes before the landing, while the entity still counts as falling; otherwise the
        // halving for humanoids would apply.
        physics_impact_damage(e, -dot(hit.normal, ph.velocity));
        entity_land(e);
    }
    ph.flags &= ~PF_MARKED_FLOOR;
    if (hit.face != nullptr) {
        if (hit.face->flags & FACE_MARKED_FLOOR) ph.flags |= PF_MARKED_FLOOR;
        uint8_t rgb[3];
        if (g_face_point_color(hit.face, &hit.hit_point, &rgb[0], &rgb[1], &rgb[2])) {
            // The colour is doubled and held at the top of the byte: 100 becomes 200, 127 becomes
            // 254, and from 128 on it is 255.
            for (uint8_t& c : rgb) c = (c & 0x80) ? 255 : static_cast<uint8_t>(c * 2);
            entity_floor_color(e, rgb[0], rgb[1], rgb[2]);
        }
    }
}
