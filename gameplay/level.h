// The level lifecycle seen from outside: the next level to load, the remembered level
// name, the named paths and the per-level message table.
#pragma once

#include <cstdint>

constexpr int LEVEL_NAME_SIZE = 260;
// The pending level (empty when none); written only by level_set_next.
extern const char* const Next_level_name;
// The game's running time in seconds, and the number of the view being drawn (advanced once a
// drawn view by the game frame).
extern float Level_time;
extern int32_t Render_frame_number;
void level_clear_last_name();
void level_init_paths();
void level_init_messages();
// Remembers the level file being read; a different name clears the remembered-level flag.
void level_set_current_name(const char* file_name);
