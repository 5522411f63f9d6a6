// Contact tests of the physics sub-step: world contact with its merged contact list, sphere
// against sphere with the earliest-contact rule, cylinders for characters, the box and mesh
// test, and the sweep of an object against its pair partners.
#include "objects/contact.h"

#include <cmath>

#include "core/bbox.h"
#include "core/intersect.h"
#include "entities/entity.h"
#include "multiplayer/multi.h"
#include "objects/collide.h"
#include "objects/collision_pairs.h"
#include "objects/damage.h"
#include "objects/item.h"
#include "objects/mover_brush.h"
#include "world/material.h"
#include "world/collide.h"
#include "world/face.h"
#include "world/level_file.h"

namespace {

// A fraction of the frame's motion, not a distance: two contacts whose fractions differ by no more
// than this can share one list and be merged.
constexpr float MERGE_WINDOW = 0.01f;
constexpr float MIN_MOTION = 0.00001f;
constexpr uint32_t QUERY_IN_FRAME = 0x4;
constexpr uint32_t QUERY_SMALL_THINGS = 0x200;
constexpr uint32_t OF_BRUSH_PROJECTILES_ONLY = 0x10000;

// Shared scratch list, valid up to Contact_count. A new obj_collide_world overwrites it, so a
// pointer from obj_world_contacts must be read before the next object is tested.
collide_hit Contacts[OBJ_WORLD_CONTACT_MAX];
int32_t Contact_count;

vector3 scaled(const vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
vector3 plus(const vector3& a, const vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vector3 minus(const vector3& a, const vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float dot(const vector3& a, const vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A mass of zero or less gives 0, the same value a world contact carries, so such a partner counts
// as immovable.
float inverse_mass_of(const game_object* o) { return o->physics.mass > 0.0f ? 1.0f / o->physics.mass : 0.0f; }

// The cast relies on the object being an entity, so callers check for OBJ_ENTITY first.
const entity* as_entity(const game_object* o) { return reinterpret_cast<const entity*>(o); }

// The transpose undoes a pure rotation, which makes this the inverse of to_world for the same
// origin and orientation.
vector3 to_frame(const vector3& p, const vector3& origin, const matrix3& orientation) {
    vector3 rel = minus(p, origin), out;
    vector_mul_matrix_transpose(&rel, &out, &orientation);
    return out;
}

vector3 to_world(const vector3& p, const vector3& origin, const matrix3& orientation) {
    vector3 out;
    vector_mul_matrix(&p, &out, &orientation);
    return plus(out, origin);
}

// Earliest t in [0, 1] at which p + t·d comes within r of c; a start already inside counts at
// 0 only while closing.
bool sweep_point_sphere(const vector3& p, const vector3& d, const vector3& c, float r, float* t_out) {
    // Solves |m + t·d| = r as a quadratic in t. With p 5 units left of c, d 10 units to the right
    // and r = 1: cc = 24, b = -50, a = 100, the discriminant is 100 and t = (50 - 10) / 100 = 0.4,
    // where the gap is exactly 1.
    vector3 m = minus(p, c);
    const float cc = dot(m, m) - r * r;
    const float b = dot(m, d);
    // Already touching or inside. Refusing the contact when the motion is outward or zero lets
    // overlapping bodies separate instead of being held together at fraction 0.
    if (cc <= 0.0f) {
        if (b >= 0.0f) return false;
        *t_out = 0.0f;
        return true;
    }
    const float a = dot(d, d);
    // Rejecting a zero motion keeps the division below valid. From outside, a motion that is not
    // closing can never reach the sphere.
    if (a <= 0.0f || b >= 0.0f) return false;
    const float disc = b * b - a * cc;
    if (disc < 0.0f) return false;
    // The smaller root is the point of entry; the larger one would be the exit on the far side.
    const float t = (-b - std::sqrt(disc)) / a;
    if (t < 0.0f || t > 1.0f) return false;
    *t_out = t;
    return true;
}

vector3 partner_velocity(game_object* partner) {
    vector3 v = partner->physics.velocity;
    if (partner->type == OBJ_ENTITY) v = plus(v, *entity_external_velocity(reinterpret_cast<entity*>(partner)));
    return v;
}

// Overwrites the whole record, including the fraction that later tests compare against, so the
// earliest-contact decision has to come first. An object contact has no level face, hence the
// cleared face fields, and mesh_value must be set after this call if it is wanted.
void set_contact(game_object* obj, game_object* partner, float fraction, const vector3& point, const vector3& normal) {
    collide_hit& c = obj->physics.contact;
    c.hit_point = point;
    c.normal = normal;
    c.fraction = fraction;
    c.material = partner->material;
    c.inverse_mass = inverse_mass_of(partner);
    c.hit_velocity = partner_velocity(partner);
    c.object = partner->handle;
    c.face_texture = -1;
    c.face_flag = 0;
    c.face = nullptr;
    c.mesh_value = 0;
}

// The earliest-contact rule shared by the sphere tests: true when both take the contact.
bool earliest_takes_both(game_object* first, game_object* second, float t) {
    // References into the two contact records: an assignment below changes the body's stored
    // fraction directly.
    float& f1 = first->physics.contact.fraction;
    float& f2 = second->physics.contact.fraction;
    if (t >= f1 && t >= f2) return false;
    // The first body stops before it could reach this contact, so the contact does not happen.
    // With t = 0.5, f1 = 0.3 and f2 = 0.8, a moving second is cut to 0.3 as well and flagged; the
    // rest of its record stays as it was.
    if (t >= f1) {
        if (second->physics.flags & PF_MOVING) {
            f2 = f1;
            second->physics.flags |= PF_IGNORE_CONTACT;
        }
        return false;
    }
    // The mirrored case. Comparing with >= means that a tie leaves the contact already held in
    // place.
    if (t >= f2) {
        if (first->physics.flags & PF_MOVING) {
            f1 = f2;
            first->physics.flags |= PF_IGNORE_CONTACT;
        }
        return false;
    }
    return true;
}

void keep_contact(const collide_hit& hit) {
    // The first entry need not be the earliest, since a slightly earlier hit may have been
    // appended after it. For an empty list this value has no effect, because the count is checked
    // first below.
    float best = Contacts[0].fraction;
    for (int32_t i = 1; i < Contact_count; ++i)
        if (Contacts[i].fraction < best) best = Contacts[i].fraction;
    // A clearly earlier hit makes the held ones irrelevant and restarts the list. With 0.50 held,
    // a hit at 0.48 replaces everything, while one at 0.495 is appended. Once the list is full, a
    // hit that does not restart it is dropped.
    if (Contact_count == 0 || hit.fraction < best - MERGE_WINDOW) {
        Contacts[0] = hit;
        Contact_count = 1;
    } else if (Contact_count < OBJ_WORLD_CONTACT_MAX) {
        Contacts[Contact_count++] = hit;
    }
}

// Needs at least one contact in the list; both uses come after a hit was kept or the count was
// checked.
float smallest_fraction() {
    float f = Contacts[0].fraction;
    for (int32_t i = 1; i < Contact_count; ++i)
        if (Contacts[i].fraction < f) f = Contacts[i].fraction;
    return f;
}

// Point, normal and velocity are passed separately because a brush result is in the brush's frame
// and must be turned into world space first. Without a face the texture is -1 and the liquid flag
// 0.
collide_hit hit_of(const collide_result& r, const vector3& point, const vector3& normal, const vector3& velocity,
                   object_handle object) {
    collide_hit h = {};
    h.hit_point = point;
    h.normal = normal;
    h.fraction = r.fraction;
    h.face_texture = r.face != nullptr ? r.face->texture : -1;
    h.material = material_from_bitmap(h.face_texture);
    h.hit_velocity = velocity;
    h.object = object;
    h.face_flag = r.face != nullptr && (r.face->flags & G_FACE_LIQUID) ? 1 : 0;
    h.face = r.face;
    return h;
}

// Bounds a sphere of radius r moving straight from a to b, whichever way the motion runs.
void grow_box(const vector3& a, const vector3& b, float r, vector3* min, vector3* max) {
    box_from_points(min, max, &a, &b);
    *min = {min->x - r, min->y - r, min->z - r};
    *max = {max->x + r, max->y + r, max->z + r};
}

}  // namespace

int32_t obj_world_contact_count() { return Contact_count; }
const collide_hit* obj_world_contacts() { return Contacts; }

// Sweeps the chosen spheres against the brushes, then the level, collecting hits in Contacts, and
// merges them into the body's contact at the end. With no hit the body's contact is left
// untouched. The early returns come before the count is reset, so the list then still holds an
// earlier call's contacts.
bool obj_collide_world(game_object* obj) {
    physics_info& ph = obj->physics;
    if (!(ph.flags & PF_COLLIDE_WORLD)) return false;
    int32_t first = 0, last = ph.sphere_count;
    if (obj->type == OBJ_ENTITY) {
        const entity* e = as_entity(obj);
        // Entities that are not a player's take part only while AI_collide_object_world is set,
        // and with their first sphere alone. Player entities use one sphere as a submarine, at
        // most two in single player, and all of them in multiplayer.
        if (!obj_get_player_entity(obj, nullptr)) {
            if (!AI_collide_object_world || (entity_flags(e) & 0x200)) return false;
            last = 1;
        } else if (entity_is_submarine(e)) {
            last = 1;
        } else if (!Multiplayer_active) {
            last = 2;
        }
    } else if (obj->flags & OF_WORLD_SPHERES_1_2) {
        first = 1;
        last = 3;
    }
    // Keeps the half-open range within the spheres the body has. A body with one sphere and the
    // range 1 to 3 ends up with 1 to 1, so no sphere is tested.
    if (last > ph.sphere_count) last = ph.sphere_count;
    uint32_t query_flags = ph.collision_flags | QUERY_IN_FRAME;
    if (obj->type == OBJ_WEAPON || obj->type == OBJ_ITEM) query_flags |= QUERY_SMALL_THINGS;

    Contact_count = 0;
    const float beat = ph.contact.fraction;
    // Looks slightly past the contact already held so that nearly simultaneous hits can be merged.
    // A held fraction of 0.6 gives 0.61; 0.995 is clamped to 1, the end of the motion.
    float bound = beat + MERGE_WINDOW;
    if (bound > 1.0f) bound = 1.0f;
    vector3 box_min = ph.box_min, box_max = ph.box_max;
    vector3 at_start[OBJ_MAX_SPHERES], at_end[OBJ_MAX_SPHERES];
    for (int32_t i = first; i < last; ++i) {
        // Transforming the centres by both poses includes the body's rotation: an off-centre
        // sphere moves even when the body only turns in place.
        at_start[i] = to_world(ph.spheres[i].centre, obj->position, obj->orientation);
        at_end[i] = to_world(ph.spheres[i].centre, ph.position, ph.orientation);
    }

    if (!(obj->flags & OF_WORLD_SPHERES_1_2)) {
        for (mover_brush_object* b = mover_brush_list_first(); b != nullptr; b = mover_brush_list_next(b)) {
            const game_object& o = b->head;
            if (b->world.solid == nullptr || (o.physics.flags & PF_SKIP_FRAME)) continue;
            if ((o.flags & OF_BRUSH_PROJECTILES_ONLY) && obj->type != OBJ_WEAPON) continue;
            // The box starts as the body's own physics box and shrinks after each hit, so brushes
            // beyond the earliest contact are skipped.
            if (!intersect_box_box(&o.physics.box_min, &o.physics.box_max, &box_min, &box_max)) continue;
            for (int32_t i = first; i < last; ++i) {
                // Start against the brush where it stands, end against where it will be.
                vector3 f0 = to_frame(at_start[i], o.position, o.orientation);
                // Using the brush's future pose here folds its motion into the sweep. If an
                // unrotated brush rises by 1 under a body standing still, the movement becomes (0,
                // -1, 0): the body sinks towards the brush.
                vector3 f1 = to_frame(at_end[i], o.physics.position, o.physics.orientation);
                collide_query q = {};
                q.frame_origin = o.position;
                q.frame_orientation = o.orientation;
                q.start = f0;
                q.movement = minus(f1, f0);
                q.radius = ph.spheres[i].radius;
                q.flags = query_flags;
                collide_result r = {};
                r.fraction = bound;
                collide_sphere_level(b->world.solid, &q, &r, false);
                if (r.hit_count <= 0) continue;
                vector3 normal;
                // The result is in the brush's frame, so normal and point are taken back to world
                // space with the current pose, the one the start was measured in.
                vector_mul_matrix(&r.normal, &normal, &o.orientation);
                keep_contact(hit_of(r, to_world(r.hit_point, o.position, o.orientation), normal, o.physics.velocity,
                                   o.handle));
                // The rest of the brushes need only cover the shortened motion.
                vector3 end = plus(obj->position, scaled(minus(ph.position, obj->position), smallest_fraction()));
                grow_box(obj->position, end, ph.collision_radius, &box_min, &box_max);
            }
        }
    }

    if (const g_solid* level = Level_state.static_solid; level != nullptr) {
        for (int32_t i = first; i < last; ++i) {
            collide_query q = {};
            // The level does not move, so its frame is the world: the centres are used unchanged,
            // and the contacts carry zero velocity and no object handle.
            matrix_identity(&q.frame_orientation);
            q.start = at_start[i];
            q.movement = minus(at_end[i], at_start[i]);
            q.radius = ph.spheres[i].radius;
            q.flags = query_flags;
            collide_result r = {};
            r.fraction = bound;
            collide_sphere_level(level, &q, &r, false);
            if (r.hit_count > 0) keep_contact(hit_of(r, r.hit_point, r.normal, {0, 0, 0}, OBJ_HANDLE_NONE));
        }
    }
    if (Contact_count == 0) return false;

    // Averages the points and adds up the normals. A floor (0, 1, 0) and a wall (1, 0, 0) sum to
    // (1, 1, 0), normalised to about (0.71, 0.71, 0), so the merged normal points away from both.
    vector3 point = {0, 0, 0}, normal = {0, 0, 0};
    for (int32_t i = 0; i < Contact_count; ++i) {
        point = plus(point, Contacts[i].hit_point);
        normal = plus(normal, Contacts[i].normal);
    }
    collide_hit& c = ph.contact;
    // Material, face, object and velocity come from the first contact; the point, normal and
    // fraction are then replaced by merged values. Contacts itself keeps the separate hits.
    c = Contacts[0];
    c.hit_point = scaled(point, 1.0f / static_cast<float>(Contact_count));
    vector_normalize_safe(&normal);
    c.normal = normal;
    c.fraction = smallest_fraction();
    // Level and brushes both count as immovable, whatever mass a brush object has.
    c.inverse_mass = 0.0f;
    c.mesh_value = 0;
    return true;
}

bool obj_collide_spheres(game_object* a, game_object* b) {
    if (!intersect_box_box(&a->physics.box_min, &a->physics.box_max, &b->physics.box_min, &b->physics.box_max))
        return false;
    // The item, or else the body with the smaller collision radius, becomes the one that is swept.
    // With radii 0.3 and 1.2 the 0.3 body is first; equal radii pick b. The order also decides
    // whose record the contact-only branch writes.
    game_object* first;
    if (a->type == OBJ_ITEM) first = a;
    else if (b->type == OBJ_ITEM) first = b;
    else first = a->physics.collision_radius < b->physics.collision_radius ? a : b;
    game_object* second = first == a ? b : a;

    const bool second_vehicle = second->type == OBJ_ENTITY && entity_is_vehicle(as_entity(second));
    if (!second_vehicle && first->type != OBJ_WEAPON &&
        ((first->physics.flags | second->physics.flags) & PF_CONTACT_ONLY)) {
        // Once the partner's handle is in the record, a continuing overlap reports nothing new.
        if (first->physics.contact.object == second->handle) return false;
        // Picking up an item or setting off a mine is an effect, not an obstacle: no contact is
        // recorded, and false is returned.
        if (first->type == OBJ_ITEM && second->type == OBJ_ENTITY) {
            auto* item = reinterpret_cast<item_object*>(first);
            if (item_is_homing_mine(item)) homing_mine_detonate(item, second->handle);
            else item_try_pickup(item, second);
            return false;
        }
        // Only first's record is written, at fraction 0. Its point and normal keep their old
        // values, since no sweep was made to find them.
        collide_hit& c = first->physics.contact;
        c.fraction = 0.0f;
        c.inverse_mass = inverse_mass_of(second);
        c.object = second->handle;
        return true;
    }

    // First's spheres move in the second's frame from its current pose to its physics pose.
    const physics_info& p1 = first->physics;
    const physics_info& p2 = second->physics;
    bool found = false;
    // Above any fraction the sweep can return, so the first hit is accepted; after that only a
    // strictly earlier one replaces it.
    float best = 2.0f;
    vector3 best_centre = {0, 0, 0}, best_other = {0, 0, 0};
    float best_radius = 0.0f;
    for (int32_t i = 0; i < p1.sphere_count; ++i) {
        // Each end is measured in the second body's pose at that moment, so its spheres stay fixed
        // in its own frame and the sweep covers the motion and turning of both bodies.
        vector3 s0 = to_frame(to_world(p1.spheres[i].centre, first->position, first->orientation), second->position,
                              second->orientation);
        vector3 s1 = to_frame(to_world(p1.spheres[i].centre, p1.position, p1.orientation), p2.position,
                              p2.orientation);
        vector3 d = minus(s1, s0);
        for (int32_t k = 0; k < p2.sphere_count; ++k) {
            float t;
            // Adding the radii reduces two spheres to a point against one sphere: radii 0.3 and
            // 0.5 touch when the centres are 0.8 apart.
            if (!sweep_point_sphere(s0, d, p2.spheres[k].centre, p1.spheres[i].radius + p2.spheres[k].radius, &t))
                continue;
            if (t < best) {
                best = t;
                found = true;
                best_centre = plus(s0, scaled(d, t));
                best_other = p2.spheres[k].centre;
                best_radius = p1.spheres[i].radius;
            }
        }
    }
    // A sphere hit refused by the earliest-contact rule still returns true, so true does not mean
    // that both records were written.
    if (!found || !earliest_takes_both(first, second, best)) return found;
    // Runs from the second's sphere to the first's, so the normal points towards first. Stepping
    // back along it by first's radius gives the point on first's surface.
    vector3 local_normal = minus(best_centre, best_other), normal;
    vector_normalize_safe(&local_normal);
    vector_mul_matrix(&local_normal, &normal, &second->orientation);
    vector3 centre = to_world(best_centre, second->position, second->orientation);
    vector3 point = minus(centre, scaled(normal, best_radius));
    set_contact(first, second, best, point, normal);
    // Normally each body's normal points away from its partner; when first is a weapon, second
    // receives the weapon's normal unreversed.
    set_contact(second, first, best, point, first->type == OBJ_WEAPON ? normal : scaled(normal, -1.0f));
    return true;
}

namespace {

float largest_radius(const game_object* o) {
    float r = 0.0f;
    for (int32_t i = 0; i < o->physics.sphere_count; ++i)
        if (o->physics.spheres[i].radius > r) r = o->physics.spheres[i].radius;
    return r;
}

}  // namespace

// Treats the problem from above as two circles, with a moving relative to b. With both radii 0.5,
// a start 4 units away and a closing motion of 6, the gap of 3 is covered at fraction 0.5. Object
// positions are used, not sphere centres, and heights are not compared.
bool obj_collide_sphere_sets(game_object* a, game_object* b) {
    const float ra = largest_radius(a), rb = largest_radius(b);
    vector3 start = minus(a->position, b->position);
    vector3 motion = minus(minus(a->physics.position, a->position), minus(b->physics.position, b->position));
    start.y = 0.0f;
    motion.y = 0.0f;
    const float length = vector_length(&motion);
    // Without horizontal relative motion (a difference in height alone) there is no contact.
    float fraction;
    if (length <= MIN_MOTION || !sweep_point_sphere(start, motion, {0, 0, 0}, ra + rb, &fraction)) return false;
    if (fraction >= 1.0f) return false;
    if (!netgame_is_networked()) {
        // Must be worked out before the call, which may change the fractions. For a contact at 0.5
        // with 0.3 and 0.8 held, the call can lower 0.8 to 0.3, and the comparison would then come
        // out false.
        const bool partial = fraction < a->physics.contact.fraction || fraction < b->physics.contact.fraction;
        if (!earliest_takes_both(a, b, fraction)) return partial;
    }
    vector3 offset = plus(start, scaled(motion, fraction));  // a relative to b at contact
    vector3 normal = offset;
    vector_normalize_safe(&normal);
    vector3 a_motion = minus(a->physics.position, a->position);
    vector3 point = minus(plus(a->position, scaled(a_motion, fraction)), scaled(normal, ra));
    set_contact(a, b, fraction, point, normal);
    set_contact(b, a, fraction, point, scaled(normal, -1.0f));
    return true;
}

bool obj_collide_against_box(game_object* mover, game_object* box_obj) {
    vector3 box_min = box_obj->physics.box_min, box_max = box_obj->physics.box_max;
    // For an entity, the box for its stance replaces the physics box in all the box tests below.
    if (box_obj->type == OBJ_ENTITY) entity_stance_box(as_entity(box_obj), &box_min, &box_max);
    const bool contact_only = (box_obj->physics.flags & PF_CONTACT_ONLY) != 0;
    if (mover->type == OBJ_WEAPON && contact_only) {
        vector3 entry;
        if (!intersect_segment_box(&box_min, &box_max, &mover->position, &mover->physics.position, &entry))
            return false;
        vector3 path = minus(mover->physics.position, mover->position);
        const float length = vector_length(&path);
        float fraction = 0.0f;
        if (length > 0.0f) {
            vector3 in = minus(entry, mover->position);
            // Turns the entry distance into a fraction of the path, capped at 0.95: entering after
            // 4 of 10 units gives 0.4, after 9.8 units 0.95. A motionless weapon gets 0.
            fraction = vector_length(&in) / length;
            if (fraction > 0.95f) fraction = 0.95f;
        }
        // The box test yields no normal, so the mover's previous one is passed back in and stays
        // unchanged.
        set_contact(mover, box_obj, fraction, entry, mover->physics.contact.normal);
        return true;
    }
    if (!intersect_box_box(&mover->physics.box_min, &mover->physics.box_max, &box_min, &box_max)) return false;
    if (contact_only) {
        collide_hit& c = mover->physics.contact;
        c.fraction = 0.0f;
        c.inverse_mass = inverse_mass_of(box_obj);
        c.object = box_obj->handle;
        return true;
    }
    collide_hit hit = {};
    float bound = mover->physics.contact.fraction;
    // The hit must come before the contacts of both bodies. With 0.7 and 0.4 held, a hit at 0.5 is
    // refused for both.
    if (box_obj->physics.contact.fraction < bound) bound = box_obj->physics.contact.fraction;
    hit.fraction = bound;
    bool found = box_obj->character != nullptr
                     ? collide_spheres_character(mover, &mover->position, &mover->physics.position, box_obj, &hit)
                     : collide_spheres_mesh(mover, &mover->position, &mover->physics.position, box_obj, &hit);
    if (!found || !(hit.fraction < bound)) return false;
    set_contact(mover, box_obj, hit.fraction, hit.hit_point, hit.normal);
    mover->physics.contact.mesh_value = hit.mesh_value;
    // A much heavier object does not register the contact, unless it is a vehicle. For a box
    // object of mass 100, a mover of 60 counts (120 > 100), but one of 50 does not.
    if (2.0f * mover->physics.mass > box_obj->physics.mass || obj_get_use_kind(box_obj) == OBJ_USE_VEHICLE) {
        set_contact(box_obj, mover, hit.fraction, hit.hit_point, scaled(hit.normal, -1.0f));
        box_obj->physics.contact.mesh_value = hit.mesh_value;
    }
    return true;
}

// Sweeps the spheres along the given path with the current orientation, against the partner where
// it stands now. The incoming hit->fraction is the upper limit, so the caller must set it;
// material, object and velocity are left to the caller.
bool collide_segment_object_spheres(const game_object* obj, const vector3* start, const vector3* end,
                                    const game_object* partner, collide_hit* hit) {
    vector3 move = minus(*end, *start);
    vector3 unit_move = move;
    vector_normalize_safe(&unit_move);
    bool found = false;
    const physics_info& p = obj->physics;
    for (int32_t i = 0; i < p.sphere_count; ++i) {
        vector3 offset;
        vector_mul_matrix(&p.spheres[i].centre, &offset, &obj->orientation);
        vector3 s0 = plus(*start, offset);
        for (int32_t k = 0; k < partner->physics.sphere_count; ++k) {
            const physics_sphere& ps = partner->physics.spheres[k];
            vector3 c = to_world(ps.centre, partner->position, partner->orientation);
            float t;
            if (!sweep_point_sphere(s0, move, c, p.spheres[i].radius + ps.radius, &t) || !(t < hit->fraction)) continue;
            vector3 centre = plus(s0, scaled(move, t));
            vector3 normal = minus(centre, c);
            vector_normalize_safe(&normal);
            // Accepts only hits within 60 degrees of head-on. A direct hit gives -1 and passes;
            // one 70 degrees off gives about -0.34 and is ignored, so grazing contacts do not stop
            // the sweep.
            if (!(dot(unit_move, normal) < -0.5f)) continue;
            hit->fraction = t;
            hit->normal = normal;
            hit->hit_point = minus(centre, scaled(normal, p.spheres[i].radius));
            hit->face_texture = -1;
            hit->face = nullptr;
            found = true;
        }
    }
    return found;
}

bool collide_object_with_pairs(game_object* obj, const vector3* start, const vector3* end, collide_hit* hit,
                               const game_object* excluded) {
    if (!obj_is_live(obj)) return false;
    vector3 box_min, box_max;
    grow_box(*start, *end, obj->physics.collision_radius, &box_min, &box_max);
    bool any = false;
    obj_collide_pair* head = obj_collide_pairs_head();
    obj_collide_pair* p = head;
    // The ring has no null end, so the active count is what stops the walk after one round.
    for (int32_t n = obj_collide_pairs_active(); p != nullptr && n > 0; --n, p = p->next) {
        if (p->a != obj && p->b != obj) continue;
        game_object* partner = p->a == obj ? p->b : p->a;
        if (partner == excluded) continue;
        const bool overlap =
            intersect_box_box(&box_min, &box_max, &partner->physics.box_min, &partner->physics.box_max);
        bool got = false;
        // Either box flag qualifies, whichever side of the pair obj is on; what matters is that
        // the partner has a mesh.
        if ((p->flags & (PAIR_A_AGAINST_B_BOX | PAIR_B_AGAINST_A_BOX)) && partner->mesh != nullptr) {
            if (!overlap) continue;
            got = partner->character != nullptr ? collide_spheres_character(obj, start, end, partner, hit)
                                                : collide_spheres_mesh(obj, start, end, partner, hit);
        } else if (partner->type == OBJ_CLUTTER && partner->parent != obj->handle &&
                   partner->physics.collision_radius > 0.4f && overlap) {
            got = collide_segment_object_spheres(obj, start, end, partner, hit);
        }
        if (!got) continue;
        any = true;
        // All partners share one hit. In the sphere sweep a later partner must beat the fraction
        // already held, so these fields then name the partner of the earlier contact.
        hit->material = partner->material;
        hit->object = partner->handle;
        hit->hit_velocity = partner->physics.velocity;
    }
    return any;
}
