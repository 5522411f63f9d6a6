// In-process level loads need the level arena the game's start-up makes: a level's spline keys
// go on its top. Only a missing arena is made, so what a test read into the others stays.
#pragma once

#include "core/memory.h"

inline void level_heaps_ready()
{
    if (Mem_arena_2.base == nullptr) mem_arena_init(&Mem_arena_2, MEM_ARENA_2_SIZE);
}
