// Mover brushes: creation around a level solid, following the carrying mover, destruction, and
// the brush list and breakable ring.
#include "objects/mover_brush.h"

#include "core/bbox.h"
#include "core/console.h"
#include "core/timer.h"
#include "objects/mover.h"
#include "objects/object_pool.h"
#include "world/decal.h"
#include "world/material.h"
#include "world/solid.h"

// Level solids are turned into game objects here, kept findable, and moved with the mover that
// hosts them. Creation wraps a g_solid in an object from obj_create and appends it to a null-ended
// list; a brush with positive life also joins a circular ring. Following writes only the physics
// side of the pose, from the host's physics pose, so the mover has to be advanced first. Lookups
// by uid walk the list, while room queries walk the rings linked through the object code.
// Destruction frees the solid and takes the brush off both the list and the ring.
static_assert(OBJ_MOVER_BRUSH_POOL_SIZE <= WORLD_ROOM_BRUSHES_MAX, "a room lists every brush");

bool Mover_norender;
CONSOLE_BOOL(Cmd_mover_norender, "mover_norender", Mover_norender);

namespace {

mover_brush_object* List_head = nullptr;
mover_brush_object* List_tail = nullptr;
mover_brush_object* Breakable_head = nullptr;
int32_t Breakable_count = 0;

// A null prev is ambiguous, since the head and an unlinked brush both have one, so the head is
// compared separately.
bool on_list(const mover_brush_object* b) { return b == List_head || b->prev != nullptr; }

void list_append(mover_brush_object* b) {
    b->next = nullptr;
    b->prev = List_tail;
    if (List_tail != nullptr) List_tail->next = b;
    else List_head = b;
    List_tail = b;
}

// The head's prev is the tail, so appending needs no tail pointer. A lone brush links to itself,
// which keeps a non-null breakable_next as the sign of being on the ring.
void breakable_append(mover_brush_object* b) {
    if (Breakable_head == nullptr) {
        b->breakable_next = b->breakable_prev = b;
        Breakable_head = b;
    } else {
        mover_brush_object* tail = Breakable_head->breakable_prev;
        b->breakable_next = Breakable_head;
        b->breakable_prev = tail;
        tail->breakable_next = b;
        Breakable_head->breakable_prev = b;
    }
    Breakable_count += 1;
}

}  // namespace

// Returns null when obj_create gives no object; the solid is then neither stored nor freed here.
// On success the brush holds it until mover_brush_destroy frees it.
mover_brush_object* mover_brush_create(int32_t uid, g_solid* solid, const vector3* position,
                                       const matrix3* orientation, float life) {
    float sphere_radius = 0.0f;
    vector3 centre;
    g_solid_compute_bounds(solid, &sphere_radius, &centre);
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = *position;
    info.orientation = *orientation;
    info.mass = 1.0f;
    // The solid's bounding sphere is not centred on the object's origin, so the centre's distance
    // is added: centre (3, 4, 0) with radius 2 gives 5 + 2 = 7.
    info.radius = vector_length(&centre) + sphere_radius;
    info.physics_flags = PF_SHAPE;
    game_object* obj = obj_create(OBJ_MOVER_BRUSH, 0, OBJ_HANDLE_NONE, &info, 0, nullptr);
    if (obj == nullptr) return nullptr;
    auto* b = reinterpret_cast<mover_brush_object*>(obj);
    obj->uid = uid;
    obj->life = life;
    // The world brush points at the object's own position and orientation, so it sees each pose
    // change without a copy, and the record must stay at its address.
    b->world = {solid, &obj->position, &obj->orientation, nullptr, nullptr, 0};
    b->words[0] = b->words[1] = b->words[2] = 0;
    // obj_set_position writes the physics position only for an object with OF_LIVE, so it is set
    // here whatever the flags are.
    obj->physics.position = *position;
    obj_set_position(obj, position);
    list_append(b);
    if (life > 0.0f) breakable_append(b);
    return b;
}

// Leaves the brush untouched when its host handle is stale or names something other than a mover.
// The object's position is only read, because velocity and box are measured from where the brush
// still stands.
void mover_brush_follow(mover_brush_object* brush) {
    game_object& o = brush->head;
    game_object* host = obj_from_handle(o.host);
    if (host == nullptr || host->type != OBJ_MOVER) return;
    const physics_info& hp = host->physics;
    physics_info& ph = o.physics;
    vector3 offset;
    vector_mul_matrix(&o.host_offset_position, &offset, &hp.orientation);
    ph.position = {hp.position.x + offset.x, hp.position.y + offset.y, hp.position.z + offset.z};
    // host offset orientation x the mover's physics orientation
    matrix_multiply(&hp.orientation, &ph.orientation, &o.host_offset_orientation);
    // Velocity is the step still to be made over the frame time: 0.5 in a frame of 0.05 gives 10.
    // A zero frame time would divide by zero.
    if (Frametime > 0.0f) {
        ph.velocity = {(ph.position.x - o.position.x) / Frametime, (ph.position.y - o.position.y) / Frametime,
                       (ph.position.z - o.position.z) / Frametime};
    } else {
        ph.velocity = {0, 0, 0};
    }
    ph.rot_velocity = hp.rot_velocity;
    // The body's box covers where it stands and where it goes this frame.
    float r = ph.collision_radius > 0.0f ? ph.collision_radius : 0.0f;
    box_from_points(&ph.box_min, &ph.box_max, &o.position, &ph.position);
    ph.box_min = {ph.box_min.x - r, ph.box_min.y - r, ph.box_min.z - r};
    ph.box_max = {ph.box_max.x + r, ph.box_max.y + r, ph.box_max.z + r};
    const auto* mover = reinterpret_cast<const mover_object*>(host);
    // The flag is set or cleared on every pass, so the brush stops being skipped once its host no
    // longer has OF_MOVED.
    if ((mover->mover_flags & MOVER_NON_SOLID_WHILE_MOVING) && (host->flags & OF_MOVED))
        ph.flags |= PF_SKIP_FRAME;
    else
        ph.flags &= ~static_cast<uint32_t>(PF_SKIP_FRAME);
}

void mover_brush_destroy(mover_brush_object* brush) {
    // The glass code may have freed the solid already (and left null behind).
    if (brush->world.solid != nullptr) {
        // Decals are removed while the world brush still points at a valid solid. The null stored
        // after the free keeps a second destroy from freeing it again.
        decal_remove_from_brush(&brush->world);
        g_solid_free(brush->world.solid);
        brush->world.solid = nullptr;
    }
    mover_brush_list_unlink(brush);
    // A brush destroyed at level unload must not stay on the ring after its record is reused.
    mover_brush_breakable_unlink(brush);
}

// Clearing both links makes a repeated call return at once, but it also means a walk has to fetch
// the next brush before unlinking the current one.
void mover_brush_list_unlink(mover_brush_object* brush) {
    if (!on_list(brush)) return;
    if (brush->prev != nullptr) brush->prev->next = brush->next;
    else List_head = brush->next;
    if (brush->next != nullptr) brush->next->prev = brush->prev;
    else List_tail = brush->prev;
    brush->next = brush->prev = nullptr;
}

void mover_brush_breakable_unlink(mover_brush_object* brush) {
    if (brush->breakable_next == nullptr) return;
    if (brush->breakable_next == brush) {
        Breakable_head = nullptr;
    } else {
        brush->breakable_prev->breakable_next = brush->breakable_next;
        brush->breakable_next->breakable_prev = brush->breakable_prev;
        // Handing the head to its successor keeps the remaining brushes in their order.
        if (Breakable_head == brush) Breakable_head = brush->breakable_next;
    }
    brush->breakable_next = brush->breakable_prev = nullptr;
    Breakable_count -= 1;
}

mover_brush_object* mover_brush_from_handle(object_handle handle) {
    game_object* obj = obj_from_handle(handle);
    return obj != nullptr && obj->type == OBJ_MOVER_BRUSH ? reinterpret_cast<mover_brush_object*>(obj) : nullptr;
}

// A linear search in creation order, so the oldest brush wins if a uid occurs twice.
mover_brush_object* mover_brush_find_by_uid(int32_t uid) {
    for (mover_brush_object* b = List_head; b != nullptr; b = b->next)
        if (b->head.uid == uid) return b;
    return nullptr;
}

mover_brush_object* mover_brush_list_first() { return List_head; }
mover_brush_object* mover_brush_list_next(const mover_brush_object* brush) { return brush->next; }
mover_brush_object* mover_brush_breakable_head() { return Breakable_head; }
int32_t mover_brush_breakable_count() { return Breakable_count; }

// The caller's array needs space for WORLD_ROOM_BRUSHES_MAX pointers; brushes past that number are
// walked but not stored. A room without rings gives 0.
int32_t mover_brush_room_list(const g_room* room, world_brush** brushes) {
    int32_t n = 0;
    mover_brush_for_each_in_room(room, [&](mover_brush_object* b) {
        if (n < WORLD_ROOM_BRUSHES_MAX) brushes[n++] = &b->world;
    });
    return n;
}

world_brush* mover_brush_world_of_uid(int32_t uid) {
    mover_brush_object* b = mover_brush_find_by_uid(uid);
    return b != nullptr ? &b->world : nullptr;
}
