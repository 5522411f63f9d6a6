// A player's settings: the control configuration, the option bytes, the weapon preference order,
// volumes and gamma. The player record holds one copy; a profile holds another.
#pragma once

#include <cstdint>

#include "audio_input/bindings.h"

constexpr int32_t PLAYER_OPTION_BYTES = 13;
constexpr int32_t PLAYER_WEAPON_ORDER_SIZE = 20;
constexpr int32_t PLAYER_NAME_SIZE = 32;

// Option bytes by position.
enum : int32_t {
    PLAYER_OPTION_CROUCH_TOGGLE = 2,
    PLAYER_OPTION_FORCE_FEEDBACK = 3,
    PLAYER_OPTION_VIBRATION = 4,
    PLAYER_OPTION_AUTO_SWITCH = 11,
    PLAYER_OPTION_AVOID_EXPLOSIVES = 12,
};

struct player_settings {
    int32_t reserved;
    control_config controls;
    uint8_t options[PLAYER_OPTION_BYTES];
    float sensitivity;
    int32_t multiplayer_character;
    char name[PLAYER_NAME_SIZE];
    int32_t weapon_order[PLAYER_WEAPON_ORDER_SIZE];
    float volumes[3];
    uint8_t stereo;
    float gamma;
};

// What a fresh full set takes for volumes, stereo and gamma (the profile start-up fills them
// from the sound system).
struct player_settings_defaults {
    float volumes[3];
    uint8_t stereo;
    float gamma;
};
extern player_settings_defaults Player_settings_defaults;
// The console's invert-look choice, given to the main player at each spawn; -1 leaves its own.
extern int32_t Player_invert_look_choice;

// Full: new controls, the name (given, else "Player" localised), multiplayer character 0 and the
// module's volumes, stereo and gamma, besides the option bytes and sensitivity that a partial
// init also resets.
void player_settings_init(player_settings* settings, const char* name, bool full);
void player_settings_default_weapon_order(player_settings* settings);
extern const int32_t Player_default_weapon_order[PLAYER_WEAPON_ORDER_SIZE];

struct player;
// Position 0-19 of the weapon type in the player's order, -1 when absent or without a player.
int32_t player_find_weapon_pref(const player* p, int32_t weapon_type);
