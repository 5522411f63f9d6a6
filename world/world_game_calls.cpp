// The table of what the world asks of the game.
#include "world/world_game_calls.h"

world_game_calls World_game_calls;

bool world_choose_render_mode(int32_t allow_flash, int32_t pass_kind, int32_t* mode) {
    return World_game_calls.choose_render_mode != nullptr &&
           World_game_calls.choose_render_mode(allow_flash, pass_kind, mode);
}
