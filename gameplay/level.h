// The level lifecycle seen from outside: the next level to load, the remembered level
// name, the named paths and the per-level message table.
#pragma once

#include <cstdint>

#include "core/timer.h"  // Render_frame_number and Level_time, the game's running time

constexpr int LEVEL_NAME_SIZE = 260;
// The pending level (empty when none); written only by level_set_next.
extern const char* const Next_level_name;
// Forgets the current level name (a header the reader refused, the one-time initialisation).
void level_clear_last_name();
// The level reader's game-flow steps: its per-level flag before the walk, and the per-level
// values after it. Installed once at start-up.
void level_install_reader_hooks();
void level_init_paths();
void level_init_messages();
// Remembers the level file being read; a different name clears the remembered-level flag.
void level_set_current_name(const char* file_name);
