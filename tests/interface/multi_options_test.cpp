// The multiplayer options screen through its handlers on the real keyboard and menu-button
// layers, with a 2D layer that draws nothing and the demo's level and character lists: entering
// state 22, the page-1 and option-page value changes, the row actions and page chain, the team
// page, and the split-screen page's player states and name grid.
#include "audio_input/input_test_support.h"
#include "no_drawing.h"
#include "core/game_state.h"
#include "graphics/gr_screen.h"
#include "interface/menu_screens.h"
#include "interface/screens/multi_options.h"

#include "tools/kit/frontend_tables_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Two levels and two characters, as the screen's tests know them.
std::string two_level_table()
{
    // The two levels differ in their type lists on purpose: a level index of 1 has a name in
    // deathmatch, team deathmatch and arena, and lies past the end in capture the flag and both
    // bagman types.
    kit_multi_level grounds, yard;
    grounds.name = kit_text("Test Grounds", "Testgelaende", "Terrain d'essai");
    grounds.level_file = "demo.zql";
    grounds.description = kit_text("The walled grounds of the demo.", "Das ummauerte Gelaende der Demo.",
                                   "Le terrain clos de la demo.");
    grounds.types = {"dm", "team dm", "ctf", "bagman", "team bagman", "arena"};
    yard.name = kit_text("Vehicle Yard", "Fahrzeughof", "Depot");
    yard.level_file = "yard.zql";
    yard.description = kit_text("An open yard with parked vehicles.", "Ein offener Hof mit Fahrzeugen.",
                                "Une cour ouverte et ses vehicules.");
    yard.bots[1] = 3;
    yard.types = {"dm", "team dm", "arena"};
    kit_multi_character agent, guard;
    agent.name = kit_text("Field Agent", "Agent", "Agent");
    agent.entity_type = "burke";
    guard.name = kit_text("Guard", "Wache", "Garde");
    guard.entity_type = "guard";
    // The loop goes over pointers, so it fills the two locals themselves. Name and entity type are
    // then all that tells the characters apart.
    for (kit_multi_character* c : {&agent, &guard}) {
        c->persona = "guard";
        c->skin = c->fast_skin = "default";
    }
    // The order in the braces is the order the tests count on: grounds is level 0 and yard level
    // 1, agent is character 0 and guard character 1.
    return kit_multi_table_text({{grounds, yard}, {agent, guard}});
}

// Each test starts on a freshly entered options screen, with the test table read and this screen
// alone on the state stack. Tests write the screen's globals directly, so whatever a new one
// changes must be put back by TearDown, by the next SetUp or by the test itself.
class MultiOptions : public input_test::fixture {
protected:
    // The state stack as it was before the test. SetUp saves it here and TearDown restores it, so
    // the fixture's one-state stack does not reach other suites.
    int32_t stack[GAMESTATE_MAX_DEPTH] = {};
    uint16_t params[GAMESTATE_COUNT] = {};
    int32_t depth = 0;

    void SetUp() override
    {
        // The input fixture goes up first and comes down last, so the screen is entered and the
        // globals are restored while the input layer is still there.
        input_test::fixture::SetUp();
        gamestate_save(stack, params, &depth);
        // One state in slot 0 goes with a depth of 0: the depth is the index of the top state, not
        // a count.
        const int32_t s[GAMESTATE_MAX_DEPTH] = {GS_MULTI_OPTIONS};
        const uint16_t none[GAMESTATE_COUNT] = {};
        gamestate_restore(s, none, 0);
        // Swapped before any frame runs, because tap() calls the whole frame handler and that
        // includes the drawing.
        Gr_screen_bodies = GR_SCREEN_BODIES_NONE;
        // The table has to be read before the screen is entered, so that the level and character
        // lists are already filled when the handlers start using them.
        multi_read_table(two_level_table().c_str());
        menu_multi_options_enter(GS_MAIN_MENU);
    }
    void TearDown() override
    {
        multi_settings_defaults();
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        // A state change that a test asked for and did not cancel is dropped before the old stack
        // returns; otherwise it would still be pending against that stack.
        gamestate_cancel_pending();
        gamestate_restore(stack, params, depth);
        input_test::fixture::TearDown();
    }
    void tap(SDL_Scancode sc)
    {
        // The press lasts for one frame: the key goes down, the handler runs once, and the key is
        // released without a frame of its own. The next tap of the same key is therefore a new
        // press and not a held key.
        keys({{sc, true}});
        menu_multi_options_frame();
        keys({{sc, false}});
    }
    std::string value(int32_t row)
    {
        // The row's text may be written into this local buffer, so it is returned as a string of
        // its own rather than as a pointer into the buffer.
        char buffer[64];
        return menu_multi_row_value(row, buffer, sizeof buffer);
    }
    multi_name_entry& entry(int32_t player) { return Multi_options.entry[player]; }
    // Player's grid cursor onto the cell of the current case holding c.
    void cursor_to(int32_t player, char c)
    {
        // The two cases have separate grids, so c must be in the one that caps selects now: strchr
        // finds no cell for a lower-case letter while caps is on.
        const char* grid = entry(player).caps ? Multi_grid_upper : Multi_grid_lower;
        const int32_t at = static_cast<int32_t>(std::strchr(grid, c) - grid);
        // The grid is one string read row by row, so division gives the row and the remainder the
        // column. With the 13 columns the grid test walks, cell 41 is row 3, column 2.
        entry(player).row = at / MULTI_GRID_COLUMNS;
        entry(player).column = at % MULTI_GRID_COLUMNS;
    }
    void type(int32_t player, char c)
    {
        // The cursor is placed directly and then accepted, without keys or a frame. What the
        // accept does depends on the player's state, so the player must be naming for the
        // character to reach the entry.
        cursor_to(player, c);
        menu_multi_player_accept(player);
    }
};

// SetUp has already entered the screen once, without pads. The test attaches two, spoils the
// settings, page, player state and one player's set-up, and enters again, so the values checked
// come from the second entry.
TEST_F(MultiOptions, EnteringResetsTheSettingsAndNamesThePlayersByTheListedControllers)
{
    attach_pad(input_test::virtual_pad{});
    attach_pad(input_test::virtual_pad{});
    // Enumerated after both pads are attached, so that the entry below finds them as controllers 0
    // and 1.
    joy_enumerate();
    multi_settings.game_type = 3;
    multi_settings.num_bots = 1;
    menu_multi_options_show(MULTI_PAGE_ARENA, 4);
    Multi_options.player_state[2] = MULTI_PLAYER_NAMING;
    std::snprintf(multi_player_setups[1].name, sizeof multi_player_setups[1].name, "%s", "someone");
    multi_player_setups[1].character = 1;

    menu_multi_options_enter(GS_MAIN_MENU);
    EXPECT_EQ(Multi_options.page, MULTI_PAGE_MAIN);
    EXPECT_EQ(Multi_options.previous_page, 0);
    EXPECT_EQ(Multi_options.row_count, 9);
    for (int32_t s : Multi_options.player_state) EXPECT_EQ(s, 0);
    EXPECT_EQ(multi_settings.game_type, 0);
    EXPECT_EQ(multi_settings.num_bots, 4);
    EXPECT_EQ(multi_settings.num_rounds, 7);
    // The keyboard first, then the two pads; the fourth player has none.
    const int32_t controllers[4] = {CTRL_KEYBOARD, 0, 1, -1};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(multi_player_setups[i].controller, controllers[i]) << i;
        // Names count from one: index 0 gives "Plr 1". This also shows that "someone" was
        // overwritten.
        EXPECT_EQ(multi_player_setups[i].name, "Plr " + std::to_string(i + 1));
        EXPECT_EQ(multi_player_setups[i].character, 0);
    }
}

TEST_F(MultiOptions, ValueChangesWrapAtTheirLimits)
{
    // A case is one step on one row: set writes the starting value, step is the direction, and
    // read fetches the field to compare, which need not be the one the row shows. The lambdas
    // capture nothing, so they convert to plain function pointers and work on the globals.
    struct change_case {
        const char* what;
        int32_t page, row;
        void (*set)();
        int32_t step;
        int32_t (*read)();
        int32_t expected;
    } const cases[] = {
        {"game type left of deathmatch is arena", 1, 0, [] { multi_settings.game_type = 0; }, -1,
         [] { return multi_settings.game_type; }, 6},
        {"game type right of arena is team arena", 1, 0, [] { multi_settings.game_type = 6; }, 1,
         [] { return multi_settings.game_type; }, 7},
        {"game type right of team arena is deathmatch", 1, 0, [] { multi_settings.game_type = 7; }, 1,
         [] { return multi_settings.game_type; }, 0},
        {"players right of four is one", 1, 1, [] { multi_settings.num_players = 4; }, 1,
         [] { return multi_settings.num_players; }, 1},
        {"four players cut the bots to two", 1, 1, [] { multi_settings.num_players = 1, multi_settings.num_bots = 5; },
         -1, [] { return multi_settings.num_bots; }, 2},
        {"bots above the room left wrap to none", 1, 2, [] { multi_settings.num_players = 4, multi_settings.num_bots = 2; },
         1, [] { return multi_settings.num_bots; }, 0},
        {"bots below none wrap to the room left", 1, 2, [] { multi_settings.num_players = 3, multi_settings.num_bots = 0; },
         -1, [] { return multi_settings.num_bots; }, 3},
        {"kill limit above 100 is 1", 4, 5, [] { multi_settings.score_limit = 100; }, 1,
         [] { return multi_settings.score_limit; }, 1},
        {"score limit below 1 is 100", 7, 6, [] { multi_settings.score_limit = 1; }, -1,
         [] { return multi_settings.score_limit; }, 100},
        {"capture limit above 30 is 1", 5, 5, [] { multi_settings.capture_limit = 30; }, 1,
         [] { return multi_settings.capture_limit; }, 1},
        {"time limit below 1 is 30", 6, 7, [] { multi_settings.time_limit = 1; }, -1,
         [] { return multi_settings.time_limit; }, 30},
        {"difficulty above 2 is 0", 8, 9, [] { multi_settings.difficulty = 2; }, 1,
         [] { return multi_settings.difficulty; }, 0},
        {"rounds move by two", 9, 6, [] { multi_settings.num_rounds = 7; }, 1, [] { return multi_settings.num_rounds; }, 9},
        {"rounds above 15 are 1", 9, 6, [] { multi_settings.num_rounds = 15; }, 1,
         [] { return multi_settings.num_rounds; }, 1},
        {"rounds below 0 are 15", 9, 6, [] { multi_settings.num_rounds = 1; }, -1,
         [] { return multi_settings.num_rounds; }, 15},
        {"a boolean row toggles", 8, 5, [] { multi_settings.disarm_bagman = 0; }, -1,
         [] { return int32_t(multi_settings.disarm_bagman); }, 1},
        {"the level wraps below 0 to the last", 4, 0, [] { Multi_options.level_index = 0; }, -1,
         [] { return Multi_options.level_index; }, 1},
        {"the level wraps above the last to 0", 9, 0, [] { Multi_options.level_index = 1; }, 1,
         [] { return Multi_options.level_index; }, 0},
        {"an empty level list keeps index 0", 4, 0,
         [] { Multi_type_level_counts[0] = 0, Multi_options.level_index = 0; }, 1,
         [] { return Multi_options.level_index; }, 0},
    };
    for (const change_case& c : cases) {
        // Every case starts from the defaults and a deathmatch list of two levels, because the
        // cases leave values at their limits and the last one empties that list.
        multi_settings_defaults();
        Multi_type_level_counts[0] = 2;
        menu_multi_options_show(c.page, c.row);
        // Set after the page is shown, so that the starting value is the last thing written before
        // the step.
        c.set();
        // Players and bots share six places: one player stepping left wraps to four, and five bots
        // are cut to 6 - 4 = 2. Rounds step by two and stay odd: 7 gives 9, 15 + 2 = 17 wraps to
        // 1, and 1 - 2 = -1 wraps to 15.
        menu_multi_options_change(c.step);
        EXPECT_EQ(c.read(), c.expected) << c.what;
    }
}

// value() formats a row of the page being shown, so the same row number means something else after
// each call to show.
TEST_F(MultiOptions, RowsShowTheirValues)
{
    multi_settings.game_type = 5;
    EXPECT_EQ(value(0), "");  // regime and team arena have no name here
    multi_settings.game_type = 6;
    EXPECT_EQ(value(0), "Arena");
    menu_multi_options_show(MULTI_PAGE_DM, 0);
    // Index 1 is the yard in the deathmatch list. The same index is used on the bagman page below,
    // where the list has one level and the row stays empty.
    Multi_options.level_index = 1;
    EXPECT_EQ(value(0), "Vehicle Yard");
    EXPECT_EQ(value(1), "No");
    // The time limit and the rounds further down are not set here; they are the values left by
    // entering the screen.
    EXPECT_EQ(value(6), "15 min");
    menu_multi_options_show(MULTI_PAGE_BAGMAN, 0);
    Multi_options.level_index = 1;
    EXPECT_EQ(value(0), "");  // past the end of the bagman list: no level
    menu_multi_options_show(MULTI_PAGE_ARENA, 6);
    EXPECT_EQ(value(6), "Best of 7");
    // Drawing a page with an empty list reads nothing outside it (under the sanitizers).
    Multi_type_level_counts[MP_GAME_ARENA] = 0;
    // The count is already 0 when the page is shown, so both the show and the frame meet the empty
    // list. It stays 0 until the next SetUp reads the table again.
    menu_multi_options_show(MULTI_PAGE_ARENA, 0);
    menu_multi_options_frame();
    EXPECT_EQ(value(0), "");
}

// State changes are only requested here: the test reads the pending state and cancels it, and the
// state machine itself is not stepped.
TEST_F(MultiOptions, RowActionsFollowThePageChain)
{
    // Page 1: Manage Bots and back, then Next to the players.
    tap(SDL_SCANCODE_DOWN);
    tap(SDL_SCANCODE_DOWN);
    tap(SDL_SCANCODE_DOWN);
    // Three steps down have reached row 3, the one that opens the bot page.
    tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Multi_options.page, MULTI_PAGE_BOTS);
    EXPECT_EQ(Multi_options.row_count, 6);
    tap(SDL_SCANCODE_UP);  // wraps to "<-- Back"
    tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Multi_options.page, MULTI_PAGE_MAIN);
    menu_multi_options_show(MULTI_PAGE_MAIN, 7);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(gamestate_pending(), GS_TOURNAMENT);
    gamestate_cancel_pending();
    menu_multi_options_show(MULTI_PAGE_MAIN, 6);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(gamestate_pending(), GS_MAIN_MENU);
    // The next check expects the same state, so without this cancel it would pass on the request
    // left over from the Back row.
    gamestate_cancel_pending();
    tap(SDL_SCANCODE_SPACE);  // back from page 1 also leaves
    EXPECT_EQ(gamestate_pending(), GS_MAIN_MENU);
    gamestate_cancel_pending();

    // Page 3 leads by game type, each page opening on its Start row.
    struct next_case {
        // The option pages differ in length, so each has its own Start row. Back is the row
        // directly below it, which is why one step down is enough in the loop.
        int32_t game_type, page, start_row;
    } const nexts[] = {{1, MULTI_PAGE_TDM, 9}, {2, MULTI_PAGE_CTF, 8}, {4, MULTI_PAGE_TEAM_BAGMAN, 10}, {6, MULTI_PAGE_ARENA, 7}};
    for (const next_case& n : nexts) {
        multi_settings.game_type = n.game_type;
        menu_multi_options_show(MULTI_PAGE_TEAMS, 0);
        // The team page has one row for each player and bot, then Next, then Back. The row after
        // the last member is therefore the sum of the two counts: with 2 players and 1 bot it is
        // row 3.
        const int32_t next_row = multi_settings.num_players + multi_settings.num_bots;
        // multi_options_row() gives a reference to the current page's cursor, so assigning to it
        // moves the cursor without key presses.
        multi_options_row() = next_row;
        tap(SDL_SCANCODE_RETURN);
        EXPECT_EQ(Multi_options.page, n.page) << n.game_type;
        EXPECT_EQ(multi_options_row(), n.start_row) << n.game_type;
        tap(SDL_SCANCODE_RETURN);  // "Start Game -->" does nothing
        EXPECT_EQ(Multi_options.page, n.page);
        tap(SDL_SCANCODE_DOWN);
        tap(SDL_SCANCODE_RETURN);  // "<-- Back"
        EXPECT_EQ(Multi_options.page, MULTI_PAGE_TEAMS) << n.game_type;
    }
    // Deathmatch has no team page, so Back on row 9, just below Start on row 8, leads to the
    // players.
    menu_multi_options_show(MULTI_PAGE_DM, 9);
    Multi_options.player_state[1] = MULTI_PLAYER_WAITING;
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Multi_options.page, MULTI_PAGE_PLAYERS);
    // Back must also take the players out of waiting. A page on which all players wait moves on by
    // itself, so a player still waiting would count as finished.
    EXPECT_EQ(Multi_options.player_state[1], 0);

    // The setup test hands the state over to the player set-up: no input here.
    menu_multi_options_show(MULTI_PAGE_MAIN, 8);
    tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Multi_options.page, MULTI_PAGE_SETUP);
    tap(SDL_SCANCODE_SPACE);
    EXPECT_EQ(Multi_options.page, MULTI_PAGE_SETUP);
    EXPECT_EQ(gamestate_pending(), 0);
}

TEST_F(MultiOptions, TheTeamPageMovesAPlayerOrABotToTheOtherSide)
{
    multi_settings.num_players = 2;
    multi_settings.num_bots = 1;
    multi_player_setups[1].team = TEAM_RED;
    multi_bot_slots[0].team = TEAM_BLUE;
    menu_multi_options_show(MULTI_PAGE_TEAMS, 1);
    // Three members plus Next and Back make five rows.
    EXPECT_EQ(Multi_options.row_count, 5);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(multi_player_setups[1].team, TEAM_BLUE);
    tap(SDL_SCANCODE_DOWN);
    tap(SDL_SCANCODE_RETURN);
    // Rows after the players belong to the bots: row 2 less 2 players is bot slot 0.
    EXPECT_EQ(multi_bot_slots[0].team, TEAM_RED);
    // From the bot on row 2, two steps pass Next on row 3 and stop on Back, row 4.
    tap(SDL_SCANCODE_DOWN);
    tap(SDL_SCANCODE_DOWN);
    tap(SDL_SCANCODE_RETURN);  // "<-- Back"
    EXPECT_EQ(Multi_options.page, MULTI_PAGE_PLAYERS);
    // TearDown resets the settings but does not touch these team fields itself, so the test puts
    // them back.
    multi_bot_slots[0].team = 0;
    multi_player_setups[1].team = 0;
}

TEST_F(MultiOptions, ThePlayerBlocksWalkTheirRowsAndAllWaitingOpensThePageOfTheGameType)
{
    menu_multi_options_show(MULTI_PAGE_MAIN, 5);
    tap(SDL_SCANCODE_RETURN);  // "Next -->"
    ASSERT_EQ(Multi_options.page, MULTI_PAGE_PLAYERS);
    tap(SDL_SCANCODE_UP);  // wraps to "Next -->"
    // On this page a player's state is also the row of his block: 1 is the name, 2 the character
    // and 3 Next. Up from 0 wraps to 3.
    EXPECT_EQ(Multi_options.player_state[0], 3);
    tap(SDL_SCANCODE_UP);
    tap(SDL_SCANCODE_RIGHT);  // "Character:" steps over the list and wraps
    tap(SDL_SCANCODE_RIGHT);
    // With two characters in the list, two steps right go 0, 1, 0, and one step left from 0 wraps
    // to 1.
    EXPECT_EQ(multi_player_setups[0].character, 0);
    tap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(multi_player_setups[0].character, 1);
    tap(SDL_SCANCODE_DOWN);
    // "Next -->": the only player waits, so deathmatch goes on to its options, on the Start row.
    tap(SDL_SCANCODE_RETURN);
    // One tap is enough: the accept that sets the player waiting and the move to the next page
    // happen in the same frame.
    EXPECT_EQ(Multi_options.page, MULTI_PAGE_DM);
    EXPECT_EQ(multi_options_row(), 8);

    // Types 1, 2, 4 and 6 pass through the team page first, while 0 and 3 go straight to their
    // options. Types 5 and 7 have no page to go to, so the screen stays on the players even though
    // all of them wait.
    struct after_case {
        int32_t game_type, page;
    } const afters[] = {{0, MULTI_PAGE_DM},    {1, MULTI_PAGE_TEAMS}, {2, MULTI_PAGE_TEAMS}, {3, MULTI_PAGE_BAGMAN},
                        {4, MULTI_PAGE_TEAMS}, {5, MULTI_PAGE_PLAYERS}, {6, MULTI_PAGE_TEAMS}, {7, MULTI_PAGE_PLAYERS}};
    multi_settings.num_players = 2;
    for (const after_case& a : afters) {
        multi_settings.game_type = a.game_type;
        menu_multi_options_show(MULTI_PAGE_PLAYERS, 0);
        // Written after the show, because the row given to show is the first player's state on
        // this page and would replace the value.
        Multi_options.player_state[0] = Multi_options.player_state[1] = MULTI_PLAYER_WAITING;
        // No key is down, so the page has to change on the waiting states alone.
        menu_multi_options_input();
        EXPECT_EQ(Multi_options.page, a.page) << a.game_type;
    }
    // One player still choosing holds the page.
    menu_multi_options_show(MULTI_PAGE_PLAYERS, MULTI_PLAYER_WAITING);
    // State 2 is the character row, so this player has not finished although the first one waits.
    Multi_options.player_state[1] = 2;
    multi_player_setups[1].controller = 0;  // a pad that presses nothing
    menu_multi_options_input();
    EXPECT_EQ(Multi_options.page, MULTI_PAGE_PLAYERS);
}

// Back undoes one level at a time: waiting returns to the first row, naming returns to the name
// row, and from an ordinary row the whole screen goes back to page 1.
TEST_F(MultiOptions, BackStepsOutOfWaitingAndTheNameEntryAndThenToPageOne)
{
    menu_multi_options_show(MULTI_PAGE_PLAYERS, MULTI_PLAYER_WAITING);
    tap(SDL_SCANCODE_SPACE);
    EXPECT_EQ(Multi_options.player_state[0], 0);
    // The row is the player's state here, so this puts the first player on the name row, where
    // accept opens the grid.
    multi_options_row() = 1;
    tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Multi_options.player_state[0], MULTI_PLAYER_NAMING);
    // The entry starts as a copy of the current name, five characters long, with the cursor on the
    // top left cell.
    EXPECT_STREQ(entry(0).text, "Plr 1");
    EXPECT_EQ(entry(0).length, 5);
    EXPECT_EQ(entry(0).row, 0);
    EXPECT_EQ(entry(0).column, 0);
    // Typing changes the entry's own text. The player's name is written when the Accept key is
    // used, so leaving by Back loses the Q.
    type(0, 'Q');
    tap(SDL_SCANCODE_SPACE);  // the edit is dropped
    EXPECT_EQ(Multi_options.player_state[0], 1);
    EXPECT_STREQ(multi_player_setups[0].name, "Plr 1");
    tap(SDL_SCANCODE_SPACE);
    EXPECT_EQ(Multi_options.page, MULTI_PAGE_MAIN);
}

TEST_F(MultiOptions, TheNameGridTreatsWideKeysAsOneAndHoldsThirtyCharacters)
{
    // Along the keys' row: Caps, Space and Accept are one step each, wrapping both ways.
    entry(0).row = 3;
    entry(0).column = 0;
    // In the last row Caps covers columns 0 to 2, Space 3 to 7 and Accept 8 to 12. Moving right
    // lands on the first cell of the next key: 0, 3, 8 and back to 0.
    const int32_t right[] = {3, 8, 0};
    for (int32_t column : right) {
        // The arguments are the player, the row step and the column step.
        menu_multi_grid_move(0, 0, 1);
        EXPECT_EQ(entry(0).column, column);
    }
    menu_multi_grid_move(0, 0, -1);
    // Moving left lands on the last cell of the key it enters: 12 for Accept, then 7 for Space.
    EXPECT_EQ(entry(0).column, 12);
    menu_multi_grid_move(0, 0, -1);
    EXPECT_EQ(entry(0).column, 7);
    menu_multi_grid_move(0, 1, 0);  // down from the last row wraps to the first
    EXPECT_EQ(entry(0).row, 0);
    // A vertical move keeps the column, so leaving a wide key leads to the letter in line with the
    // cell the cursor was on, not with the key's first cell.
    EXPECT_EQ(entry(0).column, 7);
    menu_multi_grid_move(0, 0, 1);
    EXPECT_EQ(entry(0).column, 8);  // letters step one cell

    // The state is set by hand instead of opening the grid from the name row, so the text, the
    // length and caps have to be given a matching start as well.
    Multi_options.player_state[0] = MULTI_PLAYER_NAMING;
    entry(0).text[0] = '\0';
    entry(0).length = 0;
    entry(0).caps = true;
    type(0, 'A');
    type(0, '@');  // caps off
    // cursor_to() looks at caps again for each character, so after the Caps key the b is found in
    // the lower-case grid.
    type(0, 'b');
    type(0, '#');
    type(0, '7');
    // The # cell is the Space key and enters a blank, not the character itself.
    EXPECT_STREQ(entry(0).text, "Ab 7");
    type(0, '\xAC');
    // The \xAC cell erases the last character, here the 7, and leaves the blank before it.
    EXPECT_STREQ(entry(0).text, "Ab ");
    keys({{SDL_SCANCODE_TAB, true}});
    // Tab erases too, but through the key handling instead of the grid, so the player's input is
    // run directly while the key is down.
    menu_multi_player_input(0);
    keys({{SDL_SCANCODE_TAB, false}});
    EXPECT_STREQ(entry(0).text, "Ab");
    while (entry(0).length < MULTI_NAME_MAX) type(0, 'x');
    // The entry is full, so both a letter and a blank must be refused without moving the length:
    // "Ab" and 28 times x are the 30 characters.
    type(0, 'y');
    type(0, '#');
    EXPECT_EQ(entry(0).length, MULTI_NAME_MAX);
    EXPECT_EQ(std::string(entry(0).text), "Ab" + std::string(28, 'x'));
    // The $ cell is the Accept key: it copies the entry into the player's name and returns him to
    // the name row, state 1.
    type(0, '$');
    EXPECT_EQ(Multi_options.player_state[0], 1);
    EXPECT_EQ(std::string(multi_player_setups[0].name), "Ab" + std::string(28, 'x'));
}

TEST_F(MultiOptions, TheHelpLinesTakeTheirGlyphsWithoutReadingTheTextAsAFormat)
{
    const char* const glyphs[2] = {"<A>", "<B>"};
    char out[32];
    menu_multi_fill_glyphs(out, sizeof out, "%s Enter %s Erase", glyphs, 2);
    EXPECT_STREQ(out, "<A> Enter <B> Erase");
    // Only %s is replaced, and other specifiers are copied as they stand. The third %s finds no
    // glyph left and becomes nothing, which leaves the blank before it at the end.
    menu_multi_fill_glyphs(out, sizeof out, "%n%d %s %s %s", glyphs, 2);
    EXPECT_STREQ(out, "%n%d <A> <B> ");
    // The two glyphs and the terminator take 7 of the 8 bytes, and the third %s again adds
    // nothing.
    menu_multi_fill_glyphs(out, 8, "%s%s%s", glyphs, 2);
    EXPECT_STREQ(out, "<A><B>");
}

// The level lists by game type and the characters come from the table's reader.
TEST_F(MultiOptions, TheListsComeFromTheTable)
{
    // Names left out of a row are null pointers, so a short or empty list needs no other mark.
    // Types 5 and 7 are empty because neither level names them.
    const char* const by_type[MP_GAME_TYPES][2] = {{"Test Grounds", "Vehicle Yard"}, {"Test Grounds", "Vehicle Yard"},
                                                   {"Test Grounds"}, {"Test Grounds"}, {"Test Grounds"}, {},
                                                   {"Test Grounds", "Vehicle Yard"}, {}};
    for (int32_t type = 0; type < MP_GAME_TYPES; ++type)
        for (int32_t i = 0; i < 3; ++i) {
            // Index 2 is one past the longest list, so the end of the two-level lists is checked
            // as well.
            const char* expected = i < 2 ? by_type[type][i] : nullptr;
            const char* shown = multi_type_level_name(type, i);
            // A std::string cannot be built from a null pointer, so a missing name becomes "-" on
            // both sides before the comparison.
            EXPECT_EQ(std::string(shown ? shown : "-"), std::string(expected ? expected : "-")) << type << " " << i;
        }
    EXPECT_STREQ(multi_character_name(1), "Guard");
    EXPECT_EQ(multi_character_name(2), nullptr);
}

}  // namespace
