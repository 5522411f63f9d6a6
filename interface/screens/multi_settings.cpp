// The multiplayer game settings screen: thirteen rows by game type, ten value fields, the
// accelerating left/right repeat, the level list with its picture and description, and the
// checks before team selection.
#include "interface/screens/multi_settings.h"

#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "interface/levels_table.h"
#include "interface/menu_screens.h"
#include "interface/screens/bot_match.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/ui/menu_colors.h"
#include "player_weapons/player_settings.h"
#include "player_weapons/profile.h"
#include "player_weapons/weapon_core.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

// Edits the multiplayer match settings through a private copy of the record, writing each accepted
// change straight back to the shared one. Entry fills that copy, restores or resets the selected
// row and level, and binds the value fields to it, so it must run before a frame does more than
// draw the backdrop. Each frame then steps the slide, draws, runs the popups and takes input,
// which works on the selected row. Leaving happens in two stages: an action is stored while the
// panels slide out, and the frame function changes the game state once the slide has ended.
multi_settings_screen_state Multi_settings_screen;
// Until the Continue checks choose a controller, the count of 1 exposes just the keyboard entry.
int32_t Multi_settings_controllers[MULTI_LOCAL_PLAYERS] = {CTRL_KEYBOARD, 0, 1, 2};
int32_t Multi_settings_controller_count = 1;

// Copies the chosen controllers to the caller and returns how many were written. A null buffer or
// a max of zero or less gives 0, and the array size caps the count as well.
int32_t menu_multi_settings_controllers(int32_t* out, int32_t max)
{
    if (out == nullptr) return 0;
    int32_t n = 0;
    for (; n < Multi_settings_controller_count && n < max && n < MULTI_LOCAL_PLAYERS; ++n)
        out[n] = Multi_settings_controllers[n];
    return n;
}

namespace {

// M and E are references, not copies: E is the edit record inside M, so assigning to E overwrites
// the record that the value fields point into.
multi_settings_screen_state& M = Multi_settings_screen;
multi_settings_record& E = Multi_settings_screen.edit;
constexpr int32_t FADE_MS = 900;

// Indexed by row. The first eleven entries belong to the left column; the last two, 231 and 347,
// are the heights at which the level name and CONTINUE are drawn on the right.
constexpr int32_t Label_y[MULTI_SETTINGS_ROWS] = {81, 104, 127, 150, 204, 235, 258, 281, 304, 327, 350, 231, 347};
// The row of each value field, and the field of rows 1 to 10.
constexpr int32_t Field_row[MULTI_SETTINGS_FIELDS] = {4, 5, 6, 7, 8, 9, 10, 1, 2, 3};
// The inverse of Field_row, so the two must change together: row 1 gives field 7, and Field_row[7]
// gives 1. Row 0 has no value field, hence the -1.
constexpr int32_t Row_field[11] = {-1, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6};
// The clickable strips of rows 1 to 10, each three units above its label: row 1 has its label at
// 104 and its strip at 101.
constexpr int32_t Row_area_y[10] = {101, 124, 147, 201, 232, 255, 278, 301, 324, 347};

// Mouse dispatch order.
enum : int32_t {
    // These numbers index the area array built in input(), so the order here and the initialiser
    // there must match. The value fields and the row strips follow as two blocks, turned back into
    // rows by subtracting AT_FIELDS or AT_ROWS.
    AT_CONTINUE_BUTTON, AT_BACK, AT_WEAPON, AT_PICTURE, AT_CONTINUE, AT_NAME, AT_LEFT, AT_RIGHT,
    AT_FIELDS, AT_ROWS = AT_FIELDS + MULTI_SETTINGS_FIELDS, AREAS = AT_ROWS + 10
};

const char* Yes_no[2];
const char* Powerups[2];
const char* Difficulties[3];
// The slots hold the addresses of the string pointers, not the strings. Entry can therefore refill
// the pointers with localised text while the slot tables stay constant.
const char* const* Yes_no_slots[2] = {&Yes_no[0], &Yes_no[1]};
const char* const* Powerup_slots[2] = {&Powerups[0], &Powerups[1]};
const char* const* Difficulty_slots[3] = {&Difficulties[0], &Difficulties[1], &Difficulties[2]};

int32_t type() { return E.game_type; }
bool arena(int32_t t) { return t == MP_GAME_ARENA || t == MP_GAME_TEAM_ARENA; }
bool team_type(int32_t t)
{
    return t == MP_GAME_TDM || t == MP_GAME_CTF || t == MP_GAME_TEAM_BAGMAN || t == MP_GAME_TEAM_ARENA;
}

// The row as the game type has it: 0 missing, 1 shown but not focusable (arena), 2 focusable.
int32_t row_kind(int32_t t, int32_t row)
{
    // Row 2 edits team damage or disarming, and neither applies in these two types. Row 3 exists
    // just for team bagman, which needs both settings: there row 2 holds team damage and row 3 the
    // disarm switch.
    if (row == 2 && (t == MP_GAME_DM || t == MP_GAME_ARENA)) return 0;
    if (row == 3 && t != MP_GAME_TEAM_BAGMAN) return 0;
    // In the arena types the time limit and unlimited ammo are fixed, so their rows are drawn in
    // the disabled colour and skipped by the cursor.
    if ((row == 6 || row == 9) && arena(t)) return 1;
    return 2;
}

int32_t list_count() { return multi_type_level_count(multi_settings_level_list(type())); }

// Goes from the position in the type's list to an index into multi_levels, checking both. Null
// means an empty list, a position outside it or a bad index, and callers must handle it.
const multi_level* current_level()
{
    const int32_t list = multi_settings_level_list(type());
    if (M.level < 0 || M.level >= multi_type_level_count(list)) return nullptr;
    const int32_t index = Multi_type_levels[list][M.level];
    return index >= 0 && index < Multi_level_count ? &multi_levels[index] : nullptr;
}

bool level_locked(const multi_level* l)
{
    // No level counts as locked, which also stops Continue when the list is empty.
    if (!l) return true;
    unlock_rule rule{l->unlock[0], l->unlock[1], l->unlock[2]};
    return !levels_rule_passes(0, rule);
}

// Stores the level's file name in both records at once, because write_back() does not carry the
// level name over.
void write_level()
{
    const multi_level* l = current_level();
    if (!l) return;   // an empty list leaves the record's level as it was
    std::snprintf(multi_settings.level_name, sizeof multi_settings.level_name, "%s", l->file_name);
    std::snprintf(E.level_name, sizeof E.level_name, "%s", l->file_name);
}

// Every value this screen edits, from the edit copy into the match settings record.
void write_back()
{
    // The game type, the player count and the level name are left out on purpose of this list: a
    // new editable setting needs a line here, or its changes stay in the edit copy.
    multi_settings_record& r = multi_settings;
    r.num_bots = E.num_bots;
    r.kill_limit = E.kill_limit;
    r.score_limit = E.score_limit;
    r.time_limit = E.time_limit;
    r.instagib = E.instagib;
    r.reloads = E.reloads;
    r.no_powerups = E.no_powerups;
    r.unlimited_ammo = E.unlimited_ammo;
    r.difficulty = E.difficulty;
    r.capture_limit = E.capture_limit;
    r.team_damage = E.team_damage;
    r.disarm_bagman = E.disarm_bagman;
    r.num_rounds = E.num_rounds;
    r.arena_weapon = E.arena_weapon;
}

// Jumps to the opposite end instead of carrying the remainder: with a range of 5 to 60, 60 + 5
// gives 5, and 5 - 5 gives 60.
int32_t wrap(int32_t v, int32_t lo, int32_t hi)
{
    if (v > hi) return lo;
    if (v < lo) return hi;
    return v;
}

// The floor of 1 keeps the range handed to wrap() from turning upside down when the players fill
// the match.
int32_t max_bots()
{
    const int32_t n = MULTI_MAX_PARTICIPANTS - E.num_players;
    return n < 1 ? 1 : n;
}

// Runs when a field's value changes. In team arena an even round count moves up by one, so 14
// becomes 15, still inside the field's 1 to 15; the write-back then picks up the corrected number.
void on_field_change(ui_value_field* field, int32_t value)
{
    // Team arena is played to a majority: an even count would allow a tie.
    if (field == &M.fields[7] && type() == MP_GAME_TEAM_ARENA && value % 2 == 0) valuefield_set(field, value + 1);
    write_back();
}

void yes_no_field(ui_value_field* f, int32_t row, uint8_t* value, const char* const* const* choices)
{
    // The final argument follows the storage: 1 for these single-byte switches, 4 for the number
    // fields.
    valuefield_init(f, 170, Label_y[row] - 3, 50, 22, 0, 1, value, 1);
    valuefield_set_choices(f, choices, 2);
}

// Binds the ten fields to members of the edit record. Fields 7 and 8 point at different members
// depending on the game type, so the binding holds just for the type it was made with and is
// redone on each entry.
void set_up_fields()
{
    const int32_t t = type();
    ui_value_field* f = M.fields;
    valuefield_init(&f[0], 170, Label_y[4] - 3, 50, 22, 1, 5, &E.num_bots, 4);
    yes_no_field(&f[1], 5, &E.instagib, Yes_no_slots);
    valuefield_init(&f[2], 170, Label_y[6] - 3, 50, 22, 5, 60, &E.time_limit, 4);
    yes_no_field(&f[3], 7, &E.no_powerups, Powerup_slots);
    yes_no_field(&f[4], 8, &E.reloads, Yes_no_slots);
    yes_no_field(&f[5], 9, &E.unlimited_ammo, Yes_no_slots);
    valuefield_init(&f[6], 170, Label_y[10] - 3, 50, 22, 0, 2, &E.difficulty, 4);
    valuefield_set_choices(&f[6], Difficulty_slots, 3);
    // The order of the tests matters: capture the flag and the arenas are picked out first, so the
    // later >= comparison decides for the remaining types alone.
    if (t == MP_GAME_CTF) valuefield_init(&f[7], 170, Label_y[1] - 3, 50, 22, 1, 30, &E.capture_limit, 4);
    else if (arena(t)) valuefield_init(&f[7], 170, Label_y[1] - 3, 50, 22, 1, 15, &E.num_rounds, 4);
    else if (t >= MP_GAME_BAGMAN) valuefield_init(&f[7], 170, Label_y[1] - 3, 50, 22, 5, 500, &E.score_limit, 4);
    else valuefield_init(&f[7], 170, Label_y[1] - 3, 50, 22, 0, 100, &E.kill_limit, 4);
    // The same choice between disarming and team damage is made in row_label(),
    // multi_settings_step() and multi_settings_value_text(); all four must agree, or the row would
    // show one setting and edit another.
    uint8_t* row2 = t == MP_GAME_BAGMAN || t == MP_GAME_REGIME ? &E.disarm_bagman : &E.team_damage;
    yes_no_field(&f[8], 2, row2, Yes_no_slots);
    yes_no_field(&f[9], 3, &E.disarm_bagman, Yes_no_slots);
    for (int32_t k = 0; k < MULTI_SETTINGS_FIELDS; ++k) {
        f[k].on_change = on_field_change;
        // Both missing rows (0) and shown but fixed rows (1) get a disabled field; input() and
        // accept_row() rely on that flag.
        f[k].disabled = row_kind(t, Field_row[k]) == 2 ? 0 : 1;
    }
}

void area(ui_hot_area* a, int32_t x, int32_t y, int32_t w, int32_t h)
{
    a->x = x, a->y = y, a->w = w, a->h = h;
    a->disabled = 0;
}

// Moves through the level list in either direction, taking the cursor to the level row even when
// the change came from a mouse click.
void step_level(int32_t by)
{
    const int32_t n = list_count();
    M.row = MULTI_SETTINGS_ROW_LEVEL;
    // Must precede the modulo below, which would divide by zero on an empty list.
    if (n <= 0) return;
    // The added n makes a negative remainder positive, as % keeps the sign in C++: with 5 levels,
    // going back from 0 gives (-1 + 5) % 5 = 4.
    M.level = ((M.level + by) % n + n) % n;
    write_level();
    menu_play_sound(MENU_SND_S_SCROLL_UP);
}

// Begins leaving the screen without changing state. The stored action is read by
// menu_multi_settings_frame() when the slide out is over.
void choose(int32_t action, int32_t sound)
{
    M.action = action;
    settings_frame_leave(&M.frame);
    menu_start_fade_out(FADE_MS);
    menu_play_sound(sound);
}

// Finishes a value that is still being typed. It has to come before the Continue checks, which
// count bots and players.
void commit_edit()
{
    if (Valuefield_editing) valuefield_commit(Valuefield_editing);
}

// Handed to the missing-controllers message as its callback.
void reenter() { gamestate_set(GS_MULTI_SETTINGS, true); }

// ---- drawing

const char* text_of(int32_t id, const char* fallback) { return menu_localised(id, fallback); }

// Gives a row's string table id with an English fallback. Rows without a label of their own keep
// -1 and an empty text.
void row_label(int32_t row, int32_t* id, const char** text)
{
    const int32_t t = type();
    *id = -1;
    *text = "";
    switch (row) {
    case 0: *id = arena(t) ? 115 : 116, *text = arena(t) ? "Weapon:" : "Weapon Prefs"; break;
    case 1:
        if (t <= MP_GAME_TDM) *id = 117, *text = "Kill Limit:";
        else if (t == MP_GAME_CTF) *id = 119, *text = "Capture Limit:";
        else if (t == MP_GAME_ARENA) *id = 121, *text = "Rounds To Win:";
        else if (t == MP_GAME_TEAM_ARENA) *id = 120, *text = "Rounds:";
        else *id = 118, *text = "Score Limit:";
        break;
    case 2:
        if (t == MP_GAME_BAGMAN) *id = 126, *text = "Disarm Bagman";
        else if (t == MP_GAME_REGIME) *id = 125, *text = "Disarm Dictator";
        else *id = 122, *text = "Team Damage";
        break;
    case 3: *id = 126, *text = "Disarm Bagman"; break;
    case 4: *id = 128, *text = "Bots:"; break;
    case 5: *id = 546, *text = "One shot, one kill:"; break;
    case 6: *id = 130, *text = "Time Limit:"; break;
    case 7: *id = 131, *text = "Powerups:"; break;
    case 8: *id = 132, *text = "Reloads:"; break;
    case 9: *id = 133, *text = "Unlimited Ammo:"; break;
    case 10: *id = 134, *text = "Difficulty:"; break;
    default: break;
    }
}

void draw_level()
{
    const multi_level* l = current_level();
    if (!l) return;
    const int32_t x = 310, y = 85, w = 172, h = 140;
    menu_set_faded_rgba(255, 255, 255, 255);
    int32_t bm = l->image;
    const bool locked = level_locked(l);
    // A locked level shows the padlock in place of its picture, taking the bitmap the bot match
    // screen already holds when there is one.
    if (locked) bm = Bot_match.padlock >= 0 ? Bot_match.padlock : bm_load("ex_padlock.tga");
    int32_t bw = 0, bh = 0;
    if (bm >= 0) bm_get_size(bm, &bw, &bh);
    if (!locked && bw == 128 && bh == 128) {
        // A square picture sits inside its frame pieces; the others fill the box.
        const int32_t* fb = M.frame_bitmaps;
        const int32_t edge = 8;
        // Stretches the whole source bitmap over the given box and skips a piece that failed to
        // load.
        auto piece = [](int32_t b, int32_t px, int32_t py, int32_t pw, int32_t ph) {
            if (b < 0) return;
            int32_t sw = 0, sh = 0;
            bm_get_size(b, &sw, &sh);
            gr_bitmap_ex(b, px, py, pw, ph, 0, 0, sw, sh, false, false, GR_MODE_2D_BITMAP, true);
        };
        // The pieces come in the order entry loads them: left, top, right, bottom. With 8 units of
        // edge on each side, the picture is left 156 by 124 of the 172 by 140 box.
        piece(fb[0], x, y, edge, h);
        piece(fb[1], x, y, w, edge);
        piece(fb[2], x + w - edge, y, edge, h);
        piece(fb[3], x, y + h - edge, w, edge);
        piece(bm, x + edge, y + edge, w - 2 * edge, h - 2 * edge);
    } else if (bm >= 0) {
        gr_bitmap_ex(bm, x, y, w, h, 0, 0, bw, bh, false, false, GR_MODE_2D_BITMAP, true);
    }
    menu_set_shadow(1, 1);
    menu_set_faded_color(M.row == MULTI_SETTINGS_ROW_LEVEL ? Text_selected_color : Text_unselected_color);
    settings_text_centred(396, 231, l->screen_name ? l->screen_name : "", Gr_font_interface);
    menu_set_faded_color(Text_unselected_color);
    // The description word-wrapped to 180 units, at most ten lines.
    const char* p = l->description ? l->description : "";
    for (int32_t line = 0; line < 10 && *p; ++line) {
        while (*p == ' ') ++p;
        char buf[256];
        int32_t n = 0, last_space = -1;
        while (p[n] && p[n] != '\n' && n < static_cast<int32_t>(sizeof buf) - 1) {
            buf[n] = p[n];
            // The width is measured on a terminated string, so the end mark moves along with each
            // added character; the loop limit of 255 leaves room for it.
            buf[n + 1] = '\0';
            if (menu_text_width(buf, Gr_font_interface) > 180) break;
            if (p[n] == ' ') last_space = n;
            ++n;
        }
        // A line cut for width goes back to its last space, moving the unfinished word to the next
        // line. A single word too wide for the column has no such space and is split where it
        // stopped fitting.
        if (p[n] && p[n] != '\n' && last_space > 0) n = last_space;
        if (n == 0) n = 1;   // one character wider than the column still moves on
        std::memcpy(buf, p, n);
        buf[n] = '\0';
        menu_draw_text(304, 254 + 23 * line, buf, Gr_font_interface, GR_MODE_2D_BITMAP);
        p += n;
        if (*p == '\n') ++p;
    }
    menu_reset_shadow();
}

// Draws both panels at their slide offsets, then the contents. The title, Back and Continue
// buttons move with the panels.
void draw(float slide)
{
    const int32_t left = settings_frame_left(slide), right = settings_frame_right(slide);
    menu_set_faded_color(Ghosting_color);
    gr_rect(16 + left, 75, 225, 295, GR_MODE_2D_FLAT, true);
    gr_rect(284 + right, 75, 225, 295, GR_MODE_2D_FLAT, true);
    menu_set_faded_color(Text_selected_lines_color);
    for (int32_t y : {75, 370}) {
        gr_rect(16 + left, y, 225, 3, GR_MODE_2D_FLAT, true);
        gr_rect(284 + right, y, 225, 3, GR_MODE_2D_FLAT, true);
    }
    char title[128];
    settings_format(title, sizeof title, text_of(137, "%s SETTINGS"), multi_game_type_name(type()));
    menu_draw_title(18 + left, 32, title, Gr_font_title, -1.0f, false);
    ui_text_button_place(&M.back, 6 + left, 417);
    M.back.render(false);
    ui_text_button_place(&M.next, 506 + right, 417);
    M.next.render(false);
    // While the panels are moving, the rows, the level and the fields stay undrawn, since their
    // positions take no slide offset.
    if (slide > 0) return;

    const int32_t t = type();
    const int32_t th = menu_text_height("A", Gr_font_interface);
    {
        const int32_t r = M.row;
        const bool right_column = r >= MULTI_SETTINGS_ROW_LEVEL;
        int32_t line = Label_y[r], height = th + 3;
        // The arena weapon row shows an icon 21 units high starting at 80, so its bar starts one
        // unit higher than the label's 81 and is taller.
        if (r == 0 && arena(t)) line -= 1, height += 5;
        if (r == MULTI_SETTINGS_ROW_CONTINUE) height = menu_text_height("A", Gr_font_title);
        const int32_t bar_x = right_column ? 284 : 16;
        settings_highlight_bar(bar_x, line + th / 2 - 12, 225, height);
        const int32_t star = Menu_bitmaps[MENU_BM_STAR_32_W];
        if (star >= 0) {
            int32_t sw = 0, sh = 0;
            bm_get_size(star, &sw, &sh);
            menu_set_faded_color(Text_selected_color);
            // One star at each end of the highlighted bar, in whichever column holds the selected
            // row.
            for (int32_t sx : {right_column ? 286 : 18, right_column ? 487 : 219})
                gr_bitmap_ex(star, sx, (r == MULTI_SETTINGS_ROW_CONTINUE ? 347 : line), 16, 16, 0, 0, sw, sh, false,
                             false, GR_MODE_2D_BITMAP, true);
        }
    }
    menu_set_shadow(1, 1);
    for (int32_t row = 0; row <= 10; ++row) {
        const int32_t kind = row_kind(t, row);
        if (kind == 0) continue;
        int32_t id;
        const char* fallback;
        row_label(row, &id, &fallback);
        const color& c = kind == 1 ? Text_disabled_color : row == M.row ? Text_selected_color : Text_unselected_color;
        menu_set_faded_color(c);
        menu_draw_text(36, Label_y[row], text_of(id, fallback), Gr_font_interface, GR_MODE_2D_BITMAP);
        const int32_t k = Row_field[row];
        // A field being edited renders its own text further down; drawing the stored value too
        // would put one over the other.
        if (k >= 0 && M.fields[k].editing) continue;
        if (row == 0 && arena(t)) {
            // arena_weapon is a position in the default weapon order, not a weapon number.
            // Positions below 3 or past the table give no icon.
            const int32_t w = E.arena_weapon >= 3 && E.arena_weapon < PLAYER_WEAPON_ORDER_SIZE
                                  ? Player_default_weapon_order[E.arena_weapon]
                                  : -1;
            const int32_t icon = w >= 0 ? weapon_get_select_icon(w) : -1;
            if (icon >= 0) {
                int32_t iw = 0, ih = 0;
                bm_get_size(icon, &iw, &ih);
                menu_set_faded_rgba(255, 255, 255, 255);
                gr_bitmap_ex(icon, 136, 80, 80, 21, 0, 0, iw, ih, false, false, GR_MODE_2D_BITMAP, true);
            }
            continue;
        }
        char value[64];
        multi_settings_value_text(row, value, sizeof value);
        menu_set_faded_color(c);
        // Subtracting the text width aligns the values on their right edge at 216.
        menu_draw_text(216 - menu_text_width(value, Gr_font_interface), Label_y[row], value, Gr_font_interface,
                       GR_MODE_2D_BITMAP);
    }
    menu_reset_shadow();
    draw_level();
    menu_set_faded_color(M.row == MULTI_SETTINGS_ROW_CONTINUE ? Text_title_color : Text_menu_unsel_fg_color2);
    settings_text_centred(394, 347, text_of(136, "CONTINUE"), Gr_font_title);

    // The prompt follows what the row responds to: CONTINUE and the weapon preferences act on the
    // accept button, while the other rows are changed with left and right.
    if (M.row == MULTI_SETTINGS_ROW_CONTINUE) {
        const char* glyph[1] = {"\xAD "};
        const char* label[1] = {text_of(30, "Accept")};
        menu_button_bar(true, 18, 0, 1, glyph, label);
    } else if (M.row == 0 && !arena(t)) {
        const char* glyph[1] = {"\xAD "};
        const char* label[1] = {text_of(318, "Change")};
        menu_button_bar(true, 18, 0, 1, glyph, label);
    } else {
        const char* glyph[1] = {"\xAC\xAB "};
        const char* label[1] = {text_of(428, "Change Option")};
        menu_button_bar(false, 18, 0, 1, glyph, label);
    }
    // Fields and arrows are rendered last so that they lie on top of the panels.
    for (ui_value_field& f : M.fields) f.render(false);
    M.level_left.render(true);
    M.level_right.render(true);
}

// ---- input

// Left and right speed up while held: every 300 ms for the first 600, every 100 ms to 1200,
// then every 50 ms.
void set_repeat(int32_t c)
{
    int32_t ms = 0;
    // With neither direction held the time goes back to 0, so the next press starts again at the
    // slow 300 ms rate.
    if (!ctrl_button_held(c, MENU_BUTTON_LEFT, &ms) && !ctrl_button_held(c, MENU_BUTTON_RIGHT, &ms)) ms = 0;
    const int32_t every = ms < 600 ? 300 : ms < 1200 ? 100 : 50;
    ctrl_set_button_repeat(c, MENU_BUTTON_LEFT, every);
    ctrl_set_button_repeat(c, MENU_BUTTON_RIGHT, every);
}

// The accept button opens typing on the three number rows, 1, 4 and 6. The disabled check matters
// for row 6, whose time limit is fixed in the arena types. The choice rows do not react here and
// change by left and right.
void accept_row()
{
    const int32_t t = type();
    switch (M.row) {
    case 0:
        if (!arena(t)) choose(MULTI_SETTINGS_WEAPON_PREFS, MENU_SND_SELECT);
        break;
    case 1: case 4: case 6:
        if (!M.fields[Row_field[M.row]].disabled) valuefield_begin_edit(&M.fields[Row_field[M.row]]);
        break;
    case MULTI_SETTINGS_ROW_CONTINUE: multi_settings_continue(); break;
    default: break;
    }
}

// Takes one frame of input: typed keys go to the field being edited, the mouse press selects a
// row, and then a single chain of tests runs at most one action. A branch's place in the chain is
// therefore its priority.
void input(int32_t c)
{
    if (Valuefield_editing) textfield_edit_key(&Valuefield_editing->text);
    ui_hot_area* areas[AREAS] = {&M.next, &M.back, &M.weapon_area, &M.picture_area, &M.continue_area,
                                 &M.name_area, &M.level_left, &M.level_right};
    for (int32_t k = 0; k < MULTI_SETTINGS_FIELDS; ++k) areas[AT_FIELDS + k] = &M.fields[k];
    for (int32_t k = 0; k < 10; ++k) areas[AT_ROWS + k] = &M.row_areas[k];
    int32_t under = -1;
    const int32_t clicked = ui_dispatch_mouse(areas, AREAS, &under);
    // Pressing the button selects the row under the pointer at once, while the actions below wait
    // for the click reported by the dispatcher. A strip over a disabled row leaves the selection
    // alone.
    if (mouse_button_pressed(0)) {
        if (under >= AT_FIELDS && under < AT_ROWS) M.row = Field_row[under - AT_FIELDS];
        if (under >= AT_ROWS && under < AREAS) {
            const int32_t row = under - AT_ROWS + 1;
            if (!M.fields[Row_field[row]].disabled) M.row = row;
        }
    }
    const int32_t t = type();
    set_repeat(c);
    if (clicked == AT_CONTINUE_BUTTON || clicked == AT_CONTINUE || ctrl_button_pressed(c, MENU_BUTTON_TAB, false)) {
        // The typed value is committed first, since multi_settings_continue() checks the shared
        // record.
        commit_edit();
        multi_settings_continue();
    } else if (clicked == AT_BACK || ctrl_button_pressed(c, MENU_BUTTON_BACK, false)) {
        commit_edit();
        choose(MULTI_SETTINGS_BACK, MENU_SND_BACK);
    } else if (clicked == AT_WEAPON) {
        if (!arena(t)) {
            choose(MULTI_SETTINGS_WEAPON_PREFS, MENU_SND_SELECT);
        } else {
            // multi_settings_step() changes whichever row is selected, so row 0 has to be selected
            // before the arena weapon can be stepped.
            M.row = 0;
            multi_settings_step(1);
        }
    } else if (clicked == AT_PICTURE || clicked == AT_NAME || clicked == AT_RIGHT) {
        step_level(1);
    } else if (clicked == AT_LEFT) {
        step_level(-1);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_UP, false) || mouse_button_pressed(MOUSE_WHEEL_UP)) {
        M.row = multi_settings_next_row(t, M.row, true);
        menu_play_sound(MENU_SND_SCROLL_UP);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_DOWN, false) || mouse_button_pressed(MOUSE_WHEEL_DOWN)) {
        M.row = multi_settings_next_row(t, M.row, false);
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_LEFT, false)) {
        multi_settings_step(-1);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_RIGHT, false)) {
        multi_settings_step(1);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_SELECT, false)) {
        accept_row();
    }
}

} // namespace

// Regime uses bagman's levels and team arena uses arena's; other types have a list under their own
// number.
int32_t multi_settings_level_list(int32_t game_type)
{
    if (game_type == MP_GAME_REGIME) return MP_GAME_BAGMAN;
    if (game_type == MP_GAME_TEAM_ARENA) return MP_GAME_ARENA;
    return game_type;
}

// Finds the next focusable row, wrapping at both ends. In deathmatch, going down from row 1 skips
// the missing rows 2 and 3 and stops at 4. After one full round without a hit the row stays as it
// was.
int32_t multi_settings_next_row(int32_t game_type, int32_t row, bool backwards)
{
    int32_t r = row;
    for (int32_t i = 0; i < MULTI_SETTINGS_ROWS; ++i) {
        // Adding the row count before subtracting keeps the left side of % from going negative
        // when stepping back from row 0.
        r = backwards ? (r + MULTI_SETTINGS_ROWS - 1) % MULTI_SETTINGS_ROWS : (r + 1) % MULTI_SETTINGS_ROWS;
        if (row_kind(game_type, r) == 2) return r;
    }
    return row;
}

// Changes the selected row's value by one step in the direction of d, then writes the record back
// and plays the sound. The cases that return early have changed nothing or, for the level row,
// have done their own writing and sound.
void multi_settings_step(int32_t d)
{
    const int32_t t = type();
    switch (M.row) {
    case 0:
        if (!arena(t)) return;
        E.arena_weapon = wrap(E.arena_weapon + d, 3, 19);
        break;
    case 1:
        if (t <= MP_GAME_TDM) {
            // Off the five-step, the value first falls to the step below: that alone is a step left.
            const int32_t floor = E.kill_limit / 5 * 5;
            // From 23, left gives 20 and right gives 25; from 20, left gives 15. Past the ends it
            // wraps: 100 goes right to 0, shown as unlimited, and 0 goes left to 100.
            const int32_t v = d < 0 && floor != E.kill_limit ? floor : floor + 5 * d;
            E.kill_limit = v > 100 ? 0 : v < 0 ? 100 : v;
        } else if (t == MP_GAME_CTF) {
            E.capture_limit = wrap(E.capture_limit + d, 1, 30);
        } else if (arena(t)) {
            // Team arena steps by two to stay on odd counts: 15 + 2 = 17 becomes 1, and 1 - 2 = -1
            // becomes 15. Arena steps by one, with 16 becoming 1 and 0 becoming 15.
            const int32_t v = E.num_rounds + d * (t == MP_GAME_TEAM_ARENA ? 2 : 1);
            E.num_rounds = v >= 16 ? 1 : v <= 0 ? 15 : v;
        } else {
            E.score_limit = wrap(E.score_limit + 5 * d, 5, 500);
        }
        break;
    case 2:
        // The switches have two values, so left and right both flip them.
        if (t == MP_GAME_BAGMAN || t == MP_GAME_REGIME) E.disarm_bagman = !E.disarm_bagman;
        else E.team_damage = !E.team_damage;
        break;
    case 3: E.disarm_bagman = !E.disarm_bagman; break;
    case 4: E.num_bots = wrap(E.num_bots + d, 1, max_bots()); break;
    case 5: E.instagib = !E.instagib; break;
    case 6: E.time_limit = wrap(E.time_limit + 5 * d, 5, 60); break;
    case 7: E.no_powerups = !E.no_powerups; break;
    case 8: E.reloads = !E.reloads; break;
    case 9: E.unlimited_ammo = !E.unlimited_ammo; break;
    case 10: E.difficulty = wrap(E.difficulty + d, 0, 2); break;
    // Returns at once because step_level() stores the level and plays the sound itself; falling
    // through would play it twice.
    case MULTI_SETTINGS_ROW_LEVEL: step_level(d); return;
    default: return;
    }
    write_back();
    menu_play_sound(MENU_SND_S_SCROLL_UP);
}

// Writes a row's value as text. The buffer must hold at least one character, as it is emptied
// first; rows without a value leave it empty.
void multi_settings_value_text(int32_t row, char* out, int32_t size)
{
    const int32_t t = type();
    auto yes_no = [](bool v) { return v ? menu_localised(123, "Yes") : menu_localised(124, "No"); };
    out[0] = '\0';
    switch (row) {
    case 1:
        if (t <= MP_GAME_TDM && E.kill_limit == 0) std::snprintf(out, size, "%s", menu_localised(745, "UNLIM"));
        else if (t <= MP_GAME_TDM) std::snprintf(out, size, "%d", E.kill_limit);
        else if (t == MP_GAME_CTF) std::snprintf(out, size, "%d", E.capture_limit);
        else if (t == MP_GAME_TEAM_ARENA) {
            // settings_format() fills its pattern with text, so the round count is turned into a
            // string first.
            char rounds[16];
            std::snprintf(rounds, sizeof rounds, "%d", E.num_rounds);
            settings_format(out, size, menu_localised(404, "Best of %d"), rounds);
        }
        else if (t == MP_GAME_ARENA) std::snprintf(out, size, "%d", E.num_rounds);
        else std::snprintf(out, size, "%d", E.score_limit);
        break;
    case 2:
        std::snprintf(out, size, "%s", yes_no(t == MP_GAME_BAGMAN || t == MP_GAME_REGIME ? E.disarm_bagman : E.team_damage));
        break;
    case 3: std::snprintf(out, size, "%s", yes_no(E.disarm_bagman)); break;
    case 4: std::snprintf(out, size, "%d", E.num_bots); break;
    case 5: std::snprintf(out, size, "%s", yes_no(E.instagib)); break;
    // Arena types show a fixed 60 here and a fixed Yes for unlimited ammo, whatever the edit
    // record holds.
    case 6: if (arena(t)) std::snprintf(out, size, "60"); else std::snprintf(out, size, "%d", E.time_limit); break;
    // The record stores the absence of powerups, so the answer is inverted: a stored 0 reads Yes.
    // The Powerups choices are swapped in the same way.
    case 7: std::snprintf(out, size, "%s", yes_no(!E.no_powerups)); break;
    case 8: std::snprintf(out, size, "%s", yes_no(E.reloads)); break;
    case 9: std::snprintf(out, size, "%s", yes_no(arena(t) || E.unlimited_ammo)); break;
    case 10: {
        // Clamped because it indexes three strings, which are null until the screen is first
        // entered.
        const int32_t d = E.difficulty < 0 ? 0 : E.difficulty > 2 ? 2 : E.difficulty;
        std::snprintf(out, size, "%s", Difficulties[d] ? Difficulties[d] : "");
        break;
    }
    default: break;
    }
}

// Checks the match before leaving, stopping at the first failure: enough participants, an unlocked
// level, enough controllers. It reads the shared record, so edits must have been written back by
// then.
void multi_settings_continue()
{
    const int32_t t = type();
    const int32_t total = multi_settings.num_players + multi_settings.num_bots;
    // One player and no bots makes 1 and is refused; one player with one bot makes 2 and passes.
    // Types outside this test and the arena one can start with a single participant.
    if (team_type(t) && total <= 1) {
        Front_end_popups.show_ok(text_of(145, "PLAYERS"),
                                 text_of(147, "You must have at least 2 players to play a team game.  Either 1 "
                                              "player and 1 bot or 2 players."),
                                 nullptr, Ctrl_menu_controller, 0);
        return;
    }
    if (t == MP_GAME_ARENA && total <= 1) {
        Front_end_popups.show_ok(text_of(145, "PLAYERS"),
                                 text_of(146, "You must have at least 2 players to play Arena.  Either 1 player and "
                                              "1 bot or 2 players."),
                                 nullptr, Ctrl_menu_controller, 0);
        return;
    }
    if (level_locked(current_level())) {
        menu_play_sound(MENU_SND_NEGATIVE);
        return;
    }
    int32_t list[17] = {}, count = 0;
    ctrl_list(17, list, &count);
    if (count < multi_settings.num_players) {
        Front_end_popups.show_ok(text_of(143, "CONTROLLERS"),
                                 text_of(144, "You have specified more players than there are controllers currently "
                                              "connected.  You must have at least as many controllers as specified "
                                              "players!"),
                                 reenter, Ctrl_menu_controller, 0);
        return;
    }
    // The current controller first, and only that one: the player set-up hands it to player 1.
    int32_t first = count > 0 ? list[0] : CTRL_KEYBOARD;
    // The controller in current use wins if it is in the list; otherwise the first listed stays,
    // or the keyboard when none is. The limit of 17 keeps the loop inside the array whatever count
    // was reported.
    for (int32_t i = 0; i < count && i < 17; ++i)
        if (list[i] == Ctrl_player_controller) first = list[i];
    Multi_settings_controllers[0] = first;
    Multi_settings_controller_count = 1;
    choose(MULTI_SETTINGS_CONTINUE, MENU_SND_SELECT);
}

// Prepares the screen in an order that matters: texts and the edit copy come first, then the level
// is brought into range and stored, then the fields are bound. The set_up flag is raised last.
void menu_multi_settings_enter(int previous)
{
    const char* frames[4] = {"sel_frame_lef.tga", "sel_frame_top.tga", "sel_frame_rit.tga", "sel_frame_bot.tga"};
    for (int32_t i = 0; i < 4; ++i) M.frame_bitmaps[i] = bm_load(frames[i]);
    menu_load_bitmaps();
    menu_reset_input();
    settings_frame_enter(&M.frame);
    M.action = -1;
    Yes_no[0] = menu_localised(124, "No");
    Yes_no[1] = menu_localised(123, "Yes");
    // Choice 0 of the powerups field reads Yes, because the value behind it is no_powerups.
    Powerups[0] = Yes_no[1];
    Powerups[1] = Yes_no[0];
    Difficulties[0] = menu_localised(112, "EASY");
    Difficulties[1] = menu_localised(113, "MEDIUM");
    Difficulties[2] = menu_localised(114, "HARD");
    // The game type selects the level list, so an out-of-range value is replaced before anything
    // looks a level up.
    if (multi_settings.game_type < 0 || multi_settings.game_type >= MP_GAME_TYPES) multi_settings.game_type = 0;
    E = multi_settings;
    E.num_players = 1;
    // Coming from the bot match screen starts at the top with the first level; from other states
    // the row and level are kept.
    if (previous == GS_BOT_MATCH) {
        M.row = 0;
        M.level = 0;
    }
    // A kept position may lie beyond the current type's list, so it falls back to the first level.
    if (M.level < 0 || M.level >= list_count()) M.level = 0;
    write_level();
    int32_t count = 0;
    // A zero size and null buffer ask for the count alone. With fewer than two controllers the
    // match drops to one player in both records.
    ctrl_list(0, nullptr, &count);
    if (count < 2 && multi_settings.num_players > 1) multi_settings.num_players = E.num_players = 1;
    set_up_fields();
    area(&M.weapon_area, 17, 78, 224, 22);
    area(&M.picture_area, 310, 85, 172, 140);
    area(&M.name_area, 285, 230, 222, 22);
    area(&M.continue_area, 310, 340, 172, 32);
    for (int32_t k = 0; k < 10; ++k) area(&M.row_areas[k], 17, Row_area_y[k], 224, 22);
    // Assigning a fresh button clears what the previous visit left in it, so the position and kind
    // have to be set afterwards.
    M.level_left = ui_arrow_button{};
    area(&M.level_left, 287, 145, 20, 20);
    M.level_left.kind = 2;
    M.level_right = ui_arrow_button{};
    area(&M.level_right, 485, 145, 20, 20);
    M.level_right.kind = 3;
    if (Gr_font_interface < 0) gr_load_font("interfacePC.kf", -1);
    ui_text_button_setup(&M.back, 6, 417, 0, menu_localised(28, "Back"), Gr_font_interface);
    ui_text_button_setup(&M.next, 506, 417, 1, menu_localised(238, "Continue"), Gr_font_interface);
    // A kept row may not be focusable in this game type, such as row 3 outside team bagman; the
    // cursor then returns to the top.
    if (row_kind(type(), M.row) != 2 && M.row <= 10) M.row = 0;
    ui_dispatch_reset();
    M.set_up = true;
}

// Runs one frame, drawing before input so that a change shows on the next frame. Nothing beyond
// the backdrop happens until entry has completed.
void menu_multi_settings_frame(int)
{
    menu_draw_backdrop(-1.0f);
    if (!M.set_up) return;
    menu_fade_step();
    settings_frame_step(&M.frame, Frametime);
    if (M.frame.phase <= 2) draw(settings_frame_slide(&M.frame));
    Front_end_popups.process();
    if (settings_frame_takes_input(&M.frame)) input(Ctrl_menu_controller);
    // The state changes once, after the slide out has reached phase 3 and no popup holds it back;
    // the acted flag keeps later frames from requesting it again.
    if (M.frame.phase != 3 || M.frame.acted || Front_end_popups.query(99)) return;
    M.frame.acted = true;
    // set_repeat() may have left the left and right repeat as short as 50 ms, so 300 is put back
    // for the screens that follow.
    ctrl_set_axis_repeat(CTRL_ANY, 300);
    ctrl_set_button_repeat(CTRL_ANY, MENU_BUTTON_LEFT, 300);
    ctrl_set_button_repeat(CTRL_ANY, MENU_BUTTON_RIGHT, 300);
    switch (M.action) {
    case MULTI_SETTINGS_WEAPON_PREFS: gamestate_set(GS_WEAPON_PREFS, false); break;
    case MULTI_SETTINGS_CONTINUE: {
        // An empty profile name becomes RECRUIT. The precision in the format limits how much of
        // the name is read, so a name filling its whole array needs no terminator.
        const char* name = Profile_slots[0].name[0] ? Profile_slots[0].name : "RECRUIT";
        std::snprintf(Profile_local_setups[0].name, sizeof Profile_local_setups[0].name, "%.*s",
                      static_cast<int>(PROFILE_NAME_SIZE), name);
        std::snprintf(multi_player_setups[0].name, sizeof multi_player_setups[0].name, "%.*s",
                      static_cast<int>(PROFILE_NAME_SIZE), name);
        gamestate_set(GS_TEAM_SELECT, false);
        break;
    }
    // Takes the Back action and any value without a case of its own.
    default: gamestate_set(GS_BOT_MATCH, false); break;
    }
}
