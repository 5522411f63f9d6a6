// The table of what the world asks of the game.
#include "world/world_game_calls.h"

world_game_calls World_game_calls;
