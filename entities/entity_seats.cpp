// Vehicle seats: riders take a seat at a prop point, and leave by a free spot beside the vehicle.
#include "audio_input/game_sound.h"
#include "core/matrix.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "gameplay/foley.h"
#include "objects/collide.h"
#include "objects/contact.h"
#include "objects/entity_move.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/gun.h"
#include "player_weapons/mech_weapon.h"
#include "player_weapons/player.h"
#include "weapons/stinger.h"

namespace {

// Seats riders in vehicles and lets them out again, keeping both halves of the link in step: the
// seat holds the rider's handle, and the rider's object holds the vehicle as host with the seat's
// tag. Attaching looks a seat up by prop point, while detaching looks it up by rider. Leaving a
// vehicle first settles the gun and finds a free spot, and only then detaches and moves the rider,
// so a refused exit leaves the rider seated. A player's animated entry into a mech waits for the
// screen to black out before the link is made.
constexpr int32_t WEAPON_MECH_GUN = 25;
constexpr int32_t WEAPON_SUB_GUN = 26;
constexpr int32_t VEHICLE_GUN_ROUNDS = 10000;

entity_seat* seat_of_point(entity* vehicle, int32_t point)
{
    entity_seat* found = nullptr;
    // The scan is bounded by both the count and the array size. It does not stop at a match, so
    // the last seat with the point wins.
    for (int32_t i = 0; i < vehicle->seat_count && i < ENTITY_MAX_SEATS; ++i)
        if (vehicle->seats[i].prop_point == point) found = &vehicle->seats[i];
    return found;
}

void release_gun(entity* e)
{
    if (e->current_gun == nullptr) return;
    // Releases both triggers before stopping the sounds. Callers must do this while current_gun
    // still points at the gun.
    e->current_gun->gun_fire_released(0);
    e->current_gun->gun_fire_released(1);
    e->current_gun->gun_stop_sounds();
}

void play_class_sound(const entity* vehicle, bool attach)
{
    if (vehicle->cls == nullptr) return;
    const int32_t row = attach ? vehicle->cls->attach_sound : vehicle->cls->detach_sound;
    const vector3 at = vehicle->head.position;
    // A negative row means the class has no such sound.
    if (row >= 0) foley_play_on_object(row, &at, true);
}

void show_class_effects(entity* vehicle, bool shown)
{
    for (int32_t i = 0; i < vehicle->attached_effect_count; ++i)
        if (game_object* fx = obj_from_handle(vehicle->attached_effects[i])) {
            if (shown)
                fx->flags &= ~OF_HIDDEN;
            else
                fx->flags |= OF_HIDDEN;
        }
}

}  // namespace

bool entity_seat_occupied(const entity* e, int32_t seat)
{
    // This flag marks the whole vehicle as taken, whichever seat is asked about, even a negative
    // one.
    if (e->entity_flags & EF_OCCUPIED) return true;
    if (seat < 0) return false;
    const entity_seat* found = nullptr;
    for (int32_t i = 0; i < e->seat_count && i < ENTITY_MAX_SEATS; ++i)
        if (e->seats[i].prop_point == seat) found = &e->seats[i];
    // The rider must still exist: a handle that no longer resolves counts as a free seat here.
    return found != nullptr && entity_from_handle(found->rider) != nullptr;
}

object_handle entity_first_rider(const entity* vehicle)
{
    // Goes by seat order, not boarding order, and returns the stored handle without resolving it.
    for (int32_t i = 0; i < vehicle->seat_count && i < ENTITY_MAX_SEATS; ++i)
        if (vehicle->seats[i].rider != OBJ_HANDLE_NONE) return vehicle->seats[i].rider;
    return OBJ_HANDLE_NONE;
}

bool entity_attach_rider(entity* vehicle, entity* rider, int32_t seat_point, bool animate)
{
    if (vehicle == nullptr || rider == nullptr) return false;
    entity_seat* seat = seat_of_point(vehicle, seat_point);
    // Refusals come before any state changes, so a false result from here leaves both entities
    // untouched.
    if (seat == nullptr || seat->rider != OBJ_HANDLE_NONE || (rider->head.flags & OF_DELETED)) return false;
    // Has to happen before current_gun is cleared further down, or the old gun would keep its
    // triggers and sounds running.
    release_gun(rider);
    stinger_drop_lock(rider);
    // A player climbing into a mech is seated when the screen has gone black.
    player* boarding = entity_is_player(rider) ? rider->owner : nullptr;
    // Below a blackout progress of 254 this only prepares the entry. The vehicle is made
    // invulnerable, the rider remembers vehicle and seat tag, and the blackout starts. False here
    // means not seated yet: neither the seat's rider nor the rider's host is set.
    if (animate && entity_is_mech(vehicle) && boarding != nullptr && boarding->blackout_progress < 254.0f) {
        vehicle->head.flags |= OF_INVULNERABLE;
        rider->head.parent = vehicle->head.handle;
        rider->head.host_tag = seat_point;
        boarding->flags |= PF_PLAYER_BLACKOUT_HOLD;
        player_start_blackout(boarding, 0.3f, mech_seat_blackout_done);
        return false;
    }
    rider->head.host = vehicle->head.handle;
    rider->head.host_tag = seat_point;
    seat->rider = rider->head.handle;
    play_class_sound(vehicle, true);
    const bool player_rider = entity_is_player(rider);
    if (player_rider && entity_is_mech(vehicle)) vehicle->free_look = 1;
    // Stops the rider's own motion, so none of it is left over from before boarding.
    rider->head.physics.velocity = {0, 0, 0};
    rider->head.physics.rot_velocity = {0, 0, 0};
    if (player_rider) {
        if (player* p = rider->owner) p->flags &= ~PF_PLAYER_TRIED_EXIT;
        rider->mode = movemode_from_index(MM_TURRET);
        rider->current_gun = nullptr;
        // Only submarines and mechs hand the player a gun; for other vehicles -1 skips the block
        // and the player's hands stay empty.
        const int32_t vehicle_gun =
            entity_is_submarine(vehicle) ? WEAPON_SUB_GUN : entity_is_mech(vehicle) ? WEAPON_MECH_GUN : -1;
        if (vehicle_gun >= 0) {
            entity_give_weapon(rider, vehicle_gun, VEHICLE_GUN_ROUNDS, true);
            // The player takes it in hand at once (its cockpit made, the gun drawn); without the
            // entry animation the arms are ready at once.
            Mech_skip_draw = vehicle_gun == WEAPON_MECH_GUN && !animate;
            // Falls back to the plain entity selection when there is no player or the player's
            // selection is refused.
            if (player* p = rider->owner; p == nullptr || !player_select_weapon(p, vehicle_gun, true, true, true, false))
                entity_select_weapon(rider, vehicle_gun);
            // The skip applies to this one selection, so it is cleared at once and cannot affect a
            // later draw.
            Mech_skip_draw = false;
        }
    }
    // A rider boarding a submerged vehicle counts as under water straight away, without waiting
    // for an eye crossing.
    if (vehicle->head.flags & OF_IN_LIQUID) {
        rider->head.flags |= OF_IN_LIQUID;
        rider->entity_flags |= EF_EYE_UNDER_LIQUID;
    }
    // The vehicle's attached effects are hidden when a rider gets in and shown again on detaching.
    show_class_effects(vehicle, false);
    return true;
}

void entity_detach_rider(entity* vehicle, entity* rider, bool with_sound)
{
    if (vehicle == nullptr || rider == nullptr) return;
    entity_seat* seat = nullptr;
    for (int32_t i = 0; i < vehicle->seat_count && i < ENTITY_MAX_SEATS; ++i)
        if (vehicle->seats[i].rider == rider->head.handle) seat = &vehicle->seats[i];
    // A rider who holds no seat here changes nothing, so a repeated call is harmless.
    if (seat == nullptr) return;
    seat->rider = OBJ_HANDLE_NONE;
    rider->head.host = OBJ_HANDLE_NONE;
    if (with_sound) play_class_sound(vehicle, false);
    vehicle->free_look = 0;
    if (entity_is_player(rider)) {
        rider->mode = movemode_from_index(MM_RUN);
        if (player* p = rider->owner) p->flags &= ~PF_PLAYER_ON_TURRET;
        // The mech's gun does not leave with the player, who steps out with nothing in hand.
        if (entity_is_mech(vehicle)) rider->current_gun = nullptr;
    }
    show_class_effects(vehicle, true);
}

bool entity_exit_vehicle(entity* rider)
{
    if (rider == nullptr) return false;
    entity* host = entity_from_handle(rider->head.host);
    if (host == nullptr) return false;
    if (entity_is_mech(host) && rider->current_gun != nullptr) {
        const int32_t state = rider->current_gun->gun_get_state(0);
        // Leaving a mech can take several calls. States 3 and 5 refuse outright, any other state
        // but put away starts the holster and refuses, and only a gun already put away lets the
        // exit go on.
        if (state == 3 || state == 5) return false;
        if (state != GUN_PUT_AWAY) {
            rider->current_gun->gun_holster();
            return false;
        }
    }
    // For hosts whose class is not used as a vehicle, the rider stays at this position.
    vector3 spot = rider->head.position;
    if (host->cls != nullptr && host->cls->use_kind == ENTITY_USE_VEHICLE) {
        const float r = host->head.physics.collision_radius;
        const matrix3& m = host->head.orientation;
        // Tried in the order front, right, left, back, one collision radius from the centre. With
        // the host at (10, 0, 5), radius 3, forward along z and right along x, the spots are (10,
        // 0, 8), (13, 0, 5), (7, 0, 5) and (10, 0, 2).
        const vector3 dirs[4] = {m.forward, m.right, {-m.right.x, -m.right.y, -m.right.z},
                                 {-m.forward.x, -m.forward.y, -m.forward.z}};
        bool found = false;
        for (const vector3& d : dirs) {
            const vector3 at = {host->head.position.x + r * d.x, host->head.position.y + r * d.y,
                                host->head.position.z + r * d.z};
            collide_hit hit{};
            hit.fraction = 1.0f;
            hit.object = OBJ_HANDLE_NONE;
            if (collide_object_with_pairs(&rider->head, &rider->head.position, &at, &hit, &host->head)) continue;
            // The first test may have written to the hit, so the fraction is reset before the
            // second one. A spot counts only if both find nothing.
            hit.fraction = 1.0f;
            if (collide_object_sweep(&rider->head.position, &at, &rider->head, &hit)) continue;
            spot = at;
            found = true;
            break;
        }
        if (!found) {
            if (entity_is_player(rider)) player_negative_beep();
            return false;
        }
    }
    // From here on the exit can no longer fail.
    host->entity_flags &= ~EF_OCCUPIED;
    entity_detach_rider(host, rider, true);
    rider->head.host = OBJ_HANDLE_NONE;
    // Drops the input the rider left on the vehicle, and the vehicle's gun is released below for
    // the same reason.
    host->buttons[1] = host->buttons[2] = 0;
    obj_set_position(&rider->head, &spot);
    release_gun(host);
    // Out of a turret or mech the rider keeps facing the way it faced, with the sign of the x view
    // angle turned round. Out of other vehicles the body is set upright on the world axes.
    if (entity_is_turret(host) || entity_is_mech(host)) {
        rider->head.orientation = host->head.orientation;
        rider->head.physics.orientation = host->head.orientation;
        rider->view_angles = {-host->view_angles.x, host->view_angles.y, host->view_angles.z};
    } else {
        matrix_identity(&rider->head.orientation);
        rider->head.physics.orientation = rider->head.orientation;
    }
    host->head.physics.rot_velocity = {0, 0, 0};
    // Needs the new position set above, as it drops the body from there to the floor.
    obj_snap_to_floor(&rider->head);
    return true;
}
