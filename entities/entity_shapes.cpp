// What an entity takes from its model: the class prop points (once per class), the collision
// spheres and eye offsets of the stances (built at the first creation, copied into every new
// body) and the vehicle seats.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/fatal_error.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/skeleton.h"
#include "models/static_mesh.h"
#include "objects/physics.h"

// Reads named tags and collision spheres from a model and stores them in the entity's class, so
// that later bodies of the class mostly just copy them. A state flag guards the prop points, while
// a sphere set is built only when its count is zero. Stance spheres are measured by posing the
// live character in that stance and then returning it to "stand". The lean poses use the eye tag
// found with the prop points, so the prop points have to be read first. Seats belong to the single
// entity and not to its class.
const char* const Body_prop_point_names[ENTITY_CLASS_BODY_PROP_POINTS] = {
    "Head", "Left_Face", "Right_Face", "Mouth", "Goggles", "Back", "Left_Thigh",
    "Right_Thigh", "Lower_Left_Arm", "Lower_Right_Arm", "Upper_Left_Arm", "Upper_Right_Arm", "Lower_Left_Leg",
    "Lower_Right_Leg", "Holster", "Grenade", "Left_Hand", "Right_Hand", "Chest",
};

namespace {

// These two heights are used only when the class leaves the y of that eye offset at zero.
constexpr float HUMANOID_STAND_EYE_Y = 0.679797f;
constexpr float HUMANOID_CROUCH_EYE_Y = 0.05f;

bool has(const entity_class* c, uint32_t flag) { return (c->flags & flag) != 0; }

// Tags "<format>" numbered from 1 until one is missing; the first `max` are stored.
int32_t numbered_tags(const game_object* obj, const char* format, int32_t* out, int32_t max)
{
    int32_t count = 0;
    for (int32_t n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, format, n);
        int32_t tag = obj_find_tag(obj, name);
        // A gap ends the search: with tags 1, 2 and 4 the result is 2. Tags beyond max are still
        // looked up but not counted, so the result never exceeds the array.
        if (tag < 0) return count;
        if (count < max) out[count++] = tag;
    }
}

// Ignores case and matches anywhere in the name.
bool contains(const char* text, const char* word) { return strcasestr(text, word) != nullptr; }

void find_bend_bones(entity_class* c, const base_character* base)
{
    c->head_bone = c->upper_spine_bone = c->lower_spine_bone = -1;
    int32_t spine[2] = {-1, -1}, found = 0;
    for (int32_t i = 0; i < base->bone_count; ++i) {
        const char* name = base->bones[i].name;
        // Keeps the first two spine bones and the first head bone in index order.
        if (found < 2 && contains(name, "spine")) spine[found++] = i;
        if (c->head_bone < 0 && contains(name, "head")) c->head_bone = i;
    }
    // With fewer than two spine bones both spine entries stay -1, though a head bone already found
    // is kept.
    if (found < 2) return;
    // The parent is the lower bone. If bones 3 and 4 match and 4 has 3 as parent, 3 is lower and 4
    // upper; otherwise 4 is taken as the lower one.
    bool first_is_parent = base->bones[spine[1]].parent == spine[0];
    c->lower_spine_bone = first_is_parent ? spine[0] : spine[1];
    c->upper_spine_bone = first_is_parent ? spine[1] : spine[0];
}

// The character in one motion state alone, posed at its first tick. The state's animation is
// read now if it is not in memory: shapes are built while the level loads.
void pose_state(character_instance* ci, const char* state)
{
    if (ci->base->skel != nullptr) anim_get_data(skeleton_find_anim(ci->base->skel, state, nullptr));
    character_instance_stop_states(ci, true);
    character_instance_prune_channels(ci);
    character_instance_play(ci, state, 1.0f, false, nullptr);
    character_instance_process_anims(ci, 0.0f);
}

// The model's spheres (character, else mesh) in the current pose as class spheres; for upright
// bodies only their heights count.
int32_t model_spheres(const game_object* obj, const entity_class* c, entity_class_sphere* out)
{
    const bool upright = has(c, ECF_MOUSELOOK) || has(c, ECF_HUMANOID) || has(c, ECF_MECH);
    character_instance* ci = obj->character;
    // The character takes precedence over the mesh, and an object with neither yields no spheres.
    int32_t total = ci != nullptr ? character_instance_sphere_count(ci) : obj->mesh != nullptr ? k3d_sphere_count(obj->mesh) : 0;
    int32_t count = 0;
    for (int32_t i = 0; i < total && count < ENTITY_CLASS_MAX_SPHERES; ++i) {
        entity_class_sphere s{};
        bool ok = ci != nullptr ? character_instance_get_sphere(ci, i, &s.centre, &s.radius)
                                : k3d_get_sphere(obj->mesh, i, &s.centre, &s.radius);
        if (!ok) continue;
        if (upright) s.centre.x = s.centre.z = 0.0f;
        s.damage_factor = 1.0f;
        // Not positive, so a sphere taken from the model never turns on suspension when it is
        // copied into a body.
        s.spring = -1.0f;
        // Unreadable spheres are skipped, so the place in the array can differ from the model's
        // own index, which is kept here.
        s.model_sphere = i;
        out[count++] = s;
    }
    return count;
}

void lean_pose(const game_object* obj, entity_class* c, const char* state, entity_class_sphere* spheres,
               int32_t* count, vector3* eye)
{
    character_instance* ci = obj->character;
    // Does nothing if the class already has these spheres or the character lacks the animation.
    if (*count != 0 || !character_instance_has_anim(ci, state)) return;
    pose_state(ci, state);
    *count = model_spheres(obj, c, spheres);
    // Must be read while the lean pose is still active; the next line puts the character back to
    // standing.
    if (c->eye_prop_point >= 0) character_instance_get_tag(ci, c->eye_prop_point, eye, nullptr);
    pose_state(ci, "stand");
}

}  // namespace

int32_t obj_find_tag(const game_object* obj, const char* name)
{
    if (obj == nullptr) return -1;
    if (obj->character != nullptr) {
        int32_t tag = character_instance_find_tag(obj->character, name);
        // A tag missing from the character is still looked for on the mesh; -1 means neither has
        // it.
        if (tag >= 0) return tag;
    }
    return obj->mesh != nullptr ? k3d_find_tag(obj->mesh, name) : -1;
}

void entity_class_prop_points_once(entity* e)
{
    entity_class* c = e->cls;
    const game_object* obj = &e->head;
    // Without a model it returns and leaves the flag unset, so a later body of the class that has
    // one can still fill the points in.
    if ((obj->character == nullptr && obj->mesh == nullptr) || (c->shape_state & ECS_PROP_POINTS)) return;
    c->eye_prop_point = obj_find_tag(obj, "eye");
    c->weapon_point_count = numbered_tags(obj, "primary_weapon_%d", c->weapon_points, ENTITY_CLASS_MAX_WEAPON_POINTS);
    // The muzzle names are tried only when no primary weapon tag exists. A humanoid with neither
    // stops the program below.
    if (c->weapon_point_count == 0)
        c->weapon_point_count = numbered_tags(obj, "muzzle_%d", c->weapon_points, ENTITY_CLASS_MAX_WEAPON_POINTS);
    if (has(c, ECF_HUMANOID) && c->weapon_point_count == 0)
        fatal_error("%s needs a primary_weapon_1 prop point!", c->name);
    c->led_prop_point = obj_find_tag(obj, "led_1");
    c->shell_eject_prop_point = obj_find_tag(obj, "shell_eject_1");
    // Stored in the order of the name table, so an index into one is an index into the other.
    // Missing points hold -1.
    for (int32_t i = 0; i < ENTITY_CLASS_BODY_PROP_POINTS; ++i)
        c->body_prop_points[i] = obj_find_tag(obj, Body_prop_point_names[i]);
    c->effect_point_count = numbered_tags(obj, "effect_%d", c->effect_points, ENTITY_CLASS_MAX_EFFECTS);
    c->corona_point_count = numbered_tags(obj, "corona_%d", c->corona_points, ENTITY_CLASS_MAX_EFFECTS);
    // A mismatch only writes a console message; the count found on the model stays in use.
    if (c->corona_point_count != c->corona_count)
        std::snprintf(Console_output_buffer, CONSOLE_OUTPUT_BUFFER_SIZE,
                      "Entity '%s' has an incorrect number coronas specified in entity.tbl.  Make sure the number "
                      "of prop points matches the number of table entries.",
                      c->name);
    // Classes that are not humanoid, turret or mech, or have no character, keep -1 for all three
    // bones.
    c->head_bone = c->upper_spine_bone = c->lower_spine_bone = -1;
    if (obj->character != nullptr && (has(c, ECF_HUMANOID) || has(c, ECF_TURRET) || has(c, ECF_MECH)))
        find_bend_bones(c, obj->character->base);
    c->shape_state |= ECS_PROP_POINTS;
}

void entity_class_shapes_init(entity* e)
{
    entity_class* c = e->cls;
    game_object* obj = &e->head;
    character_instance* ci = obj->character;
    if (has(c, ECF_HUMANOID)) {
        if (c->eye_offsets[0].y == 0.0f) c->eye_offsets[0] = {0.0f, HUMANOID_STAND_EYE_Y, 0.0f};
        if (c->eye_offsets[1].y == 0.0f) c->eye_offsets[1] = {0.0f, HUMANOID_CROUCH_EYE_Y, 0.0f};
    }
    // A count already above zero, from an earlier creation or set beforehand, is kept, and the
    // model is not measured again.
    if (c->sphere_count == 0) {
        if (ci != nullptr) pose_state(ci, "stand");
        c->sphere_count = model_spheres(obj, c, c->spheres);
    }
    // A class with no spheres and no model to take them from (a player's body outside
    // multiplayer) keeps the sphere its body was made with rather than losing every shape.
    physics_info& body = obj->physics;
    if (c->sphere_count > 0) body.sphere_count = 0;
    // Copies until the class runs out of spheres or the body is full.
    for (int32_t i = 0; i < c->sphere_count && body.sphere_count < OBJ_MAX_SPHERES; ++i) {
        physics_sphere& s = body.spheres[body.sphere_count++];
        s.centre = c->spheres[i].centre;
        s.radius = c->spheres[i].radius;
        s.spring = c->spheres[i].spring;
        s.extra = 0;
        if (s.spring > 0.0f) body.flags |= PF_SUSPENSION;
    }
    // Comes after the copy, because the radius is worked out from the body's spheres.
    obj_radius_from_spheres(obj);
    if (ci != nullptr && has(c, ECF_CROUCH) && c->crouch_sphere_count == 0) {
        pose_state(ci, "crouch");
        c->crouch_sphere_count = model_spheres(obj, c, c->crouch_spheres);
        // Back to standing, so the new body does not start out crouched.
        pose_state(ci, "stand");
    }
    if (has(c, ECF_CROUCH)) {
        // The greatest fall in height between spheres of the same index. Standing at 0.6 and 0.0
        // and crouched at 0.1 and -0.2, the falls are 0.5 and 0.2, so the drop is 0.5. Spheres
        // that rise are ignored, so it never goes below zero.
        c->crouch_drop = 0.0f;
        int32_t n = c->sphere_count < c->crouch_sphere_count ? c->sphere_count : c->crouch_sphere_count;
        for (int32_t i = 0; i < n; ++i) {
            float drop = c->spheres[i].centre.y - c->crouch_spheres[i].centre.y;
            if (drop > c->crouch_drop) c->crouch_drop = drop;
        }
    }
    if (ci != nullptr) {
        // Eye offsets 2 and 3 belong to the left and right lean, after standing at 0 and crouching
        // at 1.
        lean_pose(obj, c, "lean_left", c->lean_left_spheres, &c->lean_left_sphere_count, &c->eye_offsets[2]);
        lean_pose(obj, c, "lean_right", c->lean_right_spheres, &c->lean_right_sphere_count, &c->eye_offsets[3]);
    }
    c->shape_state |= ECS_SPHERES;
}

void entity_seats_from_tags(entity* e)
{
    int32_t points[ENTITY_MAX_SEATS];
    e->seat_count = numbered_tags(&e->head, "interface_%d", points, ENTITY_MAX_SEATS);
    // Each seat starts empty, with its tag as the prop point by which riders are later matched to
    // it.
    for (int32_t i = 0; i < e->seat_count; ++i) e->seats[i] = {points[i], OBJ_HANDLE_NONE};
}
