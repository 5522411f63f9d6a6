// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Sweeps against a partner's static mesh and character instance, until mesh collision lands.
#include "objects/contact.h"
bool collide_spheres_mesh(const game_object*, const vector3*, const vector3*, const game_object*, collide_hit*)
{
    return false;
}
bool collide_spheres_character(const game_object*, const vector3*, const vector3*, const game_object*, collide_hit*)
{
    return false;
}

