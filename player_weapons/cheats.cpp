// Cheats: the eighteen records with their codes, the switches' refills and the actions.
#include "player_weapons/cheat.h"

#include <cstring>

#include "core/localize.h"
#include "entities/entity.h"
#include "interface/popup.h"
#include "multiplayer/multi.h"
#include "objects/item.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"

namespace {

// Holds the cheat records and carries out what the cheats do at once. cheat_set_from_profile
// copies the switches into the active bytes, and cheat_is_active answers from those bytes, but not
// in multiplayer. The refills and actions change the local players' guns and items or the first
// profile slot. The content setting, gore or German, limits which cheats are offered, switched on
// or unlocked.
constexpr int32_t OFFERED_FULL = 12;
constexpr int32_t OFFERED_REDUCED = 7;
constexpr int32_t REFILL_ROUNDS = 10000;
constexpr int32_t REFILL_GRENADES = 50;

// The order must follow the cheat numbers in the header, because the number is the index. A code
// may have at most 10 letters, as the array of 11 also holds the terminator.
cheat Records[CHEAT_COUNT] = {
    {"SuperHealth", 0, "ctcxcsx", nullptr},
    {"UnlimitedAmmo", 0, "xcstxsct", nullptr},
    {"UnlimitedGrenades", 0, "tstxtsxs", nullptr},
    {"WackyDeaths", 0, "cxtcxtcx", nullptr},
    {"DirectorsCut", 0, "txsxcstc", nullptr},
    {"ZombieWalk", 0, "cscscscs", nullptr},
    {"RapidRails", 0, "txtxccss", nullptr},
    {"FireBullets", 0, "ctctctct", nullptr},
    {"InstagibAmmo", 0, "ttttcstt", nullptr},
    {"InstagibExplosions", 0, "sxtcsxtc", nullptr},
    {"BulletGibs", 0, "sssstcss", nullptr},
    {"TalkGibs", 0, "x", nullptr},
    {"BouncyGrenades", 0, "tstststs", nullptr},
    {"UnlockEverything", 0, "ccsstxtx", cheat_unlock_everything},
    {"UnlockCheats", 0, "xtsxtcsc", cheat_unlock_cheats},
    {"UnlockLevels", 0, "txcxstss", cheat_unlock_levels},
    {"AllWeapons", 0, "", cheat_all_weapons},
    {"WinGame", 0, "tctc", cheat_win_game},
};

const char* const Win_messages[] = {
    "Congratulations, you won the game!",
    "You already won, what more do you want?",
    "Seriously, I think it is time for you to take a break",
    "Naked cheat activated",
    "I heard Wyrmcall 2 is a stellar game, you should go buy it",
    "UUDDLRLRBA Start",
    "Follow the white rabbit",
};
constexpr int32_t WIN_MESSAGE_COUNT = sizeof Win_messages / sizeof Win_messages[0];
// Starts at -1 so that the first use, which adds one beforehand, shows message 0.
int32_t Win_message_index = -1;

bool reduced_content() { return Reduced_gore || lang_current() == LANG_GERMAN; }

// An item name that is not found gives a negative type and is passed over.
void give_grenades(player* p, const char* name)
{
    const int32_t type = item_find_type(name);
    if (type >= 0) player_add_item(p, type, REFILL_GRENADES, true);
}

}  // namespace

cheat* const Cheats[CHEAT_COUNT] = {
    &Records[0],  &Records[1],  &Records[2],  &Records[3],  &Records[4],  &Records[5],
    &Records[6],  &Records[7],  &Records[8],  &Records[9],  &Records[10], &Records[11],
    &Records[12], &Records[13], &Records[14], &Records[15], &Records[16], &Records[17],
};

// Multiplayer hides the switches without clearing them, so they count again once it is over. A
// number out of range is simply inactive.
bool cheat_is_active(int32_t number)
{
    if (number < 0 || number >= CHEAT_COUNT || Multiplayer_active || multi_game_active()) return false;
    return Records[number].active != 0;
}

// Only the switches 0-12 are cleared; the records of the actions are left alone.
void cheat_clear_all()
{
    for (int32_t i = 0; i < CHEAT_SWITCHES; ++i) Records[i].active = 0;
}

int32_t cheat_offered_count() { return reduced_content() ? OFFERED_REDUCED : OFFERED_FULL; }

// Makes the switches match the profile, forcing off each one at or above the offered count: with
// reduced content, 7 and up.
void cheat_set_from_profile(const uint8_t on[CHEAT_SWITCHES])
{
    const int32_t offered = cheat_offered_count();
    for (int32_t i = 0; i < CHEAT_SWITCHES; ++i) {
        const bool active = on[i] && i < offered;
        // True only on the change from off to on, so applying the same profile again does not
        // refill. It must be read before the active byte is overwritten.
        const bool switched_on = active && !Records[i].active;
        Records[i].active = active ? 1 : 0;
        if (switched_on && i == CHEAT_UNLIMITED_AMMO) cheat_refill_ammo();
        if (switched_on && i == CHEAT_UNLIMITED_GRENADES) cheat_refill_grenades();
    }
}

void cheat_refill_ammo()
{
    for (player* p : Local_players) {
        // A missing player or a handle that no longer resolves is skipped, and so are empty gun
        // places below.
        entity* e = p ? entity_from_handle(p->entity_handle) : nullptr;
        if (e == nullptr) continue;
        for (gun* g : e->guns)
            if (g != nullptr) {
                g->gun_add_rounds(REFILL_ROUNDS);
                g->gun_add_alt_rounds(REFILL_ROUNDS);
            }
    }
}

void cheat_refill_grenades()
{
    for (player* p : Local_players) {
        if (p == nullptr) continue;
        give_grenades(p, "inven_FragGrenade");
        give_grenades(p, "inven_SatchelCharge");
        // Left out with reduced content, while the other three kinds are given regardless.
        if (!reduced_content()) give_grenades(p, "inven_IncinGrenade");
        give_grenades(p, "inven_EMP_Grenade");
    }
}

// Unlocks just the cheats offered under the present content setting: entries 0-6 when it is
// reduced, 0-11 otherwise. Only the first profile slot is changed.
void cheat_unlock_cheats()
{
    const int32_t offered = cheat_offered_count();
    for (int32_t i = 0; i < offered; ++i) Profile_slots[0].cheats_unlocked[i] = 1;
}

void cheat_unlock_levels()
{
    // Starts at 1, so the entry of level 0 is not touched.
    for (int32_t s = 1; s < PROFILE_LEVELS; ++s) Profile_slots[0].levels[s].unlocked = 1;
}

void cheat_unlock_everything()
{
    cheat_unlock_cheats();
    player_profile& prof = Profile_slots[0];
    // memset fills byte by byte, so these values come out right only while the array elements are
    // one byte wide.
    std::memset(prof.best_difficulty, 2, sizeof prof.best_difficulty);
    std::memset(prof.objective_best, 2, sizeof prof.objective_best);
    std::memset(prof.extras, 1, sizeof prof.extras);
    cheat_unlock_levels();
}

void cheat_all_weapons() { player_give_all(false); }

void cheat_win_game()
{
    // In any other language the cheat does nothing and the message index does not advance.
    if (lang_current() != LANG_ENGLISH) return;
    // Steps through the seven messages in turn; after index 6, (6 + 1) % 7 leads back to 0.
    Win_message_index = (Win_message_index + 1) % WIN_MESSAGE_COUNT;
    popup_show_ok("CHEAT", Win_messages[Win_message_index], nullptr, -2, 0);
}
