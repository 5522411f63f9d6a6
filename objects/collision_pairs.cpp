// The collision-pair pool, its free and active rings, the type filter, the neighbourhood of two
// portal steps, and the walk of one physics sub-step. Duplicates are found through a hash of the
// unordered pair, so a registration costs the same however many pairs exist.
#include "objects/collision_pairs.h"

#include <cstdint>
#include <utility>

#include "entities/entity.h"
#include "gameplay/trigger.h"
#include "multiplayer/multi.h"
#include "objects/contact.h"
#include "objects/item.h"
#include "objects/object.h"
#include "player_weapons/projectile.h"
#include "world/room.h"

namespace {

// Keeps the list of object pairs that may touch and runs their contact tests. A pair accepted by
// the filter takes a record from the free ring and links it into a hash bucket and the active
// ring; dropping it reverses this, so a record sits in one ring at a time. Each sub-step walks the
// active ring and sends the pairs that still qualify to a sphere, box or trigger routine, mostly
// by flags fixed at registration. obj_collide_pairs_init must run first. Records hold bare object
// pointers, so an object's pairs must go before its storage is reused.
constexpr int32_t HASH_BUCKETS = 2048;
constexpr uint32_t ROOM_NO_SECOND_STEP = 0x1;
constexpr uint32_t CLASS_CRUSHES = 0x20000000;
constexpr uint32_t TRIGGER_REACTS_TO_SHOTS = 0x2;
constexpr int32_t PROJ_WEAPON = 1;
constexpr int32_t PROJ_SATCHEL = 2;

// Records never move, so a record's index identifies it. The hash chains store these indices, with
// -1 as the end mark.
obj_collide_pair Pairs[OBJ_COLLIDE_PAIR_POOL_SIZE];
obj_collide_pair* Free_head;
obj_collide_pair* Active_head;
int32_t Free_count;
int32_t Active_count;
int32_t Buckets[HASH_BUCKETS];

// The addresses are put in order first, so (a, b) and (b, a) fall in the same bucket. The mask
// works only while HASH_BUCKETS is a power of two.
uint32_t bucket_of(const game_object* a, const game_object* b) {
    auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    if (x > y) std::swap(x, y);
    uint64_t h = (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^ (static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full);
    return static_cast<uint32_t>(h >> 40) & (HASH_BUCKETS - 1);
}

int32_t index_of(const obj_collide_pair* p) { return static_cast<int32_t>(p - Pairs); }

// Links p in front of the head and makes it the new head. The free ring therefore hands out the
// most recently dropped record first.
void ring_push(obj_collide_pair** head, obj_collide_pair* p) {
    if (*head == nullptr) {
        p->next = p->prev = p;
    } else {
        p->next = *head;
        p->prev = (*head)->prev;
        p->prev->next = p;
        (*head)->prev = p;
    }
    *head = p;
}

// p must be in the ring of the given head. Its links are cleared, so a walk has to read next
// before the record is popped.
void ring_pop(obj_collide_pair** head, obj_collide_pair* p) {
    if (p->next == p) {
        *head = nullptr;
    } else {
        p->prev->next = p->next;
        p->next->prev = p->prev;
        if (*head == p) *head = p->next;
    }
    p->next = p->prev = nullptr;
}

// Needs p->a and p->b as they were at registration, because they select the bucket. Following the
// address of each link lets the bucket's head and a record deep in the chain be unlinked by the
// same assignment.
void hash_remove(obj_collide_pair* p) {
    int32_t* link = &Buckets[bucket_of(p->a, p->b)];
    const int32_t me = index_of(p);
    while (*link >= 0 && *link != me) link = &Pairs[*link].hash_next;
    if (*link == me) *link = p->hash_next;
    p->hash_next = -1;
}

// Mirrors obj_collide_pair_try. One record changes rings and both counters move with it, so
// Active_count plus Free_count stays at the pool size.
void drop(obj_collide_pair* p) {
    hash_remove(p);
    ring_pop(&Active_head, p);
    --Active_count;
    ring_push(&Free_head, p);
    ++Free_count;
}

// Every active pair, the next taken before fn runs (fn may drop the pair).
template <typename Fn>
void for_each_pair(Fn&& fn) {
    // The ring has no end, so the count taken at entry stops the walk. Pairs registered meanwhile
    // go in front of the old head and are not visited in this walk.
    obj_collide_pair* p = Active_head;
    int32_t left = Active_count;
    while (p != nullptr && left-- > 0) {
        obj_collide_pair* next = p->next;
        fn(p);
        p = next;
    }
}

bool is_players_entity(const game_object* obj) {
    return obj_is_entity(obj) && (obj_is_player(obj) || obj_has_player(obj));
}

const entity* as_entity(const game_object* o) { return reinterpret_cast<const entity*>(o); }
const projectile* as_proj(game_object* o) { return proj_from_head(o); }
trigger_object* as_trigger(game_object* o) { return reinterpret_cast<trigger_object*>(o); }

bool entity_dead(const game_object* o) { return obj_is_entity(o) && entity_is_dead(as_entity(o)); }

game_object* shooter_of(game_object* proj) { return obj_from_handle(proj->parent); }

bool shooter_is_players_entity(game_object* proj) { return is_players_entity(shooter_of(proj)); }

int32_t unswept(game_object* proj) { return proj_is_swept(as_proj(proj)) ? 0 : PAIR_PROJECTILE_UNSWEPT; }

bool sphere_contact_weapon(game_object* proj) {
    const projectile* p = as_proj(proj);
    return proj_kind(p) == PROJ_WEAPON && proj_sphere_contact(p);
}

// e must be an entity, which by_types ensures before calling. Kinds without a case here accept any
// entity; the listed-objects rule is applied later, in obj_collide_pairs_process.
bool trigger_accepts(game_object* trigger, const game_object* e) {
    switch (trigger_activation_kind(as_trigger(trigger))) {
    case 0: return is_players_entity(e);
    case 3: return !is_players_entity(e);
    case 4: return entity_is_vehicle(as_entity(e));
    default: return true;
    }
}

// Each returns true to reject; flags are set otherwise.
bool entity_entity(game_object* a, game_object* b, int32_t* flags) {
    const bool pa = is_players_entity(a), pb = is_players_entity(b);
    if (pa || pb) {
        const game_object* other = pa ? b : a;
        if (other->flags & OF_PLAYER_PASSES) return true;
        if (!(b->physics.collision_radius * 2.0f > a->physics.collision_radius)) return true;
        *flags = PAIR_SPHERE_SETS;
        return false;
    }
    // A vehicle on either side accepts the pair with no flags, which means the plain sphere test.
    // Without a vehicle both entities must carry PF_CROWD, and sphere sets are used only between
    // two humanoids.
    if (entity_is_vehicle(as_entity(a)) || entity_is_vehicle(as_entity(b))) return false;
    if (!((a->physics.flags & PF_CROWD) && (b->physics.flags & PF_CROWD))) return true;
    if (entity_is_humanoid(as_entity(a)) && entity_is_humanoid(as_entity(b))) *flags = PAIR_SPHERE_SETS;
    return false;
}

// A dead entity is always refused and in multiplayer any living one is accepted. Otherwise only a
// player's entity passes, apart from a submarine meeting a homing mine.
bool entity_item(game_object* e, game_object* item) {
    if (entity_is_dead(as_entity(e))) return true;
    if (Multiplayer_active) return false;
    if (entity_is_submarine(as_entity(e)) && item_is_homing_mine(reinterpret_cast<item_object*>(item))) return false;
    return !is_players_entity(e);
}

// Homing mines are the only items that shots can hit, and only when the shooter resolves to a
// player's entity.
bool item_projectile(game_object* item, game_object* proj, int32_t* flags) {
    if (!item_is_homing_mine(reinterpret_cast<item_object*>(item))) return true;
    if (!obj_get_player_entity(shooter_of(proj), nullptr)) return true;
    *flags = unswept(proj);
    return false;
}

// Refuses the projectile's own shooter and entities it has already passed. box_flag comes from the
// caller because only the caller knows whether the projectile is a or b in the pair.
bool projectile_entity(game_object* proj, game_object* e, int32_t box_flag, int32_t* flags) {
    if (e->handle == proj->parent || !obj_projectile_ahead(proj, e, true)) return true;
    *flags = unswept(proj);
    if (!sphere_contact_weapon(proj)) *flags |= box_flag;
    return false;
}

// Satchels are refused. Other shots count if a player's entity fired them or if the clutter has a
// host. The radius test is written as a negated comparison, so a NaN radius is refused too.
bool projectile_clutter(game_object* proj, game_object* clutter, int32_t box_flag, int32_t* flags) {
    const projectile* p = as_proj(proj);
    const bool players_shot = shooter_is_players_entity(proj);
    if (proj_kind(p) == PROJ_SATCHEL || !(players_shot || clutter->host != OBJ_HANDLE_NONE)) return true;
    const float r = clutter->physics.collision_radius;
    if (!obj_projectile_ahead(proj, clutter, true) || !(r > 0.1f)) return true;
    *flags = unswept(proj);
    const int32_t state = proj_state(p);
    // Clutter of radius up to 2 hit by a PROJ_WEAPON in state 3 or 5 gets the sphere test; the
    // rest gets the box test. In state 3, a radius of 1.5 gives spheres and 2.5 gives the box.
    if (!(r <= 2.0f && proj_kind(p) == PROJ_WEAPON && (state == 3 || state == 5))) *flags |= box_flag;
    return false;
}

bool projectile_trigger(game_object* proj, game_object* trigger, int32_t* flags) {
    if (!shooter_is_players_entity(proj)) return true;
    if (!(trigger_flags(as_trigger(trigger)) & TRIGGER_REACTS_TO_SHOTS)) return true;
    if (!obj_projectile_ahead(proj, trigger, true)) return true;
    *flags = unswept(proj);
    return false;
}

bool crusher(game_object* e, game_object* clutter) {
    return (entity_class_flags(as_entity(e)) & CLASS_CRUSHES) && clutter->physics.collision_radius > 0.5f;
}

bool crowd_corpse(game_object* e, game_object* corpse) {
    return is_players_entity(e) && (corpse->physics.flags & PF_CROWD);
}

// Both orders of a type pair are handled because a and b are stored as they arrive. The box flag
// names the side whose box is used: an entity as a and a weapon as b gives PAIR_B_AGAINST_A_BOX,
// the reverse gives PAIR_A_AGAINST_B_BOX. Type pairs without a case are refused.
bool by_types(game_object* a, game_object* b, int32_t* flags) {
    switch (a->type) {
    case OBJ_ENTITY:
        switch (b->type) {
        case OBJ_ENTITY: return entity_entity(a, b, flags);
        case OBJ_ITEM: return entity_item(a, b);
        case OBJ_WEAPON: return projectile_entity(b, a, PAIR_B_AGAINST_A_BOX, flags);
        case OBJ_CLUTTER: return crusher(a, b) ? (*flags = PAIR_A_AGAINST_B_BOX, false) : true;
        case OBJ_TRIGGER: return !trigger_accepts(b, a);
        case OBJ_CORPSE: return crowd_corpse(a, b) ? (*flags = PAIR_A_AGAINST_B_BOX, false) : true;
        default: return true;
        }
    case OBJ_ITEM:
        if (b->type == OBJ_ENTITY) return entity_item(b, a);
        if (b->type == OBJ_WEAPON) return item_projectile(a, b, flags);
        return true;
    case OBJ_WEAPON:
        switch (b->type) {
        case OBJ_ENTITY:
            if (entity_is_in_vehicle(as_entity(b))) return true;
            return projectile_entity(a, b, PAIR_A_AGAINST_B_BOX, flags);
        case OBJ_ITEM: return item_projectile(b, a, flags);
        case OBJ_CLUTTER: return projectile_clutter(a, b, PAIR_A_AGAINST_B_BOX, flags);
        case OBJ_TRIGGER: return projectile_trigger(a, b, flags);
        default: return true;
        }
    case OBJ_CLUTTER:
        if (b->type == OBJ_WEAPON) return projectile_clutter(b, a, PAIR_B_AGAINST_A_BOX, flags);
        if (b->type == OBJ_ENTITY) return crusher(b, a) ? (*flags = PAIR_B_AGAINST_A_BOX, false) : true;
        return true;
    case OBJ_TRIGGER:
        if (b->type == OBJ_ENTITY) return !trigger_accepts(a, b);
        if (b->type == OBJ_WEAPON) return projectile_trigger(b, a, flags);
        return true;
    case OBJ_CORPSE:
        if (b->type == OBJ_ENTITY) return crowd_corpse(b, a) ? (*flags = PAIR_B_AGAINST_A_BOX, false) : true;
        return true;
    default: return true;
    }
}

// The room's object ring is circular too, so object_count ends the loop. obj may be in the ring
// itself; the filter refuses an object paired with itself.
void try_room(game_object* obj, const g_room* room) {
    const obj_room_rings* rings = obj_room_rings_of(room);
    if (rings == nullptr || rings->objects == nullptr) return;
    game_object* o = rings->objects;
    for (int32_t i = 0; i < rings->object_count; ++i) {
        game_object* next = o->room_next;
        obj_collide_pair_try(obj, o);
        o = next;
    }
}

g_room* other_side(const g_portal* portal, const g_room* room) {
    return portal->room_a == room ? portal->room_b : portal->room_a;
}

// Near means the same room or two rooms that share a portal. This is narrower than the two portal
// steps that obj_collide_pairs_add searches.
bool rooms_near(const g_room* a, const g_room* b) {
    return a == b || (a != nullptr && b != nullptr && g_portal_find(a, b) != nullptr);
}

// These conditions can pass, so the pair is skipped for this sub-step and stays registered. An
// entity already in contact still gets tested against items.
bool invalid_now(const game_object* a, const game_object* b) {
    if (a->host == b->handle || b->host == a->handle) return true;
    if (obj_is_hidden(a) || obj_is_hidden(b)) return true;
    if (entity_dead(a) || entity_dead(b)) return true;
    if (a->type == OBJ_ENTITY && b->type != OBJ_ITEM && (a->physics.flags & PF_IN_CONTACT)) return true;
    if (b->type == OBJ_ENTITY && (b->physics.flags & PF_IN_CONTACT) && a->type != OBJ_ITEM) return true;
    return false;
}

}  // namespace

void obj_collide_pairs_init() {
    Free_head = Active_head = nullptr;
    Free_count = Active_count = 0;
    // Zero is a valid record index, so buckets left at zero would all lead to Pairs[0]. Running
    // this again forgets every registered pair.
    for (int32_t& b : Buckets) b = -1;
    // Counting down while pushing to the front leaves Pairs[0] at the head, so records are first
    // handed out in array order.
    for (int32_t i = OBJ_COLLIDE_PAIR_POOL_SIZE - 1; i >= 0; --i) {
        Pairs[i] = {};
        Pairs[i].hash_next = -1;
        ring_push(&Free_head, &Pairs[i]);
        ++Free_count;
    }
}

obj_collide_pair* obj_collide_pairs_head() { return Active_head; }
int32_t obj_collide_pairs_active() { return Active_count; }
int32_t obj_collide_pairs_free() { return Free_count; }

bool obj_collide_pair_exists(const game_object* a, const game_object* b) {
    for (int32_t i = Buckets[bucket_of(a, b)]; i >= 0; i = Pairs[i].hash_next) {
        const obj_collide_pair& p = Pairs[i];
        if ((p.a == a && p.b == b) || (p.a == b && p.b == a)) return true;
    }
    return false;
}

void obj_collidable_set(game_object* obj) {
    if (obj->flags & OF_COLLIDABLE) return;
    // The flag is set before the pairs are added because the filter refuses a pair in which
    // neither object is collidable.
    obj->flags |= OF_COLLIDABLE;
    obj_collide_pairs_add(obj);
}

void obj_collidable_clear(game_object* obj) {
    if (!(obj->flags & OF_COLLIDABLE)) return;
    obj_collide_pairs_remove_stale(obj);
    if (obj->type == OBJ_ENTITY) entity_stop_firing(reinterpret_cast<entity*>(obj));
    obj->flags &= ~OF_COLLIDABLE;
}

// Tries the object's room, the rooms behind its portals and the rooms one portal further. An
// object without a room gets no pairs.
void obj_collide_pairs_add(game_object* obj) {
    const g_room* room = obj->room;
    if (room == nullptr) return;
    try_room(obj, room);
    for (int32_t i = 0; i < room->portal_count; ++i) {
        const g_room* linked = other_side(room->portals[i], room);
        if (linked == nullptr) continue;
        try_room(obj, linked);
        if (linked->flags & ROOM_NO_SECOND_STEP) continue;
        for (int32_t k = 0; k < linked->portal_count; ++k) {
            const g_room* second = other_side(linked->portals[k], linked);
            // The way back into the starting room is skipped. Other rooms may be reached by
            // several routes, which adds no duplicates because the filter refuses a pair that
            // already exists.
            if (second != nullptr && second != room) try_room(obj, second);
        }
    }
}

// Walks the whole active ring, since there is no list per object; the cost grows with the number
// of active pairs.
void obj_collide_pairs_remove(game_object* obj) {
    for_each_pair([obj](obj_collide_pair* p) {
        if (p->a == obj || p->b == obj) drop(p);
    });
}

void obj_collide_pairs_remove_stale(game_object* obj) {
    for_each_pair([obj](obj_collide_pair* p) {
        if (p->a != obj && p->b != obj) return;
        // A pair survives only if at least one side is collidable and the rooms are still near.
        // Pairs that do not involve obj are left alone.
        bool keep = (obj_is_collidable(p->a) || obj_is_collidable(p->b)) && rooms_near(p->a->room, p->b->room);
        if (!keep) drop(p);
    });
}

// Both room arguments are ignored and the search starts from obj->room, so that field must already
// hold the new room when this is called.
void obj_collide_pairs_update(game_object* obj, g_room*, g_room*) {
    obj_collide_pairs_remove(obj);
    obj_collide_pairs_add(obj);
}

// Returns false for a refused pair, for one already registered and for an empty pool, so false
// does not tell whether the pair exists. In the last case the contact goes untracked until a later
// attempt finds a free record.
bool obj_collide_pair_try(game_object* a, game_object* b) {
    int32_t flags = 0;
    if (obj_collide_pair_filter(a, b, &flags)) return false;
    if (Free_head == nullptr) return false;
    obj_collide_pair* p = Free_head;
    ring_pop(&Free_head, p);
    --Free_count;
    p->a = a;
    p->b = b;
    p->flags = flags;
    uint32_t bucket = bucket_of(a, b);
    p->hash_next = Buckets[bucket];
    Buckets[bucket] = index_of(p);
    ring_push(&Active_head, p);
    ++Active_count;
    return true;
}

// True means refuse. Flag tests come first, then the search for a duplicate, and the type rules
// last, so flags hold a usable choice of contact test only when false is returned.
bool obj_collide_pair_filter(game_object* a, game_object* b, int32_t* flags) {
    if (a == nullptr || b == nullptr || a == b) return true;
    if (!(a->physics.flags & PF_COLLIDE) || !(b->physics.flags & PF_COLLIDE)) return true;
    if (!obj_is_collidable(a) && !obj_is_collidable(b)) return true;
    if ((a->flags & OF_NO_COLLIDE) || (b->flags & OF_NO_COLLIDE)) return true;
    // In single player a hidden object gets no pairs unless one of the two is a player's entity.
    // Multiplayer skips this rule.
    if (!Multiplayer_active && (obj_is_hidden(a) || obj_is_hidden(b)) && !is_players_entity(a) &&
        !is_players_entity(b))
        return true;
    if (obj_collide_pair_exists(a, b)) return true;
    *flags = 0;
    return by_types(a, b, flags);
}

// Measures from position to position along the flight direction. A projectile at x = 10 flying
// along +x with the object at x = 8 gives -2, so the object is behind, whatever its size.
bool obj_projectile_ahead(game_object* proj, const game_object* obj, bool check_teams) {
    vector3 direction, rel;
    proj_direction(as_proj(proj), &direction);
    vector_sub(&rel, &obj->position, &proj->position);
    if (vector_dot(&rel, &direction) < 0.0f) return false;
    if (check_teams) {
        const game_object* shooter = obj_from_handle(proj->parent);
        // A shot by a team 0 entity passes other team 0 entities, except the one the shooter is
        // targeting.
        if (obj_is_entity(shooter) && shooter->team == 0 && obj_is_entity(obj) && obj->team == 0 &&
            entity_get_target(as_entity(shooter)) != obj->handle)
            return false;
    }
    return true;
}

void obj_collide_pairs_process() {
    for_each_pair([](obj_collide_pair* p) {
        game_object* a = p->a;
        game_object* b = p->b;
        if (p->flags & PAIR_PROJECTILE_UNSWEPT) {
            game_object* proj = a->type == OBJ_WEAPON ? a : b;
            game_object* other = proj == a ? b : a;
            // An unswept projectile that has passed the object loses the pair for good. The team
            // rule is left out here because it was applied when the pair was registered.
            if (!obj_projectile_ahead(proj, other, false)) {
                drop(p);
                return;
            }
        }
        // Two resting objects cannot come into contact, so the pair waits until either side moves.
        // The projectile check stands before this one and is made even when nothing moves.
        if (!((a->physics.flags | b->physics.flags) & PF_MOVING)) return;
        game_object* trigger = a->type == OBJ_TRIGGER ? a : b->type == OBJ_TRIGGER ? b : nullptr;
        if (trigger == nullptr) {
            if (invalid_now(a, b)) return;
            // Sphere sets win over the box flags, and no flag at all means plain spheres. The box
            // routine takes the tested object first and the box's owner second, so the arguments
            // swap for PAIR_B_AGAINST_A_BOX.
            if (p->flags & PAIR_SPHERE_SETS) obj_collide_sphere_sets(a, b);
            else if (p->flags & PAIR_A_AGAINST_B_BOX) obj_collide_against_box(a, b);
            else if (p->flags & PAIR_B_AGAINST_A_BOX) obj_collide_against_box(b, a);
            else obj_collide_spheres(a, b);
            return;
        }
        game_object* other = trigger == a ? b : a;
        trigger_object* t = as_trigger(trigger);
        // A listed-objects trigger keeps only the pairs of the objects it lists.
        if (trigger_activation_kind(t) == TRIGGER_KIND_LISTED && !trigger_lists_object(t, other->handle)) {
            drop(p);
            return;
        }
        trigger_try_activate(t, other, false, false);
    });
}
