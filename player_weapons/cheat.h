// Cheats: thirteen switches (0-12) that the game's code asks about and five actions (13-17) that
// run once when their code is entered. Codes are strings over the pad letters x, s, t and c.
// No cheat works in a multiplayer game. Main thread only.
#pragma once

#include <cstdint>

enum : int32_t {
    CHEAT_SUPER_HEALTH = 0,
    CHEAT_UNLIMITED_AMMO = 1,
    CHEAT_UNLIMITED_GRENADES = 2,
    CHEAT_WACKY_DEATHS = 3,
    CHEAT_DIRECTORS_CUT = 4,
    CHEAT_ZOMBIE_WALK = 5,
    CHEAT_RAPID_RAILS = 6,
    CHEAT_FIRE_BULLETS = 7,
    CHEAT_INSTAGIB_AMMO = 8,
    CHEAT_INSTAGIB_EXPLOSIONS = 9,
    CHEAT_BULLET_GIBS = 10,
    CHEAT_TALK_GIBS = 11,
    CHEAT_BOUNCY_GRENADES = 12,
    CHEAT_UNLOCK_EVERYTHING = 13,
    CHEAT_UNLOCK_CHEATS = 14,
    CHEAT_UNLOCK_LEVELS = 15,
    CHEAT_ALL_WEAPONS = 16,
    CHEAT_WIN_GAME = 17,
};
constexpr int32_t CHEAT_COUNT = 18;
constexpr int32_t CHEAT_SWITCHES = 13;

struct cheat {
    char name[32];
    uint8_t active;
    char code[11];
    void (*action)();  // null for the switches
};
// In cheat-number order.
extern cheat* const Cheats[CHEAT_COUNT];

// False in a multiplayer game; otherwise the record's active byte.
bool cheat_is_active(int32_t cheat);
void cheat_clear_all();
// The cheats the cheat screen offers: 0-11, or 0-6 with gore off or in German.
int32_t cheat_offered_count();
void cheat_set_from_profile(const uint8_t on[CHEAT_SWITCHES]);
void cheat_refill_ammo();
void cheat_refill_grenades();
void cheat_unlock_cheats();
void cheat_unlock_levels();
void cheat_unlock_everything();
void cheat_all_weapons();
void cheat_win_game();
