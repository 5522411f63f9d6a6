// Which gun is current, the switch from one to the next, the number keys and the best weapon.
#include "interface/hud.h"
#include "entities/entity.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"

namespace {

// The usual path is idle, holstering while the old gun is lowered, loading until the new gun's
// models are ready, then drawing. A gun dropped or holstered at once goes straight to loading.
constexpr int32_t SWITCH_IDLE = 0, SWITCH_HOLSTERING = 1, SWITCH_LOADING = 2, SWITCH_DRAWING = 3;

// Null both for a null player and when the handle finds no entity; callers in this file stop on
// that.
entity* body(const player* p) { return p != nullptr ? entity_from_handle(p->entity_handle) : nullptr; }
gun* held(entity* e, int32_t type)
{
    for (gun* g : e->guns)
        if (g != nullptr && g->weapon_type == type) return g;
    return nullptr;
}
bool hand_busy(const gun* g, int32_t hand)
{
    // Idle and put away both count as free; any other state, firing or reloading for instance,
    // makes the hand busy.
    const int32_t s = g->gun_get_state(hand);
    return s != GUN_IDLE && s != GUN_PUT_AWAY;
}
// Puts the current gun away without its holster animation. The caller must make sure there is one.
// Clearing current_gun lets player_switch_progress go on without waiting for a gun to be lowered.
void drop_current(entity* e, player* p)
{
    gun* g = e->current_gun;
    g->gun_stop_sounds();
    gun_fp_release_models(g);
    g->gun_set_state(GUN_PUT_AWAY, 0);
    g->gun_set_state(GUN_PUT_AWAY, 1);
    e->current_gun = nullptr;
    p->switch_state = SWITCH_LOADING;
}

// The ammo counter's box shrinks away from the old gun (state 1) and grows to the new one (3).
void box_change(player* p, int32_t state, int32_t from, int32_t to)
{
    p->hud_ammo.box_state = state;
    p->hud_ammo.from_type = from;
    p->hud_ammo.to_type = to;
    timestamp_invalidate(p->hud_ammo.timer);
}

}  // namespace

// Starts a switch. With load_now the new gun is loaded and drawn within this call; otherwise it is
// stored as incoming_fp_gun and player_switch_progress finishes the job over later calls. True
// therefore does not mean that the gun is already in hand. False means no entity, a gun that is
// not held, or a check that refused.
bool player_select_weapon(player* p, int32_t type, bool holster_now, bool skip_checks, bool load_now,
                          bool may_cancel_reload)
{
    entity* e = body(p);
    if (e == nullptr) return false;
    if (gun_weapon_type(e->current_gun) == type && p->incoming_fp_gun == nullptr) return true;
    gun* next = held(e, type);
    if (next == nullptr) return false;
    if (p->incoming_fp_gun != nullptr) {
        if (p->incoming_fp_gun->weapon_type == type) return true;
        // A switch is already under way, so the new choice waits in a single slot, where a later
        // choice replaces an earlier one.
        if (!load_now) {
            p->queued_fp_gun = next;
            return true;
        }
        gun_fp_unload(p->incoming_fp_gun);
        p->incoming_fp_gun = nullptr;
    }
    gun* current = e->current_gun;
    const int32_t from = gun_weapon_type(current);
    if (!skip_checks) {
        if (current != nullptr && current->gun_get_state(0) == GUN_RELOADING) {
            if (!may_cancel_reload) return false;
            // Going idle here keeps hand_busy from seeing a reload further down, so the gun can
            // still be lowered normally.
            current->gun_set_state(GUN_IDLE, 0);
        }
        if (entity_weapon_holstered(e) || entity_is_in_vehicle(e) || entity_is_on_turret(e)) return false;
    }
    if (current != nullptr) {
        box_change(p, 1, from, type);
        if (holster_now) {
            gun_fp_release_models(current);
            current->gun_set_state(GUN_PUT_AWAY, 0);
            p->switch_state = SWITCH_LOADING;
        } else {
            // Triggers are released before the hands are tested, so a gun that was firing gets a
            // chance to come to rest.
            for (int32_t t = 0; t < 2; ++t)
                if (current->gun_is_firing(t)) current->gun_fire_released(t);
            // A gun with a busy hand cannot play its holster animation and is dropped at once.
            if (hand_busy(current, 0) || hand_busy(current, 1)) {
                drop_current(e, p);
            } else {
                current->gun_holster();
                p->switch_state = SWITCH_HOLSTERING;
            }
        }
    }
    if (load_now) {
        gun_fp_create_models_preloaded(next, &p->fp_memory);
        entity_select_weapon(e, type);
        next->gun_draw();
        player_arm_animation(p);
        box_change(p, 3, from, type);
        p->switch_state = SWITCH_IDLE;
        return true;
    }
    if (fpgun_type_ready(type)) {
        p->incoming_fp_gun = next;
        p->switch_type = type;
        if (current != nullptr) {
            timestamp_invalidate(p->switch_time);
            p->switch_from_type = current->weapon_type;
            p->switch_to_type = type;
        }
    }
    return true;
}

// Advances a pending switch and must be called repeatedly until incoming_fp_gun is null. Each call
// returns early while the old gun is still being lowered or the new one is still loading.
void player_switch_progress(player* p)
{
    if (p == nullptr || p->incoming_fp_gun == nullptr) return;
    entity* e = body(p);
    if (e == nullptr) return;
    p->incoming_fp_gun->gun_process();
    gun* current = e->current_gun;
    // Hand 0 alone decides when the old gun is down.
    if (current != nullptr && current->gun_get_state(0) != GUN_PUT_AWAY) return;
    if (current != nullptr) {
        gun_fp_release_models(current);
        current->gun_stop_sounds();
        e->current_gun = nullptr;
    }
    p->switch_state = SWITCH_LOADING;
    timestamp_invalidate(p->switch_time);
    if (!fpgun_gun_ready(p->incoming_fp_gun)) return;
    // A choice made during the switch takes over only once the incoming gun has finished loading.
    // With a shotgun incoming and a sniper rifle queued, the shotgun's stream is released, the
    // rifle becomes the incoming gun, and later calls wait for it in turn.
    if (p->queued_fp_gun != nullptr) {
        const int32_t from = p->incoming_fp_gun->weapon_type;
        fpgun_release_stream(p->incoming_fp_gun);
        p->incoming_fp_gun = p->queued_fp_gun;
        p->queued_fp_gun = nullptr;
        if (fpgun_type_ready(p->incoming_fp_gun->weapon_type)) {
            p->switch_type = p->incoming_fp_gun->weapon_type;
            timestamp_invalidate(p->switch_time);
            p->switch_from_type = from;
            p->switch_to_type = p->switch_type;
        }
        return;
    }
    gun* next = p->incoming_fp_gun;
    entity_select_weapon(e, next->weapon_type);
    fpgun_create_models_now(&p->fp_memory, next, next);
    p->incoming_fp_gun = nullptr;
    next->gun_draw();
    // The old type is passed on only if the box was still in its shrinking state; otherwise -1
    // stands for no old gun.
    box_change(p, 3, p->hud_ammo.box_state == 1 ? p->hud_ammo.from_type : -1, next->weapon_type);
    p->switch_state = SWITCH_DRAWING;
}

// Closes the weapon strip even when nothing is selected. Unlike the number keys, a choice made
// here may cancel a reload.
bool player_select_gun(player* p, gun* g)
{
    if (p == nullptr) return false;
    p->weapon_strip_open = 0;
    entity* e = body(p);
    if (g == nullptr || e == nullptr || g == e->current_gun) return false;
    return player_select_weapon(p, g->weapon_type, false, false, false, true);
}

// Both triggers are released first, so a held fire button does not keep the gun firing behind the
// open strip.
void player_open_weapon_strip(player* p)
{
    entity* e = body(p);
    if (e == nullptr) return;
    p->weapon_strip_open = 1;
    if (e->current_gun != nullptr) {
        e->current_gun->gun_fire_released(0);
        e->current_gun->gun_fire_released(1);
    }
    hud_build_weapon_strip(p, false);
}

bool player_select_weapon_by_number(player* p, int32_t action)
{
    entity* e = body(p);
    if (e == nullptr) return false;
    // The paired keys: {single, dual}; the dual is the first choice when held.
    static const int32_t pairs[][3] = {{27, WT_GLOCK, WT_GLOCK_DUAL}, {28, WT_MP, WT_MP_DUAL}, {40, WT_NANO_MP, WT_NANO_MP_DUAL}};
    static const int32_t singles[][2] = {{29, WT_SILENCED_SMG}, {30, WT_SHOTGUN},         {31, WT_ASSAULT},
                                         {32, WT_SNIPER_RIFLE},  {33, WT_GRENADE_LAUNCHER}, {34, WT_OICW},
                                         {35, WT_NEEDLE_GUN},    {36, WT_RAILGUN},          {37, WT_HMG},
                                         {38, WT_STINGER},       {39, WT_ANTI_PERSONNEL}};
    const int32_t current = gun_weapon_type(e->current_gun);
    for (const auto& pair : pairs) {
        if (pair[0] != action) continue;
        // Pressing the key of the pair in hand swaps single and dual. It reports the key as
        // handled even if the other version is not held and the gun stays as it is.
        if (current == pair[1] || current == pair[2]) {
            player_select_weapon(p, current == pair[1] ? pair[2] : pair[1], false, false, false, false);
            return true;
        }
        // With neither in hand, action 27 picks the dual glocks if they are held, else the single
        // one.
        return player_select_weapon(p, held(e, pair[2]) != nullptr ? pair[2] : pair[1], false, false, false, false);
    }
    for (const auto& single : singles)
        if (single[0] == action) return player_select_weapon(p, single[1], false, false, false, false);
    return false;
}

// Walks the player's own order and returns the first held gun with ammunition. If explosives are
// to be avoided, splash guns are set aside and used only when nothing else has ammunition. With no
// candidate the answer is the glock, held or not; -1 means the player has no entity.
int32_t player_find_best_weapon(player* p)
{
    entity* e = body(p);
    if (e == nullptr) return -1;
    if (e->current_gun != nullptr) e->current_gun->gun_sync_twin_clip(false);
    const bool avoid = p->settings.options[PLAYER_OPTION_AVOID_EXPLOSIVES] != 0;
    int32_t fallback = -1;
    for (int32_t type : p->settings.weapon_order) {
        const gun* g = weapon_type_valid(type) ? held(e, type) : nullptr;
        if (g == nullptr || g->gun_get_total_ammo() <= 0) continue;
        if (avoid && g->gun_class_has_flag(GUN_CLASS_SPLASH)) {
            fallback = type;
            continue;
        }
        return type;
    }
    return fallback >= 0 ? fallback : WT_GLOCK;
}

bool player_select_best_weapon(player* p)
{
    const int32_t best = player_find_best_weapon(p);
    return best >= 0 && player_select_weapon(p, best, false, false, false, false);
}

// Holsters and loads within the one call, so the new gun is up without passing through
// player_switch_progress. A reload in progress is not cancelled and blocks the switch.
void player_auto_switch_weapon(player* p)
{
    entity* e = body(p);
    if (e == nullptr || e->current_gun == nullptr || !p->settings.options[PLAYER_OPTION_AUTO_SWITCH]) return;
    player_select_weapon(p, player_find_best_weapon(p), true, false, true, false);
}
