// The multiplayer options screen (state 22): a development chain of plain text pages that edit
// the match settings, a split-screen page where each local player types a name on a character
// grid and picks a character, a team page, one page per game type, a bot page and the way into
// the tournament. Nothing in the game requests the state; its "Start Game -->" rows do nothing.
// Main thread only.
#pragma once

#include "multiplayer/match_settings.h"

#include <cstdint>

enum : int32_t {
    MULTI_PAGE_MAIN = 1,
    MULTI_PAGE_PLAYERS = 2,
    MULTI_PAGE_TEAMS = 3,
    MULTI_PAGE_DM = 4,
    MULTI_PAGE_CTF = 5,
    MULTI_PAGE_TDM = 6,
    MULTI_PAGE_BAGMAN = 7,
    MULTI_PAGE_TEAM_BAGMAN = 8,
    MULTI_PAGE_ARENA = 9,
    MULTI_PAGE_BOTS = 10,
    MULTI_PAGE_SETUP = 11,
};

// A player's state on the split-screen page: 0..3 the selected row of its block, then these.
enum : int32_t { MULTI_PLAYER_WAITING = 4, MULTI_PLAYER_NAMING = 5 };

constexpr int32_t MULTI_NAME_MAX = 30;   // characters a typed name holds
constexpr int32_t MULTI_GRID_ROWS = 4, MULTI_GRID_COLUMNS = 13;
// The grid's two cases as bytes: '@' Caps, '#' Space, '$' Accept, 0xAC erases.
extern const char Multi_grid_upper[MULTI_GRID_ROWS * MULTI_GRID_COLUMNS + 1];
extern const char Multi_grid_lower[MULTI_GRID_ROWS * MULTI_GRID_COLUMNS + 1];

struct multi_name_entry {
    char text[32];
    int32_t length;       // the insertion point: always the end
    int32_t row, column;  // the cursor on the grid
    bool caps;
};

struct multi_options_state {
    int32_t page;
    int32_t previous_page;
    // Player 1's state on the split-screen page is the selected row of every other page.
    int32_t player_state[MULTI_LOCAL_PLAYERS];
    int32_t row_count;
    int32_t level_index;
    multi_name_entry entry[MULTI_LOCAL_PLAYERS];
    int32_t background;
    int32_t font;
};
extern multi_options_state Multi_options;

// Selected row of the current page (player 1's state).
inline int32_t& multi_options_row() { return Multi_options.player_state[0]; }

void menu_multi_options_input();
void menu_multi_options_change(int32_t step);
void menu_multi_player_accept(int32_t player);
void menu_multi_player_character(int32_t player, int32_t step);
void menu_multi_player_block(int32_t player);
void menu_multi_name_players();
// The split-screen page's input of one player, from its own controller.
void menu_multi_player_input(int32_t player);
// Moves a player's grid cursor; Caps, Space and Accept count as one cell each.
void menu_multi_grid_move(int32_t player, int32_t d_row, int32_t d_column);
// The help line of the name entry: each "%s" of a text of the string table takes the next glyph
// (none when they run out); every other character, '%' too, is kept as it is.
void menu_multi_fill_glyphs(char* out, int32_t size, const char* pattern, const char* const* glyphs, int32_t count);
// Shows a page with the selected row; the rows of a page follow from it.
void menu_multi_options_show(int32_t page, int32_t row);
// The game type whose level list the page's "Level:" row steps over (-1 none).
int32_t menu_multi_page_game_type(int32_t page);
// The text a row of the current page shows as its value ("" none).
const char* menu_multi_row_value(int32_t row, char* buffer, int32_t size);
