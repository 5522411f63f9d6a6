// The game flow seen from the spine: the in-game frame, level loading and closing, the
// pause flag, the per-frame input poll and the end of every frame (cursor,
// present), and the fonts loaded at start.
#pragma once

#include <cstdint>

#include "core/timer.h"  // view_frame_count, Render_object_count

constexpr int LEVEL_FILE_NAME_SIZE = 260;
extern char Level_file_name[LEVEL_FILE_NAME_SIZE];   // the current level's file, with extension
extern uint8_t Ending_pending;                        // the game has been finished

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
// The fog and far distance of the view being drawn, from the first source that applies
// (submerged liquid, night vision, `fogme`, the level's fog). True when fog is on.
bool gameplay_setup_fog(bool dim_screen, bool fog_off, bool scaled, float scale);

// The vision mode a draw pass needs (pass kind 1 level geometry); false with -1 when it equals
// the top of the vision-mode stack.
bool gameplay_choose_render_mode(int32_t flag, int32_t pass_kind, int32_t* mode);

// Draws the objects of the view's render list (filled by the visibility pass).
void gameplay_render_queued_objects();

void gameplay_load_table();
void gameplay_begin_level_load();
// Set by the pause menu's restart; the next level load clears it.
extern uint8_t Level_restart_mark;

// game.tbl values read by the entities.
float game_tbl_max_entity_jump_height();
float game_tbl_lava_damage_per_second();
float game_tbl_acid_damage_per_second();
// game.tbl values read by the players: "$Time Until Drowning Starts:" (seconds) and
// "$Drowning Damage Per Second:".
float game_tbl_drowning_start_seconds();
float game_tbl_drowning_damage_per_second();

struct g_room;
struct game_object;
struct matrix3;
struct player;
struct vector3;
// Plays the effect (-1 none) at the position (identity orientation when none), shakes and rumbles
// the local players within the shake radius, and deals the damage as splash damage from the source.
void gameplay_play_explosion_fx(int32_t effect, g_room* room, int32_t ignored, const vector3* position, float damage,
                                float damage_radius, int32_t source, const matrix3* orientation, float shake_radius);
// The local player whose view is being drawn; null outside a player view.
extern player* Render_view_player;
// Set by the level load: the next frame draws nothing, and the object passes skip their work.
extern bool Gameplay_skip_draw;

// The render queue: the objects found visible in the drawn rooms this frame (at most 128), kept
// by handle, so that an object destroyed before the passes run is skipped.
constexpr int32_t GAMEPLAY_RENDER_QUEUE_MAX = 128;
extern int32_t Render_queue[GAMEPLAY_RENDER_QUEUE_MAX];
extern int32_t Render_queue_count;
void gameplay_render_queue_clear();
// Fills the render queue from the rooms drawn this frame.
void gameplay_update_visibility();

// What the objects ask of the game flow: the difficulty (0 easy, 1 medium, 2 hard) and the
// "$Door Open:" alert radius of game.tbl.
int32_t gameplay_get_difficulty();
float game_tbl_door_open_radius();
// game.tbl's "$First Level Filename:" (empty when not read).
const char* game_tbl_first_level_filename();
// Pause: a pause of a kind (0 leaving state 12, 1 the pause key), its end (a kind-1 pause ends
// only by force), the pause screen (gameplay/pause.h has the rest).
void gameplay_pause(int32_t kind);
void gameplay_unpause(bool force);
void gameplay_draw_pause_screen();
