// Puts the game-state stack of a screen test in place, bottom first, with no parameters.
#pragma once

#include "core/game_state.h"

#include <cstdint>
#include <initializer_list>

inline void state_stack_set(std::initializer_list<int32_t> states)
{
    int32_t s[GAMESTATE_MAX_DEPTH] = {};
    int32_t n = 0;
    for (int32_t state : states) s[n++] = state;
    const uint16_t none[GAMESTATE_COUNT] = {};
    gamestate_restore(s, none, n - 1);
}
