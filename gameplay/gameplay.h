// The game flow seen from the spine: the in-game frame, level loading and closing, the
// pause flag, the per-frame input poll and the end of every frame (cursor, screenshot,
// present), and the fonts loaded at start.
#pragma once

#include <cstdint>

constexpr int LEVEL_FILE_NAME_SIZE = 260;
extern char Level_file_name[LEVEL_FILE_NAME_SIZE];   // the current level's file, with extension
extern uint8_t Ending_pending;                        // the game has been finished
extern int32_t view_frame_count;                      // 3D view prepasses so far: the animations' last-use clock

bool gameplay_is_paused();
void gameplay_poll_state_input();
void gameplay_end_frame(int ignored);
void gameplay_close_level(int flag);
void gameplay_exit_level();
void gameplay_load_level();
void gameplay_autosave_profile();
void gameplay_enter_in_game(int previous);
void gameplay_leave_in_game(int next);
void gameplay_play_frame(int argument);
void gameplay_load_fonts();
// The frame's fog from the player's situation; with the fog query of the clear running it
// only leaves the colour in gr_screen's fog colour. True when fog is on.
bool gameplay_setup_fog(bool level_flag, int32_t a, int32_t b, float scale);

// The vision mode a draw pass needs (pass kind 1 level geometry); false with -1 when it equals
// the top of the vision-mode stack.
bool gameplay_choose_render_mode(int32_t flag, int32_t pass_kind, int32_t* mode);

// Draws the objects of the view's render list (filled by the visibility pass).
void gameplay_render_queued_objects();
// Objects drawn through the portal renderer since the statistics overlay last reset it.
extern int32_t Render_object_count;

void gameplay_load_table();
void gameplay_begin_level_load();

// game.tbl values read by the entities.
float game_tbl_max_entity_jump_height();
float game_tbl_lava_damage_per_second();
float game_tbl_acid_damage_per_second();

// What the objects ask of the game flow: the difficulty (0 easy, 1 medium, 2 hard), explosions
// (the effect, the view shake and the splash damage of type 3 within the radius), and the
// "$Door Open:" alert radius of game.tbl.
struct g_room;
struct vector3;
struct matrix3;
int32_t gameplay_get_difficulty();
void gameplay_play_explosion_fx(int32_t effect, g_room* room, int32_t ignored, const vector3* position, float damage,
                                float radius, int32_t source, const matrix3* orientation, float shake_radius);
float game_tbl_door_open_radius();
// game.tbl values read by the players: "$Time Until Drowning Starts:" (seconds) and
// "$Drowning Damage Per Second:".
float game_tbl_drowning_start_seconds();
float game_tbl_drowning_damage_per_second();
