// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "interface/front_end.h"
#include "interface/hud.h"
#include "interface/menu_screens.h"
#include "interface/screens/trait_cost.h"

// The match results and the saved bots.
void menu_game_stats_enter(int) {}
void menu_game_stats_frame(int) {}
void menu_set_stats_player(player*) {}
// Until the game statistics screen lands there are no split-screen players to release.
void menu_release_split_players() {}

// Trait costs, until the statistics screen lands.
int32_t trait_step_cost(int32_t level)
{
    const int32_t n = level < 0 ? 1 : level + 1;
    if (n > 100) return -1;
    return n <= 45 ? 1 : n <= 65 ? 2 : n <= 75 ? 4 : n <= 85 ? 7 : n <= 90 ? 10 : n <= 95 ? 15 : 20;
}
int32_t trait_cost_to_max(int32_t level)
{
    int32_t sum = 0;
    for (int32_t l = level < 0 ? 0 : level; l < 100; ++l) sum += trait_step_cost(l);
    return sum;
}
