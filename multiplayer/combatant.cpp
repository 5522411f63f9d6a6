// Finding the combatants of a match by number or by entity.
#include "multiplayer/combatant.h"

#include "entities/entity.h"
#include "multiplayer/match_settings.h"
#include "player_weapons/player.h"

namespace {

// Maps one run of combatant numbers onto two separate stores: the local players come first and the
// bot slots follow. Both counts are clamped again on each call, so a number is good only as long
// as the set-up and the bot count stay the same. multi_combatant_at turns a number into a record,
// and the search by entity walks the same numbers through it. With 2 local players, number 3 is
// bot slot 1.
int32_t local_count()
{
    const int32_t n = multi_settings.num_players;
    return n < 1 ? 1 : n > MULTI_LOCAL_PLAYERS ? MULTI_LOCAL_PLAYERS : n;
}

int32_t bots_in_play()
{
    // Bots get only the room the local players leave: of six places, 4 local players leave 2.
    const int32_t room = MULTI_MAX_PARTICIPANTS - local_count();
    const int32_t n = Multi_bots_in_play;
    return n < 0 ? 0 : n > room ? room : n;
}

}  // namespace

int32_t multi_combatant_count() { return local_count() + bots_in_play(); }
int32_t multi_combatant_locals() { return local_count(); }

bool multi_combatant_at(int32_t index, multi_combatant* out)
{
    *out = {-1, nullptr, -1, nullptr, -1};
    if (index < 0 || index >= multi_combatant_count()) return false;
    const int32_t players = local_count();
    if (index < players) {
        player* p = Local_players[index];
        // An empty slot keeps its number, so a loop over the count must skip a false result, not
        // stop at it.
        if (p == nullptr) return false;
        *out = {index, p, -1, &p->match_stats, p->team};
        return true;
    }
    const int32_t slot = index - players;
    multi_bot_slot& b = multi_bot_slots[slot];
    *out = {index, nullptr, slot, &b.stats, b.team};
    return true;
}

entity* multi_combatant_entity(const multi_combatant& c)
{
    if (c.local != nullptr) return player_get_entity(c.local);
    if (c.bot_slot >= 0 && c.bot_slot < MULTI_MAX_BOTS) return entity_from_handle(multi_bot_slots[c.bot_slot].entity_handle);
    return nullptr;
}

bool multi_combatant_of_entity(const entity* e, multi_combatant* out)
{
    *out = {-1, nullptr, -1, nullptr, -1};
    if (e == nullptr) return false;
    const int32_t n = multi_combatant_count();
    for (int32_t i = 0; i < n; ++i) {
        multi_combatant c;
        if (!multi_combatant_at(i, &c)) continue;
        const int32_t handle = c.local != nullptr ? c.local->entity_handle : multi_bot_slots[c.bot_slot].entity_handle;
        // A negative handle stands for no entity and must not match.
        if (handle >= 0 && handle == e->head.handle) {
            *out = c;
            return true;
        }
    }
    return false;
}

const char* multi_combatant_name(const multi_combatant& c)
{
    if (c.local != nullptr) return c.local->name;
    if (c.bot_slot < 0 || c.bot_slot >= MULTI_MAX_BOTS) return "";
    const multi_bot_slot& b = multi_bot_slots[c.bot_slot];
    return b.custom != nullptr ? b.custom->name : b.persona.name;
}
