// The start-up step of the level's named paths (the table itself is the level reader's).
#include "gameplay/level.h"
#include "world/level_scripting.h"

void level_init_paths() { level_reset_paths(); }
