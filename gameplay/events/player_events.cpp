// Player events.
#include "gameplay/events/player_events.h"

#include "core/fatal_error.h"
#include "core/matrix.h"
#include "effects/effect_object.h"
#include "effects/effect_table.h"
#include "entities/ai.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/entity_eye.h"
#include "entities/movemode.h"
#include "gameplay/events/ai_events.h"
#include "gameplay/events/event_fields.h"
#include "gameplay/events/event_local.h"
#include "objects/item.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"
#include "world/level_file.h"
#include "world/level_scripting.h"
#include "world/ray_test.h"

namespace {

constexpr float DEGREE = 0.017453292f;
constexpr int32_t GUN_CLASS_REMEMBERED = 14;  // a gun the player takes up again on leaving a vehicle
// Height added to a rider's position before a mech is placed around it.
constexpr float MECH_LIFT = 2.0f;

// The one effect shared by all attach_effect_to_player_event objects: player_event_fill stores it
// while reading the record, turn_on and turn_off play and stop it. Being a handle, it is resolved
// again on each use, and a lookup that finds nothing ends the action.
object_handle Attached_effect = OBJ_HANDLE_NONE;


// A signed number of degrees in one 16-bit half of a packed word.
float half_degrees(int32_t word, bool high)
{
    // The shift is done unsigned and int16_t then restores the sign. 0x005AFFD3 holds -45 in the
    // low half and 90 in the high half, giving about -0.785 and 1.571 radians.
    const auto bits = static_cast<uint32_t>(word);
    return static_cast<float>(static_cast<int16_t>(high ? bits >> 16 : bits & 0xFFFFu)) * DEGREE;
}

entity* player_entity() { return Main_player != nullptr ? player_get_entity(Main_player) : nullptr; }

// The first linked entity that is a vehicle.
entity* first_vehicle(const event_base* ev)
{
    for (int32_t k = 0; k < ev->link_count; ++k)
        if (entity* e = event_link_entity(ev, k); e != nullptr && entity_is_vehicle(e)) return e;
    return nullptr;
}

// A vehicle without seats falls back to point 0.
int32_t seat_point_of(const entity* vehicle) { return vehicle->seat_count > 0 ? vehicle->seats[0].prop_point : 0; }

void strip_weapons(player* p, entity* e)
{
    entity_free_weapons(e);
    if (gun* g = p->queued_fp_gun) gun_fp_unload(g);
    // Clearing the pointer keeps the player from using a gun that has just been unloaded.
    p->queued_fp_gun = nullptr;
}

void give_and_fill(player* p, entity* e, int32_t type, bool select, bool alt)
{
    entity_give_weapon(e, type, 1000, false);
    if (select) player_select_weapon(p, type, true, true, true, false);
    // The gun is looked up again because giving it may not have put one in the entity's hands;
    // without a gun no rounds are added.
    if (gun* g = entity_find_weapon(e, type)) {
        g->gun_add_rounds(1000);
        if (alt) g->gun_add_alt_rounds(1000);
    }
}

// Moves the player into the first linked entity. The old body gives up its life and armour and is
// deleted, then the player and the new body are pointed at each other, and last the guns are made
// ready for first person view.
void bodysnatch(const event_base* ev)
{
    player* p = Main_player;
    if (p == nullptr) return;
    entity* body = nullptr;
    for (int32_t k = 0; k < ev->link_count && body == nullptr; ++k) body = event_link_entity(ev, k);
    if (body == nullptr) return;
    // Must come before entity_handle is changed, while the player still leads to the old body. If
    // the link names the body already in use, nothing is copied or deleted.
    if (entity* old = player_get_entity(p); old != nullptr && old != body) {
        body->head.life = old->head.life;
        body->armour = old->armour;
        obj_delete(&old->head);
    }
    body->owner = p;
    Local_player_entity = body;
    body->head.flags |= OF_PLAYER;
    body->head.physics.flags |= PF_TURN_IN_PLACE;
    p->entity_handle = body->head.handle;
    if (gun* g = body->current_gun) {
        const int32_t type = g->weapon_type;
        // Cleared first so that the same type is selected again with no gun in hand.
        body->current_gun = nullptr;
        player_select_weapon(p, type, true, true, true, false);
    }
    for (gun* g : body->guns) {
        fpgun* fp = g != nullptr ? g->gun_get_fp_part() : nullptr;
        if (fp == nullptr) continue;
        fp->gun_set_fp_visible(true);
        fp->gun_set_fp_idle_enabled(true);
    }
}

// Brings the vehicle to the rider, not the rider to the vehicle: it is turned and placed so that
// its seat point falls on the rider's position, and only then is the rider attached.
void attach_vehicle(const event_base* ev)
{
    player* p = Main_player;
    entity* rider = player_entity();
    entity* v = first_vehicle(ev);
    if (p == nullptr || rider == nullptr || v == nullptr) return;
    // Read and cleared by vehicle_watch_event, which fires the links of an enter watcher.
    p->flags |= PF_PLAYER_ENTERED_VEHICLE;
    if (entity_is_mech(v)) {
        vector3 lifted = rider->head.position;
        lifted.y += MECH_LIFT;
        obj_set_position(&rider->head, &lifted);
    }
    const gun* held = rider->current_gun;
    // Remembers which gun to take up again; -1 means none, and attach_player_event::turn_off then
    // skips the gun change.
    p->vehicle_use.gun_type =
        held != nullptr && held->gun_class_has_flag(GUN_CLASS_REMEMBERED) ? held->weapon_type : -1;
    // Must precede the seat calculation, which rotates the seat offset by the vehicle's
    // orientation.
    v->head.orientation = rider->head.orientation;
    const int32_t seat = seat_point_of(v);
    matrix3 seat_orient;
    vector3 seat_at = {0, 0, 0};
    vector3 place = rider->head.position;
    // The vehicle's origin is the rider's position less the rotated seat offset. With the rider at
    // (10, 0, 5), an upright vehicle and a seat at (0, 1, 0), it goes to (10, -1, 5). If the seat
    // point is not found, the origin is put on the rider.
    if (obj_get_tag_local(&v->head, seat, &seat_orient, &seat_at)) {
        vector3 world;
        vector_mul_matrix(&seat_at, &world, &v->head.orientation);
        vector_sub(&place, &place, &world);
    }
    obj_set_position(&v->head, &place);
    entity_attach_rider(v, rider, seat, false);
    ai_set_mode(v, AI_INACTIVE);
    ai_set_submode(v, 0, 0);
    v->entity_flags |= EF_OCCUPIED;
    v->entity_flags &= ~EF_LEVELLING;
    obj_set_team(&v->head, 1);
}

}  // namespace

object_handle player_events_attached_effect() { return Attached_effect; }
// Forgets the handle without stopping the effect, so a new level does not start with the old one's
// handle.
void player_events_level_reset() { Attached_effect = OBJ_HANDLE_NONE; }

void attach_player_event::turn_on()
{
    // Filled by position, minimums before maximums and pitch before yaw, so the order must match
    // the fields of vehicle_entry.
    const vehicle_entry entry = {Main_player, vehicle_uid, pitch_min, yaw_min, pitch_max, yaw_max,
                                 pitch_rate,  yaw_rate,    mount};
    player_enter_vehicle(&entry);
}

void attach_player_event::turn_off()
{
    player* p = Main_player;
    entity* e = player_entity();
    // A player entity implies a player, so p needs no test of its own.
    if (e == nullptr) return;
    entity_set_movemode(e, 1);
    p->flags &= ~PF_PLAYER_ON_TURRET;
    e->head.host = OBJ_HANDLE_NONE;
    // The remembered gun is selected before the turret guns are freed. Should a turret gun still
    // be current, current_gun is cleared first so that it does not point at freed memory.
    if (p->vehicle_use.gun_type >= 0) {
        event_release_triggers(e->current_gun);
        player_select_weapon(p, p->vehicle_use.gun_type, true, true, true, false);
        // Taken by reference so that the slot in guns is emptied, not a copy of it.
        for (gun*& g : e->guns) {
            if (g == nullptr || g->weapon_type != WT_FP_TURRET) continue;
            if (e->current_gun == g) e->current_gun = nullptr;
            gun_free(g);
            g = nullptr;
        }
    }
    // Comes after host is cleared, when the player no longer hangs on the mount.
    obj_snap_to_floor(&e->head);
    p->vehicle_use.turret_kind = 0;
}

void shake_player_event::turn_on()
{
    if (Main_player == nullptr || Main_player->camera == nullptr) return;
    // Amplitude is given in hundredths and held between 0 and 0.1: 5 gives 0.05, 25 is cut to 0.1
    // and a negative value gives 0.
    float a = amplitude * 0.01f;
    a = a < 0.0f ? 0.0f : a > 0.1f ? 0.1f : a;
    camera_shake(Main_player->camera, a, seconds);
}

// Makes a real item at the player's position, hides it and runs the type's pickup handler on it,
// so a gift follows the same handler as an item of that type picked up in the level. A negative
// type, which cannot index Item_types, gives nothing.
void give_item_event::turn_on()
{
    entity* e = player_entity();
    if (item_type < 0 || e == nullptr) return;
    matrix3 identity;
    matrix_identity(&identity);
    item_object* item = item_create(item_type, "", 0, OBJ_HANDLE_NONE, &e->head.position, &identity, -1, false, true);
    if (item == nullptr) return;
    obj_hide(&item->head);
    const item_pickup_handler pickup = Item_types[item_type].pickup != nullptr ? Item_types[item_type].pickup
                                                                               : item_pickup_default;
    pickup(e->head.handle, item->head.handle, item->count);
    // The item never lay in the world: taken or refused, it goes, so gifts do not fill the pool.
    obj_delete(&item->head);
}

void black_out_player_event::turn_on()
{
    player* p = Main_player;
    if (p == nullptr) return;
    if (seconds <= 0.0f) seconds = 1.5f;
    // The callback does nothing; what is to follow the blackout is marked by the flags below.
    player_start_blackout(p, seconds, [](player*) {});
    p->flags |= PF_PLAYER_BLACKOUT_HOLD;
    if (delete_entity) p->flags |= PF_PLAYER_FADE_DELETE_ENTITY;
    if (end_game) p->flags |= PF_PLAYER_FADE_END_GAME;
}

void black_out_player_event::turn_off()
{
    player* p = Main_player;
    if (p == nullptr) return;
    if (seconds <= 0.0f) seconds = 6.0f;
    // The way back does not go through player_start_blackout: progress, duration and the reverse
    // flag are set directly.
    p->blackout_progress = 249.9f;
    p->blackout_seconds = seconds;
    p->flags |= PF_PLAYER_BLACKOUT_REVERSE;
}

void karma_event::turn_on() { player_change_karma(amount); }

void vehicle_watch_event::process()
{
    event_base::process();
    player* p = Main_player;
    if (p == nullptr || player_get_entity(p) == nullptr) return;
    const uint32_t bit = type == EVENT_WHEN_ENTER_VEHICLE ? PF_PLAYER_ENTERED_VEHICLE : PF_PLAYER_TRIED_EXIT;
    if (!(p->flags & bit)) return;
    // Clearing the bit makes each entry or exit attempt count once, while the watcher stays ready
    // for the next. With two watchers of the same type, the first to run takes it.
    p->flags &= ~bit;
    event_fire_links(this, -1, -1, true);
}

void attach_effect_to_player_event::turn_on()
{
    effect_object* fx = effect_from_handle(Attached_effect);
    entity* e = player_entity();
    if (fx == nullptr || e == nullptr) return;
    // The effect was created without a host. It is now tied to the player with no offset or
    // rotation of its own, and loops until turn_off.
    fx->head.host = e->head.handle;
    fx->head.host_tag = -1;
    fx->head.host_offset_position = {0, 0, 0};
    matrix_identity(&fx->head.host_offset_orientation);
    effect_play(fx, EFFECT_MODE_LOOP);
}

void attach_effect_to_player_event::turn_off()
{
    if (effect_object* fx = effect_from_handle(Attached_effect)) effect_stop(fx, true);
}

// One class serves five orders that differ only by type. They take no arguments from the record,
// so player_event_fill has no case for them, and only 106 and 107 react to turn_off.
void player_order_event::turn_on()
{
    player* p = Main_player;
    entity* e = player_entity();
    switch (type) {
    case 45:
        if (p != nullptr && e != nullptr) strip_weapons(p, e);
        break;
    case 73: bodysnatch(this); break;
    case 106: attach_vehicle(this); break;
    case 107:
        if (entity* v = first_vehicle(this)) v->entity_flags &= ~EF_MECH_OR_SUB;
        break;
    case 112:
        if (p == nullptr || e == nullptr) break;
        // Old weapons and inventory go first, so what is given below is the player's whole kit.
        // Life is filled up, while armour is left as it was.
        entity_free_weapons(e);
        player_clear_inventory(p);
        e->head.life = entity_max_life(e);
        player_add_item(p, item_find_type("inven_FragGrenade"), 20, true);
        player_add_item(p, item_find_type("inven_HealthKit"), 3, true);
        if (Level_state.level_flag) give_and_fill(p, e, WT_OICW, true, true);
        else give_and_fill(p, e, WT_GRENADE_LAUNCHER, true, false);
        give_and_fill(p, e, WT_GLOCK, false, false);
        break;
    default: break;
    }
}

void player_order_event::turn_off()
{
    switch (type) {
    case 106:
        if (entity* v = first_vehicle(this)) {
            if (entity* rider = player_entity()) entity_detach_rider(v, rider, true);
            // Done even when there is no player entity to detach, so the vehicle does not stay
            // marked as occupied.
            v->entity_flags &= ~EF_OCCUPIED;
        }
        break;
    case 107:
        if (entity* v = first_vehicle(this)) v->entity_flags |= EF_MECH_OR_SUB;
        break;
    default: break;
    }
}

// A new type needs a case here, one in player_event_fill if it has arguments, and one in
// player_order_event if it uses that class.
event_base* player_event_new(int32_t type)
{
    switch (type) {
    case EVENT_ATTACH_PLAYER: return event_make<attach_player_event>();
    case 16: return event_make<shake_player_event>();
    case 17: return event_make<give_item_event>();
    case 49: return event_make<black_out_player_event>();
    case EVENT_WHEN_ENTER_VEHICLE:
    case EVENT_WHEN_TRY_EXIT_VEHICLE: return event_make<vehicle_watch_event>();
    case 116: return event_make<attach_effect_to_player_event>();
    case 121: return event_make<karma_event>();
    case 45:
    case 73:
    case 106:
    case 107:
    case 112: return event_make<player_order_event>();
    default: return nullptr;
    }
}

void player_event_fill(event_base* e, const level_event_record* r)
{
    switch (e->type) {
    case EVENT_ATTACH_PLAYER: {
        auto* a = static_cast<attach_player_event*>(e);
        // The first word packs both pitch limits and the second both yaw limits, with the minimum
        // in the low half and the maximum in the high half.
        const int32_t int1 = event_arg_int(r, 0), int2 = event_arg_int(r, 1);
        a->pitch_min = half_degrees(int1, false);
        a->yaw_min = half_degrees(int2, false);
        a->pitch_max = half_degrees(int1, true);
        a->yaw_max = half_degrees(int2, true);
        a->vehicle_uid = event_arg_int(r, 2);
        a->pitch_rate = event_arg_float(r, 3) * 30.0f;
        a->yaw_rate = event_arg_float(r, 4) * 30.0f;
        // The record holds this as a float; the cast drops any fraction, so 2.0 gives 2.
        a->mount = static_cast<int32_t>(event_arg_float(r, 5));
        break;
    }
    case 16: {
        auto* s = static_cast<shake_player_event*>(e);
        s->amplitude = event_arg_float(r, 0);
        s->seconds = event_arg_float(r, 1);
        break;
    }
    case 17: static_cast<give_item_event*>(e)->item_type = item_find_type(event_arg_text(r, 0)); break;
    case 49: {
        auto* b = static_cast<black_out_player_event*>(e);
        b->delete_entity = event_arg_int(r, 0) != 0;
        b->end_game = event_arg_int(r, 1) != 0;
        b->seconds = event_arg_float(r, 2);
        break;
    }
    case 116: {
        // Every such event plays the effect made last.
        const int32_t row = effect_tbl_find(event_arg_text(r, 0));
        // An unknown name leaves the effect of an earlier event in place.
        if (row < 0) break;
        const char* file = effect_tbl_vfx_name(row);
        matrix3 identity;
        matrix_identity(&identity);
        // Without level geometry there is nothing to search, so the effect is created with no
        // room.
        g_room* room = Level_state.static_solid != nullptr ? g_solid_room_at_point(Level_state.static_solid, &e->position)
                                                           : nullptr;
        effect_object* fx = effect_create(file, OBJ_HANDLE_NONE, room, &e->position, &identity, 1.0f, false);
        // An effect that cannot be created is treated as fatal, as the lines below use fx without
        // a test.
        if (fx == nullptr) fatal_error("Couldn't create VFX: %s\nMake sure file exists.", file != nullptr ? file : "");
        fx->head.radius = 10.0f;
        Attached_effect = fx->head.handle;
        break;
    }
    case 121: static_cast<karma_event*>(e)->amount = event_arg_int(r, 0); break;
    default: break;
    }
}
