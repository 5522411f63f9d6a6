// The level lifecycle: the pending and current level names, loading, starting and leaving a
// level, the autosave between levels, the per-level cases and the sky rotation.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"

struct game_object;
struct vector3;

// A pending level name holds at most this many characters; a longer one is refused.
constexpr int32_t LEVEL_PENDING_NAME_MAX = 63;

// Unmounts the previous pending level's load group, then takes the name; false (with a console
// message) for a name that is too long.
bool level_set_next(const char* file_name);
void gameplay_restart_level();
void gameplay_open_game();
bool gameplay_level_is_open();
void gameplay_init_level(bool transition);
void gameplay_start_level(bool transition);
void gameplay_end_campaign();
void gameplay_place_carried_object(game_object* obj, const vector3* position, const matrix3* orientation,
                                   bool reset_view);
// 0 nothing saved (no profile name), 2 no save device, 3 the device's test failed, 1 saved,
// 4 the write failed.
int32_t gameplay_autosave_outcome(bool profile_named, bool device_selected, bool device_tested, bool written);

int32_t level_load(const char* file_name);
void level_unload(bool destroy_everything);
void level_set_property_defaults();
bool level_is_loaded();
bool level_is_training(const char* file_name);

// The weapon type whose first-person animations a level preloads: the held gun's, else the
// hard-wired cases by (case-sensitive) level name, else the best weapon.
int32_t level_fp_preload_type(const char* level_name, int32_t held_gun_type, int32_t best_weapon);
// The first-person skeleton names of a weapon type (0 to 2 of them).
int32_t level_fp_weapon_models(int32_t weapon_type, const char* names[2]);
void level_preload_fp_weapon_anims(int32_t weapon_type);

// The sky's rotation while its rate (degrees per second) is above 0, about axis 'x', 'y' or 'z'.
struct level_sky_rotation {
    float rate;
    float angle;
    char axis;
    matrix3 orientation;
};
extern level_sky_rotation Level_sky_rotation;
void level_sky_rotation_step(float dt);

// What a level change carries to the next level: the event marker at which the carried player
// arrives (empty: the player start), whether the player start is used whatever the marker, the
// player's offset from the old level's marker, and the movie to play on leaving (empty: none).
constexpr int32_t LEVEL_MARKER_NAME_SIZE = 24;
constexpr int32_t LEVEL_MOVIE_NAME_SIZE = 64;
struct level_transfer {
    char marker[LEVEL_MARKER_NAME_SIZE];
    bool keep_position;
    vector3 offset;
    char movie[LEVEL_MOVIE_NAME_SIZE];
};
extern level_transfer Level_transfer;
