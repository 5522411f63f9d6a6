// Player profiles and the profile store.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void profile_system_init();

struct player_profile;
struct weapon_stats;
// The lifetime statistics of a profile; null for a null profile.
const weapon_stats* profile_lifetime_stats(const player_profile* profile);
struct player;
// The level autosave's steps: whether the current profile has a name, the level statistics and
// the level-entry record of the named level, and the save device's selection, test and write.
bool profile_current_is_named();
void profile_add_level_stats(player* p);
void profile_record_level_end(player* p, const char* level_name);
bool profile_select_save_device();
bool profile_test_save_device();
bool profile_write_current();
