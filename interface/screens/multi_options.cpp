// The multiplayer options pages: their rows, wraps and actions, the split-screen page with its
// four player blocks and name grids, the team page, and the drawing of every page.
#include "interface/screens/multi_options.h"

#include "audio_input/menu_buttons.h"
#include "core/game_state.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "interface/ui/menu_widgets.h"

#include <cstdio>
#include <cstring>

// Runs the multiplayer set-up as numbered pages over one shared state, while the choices go
// straight into the settings, player and bot records. menu_multi_options_enter has to come first,
// as it sets the defaults, the names, the font and the background. After that
// menu_multi_options_frame applies the input and then draws the page that is open. On most pages
// the selected row is turned into a row kind, which decides its value, what left and right change
// and what select does. The players page instead keeps a small state per player and moves on once
// all of them wait.
multi_options_state Multi_options;

// 39 single keys, then the bottom row of three wide keys, each a run of one repeated marker: 3
// cells caps, 5 space, 5 accept. \xAC is the erase key. A hex escape runs on over any hex digits
// after it and ends here only because @ is not one, so a key put after it must not be a digit or a
// letter from A to F.
const char Multi_grid_upper[MULTI_GRID_ROWS * MULTI_GRID_COLUMNS + 1] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890-!\xAC@@@#####$$$$$";
// The markers must sit in the same cells as in the upper grid, since caps swaps the grids under a
// cursor that stays where it is.
const char Multi_grid_lower[MULTI_GRID_ROWS * MULTI_GRID_COLUMNS + 1] =
    "abcdefghijklmnopqrstuvwxyz1234567890-!\xAC@@@#####$$$$$";

namespace {

multi_options_state& M = Multi_options;

// Grid characters that act as commands and are not typed, so a name entered on the grid cannot
// contain them.
constexpr char KEY_CAPS = '@', KEY_SPACE = '#', KEY_ACCEPT = '$', KEY_ERASE = '\xAC';

// Rows are known by kind and not by position, so the pages may order them freely. A new kind needs
// its case in menu_multi_row_value, and in menu_multi_options_change or row_action if it reacts to
// keys.
enum row_kind : int32_t {
    R_NOTHING,
    R_GAME_TYPE,
    R_PLAYERS,
    R_BOTS,
    R_MANAGE_BOTS,
    R_LEVEL_PLACEHOLDER,
    R_NEXT,
    R_BACK,
    R_TOURNAMENT,
    R_SETUP_TEST,
    R_LEVEL,
    R_INSTAGIB,
    R_UNLIMITED_AMMO,
    R_RELOADS,
    R_NO_POWERUPS,
    R_TEAM_DAMAGE,
    R_DISARM_BAGMAN,
    R_SCORE_LIMIT,
    R_CAPTURE_LIMIT,
    R_TIME_LIMIT,
    R_DIFFICULTY,
    R_ROUNDS,
    R_START,
    R_BOT_NAME,
    R_BOT_MODEL,
};

// One line of a table page. The kind ties the label to its setting or action; the label is only
// drawn.
struct row_def {
    const char* label;
    int32_t kind;
    int32_t y;  // 0: 50 + 20 x row
};
// The longest page, Team Bagman, fills all twelve.
constexpr int32_t MAX_ROWS = 12;
// count has to match the rows listed: entries after them are zeroed, with a null label, and the
// drawing and the cursor go by count alone.
struct page_def {
    const char* title;
    int32_t count;
    row_def rows[MAX_ROWS];
    const char* heading;  // a line that is not a row
    int32_t heading_y;
};

// Pages 1 and 4-10; the split-screen and team pages are built from the players.
const page_def Pages[MULTI_PAGE_SETUP + 1] = {
    {},
    {"Multiplayer Options",
     9,
     {{"Game type:", R_GAME_TYPE, 0},
      {"Num players:", R_PLAYERS, 0},
      {"Num bots:", R_BOTS, 0},
      {"Manage Bots", R_MANAGE_BOTS, 0},
      {"Level: ", R_LEVEL_PLACEHOLDER, 0},
      {"Next -->", R_NEXT, 0},
      {"<-- Back", R_BACK, 0},
      {"Start DM Tournament -->", R_TOURNAMENT, 0},
      {"Game setup test selection", R_SETUP_TEST, 0}},
     nullptr,
     0},
    {},
    {},
    {"Deathmatch Options",
     10,
     {{"Level:", R_LEVEL, 0},
      {"Instagib:", R_INSTAGIB, 0},
      {"Unlimited Ammo:", R_UNLIMITED_AMMO, 0},
      {"Reloads:", R_RELOADS, 0},
      {"No Powerups:", R_NO_POWERUPS, 0},
      {"Kill Limit:", R_SCORE_LIMIT, 0},
      {"Time Limit:", R_TIME_LIMIT, 0},
      {"Difficulty:", R_DIFFICULTY, 0},
      {"Start Game -->", R_START, 230},
      {"<-- Back", R_BACK, 250}},
     nullptr,
     0},
    {"CTF Options",
     10,
     {{"Level:", R_LEVEL, 0},
      {"Instagib:", R_INSTAGIB, 0},
      {"Team Damage:", R_TEAM_DAMAGE, 0},
      {"Reloads:", R_RELOADS, 0},
      {"No Powerups:", R_NO_POWERUPS, 0},
      {"Capture Limit:", R_CAPTURE_LIMIT, 0},
      {"Time Limit:", R_TIME_LIMIT, 0},
      {"Difficulty:", R_DIFFICULTY, 0},
      {"Start Game -->", R_START, 220},
      {"<-- Back", R_BACK, 240}},
     nullptr,
     0},
    {"Team DM Options",
     11,
     {{"Level:", R_LEVEL, 0},
      {"Instagib:", R_INSTAGIB, 0},
      {"Team Damage:", R_TEAM_DAMAGE, 0},
      {"Unlimited Ammo:", R_UNLIMITED_AMMO, 0},
      {"Reloads:", R_RELOADS, 0},
      {"No Powerups:", R_NO_POWERUPS, 0},
      {"Kill Limit:", R_SCORE_LIMIT, 0},
      {"Time Limit:", R_TIME_LIMIT, 0},
      {"Difficulty:", R_DIFFICULTY, 0},
      {"Start Game -->", R_START, 0},
      {"<-- Back", R_BACK, 0}},
     nullptr,
     0},
    {"Bagman Options",
     10,
     {{"Level:", R_LEVEL, 0},
      {"Instagib:", R_INSTAGIB, 0},
      {"Unlimited Ammo:", R_UNLIMITED_AMMO, 0},
      {"Reloads:", R_RELOADS, 0},
      {"No Powerups:", R_NO_POWERUPS, 0},
      {"Disarm Bagman:", R_DISARM_BAGMAN, 0},
      {"Score Limit:", R_SCORE_LIMIT, 0},
      {"Time Limit:", R_TIME_LIMIT, 0},
      {"Start Game -->", R_START, 230},
      {"<-- Back", R_BACK, 250}},
     nullptr,
     0},
    {"Team Bagman Options",
     12,
     {{"Level:", R_LEVEL, 0},
      {"Instagib:", R_INSTAGIB, 0},
      {"Unlimited Ammo:", R_UNLIMITED_AMMO, 0},
      {"Reloads:", R_RELOADS, 0},
      {"No Powerups:", R_NO_POWERUPS, 0},
      {"Disarm Bagman:", R_DISARM_BAGMAN, 0},
      {"Team Damage:", R_TEAM_DAMAGE, 0},
      {"Score Limit:", R_SCORE_LIMIT, 0},
      {"Time Limit:", R_TIME_LIMIT, 0},
      {"Difficulty:", R_DIFFICULTY, 0},
      {"Start Game -->", R_START, 0},
      {"<-- Back", R_BACK, 0}},
     nullptr,
     0},
    {"Arena Options",
     9,
     {{"Level:", R_LEVEL, 0},
      {"Instagib:", R_INSTAGIB, 0},
      {"Unlimited Ammo:", R_UNLIMITED_AMMO, 0},
      {"Team Damage:", R_TEAM_DAMAGE, 0},
      {"Reloads:", R_RELOADS, 0},
      {"No Powerups:", R_NO_POWERUPS, 0},
      {"Num Rounds:", R_ROUNDS, 0},
      {"Start Game -->", R_START, 290},
      {"<-- Back", R_BACK, 310}},
     "Available Weapons",
     190},
    {"Manage Bots",
     6,
     {{"Create New Bot", R_NOTHING, 0},
      {"Change Name:", R_BOT_NAME, 0},
      {"Change Model: ", R_BOT_MODEL, 0},
      {"Change Attributes", R_NOTHING, 0},
      {"Save Bot", R_NOTHING, 0},
      {"<-- Back", R_BACK, 170}},
     nullptr,
     0},
    {},
};

const color GREEN = {128, 255, 128, 255}, YELLOW = {255, 255, 0, 255}, WHITE = {255, 255, 255, 255};

void set_colour(const color& c) { gr_set_color(c.r, c.g, c.b, c.a); }

// Draws with the font that menu_multi_options_enter loaded.
void text(int32_t x, int32_t y, const char* s) { menu_draw_text(x, y, s, M.font, GR_MODE_2D_BITMAP); }

// Clamped to 1 and up, so that loops and row numbers built on it stay inside the player arrays
// whatever the setting holds; a setting of 0 counts as one player.
int32_t local_players()
{
    const int32_t n = multi_settings.num_players;
    return n < 1 ? 1 : n > MULTI_LOCAL_PLAYERS ? MULTI_LOCAL_PLAYERS : n;
}
// Clamped in the same way, but from 0, as a game may have no bots.
int32_t bots()
{
    const int32_t n = multi_settings.num_bots;
    return n < 0 ? 0 : n > MULTI_MAX_BOTS ? MULTI_MAX_BOTS : n;
}

// The team page: the players, then the bots, then Next and Back.
int32_t team_rows() { return local_players() + bots() + 2; }

// On the team page the kinds follow from the head count: 2 players and 3 bots make 7 rows, of
// which 0 to 4 are participants (R_NOTHING), 5 is Next and 6 is Back. Elsewhere the table decides,
// and a page or row outside it gives R_NOTHING.
int32_t row_kind_of(int32_t page, int32_t row)
{
    if (page == MULTI_PAGE_TEAMS) {
        const int32_t n = team_rows();
        return row == n - 2 ? R_NEXT : row == n - 1 ? R_BACK : R_NOTHING;
    }
    if (page < 0 || page > MULTI_PAGE_SETUP || row < 0 || row >= Pages[page].count) return R_NOTHING;
    return Pages[page].rows[row].kind;
}

int32_t page_row_count(int32_t page)
{
    if (page == MULTI_PAGE_TEAMS) return team_rows();
    // The four rows of one player's block; the blocks keep their own cursor in player_state.
    if (page == MULTI_PAGE_PLAYERS) return 4;
    return page >= 0 && page <= MULTI_PAGE_SETUP ? Pages[page].count : 0;
}

// Going forward, an option page opens with the cursor on its start row, row 8 on the deathmatch
// page, so the settings can be left as they are. A page without such a row gives 0.
int32_t start_row(int32_t page)
{
    for (int32_t i = 0; i < page_row_count(page); ++i)
        if (row_kind_of(page, i) == R_START) return i;
    return 0;
}

// Steps v by step over lo..hi, wrapping to the other end.
int32_t wrap(int32_t v, int32_t step, int32_t lo, int32_t hi)
{
    // An overshoot lands on the end itself and is not carried over: 3 stepped by 1 over 1 to 3
    // gives 1, and 1 stepped by -1 gives 3.
    v += step;
    if (v > hi) return lo;
    if (v < lo) return hi;
    return v;
}

// State 0 is the first row of a player's block, so this takes players out of waiting and naming.
// It has to go with a return to the players page: if all still waited there, the next input pass
// would send them straight on again.
void all_players_to(int32_t state)
{
    for (int32_t& s : M.player_state) s = state;
}

// The page a game type's settings are edited on once every player waits (0: none).
int32_t page_after_players(int32_t game_type)
{
    switch (game_type) {
    case MP_GAME_DM: return MULTI_PAGE_DM;
    case MP_GAME_TDM: case MP_GAME_CTF: case MP_GAME_TEAM_BAGMAN: case MP_GAME_ARENA: return MULTI_PAGE_TEAMS;
    case MP_GAME_BAGMAN: return MULTI_PAGE_BAGMAN;
    // 0 keeps the players page open even though all of them wait.
    default: return 0;
    }
}

// The second half of the path for team games, whose options come after the sides are picked. With
// 0, Next does nothing.
int32_t page_after_teams(int32_t game_type)
{
    switch (game_type) {
    case MP_GAME_TDM: return MULTI_PAGE_TDM;
    case MP_GAME_CTF: return MULTI_PAGE_CTF;
    case MP_GAME_TEAM_BAGMAN: return MULTI_PAGE_TEAM_BAGMAN;
    case MP_GAME_ARENA: return MULTI_PAGE_ARENA;
    default: return 0;
    }
}

// The way back, one page at a time: arena options, teams, players, main. Pages that give 0 have no
// fixed parent.
int32_t parent_page(int32_t page)
{
    switch (page) {
    case MULTI_PAGE_PLAYERS: return MULTI_PAGE_MAIN;
    case MULTI_PAGE_TEAMS: case MULTI_PAGE_DM: case MULTI_PAGE_BAGMAN: return MULTI_PAGE_PLAYERS;
    case MULTI_PAGE_CTF: case MULTI_PAGE_TDM: case MULTI_PAGE_TEAM_BAGMAN: case MULTI_PAGE_ARENA:
        return MULTI_PAGE_TEAMS;
    default: return 0;
    }
}

// Where the back action of the current page leads.
void go_back()
{
    const int32_t page = M.page;
    if (page == MULTI_PAGE_MAIN) {
        gamestate_set(GS_MAIN_MENU, false);
        return;
    }
    // The bots page returns to the page that row_action noted when opening it, not to a fixed
    // parent.
    const int32_t target = page == MULTI_PAGE_BOTS ? M.previous_page : parent_page(page);
    // A target of 0 ends on the main page. Going back to the team page skips the reset and leaves
    // the players waiting, since that page does not look at their states.
    if (target == MULTI_PAGE_PLAYERS || target == MULTI_PAGE_MAIN || target == 0) {
        menu_multi_options_show(target > 0 ? target : MULTI_PAGE_MAIN, 0);
        all_players_to(0);
        return;
    }
    menu_multi_options_show(target, 0);
}

void row_action()
{
    const int32_t row = multi_options_row();
    const int32_t kind = row_kind_of(M.page, row);
    if (M.page == MULTI_PAGE_TEAMS && kind == R_NOTHING) {
        // A player or bot row: that one changes sides.
        const int32_t players = local_players();
        // Rows run through the players first and then the bots: with 2 players, row 3 is bot slot
        // 1.
        int32_t* team = row < players ? &multi_player_setups[row].team : &multi_bot_slots[row - players].team;
        *team = *team == TEAM_RED ? TEAM_BLUE : TEAM_RED;
        return;
    }
    switch (kind) {
    case R_MANAGE_BOTS: {
        // The page is kept first and written back last, because menu_multi_options_show changes
        // M.page and sets previous_page to parent_page, which is 0 for the bots page.
        const int32_t from = M.page;
        menu_multi_options_show(MULTI_PAGE_BOTS, 0);
        M.previous_page = from;
        break;
    }
    case R_NEXT:
        if (M.page == MULTI_PAGE_MAIN) {
            menu_multi_options_show(MULTI_PAGE_PLAYERS, 0);
            // Starts the players page afresh, so a state left from an earlier visit does not carry
            // a player past it.
            all_players_to(0);
        } else if (M.page == MULTI_PAGE_TEAMS) {
            const int32_t next = page_after_teams(multi_settings.game_type);
            if (next) menu_multi_options_show(next, start_row(next));
        }
        break;
    case R_BACK: go_back(); break;
    case R_TOURNAMENT: gamestate_push(GS_TOURNAMENT, 0, 0); break;
    case R_SETUP_TEST:
        menu_multi_options_show(MULTI_PAGE_SETUP, 0);
        // This page has its own enter and frame functions. menu_multi_options_frame hands over to
        // them, and the input here leaves the page alone.
        menu_player_setup_enter(GS_MULTI_SETTINGS);
        break;
    default: break;
    }
}

// A type without a name gives an empty string, and the row is then drawn without a value.
const char* game_type_name(int32_t type)
{
    switch (type) {
    case MP_GAME_DM: return "Deathmatch";
    case MP_GAME_TDM: return "TeamDM";
    case MP_GAME_CTF: return "CTF";
    case MP_GAME_BAGMAN: return "Bagman";
    case MP_GAME_TEAM_BAGMAN: return "Team Bagman";
    case MP_GAME_ARENA: return "Arena";
    default: return "";
    }
}

// The one place that ties a yes/no row to its byte, shared by the display and the change. Null
// tells both callers to go on to the other kinds.
uint8_t* flag_of(int32_t kind)
{
    multi_settings_record& s = multi_settings;
    switch (kind) {
    case R_INSTAGIB: return &s.instagib;
    case R_UNLIMITED_AMMO: return &s.unlimited_ammo;
    case R_RELOADS: return &s.reloads;
    case R_NO_POWERUPS: return &s.no_powerups;
    case R_TEAM_DAMAGE: return &s.team_damage;
    case R_DISARM_BAGMAN: return &s.disarm_bagman;
    default: return nullptr;
    }
}

// Returns the address of a cell in the grid that the player's caps setting picks. With 13 columns,
// row 1, column 2 is index 15, a P or p. Row and column must be inside the grid; nothing is
// checked here.
const char* cell(int32_t player, int32_t row, int32_t column)
{
    const char* grid = M.entry[player].caps ? Multi_grid_upper : Multi_grid_lower;
    return &grid[row * MULTI_GRID_COLUMNS + column];
}

// Erase is left out: it takes a single cell and is moved over like a letter.
bool is_wide_key(char c) { return c == KEY_CAPS || c == KEY_SPACE || c == KEY_ACCEPT; }

// On an empty name nothing happens, so a held button cannot take the length below 0.
void erase_last(multi_name_entry& e)
{
    if (e.length > 0) e.text[--e.length] = '\0';
}

void append(multi_name_entry& e, char c)
{
    // A cell that would make the 31st character is ignored.
    if (e.length >= MULTI_NAME_MAX) return;
    // The terminator is rewritten after each character, so text needs room for MULTI_NAME_MAX
    // characters and one more, and can be printed at any moment.
    e.text[e.length++] = c;
    e.text[e.length] = '\0';
}

bool pressed(int32_t c, int32_t button) { return ctrl_button_pressed(c, button, false); }
bool repeated(int32_t c, int32_t button) { return ctrl_button_repeat(c, button, false); }

void draw_page_rows()
{
    const page_def& page = Pages[M.page];
    set_colour(GREEN);
    text(GR_CENTRE_X, 25, page.title);
    char buffer[64];
    for (int32_t i = 0; i < page.count; ++i) {
        // A y of 0 stands for the regular spacing: row 3 without its own y is drawn at 50 + 60 =
        // 110.
        const int32_t y = page.rows[i].y ? page.rows[i].y : 50 + 20 * i;
        set_colour(i == multi_options_row() ? YELLOW : WHITE);
        text(50, y, page.rows[i].label);
        // The value may be fixed text or point into buffer, so it is drawn before the next row
        // reuses the buffer.
        const char* value = menu_multi_row_value(i, buffer, sizeof buffer);
        if (value[0]) text(250, y, value);
    }
    if (page.heading) {
        set_colour(WHITE);
        text(50, page.heading_y, page.heading);
    }
}

void draw_team_page()
{
    set_colour(GREEN);
    text(GR_CENTRE_X, 25, "Team Selection");
    set_colour(WHITE);
    text(50, 80, "Red Team");
    text(250, 80, "Blue Team");
    const int32_t players = local_players(), n = team_rows();
    char label[16];
    for (int32_t i = 0; i < n; ++i) {
        const int32_t y = 100 + 20 * i;
        set_colour(i == multi_options_row() ? YELLOW : WHITE);
        // The same split as in row_kind_of: the last two rows are Next and Back, and the rest are
        // participants. The two must agree, or select would act on another row than the one lit.
        if (i < n - 2) {
            const bool player = i < players;
            // Bots count from 1 again: with 2 players, row 3 reads "Bot 2".
            std::snprintf(label, sizeof label, player ? "Player %d" : "Bot %d", (player ? i : i - players) + 1);
            const int32_t team = player ? multi_player_setups[i].team : multi_bot_slots[i - players].team;
            // The side is shown by the column, so a row jumps across under the other heading when
            // its team changes.
            text(team == TEAM_BLUE ? 250 : 50, y, label);
        } else {
            text(50, y, i == n - 2 ? "Next -->" : "<-- Back");
        }
    }
}

void draw_background()
{
    // A negative handle means there is no background image, and the page is drawn without one.
    if (M.background < 0) return;
    int32_t w = 0, h = 0;
    bm_get_size(M.background, &w, &h);
    gr_set_color(196, 196, 196, 196);
    gr_bitmap_ex(M.background, 0, 0, 512, 448, 0, 0, w, h, false, false, GR_MODE_2D_BITMAP, true);
}

} // namespace

// Changes of page go through here so that the row count and the way back match the page. Player
// states are not touched, and a caller that wants another previous page has to set it afterwards.
void menu_multi_options_show(int32_t page, int32_t row)
{
    M.previous_page = parent_page(page);
    M.page = page;
    M.row_count = page_row_count(page);
    multi_options_row() = row;
}

// Picks the level list for an option page, which has its game type fixed by the page itself. Pages
// that do not belong to one type give -1.
int32_t menu_multi_page_game_type(int32_t page)
{
    switch (page) {
    case MULTI_PAGE_DM: return MP_GAME_DM;
    case MULTI_PAGE_CTF: return MP_GAME_CTF;
    case MULTI_PAGE_TDM: return MP_GAME_TDM;
    case MULTI_PAGE_BAGMAN: return MP_GAME_BAGMAN;
    case MULTI_PAGE_TEAM_BAGMAN: return MP_GAME_TEAM_BAGMAN;
    case MULTI_PAGE_ARENA: return MP_GAME_ARENA;
    default: return -1;
    }
}

// Returns either fixed text or the caller's buffer, so the result lasts no longer than that
// buffer. size must be at least 1, as the terminator is written first; this also makes a row
// without a value come out empty.
const char* menu_multi_row_value(int32_t row, char* buffer, int32_t size)
{
    const multi_settings_record& s = multi_settings;
    buffer[0] = '\0';
    const int32_t kind = row_kind_of(M.page, row);
    // Asked first, so the switch below has no yes/no kinds to handle.
    if (const uint8_t* flag = flag_of(kind)) return *flag ? "Yes" : "No";
    switch (kind) {
    case R_GAME_TYPE: return game_type_name(s.game_type);
    case R_PLAYERS: std::snprintf(buffer, size, "%d", s.num_players); break;
    case R_BOTS: std::snprintf(buffer, size, "%d", s.num_bots); break;
    case R_LEVEL_PLACEHOLDER: return "Level placeholder";
    case R_LEVEL: {
        // An empty list shows no level.
        const char* name = multi_type_level_name(menu_multi_page_game_type(M.page), M.level_index);
        return name ? name : "";
    }
    case R_SCORE_LIMIT: std::snprintf(buffer, size, "%d", s.score_limit); break;
    case R_CAPTURE_LIMIT: std::snprintf(buffer, size, "%d", s.capture_limit); break;
    case R_TIME_LIMIT: std::snprintf(buffer, size, "%d min", s.time_limit); break;
    case R_DIFFICULTY: std::snprintf(buffer, size, "%d", s.difficulty); break;
    case R_ROUNDS: std::snprintf(buffer, size, "Best of %d", s.num_rounds); break;
    case R_BOT_NAME: return "Name Placehoder";
    case R_BOT_MODEL: return "Model Name Placeholder";
    default: break;
    }
    return buffer;
}

void menu_multi_name_players()
{
    // -1 marks a player without a controller: with two controllers listed, players 0 and 1 get
    // them and the other two keep -1.
    int32_t listed[MULTI_LOCAL_PLAYERS] = {-1, -1, -1, -1};
    int32_t count = 0;
    int32_t all[17];
    ctrl_list(17, all, &count);
    // Bounded by the players, by the number found and by the size of the array, whichever is
    // smallest.
    for (int32_t i = 0; i < MULTI_LOCAL_PLAYERS && i < count && i < 17; ++i) listed[i] = all[i];
    for (int32_t i = 0; i < MULTI_LOCAL_PLAYERS; ++i) {
        multi_player_setup& p = multi_player_setups[i];
        p.controller = listed[i];
        // Names are numbered from 1, and whatever name and character the slot had are replaced.
        std::snprintf(p.name, sizeof p.name, "Plr %d", i + 1);
        p.character = 0;
    }
}

// Starts over whatever the previous state was: settings go back to the defaults, names and
// characters are given out anew and the cursor is on the main page.
void menu_multi_options_enter(int)
{
    menu_multi_options_show(MULTI_PAGE_MAIN, 0);
    M.previous_page = 0;
    all_players_to(0);
    M.level_index = 0;
    multi_settings_defaults();
    menu_multi_name_players();
    // The edit buffers are emptied and start on the capital grid. Opening the name row fills a
    // buffer from the player's name but leaves caps as the player last set it.
    for (multi_name_entry& e : M.entry) {
        e.length = 0;
        e.text[0] = '\0';
        e.row = e.column = 0;
        e.caps = true;
    }
    M.background = bm_load("multi_bg.tga");
    M.font = gr_load_font("hudPC.kf", -1);
}

void menu_multi_options_change(int32_t step)
{
    multi_settings_record& s = multi_settings;
    const int32_t kind = row_kind_of(M.page, multi_options_row());
    // A yes/no row flips in either direction, so the step does not matter.
    if (uint8_t* flag = flag_of(kind)) {
        *flag = *flag ? 0 : 1;
        return;
    }
    switch (kind) {
    case R_GAME_TYPE:
        // Above the last type it wraps to deathmatch, below deathmatch to arena.
        s.game_type += step;
        if (s.game_type > MP_GAME_TEAM_ARENA) s.game_type = MP_GAME_DM;
        if (s.game_type < 0) s.game_type = MP_GAME_ARENA;
        break;
    case R_PLAYERS:
        s.num_players = wrap(s.num_players, step, 1, MULTI_LOCAL_PLAYERS);
        // More players leave less room for bots, so the number of bots is cut to what still fits:
        // if 8 may take part, going from 1 to 2 players turns 7 bots into 6.
        if (s.num_bots > MULTI_MAX_PARTICIPANTS - s.num_players) s.num_bots = MULTI_MAX_PARTICIPANTS - s.num_players;
        break;
    // The upper end moves with the number of players, so stepping down from 0 gives as many bots
    // as there are places left.
    case R_BOTS: s.num_bots = wrap(s.num_bots, step, 0, MULTI_MAX_PARTICIPANTS - s.num_players); break;
    case R_LEVEL: {
        // An empty list keeps index 0.
        const int32_t n = multi_type_level_count(menu_multi_page_game_type(M.page));
        if (n <= 0) {
            M.level_index = 0;
            break;
        }
        // In C++ the remainder keeps the sign of the left side, so n is added and the remainder
        // taken once more: with 5 levels, index 0 and step -1 give -1, then 4. It also pulls an
        // index back into range if it was set on a longer list.
        M.level_index = ((M.level_index + step) % n + n) % n;
        break;
    }
    case R_SCORE_LIMIT: s.score_limit = wrap(s.score_limit, step, 1, 100); break;
    case R_CAPTURE_LIMIT: s.capture_limit = wrap(s.capture_limit, step, 1, 30); break;
    case R_TIME_LIMIT: s.time_limit = wrap(s.time_limit, step, 1, 30); break;
    case R_DIFFICULTY: s.difficulty = wrap(s.difficulty, step, 0, 2); break;
    case R_ROUNDS:
        // Steps by two, so an odd number stays odd and a "best of" has a winner: 15 goes to 17 and
        // wraps to 1, and 1 goes to -1 and wraps to 15.
        s.num_rounds += 2 * step;
        if (s.num_rounds > 15) s.num_rounds = 1;
        if (s.num_rounds < 0) s.num_rounds = 15;
        break;
    default: break;
    }
}

void menu_multi_player_character(int32_t player, int32_t step)
{
    const int32_t n = multi_character_count();
    // Without characters the choice stays as it is, and the remainder below is not taken by 0.
    if (n <= 0) return;
    int32_t& c = multi_player_setups[player].character;
    c = ((c + step) % n + n) % n;
}

void menu_multi_grid_move(int32_t player, int32_t d_row, int32_t d_column)
{
    multi_name_entry& e = M.entry[player];
    // A move is either by row or by column; with a row step the column step is ignored. The column
    // is kept, so from column 5 the bottom row is entered in the middle of the space key.
    if (d_row) {
        e.row = (e.row + d_row + MULTI_GRID_ROWS) % MULTI_GRID_ROWS;
        return;
    }
    // The key under the cursor is remembered so that a sideways move leaves a wide key in one
    // press.
    const char key = *cell(player, e.row, e.column);
    int32_t c = e.column;
    for (int32_t i = 0; i < MULTI_GRID_COLUMNS; ++i) {
        c = (c + d_column + MULTI_GRID_COLUMNS) % MULTI_GRID_COLUMNS;
        // Stops at the first cell that is not part of the wide key just left. From space at column
        // 5, right passes 6 and 7 and stops on accept at 8; left passes 4 and 3 and stops on caps
        // at 2. A single key moves one cell.
        if (!is_wide_key(key) || *cell(player, e.row, c) != key) break;
    }
    e.column = c;
}

void menu_multi_player_accept(int32_t player)
{
    int32_t& state = M.player_state[player];
    multi_name_entry& e = M.entry[player];
    multi_player_setup& setup = multi_player_setups[player];
    // The name row. Editing works on a copy, cut to MULTI_NAME_MAX characters, so the player's
    // name stays as it was until the accept key.
    if (state == 1) {
        std::snprintf(e.text, sizeof e.text, "%.*s", MULTI_NAME_MAX, setup.name);
        e.length = static_cast<int32_t>(std::strlen(e.text));
        e.row = e.column = 0;
        state = MULTI_PLAYER_NAMING;
    } else if (state == 3) {
        state = MULTI_PLAYER_WAITING;
    } else if (state == MULTI_PLAYER_NAMING) {
        const char c = *cell(player, e.row, e.column);
        if (c == KEY_CAPS) e.caps = !e.caps;
        else if (c == KEY_ACCEPT) {
            // The one place where the edited text reaches the player's record; after it the block
            // returns to its name row.
            std::snprintf(setup.name, sizeof setup.name, "%s", e.text);
            state = 1;
        } else if (c == KEY_SPACE) append(e, ' ');
        else if (c == KEY_ERASE) erase_last(e);
        else append(e, c);
    }
}

// Handles one player with that player's own controller. States 0 to 3 are the rows of the block,
// and naming and waiting are two further states that take the input for themselves and return
// early.
void menu_multi_player_input(int32_t player)
{
    const int32_t c = multi_player_setups[player].controller;
    int32_t& state = M.player_state[player];
    if (state == MULTI_PLAYER_NAMING) {
        if (repeated(c, MENU_BUTTON_UP)) menu_multi_grid_move(player, -1, 0);
        else if (repeated(c, MENU_BUTTON_DOWN)) menu_multi_grid_move(player, 1, 0);
        else if (pressed(c, MENU_BUTTON_LEFT)) menu_multi_grid_move(player, 0, -1);
        else if (pressed(c, MENU_BUTTON_RIGHT)) menu_multi_grid_move(player, 0, 1);
        else if (repeated(c, MENU_BUTTON_TAB)) erase_last(M.entry[player]);
        else if (repeated(c, MENU_BUTTON_SELECT)) menu_multi_player_accept(player);
        else if (pressed(c, MENU_BUTTON_SPACE)) state = 1;
        return;
    }
    if (state == MULTI_PLAYER_WAITING) {
        // A waiting player can only go back to choosing, which also holds the others on this page.
        if (pressed(c, MENU_BUTTON_SPACE)) state = 0;
        return;
    }
    // Only states 0 to 3 get this far, and adding 3 is one step up with wrap: from row 0 to (0 +
    // 3) % 4 = 3.
    if (repeated(c, MENU_BUTTON_UP)) state = (state + 3) % 4;
    else if (repeated(c, MENU_BUTTON_DOWN)) state = (state + 1) % 4;
    else if (state == 2 && pressed(c, MENU_BUTTON_LEFT)) menu_multi_player_character(player, -1);
    else if (state == 2 && pressed(c, MENU_BUTTON_RIGHT)) menu_multi_player_character(player, 1);
    else if (repeated(c, MENU_BUTTON_SELECT)) menu_multi_player_accept(player);
    else if (pressed(c, MENU_BUTTON_SPACE) && player == 0) menu_multi_options_show(MULTI_PAGE_MAIN, 0);
}

void menu_multi_options_input()
{
    if (M.page == MULTI_PAGE_SETUP) return;
    if (M.page == MULTI_PAGE_PLAYERS) {
        const int32_t n = local_players();
        // The page is tested on each turn because the first player may have just left it; the
        // remaining players' input must not act on a page that is no longer open.
        for (int32_t i = 0; i < n && M.page == MULTI_PAGE_PLAYERS; ++i) menu_multi_player_input(i);
        if (M.page != MULTI_PAGE_PLAYERS) return;
        bool all_waiting = true;
        for (int32_t i = 0; i < n; ++i) all_waiting = all_waiting && M.player_state[i] == MULTI_PLAYER_WAITING;
        const int32_t next = all_waiting ? page_after_players(multi_settings.game_type) : 0;
        // The team page opens on its first participant, while an option page opens on its start
        // row.
        if (next) menu_multi_options_show(next, next == MULTI_PAGE_TEAMS ? 0 : start_row(next));
        return;
    }
    // From here on a single controller steers the page, unlike the players page above.
    const int32_t c = Ctrl_player_controller;
    // Counted again on each pass, since the team page's length depends on the player and bot
    // numbers.
    M.row_count = page_row_count(M.page);
    int32_t& row = multi_options_row();
    // Adding the count less one steps up with wrap: row 0 of 9 goes to 8.
    if (repeated(c, MENU_BUTTON_UP)) row = (row + M.row_count - 1) % M.row_count;
    else if (repeated(c, MENU_BUTTON_DOWN)) row = (row + 1) % M.row_count;
    else if (pressed(c, MENU_BUTTON_LEFT)) menu_multi_options_change(-1);
    else if (pressed(c, MENU_BUTTON_RIGHT)) menu_multi_options_change(1);
    else if (repeated(c, MENU_BUTTON_SELECT)) row_action();
    else if (pressed(c, MENU_BUTTON_SPACE)) go_back();
}

// Puts the glyphs in place of the "%s" marks from left to right. The pattern is translated text,
// so it is walked by hand and not given to printf, where a mark too many would read an argument
// that was not passed. A null pattern gives an empty string, and with a size of 0 or less out is
// left alone.
void menu_multi_fill_glyphs(char* out, int32_t size, const char* pattern, const char* const* glyphs, int32_t count)
{
    if (size <= 0) return;
    int32_t n = 0, used = 0;
    auto put = [&](char c) {
        // Keeps one place for the terminator; what does not fit is dropped.
        if (n < size - 1) out[n++] = c;
    };
    for (const char* c = pattern ? pattern : ""; *c; ++c) {
        if (c[0] == '%' && c[1] == 's') {
            // A mark beyond the glyphs given disappears from the text; with one glyph, "%s a %s b"
            // loses its second mark.
            if (used < count)
                for (const char* g = glyphs[used]; *g; ++g) put(*g);
            ++used;
            ++c;
        } else {
            put(*c);
        }
    }
    out[n] = '\0';
}

void menu_multi_player_block(int32_t player)
{
    // Two columns by two rows: players 0 and 1 at the top, at x 16 and 255 and y 40, and players 2
    // and 3 below them at y 223.
    const int32_t x = player % 2 ? 255 : 16, y = player / 2 ? 223 : 40;
    const int32_t state = M.player_state[player];
    char line[48];
    set_colour(GREEN);
    std::snprintf(line, sizeof line, "Player %i Setup", player + 1);
    text(x, y, line);
    if (state == MULTI_PLAYER_WAITING) {
        set_colour(WHITE);
        text(x, y + 25, "Waiting for other players");
        return;
    }
    if (state == MULTI_PLAYER_NAMING) {
        const multi_name_entry& e = M.entry[player];
        const int32_t top = y + 18, grid_top = top + 18;
        menu_draw_red_bar(x, top, MULTI_GRID_COLUMNS * 16, 1.0f);
        gr_set_color(40, 38, 27, 190);
        gr_rect(x, grid_top, MULTI_GRID_COLUMNS * 16, 80, GR_MODE_2D_FLAT, true);
        set_colour(WHITE);
        std::snprintf(line, sizeof line, "%s_", e.text);
        text(x + 4, top + 2, line);
        // The cursor's cell, or the whole of a wide key.
        const char key = *cell(player, e.row, e.column);
        int32_t first = e.column, last = e.column;
        // Widens the highlight to the whole run of the key: at column 5 on space, first becomes 3
        // and last 7, so the bar starts 48 to the right and is 5 x 16 = 80 wide.
        if (is_wide_key(key)) {
            while (first > 0 && *cell(player, e.row, first - 1) == key) --first;
            while (last < MULTI_GRID_COLUMNS - 1 && *cell(player, e.row, last + 1) == key) ++last;
        }
        gr_set_color(138, 118, 19, 128);
        gr_rect(x + first * 16, grid_top + e.row * 20, (last - first + 1) * 16, 20, GR_MODE_2D_FLAT, true);
        set_colour(WHITE);
        // The bottom row is left out, because its cells hold the markers and not characters to
        // show.
        for (int32_t r = 0; r < MULTI_GRID_ROWS - 1; ++r)
            for (int32_t c = 0; c < MULTI_GRID_COLUMNS; ++c) {
                const char s[2] = {*cell(player, r, c), '\0'};
                text(x + c * 16 + 4, grid_top + r * 20 + 3, s);
            }
        // The captions stand at columns 0, 3 and 8, where the runs of the three wide keys begin in
        // the grids. If the runs change, these offsets have to change as well.
        const int32_t keys_y = grid_top + 3 * 20 + 3;
        text(x + 4, keys_y, menu_localised(229, "Caps"));
        text(x + 3 * 16 + 4, keys_y, menu_localised(59, "Space"));
        text(x + 8 * 16 + 4, keys_y, menu_localised(30, "Accept"));
        char help[96];
        const char* const enter_glyphs[2] = {"\xAD", "\xB1"};
        menu_multi_fill_glyphs(help, sizeof help, menu_localised(60, "%s Enter Name %s Backspace"), enter_glyphs, 2);
        text(x, grid_top + 84, help);
        const char* const back_glyph[1] = {"\xAF"};
        menu_multi_fill_glyphs(help, sizeof help, menu_localised(230, "%s Back to Player Setup"), back_glyph, 1);
        text(x, grid_top + 100, help);
        return;
    }
    const multi_player_setup& setup = multi_player_setups[player];
    // The name may be null, and the row then shows an empty value.
    const char* character = multi_character_name(setup.character);
    const char* const labels[4] = {"Load Profile", "Name:", "Character:", "Next -->"};
    const char* const values[4] = {"", setup.name, character ? character : "", ""};
    // The row number is the player's state itself, so labels and values have to keep the order
    // that menu_multi_player_input and menu_multi_player_accept expect: 1 the name, 2 the
    // character, 3 Next.
    for (int32_t i = 0; i < 4; ++i) {
        set_colour(i == state ? YELLOW : WHITE);
        text(x, y + 25 + 20 * i, labels[i]);
        if (values[i][0]) text(x + 90, y + 25 + 20 * i, values[i]);
    }
}

void menu_multi_options_frame()
{
    if (M.page == MULTI_PAGE_SETUP) {
        menu_player_setup_frame();
        return;
    }
    // Input runs before the drawing, so a changed value or page shows in the same frame. The
    // branches below look at M.page again for that reason.
    menu_multi_options_input();
    draw_background();
    if (M.page == MULTI_PAGE_PLAYERS)
        for (int32_t i = 0; i < local_players(); ++i) menu_multi_player_block(i);
    else if (M.page == MULTI_PAGE_TEAMS)
        draw_team_page();
    else
        draw_page_rows();
}
