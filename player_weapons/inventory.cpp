// The player's inventory of carried items and the guns given to it.
#include <cstdio>

#include "core/localize.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "interface/hud.h"
#include "multiplayer/multi.h"
#include "objects/item.h"
#include "player_weapons/cheat.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"

namespace {


// The grenade flag decides which items can be selected and used; an item without it can still be
// held and counted.
bool usable(int32_t type) { return (item_type_flags(type) & ITEM_TYPE_IS_GRENADE) != 0; }
// The index is tested before it is used, since a removal can leave the selection at or past the
// end of the list. An empty inventory therefore gives false.
bool selection_usable(const player* p)
{
    return p->inventory_selected >= 0 && p->inventory_selected < p->inventory_count &&
           usable(p->inventory[p->inventory_selected].type);
}
// Scans the filled slots and gives -1 when the type is not held. There is no early exit, so with
// duplicates the last slot would win; player_add_item avoids them by looking here before it opens
// a slot.
int32_t find_pair(const player* p, int32_t type)
{
    int32_t found = -1;
    for (int32_t i = 0; i < p->inventory_count; ++i)
        if (p->inventory[i].type == type) found = i;
    return found;
}
void announce_used(player* p, int32_t type)
{
    if (!(item_type_flags(type) & ITEM_TYPE_SHOW_USE_MSG)) return;
    char text[96];
    std::snprintf(text, sizeof text, "Used %s", item_type_display_name(type));
    hud_add_message(text, p, 0, 0, nullptr);
}
// Stacks are filled by a multiplayer game's rules.
bool full_stacks() { return multi_game_active() && multi_full_stacks(); }

}  // namespace

// Adds to the slot of the type, or opens one at the end of the list. False means nothing was
// added: no player, an unknown type, a full list or a stack already at its maximum.
bool player_add_item(player* p, int32_t item_type, int32_t count, bool)
{
    if (p == nullptr) return false;
    const int32_t incin = item_find_type("inven_IncinGrenade");
    // The test for a type of 0 or more matters because a failed lookup also gives -1, and two
    // unknown types would otherwise match.
    if (item_type >= 0 && item_type == incin && (Reduced_gore || lang_current() == 1))
        item_type = item_find_type("inven_FragGrenade");
    if (item_type < 0 || p->inventory_count >= PLAYER_INVENTORY_SIZE) return false;
    if (p->inventory_count == 0) p->inventory_selected = 0;
    int32_t i = find_pair(p, item_type);
    if (i < 0) {
        // The new slot starts at zero so that new and old stacks share the limit and the addition
        // below.
        i = p->inventory_count++;
        p->inventory[i] = {item_type, 0};
    }
    const int32_t max = item_type_max_inventory(item_type);
    player_inventory_item& pair = p->inventory[i];
    if (pair.count >= max) return false;
    pair.count += count;
    if (full_stacks() && usable(item_type)) pair.count = max;
    // The sum is held between 0 and the maximum: 8 held plus 5 with a maximum of 10 gives 10, and
    // a negative count cannot take the stack below 0.
    pair.count = pair.count < 0 ? 0 : pair.count > max ? max : pair.count;
    // The selection moves to the new item just when the current one cannot be used, so a pickup
    // does not change a grenade the player has chosen.
    if (usable(item_type) && !selection_usable(p)) p->inventory_selected = i;
    return true;
}

int32_t player_item_count(const player* p, int32_t item_type)
{
    if (p == nullptr || item_type < 0) return 0;
    const int32_t i = find_pair(p, item_type);
    return i < 0 ? 0 : p->inventory[i].count;
}

// Uses the item through item_use and takes off the number it reports. A slot that reaches zero
// stays in the list, unlike in player_use_item.
bool player_remove_item(player* p, int32_t item_type)
{
    if (p == nullptr) return false;
    const int32_t i = find_pair(p, item_type);
    if (i < 0) return false;
    const int32_t used = item_use(item_type, p->entity_handle, p->inventory[i].count);
    if (used <= 0) return false;
    p->inventory[i].count -= used;
    announce_used(p, item_type);
    return true;
}

void player_cycle_item(player* p, bool backwards)
{
    if (p == nullptr) return;
    int32_t held = 0;
    for (int32_t i = 0; i < p->inventory_count; ++i) held += usable(p->inventory[i].type);
    // This return also protects the search below, which would divide by zero on an empty list and
    // would not end without a usable type.
    if (held == 0) return;
    if (held == 1 && p->inventory_selected > 0 && p->inventory_selected < p->inventory_count &&
        p->inventory[p->inventory_selected].count > 0)
        return;
    foley_play(Player_sounds[PLAYER_SOUND_GRENADE_SELECT], 0);
    const int32_t n = p->inventory_count;
    int32_t at = p->inventory_selected;
    // Adding n before the second remainder keeps a backward step in range: from 0 with n = 5, -1 %
    // 5 is -1, which becomes 4.
    do at = ((backwards ? at - 1 : at + 1) % n + n) % n;
    while (!usable(p->inventory[at].type));
    p->inventory_selected = at;
    char text[96];
    std::snprintf(text, sizeof text, "%s Selected", item_type_display_name(p->inventory[at].type));
    hud_add_message(text, p, 0, 0, nullptr);
}

void player_use_item(player* p)
{
    if (p == nullptr) return;
    if (!selection_usable(p)) {
        player_negative_beep();
        return;
    }
    const int32_t at = p->inventory_selected;
    const int32_t type = p->inventory[at].type;
    int32_t used = item_use(type, p->entity_handle, p->inventory[at].count);
    if (full_stacks()) used = 0;
    if (used <= 0) {
        player_negative_beep();
        return;
    }
    announce_used(p, type);
    // With the cheat the item has taken effect and been announced, but the stack is left as it
    // was.
    if (cheat_is_active(CHEAT_UNLIMITED_GRENADES)) return;
    p->inventory[at].count -= used;
    if (p->inventory[at].count > 0) return;
    // Closes the gap so that the filled slots stay contiguous and in order. The selection then
    // points at the item that slid into its place.
    for (int32_t i = at + 1; i < p->inventory_count; ++i) p->inventory[i - 1] = p->inventory[i];
    p->inventory[--p->inventory_count] = {-1, 0};
    // Removing the last slot leaves the selection past the end, so a usable item is searched for
    // from there.
    if (p->inventory_selected >= p->inventory_count) player_cycle_item(p, false);
}

bool player_give_gun(player* p, int32_t weapon_type, int32_t rounds, int32_t alt_rounds)
{
    if (p == nullptr || weapon_type == -1) return false;
    entity* e = entity_from_handle(p->entity_handle);
    if (e == nullptr) return false;
    const bool quiet = multi_game_active() || (netgame_is_networked() && p != Main_player);
    entity_give_weapon(e, weapon_type, rounds, quiet);
    // Alternate rounds go on after the gun is given, because the loop needs the gun to be among
    // those the entity carries.
    if (alt_rounds > 0)
        for (gun* g : e->guns)
            if (g != nullptr && g->weapon_type == weapon_type) g->gun_add_alt_rounds(alt_rounds);
    return true;
}

void player_give_all(bool)
{
    static const struct {
        const char* name;
        int32_t count;
    } items[] = {{"inven_Explosives", 10},   {"inven_HealthKit", 3},     {"inven_NightVisionGoggles", 1},
                 {"inven_FragGrenade", 50},  {"inven_SatchelCharge", 50}, {"inven_IncinGrenade", 50},
                 {"inven_EMP_Grenade", 50}};
    static const int32_t guns[] = {2, 8, 3, 5, 4, 6, 18, 13, 7, 11, 10, 14, 12, 17, 15, 16};
    for (player* p : Local_players) {
        entity* e = p != nullptr ? entity_from_handle(p->entity_handle) : nullptr;
        if (e == nullptr) continue;
        // The counts in the table are requests; player_add_item cuts them to the maximum of each
        // type.
        for (const auto& item : items) player_add_item(p, item_find_type(item.name), item.count, true);
        for (int32_t type : guns) player_give_gun(p, type, 1000, 0);
        for (gun* g : e->guns)
            if (g != nullptr) {
                g->gun_add_rounds(10000);
                g->gun_add_alt_rounds(10000);
            }
    }
}

int32_t player_current_weapon_type(const player* p)
{
    if (p == nullptr) return -1;
    const entity* e = entity_from_handle(p->entity_handle);
    if (e == nullptr) return -1;
    // A rider reports the gun of its host when the host has one, otherwise its own.
    if (const entity* host = entity_from_handle(e->head.host); host != nullptr && host->current_gun != nullptr)
        return gun_weapon_type(host->current_gun);
    return gun_weapon_type(e->current_gun);
}
