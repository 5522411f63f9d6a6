// Mesh collision: a moving sphere (or ray) against the bounding boxes of each submesh's last
// LOD, grown by the radius. A character instance reports no hit: characters are hit through
// their collision spheres. The sweeps of an object's spheres against a partner's mesh and
// character instance are in objects/mesh_sweep.cpp, declared in objects/contact.h.
#pragma once

#include <cstdint>

struct k3d_mesh;
struct collide_query;
struct collide_hit;
struct character_instance;

// Query flags of the mesh queries.
enum : uint32_t {
    MESH_COLLIDE_FIRST_HIT = 0x1,
    MESH_COLLIDE_IN_FRAME = 0x2,   // start and movement already in the mesh frame
    MESH_COLLIDE_MESH = 0x4,       // set by every mesh query
};

// submesh -1: every submesh.
bool k3d_collide(k3d_mesh* mesh, collide_query* query, collide_hit* hit, bool reset, int32_t submesh);
bool k3d_collide_all(k3d_mesh* mesh, collide_query* query, collide_hit* hit, bool reset);
bool k3d_collide_submesh(k3d_mesh* mesh, int32_t submesh, collide_query* query, collide_hit* hit, bool reset);
bool character_instance_collide(character_instance* instance, collide_query* query, collide_hit* hit, bool reset);
