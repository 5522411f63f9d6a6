// The sweeps of an object's spheres against a partner's static mesh and character instance:
// they read the objects' spheres and poses, so they stand above the mesh queries they call.
#include "objects/contact.h"

#include "core/matrix.h"
#include "models/mesh_collide.h"
#include "objects/object.h"
#include "world/collide.h"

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
