// The entity weapon inventory: 18 gun slots and the current gun, given, found, selected, freed,
// dropped as pickups, and the small queries about the gun in hand.
#include <cmath>

#include "player_weapons/player_rumble.h"
#include "core/fatal_error.h"
#include "core/matrix.h"
#include "core/random.h"
#include "core/vector.h"
#include "entities/ai.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "interface/hud.h"
#include "multiplayer/multi.h"
#include "objects/item.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon.h"
#include "objects/collide.h"
#include "world/collide.h"
#include "world/level_file.h"


namespace {

// Keeps the guns an entity carries in a row of slots, where a null slot is free and current_gun
// points at one of the guns in them. Giving a gun fills a free slot or adds rounds to a gun of the
// same type; dropping one may leave a pickup in the level and then frees the gun. Whoever frees a
// gun must also deal with current_gun, as it holds the same address. The pickup types in this
// table are turned into numbers once by entity_weapons_init, which must run before guns are
// dropped.
constexpr const char* LIGHT_PICKUPS[6] = {"wep_Pistol",        "wep_DualPistol",   "wep_MachinePistol",
                                          "wep_DualMachinePistol", "wep_AssaultRifle", "wep_OICW"};
// Stays -1 until the names are looked up, and light_pickup skips negative entries so that an
// unknown type can't match.
int32_t Light_pickup_types[6] = {-1, -1, -1, -1, -1, -1};

// The physics bit under which an entity drops nothing.
constexpr uint32_t PF_NO_GUN_DROP = 0x400000;

bool light_pickup(int32_t type)
{
    for (int32_t t : Light_pickup_types)
        if (t >= 0 && t == type) return true;
    return false;
}

}  // namespace

void entity_weapons_init()
{
    for (int32_t i = 0; i < 6; ++i) Light_pickup_types[i] = item_find_type(LIGHT_PICKUPS[i]);
}

// Null slots may lie between guns, so the search goes on past them.
gun* entity_find_weapon(entity* e, int32_t weapon_type)
{
    if (e == nullptr) return nullptr;
    for (gun* g : e->guns)
        if (g != nullptr && g->weapon_type == weapon_type) return g;
    return nullptr;
}

bool entity_has_weapon(const entity* e, int32_t weapon_type)
{
    return entity_find_weapon(const_cast<entity*>(e), weapon_type) != nullptr;
}

// An entity holds one gun of a type here: a second one just adds its rounds. With no free slot
// left the loop ends without a gun being added and the rounds are not kept.
void entity_give_weapon(entity* e, int32_t weapon_type, int32_t rounds, bool flag)
{
    if (e == nullptr) return;
    if (gun* g = entity_find_weapon(e, weapon_type)) {
        g->gun_add_rounds(rounds);
        return;
    }
    for (gun*& slot : e->guns) {
        if (slot != nullptr) continue;
        const entity_class* c = e->cls;
        gun* g = nullptr;
        // The class's weapon points are preferred, with -1 when it has no second one. Without
        // points a player's gun uses point 0, and an entity without an owner gets no gun, which
        // ends in the fatal error below.
        if (c != nullptr && c->weapon_point_count > 0) {
            const int32_t second = c->weapon_point_count >= 2 ? c->weapon_points[1] : -1;
            g = gun_alloc(weapon_type, e->head.handle, c->weapon_points[0], flag, second);
        } else if (e->owner != nullptr) {
            g = gun_alloc(weapon_type, e->head.handle, 0, flag, -1);
        }
        if (g == nullptr) fatal_error("Failed to allocate gun type: %d", weapon_type);
        slot = g;
        g->gun_add_rounds(rounds);
        if (e->owner != nullptr) g->display_flags |= 0x3;
        // With full stacks on, a new gun starts with its reserve filled on top of the rounds
        // given.
        if (multi_game_active() && multi_full_stacks()) {
            g->gun_add_reserve(g->gun_get_max_reserve());
            if (weapon_type == WT_OICW) e->ammo[AT_GRENADES] = 30;
            if (weapon_type == WT_SHOTGUN) e->ammo[AT_PHOSPHOR_SHELLS] = g->gun_get_alt_max_reserve();
        }
        // An open strip takes the new gun in, its choice staying on the same weapon type.
        if (e->owner != nullptr && e->owner->weapon_strip_open) hud_build_weapon_strip(e->owner, true);
        return;
    }
}

// When the type isn't carried, the gun in hand stays as it was and the result is false.
bool entity_select_weapon(entity* e, int32_t weapon_type)
{
    gun* g = entity_find_weapon(e, weapon_type);
    if (g == nullptr) return false;
    e->current_gun = g;
    return true;
}

void entity_free_weapon_type(entity* e, int32_t weapon_type)
{
    bool current_freed = false;
    for (gun*& g : e->guns) {
        if (g == nullptr || g->weapon_type != weapon_type) continue;
        // Noted before the gun is freed and the slot cleared, as the comparison is no longer
        // possible afterwards.
        if (g == e->current_gun) current_freed = true;
        gun_free(g);
        g = nullptr;
    }
    if (!current_freed) return;
    // The freed gun is no longer in hand, whether or not the default can replace it.
    e->current_gun = nullptr;
    // If the default gun is of the type just freed, the search finds nothing and the hand stays
    // empty.
    if (e->cls != nullptr) entity_select_weapon(e, e->cls->default_gun);
}

// Frees the gun and clears its slot but leaves current_gun alone, so the caller must set it anew
// at once, as entity_drop_weapon does.
void entity_remove_current_weapon(entity* e)
{
    for (gun*& g : e->guns)
        if (g != nullptr && g == e->current_gun) {
            gun_free(g);
            g = nullptr;
        }
}

void entity_stop_firing(entity* e)
{
    gun* g = e->current_gun;
    if (g == nullptr) return;
    // Both triggers, 0 and 1, are let go before the sounds stop.
    g->gun_fire_released(0);
    g->gun_fire_released(1);
    g->gun_stop_sounds();
}

void entity_free_weapons(entity* e)
{
    e->entity_flags &= ~EF_HOLSTERED;
    // Done while the gun still exists; the loop below frees it.
    if (e->current_gun != nullptr) e->current_gun->gun_stop_sounds();
    if (e->owner != nullptr) ffb_stop_entity(e->owner);
    for (gun*& g : e->guns) {
        if (g != nullptr) gun_free(g);
        g = nullptr;
    }
    e->current_gun = nullptr;
    if (player* p = e->owner) {
        // These may refer to guns freed above, so they are cleared along with the slots.
        p->queued_fp_gun = nullptr;
        p->incoming_fp_gun = nullptr;
    }
}

// The gun leaves the hand in every case. The tests decide just whether a pickup is left behind.
void entity_drop_weapon(entity* e, bool raise)
{
    gun* g = e->current_gun;
    // The turret test looks at the local player, not at e, so while that player is on a turret no
    // entity leaves a pickup.
    const bool allowed = g != nullptr && g->gun_class_has_flag(GUN_CLASS_DROPPABLE) &&
                         !(e->head.physics.flags & PF_NO_GUN_DROP) &&
                         !(Local_player_entity != nullptr && entity_is_on_turret(Local_player_entity)) &&
                         !(multi_game_active() && (e->entity_flags4 & EF4_MP_NO_GUN_DROP));
    if (allowed) {
        vector3 at;
        matrix3 orient;
        entity_get_prop_point(e, 0, &at, &orient);
        const int32_t type = g->gun_get_item_type();
        // When level_flag is set, the drop is limited to the item types listed in LIGHT_PICKUPS.
        if (type >= 0 && (!Level_state.level_flag || light_pickup(type))) {
            // Leaves between three quarters and a full clip: a clip of 30 with u = 0.8 gives 24
            // rounds. A clip of 1 would round down to 0, so at least one round is kept.
            const float u = rand_float(0.75f, 1.0f);
            int32_t rounds = int32_t(u * float(g->gun_get_clip_size()));
            if (rounds < 1) rounds = 1;
            const float height = e->cls != nullptr ? e->cls->box_max.y + e->cls->box_min.y : 1.8f;
            at.y = raise ? at.y + 0.5f : e->head.position.y;
            // Settle it on whatever lies below within the entity's height.
            collide_query q{};
            matrix_identity(&q.frame_orientation);
            q.start = at;
            q.movement = {0.0f, -height, 0.0f};
            q.radius = 0.1f;
            q.flags = collide_line_query_flags(0) | COLLIDE_IN_FRAME;
            collide_result r{};
            r.fraction = 1.0f;
            bool hit = false;
            // Just the static level geometry is searched. Without a hit the item stays at its
            // starting place with the orientation of the prop point.
            if (Level_state.static_solid != nullptr) {
                collide_sphere_level(Level_state.static_solid, &q, &r, true);
                hit = r.hit_count > 0;
            }
            if (hit) {
                at = r.hit_point;
                // Lays the item along the surface, facing the way the entity faces.
                matrix_from_forward_up(&orient, &e->head.orientation.forward, &r.normal);
                if (multi_game_active()) at.y += 0.7f;
            }
            if (item_object* item = item_create(type, "", rounds, e->head.handle, &at, &orient, -1, false, false)) {
                item->item_flags |= ITEM_DROPPED;
                if (hit) {
                    // The box is in world space: its lower extent is measured from the item's place.
                    const float out = item->head.position.y - item->head.physics.box_min.y;
                    // Moves the item out along the surface normal by the depth of its box: with
                    // the item at height 1.0 and the box bottom at 0.8, it rests 0.2 off the
                    // surface.
                    item->head.position = {at.x + r.normal.x * out, at.y + r.normal.y * out, at.z + r.normal.z * out};
                }
            }
        }
    }
    entity_remove_current_weapon(e);
    e->current_gun = nullptr;
}

bool entity_is_reloading(const entity* e)
{
    // Without a gun the entity's own flag answers; with one, either hand reloading is enough and
    // the flag is not looked at.
    if (e->current_gun == nullptr) return (e->entity_flags & EF_RELOADING) != 0;
    return e->current_gun->gun_get_state(0) == GUN_RELOADING || e->current_gun->gun_get_state(1) == GUN_RELOADING;
}

void entity_cancel_reload(entity* e)
{
    if (gun* g = e->current_gun)
        for (int32_t hand = 0; hand < 2; ++hand)
            if (g->gun_get_state(hand) == GUN_RELOADING) g->gun_set_state(GUN_IDLE, hand);
    // The flag is cleared even without a gun, since entity_is_reloading reads it in that case.
    e->entity_flags &= ~EF_RELOADING;
}

bool entity_gun_holstered(const entity* e)
{
    return e->current_gun != nullptr && e->current_gun->gun_get_state(0) == GUN_PUT_AWAY;
}

bool entity_gun_changing(const entity* e)
{
    return e->current_gun != nullptr && e->current_gun->gun_get_state(0) == GUN_DRAWING;
}

void entity_holster_gun(entity* e)
{
    if (e->current_gun != nullptr) e->current_gun->gun_holster();
}

void entity_draw_gun(entity* e)
{
    if (e->current_gun == nullptr) return;
    entity* host = entity_from_handle(e->head.host);
    // A living host keeps the gun put away; a dead or missing one does not.
    if (host != nullptr && !entity_is_dead(host)) return;
    e->current_gun->gun_draw();
}

void entity_set_weapon_ready(entity* e) { e->ai_flags |= AIF_WEAPON_READY; }
void entity_clear_weapon_ready(entity* e) { e->ai_flags &= ~AIF_WEAPON_READY; }

// The number of the class's weapon prop point whose tag the current gun was given (the first
// without a gun or a match).
int32_t entity_weapon_prop_point(const entity* e)
{
    const gun* g = e != nullptr ? e->current_gun : nullptr;
    if (g == nullptr || e->cls == nullptr) return 0;
    for (int32_t i = 0; i < e->cls->weapon_point_count; ++i)
        if (e->cls->weapon_points[i] == g->prop_point) return i;
    // Zero stands both for the first point and for no match, so the caller can't tell them apart.
    return 0;
}
