// Mesh collision against last-LOD boxes.
#include "models/mesh_collide.h"

#include <limits>

#include "core/intersect.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "world/collide.h"

namespace {

// v turned into the frame: multiplied by the transpose of the orientation.
vector3 into_frame(const matrix3& m, const vector3& v)
{
    // Each component is the dot product of v with one axis of the frame. With unit, perpendicular
    // axes, a v equal to m.right comes out as (1, 0, 0).
    return {v.x * m.right.x + v.y * m.right.y + v.z * m.right.z, v.x * m.up.x + v.y * m.up.y + v.z * m.up.z,
            v.x * m.forward.x + v.y * m.forward.y + v.z * m.forward.z};
}

// The origin is subtracted from the start only: movement is a direction, so it is turned but not
// shifted.
void query_in_frame(const collide_query* q, vector3* start, vector3* movement)
{
    vector3 rel{q->start.x - q->frame_origin.x, q->start.y - q->frame_origin.y, q->start.z - q->frame_origin.z};
    *start = into_frame(q->frame_orientation, rel);
    *movement = into_frame(q->frame_orientation, q->movement);
}

} // namespace

bool k3d_collide(k3d_mesh* mesh, collide_query* query, collide_hit* hit, bool reset, int32_t submesh)
{
    if (submesh == -1)
        return k3d_collide_all(mesh, query, hit, reset);
    return k3d_collide_submesh(mesh, submesh, query, hit, reset);
}

// Converts the query in place and leaves MESH_COLLIDE_IN_FRAME set, so the submesh calls below do
// not convert again. A caller that reuses the query for a mesh in another frame must restore start
// and movement and clear the flag first.
bool k3d_collide_all(k3d_mesh* mesh, collide_query* query, collide_hit* hit, bool reset)
{
    query->flags |= MESH_COLLIDE_MESH;
    if (reset) {
        hit->fraction = 1.0f;
        hit->mesh_value = 0;
    }
    if (!(query->flags & MESH_COLLIDE_IN_FRAME)) {
        vector3 start, movement;
        query_in_frame(query, &start, &movement);
        query->start = start;
        query->movement = movement;
        query->flags |= MESH_COLLIDE_IN_FRAME;
    }
    bool any = false;
    for (int32_t s = 0; mesh && s < mesh->submesh_count; ++s) {
        // Passing false for reset carries hit->fraction from one submesh to the next, so only a
        // nearer hit replaces it: after 0.6, a hit at 0.4 wins and one at 0.7 is ignored.
        if (k3d_collide_submesh(mesh, s, query, hit, false)) {
            any = true;
            // Stops at the first submesh hit in storage order, which need not be the nearest.
            if (query->flags & MESH_COLLIDE_FIRST_HIT)
                return true;
        }
    }
    return any;
}

bool k3d_collide_submesh(k3d_mesh* mesh, int32_t submesh, collide_query* query, collide_hit* hit, bool reset)
{
    if (!mesh || submesh < 0 || submesh >= mesh->submesh_count)
        return false;
    if (reset) {
        hit->fraction = std::numeric_limits<float>::max();
        hit->mesh_value = 0;
    }
    vector3 start = query->start, movement = query->movement;
    // Here the converted values go to the in-frame fields, leaving the query's own start and
    // movement as they were.
    if (!(query->flags & MESH_COLLIDE_IN_FRAME)) {
        query_in_frame(query, &query->start_in_frame, &query->movement_in_frame);
        start = query->start_in_frame;
        movement = query->movement_in_frame;
    }
    const k3d_submesh& sm = mesh->submeshes[submesh];
    if (sm.lod_count < 1 || !sm.lods[sm.lod_count - 1] || !sm.lods[sm.lod_count - 1]->geometry)
        return false;
    const k3d_geometry& g = *sm.lods[sm.lod_count - 1]->geometry;
    float r = query->radius;
    // The box corners are stored relative to the sphere centre. With centre 10, bbox_min -2 and
    // radius 0.5, the lower side lies at 7.5.
    vector3 min{g.sphere_centre.x + g.bbox_min.x - r, g.sphere_centre.y + g.bbox_min.y - r,
                g.sphere_centre.z + g.bbox_min.z - r};
    vector3 max{g.sphere_centre.x + g.bbox_max.x + r, g.sphere_centre.y + g.bbox_max.y + r,
                g.sphere_centre.z + g.bbox_max.z + r};
    vector3 end{start.x + movement.x, start.y + movement.y, start.z + movement.z};
    vector3 entry, normal;
    float t;
    // A hit at exactly the fraction already held does not replace it.
    if (!intersect_segment_box_face(&min, &max, &start, &end, &entry, &normal, &t) || !(t < hit->fraction))
        return false;
    hit->fraction = t;
    // The entry point is where the sphere's centre meets the grown box; moving back by the radius
    // along the normal gives the contact point. Point and normal stay in the mesh frame.
    hit->hit_point = {entry.x - r * normal.x, entry.y - r * normal.y, entry.z - r * normal.z};
    hit->normal = normal;
    hit->mesh_value = 0;
    return true;
}

bool character_instance_collide(character_instance* instance, collide_query* query, collide_hit* hit, bool reset)
{
    if (reset) {
        hit->fraction = 1.0f;
        hit->mesh_value = 0;
    }
    // Only the in-frame start and movement are refreshed, and only for an instance whose character
    // has a LOD.
    if (instance && instance->base && instance->base->lod_count > 0)
        query_in_frame(query, &query->start_in_frame, &query->movement_in_frame);
    return false;
}
