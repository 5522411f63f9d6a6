// Player profiles and the profile store.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void profile_system_init();

struct player_profile;
struct weapon_stats;
// The lifetime statistics of a profile; null for a null profile.
const weapon_stats* profile_lifetime_stats(const player_profile* profile);
