// Player events.
#include "gameplay/events/player_events.h"

#include "entities/entity.h"
#include "entities/movemode.h"
#include "gameplay/events/event_local.h"
#include "objects/physics.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"
#include "world/level_scripting.h"

namespace {

constexpr float DEGREE = 0.017453292f;

int32_t arg_i(const level_event_record* r, int32_t i) { return i < r->arg_count ? r->args[i].i : 0; }
float arg_f(const level_event_record* r, int32_t i) { return i < r->arg_count ? r->args[i].f : 0.0f; }

// A signed number of degrees in one 16-bit half of a packed word.
float half_degrees(int32_t word, bool high)
{
    const auto bits = static_cast<uint32_t>(word);
    return static_cast<float>(static_cast<int16_t>(high ? bits >> 16 : bits & 0xFFFFu)) * DEGREE;
}

}  // namespace

void attach_player_event::turn_on()
{
    const vehicle_entry entry = {Main_player, vehicle_uid, pitch_min, yaw_min, pitch_max, yaw_max,
                                 pitch_rate,  yaw_rate,    mount};
    player_enter_vehicle(&entry);
}

void attach_player_event::turn_off()
{
    player* p = Main_player;
    entity* e = p != nullptr ? player_get_entity(p) : nullptr;
    if (e == nullptr) return;
    entity_set_movemode(e, 1);
    p->flags &= ~PF_PLAYER_ON_TURRET;
    e->head.host = OBJ_HANDLE_NONE;
    if (p->vehicle_use.gun_type >= 0) {
        if (gun* g = e->current_gun) {
            g->gun_fire_released(0);
            g->gun_fire_released(1);
        }
        player_select_weapon(p, p->vehicle_use.gun_type, true, true, true, false);
        for (gun*& g : e->guns) {
            if (g == nullptr || g->weapon_type != WT_FP_TURRET) continue;
            if (e->current_gun == g) e->current_gun = nullptr;
            gun_free(g);
            g = nullptr;
        }
    }
    obj_snap_to_floor(&e->head);
    p->vehicle_use.turret_kind = 0;
}

event_base* player_event_new(int32_t type)
{
    return type == EVENT_ATTACH_PLAYER ? event_make<attach_player_event>() : nullptr;
}

void player_event_fill(event_base* e, const level_event_record* r)
{
    if (e->type != EVENT_ATTACH_PLAYER) return;
    auto* a = static_cast<attach_player_event*>(e);
    const int32_t int1 = arg_i(r, 0), int2 = arg_i(r, 1);
    a->pitch_min = half_degrees(int1, false);
    a->yaw_min = half_degrees(int2, false);
    a->pitch_max = half_degrees(int1, true);
    a->yaw_max = half_degrees(int2, true);
    a->vehicle_uid = arg_i(r, 2);
    a->pitch_rate = arg_f(r, 3) * 30.0f;
    a->yaw_rate = arg_f(r, 4) * 30.0f;
    a->mount = static_cast<int32_t>(arg_f(r, 5));
}
