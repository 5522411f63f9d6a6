// Player settings and their defaults.
#include "player_weapons/player_settings.h"

#include <cstring>

#include "core/localize.h"
#include "player_weapons/player.h"

// Fills a player's settings with defaults and finds a weapon's place in the preference order.
// player_settings_init does not touch weapon_order, so a new record also needs
// player_settings_default_weapon_order before lookups mean anything.
player_settings_defaults Player_settings_defaults = {{1.0f, 1.0f, 1.0f}, 1, 1.5f};
int32_t Player_invert_look_choice = -1;

// The 20 entries are distinct, types 0 to 18 and 24, so a lookup in the default order has at most
// one match.
const int32_t Player_default_weapon_order[PLAYER_WEAPON_ORDER_SIZE] = {1,  24, 9,  18, 13, 10, 16, 15, 12, 17,
                                                                      14, 6,  7,  11, 3,  8,  4,  5,  2,  0};

namespace {
constexpr uint8_t Default_options[PLAYER_OPTION_BYTES] = {1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
constexpr int32_t STRING_PLAYER = 410;
}  // namespace

void player_settings_init(player_settings* settings, const char* name, bool full)
{
    if (full) binding_init(&settings->controls);
    std::memcpy(settings->options, Default_options, sizeof settings->options);
    settings->sensitivity = 0.5f;
    if (!full) return;
    const char* text = name;
    // Only a null name is replaced; the English word steps in when the localised text is blank.
    if (text == nullptr) {
        text = *lang_xstr("Player", STRING_PLAYER);
        if (text[0] == '\0') text = "Player";
    }
    // strncpy writes no terminator when the name fills the 31 characters copied, so the last byte
    // is set by hand; a name of 40 characters keeps its first 31.
    std::strncpy(settings->name, text, PLAYER_NAME_SIZE - 1);
    settings->name[PLAYER_NAME_SIZE - 1] = '\0';
    settings->multiplayer_character = 0;
    std::memcpy(settings->volumes, Player_settings_defaults.volumes, sizeof settings->volumes);
    settings->stereo = Player_settings_defaults.stereo;
    settings->gamma = Player_settings_defaults.gamma;
}

void player_settings_default_weapon_order(player_settings* settings)
{
    std::memcpy(settings->weapon_order, Player_default_weapon_order, sizeof settings->weapon_order);
}

int32_t player_find_weapon_pref(const player* p, int32_t weapon_type)
{
    if (p == nullptr) return -1;
    for (int32_t i = 0; i < PLAYER_WEAPON_ORDER_SIZE; ++i)
        if (p->settings.weapon_order[i] == weapon_type) return i;
    return -1;
}
