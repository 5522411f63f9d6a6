// The team selection screen: participants, teams, saved bots and the start of the match.
#include "interface/screens/team_select.h"

#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/fatal_error.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// Runs the screen shown before a match, where local players and bots get their teams and bots can
// be swapped for ones saved in player profiles. menu_team_select_enter must run first: it fills
// the bot slots, builds the list of saved bots and lays out the controls. menu_team_select_frame
// then draws, reads input and rechecks whether the match may start. Participants are numbered
// humans first, then bots, so a bot's slot is its row minus humans(). Choices go straight into
// multi_player_setups and multi_bot_slots, while the rest of the screen's state lives in
// Team_select.
team_select_state Team_select;

namespace {

team_select_state& M = Team_select;

constexpr float PANEL_SLIDE_SECONDS = 0.25f;

// The setting is clamped to 1..MULTI_LOCAL_PLAYERS on each read, because the result is used as a
// loop bound and as the offset from rows to bot slots.
int32_t humans()
{
    const int32_t n = multi_settings.num_players;
    return n < 1 ? 1 : n > MULTI_LOCAL_PLAYERS ? MULTI_LOCAL_PLAYERS : n;
}

// Bots get what the humans leave of MULTI_MAX_PARTICIPANTS, but no more than TEAM_SELECT_BOTS, so
// row - humans() stays inside the slot arrays.
int32_t bots()
{
    const int32_t room = MULTI_MAX_PARTICIPANTS - humans();
    const int32_t cap = room < TEAM_SELECT_BOTS ? room : TEAM_SELECT_BOTS;
    const int32_t n = multi_settings.num_bots;
    return n < 0 ? 0 : n > cap ? cap : n;
}

bool team_game() { return team_select_is_team_game(multi_settings.game_type); }
bool is_bot_row(int32_t row) { return row >= humans() && row < team_select_participants(); }

// strnlen stops at from_size, so the source may lack a terminator; a longer text is cut to size -
// 1 bytes and the result is always terminated. size must be at least 1.
void copy_bounded(char* to, size_t size, const char* from, size_t from_size)
{
    size_t n = strnlen(from, from_size);
    if (n >= size) n = size - 1;
    std::memcpy(to, from, n);
    to[n] = 0;
}

// Difficulty 0 or less takes the easy name, 1 the medium and anything higher the hard one; an
// empty name falls back to the persona's general name.
const char* name_for_difficulty(const bot_persona& p, int32_t difficulty)
{
    const char* name = difficulty <= 0 ? p.easy_name : difficulty == 1 ? p.medium_name : p.hard_name;
    return name[0] ? name : p.name;
}

// Shifts a value up or down by 0 to 10 percent of itself and keeps it in 0..100. The division
// truncates: 40 gives 36..44 and 80 gives 72..88, but 5 stays 5 because 5 * 10 / 100 is 0.
int32_t jitter(int32_t value)
{
    const int32_t percent = std::rand() % 11;
    const int32_t change = value * percent / 100;
    value = std::rand() % 2 ? value + change : value - change;
    return value < 0 ? 0 : value > 100 ? 100 : value;
}

int32_t clamp_quality(int32_t v, int32_t maximum) { return v < 0 ? 0 : v > maximum ? maximum : v; }

// Collects the saved bots of the local players' profiles, in player order and then slot order. The
// index k is the entry number used by M.loaded, the list, the popup and team_select_load. Bot
// slots point into M.custom, so a rebuild must come after team_select_fill_slots has cleared those
// pointers.
void build_load_list()
{
    M.list_count = 0;
    for (int32_t p = 0; p < humans(); ++p) {
        const player_profile& prof = Profile_slots[p];
        // A profile without a name adds nothing to the list.
        if (prof.name[0] == 0) continue;
        for (int32_t s = 0; s < PROFILE_BOTS; ++s) {
            // The profile's reader has bounded and clamped its saved bots.
            if (!profile_bot_in_use(&prof.bots[s])) continue;
            const bot_persona& bot = prof.bots[s].persona;
            const int32_t k = M.list_count++;
            // Profile and slot are packed into one number: profile 1, slot 2 is stored as
            // PROFILE_BOTS + 2.
            M.list[k] = p * PROFILE_BOTS + s;
            M.saved[k] = bot;
            multi_custom_bot& c = M.custom[k];
            copy_bounded(c.name, sizeof c.name, bot.name, sizeof bot.name);
            copy_bounded(c.skin, sizeof c.skin, bot.skin, sizeof bot.skin);
            c.entity_class = bot.entity_class;
            c.profile = p;
            c.saved_slot = s;
        }
    }
}

// Only bots taking part are searched, so an entry counts as free unless one of the first bots()
// slots holds it.
bool entry_loaded(int32_t entry)
{
    for (int32_t j = 0; j < bots(); ++j)
        if (M.loaded[j] == entry) return true;
    return false;
}

void set_panel_away(bool away)
{
    if (away != M.panel_away) M.panel_away = away;
}

// In plain games the side panel describes the selected bot, so choosing Continue sends it away and
// choosing a row brings it back. Team games have no such panel.
void select_row(int32_t row)
{
    M.selected = row;
    if (!team_game()) set_panel_away(row == TEAM_SELECT_CONTINUE);
}

// Only records the choice and starts the slide-out; menu_team_select_frame carries the action out
// once the frame reaches phase 3.
void leave_with(int32_t action)
{
    M.action = action;
    settings_frame_leave(&M.frame);
    menu_start_fade_out(900);
    menu_play_sound(action == TEAM_SELECT_BACK ? MENU_SND_BACK : MENU_SND_S_SELECT);
}

// Teams lie in the order red, none, blue, and one press moves one step: red to blue takes two
// presses to the right. At either end the team stays as it is and no sound plays.
void move_team(int32_t* team, bool right)
{
    const int32_t before = *team;
    if (right) *team = *team == TEAM_RED ? TEAM_NONE : TEAM_BLUE;
    else *team = *team == TEAM_BLUE ? TEAM_NONE : TEAM_RED;
    if (*team != before) menu_play_sound(right ? MENU_SND_S_SCROLL_DOWN : MENU_SND_S_SCROLL_UP);
}

// The row areas are disabled together with the list, since dispatch passes them to the mouse code
// whether the list is open or not.
void close_list()
{
    M.list_open = false;
    for (ui_control& r : M.list_rows) r.disabled = 1;
}

// Opens on the first entry that no bot has loaded yet, or on entry 0 when all are taken.
void open_list()
{
    int32_t first = 0;
    while (first < M.list_count && entry_loaded(first)) ++first;
    if (first >= M.list_count) first = 0;
    M.list_selection = first;
    int32_t top = first;
    // The first visible row is pulled back so that the last page is full; a list shorter than the
    // page gives a negative value here, which becomes 0.
    if (top > M.list_count - TEAM_SELECT_LIST_VISIBLE) top = M.list_count - TEAM_SELECT_LIST_VISIBLE;
    M.list_first = top < 0 ? 0 : top;
    M.list_open = true;
    // Rows past the list's end stay disabled.
    for (int32_t r = 0; r < TEAM_SELECT_LIST_ROWS; ++r) M.list_rows[r].disabled = r < M.list_count ? 0 : 1;
    menu_play_sound(MENU_SND_S_SELECT);
}

// Popup rows were copied in entry order from 0, so the focused row is also the entry number. The
// bot that receives it is still M.selected, because the screen reads no input while the popup is
// up.
void popup_loaded()
{
    const popup_bot_row* rows = nullptr;
    const int32_t n = popup_bot_rows(&rows);
    if (Popup.list_focus >= 0 && Popup.list_focus < n) team_select_load(Popup.list_focus);
}
void popup_cancelled() {}

void open_popup(int32_t controller)
{
    popup_bot_row rows[POPUP_BOTS_MAX] = {};
    // Entries past POPUP_BOTS_MAX are not offered in the popup.
    const int32_t n = M.list_count < POPUP_BOTS_MAX ? M.list_count : POPUP_BOTS_MAX;
    for (int32_t k = 0; k < n; ++k) {
        copy_bounded(rows[k].name, sizeof rows[k].name, M.saved[k].name, sizeof M.saved[k].name);
        rows[k].in_match = entry_loaded(k) ? 1 : 0;
    }
    popup_set_bot_rows(rows, n);
    popup_show_load_bot(menu_localised(249, "LOAD BOT"), popup_loaded, popup_cancelled, controller, 0, 0);
}

// The rows in mouse-dispatch order, the teams' slots or the plain rows by game kind.
enum : int32_t { AT_CONTINUE = 6, AT_BACK = 7, AT_AREA = 8, AT_UNLOAD = 9, AT_LOAD = 10, AT_LIST = 11, AREAS = 16 };

// Returns the AT_ index of the activated control, or a participant row for the first indices.
int32_t dispatch(int32_t* under)
{
    // The array starts uninitialised, so the row loop, the five single controls and the list rows
    // must together fill all 16 places. Changing either row count means changing the AT_ values
    // and AREAS too.
    ui_hot_area* areas[AREAS];
    for (int32_t i = 0; i < TEAM_SELECT_ROWS; ++i)
        areas[i] = team_game() ? static_cast<ui_hot_area*>(&M.slots[i]) : static_cast<ui_hot_area*>(&M.rows[i]);
    areas[AT_CONTINUE] = &M.go;
    areas[AT_BACK] = &M.back;
    areas[AT_AREA] = &M.continue_area;
    areas[AT_UNLOAD] = &M.unload;
    areas[AT_LOAD] = &M.load;
    for (int32_t r = 0; r < TEAM_SELECT_LIST_ROWS; ++r) areas[AT_LIST + r] = &M.list_rows[r];
    return ui_dispatch_mouse(areas, AREAS, under);
}

bool pressed(int32_t c, int32_t button) { return settings_player_pressed(c, button); }
bool repeated(int32_t c, int32_t button) { return settings_player_repeat(c, button); }

// A team slot activated by the mouse gives its participant the slot's team.
void apply_slot(int32_t clicked)
{
    // Indices past the participants belong to empty rows or to the buttons and must not reach
    // team_select_team_of, which does no range check.
    if (!team_game() || clicked < 0 || clicked >= team_select_participants()) return;
    *team_select_team_of(clicked) = M.slots[clicked].value;
}

// Players after the first can move only their own team with the controller and go back; loading
// bots and starting the match belong to player 0. True ends the input loop for this frame.
bool other_player_input(int32_t player, int32_t c)
{
    int32_t under = -1;
    const int32_t clicked = dispatch(&under);
    apply_slot(clicked);
    if (team_game()) {
        if (repeated(c, MENU_BUTTON_LEFT)) move_team(&multi_player_setups[player].team, false);
        else if (repeated(c, MENU_BUTTON_RIGHT)) move_team(&multi_player_setups[player].team, true);
    }
    if (pressed(c, MENU_BUTTON_BACK) || clicked == AT_BACK) {
        leave_with(TEAM_SELECT_BACK);
        return true;
    }
    return false;
}

// Takes over the first player's input while the list is open. It returns true on each path, which
// also keeps the other players' input from being read in that frame.
bool list_input(int32_t c, int32_t clicked)
{
    if (clicked >= AT_LIST && clicked < AT_LIST + TEAM_SELECT_LIST_ROWS) {
        const int32_t k = clicked - AT_LIST;
        if (k < M.list_count) {
            M.list_selection = k;
            team_select_load(k);
        }
        return true;
    }
    if (repeated(c, MENU_BUTTON_UP) || mouse_button_pressed(MOUSE_WHEEL_UP)) {
        // The selection stops at both ends of the list instead of wrapping.
        if (M.list_selection > 0) {
            --M.list_selection;
            // The visible window follows only when the selection leaves it, so moving inside the
            // page does not scroll.
            if (M.list_selection < M.list_first) M.list_first = M.list_selection;
            menu_play_sound(MENU_SND_S_SCROLL_UP);
        }
    } else if (repeated(c, MENU_BUTTON_DOWN) || mouse_button_pressed(MOUSE_WHEEL_DOWN)) {
        if (M.list_selection + 1 < M.list_count) {
            ++M.list_selection;
            // When the selection passes the last visible row it becomes that row: with the window
            // at 0, reaching index TEAM_SELECT_LIST_VISIBLE moves the window to 1.
            if (M.list_selection >= M.list_first + TEAM_SELECT_LIST_VISIBLE)
                M.list_first = M.list_selection - TEAM_SELECT_LIST_VISIBLE + 1;
            menu_play_sound(MENU_SND_S_SCROLL_DOWN);
        }
    } else if (pressed(c, MENU_BUTTON_SELECT)) {
        team_select_load(M.list_selection);
    } else if (pressed(c, MENU_BUTTON_BACK) || clicked == AT_BACK) {
        close_list();
        menu_play_sound(MENU_SND_BACK);
    }
    return true;
}

// Handles player 0, who controls the selection, the bots and the start. The branches form one
// chain, so at most one of these actions runs per frame, and earlier tests win over later ones.
bool first_player_input(int32_t c)
{
    int32_t under = -1;
    const int32_t clicked = dispatch(&under);
    const int32_t participants = team_select_participants();
    // In plain games only bot rows react to a click, because a human row there has nothing to
    // change.
    if (clicked >= 0 && clicked < participants && (team_game() || is_bot_row(clicked))) {
        // Compared with the remembered row, so a click there keeps the selection.
        if (clicked != M.previous) {
            M.previous = M.selected;
            select_row(clicked);
        }
        apply_slot(clicked);
    }
    if (M.list_open) return list_input(c, clicked);
    const bool teams = team_game();
    if (repeated(c, MENU_BUTTON_UP) || mouse_button_pressed(MOUSE_WHEEL_UP)) {
        // Adding TEAM_SELECT_ROWS modulo one more is a step back with wrap-around: with six rows,
        // 3 gives 9 % 7 = 2 and 0 gives 6, the Continue line.
        int32_t row = (M.selected + TEAM_SELECT_ROWS) % (TEAM_SELECT_ROWS + 1);
        // A step that lands on an empty row, or on Continue while it is disabled, goes to the last
        // participant. With four participants, going up from Continue gives 5 and then 3.
        if (row >= participants && !(row == TEAM_SELECT_CONTINUE && M.continue_enabled)) row = participants - 1;
        // Plain games skip the human rows, so going up from the first bot reaches Continue, which
        // is always enabled there.
        if (!teams && row < humans()) row = TEAM_SELECT_CONTINUE;
        select_row(row);
        menu_play_sound(MENU_SND_S_SCROLL_UP);
    } else if (repeated(c, MENU_BUTTON_DOWN) || mouse_button_pressed(MOUSE_WHEEL_DOWN)) {
        int32_t row = M.selected + 1;
        if (M.selected == TEAM_SELECT_CONTINUE) row = 0;
        else if (row >= participants) row = M.continue_enabled ? TEAM_SELECT_CONTINUE : 0;
        // Going down never stops on a human row in a plain game: it goes to the first bot, or
        // stays on Continue when there are no bots.
        if (!teams && row < humans()) row = humans() < participants ? humans() : TEAM_SELECT_CONTINUE;
        select_row(row);
        menu_play_sound(MENU_SND_S_SCROLL_DOWN);
    } else if (repeated(c, MENU_BUTTON_LEFT)) {
        if (teams) {
            // Continue lies outside the participants and has no team to move.
            if (M.selected < participants) move_team(team_select_team_of(M.selected), false);
        } else if (M.selected == TEAM_SELECT_CONTINUE && is_bot_row(M.previous)) {
            select_row(M.previous);
            menu_play_sound(MENU_SND_S_SCROLL_UP);
        }
    } else if (repeated(c, MENU_BUTTON_RIGHT)) {
        if (teams) {
            if (M.selected < participants) move_team(team_select_team_of(M.selected), true);
        } else if (M.selected != TEAM_SELECT_CONTINUE) {
            // The row is remembered before Continue replaces it, so that Left can find the way
            // back.
            M.previous = M.selected;
            select_row(TEAM_SELECT_CONTINUE);
            menu_play_sound(MENU_SND_S_SCROLL_DOWN);
        }
    } else if ((pressed(c, MENU_BUTTON_SELECT) && M.selected == TEAM_SELECT_CONTINUE) || clicked == AT_CONTINUE ||
               clicked == AT_AREA) {
        // A press on a disabled Continue still uses up this branch, so it does not fall through to
        // the load, unload or back actions.
        if (M.continue_enabled) leave_with(TEAM_SELECT_START);
    } else if ((pressed(c, MENU_BUTTON_SELECT) || clicked == AT_LOAD) && is_bot_row(M.selected)) {
        if (M.list_count > 0) {
            // Team games fill the whole width with three columns and have no side panel to hold
            // the list, so they use the popup instead.
            if (teams) open_popup(c);
            else open_list();
        }
    } else if ((pressed(c, MENU_BUTTON_SPACE) || clicked == AT_UNLOAD) && is_bot_row(M.selected) &&
               M.loaded[M.selected - humans()] >= 0) {
        team_select_unload(M.selected - humans());
        menu_play_sound(MENU_SND_BACK);
    } else if (pressed(c, MENU_BUTTON_BACK) || clicked == AT_BACK) {
        leave_with(TEAM_SELECT_BACK);
    }
    // False lets the remaining players' input be read in the same frame.
    return false;
}

// Lays the controls out for the participant count at entry. Slots and plain rows are both built
// whatever the game kind, 36 units apart, and those past the last participant are disabled.
void make_controls()
{
    if (Gr_font_interface < 0) gr_load_font("interfacePC.kf", -1);
    for (int32_t i = 0; i < TEAM_SELECT_ROWS; ++i) {
        M.slots[i] = ui_team_slot{};
        M.slots[i].x = 17;
        M.slots[i].y = 112 + 36 * i;
        M.slots[i].w = 480;
        M.slots[i].h = 36;
        M.slots[i].disabled = i < team_select_participants() ? 0 : 1;
        M.rows[i] = ui_control{};
        M.rows[i].x = 17;
        M.rows[i].y = 112 + 36 * i;
        M.rows[i].w = 156;
        M.rows[i].h = 36;
        M.rows[i].disabled = i < team_select_participants() ? 0 : 1;
    }
    M.continue_area = ui_control{};
    M.continue_area.x = 310;
    M.continue_area.y = 344;
    M.continue_area.w = 186;
    M.continue_area.h = 25;
    for (int32_t r = 0; r < TEAM_SELECT_LIST_ROWS; ++r) {
        M.list_rows[r] = ui_control{};
        M.list_rows[r].x = 209;
        M.list_rows[r].y = 137 + 23 * r;
        M.list_rows[r].w = 287;
        M.list_rows[r].h = 23;
        M.list_rows[r].disabled = 1;
    }
    ui_text_button_setup(&M.unload, 6, 386, 0, menu_localised(438, "Unload Bot"), Gr_font_interface);
    ui_text_button_setup(&M.back, 6, 417, 0, menu_localised(28, "Back"), Gr_font_interface);
    ui_text_button_setup(&M.load, 506, 386, 1, menu_localised(431, "Load Bot"), Gr_font_interface);
    ui_text_button_setup(&M.go, 506, 417, 1, menu_localised(238, "Continue"), Gr_font_interface);
    // Both start disabled; draw sets them again each frame from the selected row.
    M.unload.disabled = 1;
    M.load.disabled = 1;
}

// ---- drawing

void fill(int32_t x, int32_t y, int32_t w, int32_t h, const color& c)
{
    menu_set_faded_color(c);
    gr_rect(x, y, w, h, GR_MODE_2D_FLAT, true);
}

// The text is shortened to the width cut before it is measured, so the right edge also holds for a
// long name. A null text is drawn as empty.
void text_right(int32_t right, int32_t y, const char* text, int32_t cut)
{
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
    menu_fit_text(buffer, sizeof buffer, cut, -1);
    menu_draw_text(right - menu_text_width(buffer, -1), y, buffer, -1, GR_MODE_2D_BITMAP);
}

constexpr color White = {255, 255, 255, 255};

void icon_at(int32_t bm, int32_t x, int32_t y) { menu_draw_bitmap_fitted(bm, x, y, 12, 12, White); }
void star_at(int32_t x, int32_t y, int32_t size) { menu_draw_bitmap_fitted(M.star, x, y, size, size, Star_bitmap_color); }

// Gives -1 when a human's character index is not valid.
int32_t participant_icon(int32_t row)
{
    if (row < humans()) {
        const multi_character* c = multi_character_checked(multi_player_setups[row].character);
        return c ? c->icon : -1;
    }
    return M.bot_icons[row - humans()];
}

const char* participant_name(int32_t row)
{
    return row < humans() ? multi_player_setups[row].name : team_select_bot_name(row - humans());
}

void draw_rows(int32_t left, int32_t right)
{
    const bool teams = team_game();
    for (int32_t row = 0; row < team_select_participants(); ++row) {
        const int32_t y = 131 + 36 * row;
        // These defaults serve plain games and are replaced for each team. Red rows move with the
        // left half and blue ones with the right, while undecided rows stay still in the centre
        // during a slide.
        int32_t col_left = 16 + left, col_right = 173 + left, bar_w = 158;
        const color* c = &Text_unselected_color;
        if (teams) {
            const int32_t team = *team_select_team_of(row);
            if (team == TEAM_RED) {
                col_left = 0 + left, col_right = 168 + left, c = &Team_red_color2;
            } else if (team == TEAM_BLUE) {
                col_left = 322 + right, col_right = 490 + right, c = &Team_blue_color2;
            } else {
                col_left = 161, col_right = 328, bar_w = 156;
            }
        }
        if (row == M.selected) {
            // The bar starts 16 units into the column: 16 for red, 177 for undecided and 338 for
            // blue, in line with the three background panels.
            const int32_t bar_x = teams ? col_left + 16 : 16 + left;
            menu_draw_box(bar_x, y - 8, bar_w, 35, Ghosting_heavy_color, Text_selected_color);
        }
        menu_set_faded_color(row == M.selected ? Text_selected_color : *c);
        char number[8];
        std::snprintf(number, sizeof number, "%d", row + 1);
        const bool bot = row >= humans();
        if (teams) {
            menu_draw_text(col_left + 22, y, number, -1, GR_MODE_2D_BITMAP);
            icon_at(participant_icon(row), col_left + 41, y);
            if (bot) menu_draw_text(col_left + 54, y, menu_localised(248, "BOT"), -1, GR_MODE_2D_BITMAP);
            text_right(col_right, y, participant_name(row), 80);
        } else {
            icon_at(participant_icon(row), 31 + left, y);
            if (bot) menu_draw_text(44 + left, y, menu_localised(248, "BOT"), -1, GR_MODE_2D_BITMAP);
            menu_draw_text(84 + left, y, participant_name(row), -1, GR_MODE_2D_BITMAP);
        }
    }
}

// Draws the selected bot's bars and nothing for a human row, which has no bot slot to read.
void draw_qualities(int32_t x_shift)
{
    if (!is_bot_row(M.selected)) return;
    int32_t q[QUALITY_COUNT];
    team_select_bot_qualities(M.selected - humans(), q);
    struct label_def {
        int32_t id;
        const char* text;
        int32_t y;
    };
    // The table is indexed like the QUALITY_ values, so its order must match the arrays in
    // team_select_bot_qualities. The y value alone sets the place on screen: Damage Multiplier at
    // 209 appears above Aggressiveness at 232.
    static const label_def Labels[QUALITY_COUNT] = {
        {191, "Health", 140},         {192, "Accuracy", 163},      {193, "Agility", 186},
        {194, "Aggressiveness", 232}, {625, "Damage Multiplier", 209}, {196, "Camping Tendency", 255},
    };
    for (int32_t i = 0; i < QUALITY_COUNT; ++i) {
        const label_def& l = Labels[i];
        menu_set_faded_color(Text_selected_color);
        menu_draw_text(215 + x_shift, l.y, menu_localised(l.id, l.text), -1, GR_MODE_2D_BITMAP);
        fill(372 + x_shift, l.y + 2, 102, 11, Text_message_color_b);
        // Health runs to 150 and the others to 100, each scaled to a bar of 100 units inside a
        // 102-unit track. A health of 125 gives 125 * 100 / 150 = 83.
        const int32_t maximum = i == QUALITY_HEALTH ? 150 : 100;
        const int32_t w = clamp_quality(q[i], maximum) * 100 / maximum;
        if (w > 0) fill(373 + x_shift, l.y + 3, w, 9, Text_selected_lines_color);
    }
}

void draw_list(int32_t x_shift)
{
    const char* title = menu_localised(249, "LOAD BOT");
    menu_set_faded_color(Text_title_color);
    menu_draw_text(352 + x_shift - menu_text_width(title, -1) / 2, 131 - 18, title, -1, GR_MODE_2D_BITMAP);
    for (int32_t r = 0; r < TEAM_SELECT_LIST_VISIBLE; ++r) {
        const int32_t k = M.list_first + r;
        if (k >= M.list_count) break;
        const int32_t y = 140 + 23 * r;
        if (k == M.list_selection) {
            menu_draw_box(209 + x_shift, 137 + 23 * r, 287, 23, Ghosting_heavy_color, Text_selected_color);
            star_at(215 + x_shift, y, 16);
            star_at(473 + x_shift, y, 16);
        }
        // An entry already in the match keeps the disabled colour even when selected, matching the
        // refusal in team_select_load.
        menu_set_faded_color(entry_loaded(k) ? Text_disabled_color
                             : k == M.list_selection ? Text_selected_color
                                                     : Text_unselected_color);
        char number[8];
        std::snprintf(number, sizeof number, "%d", k + 1);
        menu_draw_text(280 + x_shift, y, number, -1, GR_MODE_2D_BITMAP);
        text_right(412 + x_shift, y, M.saved[k].name, 96);
    }
}

void draw(float slide)
{
    const int32_t left = settings_frame_left(slide), right = settings_frame_right(slide);
    const bool teams = team_game();
    menu_draw_title(18 + left, 32, teams ? menu_localised(243, "TEAM SELECTION") : menu_localised(145, "PLAYERS"),
                    Gr_font_title, -1.0f, false);
    if (teams) {
        fill(16 + left, 77, 158, 294, Ghosting_controls_color);
        fill(338 + right, 77, 158, 294, Ghosting_controls_color);
        fill(178, 77, 156, 294, Ghosting_color);
        // The headings and lines below have fixed positions without a shift, so they appear only
        // when the screen is fully in place.
        if (slide == 0) {
            struct heading {
                int32_t id;
                const char* text;
                int32_t x;
                bool centred;
                const color* c;
            };
            const heading hs[3] = {{244, "RED TEAM", 95, true, &Team_red_color},
                                   {145, "PLAYERS", 199, false, &Text_title_color},
                                   {245, "BLUE TEAM", 417, true, &Team_blue_color}};
            for (const heading& h : hs) {
                const char* t = menu_localised(h.id, h.text);
                menu_set_faded_color(*h.c);
                menu_draw_text(h.centred ? h.x - menu_text_width(t, -1) / 2 : h.x, 83, t, -1, GR_MODE_2D_BITMAP);
            }
            fill(16, 105, 158, 3, Text_selected_lines_color);
            fill(178, 105, 156, 3, Text_selected_lines_color);
            fill(338, 105, 158, 3, Text_selected_lines_color);
        }
    } else {
        fill(16 + left, 101, 158, 235, Ghosting_color);
        // The panel adds its own slide to that of the frame: at panel_slide 1 it has moved 300
        // units, from x 209 to 509.
        const int32_t panel_shift = right + static_cast<int32_t>(M.panel_slide * 300);
        fill(209 + panel_shift, 131, 287, 152, Ghosting_color);
        fill(310 + right, 344, 186, 25, Ghosting_heavy_color);
        // The panel's contents vanish as soon as Continue is selected, while the empty panel is
        // still sliding out.
        if (M.selected != TEAM_SELECT_CONTINUE) {
            if (M.list_open) draw_list(panel_shift);
            else draw_qualities(panel_shift);
        }
    }
    draw_rows(left, right);
    // The continue line.
    const char* cont = menu_localised(136, "Continue");
    const int32_t cx = (teams ? 353 : 339) + right, cy = teams ? 344 : 347;
    const bool on = M.selected == TEAM_SELECT_CONTINUE;
    if (M.continue_enabled) {
        menu_set_faded_color(on ? Text_title_color : Text_menu_unsel_fg_color2);
        menu_draw_text(cx, cy, cont, Gr_font_title, GR_MODE_2D_BITMAP);
    } else {
        menu_set_faded_color(Text_disabled_color);
        gr_string(cx, cy, cont, Gr_font_title, GR_MODE_2D_BITMAP, true);
    }
    if (!teams && on) {
        star_at(317 + right, 349, 16);
        star_at(474 + right, 349, 16);
    }
    if (teams) {
        const char* glyph[1] = {"\xAC\xAB "};
        const char* label[1] = {menu_localised(439, "Change Team")};
        menu_button_bar(false, 18 + left, 0, 1, glyph, label);
    }
    if (on) {
        const char* glyph[1] = {"\xAD "};
        const char* label[1] = {menu_localised(30, "Accept")};
        menu_button_bar(true, 18 - left, 0, 1, glyph, label);
    }
    // The button states are renewed here, and the frame draws before it reads input, so a click is
    // tested against the selection just drawn.
    const bool bot = is_bot_row(M.selected);
    M.unload.disabled = bot && M.loaded[M.selected - humans()] >= 0 ? 0 : 1;
    M.load.disabled = bot && M.list_count > 0 ? 0 : 1;
    M.go.disabled = M.continue_enabled ? 0 : 1;
    ui_text_button_place(&M.back, 6 + left, 417);
    M.back.render(false);
    ui_text_button* shown_right[2] = {&M.go, &M.load};
    // Disabled buttons are left out altogether instead of being drawn greyed.
    for (ui_text_button* b : shown_right) {
        if (b->disabled) continue;
        ui_text_button_place(b, 506 + right, b->y);
        b->render(false);
    }
    if (!M.unload.disabled) {
        ui_text_button_place(&M.unload, 6 + left, 386);
        M.unload.render(false);
    }
}

// Moves panel_slide towards 1 or 0 at a steady rate and stops at the limit. A frame of 0.05 s
// moves it 0.2, so a full slide takes five such frames; a change of direction midway continues
// from the current position.
void step_panel()
{
    const float step = Frametime / PANEL_SLIDE_SECONDS;
    if (M.panel_away) M.panel_slide = M.panel_slide + step > 1 ? 1 : M.panel_slide + step;
    else M.panel_slide = M.panel_slide - step < 0 ? 0 : M.panel_slide - step;
}

} // namespace

bool team_select_is_team_game(int32_t t)
{
    return t == MP_GAME_TDM || t == MP_GAME_CTF || t == MP_GAME_TEAM_BAGMAN || t == MP_GAME_TEAM_ARENA;
}

int32_t team_select_participants() { return humans() + bots(); }

// Returns a pointer into the live match settings, so writing through it changes the team at once.
// p must lie in 0..team_select_participants() - 1.
int32_t* team_select_team_of(int32_t p)
{
    return p < humans() ? &multi_player_setups[p].team : &multi_bot_slots[p - humans()].team;
}

// Gives each of the TEAM_SELECT_BOTS slots a random persona, including slots that are not in use,
// and drops any saved bot loaded before. It must run before the qualities are rolled, since they
// read the persona.
void team_select_fill_slots()
{
    const int32_t n = Bot_persona_count < BOT_PERSONA_MAX ? Bot_persona_count : BOT_PERSONA_MAX;
    // Stops here because the random pick below divides by n.
    if (n <= 0) fatal_error("No bot personas loaded (bot_personas.tbl)");
    bool taken[BOT_PERSONA_MAX] = {};
    for (int32_t j = 0; j < TEAM_SELECT_BOTS; ++j) {
        // If the pick is taken, the search walks on to the next free persona and wraps: with five
        // personas, a taken 4 leads to 0.
        int32_t k = std::rand() % n;
        // One cycle at most: with fewer personas than slots, the later slots reuse them.
        for (int32_t tries = 0; taken[k] && tries < n; ++tries) k = (k + 1) % n;
        taken[k] = true;
        multi_bot_slot& s = multi_bot_slots[j];
        s.persona = Bot_personas[k];
        s.persona_ptr = nullptr;
        s.custom = nullptr;
        const char* name = name_for_difficulty(Bot_personas[k], multi_settings.difficulty);
        // The slot's copy of the persona is renamed for the difficulty; the shared table keeps its
        // own names.
        copy_bounded(s.persona.name, sizeof s.persona.name, name, BOT_PERSONA_TEXT);
        M.loaded[j] = -1;
    }
}

// Health is fixed by difficulty, the three skills vary around a base value, and aggression comes
// from the persona. Difficulty 1 gives health 100 and skills of 36..44. Values outside 0..2 take
// the nearest level.
void team_select_roll_qualities(multi_bot_slot* s, int32_t difficulty)
{
    static const int32_t Health[3] = {75, 100, 125}, Skill[3] = {5, 40, 80};
    const int32_t d = difficulty < 0 ? 0 : difficulty > 2 ? 2 : difficulty;
    s->tuning[BOT_TUNING_HEALTH] = Health[d];
    s->tuning[BOT_TUNING_ACCURACY] = jitter(Skill[d]);
    s->tuning[BOT_TUNING_AGILITY] = jitter(Skill[d]);
    s->tuning[BOT_TUNING_DAMAGE] = jitter(Skill[d]);
    s->tuning[BOT_TUNING_AGGRESSION] = s->persona.aggression;
}

// Shows a loaded bot's saved values, otherwise the slot's rolled tuning with the persona's
// aggression and camping. out must have room for QUALITY_COUNT values.
void team_select_bot_qualities(int32_t bot, int32_t out[QUALITY_COUNT])
{
    const int32_t entry = bot >= 0 && bot < TEAM_SELECT_BOTS ? M.loaded[bot] : -1;
    if (entry >= 0 && entry < M.list_count) {
        const bot_persona& p = M.saved[entry];
        const int32_t v[QUALITY_COUNT] = {p.life, p.accuracy, p.reaction, p.aggression, p.damage_multiplier, p.camping};
        std::memcpy(out, v, sizeof v);
        return;
    }
    // An index out of range reads the nearest slot instead of going past the array.
    const multi_bot_slot& s = multi_bot_slots[bot < 0 ? 0 : bot >= TEAM_SELECT_BOTS ? TEAM_SELECT_BOTS - 1 : bot];
    const int32_t v[QUALITY_COUNT] = {s.tuning[BOT_TUNING_HEALTH], s.tuning[BOT_TUNING_ACCURACY],
                                      s.tuning[BOT_TUNING_AGILITY], s.persona.aggression,
                                      s.tuning[BOT_TUNING_DAMAGE], s.persona.camping};
    std::memcpy(out, v, sizeof v);
}

// A loaded saved bot's name wins over the persona's. The pointer leads into the slot or M.custom,
// so its text changes when those are filled again.
const char* team_select_bot_name(int32_t bot)
{
    if (bot < 0 || bot >= TEAM_SELECT_BOTS) return "";
    const multi_bot_slot& s = multi_bot_slots[bot];
    return s.custom ? s.custom->name : s.persona.name;
}

// Both the class and the skin must match, the skin without regard to case. With no match the first
// character's icon is used, and -1 when there are no characters.
int32_t team_select_icon_for(const char* skin, int32_t entity_class)
{
    const int32_t n = multi_character_count();
    if (n <= 0) return -1;
    for (int32_t i = 0; i < n; ++i)
        if (multi_characters[i].entity_class == entity_class && strcasecmp(multi_characters[i].skin, skin) == 0)
            return multi_characters[i].icon;
    return multi_characters[0].icon;
}

// A team game may start only when everyone has a team and both teams have a member: red, red, blue
// passes, while red, blue, none does not. Plain games can always start.
void team_select_check_continue()
{
    if (!team_game()) {
        M.continue_enabled = true;
        return;
    }
    bool all = true, red = false, blue = false;
    for (int32_t p = 0; p < team_select_participants(); ++p) {
        const int32_t t = *team_select_team_of(p);
        all = all && (t == TEAM_RED || t == TEAM_BLUE);
        red = red || t == TEAM_RED;
        blue = blue || t == TEAM_BLUE;
    }
    M.continue_enabled = all && red && blue;
    // Another player may leave his team while Continue is selected, so the selection returns to
    // row 0 when the match can no longer start.
    if (!M.continue_enabled && M.selected == TEAM_SELECT_CONTINUE) M.selected = 0;
}

// Puts a saved bot into the selected bot's slot, replacing one loaded there earlier, whose entry
// becomes free again. Returns false and changes nothing when the entry or the selected row does
// not fit.
bool team_select_load(int32_t entry)
{
    const int32_t bot = M.selected - humans();
    if (entry < 0 || entry >= M.list_count || bot < 0 || bot >= bots()) return false;
    // One saved bot can play only once; choosing it again for the slot that already holds it is
    // refused too.
    if (entry_loaded(entry)) {
        menu_play_sound(MENU_SND_NEGATIVE);
        return false;
    }
    M.loaded[bot] = entry;
    multi_bot_slot& s = multi_bot_slots[bot];
    // The slot keeps a pointer, not a copy, so M.custom must stay unchanged for as long as the
    // slot is used.
    s.custom = &M.custom[entry];
    // The match plays the saved bot's qualities.
    const bot_persona& b = M.saved[entry];
    s.tuning[BOT_TUNING_HEALTH] = b.life;
    s.tuning[BOT_TUNING_ACCURACY] = b.accuracy;
    s.tuning[BOT_TUNING_AGILITY] = b.reaction;
    s.tuning[BOT_TUNING_AGGRESSION] = b.aggression;
    s.tuning[BOT_TUNING_DAMAGE] = b.damage_multiplier;
    M.bot_icons[bot] = team_select_icon_for(M.saved[entry].skin, M.saved[entry].entity_class);
    close_list();
    menu_play_sound(MENU_SND_S_SELECT);
    return true;
}

// Gives the slot back its persona's icon and the tuning rolled at entry, not a new roll, so
// loading and unloading a bot cannot be used to change its values.
void team_select_unload(int32_t bot)
{
    if (bot < 0 || bot >= TEAM_SELECT_BOTS) return;
    M.loaded[bot] = -1;
    multi_bot_slot& s = multi_bot_slots[bot];
    s.custom = nullptr;
    std::memcpy(s.tuning, M.own_tuning[bot], sizeof s.tuning);
    M.bot_icons[bot] = team_select_icon_for(s.persona.skin, s.persona.entity_class);
}

bool team_select_player_input(int32_t player)
{
    const int32_t c = multi_player_setups[player].controller;
    return player == 0 ? first_player_input(c) : other_player_input(player, c);
}

void menu_team_select_enter(int)
{
    menu_reset_input();
    settings_frame_enter(&M.frame);
    M.star = bm_load("star_32_w.tga");
    M.action = 0;
    // Stays false until the setup is complete; until then the frame function draws only the
    // backdrop.
    M.set_up = false;
    team_select_fill_slots();
    for (int32_t j = 0; j < bots(); ++j) {
        multi_bot_slot& s = multi_bot_slots[j];
        s.team = TEAM_NONE;
        team_select_roll_qualities(&s, multi_settings.difficulty);
        // Keeps the rolled values, because loading a saved bot overwrites the slot's tuning and
        // team_select_unload needs them back.
        std::memcpy(M.own_tuning[j], s.tuning, sizeof s.tuning);
    }
    for (int32_t j = 0; j < TEAM_SELECT_BOTS; ++j)
        M.bot_icons[j] = team_select_icon_for(multi_bot_slots[j].persona.skin, multi_bot_slots[j].persona.entity_class);
    for (int32_t i = 0; i < humans(); ++i) multi_player_setups[i].team = TEAM_NONE;
    M.previous = 0;
    M.panel_away = false;
    M.panel_slide = 0;
    if (team_game()) {
        M.selected = 0;
        // Everyone was just set to TEAM_NONE, so a team game cannot start yet.
        M.continue_enabled = false;
    } else {
        // Human rows cannot be selected in plain games, so the selection starts on the first bot,
        // or on Continue when there are none.
        M.selected = bots() > 0 ? humans() : TEAM_SELECT_CONTINUE;
        M.continue_enabled = true;
        M.panel_away = M.selected == TEAM_SELECT_CONTINUE;
    }
    M.previous = M.selected;
    build_load_list();
    close_list();
    make_controls();
    ui_dispatch_reset();
    M.set_up = true;
}

// The order matters: drawing sets the button states, popups come before the screen's own input,
// and the start check follows input so that team changes count from the next frame on.
void menu_team_select_frame()
{
    menu_draw_backdrop(-1.0f);
    if (!M.set_up) return;
    settings_frame_step(&M.frame, Frametime);
    step_panel();
    if (M.frame.phase <= 2) draw(settings_frame_slide(&M.frame));
    Front_end_popups.process();
    // Players are read in turn until one handler returns true, for instance when a player has gone
    // back or the list is open.
    if (settings_frame_takes_input(&M.frame))
        for (int32_t i = 0; i < humans(); ++i)
            if (team_select_player_input(i)) break;
    team_select_check_continue();
    if (M.frame.phase == 3 && !M.frame.acted) {
        // Set before the request, so that further frames in phase 3 do not start the match or
        // change the state a second time.
        M.frame.acted = true;
        if (M.action == TEAM_SELECT_START) {
            menu_release_split_players();
            Multi_start_pending = 1;
            // Passes the clamped human count, the same number the rows and slots were built on,
            // not the raw setting.
            multi_start_game(multi_settings.game_type, multi_settings.level_name, humans(), multi_player_setups);
        } else {
            gamestate_set(GS_MULTI_SETTINGS, false);
        }
    }
}
