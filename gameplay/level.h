// The level lifecycle seen from outside: the next level to load, the remembered level
// name, the named paths and the per-level message table.
#pragma once

#include <cstdint>

constexpr int LEVEL_NAME_SIZE = 260;
extern char Next_level_name[LEVEL_NAME_SIZE];   // empty when no next level is set
// Makes the level file the pending level, loaded by the next level load.
void level_set_next(const char* file_name);
// The game's running time in seconds, and the number of the view being drawn (advanced once a
// drawn view by the game frame).
extern float Level_time;
extern int32_t Render_frame_number;
void level_clear_last_name();
void level_init_paths();
void level_init_messages();
// Remembers the level file being read; a different name clears the remembered-level flag.
void level_set_current_name(const char* file_name);
