// Object contact tests of one physics sub-step: an object against the world (level solid and
// mover brushes, up to 32 merged contacts), two objects by their collision spheres, by their
// largest spheres as upright cylinders, one object against another's box or mesh, and an
// object's sweep against its pair partners. Each finds the earliest contact of the frame's
// motion (current pose to physics pose) and writes it into the body's contact record.
// Main thread only.
#pragma once

#include <cstdint>

#include "objects/object.h"

constexpr int32_t OBJ_WORLD_CONTACT_MAX = 32;

enum : uint32_t {
    PF_CONTACT_ONLY = 0x400,         // a contact is recorded at once, without a sweep
    OF_WORLD_SPHERES_1_2 = 0x80000000,  // world contact with spheres 1 and 2 only, no brushes
};

bool obj_collide_world(game_object* obj);
bool obj_collide_spheres(game_object* a, game_object* b);
bool obj_collide_sphere_sets(game_object* a, game_object* b);
bool obj_collide_against_box(game_object* mover, game_object* box_obj);
bool collide_object_with_pairs(game_object* obj, const vector3* start, const vector3* end, collide_hit* hit,
                               const game_object* excluded);
bool collide_segment_object_spheres(const game_object* obj, const vector3* start, const vector3* end,
                                    const game_object* partner, collide_hit* hit);
bool collide_spheres_mesh(const game_object* obj, const vector3* start, const vector3* end,
                          const game_object* partner, collide_hit* hit);
bool collide_spheres_character(const game_object* obj, const vector3* start, const vector3* end,
                               const game_object* partner, collide_hit* hit);

// The contacts of the last obj_collide_world (before they were merged).
int32_t obj_world_contact_count();
const collide_hit* obj_world_contacts();
