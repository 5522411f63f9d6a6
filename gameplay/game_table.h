// game.tbl: the gameplay constants no single module owns, read once at start-up. Every token
// is required, in its fixed order; until the table is read every value is 0 and every text empty.
#pragma once

#include <cstdint>

constexpr int32_t GAME_TBL_TEXT_SIZE = 64;   // quoted texts: 63 characters and the terminator

struct game_table {
    float min_fall_damage_height;       // read and not used
    float max_fall_damage_height;       // read and not used
    float max_entity_jump_height;
    float player_footstep_pan;          // -1 .. 1, the local player's own footsteps
    float player_step_distance;         // single player; `c_player_step` sets it
    float multi_player_step_distance;
    float player_step_distance_climb;
    char first_level[GAME_TBL_TEXT_SIZE];
    float lava_damage_per_second;
    float acid_damage_per_second;
    char main_menu_music[GAME_TBL_TEXT_SIZE];
    float drowning_start_seconds;
    float drowning_damage_per_second;
    float drowning_recover_per_second;  // read and not used
    // Radii within which game events alert the AI.
    float alert_weapon_fire;
    float alert_projectile_collision;
    float alert_entity_collapse;
    float alert_explosion;
    float alert_entity_shout;
    float alert_weapon_reload;          // read and not used
    float alert_door_open;
    float health_kit_life;              // read and not used
    float health_kit_multi_life;
    float voice_min_distance;
    // Derived: the speed that lifts an entity to the highest jump under the start-up gravity.
    float jump_speed;
};
extern game_table Game_table;

// The gravity in force when the table is read, from which the jump speed is derived.
constexpr float GAME_TBL_START_GRAVITY = 15.0f;

// gameplay_load_table (declared in gameplay.h) reads "game.tbl" from the file index; this
// reads the same from a text, the name used in the parser's messages (tests and tools).
void gameplay_load_table_text(const char* text, const char* name = "game.tbl");
// Back to the unread state (tests).
void gameplay_reset_table();
