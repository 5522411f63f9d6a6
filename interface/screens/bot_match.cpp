// The bot match menu: the game-type carousel, its two entries, the regime lock and the popups
// that refuse a locked type or bots without a profile.
#include "interface/screens/bot_match.h"

#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "interface/levels_table.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/ui/menu_colors.h"
#include "multiplayer/match_settings.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"

// Runs one menu screen from entry to the state change that follows it. menu_bot_match_enter lays
// out the controls, loads the pictures and reads the regime lock. menu_bot_match_frame then steps
// the slide, draws, runs the popups and takes input on every frame. Input never changes the game
// state itself: it stores an action in M and starts the frame leaving, and the frame function acts
// on it once the slide out has ended. The chosen game type is kept in multi_settings, so turning
// the carousel writes straight to the match settings.
bot_match_state Bot_match;

namespace {

bot_match_state& M = Bot_match;
constexpr int32_t FADE_MS = 900;

struct type_def {
    int32_t id;
    const char* text;
    const char* picture;
};
// Indexed by game type, so the order must follow the game type constants, as must M.pictures,
// which is filled from it.
constexpr type_def Types[MP_GAME_TYPES] = {
    {222, "DEATHMATCH", "mpg_dm.tga"},         {223, "TEAM DEATHMATCH", "mpg_tdm.tga"},
    {210, "CAPTURE THE FLAG", "mpg_ctf.tga"},  {224, "BAGMAN", "mpg_bagman.tga"},
    {225, "TEAM BAGMAN", "mpg_teambagman.tga"}, {226, "REGIME", "mpg_regime.tga"},
    {227, "ARENA", "mpg_arena.tga"},           {228, "TEAM ARENA", "mpg_teamarena.tga"},
};

// Mouse dispatch order.
enum : int32_t { AT_ENTRY0, AT_ENTRY1, AT_PREVIOUS, AT_NEXT, AT_CURRENT, AT_BACK, AT_LEFT, AT_RIGHT, AREAS };

// Static storage, because each entry button is given the address of its pointer here rather than
// the text.
const char* Entry_texts[2];

// Brings any stored value into 0..MP_GAME_TYPES-1, negative ones too: with eight types, -1 % 8 is
// -1, plus 8 is 7, and the last % 8 leaves it at 7.
int32_t game_type() { return ((multi_settings.game_type % MP_GAME_TYPES) + MP_GAME_TYPES) % MP_GAME_TYPES; }
bool locked(int32_t type) { return type == MP_GAME_REGIME && !M.regime_unlocked; }

void place(ui_hot_area* a, int32_t x, int32_t y, int32_t w, int32_t h)
{
    a->x = x, a->y = y, a->w = w, a->h = h;
    a->disabled = 0;
}

// Draws a type's picture, or the padlock in its place while the type is locked. A width of 0 or
// less means the bitmap's own size, and the height passed is then ignored. A bitmap that failed to
// load draws nothing.
void picture(int32_t type, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const int32_t bm = locked(type) ? M.padlock : M.pictures[type];
    if (bm < 0) return;
    int32_t bw = 0, bh = 0;
    bm_get_size(bm, &bw, &bh);
    if (w <= 0) w = bw, h = bh;
    menu_set_faded_rgba(255, 255, 255, 255);
    gr_bitmap_ex(bm, x, y, w, h, 0, 0, bw, bh, false, false, GR_MODE_2D_BITMAP, true);
}

void draw(float slide)
{
    // The title and Back move by plus left and the button bar by minus left, so they slide in from
    // opposite sides.
    const int32_t left = settings_frame_left(slide);
    menu_draw_title(18 + left, 32, menu_localised(781, "BOT MATCH"), Gr_font_title, -1.0f, false);
    const char* glyph[1] = {"\xAD "};
    const char* label[1] = {menu_localised(30, "Accept")};
    menu_button_bar(true, 18 - left, 0, 1, glyph, label);
    ui_text_button_place(&M.back, 6 + left, 417);
    M.back.render(false);
    // The carousel's band, pictures and names are left out while the screen slides; only the
    // buttons and arrows are drawn then.
    const bool at_rest = slide <= 0;
    if (at_rest) {
        menu_set_faded_color(Ghosting_color);
        gr_rect(36, 139, 440, 156, GR_MODE_2D_FLAT, true);
        menu_set_faded_color(Text_selected_lines_color);
        gr_rect(36, 139, 440, 3, GR_MODE_2D_FLAT, true);
        gr_rect(36, 292, 440, 3, GR_MODE_2D_FLAT, true);
    }
    for (int32_t i = 0; i < 2; ++i) menu_star_button_render(&M.entries[i], left, i == M.entry, true);
    M.left_arrow.render(true);
    M.right_arrow.render(true);
    if (!at_rest) return;
    const int32_t type = game_type();
    // Adding 7 is one step back modulo eight, without going negative: type 0 has 7 before it, and
    // type 7 has 0 after it.
    const int32_t previous = (type + 7) % MP_GAME_TYPES, next = (type + 1) % MP_GAME_TYPES;
    picture(previous, 46, 165, 120, 104);
    // The padlock is fitted to the centre area, while an unlocked type's picture keeps its own
    // size.
    if (locked(type)) picture(type, 176, 148, 160, 139);
    else picture(type, 176, 148, 0, 0);
    picture(next, 346, 165, 120, 104);
    menu_set_shadow(1, 1);
    menu_set_faded_color(Text_selected_color);
    settings_text_centred(256, 297, multi_game_type_name(type), Gr_font_title);
    menu_set_faded_color(Text_unselected_color);
    settings_text_centred(106, 272, multi_game_type_name(previous), Gr_font_interface);
    settings_text_centred(406, 272, multi_game_type_name(next), Gr_font_interface);
    menu_reset_shadow();
}

void turn(int32_t by)
{
    // Adding MP_GAME_TYPES before the remainder keeps a step back from type 0 positive: 0 - 1 + 8
    // gives 7.
    multi_settings.game_type = (game_type() + by + MP_GAME_TYPES) % MP_GAME_TYPES;
    menu_play_sound(by < 0 ? MENU_SND_SCROLL_UP : MENU_SND_SCROLL_DOWN);
}

// Both refusals return before the action is stored and the frame starts to leave, so the menu
// stays open behind the popup. The entry is selected even when it is refused.
void accept(int32_t entry)
{
    M.entry = entry;
    menu_star_buttons_selection_changed();
    if (entry == BOT_MATCH_MANAGE_BOTS && !profile_current_is_named()) {
        Front_end_popups.show_ok(
            menu_localised(80, "PROFILE"),
            menu_localised(672, "No profile has been selected.  A profile is required to manage bots."), nullptr,
            Ctrl_menu_controller, 0);
        menu_play_sound(MENU_SND_NEGATIVE);
        return;
    }
    if (entry == BOT_MATCH_SET_UP && locked(game_type())) {
        Front_end_popups.show_ok(menu_localised(42, "LOCKED"),
                                 menu_localised(547, "This mode is currently locked.  You must unlock it in "
                                                     "single player before you can play it."),
                                 nullptr, Ctrl_menu_controller, 0);
        menu_play_sound(MENU_SND_NEGATIVE);
        return;
    }
    // Only recorded here; the state changes in menu_bot_match_frame when the slide out is over.
    M.action = entry;
    settings_frame_leave(&M.frame);
    menu_start_fade_out(FADE_MS);
    menu_play_sound(MENU_SND_SELECT);
}

void input(int32_t c)
{
    // The order must match the AT_ constants, since the dispatch results are compared with them.
    ui_hot_area* areas[AREAS] = {&M.entries[0],  &M.entries[1], &M.previous_area, &M.next_area,
                                 &M.current_area, &M.back,      &M.left_arrow,    &M.right_arrow};
    int32_t under = -1;
    const int32_t clicked = ui_dispatch_mouse(areas, AREAS, &under);
    // Pressing the button over an entry selects it at once; accepting it needs the click reported
    // by the dispatch.
    if (mouse_button_pressed(0) && (under == AT_ENTRY0 || under == AT_ENTRY1) && under != M.entry) {
        M.entry = under;
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    }
    // Read after the mouse may have changed the entry. Left, right and the wheel turn the carousel
    // only from the set-up entry, while clicks on the arrows or side pictures turn it from either
    // one.
    const bool on_set_up = M.entry == BOT_MATCH_SET_UP;
    if (ctrl_button_repeat(c, MENU_BUTTON_UP, false)) {
        // With two entries, up and down both flip to the other one and differ only in sound. The
        // chain of else branches allows one action a frame.
        M.entry = (M.entry + 1) % 2;
        menu_play_sound(MENU_SND_SCROLL_UP);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_DOWN, false)) {
        M.entry = (M.entry + 1) % 2;
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    } else if ((on_set_up && (ctrl_button_repeat(c, MENU_BUTTON_LEFT, false) || mouse_button_pressed(MOUSE_WHEEL_UP))) ||
               clicked == AT_PREVIOUS || clicked == AT_LEFT) {
        turn(-1);
    } else if ((on_set_up &&
                (ctrl_button_repeat(c, MENU_BUTTON_RIGHT, false) || mouse_button_pressed(MOUSE_WHEEL_DOWN))) ||
               clicked == AT_NEXT || clicked == AT_RIGHT) {
        turn(1);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_SELECT, false) || clicked == AT_ENTRY0 || clicked == AT_ENTRY1 ||
               clicked == AT_CURRENT) {
        // A click names its own entry and overrides the selected one; the centre picture counts as
        // the set-up entry.
        accept(clicked == AT_CURRENT ? BOT_MATCH_SET_UP : clicked == AT_ENTRY1 ? 1 : clicked == AT_ENTRY0 ? 0 : M.entry);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == AT_BACK) {
        M.action = BOT_MATCH_BACK;
        settings_frame_leave(&M.frame);
        menu_start_fade_out(FADE_MS);
        menu_play_sound(MENU_SND_BACK);
    }
}

} // namespace

const char* multi_game_type_name(int32_t type)
{
    // The range test comes first because the type indexes the table below.
    if (type < 0 || type >= MP_GAME_TYPES) return "";
    if (locked(type)) return "?????";
    return menu_localised(Types[type].id, Types[type].text);
}

void menu_bot_match_enter(int previous)
{
    // These three rectangles repeat the picture positions in draw and must change with them.
    place(&M.previous_area, 46, 165, 120, 104);
    place(&M.next_area, 346, 165, 120, 104);
    place(&M.current_area, 176, 148, 160, 139);
    // The arrow is reset to its defaults first, so its place and kind have to be set afterwards.
    M.left_arrow = ui_arrow_button{};
    place(&M.left_arrow, 2, 200, 32, 32);
    M.left_arrow.kind = 2;
    M.right_arrow = ui_arrow_button{};
    place(&M.right_arrow, 478, 200, 32, 32);
    M.right_arrow.kind = 3;
    Entry_texts[0] = menu_localised(220, "SET UP MATCH");
    Entry_texts[1] = menu_localised(221, "MANAGE BOTS");
    // The two entries sit under the carousel, clear of its names and of the button bar.
    for (int32_t i = 0; i < 2; ++i) {
        M.entries[i].y_offset = 36;
        menu_star_button_init(&M.entries[i], &Entry_texts[i], 4 + i, false, true);
    }
    menu_star_buttons_layout(M.entries, 2);
    menu_load_bitmaps();
    for (int32_t i = 0; i < MP_GAME_TYPES; ++i) M.pictures[i] = bm_load(Types[i].picture);
    M.padlock = bm_load("ex_padlock.tga");
    menu_reset_input();
    settings_frame_enter(&M.frame);
    M.action = -1;
    const int32_t section = levels_find_section("l05s6.zql");
    // A level section that is not found leaves regime locked.
    M.regime_unlocked = section >= 0 && profile_test_unlock(0, section, 0, -1);
    // Coming back from any other screen keeps the entry that was selected before.
    if (previous == GS_MAIN_MENU) M.entry = 0;
    // The Back button set up next uses this font, so it has to be loaded by now.
    if (Gr_font_interface < 0) gr_load_font("interfacePC.kf", -1);
    ui_text_button_setup(&M.back, 6, 417, 0, menu_localised(28, "Back"), Gr_font_interface);
    ui_dispatch_reset();
    // Set last, since the frame function draws only the backdrop until it is true.
    M.set_up = true;
}

void menu_bot_match_frame(int)
{
    menu_draw_backdrop(-1.0f);
    if (!M.set_up) return;
    menu_fade_step();
    settings_frame_step(&M.frame, Frametime);
    if (M.frame.phase <= 2) draw(settings_frame_slide(&M.frame));
    Front_end_popups.process();
    if (settings_frame_takes_input(&M.frame)) input(Ctrl_menu_controller);
    if (Local_players[0]) Local_players[0]->settings.controls.controller = Ctrl_player_controller;
    // The acted flag makes the state request happen once, even if more frames run in phase 3. An
    // action other than the two entries leads to the main menu.
    if (M.frame.phase == 3 && !M.frame.acted) {
        M.frame.acted = true;
        const int32_t next = M.action == BOT_MATCH_SET_UP       ? GS_MULTI_SETTINGS
                             : M.action == BOT_MATCH_MANAGE_BOTS ? GS_BOT_MANAGER
                                                                 : GS_MAIN_MENU;
        gamestate_set(next, false);
    }
}
