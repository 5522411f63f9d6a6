// The handle table and its free-slot ring, the object list, uids, room rings, flag tests,
// player relations and accessors of the common object head.
#include "objects/object.h"

#include <cfloat>
#include <utility>

#include "core/fixed_pool.h"
#include "entities/entity.h"
#include "models/character.h"
#include "objects/collision_pairs.h"
#include "objects/clutter.h"
#include "objects/mover.h"
#include "objects/mover_brush.h"
#include "player_weapons/player.h"
#include "world/level_file.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

// Free-slot ring: a freed slot goes to the tail, so it is taken again as late as possible.
struct slot_node {
    slot_node* next;
    slot_node* prev;
    int32_t slot;
    // True while the slot is free; obj_slot_release tests it so that a slot released twice is not
    // linked twice.
    bool in_ring;
};

// Indexed by slot, the low 16 bits of a handle; null where the slot is free.
game_object* Handle_table[OBJ_MAX_OBJECTS];
slot_node Slot_nodes[OBJ_MAX_OBJECTS];
slot_node Slot_ring;  // sentinel
// The upper part of the next handle. It runs from 1 to OBJ_SEQUENCE_WRAP - 1 and then starts at 1
// again, so it is never 0.
int32_t Sequence = 1;
int32_t Next_uid = OBJ_UID_FIRST_RUNTIME;
game_object Object_list;  // sentinel: only its links are used
int32_t Object_count = 0;
int32_t Object_count_peak = 0;
bool Initialised = false;
bool Started = false;

fixed_pool<obj_room_rings, G_ROOM_POOL_SIZE> Room_rings_pool("Room object rings");

// The sentinel's prev is the tail. Because the sentinel is always linked, an empty ring needs no
// special case.
void ring_append(slot_node* n) {
    n->next = &Slot_ring;
    n->prev = Slot_ring.prev;
    Slot_ring.prev->next = n;
    Slot_ring.prev = n;
    n->in_ring = true;
}

void ring_remove(slot_node* n) {
    n->prev->next = n->next;
    n->next->prev = n->prev;
    n->next = n->prev = nullptr;
    n->in_ring = false;
}

void list_reset() {
    Object_list.next = Object_list.prev = &Object_list;
}

// A room gets its rings record when the first object is linked to it. Null means the pool is
// exhausted, and callers must then leave the object unlinked.
obj_room_rings* rings_take(g_room* room) {
    auto* r = static_cast<obj_room_rings*>(room->objects);
    if (r != nullptr) return r;
    r = fixed_pool_take(&Room_rings_pool);
    if (r == nullptr) return nullptr;
    *r = {};
    room->objects = r;
    return r;
}

// The record goes back to the pool only when all three rings are empty, since any remaining object
// would still be reached through it.
void rings_release_if_empty(g_room* room) {
    auto* r = static_cast<obj_room_rings*>(room->objects);
    if (r == nullptr || r->objects != nullptr || r->moving_brushes != nullptr || r->static_brushes != nullptr) return;
    fixed_pool_give(&Room_rings_pool, r);
    room->objects = nullptr;
}

// Insert just before the head, so the ring runs in insertion order from the head.
template <typename T, typename Links>
void ring_insert(T** head, int32_t* count, T* item, Links links) {
    // links yields pointers to the item's link fields, so the same code serves all three rings and
    // can write the links in place.
    auto [next, prev] = links(item);
    if (*head == nullptr) {
        *next = *prev = item;
        *head = item;
    } else {
        T* h = *head;
        T* tail = *links(h).second;
        *next = h;
        *prev = tail;
        *links(tail).first = item;
        *links(h).second = item;
    }
    *count += 1;
}

template <typename T, typename Links>
void ring_unlink(T** head, int32_t* count, T* item, Links links) {
    // A null next means the item is not on a ring, and the call does nothing. The head is moved on
    // before the item's links are cleared, because the new head is read from them.
    auto [next, prev] = links(item);
    if (*next == nullptr) return;
    if (*next == item) {
        *head = nullptr;
    } else {
        *links(*prev).first = *next;
        *links(*next).second = *prev;
        if (*head == item) *head = *next;
    }
    *next = *prev = nullptr;
    *count -= 1;
}

// Each accessor returns the addresses of next and prev in that order; the ring templates rely on
// first being next and second being prev.
auto object_links = [](game_object* o) { return std::pair{&o->room_next, &o->room_prev}; };
auto moving_links = [](mover_brush_object* b) { return std::pair{&b->moving_next, &b->moving_prev}; };
auto static_links = [](mover_brush_object* b) { return std::pair{&b->static_next, &b->static_prev}; };

// Refusing OBJ_HANDLE_NONE first keeps an unset handle from matching a player whose entity handle
// is unset too.
player* player_of_entity_handle(object_handle h) {
    if (h == OBJ_HANDLE_NONE || Player_ring_head == nullptr) return nullptr;
    player* p = Player_ring_head;
    do {
        if (player_entity_handle(p) == h) return p;
        p = player_ring_next(p);
    } while (p != nullptr && p != Player_ring_head);
    return nullptr;
}

// The first player whose entity is the object, or whose entity the object carries.
player* player_relation(const game_object* obj) {
    if (obj == nullptr || Player_ring_head == nullptr) return nullptr;
    player* p = Player_ring_head;
    do {
        object_handle h = player_entity_handle(p);
        if (h == obj->handle) return p;
        game_object* e = obj_from_handle(h);
        if (e != nullptr && e->host == obj->handle) return p;
        p = player_ring_next(p);
    } while (p != nullptr && p != Player_ring_head);
    return nullptr;
}

}  // namespace

// The level-link lookup is installed on every call, but the tables are built only once, so the
// lazy calls from obj_slot_take and obj_list_append cannot wipe live objects.
void obj_init() {
    Level_link_lookups.object_handle = obj_level_link_handle;
    if (Initialised) return;
    Initialised = true;
    list_reset();
    Slot_ring.next = Slot_ring.prev = &Slot_ring;
    for (int32_t i = 0; i < OBJ_MAX_OBJECTS; ++i) {
        Handle_table[i] = nullptr;
        Slot_nodes[i].slot = i;
        ring_append(&Slot_nodes[i]);
    }
    Sequence = 1;
    Object_count = 0;
    obj_collide_pairs_init();
    Started = true;
}

bool obj_is_started() { return Started; }
void obj_set_started(bool started) { Started = started; }

// Only looks at the head of the free ring: the slot stays free until obj_slot_bind, so two takes
// without a bind between them return the same slot. Gives -1 when no slot is free.
int32_t obj_slot_take() {
    if (!Initialised) obj_init();
    slot_node* n = Slot_ring.next;
    if (n == &Slot_ring) return -1;
    return n->slot;
}

// The slot must still be on the free ring, because ring_remove follows its links. The new handle
// is only returned; until it is stored in obj->handle, obj_from_handle will not find the object.
object_handle obj_slot_bind(int32_t slot, game_object* obj) {
    Handle_table[slot] = obj;
    ring_remove(&Slot_nodes[slot]);
    // Slot 5 with sequence 3 gives 0x30005.
    object_handle h = slot | (Sequence << 16);
    Sequence += 1;
    if (Sequence >= OBJ_SEQUENCE_WRAP) Sequence = 1;
    return h;
}

// Out-of-range slots are ignored. The object's own handle field is left as it is, but no longer
// resolves because the table entry is null.
void obj_slot_release(int32_t slot) {
    if (slot < 0 || slot >= OBJ_MAX_OBJECTS) return;
    Handle_table[slot] = nullptr;
    if (!Slot_nodes[slot].in_ring) ring_append(&Slot_nodes[slot]);
}

game_object* obj_slot_object(int32_t slot) {
    return slot >= 0 && slot < OBJ_MAX_OBJECTS ? Handle_table[slot] : nullptr;
}

// Inserting before the sentinel puts the object at the end. It must not be on the list already, as
// its old links are overwritten without a check.
void obj_list_append(game_object* obj) {
    if (!Initialised) obj_init();
    obj->next = &Object_list;
    obj->prev = Object_list.prev;
    Object_list.prev->next = obj;
    Object_list.prev = obj;
    Object_count += 1;
    if (Object_count > Object_count_peak) Object_count_peak = Object_count;
}

// Null links mark an object as off the list, so removing it twice does not lower the count twice.
// obj_list_next then gives null for it, so a walk that removes objects must fetch the next one
// first.
void obj_list_remove(game_object* obj) {
    if (obj->next == nullptr) return;
    obj->prev->next = obj->next;
    obj->next->prev = obj->prev;
    obj->next = obj->prev = nullptr;
    Object_count -= 1;
}

// Before obj_init the sentinel's links are null rather than pointing to itself, hence the separate
// test.
game_object* obj_list_first() {
    if (!Initialised) return nullptr;
    return Object_list.next == &Object_list ? nullptr : Object_list.next;
}

game_object* obj_list_next(const game_object* obj) {
    if (obj == nullptr || obj->next == nullptr || obj->next == &Object_list) return nullptr;
    return obj->next;
}

int32_t obj_count() { return Object_count; }
int32_t obj_count_peak() { return Object_count_peak; }
void obj_count_peak_reset() { Object_count_peak = 0; }
void obj_uid_reset() { Next_uid = OBJ_UID_FIRST_RUNTIME; }

// Runtime uids count downwards: the current value is handed out, then lowered by one.
int32_t obj_take_uid() { return Next_uid--; }

// Resolves a handle to its object, or null when the slot is empty or has since been given to
// another object.
game_object* obj_from_handle(object_handle handle) {
    if (handle == OBJ_HANDLE_NONE) return nullptr;
    if (handle == OBJ_HANDLE_LOCAL_PLAYER) {
        if (Main_player == nullptr) return nullptr;
        object_handle h = player_entity_handle(Main_player);
        // A player whose entity handle is itself the local-player alias would make this call
        // itself without end.
        return h == OBJ_HANDLE_LOCAL_PLAYER ? nullptr : obj_from_handle(h);
    }
    uint32_t slot = static_cast<uint32_t>(handle) & 0xFFFFu;
    if (slot >= static_cast<uint32_t>(OBJ_MAX_OBJECTS)) return nullptr;
    game_object* obj = Handle_table[slot];
    // Comparing the whole handle exposes stale ones: if slot 5 now holds 0x70005, the older
    // 0x30005 finds the same entry but returns null.
    return obj != nullptr && obj->handle == handle ? obj : nullptr;
}

// The local-player alias is exempt from the OF_LIVE test, so it can return an object that is not
// live.
game_object* obj_from_handle_live(object_handle handle) {
    game_object* obj = obj_from_handle(handle);
    if (handle == OBJ_HANDLE_LOCAL_PLAYER) return obj;
    return obj != nullptr && (obj->flags & OF_LIVE) ? obj : nullptr;
}

game_object* obj_find_by_uid(int32_t uid) {
    if (uid == -1) return nullptr;
    for (game_object* o = obj_list_first(); o != nullptr; o = obj_list_next(o)) {
        if (o->uid != uid) continue;
        // A deleted object may still be listed under the local player's uid, so the search goes on
        // to a later one. For other uids a deleted object is returned.
        if (uid == OBJ_UID_LOCAL_PLAYER && (o->flags & OF_DELETED)) continue;
        return o;
    }
    return nullptr;
}

bool obj_is_player(const game_object* obj) { return obj != nullptr && (obj->flags & OF_PLAYER); }
bool obj_is_entity(const game_object* obj) { return obj != nullptr && obj->type == OBJ_ENTITY; }
bool obj_is_live(const game_object* obj) { return obj != nullptr && (obj->flags & OF_LIVE); }
bool obj_is_hidden(const game_object* obj) { return obj != nullptr && (obj->flags & OF_HIDDEN); }
bool obj_is_collidable(const game_object* obj) { return obj != nullptr && (obj->flags & OF_COLLIDABLE); }
bool obj_handle_is_player(object_handle handle) { return obj_is_player(obj_from_handle(handle)); }

// True only for a player's own entity; an object that merely carries one does not count, unlike in
// obj_is_player_controlled.
bool obj_has_player(const game_object* obj) {
    return obj_is_entity(obj) && player_of_entity_handle(obj->handle) != nullptr;
}

bool obj_is_player_controlled(const game_object* obj) { return player_relation(obj) != nullptr; }
player* obj_get_player(const game_object* obj) { return player_relation(obj); }

// Gives the object's own handle if it has OF_PLAYER, otherwise that of the first player entity
// hosted by it. out may be null, and is left unwritten when the result is false.
bool obj_get_player_entity(const game_object* obj, object_handle* out) {
    if (obj == nullptr) return false;
    if (obj->flags & OF_PLAYER) {
        if (out != nullptr) *out = obj->handle;
        return true;
    }
    if (Player_ring_head == nullptr) return false;
    player* p = Player_ring_head;
    do {
        game_object* e = obj_from_handle(player_entity_handle(p));
        if (e != nullptr && e->host == obj->handle) {
            if (out != nullptr) *out = e->handle;
            return true;
        }
        p = player_ring_next(p);
    } while (p != nullptr && p != Player_ring_head);
    return false;
}

g_room* obj_get_room(const game_object* obj) { return obj != nullptr ? obj->room : nullptr; }

// Entities answer with their eye position, other objects with their origin. out stays unwritten
// for a null object.
bool obj_get_view_position(const game_object* obj, vector3* out) {
    if (obj == nullptr) return false;
    if (obj->type == OBJ_ENTITY) {
        entity* e = entity_from_handle(obj->handle);
        if (e != nullptr) {
            entity_get_eye_position(e, out);
            return true;
        }
    }
    *out = obj->position;
    return true;
}

bool obj_get_tag_position(character_instance* character, int32_t tag, const vector3* position,
                          const matrix3* orientation, vector3* out) {
    // Without a tag or character the given position is still written, so out is usable either way;
    // false tells the caller that it is not a tag position.
    if (tag == -1 || character == nullptr) {
        *out = *position;
        return false;
    }
    matrix3 tag_orientation;
    character_instance_get_tag_world(character, tag, orientation, position, &tag_orientation, out);
    return true;
}

void obj_set_team(game_object* obj, int32_t team) {
    if (obj == nullptr) return;
    obj->team = team;
    // An entity drops its target on every call, even if the team stays the same.
    if (obj->type == OBJ_ENTITY) entity_set_target(reinterpret_cast<entity*>(obj), OBJ_HANDLE_NONE);
}

// Only entities and clutter have a limit. With a maximum of 100, life 90 plus 25 becomes 115 and
// is cut to 100. A negative amount lowers life with no floor at zero.
void obj_add_life(game_object* obj, float amount) {
    if (obj == nullptr) return;
    float cap = FLT_MAX;
    if (obj->type == OBJ_ENTITY) cap = entity_max_life(reinterpret_cast<entity*>(obj));
    else if (obj->type == OBJ_CLUTTER) cap = clutter_max_life(reinterpret_cast<clutter_object*>(obj));
    obj->life += amount;
    if (obj->life > cap) obj->life = cap;
}

// The physics position and box follow only for an object with OF_LIVE, while OF_MOVED is set in
// every case. The box is a cube around the position: x = 1 with radius 0.5 spans 0.5 to 1.5.
void obj_set_position(game_object* obj, const vector3* position) {
    obj->position = *position;
    if (obj->flags & OF_LIVE) {
        physics_info& ph = obj->physics;
        ph.position = *position;
        float r = ph.collision_radius > 0.0f ? ph.collision_radius : 0.0f;
        ph.box_min = {position->x - r, position->y - r, position->z - r};
        ph.box_max = {position->x + r, position->y + r, position->z + r};
        // Runs after the new position is in place, so the entity's update can work from it.
        if (obj->type == OBJ_ENTITY) entity_update_positions(reinterpret_cast<entity*>(obj));
    }
    obj->flags |= OF_MOVED;
}

obj_room_rings* obj_room_rings_of(const g_room* room) {
    return room != nullptr ? static_cast<obj_room_rings*>(room->objects) : nullptr;
}

// Does not look for an earlier link, so the object must be off its old ring first, as obj_set_room
// ensures. With a null room, a camera or an exhausted pool, obj->room is left unchanged.
void obj_room_link(game_object* obj, g_room* room) {
    if (room == nullptr || obj->type == OBJ_CAMERA) return;
    obj_room_rings* r = rings_take(room);
    if (r == nullptr) return;
    obj->room = room;
    if (obj->type == OBJ_MOVER_BRUSH) {
        auto* b = reinterpret_cast<mover_brush_object*>(obj);
        if (obj->flags & OF_MOVING_BRUSH) ring_insert(&r->moving_brushes, &r->moving_brush_count, b, moving_links);
        else ring_insert(&r->static_brushes, &r->static_brush_count, b, static_links);
        return;
    }
    ring_insert(&r->objects, &r->object_count, obj, object_links);
}

void obj_room_unlink(game_object* obj) {
    g_room* room = obj->room;
    if (room == nullptr) return;
    obj->room = nullptr;
    obj_room_rings* r = obj_room_rings_of(room);
    if (r == nullptr) return;
    if (obj->type == OBJ_MOVER_BRUSH) {
        auto* b = reinterpret_cast<mover_brush_object*>(obj);
        // Both brush rings are tried whatever OF_MOVING_BRUSH says; the second call finds null
        // links and does nothing, so the count drops once.
        ring_unlink(&r->moving_brushes, &r->moving_brush_count, b, moving_links);
        ring_unlink(&r->static_brushes, &r->static_brush_count, b, static_links);
    } else {
        ring_unlink(&r->objects, &r->object_count, obj, object_links);
    }
    rings_release_if_empty(room);
}

void obj_set_room(game_object* obj, g_room* room) {
    // Recorded before the camera test, so cameras get it too although they are never linked to a
    // room.
    obj->room_link_position = obj->position;
    if (obj->type == OBJ_CAMERA) return;
    obj_room_unlink(obj);
    obj_room_link(obj, room);
}

// The flag changes between unlinking and linking because obj_room_link picks the ring by it. The
// room is saved first, since unlinking clears it; a brush without a room only gets the flag.
void obj_move_brush_to_moving(mover_brush_object* brush) {
    game_object* obj = &brush->head;
    g_room* room = obj->room;
    obj_room_unlink(obj);
    obj->flags |= OF_MOVING_BRUSH;
    obj_room_link(obj, room);
}

// Level links: an object with the uid, else the mover that holds a brush of that uid.
int32_t obj_level_link_handle(int32_t uid) {
    if (game_object* obj = obj_find_by_uid(uid); obj != nullptr) return obj->handle;
    // Reached only when no listed object has the uid. If no mover holds such a brush either, the
    // link resolves to OBJ_HANDLE_NONE.
    mover_object* mover = mover_find_by_brush(uid);
    return mover != nullptr ? mover->head.handle : OBJ_HANDLE_NONE;
}
