// Cheats: the switches the game's code asks about.
// Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t CHEAT_SUPER_HEALTH = 0;
constexpr int32_t CHEAT_COUNT = 18;
// Whether the cheat of that index is on. Until the cheats land, the switches are the bytes below.
bool cheat_is_active(int32_t cheat);
extern uint8_t Cheat_stand_in_active[CHEAT_COUNT];
