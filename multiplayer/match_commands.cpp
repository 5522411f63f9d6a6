// The console's ways into a match: `multilevel` (any level, game type, players and bots), the
// split-screen test starts `ss` and `ss_bot_test`, and the `debug_kill_matrix` switch.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/console.h"
#include "core/game_state.h"
#include "entities/bot.h"
#include "entities/persona.h"
#include "gameplay/gameplay.h"
#include "gameplay/level_lifecycle.h"
#include "interface/menu_screens.h"
#include "multiplayer/match_core.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "player_weapons/player.h"

namespace {

constexpr int32_t LEVEL_NAME_MAX = 63;  // with ".zql"
const char* const MULTILEVEL_USAGE = "Usage: multilevel <level name>,<gametype>,<players = 1>,<bots = 5> \n";

// The keywords of the game types by value; anything else is deathmatch.
const char* const Game_type_keywords[MP_GAME_TYPES] = {nullptr, "tdm", "ctf", "bm", "tbm", "regime", "a", "ta"};

int32_t game_type_of(const char* keyword)
{
    for (int32_t t = 1; t < MP_GAME_TYPES; ++t)
        if (std::strcmp(keyword, Game_type_keywords[t]) == 0) return t;
    return MP_GAME_DM;
}

bool is_team_type(int32_t t)
{
    return t == MP_GAME_TDM || t == MP_GAME_CTF || t == MP_GAME_TEAM_BAGMAN || t == MP_GAME_TEAM_ARENA;
}

void unload_level()
{
    if (level_is_loaded()) level_unload(false);
}

// The next argument after a comma, false at the end of the line.
bool next_argument(uint32_t mask)
{
    if (console_get_arg(CONSOLE_ARG_COMMA | CONSOLE_ARG_NONE) & CONSOLE_ARG_NONE) return false;
    console_get_arg(mask);
    return true;
}

}  // namespace

int32_t multilevel_bot_count(int32_t players, int32_t bots, int32_t personas)
{
    if (players + bots > MULTI_MAX_PARTICIPANTS) bots = MULTI_MAX_PARTICIPANTS - players;
    // With no bot personas there is nobody to play the bots.
    return bots < 0 || personas <= 0 ? 0 : bots;
}

void multilevel_fill_bot_slots()
{
    const int32_t personas = bot_persona_count();
    const int32_t players = multi_settings.num_players;
    const int32_t bots = multilevel_bot_count(players, multi_settings.num_bots, personas);
    multi_settings.num_bots = bots;
    const bool teams = is_team_type(multi_settings.game_type);
    for (int32_t j = 0; j < bots; ++j) {
        multi_bot_slot& b = multi_bot_slots[j];
        if (teams) b.team = (players + j) % 2;
        bot_persona_fill_slot(std::rand() % personas, &b);
        static const int32_t tuning[5] = {125, 50, 50, 50, 50};
        std::memcpy(b.tuning, tuning, sizeof b.tuning);
        b.custom = nullptr;
    }
}

namespace {

void multilevel_command()
{
    if (Console_help) {
        console_printf("%s", MULTILEVEL_USAGE);
        return;
    }
    if (!Console_run) return;
    console_get_arg(CONSOLE_ARG_WORD | CONSOLE_ARG_QUOTED);
    char level[LEVEL_NAME_MAX + 1];
    if (std::strlen(Console_arg_typed) + 4 > LEVEL_NAME_MAX) {
        console_printf("%s", MULTILEVEL_USAGE);
        return;
    }
    std::snprintf(level, sizeof level, "%s.zql", Console_arg_typed);
    unload_level();
    multi_settings_defaults();
    int32_t type = MP_GAME_DM, players = 1, bots = 5;
    if (next_argument(CONSOLE_ARG_WORD | CONSOLE_ARG_QUOTED)) {
        type = game_type_of(Console_arg_typed);
        if (next_argument(CONSOLE_ARG_INT)) {
            players = Console_arg_int < 1 ? 1 : Console_arg_int > MULTI_LOCAL_PLAYERS ? MULTI_LOCAL_PLAYERS
                                                                                    : Console_arg_int;
            if (next_argument(CONSOLE_ARG_INT)) bots = Console_arg_int;
        }
    }
    multi_settings.game_type = type;
    std::snprintf(multi_settings.level_name, sizeof multi_settings.level_name, "%s", level);
    multi_settings.num_players = players;
    multi_settings.num_bots = bots;
    multi_settings.time_limit = 30;
    if (is_team_type(type))
        for (int32_t i = 0; i < players; ++i) multi_player_setups[i].team = i % 2;
    // The start-up script runs before the players, the bot personas and the match module are set
    // up: the start, and the bots' slots, wait for them.
    if (Main_player == nullptr) {
        multi_defer_start(type, level, players);
        return;
    }
    multilevel_fill_bot_slots();
    gameplay_close_level(1);
    menu_release_split_players();
    Multi_start_pending = 1;
    multi_start_game(type, level, players, multi_player_setups);
}

void ss_command()
{
    if (!Console_run) return;
    unload_level();
    int32_t n = 2;
    if (console_get_arg(CONSOLE_ARG_INT | CONSOLE_ARG_NONE) & CONSOLE_ARG_INT) n = Console_arg_int;
    n = n < 2 ? 2 : n > MULTI_LOCAL_PLAYERS ? MULTI_LOCAL_PLAYERS : n;
    // Only the players that are missing are made; the count stops where none can be.
    int32_t have = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (Local_players[i] == nullptr) {
            player* p = player_create(true);
            if (p == nullptr) break;
            p->settings.controls.controller = -1;
        }
        ++have;
    }
    multi_settings.num_players = have;
    const int32_t room = MULTI_MAX_PARTICIPANTS - have;
    if (multi_settings.num_bots > room) multi_settings.num_bots = room;
    Multi_start_pending = 1;
    level_set_next("t_dm_e3.zql");
    gamestate_set(GS_LEVEL_LOAD, false);
}

void ss_bot_test_command()
{
    if (!Console_run) return;
    Multi_start_pending = 1;
    level_set_next("mk_circuits3.zql");
    gamestate_set(GS_LEVEL_LOAD, false);
}

CONSOLE_COMMAND(Cmd_multilevel, "multilevel", "Start a multiplayer game in specified level", multilevel_command);
CONSOLE_COMMAND(Cmd_ss, "ss", "Start a splitscreen game in mk_cube.zql", ss_command);
CONSOLE_COMMAND(Cmd_ss_bot_test, "ss_bot_test", "Start a splitscreen game in mk_circuits3.zql", ss_bot_test_command);
CONSOLE_BOOL(Cmd_debug_kill_matrix, "debug_kill_matrix", Debug_kill_matrix);

}  // namespace
