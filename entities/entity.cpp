// The entity ring, the local player's entity and the queries that resolve and classify
// entities.
#include "entities/entity.h"

#include "entities/entity_class.h"
#include "multiplayer/multi.h"
#include "objects/object.h"
#include "objects/entity_move.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon.h"

// Keeps the circular list of entities and answers questions about single entities for other code.
// The list is doubly linked through the entities themselves and closed by a static sentinel, so
// linking and unlinking need no special case for the ends. Handles and uids are turned into entity
// pointers here, and the queries about riding and driving resolve host and rider handles the same
// way. The type queries read class data through two small helpers that accept null, so an
// unresolved handle can go straight into them.
entity* Local_player_entity = nullptr;

namespace {
// Never in the pool; the ring is empty when it links to itself.
entity Ring_sentinel = [] {
    // The links take the address of the static object, not of the local e, which is gone once its
    // value has been returned.
    entity e{};
    e.ring_next = &Ring_sentinel;
    e.ring_prev = &Ring_sentinel;
    return e;
}();
// Goes up with each append and is not lowered by unlink or reset, so it is no measure of how many
// entities are in the ring.
int32_t Creation_count = 0;

bool class_has(const entity* e, uint32_t flag) { return e != nullptr && e->cls != nullptr && (e->cls->flags & flag) != 0; }
int32_t use_kind(const entity* e) { return e != nullptr && e->cls != nullptr ? e->cls->use_kind : 0; }
}  // namespace

entity* entity_from_handle(int32_t handle)
{
    // Tested before the object lookup because this handle stands for whichever body
    // Local_player_entity points to, possibly null.
    if (handle == OBJ_HANDLE_LOCAL_PLAYER) return Local_player_entity;
    game_object* obj = obj_from_handle(handle);
    // The cast relies on the game_object head being the first member of entity; the type test
    // keeps other kinds of object out.
    return obj != nullptr && obj->type == OBJ_ENTITY ? reinterpret_cast<entity*>(obj) : nullptr;
}

entity* entity_from_uid(int32_t uid)
{
    // A linear walk from the earliest appended entity, so with duplicate uids the earliest one
    // wins.
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e))
        if (e->head.uid == uid) return e;
    return nullptr;
}

entity* entity_ring_first() { return Ring_sentinel.ring_next == &Ring_sentinel ? nullptr : Ring_sentinel.ring_next; }
// Unlinking clears an entity's links, so a loop that removes entities must fetch the next one
// first or it ends early.
entity* entity_ring_next(const entity* e) { return e->ring_next == &Ring_sentinel ? nullptr : e->ring_next; }

void entity_ring_reset()
{
    Ring_sentinel.ring_next = &Ring_sentinel;
    Ring_sentinel.ring_prev = &Ring_sentinel;
    Local_player_entity = nullptr;
}

void entity_ring_append(entity* e)
{
    // The old tail has to be read before the sentinel's ring_prev is overwritten. In an empty ring
    // that tail is the sentinel itself, so the same four writes also make e the first entity.
    e->ring_prev = Ring_sentinel.ring_prev;
    e->ring_next = &Ring_sentinel;
    Ring_sentinel.ring_prev->ring_next = e;
    Ring_sentinel.ring_prev = e;
    ++Creation_count;
}

void entity_ring_unlink(entity* e)
{
    // Null links mark an entity outside the ring, which makes a second unlink do nothing.
    if (e->ring_next == nullptr || e->ring_prev == nullptr) return;
    e->ring_prev->ring_next = e->ring_next;
    e->ring_next->ring_prev = e->ring_prev;
    e->ring_next = e->ring_prev = nullptr;
}

int32_t entity_creation_count() { return Creation_count; }

bool entity_is_dead(const entity* e) { return e == nullptr || (e->entity_flags & EF_DEAD) != 0; }
bool entity_has_character(const entity* e) { return e != nullptr && e->head.character != nullptr; }
bool entity_is_submarine(const entity* e) { return class_has(e, ECF_SUBMARINE); }
bool entity_is_mech(const entity* e) { return class_has(e, ECF_MECH); }
bool entity_is_turret(const entity* e) { return class_has(e, ECF_TURRET); }
bool entity_is_humanoid(const entity* e) { return class_has(e, ECF_HUMANOID); }
bool entity_is_camera(const entity* e) { return class_has(e, ECF_IS_CAMERA); }
bool entity_is_vehicle(const entity* e) { return use_kind(e) == ENTITY_USE_VEHICLE; }

bool entity_is_on_turret(const entity* e)
{
    return e != nullptr && use_kind(entity_from_handle(e->head.host)) == ENTITY_USE_TURRET;
}

bool entity_is_player(const entity* e)
{
    return e != nullptr && (e->head.flags & OF_PLAYER) != 0 && e->owner != nullptr;
}

bool entity_is_in_vehicle(const entity* e)
{
    if (e == nullptr) return false;
    // A player whose current gun is of the mech or submarine type counts as in a vehicle whatever
    // the host handle says.
    if (entity_is_player(e) && e->current_gun != nullptr) {
        int32_t type = gun_weapon_type(e->current_gun);
        if (type == WEAPON_TYPE_MECH || type == WEAPON_TYPE_SUBMARINE) return true;
    }
    return use_kind(entity_from_handle(e->head.host)) == ENTITY_USE_VEHICLE;
}

bool entity_is_player_driven(const entity* e)
{
    if (entity_is_player(e)) return true;
    if (!entity_is_vehicle(e) || e->seat_count < 1) return false;
    // Only the rider of seat 0 counts as the driver; a player in seat 1 alone gives false.
    return entity_is_player(entity_from_handle(e->seats[0].rider));
}

bool entity_is_sentient(const entity* e)
{
    if (e == nullptr) return false;
    object_handle related;
    if (obj_get_player_entity(&e->head, &related)) return false;
    // An occupied entity counts even when its class lacks ECF_SENTIENT.
    if ((e->entity_flags & EF_OCCUPIED) != 0) return true;
    return class_has(e, ECF_SENTIENT);
}

bool entity_is_stationary(const entity* e) { return e != nullptr && e->max_speed == 0.0f; }

bool entity_is_mp_ai_humanoid(const entity* e)
{
    if (e == nullptr || entity_is_player(e) || !Multiplayer_active) return false;
    return class_has(e, ECF_HUMANOID);
}

bool entity_mp_moves_freely(const entity* e)
{
    // Outside multiplayer the answer is true before e or its flags are looked at.
    if (!Multiplayer_active) return true;
    return e != nullptr && (e->ai_flags & 0x4000) == 0;
}

bool entity_is_unboardable(const entity* e) { return e == nullptr || (e->entity_flags2 & EF2_UNBOARDABLE) != 0; }
bool entity_is_crouching(const entity* e) { return e != nullptr && (e->entity_flags & EF_CROUCHING) != 0; }
bool entity_weapon_holstered(const entity* e)
{
    // While the entity is on a turret the holstered flag is ignored.
    return e != nullptr && (e->entity_flags & EF_HOLSTERED) != 0 && !entity_is_on_turret(e);
}
bool entity_is_burning(const entity* e) { return e != nullptr && (e->entity_flags2 & EF2_BURNING) != 0; }
bool entity_is_leaning_left(const entity* e) { return e != nullptr && (e->entity_flags2 & EF2_LEAN_LEFT) != 0; }
bool entity_is_leaning_right(const entity* e) { return e != nullptr && (e->entity_flags2 & EF2_LEAN_RIGHT) != 0; }

void entity_add_life_capped(entity* e)
{
    e->head.life += 100.0f;
    // The cap is a fixed 200, independent of max_life: 60 becomes 160, while 150 would reach 250
    // and is cut to 200.
    if (e->head.life > 200.0f) e->head.life = 200.0f;
}

bool entity_powerup_active(const entity* e, int32_t powerup)
{
    if (e == nullptr || !Multiplayer_active || powerup < 0 || powerup >= ENTITY_POWERUPS) return false;
    return e->powerups[powerup] > 0.0f;
}

void entity_start_powerup(entity* e, int32_t powerup)
{
    if (powerup < 0 || powerup >= ENTITY_POWERUPS) return;
    // Sets the full duration, so starting a powerup that is still running does not add to the time
    // left.
    e->powerups[powerup] = multi_powerup_duration(powerup);
    if (powerup == 3) multi_slowmo_on();
}

void entity_powerups_tick(entity* e)
{
    for (float& left : e->powerups) {
        left -= Frametime_unscaled;
        // Stopping at zero makes a spent timer fail the greater-than-zero test in
        // entity_powerup_active.
        if (left < 0.0f) left = 0.0f;
    }
}

uint32_t entity_class_flags(const entity* e) { return e != nullptr && e->cls != nullptr ? e->cls->flags : 0; }
// Unlike entity_class_flags, this and the accessors after it read e without a null test, so
// callers must have a valid entity.
uint32_t entity_flags(const entity* e) { return e->entity_flags; }
uint32_t entity_flags2(const entity* e) { return e->entity_flags2; }
int32_t entity_ai_mode(const entity* e) { return e->ai_mode; }
float entity_max_speed(const entity* e) { return e->max_speed; }
float entity_max_life(const entity* e) { return e->max_life[0]; }
object_handle entity_get_target(const entity* e) { return e->ai_target; }
void entity_set_target(entity* e, object_handle target) { e->ai_target = target; }
// Points into the record itself, so writes change the entity at once and the pointer must not
// outlive it.
vector3* entity_external_velocity(entity* e) { return &e->external_velocity; }

void entity_note_crouch(entity* e)
{
    // A body crouched by what it met keeps its player's crouch in step, so standing up works.
    if (e->owner != nullptr) e->owner->crouched = 1;
}

void entity_note_hit_direction(entity* e)
{
    // Like a shot's, the direction is the way the blow travels: from what was hit into the body,
    // the contact normal.
    if (e->owner != nullptr) player_mark_hit_direction(e->owner, &e->head.physics.contact.normal);
}
