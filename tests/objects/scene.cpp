/*
 * Builds a small level in memory and fills it with walls, doors, lifts and bodies for object
 * tests. The constructor makes its own solid the global static level, so two scenes should not be
 * alive at once. Room, wall and brush geometry all starts from one table of six box quads, and a
 * point passed along with each quad sets the side it looks towards. Faces go in first, then the
 * solid's box is updated and, for rooms, the tree is built. Lifts are doors tied to a mover, and
 * movers and plain bodies are both made through obj_create.
 */
#include "scene.h"

#include "core/timer.h"
#include "effects/glass_shards.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "objects/object_pool.h"
#include "tools/kit/material_table_writer.h"
#include "tools/kit/solid_builder.h"
#include "world/material.h"
#include "world/bbox_tree.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

// Corners run around each face, so corners 0 and 2 are always diagonal opposites; outward() relies
// on this to find the face centre.
void box_quads(const vector3& lo, const vector3& hi, vector3 out[6][4]) {
    const vector3 q[6][4] = {
        {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}},
        {{lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}},
        {{lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z}},
        {{hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}},
        {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}},
        {{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}},
    };
    for (int i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k) out[i][k] = q[i][k];
}

vector3 centre_of(const vector3& lo, const vector3& hi) {
    return {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
}

// A point as far beyond the face centre as the centre lies from `inside`: faces look away.
vector3 outward(const vector3* quad, const vector3& inside) {
    // The midpoint of one diagonal is the face centre. For a box from 0 to 2 in x, the face at x =
    // 2 and the inside point x = 1 give 2 * 2 - 1 = 3, one unit beyond the face.
    vector3 c = {(quad[0].x + quad[2].x) / 2, (quad[0].y + quad[2].y) / 2, (quad[0].z + quad[2].z) / 2};
    return {2 * c.x - inside.x, 2 * c.y - inside.y, 2 * c.z - inside.z};
}

}  // namespace

obj_scene::obj_scene() {
    // One plain material: moderately bouncy and rough, of unit density.
    kit_material plain;
    plain.name = "Plain";
    plain.elasticity = 0.3f;
    plain.friction = 0.2f;
    material_read_table_text(kit_materials_table_text({plain}).c_str());
    obj_init();
    level = g_solid_alloc();
    Level_state.static_solid = level;
    glass_init();
}

obj_scene::~obj_scene() {
    // Objects go first, while the level they stand in still exists; the global pointer is then
    // cleared before the solid is freed, so it never refers to released memory.
    obj_destroy_level_objects(true);
    Level_state.static_solid = nullptr;
    g_solid_free(level);
    glass_init();  // no pane of this level stays pending, no shard in its rooms
}

g_room* obj_scene::box_room(const vector3& lo, const vector3& hi) {
    g_room* room = g_room_alloc_box(level, &lo, &hi);
    vector3 q[6][4];
    box_quads(lo, hi, q);
    vector3 c = centre_of(lo, hi);
    // The room's centre is the point to look towards, which turns all six faces inwards.
    for (auto& quad : q) kit_solid_face(level, room, quad, 4, &c);
    g_solid_update_box(level);
    g_room_build_bbox_tree(room);
    return room;
}

void obj_scene::room_pair(const vector3& at, g_room* out[2]) {
    out[0] = box_room(at, {at.x + 10, at.y + 10, at.z + 10});
    // The second room starts where the first ends: from x = 0 they span 0 to 10 and 10 to 20,
    // meeting at x = 10.
    out[1] = box_room({at.x + 10, at.y, at.z}, {at.x + 20, at.y + 10, at.z + 10});
    g_portal_alloc(level, out[0], out[1]);
}

g_room* obj_scene::wall(g_room* room, const vector3& lo, const vector3& hi) {
    g_room* w = g_room_alloc_box(level, &lo, &hi);
    g_room_set_detail(w, level, true);
    vector3 q[6][4];
    box_quads(lo, hi, q);
    vector3 c = centre_of(lo, hi);
    for (auto& quad : q) {
        vector3 toward = outward(quad, c);
        kit_solid_face(level, w, quad, 4, &toward);
    }
    g_solid_update_box(level);
    g_room_build_bbox_tree(w);
    // The link is made in both directions: the room lists the wall as a child and the wall names
    // the room as its parent.
    g_room_list_add(&room->child_rooms, w);
    w->parent_room = room;
    return w;
}

g_solid* obj_scene::box_solid(const vector3& half) {
    g_solid* s = g_solid_alloc();
    vector3 lo = {-half.x, -half.y, -half.z};
    vector3 q[6][4];
    box_quads(lo, half, q);
    vector3 c = {0, 0, 0};
    for (auto& quad : q) {
        vector3 toward = outward(quad, c);
        // The faces belong to no room, and the box is centred on the origin, so the brush position
        // alone places it.
        kit_solid_face(s, nullptr, quad, 4, &toward);
    }
    g_solid_update_box(s);
    return s;
}

mover_brush_object* obj_scene::door(int32_t uid, const vector3& position, const vector3& half, float life) {
    matrix3 identity;
    matrix_identity(&identity);
    g_solid* s = box_solid(half);
    mover_brush_object* b = mover_brush_create(uid, s, &position, &identity, life);
    // Without a brush nothing else holds the solid, so it is freed here and the caller gets null.
    if (b == nullptr) g_solid_free(s);
    return b;
}

mover_brush_object* obj_scene::lift(int32_t uid, const vector3& position, const vector3& half, const vector3& step,
                                    float frame_time, mover_object** mover_out) {
    mover_brush_object* b = door(uid, position, half);
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = position;
    game_object* m = obj_create(OBJ_MOVER, 0, OBJ_HANDLE_NONE, &info, 0, nullptr);
    // Only the physics pose is moved ahead; the mover's own position stays at the start of the
    // step.
    m->physics.position = {position.x + step.x, position.y + step.y, position.z + step.z};
    m->flags |= OF_MOVED;
    b->head.host = m->handle;
    b->head.parent = m->handle;
    // With a zero offset and identity turn, the brush sits exactly on its mover.
    b->head.host_offset_position = {0, 0, 0};
    matrix_identity(&b->head.host_offset_orientation);
    float saved = Frametime;
    // The follow step runs under the requested frame time, then the test's own value returns. A
    // step of 0.5 in 0.1 s stands for 5 units per second.
    Frametime = frame_time;
    mover_brush_follow(b);
    Frametime = saved;
    if (mover_out != nullptr) *mover_out = reinterpret_cast<mover_object*>(m);
    return b;
}

game_object* obj_scene::body(int32_t type, const vector3& position, float radius, uint32_t physics_flags, float mass,
                             g_room* room) {
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = position;
    info.radius = radius;
    info.mass = mass;
    info.physics_flags = physics_flags;
    game_object* obj = obj_create(type, 0, OBJ_HANDLE_NONE, &info, 0, room);
    if (obj == nullptr) return nullptr;
    obj->physics.flags |= PF_ACTIVE;
    obj->life = 100.0f;
    if (type == OBJ_ENTITY) {
        // A plain walking humanoid, in the ring as a created entity would be.
        static entity_class humanoid = [] {
            // Built once and static, so the class outlives every entity pointing to it; all fields
            // but the flags stay zero.
            entity_class c{};
            c.flags = ECF_WALK | ECF_HUMANOID;
            return c;
        }();
        auto* e = reinterpret_cast<entity*>(obj);
        e->cls = &humanoid;
        entity_ring_append(e);
    }
    return obj;
}
