// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "objects/clutter.h"
#include "objects/corpse.h"
#include "objects/dest_brush.h"
#include "objects/item.h"
#include "objects/mover.h"

void item_init() {}
void clutter_init() {}
void corpse_init() {}
void mover_init() {}
void db_debris_read_table() {}

// The kinds' destroy hooks and the questions the object core asks of them.
void item_destroy(item_object*) {}
void clutter_destroy(clutter_object*) {}
float clutter_max_life(const clutter_object*) { return 100.0f; }
void corpse_destroy(corpse_object*) {}
void mover_destroy(mover_object*) {}
mover_object* mover_find_by_brush(int32_t) { return nullptr; }

#include "objects/collision_pairs.h"
void obj_collide_pairs_remove(game_object*) {}

// The body from the creation record, without materials: pose, motion, flags and the spheres
// (one default sphere of the record's radius when it has none).
#include "objects/object_pool.h"
#include "objects/physics.h"
void physics_init_body(game_object* obj, obj_create_info* info)
{
    physics_info& ph = obj->physics;
    ph.drag = info->drag;
    ph.mass = info->mass;
    ph.position = info->position;
    ph.orientation = info->orientation;
    ph.velocity = info->velocity;
    ph.rot_velocity = info->rot_velocity;
    ph.collision_flags = 0;
    ph.sphere_count = 0;
    if (info->sphere_count <= 0) {
        info->sphere_count = 1;
        info->spheres[0] = {{0, 0, 0}, info->radius, -1.0f, 0};
    }
    if (info->physics_flags & PF_SHAPE) {
        ph.collision_radius = info->radius;
        for (int32_t i = 0; i < info->sphere_count && ph.sphere_count < OBJ_MAX_SPHERES; ++i)
            ph.spheres[ph.sphere_count++] = info->spheres[i];
    }
    ph.flags = info->physics_flags;
    ph.contact = {};
    ph.contact.fraction = 1.0f;
    ph.contact.object = OBJ_HANDLE_NONE;
    ph.contact.normal = {0, 1, 0};
    for (int32_t i = 0; i < ph.sphere_count; ++i) {
        float reach = vector_length(&ph.spheres[i].centre) + ph.spheres[i].radius;
        if (i == 0 || reach > ph.collision_radius) ph.collision_radius = reach;
    }
    float r = ph.collision_radius;
    ph.box_min = {obj->position.x - r, obj->position.y - r, obj->position.z - r};
    ph.box_max = {obj->position.x + r, obj->position.y + r, obj->position.z + r};
}

// The item module's path-goal test of the nav search.
bool item_is_path_goal(const path_request*, const g_path_node*) { return false; }
