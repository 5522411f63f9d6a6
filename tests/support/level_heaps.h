// In-process level loads need the run's arenas as the game's start-up makes them: a level's
// spline keys go on the level arena's top.
#pragma once

#include "core/memory.h"

inline void level_heaps_ready()
{
    static const bool heaps = mem_heaps_init() != 0;
    (void)heaps;
}
