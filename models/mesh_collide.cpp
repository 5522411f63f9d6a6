// Mesh collision against last-LOD boxes.
#include "models/mesh_collide.h"

#include <limits>

#include "core/intersect.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "objects/contact.h"
#include "objects/object.h"
#include "world/collide.h"

namespace {

// v turned into the frame: multiplied by the transpose of the orientation.
vector3 into_frame(const matrix3& m, const vector3& v)
{
    return {v.x * m.right.x + v.y * m.right.y + v.z * m.right.z, v.x * m.up.x + v.y * m.up.y + v.z * m.up.z,
            v.x * m.forward.x + v.y * m.forward.y + v.z * m.forward.z};
}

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
        if (k3d_collide_submesh(mesh, s, query, hit, false)) {
            any = true;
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
    vector3 min{g.sphere_centre.x + g.bbox_min.x - r, g.sphere_centre.y + g.bbox_min.y - r,
                g.sphere_centre.z + g.bbox_min.z - r};
    vector3 max{g.sphere_centre.x + g.bbox_max.x + r, g.sphere_centre.y + g.bbox_max.y + r,
                g.sphere_centre.z + g.bbox_max.z + r};
    vector3 end{start.x + movement.x, start.y + movement.y, start.z + movement.z};
    vector3 entry, normal;
    float t;
    if (!intersect_segment_box_face(&min, &max, &start, &end, &entry, &normal, &t) || !(t < hit->fraction))
        return false;
    hit->fraction = t;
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
    if (instance && instance->base && instance->base->lod_count > 0)
        query_in_frame(query, &query->start_in_frame, &query->movement_in_frame);
    return false;
}

namespace {

// Each of the object's spheres swept from start to end, taken in the partner's frame: its current
// pose at the start, its end pose at the end (the physics pose while it moves this frame), so a
// moving partner is met where it is when they touch. The test answers in the partner's frame;
// the earliest hit comes back in world space.
template <typename Test>
bool sweep_spheres_in_frame(const game_object* obj, const vector3* start, const vector3* end, const game_object* partner,
                            collide_hit* hit, Test test)
{
    const bool moving = (partner->physics.flags & PF_MOVING) != 0;
    const vector3& end_origin = moving ? partner->physics.position : partner->position;
    const matrix3& end_frame = moving ? partner->physics.orientation : partner->orientation;
    bool found = false;
    for (int32_t i = 0; i < obj->physics.sphere_count; ++i) {
        const physics_sphere& s = obj->physics.spheres[i];
        vector3 offset, from, to;
        vector_mul_matrix(&s.centre, &offset, &obj->orientation);
        const vector3 a{start->x + offset.x - partner->position.x, start->y + offset.y - partner->position.y,
                        start->z + offset.z - partner->position.z};
        const vector3 b{end->x + offset.x - end_origin.x, end->y + offset.y - end_origin.y,
                        end->z + offset.z - end_origin.z};
        vector_mul_matrix_transpose(&a, &from, &partner->orientation);
        vector_mul_matrix_transpose(&b, &to, &end_frame);
        collide_query q{};
        q.frame_origin = partner->position;
        q.frame_orientation = partner->orientation;
        q.start = from;
        q.movement = {to.x - from.x, to.y - from.y, to.z - from.z};
        q.radius = s.radius;
        q.flags = MESH_COLLIDE_IN_FRAME;
        collide_hit h{};
        h.fraction = hit->fraction;
        if (!test(&q, &h) || !(h.fraction < hit->fraction)) continue;
        vector3 point, normal;
        vector_mul_matrix(&h.hit_point, &point, &partner->orientation);
        vector_mul_matrix(&h.normal, &normal, &partner->orientation);
        hit->fraction = h.fraction;
        hit->hit_point = {point.x + partner->position.x, point.y + partner->position.y, point.z + partner->position.z};
        hit->normal = normal;
        hit->mesh_value = h.mesh_value;
        hit->face_texture = -1;
        hit->face_flag = 0;
        hit->face = nullptr;
        found = true;
    }
    return found;
}

} // namespace

bool collide_spheres_mesh(const game_object* obj, const vector3* start, const vector3* end, const game_object* partner,
                          collide_hit* hit)
{
    if (partner->mesh == nullptr)
        return false;
    return sweep_spheres_in_frame(obj, start, end, partner, hit, [partner](collide_query* q, collide_hit* h) {
        return k3d_collide(partner->mesh, q, h, false, -1);
    });
}

bool collide_spheres_character(const game_object* obj, const vector3* start, const vector3* end,
                               const game_object* partner, collide_hit* hit)
{
    if (partner->character == nullptr)
        return false;
    return sweep_spheres_in_frame(obj, start, end, partner, hit, [partner](collide_query* q, collide_hit* h) {
        return character_instance_collide(partner->character, q, h, false);
    });
}
