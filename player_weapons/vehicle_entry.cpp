// Taking the controls of a mounted weapon, the turret clutter of the vehicle gun a player mans,
// and the draw of that turret when the world pass left it out.
#include <cmath>

#include "entities/entity.h"
#include "objects/clutter.h"
#include "objects/mover.h"
#include "objects/object_pool.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/gun.h"
#include "player_weapons/heli_turret.h"
#include "player_weapons/player.h"
#include "player_weapons/tank_weapon.h"
#include "player_weapons/weapon_core.h"

namespace {

// Indexed by turret_kind. Slot 0 has no weapon, and player_enter_vehicle checks the range 1 to 3
// before it reads the table.
constexpr int32_t KIND_WEAPON[4] = {-1, WT_HELICOPTER_TURRET, WT_TANK, WT_FP_TURRET};

// The helicopter's starting aim: the orientation of the mover carrying the hull; 0, 0 without
// a hull or a mover.
void aim_from_hull_mover(player* p, object_handle hull_handle)
{
    // Two steps lead to the mover: the hull by its handle, then the object that hosts the hull. If
    // either fails, the aim stays as the caller set it.
    const game_object* hull = obj_from_handle(hull_handle);
    const game_object* mover = hull != nullptr ? obj_from_handle(hull->host) : nullptr;
    if (mover == nullptr || mover->type != OBJ_MOVER) return;
    float pitch = 0.0f, bank = 0.0f, heading = 0.0f;
    matrix_get_angles(&mover->orientation, &pitch, &bank, &heading);
    p->turret_pitch = pitch;
    // The yaw runs against the heading, and vehicle_gun_aim_view negates it again: a heading of
    // 0.5 gives yaw -0.5 and a view heading of 0.5.
    p->turret_yaw = -heading;
}

}  // namespace

// Bit 0 of the flags of the mover carrying what the player's entity rides.
bool player_host_mover_flag(player* p)
{
    const entity* e = player_get_entity(p);
    // The chain is entity, ridden object, then that object's own host; a break anywhere in it
    // gives false.
    const game_object* ridden = e != nullptr ? obj_from_handle(e->head.host) : nullptr;
    const mover_object* mover = ridden != nullptr ? mover_from_handle(ridden->host) : nullptr;
    return mover != nullptr && (mover->mover_flags & 0x1u) != 0;
}

// Seats the player first, then sets the turret limits, and only then gives and selects the weapon,
// whose hull is attached last because that needs the selected gun.
void player_enter_vehicle(const vehicle_entry* v)
{
    player* p = v != nullptr ? v->p : nullptr;
    entity* e = p != nullptr ? player_get_entity(p) : nullptr;
    game_object* vehicle = v != nullptr ? obj_find_by_uid(v->vehicle_uid) : nullptr;
    // Nothing has been changed up to here, so an entry with a missing player or vehicle has no
    // effect.
    if (e == nullptr || vehicle == nullptr) return;
    obj_hide(vehicle);
    e->head.host = vehicle->handle;
    e->head.host_tag = -1;
    // Zero offset and identity orientation put the rider exactly in the vehicle's own frame.
    e->head.host_offset_position = {0, 0, 0};
    matrix_identity(&e->head.host_offset_orientation);
    p->turret_pitch_min = v->pitch_min;
    p->turret_yaw_min = v->yaw_min;
    p->turret_pitch_max = v->pitch_max;
    p->turret_yaw_max = v->yaw_max;
    p->turret_pitch_rate = v->pitch_rate;
    // Stored negated because the turret yaw turns against the look input: a rate of 2 becomes -2.
    p->turret_yaw_rate = -v->yaw_rate;
    p->flags |= PF_PLAYER_ON_TURRET;
    p->turret_pitch = p->turret_yaw = 0.0f;
    // Read before player_select_weapon replaces it. Both the remembered weapon type and the
    // release of the triggers below need the gun held on entry.
    gun* current = e->current_gun;
    p->vehicle_use.gun_type =
        current != nullptr && current->gun_class_has_flag(GUN_CLASS_PERSONAL) ? current->weapon_type : -1;
    p->vehicle_use.turret_kind = v->turret_kind;
    const int32_t type = v->turret_kind >= 1 && v->turret_kind <= 3 ? KIND_WEAPON[v->turret_kind] : -1;
    if (type >= 0) {
        bool held = false;
        // Whether the weapon was already carried decides two things: rounds are given only with a
        // new gun, and only a new helicopter turret takes its aim from the mover. Otherwise the
        // aim stays at 0, 0.
        for (gun* g : e->guns) held = held || (g != nullptr && g->weapon_type == type);
        if (!held) player_give_gun(p, type, 10000, 0);
        if (v->turret_kind == 3 && current != nullptr) {
            // Both triggers are let go and the sounds stopped before the switch, so the old gun
            // does not go on firing or sounding behind the turret.
            current->gun_fire_released(0);
            current->gun_fire_released(1);
            current->gun_stop_sounds();
        }
        player_select_weapon(p, type, true, true, true, false);
        gun* g = e->current_gun;
        // The selection may not have taken effect, and the casts to a turret type are valid only
        // when the weapon type matches.
        if (g != nullptr && g->weapon_type == type) {
            if (v->turret_kind == 1) {
                helicopter_turret_attach_hull(g, p->vehicle_gun_param);
                if (!held) aim_from_hull_mover(p, static_cast<helicopter_turret_gun*>(g)->hull_handle);
            } else if (v->turret_kind == 2) {
                tank_attach_hull(g, p->vehicle_gun_param, v->pitch_min);
            }
        }
    }
    if (p == Main_player) p->weapon_strip_open = 0;
    player_night_vision_off(p);
}

void player_release_vehicle_fp_models(player* p)
{
    const entity* e = p != nullptr ? player_get_entity(p) : nullptr;
    if (e != nullptr) gun_fp_release_models(e->current_gun);
}

int32_t player_get_vehicle_turret(player* p)
{
    const entity* e = p != nullptr ? player_get_entity(p) : nullptr;
    const gun* g = e != nullptr ? e->current_gun : nullptr;
    if (g == nullptr) return -1;
    // Only the tank and the helicopter turret carry a hull handle; the first-person turret gives
    // -1 like any other gun.
    if (g->weapon_type == WT_TANK) return static_cast<const tank_gun*>(g)->hull_handle;
    if (g->weapon_type == WT_HELICOPTER_TURRET) return static_cast<const helicopter_turret_gun*>(g)->hull_handle;
    return -1;
}

void player_render_turret_model(player* p)
{
    clutter_object* turret = clutter_from_handle(player_get_vehicle_turret(p));
    // A turret already queued this frame would be drawn twice, and a hidden one must stay unseen.
    if (turret == nullptr || (turret->head.frame_state & OBJ_FRAME_QUEUED) || (turret->head.flags & OF_HIDDEN)) return;
    clutter_draw(turret);
}
