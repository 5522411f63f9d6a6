// Game-flow services outside any one state: the difficulty, the developer commands that load
// levels and override the fog, the mouse cursor and the end of every frame, the per-frame input
// poll and the explosion that every exploding thing plays.
#pragma once

#include <cstdint>

enum : int32_t { DIFFICULTY_EASY = 0, DIFFICULTY_MEDIUM = 1, DIFFICULTY_HARD = 2 };
// 0, 1 and 2 set the difficulty; other values change nothing.
void gameplay_set_difficulty(int32_t level);
// 1 or 2 as stored; anything else reads as 0.
int32_t gameplay_get_difficulty();

// The `fogme` switch: forces the brown fog of the in-game frame's fog choice.
extern bool Fogme_override;
// Read by nothing: the console variable and the `mem` switch.
extern bool PS2_frame_dumping_allowed;
extern bool Mem_stats_shown;

// The cursor bitmap: 0 until the first draw loads "cursor.tga" or `mouse_cursor` sets one; a
// handle below 1 draws the built-in cross.
extern int32_t Mouse_cursor_bitmap;
extern bool Mouse_cursor_loaded;
void gameplay_draw_mouse_cursor();
// The per-frame hook of the main loop; empty.
void gameplay_frame_stub();
// Empty debug hook between the cursor and the flip.
void gameplay_debug_frame_hook();

// The longest pending level name, extension included.
constexpr int32_t GAMEPLAY_LEVEL_NAME_MAX = 63;
// The level file for a typed name: its extension replaced by ".zql"; false (out untouched) when
// the result is longer than GAMEPLAY_LEVEL_NAME_MAX.
bool gameplay_level_file_for(const char* name, char* out, int32_t size);

// The shake and rumble an explosion gives a player at distance d; false when it gives none.
bool gameplay_explosion_shake(float damage, float shake_radius, float d, float* amplitude, float* rumble);
