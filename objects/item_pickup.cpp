// The pickup handlers by item class (ammunition, weapons, health kits, grenade boxes, powerups,
// flags, the bag, mines) and the use handlers the inventory calls.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/localize.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "interface/hud.h"
#include "multiplayer/multi.h"
#include "objects/item.h"
#include "player_weapons/grenade.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "player_weapons/weapon_core.h"

namespace {

// Applies the effect of picking up or using an item to an entity. Pickup handlers resolve their
// handles afresh and answer -1 to refuse or 0 when the item is taken, except the flag, bag and
// mine handlers, which answer -1 even after acting. Use handlers answer 1 for success and 0 for
// failure. item_pickup_default passes weapons and ammunition on to their own handlers, and a
// weapon already held is turned into ammunition. An entity with an owner is a player and is
// refused when full in places where one without an owner is not.
constexpr float SUPERHEALTH_CAP = 200.0f;
constexpr float SUPERHEALTH_GAIN = 100.0f;
constexpr int32_t BOX_GRENADES = 5;

// What every handler refuses: a gone entity, a rider, or a vehicle itself.
entity* able(object_handle handle)
{
    entity* e = entity_from_handle(handle);
    if (e == nullptr || entity_is_in_vehicle(e) || entity_is_vehicle(e)) return nullptr;
    return e;
}

// Compares without regard to case and answers false for a null item or type, so a handler that has
// not checked the type can still call it.
bool is_class(const item_object* item, const char* name)
{
    return item != nullptr && item->type != nullptr && strcasecmp(item->type->class_name, name) == 0;
}

// A fixed text of strings.tbl, or its English fallback while the table is shorter.
void message(entity* e, const char* text)
{
    // An entity without an owner gets neither the hook call nor the HUD line.
    if (e->owner == nullptr) return;
    if (Item_hooks.message != nullptr) Item_hooks.message(e->head.handle, text);
    hud_add_message(text, e->owner, 0, 0, nullptr);
}

bool bag_carrier_refused(entity* e) { return multi_bag_carrier_blocks_pickup(e->head.handle); }

// Held above the maximum counts as no room: a maximum of 90 with 100 held gives 0, not -10.
int32_t room(int32_t max, int32_t held) { return max > held ? max - held : 0; }

gun* held_gun(entity* e, int32_t weapon_type)
{
    for (gun* g : e->guns)
        if (g != nullptr && g->weapon_type == weapon_type) return g;
    return nullptr;
}

// Both reserves must be full, so a gun that lacks just alternate ammunition still accepts a
// pickup. A reserve with a maximum of 0 counts as full.
bool reserves_full(const gun* g)
{
    return g->gun_get_reserve() >= g->gun_get_max_reserve() && g->gun_get_alt_reserve() >= g->gun_get_alt_max_reserve();
}

// Where the gun of the type ranks in the player's preference list; past the end when absent.
int32_t rank(const player* p, int32_t weapon_type)
{
    // A lower rank means more preferred, and an absent weapon ranks behind each listed one.
    for (int32_t i = 0; i < PLAYER_WEAPON_ORDER_SIZE; ++i)
        if (p->settings.weapon_order[i] == weapon_type) return i;
    return PLAYER_WEAPON_ORDER_SIZE;
}

// Decides whether the gun just received goes into the hands. It must run after the gun has been
// given, because it looks the gun up among those held.
void select_new_gun(entity* e, int32_t weapon_type)
{
    gun* g = held_gun(e, weapon_type);
    player* p = e->owner;
    // With nothing in the hands the new gun is selected whatever the player's options say.
    if (e->current_gun == nullptr) {
        if (p != nullptr) player_select_weapon(p, weapon_type, false, false, false, false);
        else entity_select_weapon(e, weapon_type);
    } else if (p != nullptr && p->settings.options[PLAYER_OPTION_AUTO_SWITCH] && g != nullptr) {
        // Splash weapons are not switched to automatically when the player has chosen to avoid
        // explosives.
        const bool splash_refused = g->gun_class_has_flag(GUN_CLASS_SPLASH) &&
                                    p->settings.options[PLAYER_OPTION_AVOID_EXPLOSIVES];
        const gun* current = e->current_gun;
        // The current gun stays if it ranks earlier and has any ammunition. At rank 2 against a
        // new gun at rank 5 it is kept while loaded, but gives way once both ammunition totals are
        // 0.
        const bool current_first = rank(p, current->weapon_type) < rank(p, weapon_type) &&
                                   (current->gun_get_total_ammo() > 0 || current->gun_get_alt_total_ammo() > 0);
        if (!splash_refused && !current_first) player_select_weapon(p, weapon_type, false, false, false, false);
    }
    bot_choose_weapon(e);
}

}  // namespace

int32_t item_pickup_default(object_handle entity_handle, object_handle item_handle, int32_t count)
{
    entity* e = able(entity_handle);
    item_object* item = item_from_handle(item_handle);
    if (e == nullptr || item == nullptr || item->type == nullptr || bag_carrier_refused(e)) return -1;
    const item_type* t = item->type;
    // The inventory comes first, so a refused entry stops the pickup before any gun or ammunition
    // is given. One unit is added, whatever count says.
    if (t->flags & ITEM_TYPE_INVENTORY) {
        if (e->owner == nullptr || !player_add_item(e->owner, item->type_index, 1, false)) return -1;
    }
    // The weapon test comes before the ammunition test, so a type that has both is handled as a
    // weapon.
    if (t->weapon_type >= 0) return item_pickup_weapon(entity_handle, item_handle, count);
    if (t->ammo_type >= 0) return item_pickup_ammo(entity_handle, item_handle, count);
    item_show_pickup_message(item, entity_handle, count);
    return 0;
}

// The first held gun that uses this ammunition, in either fire mode, takes the whole pickup; later
// guns are not looked at.
int32_t item_pickup_ammo(object_handle entity_handle, object_handle item_handle, int32_t count)
{
    entity* e = able(entity_handle);
    item_object* item = item_from_handle(item_handle);
    if (e == nullptr || item == nullptr || item->type == nullptr) return -1;
    const int32_t ammo = item->type->ammo_type;
    for (gun* g : e->guns) {
        if (g == nullptr) continue;
        // When both fire modes use the same ammunition, the primary reserve is the one filled.
        const bool primary = g->gun_get_ammo_type() == ammo;
        if (!primary && g->gun_get_alt_ammo_type() != ammo) continue;
        const int32_t held = primary ? g->gun_get_reserve() : g->gun_get_alt_reserve();
        const int32_t max = primary ? g->gun_get_max_reserve() : g->gun_get_alt_max_reserve();
        // A player with a full reserve leaves the item. An entity without an owner still takes it,
        // with 0 added.
        if (e->owner != nullptr && held >= max) return -1;
        // With a maximum of 120 and 100 held, a count of 30 adds 20. The message shows the amount
        // added, not the count offered.
        int32_t added = count < room(max, held) ? count : room(max, held);
        // A negative count would otherwise take ammunition away.
        if (added < 0) added = 0;
        if (primary) g->gun_add_reserve(added);
        else g->gun_add_alt_reserve(added);
        item_show_pickup_message(item, entity_handle, added);
        return 0;
    }
    return -1;
}

// Gives a new gun, upgrades a single gun to a pair, or turns a gun already held into ammunition.
int32_t item_pickup_weapon(object_handle entity_handle, object_handle item_handle, int32_t count)
{
    entity* e = able(entity_handle);
    item_object* item = item_from_handle(item_handle);
    if (e == nullptr || item == nullptr || item->type == nullptr) return -1;
    int32_t type = item->type->weapon_type;
    // A second pistol makes a pair.
    static const int32_t pairs[3][2] = {{WT_GLOCK, WT_GLOCK_DUAL}, {WT_MP, WT_MP_DUAL}, {WT_NANO_MP, WT_NANO_MP_DUAL}};
    // Stays -1 unless the result is a pair; then it names the single gun that must be held
    // alongside it.
    int32_t single = -1;
    // Picking up a WT_GLOCK with one in hand changes type to WT_GLOCK_DUAL. If the pair is held as
    // well, type stays WT_GLOCK and the pickup becomes ammunition.
    for (const auto& pair : pairs)
        if (type == pair[0] && held_gun(e, pair[0]) != nullptr && held_gun(e, pair[1]) == nullptr) {
            type = pair[1];
            single = pair[0];
        }
    // Also covers an item that is itself a pair, which the loop above does not touch.
    for (const auto& pair : pairs)
        if (type == pair[1]) single = pair[0];
    // A held gun gains up to one clip for each reserve; count plays no part on this path.
    if (gun* g = held_gun(e, type)) {
        if (e->owner != nullptr && reserves_full(g)) return -1;
        const int32_t clip = g->gun_get_clip_size();
        // The shotgun's alternate share is half its clip, so a clip of 8 gives 4.
        const int32_t alt_clip = type == WT_SHOTGUN ? clip / 2 : g->gun_get_alt_clip_size();
        // Limited to the room left: a clip of 30 with 12 free adds 12.
        const int32_t added = clip < room(g->gun_get_max_reserve(), g->gun_get_reserve())
                                  ? clip
                                  : room(g->gun_get_max_reserve(), g->gun_get_reserve());
        const int32_t alt_added = alt_clip < room(g->gun_get_alt_max_reserve(), g->gun_get_alt_reserve())
                                      ? alt_clip
                                      : room(g->gun_get_alt_max_reserve(), g->gun_get_alt_reserve());
        if (added > 0) g->gun_add_reserve(added);
        if (alt_added > 0) g->gun_add_alt_reserve(alt_added);
        // Looks for the item of the gun's own ammunition, then the weapon's item, then the item of
        // ammunition type 0.
        int32_t shown = item_type_for_ammo(g->gun_get_ammo_type());
        if (shown < 0) shown = item_type_for_weapon(type);
        if (shown < 0) shown = item_type_for_ammo(0);
        // The message takes the text of the ammunition item; none at all shows nothing.
        if (shown >= 0) {
            // The type is swapped on a local copy, so the item in the world keeps its own type.
            item_object view = *item;
            view.type = &Item_types[shown];
            item_show_pickup_message(&view, entity_handle, added);
        }
        return 0;
    }
    entity_give_weapon(e, type, count, Multiplayer_active != 0);
    // A pair picked up without its single gun brings that gun too, with a count of 0.
    if (single >= 0 && held_gun(e, single) == nullptr) entity_give_weapon(e, single, 0, true);
    select_new_gun(e, type);
    return 0;
}

// In multiplayer the kit heals on the spot. Elsewhere it goes into the inventory, and is used at
// once when the inventory does not take it.
int32_t item_pickup_health_kit(object_handle entity_handle, object_handle item_handle, int32_t count)
{
    entity* e = able(entity_handle);
    item_object* item = item_from_handle(item_handle);
    if (e == nullptr || item == nullptr) return -1;
    const float max = entity_max_life(e);
    if (Multiplayer_active) {
        // A player at full life leaves the kit. A living entity without an owner takes it even
        // then, and the clamp below holds its life at the maximum.
        if (entity_is_dead(e) || (e->owner != nullptr && e->head.life >= max)) return -1;
        float life = e->head.life + Game_table.health_kit_multi_life;
        // With 90 life, a maximum of 100 and a kit worth 25, the sum of 115 is cut to 100.
        e->head.life = life < 0.0f ? 0.0f : life > max ? max : life;
        item_show_pickup_message(item, entity_handle, count);
        return 0;
    }
    if (e->owner != nullptr && player_add_item(e->owner, item->type_index, 1, false)) {
        item_show_pickup_message(item, entity_handle, count);
        return 0;
    }
    // The kit could not be stored and there is nothing to heal, so it stays where it is.
    if (e->head.life >= max) return -1;
    if (e->owner != nullptr) player_add_screen_flash(e->owner, 180, 180, 180, 128);
    message(e, lang_text_or(ITEM_TEXT_HEALTH_KIT_USED, "Health Kit Used"));
    e->head.life = max;
    return 0;
}

int32_t item_pickup_grenade_box(object_handle entity_handle, object_handle item_handle, int32_t count)
{
    entity* e = able(entity_handle);
    item_object* item = item_from_handle(item_handle);
    if (e == nullptr || item == nullptr || item->type == nullptr || bag_carrier_refused(e)) return -1;
    // With reduced gore or German text the incendiary box hands out fragmentation grenades
    // instead.
    const bool gore_off = Reduced_gore || lang_current() == LANG_GERMAN;
    static const struct {
        const char* box;
        const char* grenade;
        int32_t kind;
    } boxes[] = {{"box_SatchelCharge", "inven_SatchelCharge", 0},
                 {"box_FragGrenade", "inven_FragGrenade", 1},
                 {"box_Incd_Grenade", "inven_IncinGrenade", 2},
                 {"box_EMP_Grenade", "inven_EMP_Grenade", 3}};
    for (const auto& b : boxes) {
        if (!is_class(item, b.box)) continue;
        const bool incendiary = b.kind == 2 && gore_off;
        if (e->owner != nullptr) {
            const int32_t grenade = item_find_type(incendiary ? "inven_FragGrenade" : b.grenade);
            // The box stays in place when the inventory does not accept the grenades.
            if (!player_add_item(e->owner, grenade, BOX_GRENADES, false)) return -1;
            item_show_pickup_message(item, entity_handle, count);
        } else if (Multiplayer_active) {
            // An entity without an owner has no inventory to fill, so its grenade kind is set
            // instead.
            entity_set_grenade_kind(e, incendiary ? 1 : b.kind);
        }
        return 0;
    }
    return -1;
}

// Matches the item's class against the table below; a class not listed there is refused.
int32_t item_pickup_powerup(object_handle entity_handle, object_handle item_handle, int32_t)
{
    entity* e = able(entity_handle);
    item_object* item = item_from_handle(item_handle);
    if (e == nullptr || item == nullptr || arena_in_intermission()) return -1;
    static const struct {
        const char* name;
        int32_t powerup;
        int32_t text_id;
        const char* text;
    } powerups[] = {{"powerup_Invulnerability", 2, 371, "Invulnerability!!"},
                    {"powerup_DamageAmp", 1, 372, "Damage Amplifier!!"},
                    {"powerup_Leech", 0, 373, "Leech!!"},
                    {"powerup_Superhealth", -1, 374, "Superhealth!!"},
                    {"powerup_SlowMo", 3, 375, "SlowMo!!"}};
    for (const auto& pu : powerups) {
        if (!is_class(item, pu.name)) continue;
        // The value -1 marks the entry that raises life directly instead of starting a numbered
        // powerup.
        if (pu.powerup < 0) {
            if (e->head.life >= SUPERHEALTH_CAP) return -1;
            // The cap replaces the entity's normal maximum: 80 life becomes 180, 150 becomes 200,
            // and at 200 the item is refused.
            const float life = e->head.life + SUPERHEALTH_GAIN;
            e->head.life = life > SUPERHEALTH_CAP ? SUPERHEALTH_CAP : life;
        } else {
            entity_start_powerup(e, pu.powerup);
        }
        message(e, lang_text_or(pu.text_id, pu.text));
        // Superhealth has no powerup number, so its sound is asked for as number 4.
        const int32_t sound = multi_powerup_sound(pu.powerup < 0 ? 4 : pu.powerup);
        // Players hear the sound without a position, and powerup 3 plays that way whoever takes
        // it. For other entities it comes from where they stand.
        if (e->owner != nullptr || pu.powerup == 3) foley_play(sound);
        else foley_play_on_object(sound, &e->head.position, true);
        return 0;
    }
    return -1;
}

// The multiplayer code decides what happens to the flag, so -1 here does not mean that nothing
// happened. The last argument is 1 for the blue flag and 0 for any other class.
int32_t item_pickup_flag(object_handle entity_handle, object_handle item_handle, int32_t)
{
    entity* e = able(entity_handle);
    item_object* item = item_from_handle(item_handle);
    if (e != nullptr && item != nullptr && Multiplayer_active)
        multi_pickup_carried_item(e->head.handle, item_handle, is_class(item, "powerup_FlagBlue") ? 1 : 0);
    return -1;
}

// Works like the flag handler, with the last argument fixed at 1, and also answers -1 after
// acting.
int32_t item_pickup_bag(object_handle entity_handle, object_handle item_handle, int32_t)
{
    entity* e = able(entity_handle);
    if (e != nullptr && Multiplayer_active) multi_pickup_carried_item(e->head.handle, item_handle, 1);
    return -1;
}

// Creates a projectile at the entity's position and explodes it in the same call, so the blast is
// centred on whoever touched the mine.
int32_t item_pickup_homing_mine(object_handle entity_handle, object_handle item_handle, int32_t)
{
    entity* e = able(entity_handle);
    if (e == nullptr) return -1;
    projectile* proj = proj_create(1, e->head.room, item_handle, &e->head.position, &e->head.orientation);
    if (proj != nullptr) {
        // The kind is set before the explosion is triggered. When no projectile could be created,
        // nothing explodes.
        wproj_set_kind(proj, 3);
        wproj_explode(proj, 10.0f, 2.0f, 3);
    }
    return -1;
}

// grenade_pick_for_throw signals success with 0, which is turned into the 1 that use handlers
// return.
int32_t item_grenade_use(object_handle entity_handle)
{
    entity* e = entity_from_handle(entity_handle);
    return e != nullptr && grenade_pick_for_throw(e) == 0 ? 1 : 0;
}

// Answers 1 as long as the handle still names an entity; nothing is changed here.
int32_t item_explosives_use(object_handle entity_handle) { return entity_from_handle(entity_handle) != nullptr; }

// Fills life to the entity's maximum, unlike the fixed amount a kit gives when picked up in
// multiplayer.
int32_t item_health_kit_use(object_handle entity_handle)
{
    entity* e = entity_from_handle(entity_handle);
    if (e == nullptr) return 0;
    e->head.life = entity_max_life(e);
    return 1;
}

// Works for a player outside multiplayer; in any other case it answers 0 and leaves the goggles as
// they are.
int32_t item_toggle_night_vision(object_handle entity_handle)
{
    entity* e = entity_from_handle(entity_handle);
    if (e == nullptr || e->owner == nullptr || Multiplayer_active) return 0;
    if (player_night_vision_is_on(e->owner)) player_night_vision_off(e->owner);
    else player_night_vision_on(e->owner);
    return 1;
}
