// The kinds' pools, creation in ten steps, deletion and destruction, the clean-ups at level
// change and program end, hiding and showing, the carve clean-up, and the object commands.
#include "objects/object_pool.h"

#include <cstring>

#include "core/console.h"
#include "core/fatal_error.h"
#include "core/fixed_pool.h"
#include "core/game_state.h"
#include "core/intersect.h"
#include "core/timer.h"
#include "effects/effect.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "gameplay/trigger.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "multiplayer/multi.h"
#include "objects/clutter.h"
#include "objects/collision_pairs.h"
#include "objects/corpse.h"
#include "objects/item.h"
#include "objects/mover.h"
#include "objects/mover_brush.h"
#include "objects/object_frame.h"
#include "objects/physics.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "world/collide.h"
#include "world/level_file.h"
#include "world/room.h"

// Gives out and takes back the storage behind game objects, tying a pool record, a numbered slot,
// a list entry and a room link into one object. Creation takes a slot, then a record, binds them,
// then loads the model and sets up the physics body; a failed model load backs out through
// obj_free_slot. Removal has two stages: obj_delete only raises a flag, while obj_destroy runs the
// kind's own teardown, drops the shared state and ends in obj_free_slot. Bulk walks go by slot or
// by a copied list of handles, because destroying one object may take others with it.
int32_t Obj_push_sound = -1;

namespace {

fixed_pool<entity, OBJ_ENTITY_POOL_SIZE> Entity_pool("Entity pool");
fixed_pool<item_object, OBJ_ITEM_POOL_SIZE> Item_pool("Item pool");
fixed_pool<clutter_object, OBJ_CLUTTER_POOL_SIZE> Clutter_pool("Clutter pool");
fixed_pool<trigger_object, OBJ_TRIGGER_POOL_SIZE> Trigger_pool("Trigger pool");
fixed_pool<corpse_object, OBJ_CORPSE_POOL_SIZE> Corpse_pool("Corpse pool");
fixed_pool<mover_object, OBJ_MOVER_POOL_SIZE> Mover_pool("Mover pool");
fixed_pool<mover_brush_object, OBJ_MOVER_BRUSH_POOL_SIZE> Mover_brush_pool("Mover Brush pool");
fixed_pool<effect_object, OBJ_EFFECT_POOL_SIZE> Effect_pool("Effect pool");
timestamp Push_sound_timer;

// Relies on the order of the type constants: a kind inserted between OBJ_ENTITY and
// OBJ_MOVER_BRUSH counts as pooled without any change here.
bool pooled_type(int32_t type) { return (type >= OBJ_ENTITY && type <= OBJ_MOVER_BRUSH) || type == OBJ_EFFECT; }

// One kind's pool seen without its record type.
struct kind_pool {
    fixed_pool_base* pool;
    uint8_t* elements;
    size_t size;
};

// Erases the record type but keeps its size, so take and give can step through any pool by bytes.
template <typename T, int32_t N>
kind_pool kind_of(fixed_pool<T, N>* pool) {
    return {pool, reinterpret_cast<uint8_t*>(pool->elements), sizeof(T)};
}

// The pool of a pooled type other than OBJ_WEAPON; null pool for the rest.
kind_pool pool_of(int32_t type) {
    switch (type) {
    case OBJ_ENTITY: return kind_of(&Entity_pool);
    case OBJ_ITEM: return kind_of(&Item_pool);
    case OBJ_CLUTTER: return kind_of(&Clutter_pool);
    case OBJ_TRIGGER: return kind_of(&Trigger_pool);
    case OBJ_CORPSE: return kind_of(&Corpse_pool);
    case OBJ_MOVER: return kind_of(&Mover_pool);
    case OBJ_MOVER_BRUSH: return kind_of(&Mover_brush_pool);
    case OBJ_EFFECT: return kind_of(&Effect_pool);
    default: return {nullptr, nullptr, 0};
    }
}

// A fresh record: zeroed, so a kind starts from known fields.
game_object* take(const kind_pool& k) {
    // A negative index means the pool is full; callers see that as null.
    int32_t i = fixed_pool_base_take(k.pool);
    if (i < 0) return nullptr;
    uint8_t* record = k.elements + static_cast<size_t>(i) * k.size;
    std::memset(record, 0, k.size);
    // The cast holds only while the game_object head sits at the very start of each kind's record.
    // Projectiles go through proj_head and proj_from_head instead.
    return reinterpret_cast<game_object*>(record);
}

// Turns a record's address back into its pool index. With 100-byte records, a head 300 bytes past
// the start is index 3. An address outside the array, or one that is not on a record boundary, is
// ignored.
void give(const kind_pool& k, game_object* head) {
    uint8_t* p = reinterpret_cast<uint8_t*>(head);
    if (p < k.elements || p >= k.elements + k.size * static_cast<size_t>(k.pool->capacity)) return;
    size_t offset = static_cast<size_t>(p - k.elements);
    if (offset % k.size == 0) fixed_pool_base_give(k.pool, static_cast<int32_t>(offset / k.size));
}

[[noreturn]] void bad_type(const char* where, int32_t type) {
    fatal_error("%s: bad object type %d", where, type);
}

// Spheres of a mesh or character into an empty creation record: centre and radius, the
// other two words 0; a lone sphere sits at the origin.
template <typename Get>
void copy_spheres(obj_create_info* info, int32_t count, Get get) {
    // Spheres supplied by the caller win over those of the model.
    if (info->sphere_count > 0) return;
    info->sphere_count = 0;
    for (int32_t i = 0; i < count && info->sphere_count < OBJ_MAX_SPHERES; ++i) {
        physics_sphere& s = info->spheres[info->sphere_count];
        // An unreadable sphere is skipped without using up a place, since sphere_count grows only
        // after a successful read; the next one overwrites the same entry.
        if (!get(i, &s.centre, &s.radius)) continue;
        s.spring = 0.0f;
        s.extra = 0;
        info->sphere_count += 1;
    }
    // Tests the model's own count as well, so one sphere left over from a model of several keeps
    // its centre.
    if (count == 1 && info->sphere_count == 1) info->spheres[0].centre = {0, 0, 0};
}

// The low 16 bits of a handle are the slot number: 0x00030012 gives 0x12, slot 18.
int32_t slot_of(const game_object* obj) { return obj->handle & 0xFFFF; }

// Handles of the object list in list order: the walk survives destroy hooks that take others.
int32_t list_handles(object_handle* out) {
    int32_t n = 0;
    for (game_object* o = obj_list_first(); o != nullptr && n < OBJ_MAX_OBJECTS; o = obj_list_next(o))
        out[n++] = o->handle;
    return n;
}

void hide_one(game_object* obj) {
    obj->flags |= OF_HIDDEN;
    if (obj->type == OBJ_ENTITY) entity_hide_effects(reinterpret_cast<entity*>(obj));
}

void cmd_object_pool() {}

void cmd_set_object_radius() {
    if (!Console_run) return;
    // The argument may be absent, in which case the mask test fails and the radius stays as it
    // was.
    if (!(console_get_arg(CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT | CONSOLE_ARG_NONE) & (CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT)))
        return;
    game_object* target = obj_from_handle_live(Debug_target);
    // Changes the object's bounding radius only; the collision radius in its physics body is
    // untouched.
    if (target != nullptr) target->radius = Console_arg_float;
}

CONSOLE_COMMAND(Cmd_object_pool, "object_pool", "Shows object pool stats", cmd_object_pool);
CONSOLE_COMMAND(Cmd_set_object_radius, "set_object_radius", "Set the bounding radius for targeted object",
                cmd_set_object_radius);

}  // namespace

void obj_create_info_init(obj_create_info* info) {
    std::memset(static_cast<void*>(info), 0, sizeof(*info));
    // All-zero matrices would flatten whatever they transform, so both start as identity after the
    // clearing.
    matrix_identity(&info->inertia);
    matrix_identity(&info->orientation);
}

// Yields a record that has a type and a place in the object list but no handle yet; obj_create
// binds it to a slot. Null means that the pool is exhausted or the type has no pool.
game_object* obj_alloc(int32_t type, int32_t proj_kind) {
    game_object* obj = nullptr;
    if (type == OBJ_WEAPON) {
        projectile* p = proj_alloc(proj_kind);
        obj = p != nullptr ? proj_head(p) : nullptr;
    } else if (kind_pool k = pool_of(type); k.pool != nullptr) {
        obj = take(k);
    }
    if (obj == nullptr) return nullptr;
    obj->type = type;
    obj_list_append(obj);
    return obj;
}

// The creation record is also written to: spheres, a negative radius and the physics flags may be
// filled in or changed. A caller that reuses it for another model must reset it, or the first
// model's spheres carry over.
game_object* obj_create(int32_t type, int32_t proj_kind, object_handle parent, obj_create_info* info,
                        uint32_t flags, g_room* room) {
    // 1. The room that holds the position; outside every room only movers may exist.
    if (Level_state.static_solid != nullptr && room == nullptr) {
        // Start and end are the same point, so this asks only which room contains the position.
        // With no level loaded the search is skipped and the room may stay null.
        room = g_solid_find_room(Level_state.static_solid, nullptr, &info->position, &info->position);
        if (room == nullptr && type != OBJ_MOVER) return nullptr;
    }
    // 2-3. A slot and the record.
    int32_t slot = obj_slot_take();
    if (slot < 0) return nullptr;
    game_object* obj = obj_alloc(type, proj_kind);
    if (obj == nullptr) return nullptr;
    // 4-5. Handle, uid and pose.
    obj->handle = obj_slot_bind(slot, obj);
    obj->uid = obj_take_uid();
    obj->type = type;
    obj->parent = parent;
    obj->position = info->position;
    obj->orientation = info->orientation;
    obj->flags = flags;
    obj->host = OBJ_HANDLE_NONE;
    obj->host_tag = -1;
    // Remembers that the object began hidden, as opposed to being hidden later by obj_hide;
    // obj_unhide clears the mark on live objects.
    if (flags & OF_HIDDEN) obj->flags |= OF_CREATED_HIDDEN;
    if (!pooled_type(type)) return obj;
    // 6. The pooled kinds.
    obj->flags |= OF_LIVE;
    // OF_LIVE is set before the room is linked and any model is loaded, so a failure further down
    // still gets its room link undone by obj_free_slot.
    if (type == OBJ_ENTITY) obj->flags |= OF_FORCE_MOVED | OF_MOVED;
    // The record must show no room before obj_set_room links it to its first one.
    obj->room = nullptr;
    obj_set_room(obj, room);
    // Starts equal to the position, so the first frame sees no movement from the zeroed record's
    // origin.
    obj->previous_position = obj->position;
    obj->mesh = nullptr;
    obj->character = nullptr;
    obj->material = info->material;
    obj->radius = info->radius;
    if (info->mesh_name == nullptr || (info->create_flags & OBJ_CREATE_NO_MESH)) {
        // Without a model there is nothing to measure, so a radius of 0 or less becomes 1.0.
        obj->radius = info->radius > 0.0f ? info->radius : 1.0f;
    } else if (info->skeleton_name != nullptr) {
        obj->character = character_instance_create(info->mesh_name, info->skeleton_name, -1, info->package_name);
        if (obj->character == nullptr) {
            // The slot is already bound, so this one call undoes the list entry, the room link,
            // the record and the slot.
            obj_free_slot(slot);
            return nullptr;
        }
        vector3 centre;
        character_instance_get_bsphere(obj->character, &centre, &obj->radius);
        character_instance* ci = obj->character;
        copy_spheres(info, character_instance_sphere_count(ci),
                     [ci](int32_t i, vector3* c, float* r) { return character_instance_get_sphere(ci, i, c, r); });
    } else {
        obj->mesh = k3d_load(info->mesh_name, 2, &obj->radius, 0, 0);
        if (obj->mesh == nullptr) {
            obj_free_slot(slot);
            return nullptr;
        }
        const k3d_mesh* mesh = obj->mesh;
        copy_spheres(info, k3d_sphere_count(mesh),
                     [mesh](int32_t i, vector3* c, float* r) { return k3d_get_sphere(mesh, i, c, r); });
    }
    // A negative radius asks for the model's own: with -1 given and a model measuring 2.5, the
    // physics body receives 2.5. This has to come before physics_init_body reads the record.
    if (info->radius < 0.0f) info->radius = obj->radius;
    game_object* parent_obj = obj_from_handle_live(parent);
    // Team is inherited from a living parent; an object without one gets team 1.
    obj->team = parent_obj != nullptr ? parent_obj->team : 1;
    if (flags & OF_NO_PAIR_COLLIDE) info->physics_flags &= ~static_cast<uint32_t>(PF_COLLIDE);
    physics_init_body(obj, info);
    return obj;
}

// Only marks the object, so pointers to it stay valid until obj_destroy runs. Repeated calls are
// harmless: the effect for a player who is in a vehicle or has the host mover flag plays on the
// first call only.
void obj_delete(game_object* obj) {
    if (obj == nullptr) return;
    bool first = !(obj->flags & OF_DELETED);
    obj->flags |= OF_DELETED;
    if (!first || obj->type != OBJ_ENTITY) return;
    auto* e = reinterpret_cast<entity*>(obj);
    if (!entity_is_player(e)) return;
    player* p = obj_get_player(obj);
    if (entity_is_in_vehicle(e) || (p != nullptr && player_host_mover_flag(p)))
        effect_tbl_play(effect_tbl_find("big_boom"), obj->room, &obj->position, &obj->orientation, false,
                        OBJ_HANDLE_NONE, -1, OBJ_HANDLE_NONE);
}

// Immediate teardown; obj must not be used afterwards. The kind's own cleanup goes first, while
// the mesh, character, room link and handle are still in place. A type outside the switch is a
// fatal error.
void obj_destroy(game_object* obj) {
    switch (obj->type) {
    case OBJ_ENTITY: entity_destroy(reinterpret_cast<entity*>(obj)); break;
    case OBJ_ITEM: item_destroy(reinterpret_cast<item_object*>(obj)); break;
    case OBJ_WEAPON: proj_destroy(proj_from_head(obj)); break;
    case OBJ_CLUTTER: clutter_destroy(reinterpret_cast<clutter_object*>(obj)); break;
    case OBJ_TRIGGER: trigger_unlink(reinterpret_cast<trigger_object*>(obj)); break;
    case OBJ_CORPSE: corpse_destroy(reinterpret_cast<corpse_object*>(obj)); break;
    case OBJ_MOVER: mover_destroy(reinterpret_cast<mover_object*>(obj)); break;
    case OBJ_MOVER_BRUSH: mover_brush_destroy(reinterpret_cast<mover_brush_object*>(obj)); break;
    case OBJ_EFFECT: effect_destroy(reinterpret_cast<effect_object*>(obj)); break;
    default: bad_type("obj_destroy", obj->type);
    }
    if (obj->flags & OF_LIVE) {
        obj->physics.sphere_count = 0;
        obj_collide_pairs_remove(obj);
        obj_free_mesh_instance(obj);
    }
    // The slot number is read from the handle here, so the kind's cleanup must leave the handle
    // intact.
    obj_free_slot(slot_of(obj));
}

// Releases storage without running the kind's teardown, which makes it fit for half-built objects
// too. An empty slot is a no-op.
void obj_free_slot(int32_t slot) {
    game_object* obj = obj_slot_object(slot);
    if (obj == nullptr) return;
    // The frame's walk and moving set let go first, while the record and its list links are still
    // readable.
    obj_frame_forget(obj);
    obj_list_remove(obj);
    if (obj->flags & OF_LIVE) obj_room_unlink(obj);
    if (obj->type == OBJ_WEAPON) proj_free(proj_from_head(obj));
    else if (kind_pool k = pool_of(obj->type); k.pool != nullptr) give(k, obj);
    // Comes last because the slot is what led to the object; the record has already gone back to
    // its pool, so obj is stale here.
    obj_slot_release(slot);
}

// Looks up each slot afresh, so an object taken down by an earlier one's cleanup simply reads as
// null. Persistent objects stay.
void obj_destroy_all() {
    for (int32_t slot = 0; slot < OBJ_MAX_OBJECTS; ++slot) {
        game_object* obj = obj_slot_object(slot);
        if (obj != nullptr && !(obj->flags & OF_PERSISTENT)) obj_destroy(obj);
    }
    obj_count_peak_reset();
    Obj_push_sound = foley_find("Pad Launch");
    timestamp_set(Push_sound_timer, 0);
    obj_uid_reset();
}

// Objects flagged persistent or deleted are kept unless force is set or the game is being left;
// the rest are destroyed at once.
void obj_destroy_level_objects(bool force) {
    object_handle handles[OBJ_MAX_OBJECTS];
    int32_t n = list_handles(handles);
    bool ending = gamestate_current() == GS_LEAVE_GAME;
    for (int32_t i = 0; i < n; ++i) {
        game_object* obj = obj_from_handle(handles[i]);
        // A handle copied earlier no longer resolves if another object's destruction already took
        // this one.
        if (obj == nullptr) continue;
        if (force || !(obj->flags & (OF_PERSISTENT | OF_DELETED)) || ending) {
            obj_destroy(obj);
            continue;
        }
        if (!(obj->flags & OF_KEEP_MESH) && (obj->flags & OF_LIVE) && obj->mesh != nullptr) {
            k3d_release(obj->mesh, true);
            // Cleared so that a kept object doesn't hold a pointer to a mesh it has released.
            obj->mesh = nullptr;
        }
        if (obj->type == OBJ_ENTITY) entity_clear_attached(reinterpret_cast<entity*>(obj));
    }
}

void obj_shutdown() {
    if (!obj_is_started()) return;
    // Persistent objects go as well, unlike in obj_destroy_all. Clearing the started state
    // afterwards makes a second call do nothing.
    for (int32_t slot = 0; slot < OBJ_MAX_OBJECTS; ++slot) {
        game_object* obj = obj_slot_object(slot);
        if (obj != nullptr) obj_destroy(obj);
    }
    obj_set_started(false);
}

void obj_hide(game_object* obj) {
    if (obj == nullptr) return;
    hide_one(obj);
    if (obj->type == OBJ_ITEM) {
        // An item's effect is a separate object, so it is hidden along with the item; obj_unhide
        // brings both back.
        game_object* effect = obj_from_handle(reinterpret_cast<item_object*>(obj)->effect);
        if (effect != nullptr) hide_one(effect);
    }
}

void obj_unhide(game_object* obj) {
    if (obj == nullptr || !(obj->flags & OF_HIDDEN)) return;
    obj->flags &= ~static_cast<uint32_t>(OF_HIDDEN);
    if (obj->type == OBJ_ENTITY) entity_unhide_effects(reinterpret_cast<entity*>(obj));
    if (obj->type == OBJ_ITEM) obj_unhide(obj_from_handle(reinterpret_cast<item_object*>(obj)->effect));
    if (obj->type == OBJ_EFFECT) {
        // Shown with its particles already spread out.
        float saved = Frametime;
        // The emitters read the global frame time, so one update with 4.0 stands in for a long
        // run-up. The real value must be restored before anything else uses it.
        Frametime = 4.0f;
        effect_update_emitters(reinterpret_cast<effect_object*>(obj));
        Frametime = saved;
    }
    if (obj->flags & OF_LIVE) obj->flags &= ~static_cast<uint32_t>(OF_CREATED_HIDDEN);
}

void obj_free_mesh_instance(game_object* obj) {
    // With OF_KEEP_MESH set the character instance is left alone, pointer included.
    if (obj->flags & OF_KEEP_MESH) return;
    if (obj->character != nullptr) character_instance_free(obj->character);
    obj->character = nullptr;
}

// Two independent tests: a sphere that affects projectiles and dropped items, then boxes that
// remove items. A radius of 0 or less skips the first; null boxes or a multiplayer game skips the
// second.
void obj_carve_cleanup(const vector3* centre, float radius, const obj_box* boxes, int32_t count) {
    object_handle handles[OBJ_MAX_OBJECTS];
    int32_t n = list_handles(handles);
    if (radius > 0.0f) {
        for (int32_t i = 0; i < n; ++i) {
            game_object* obj = obj_from_handle(handles[i]);
            if (obj == nullptr) continue;
            float reach = radius + obj->physics.collision_radius;
            // Compares squares to avoid a root. Radius 3 with a body of 0.5 reaches 3.5, so the
            // squared distance must be below 12.25; exactly touching does not count.
            if (vector_distance_squared(&obj->position, centre) >= reach * reach) continue;
            if (obj->type == OBJ_WEAPON) {
                proj_support_removed(proj_from_head(obj));
            } else if (obj->type == OBJ_ITEM && !Multiplayer_active && !(obj->flags & OF_HIDDEN) &&
                       (reinterpret_cast<item_object*>(obj)->item_flags & ITEM_DROPPED) &&
                       Level_state.static_solid != nullptr) {
                // Lost its floor when a small sphere finds nothing 0.2 below it.
                collide_query q = {};
                matrix_identity(&q.frame_orientation);
                q.start = obj->position;
                q.movement = {0.0f, -0.2f, 0.0f};
                // The sphere's centre sweeps 0.2 down, so its lowest point ends 0.3 below the
                // item's position.
                q.radius = 0.1f;
                collide_result r = {};
                collide_sphere_level(Level_state.static_solid, &q, &r, true);
                if (r.hit_count == 0) obj_delete(obj);
            }
        }
    }
    if (Multiplayer_active || boxes == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        game_object* obj = obj_from_handle(handles[i]);
        if (obj == nullptr || obj->type != OBJ_ITEM) continue;
        const vector3& lo = obj->physics.box_min;
        const vector3& hi = obj->physics.box_max;
        for (int32_t b = 0; b < count; ++b) {
            const obj_box& box = boxes[b];
            // Boxes overlap only if they do so on all three axes. The comparisons are strict: an
            // item starting at x = 2 against a box ending at x = 2 is merely touching and stays.
            if (lo.x < box.max.x && hi.x > box.min.x && lo.y < box.max.y && hi.y > box.min.y && lo.z < box.max.z &&
                hi.z > box.min.z) {
                obj_delete(obj);
                break;
            }
        }
    }
}
