// The player set-up screen: four panels, each its own small state machine.
#include "interface/screens/player_setup.h"

#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/screens/team_select.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"
#include "multiplayer/match_stats.h"
#include "player_weapons/profile.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Lets up to MULTI_LOCAL_PLAYERS players choose a profile, name and model, then starts the match
// or moves on to team selection. Entry fills the panels from the profiles and match setups; each
// frame refreshes the profile store, draws, and passes every player's input to the handler for his
// panel's state. Name and model live both in the match setup and in the profile slot, and the
// handlers write the two together. Leaving, or having every panel ready, records one action and
// starts the slide out, and that action is carried out once at its end.
player_setup_state Player_setup;

namespace {

player_setup_state& M = Player_setup;

struct origin {
    int32_t x, y;
};
// Even players stand in the left column and odd ones in the right; draw_panel relies on this to
// slide them out to their own side.
constexpr origin Origins[MULTI_LOCAL_PLAYERS] = {{19, 79}, {261, 79}, {19, 232}, {261, 232}};

// Mouse dispatch order.
enum : int32_t { AT_LIST = 0, AT_CONTINUE = 7, AT_BACK = 8, AT_PROFILE = 9, AT_NAME = 10, AT_MODEL = 11,
                 // The list rows must fit below index 7. Indices 9 to 13 follow the order of
                 // M.areas, and 9 to 12 less AT_PROFILE give the panel's row state, so neither
                 // group can be reordered alone.
                 AT_OPTIONS = 12, AT_CONTINUE_ROW = 13, AREAS = 14 };

// Cuts the name to fit and terminates it. It reads at most SETUP_PLAYER_NAME characters of the
// source, which therefore may lack a terminator within that length. size must be at least 1.
void copy_name(char* to, size_t size, const char* from)
{
    size_t n = strnlen(from, SETUP_PLAYER_NAME);
    if (n >= size) n = size - 1;
    std::memcpy(to, from, n);
    to[n] = 0;
}

// Profiles can hold a model number the current character list does not have; such a number, or an
// empty list, becomes 0.
int32_t checked_model(int32_t model)
{
    const int32_t n = multi_character_count();
    return n <= 0 || model < 0 || model >= n ? 0 : model;
}

void fresh_profile(int32_t i)
{
    player_profile& p = Profile_slots[i];
    profile_make_named("", &p);
    // Players are counted from 1 on screen, so slot 0 becomes "PLR 1" in the untranslated format.
    std::snprintf(p.settings.name, sizeof p.settings.name, multi_text_format(549, "PLR %d"), i + 1);
}

int32_t first_row() { return M.profile_row_enabled ? SETUP_PROFILE_ROW : SETUP_NAME_ROW; }

bool pressed(int32_t c, int32_t b) { return settings_player_pressed(c, b); }
bool repeated(int32_t c, int32_t b) { return settings_player_repeat(c, b); }

// Only records the request and starts the slide out; act() carries it out when the frame reaches
// phase 3.
void leave_with(int32_t action, int32_t player, int32_t sound)
{
    M.action = action;
    M.action_player = player;
    settings_frame_leave(&M.frame);
    menu_start_fade_out(900);
    menu_play_sound(sound);
}

// A locked model can be looked at but not played: the panel keeps its state and the player hears
// the refusal.
void readiness(int32_t player)
{
    player_setup_panel& p = M.panels[player];
    if (player_setup_model_unlocked(player, p.model)) {
        p.state = SETUP_READY;
        menu_play_sound(MENU_SND_S_SELECT);
    } else {
        menu_play_sound(MENU_SND_NEGATIVE);
    }
}

// Takes an index into M.devices, not a store location. An index out of range counts as a device
// without files.
int32_t device_files(int32_t device)
{
    if (device < 0 || device >= M.device_count) return 0;
    return profile_store_file_count(&Profile_store, M.devices[device]);
}

void open_profile_list(int32_t player, int32_t device)
{
    player_setup_panel& p = M.panels[player];
    p.device = device;
    // Entry 0 is the default profile, so the first saved profile, entry 1, is preselected when
    // there is one.
    p.list_selection = device_files(device) > 0 ? 1 : 0;
    p.list_first = 0;
    p.state = SETUP_PROFILES;
    menu_play_sound(MENU_SND_S_SELECT);
}

void step_model(int32_t player, int32_t direction)
{
    const int32_t n = multi_character_count();
    if (n <= 0) return;
    player_setup_panel& p = M.panels[player];
    // Adding n before the second remainder keeps a step back from going negative: with 5 models, 0
    // - 1 gives -1, then 4.
    p.model = ((p.model + direction) % n + n) % n;
    // The match reads the setup and the profile keeps the settings, so both must follow the panel.
    multi_player_setups[player].character = p.model;
    Profile_slots[player].settings.multiplayer_character = p.model;
    menu_play_sound(direction > 0 ? MENU_SND_S_SCROLL_DOWN : MENU_SND_S_SCROLL_UP);
}

void row_input(int32_t player, int32_t c, int32_t clicked)
{
    player_setup_panel& p = M.panels[player];
    const bool wheel_up = mouse_button_pressed(MOUSE_WHEEL_UP), wheel_down = mouse_button_pressed(MOUSE_WHEEL_DOWN);
    // Tested before the row movement, so that in wheel mode the wheel changes the model instead of
    // leaving the row.
    if (p.state == SETUP_MODEL_ROW) {
        if (repeated(c, MENU_BUTTON_RIGHT) || (M.wheel_mode && wheel_down)) return step_model(player, 1);
        if (repeated(c, MENU_BUTTON_LEFT) || (M.wheel_mode && wheel_up)) return step_model(player, -1);
    }
    if (repeated(c, MENU_BUTTON_UP) || (!M.wheel_mode && wheel_up)) {
        p.state = p.state == SETUP_PROFILE_ROW ? SETUP_CONTINUE_ROW : p.state - 1;
        // Stepping up from the name row would land on a profile row that is switched off, so the
        // focus wraps on to Continue.
        if (p.state == SETUP_PROFILE_ROW && !M.profile_row_enabled) p.state = SETUP_CONTINUE_ROW;
        M.wheel_mode = false;
        return menu_play_sound(MENU_SND_S_SCROLL_UP);
    }
    if (repeated(c, MENU_BUTTON_DOWN) || (!M.wheel_mode && wheel_down)) {
        p.state = p.state == SETUP_CONTINUE_ROW ? first_row() : p.state + 1;
        M.wheel_mode = false;
        return menu_play_sound(MENU_SND_S_SCROLL_DOWN);
    }
    if (pressed(c, MENU_BUTTON_BACK) || clicked == AT_BACK) return leave_with(SETUP_ACTION_BACK, player, MENU_SND_BACK);
    if (pressed(c, MENU_BUTTON_TAB) || clicked == AT_CONTINUE || clicked == AT_CONTINUE_ROW) return readiness(player);
    const bool accept = pressed(c, MENU_BUTTON_SELECT);
    // A click on the model row is not accepted here, because dispatch() has already acted on it.
    if (!accept && clicked != AT_PROFILE && clicked != AT_NAME && clicked != AT_OPTIONS) return;
    // Goes by the focused row even for a click: the mouse press has already moved the focus in
    // dispatch().
    switch (p.state) {
    case SETUP_PROFILE_ROW:
        if (!M.profile_row_enabled) return;
        // With a single device there is nothing to choose, so the list opens directly.
        if (M.device_count <= 1) return open_profile_list(player, 0);
        // Preselects the first device that holds profiles, or device 0 if none does.
        p.device = 0;
        for (int32_t d = 0; d < M.device_count; ++d)
            if (device_files(d) > 0) {
                p.device = d;
                break;
            }
        p.state = SETUP_DEVICES;
        return menu_play_sound(MENU_SND_S_SELECT);
    case SETUP_NAME_ROW:
        p.state = SETUP_TYPING;
        // Typing starts from an empty entry; the old name stays in the setup and the profile
        // unless the new one is accepted.
        p.typing[0] = 0;
        p.typing_end = p.typing;
        p.key_row = 3;
        p.key_column = 6;
        if (player == 0) {
            // Paired with the key_set_disabled(false) in typing_input, which has to run on every
            // way out of this state.
            key_set_disabled(true);
            // The press that opened the entry is still queued as a typed key: it must not accept.
            for (int32_t k = 0; k < 32 && key_get_pressed(true, true) != 0; ++k) {
            }
        }
        return menu_play_sound(MENU_SND_S_SELECT);
    case SETUP_MODEL_ROW:
        if (accept) M.wheel_mode = !M.wheel_mode;
        return;
    case SETUP_OPTIONS_ROW: return leave_with(SETUP_ACTION_OPTIONS, player, MENU_SND_S_SELECT);
    case SETUP_CONTINUE_ROW: return readiness(player);
    default: return;
    }
}

void typing_input(int32_t player, int32_t c, int32_t clicked)
{
    player_setup_panel& p = M.panels[player];
    // 0 means still typing, 1 cancelled and 2 accepted. A click on Back or Continue decides
    // directly, and the on-screen keyboard is then not read in that frame.
    int32_t result = clicked == AT_BACK ? 1 : 0;
    if (clicked == AT_CONTINUE) result = 2;
    if (result == 0)
        result = menu_keyboard_input(c, &p.key_row, &p.key_column, p.typing, &p.typing_end, SETUP_NAME_MAX);
    if (result == 0) return;
    if (result == 2) {
        copy_name(multi_player_setups[player].name, sizeof multi_player_setups[player].name, p.typing);
        copy_name(Profile_slots[player].settings.name, sizeof Profile_slots[player].settings.name, p.typing);
    }
    // Done for cancel as well as accept, since the entry disabled the keys in both cases.
    if (player == 0) key_set_disabled(false);
    p.state = SETUP_NAME_ROW;
}

void device_input(int32_t player, int32_t c, int32_t clicked)
{
    player_setup_panel& p = M.panels[player];
    const bool up = repeated(c, MENU_BUTTON_UP) || (!M.wheel_mode && mouse_button_pressed(MOUSE_WHEEL_UP));
    const bool down = repeated(c, MENU_BUTTON_DOWN) || (!M.wheel_mode && mouse_button_pressed(MOUSE_WHEEL_DOWN));
    if (up || down) {
        const int32_t n = M.device_count;
        // Searches in the pressed direction for the next device with files. With 3 devices, up
        // from 0 tries 2 and then 1. The search stops short of the starting device, so the choice
        // stays put when no other has files.
        for (int32_t step = 1; step < n; ++step) {
            const int32_t d = ((p.device + (down ? step : -step)) % n + n) % n;
            if (device_files(d) > 0) {
                p.device = d;
                menu_play_sound(MENU_SND_S_SCROLL_UP);
                break;
            }
        }
        return;
    }
    if (pressed(c, MENU_BUTTON_SELECT)) return open_profile_list(player, p.device);
    if (pressed(c, MENU_BUTTON_BACK) || clicked == AT_BACK) {
        p.state = SETUP_PROFILE_ROW;
        menu_play_sound(MENU_SND_BACK);
    }
}

void profile_list_input(int32_t player, int32_t c, int32_t clicked)
{
    player_setup_panel& p = M.panels[player];
    const int32_t n = player_setup_list_count(p.device);
    if (clicked >= AT_LIST && clicked < AT_LIST + SETUP_LIST_ROWS) {
        // The click gives a visible row; list_first turns it into an entry. With list_first 2, the
        // third row is entry 4.
        const int32_t k = p.list_first + clicked - AT_LIST;
        // The click landed below the last entry.
        if (k >= n) return;
        p.list_selection = k;
    }
    const bool up = repeated(c, MENU_BUTTON_UP) || (!M.wheel_mode && mouse_button_pressed(MOUSE_WHEEL_UP));
    const bool down = repeated(c, MENU_BUTTON_DOWN) || (!M.wheel_mode && mouse_button_pressed(MOUSE_WHEEL_DOWN));
    if ((up || down) && n > 1) {
        p.list_selection = ((p.list_selection + (down ? 1 : -1)) % n + n) % n;
        // These two lines scroll just far enough to show the selection. If SETUP_LIST_ROWS were 7,
        // moving from entry 6 to 7 would shift list_first from 0 to 1, and wrapping back to entry
        // 0 would return it to 0.
        if (p.list_selection < p.list_first) p.list_first = p.list_selection;
        if (p.list_selection >= p.list_first + SETUP_LIST_ROWS) p.list_first = p.list_selection - SETUP_LIST_ROWS + 1;
        menu_play_sound(MENU_SND_S_SCROLL_UP);
        return;
    }
    const bool take = pressed(c, MENU_BUTTON_SELECT) || (clicked >= AT_LIST && clicked < AT_LIST + SETUP_LIST_ROWS) ||
                      clicked == AT_CONTINUE || clicked == AT_CONTINUE_ROW;
    if (take) {
        // An entry that cannot be taken leaves the list open with its selection.
        player_setup_take_entry(player, p.device, p.list_selection);
        return;
    }
    if (pressed(c, MENU_BUTTON_BACK) || clicked == AT_BACK) {
        // Goes back to the device choice only if there was one; a single device skipped it on the
        // way in.
        p.state = M.device_count >= 2 ? SETUP_DEVICES : SETUP_PROFILE_ROW;
        menu_play_sound(MENU_SND_BACK);
    }
}

// Finds the clicked control and settles focus and wheel mode before the state handlers run. The
// returned index is one of the AT_ values, or negative without a click.
int32_t dispatch(int32_t player)
{
    ui_hot_area* areas[AREAS];
    for (int32_t r = 0; r < SETUP_LIST_ROWS; ++r) areas[AT_LIST + r] = &M.list_rows[r];
    areas[AT_CONTINUE] = &M.go;
    areas[AT_BACK] = &M.back;
    for (int32_t a = 0; a < 5; ++a) areas[AT_PROFILE + a] = &M.areas[a];
    int32_t under = -1;
    const int32_t clicked = ui_dispatch_mouse(areas, AREAS, &under);
    player_setup_panel& p = M.panels[player];
    const bool on_rows = p.state <= SETUP_CONTINUE_ROW;
    // Focus moves on the press, while the returned click may come later, so the row is highlighted
    // before it acts.
    if (on_rows && mouse_button_pressed(0) && under >= AT_PROFILE && under <= AT_OPTIONS) {
        p.state = under - AT_PROFILE;
        if (p.state == SETUP_PROFILE_ROW && !M.profile_row_enabled) p.state = SETUP_NAME_ROW;
    }
    if (clicked >= 0) {
        if (clicked == AT_MODEL && on_rows) {
            // The first click on the model row turns wheel mode on; further clicks step back one
            // model.
            if (M.wheel_mode) step_model(player, -1);
            M.wheel_mode = true;
        } else {
            // A click anywhere else gives the wheel back to row movement.
            M.wheel_mode = false;
        }
    }
    return clicked;
}

// ---- drawing

void fill(int32_t x, int32_t y, int32_t w, int32_t h, const color& c)
{
    menu_set_faded_color(c);
    gr_rect(x, y, w, h, GR_MODE_2D_FLAT, true);
}

void picture(int32_t bm, int32_t x, int32_t y, int32_t alpha)
{
    const color tint = {255, 255, 255, static_cast<uint8_t>(alpha)};
    menu_draw_bitmap_fitted(bm, x, y, 96, 137, tint);
}

void model_picture(int32_t player, int32_t model, int32_t x, int32_t y)
{
    menu_set_faded_rgba(0, 0, 0, 175);
    gr_rect(x, y, 96, 137, GR_MODE_2D_FLAT, true);
    const multi_character* c = multi_character_checked(model);
    // A locked model shows the padlock in place of its picture; a number without a character
    // leaves just the dark ground.
    if (!player_setup_model_unlocked(player, model)) picture(M.padlock, x, y, 255);
    else if (c) picture(c->bot_image, x, y, 255);
}

const char* entry_name(int32_t device, int32_t entry)
{
    if (entry == 0) return menu_localised(548, "[Default]");
    // File numbers start at 0 but entry 0 is the default, hence the shift by one.
    const char* n = profile_store_file_name(&Profile_store, M.devices[device], entry - 1);
    return n ? n : "";
}

// Ready, typing, device and profile states each draw their own body and return; what follows them
// is drawn for the row states alone.
void draw_panel(int32_t player, int32_t left, int32_t right)
{
    const player_setup_panel& p = M.panels[player];
    const int32_t shift = player % 2 == 0 ? left : right;
    const int32_t x = Origins[player].x + shift, y = Origins[player].y;
    fill(x - 3, y - 6, 238, 149, p.state == SETUP_READY ? Ghosting_controls_color : Ghosting_color);
    fill(x - 3, y - 6, 238, 3, Text_selected_lines_color);
    fill(x - 3, y + 140, 238, 3, Text_selected_lines_color);
    if (p.state == SETUP_READY) {
        const char* t = menu_localised(240, "Waiting for other players.");
        menu_set_faded_color(Text_selected_color);
        // The panel is 238 wide and starts at x - 3, so its middle is x + 116.
        menu_draw_text(x + 116 - menu_text_width(t, -1) / 2, y + 68, t, -1, GR_MODE_2D_BITMAP);
        return;
    }
    if (p.state == SETUP_TYPING) {
        menu_keyboard_layout(x, y, 18, 16, p.typing, -1, 0);
        return;
    }
    if (p.state == SETUP_DEVICES) {
        picture(M.star_128, x + 136, y, 105);
        for (int32_t d = 0; d < M.device_count; ++d) {
            const int32_t ry = y + 18 * d;
            if (d == p.device) {
                menu_draw_box(x - 3, ry, 238, 18, Ghosting_heavy_color, Text_selected_color);
                menu_draw_bitmap_fitted(M.star_32, x, ry + 1, 16, 16, Star_bitmap_color);
                menu_draw_bitmap_fitted(M.star_32, x + 216, ry + 1, 16, 16, Star_bitmap_color);
            }
            menu_set_faded_color(device_files(d) > 0 ? Text_selected_color : Text_disabled_color);
            const char* name = profile_store_device_name(&Profile_store, M.devices[d]);
            menu_draw_text(x + 21, ry + 2, name ? name : "", -1, GR_MODE_2D_BITMAP);
        }
        return;
    }
    if (p.state == SETUP_PROFILES) {
        const int32_t n = player_setup_list_count(p.device);
        for (int32_t r = 0; r < SETUP_LIST_ROWS && p.list_first + r < n; ++r) {
            const int32_t k = p.list_first + r;
            const int32_t ry = y + 18 * r;
            if (k == p.list_selection) menu_draw_box(x - 3, ry, 139, 18, Ghosting_heavy_color, Text_selected_color);
            // An entry that cannot be taken keeps the disabled colour even while it is selected.
            menu_set_faded_color(!player_setup_entry_usable(player, p.device, k) ? Text_disabled_color
                                 : k == p.list_selection ? Text_selected_color
                                                         : Text_unselected_color);
            menu_draw_text(x, ry + 2, entry_name(p.device, k), -1, GR_MODE_2D_BITMAP);
        }
        // The picture previews the model stored in the highlighted profile; the default entry and
        // an unreadable profile show model 0.
        int32_t model = 0;
        if (p.list_selection > 0) {
            const player_profile* prof =
                profile_store_get(&Profile_store, M.devices[p.device], p.list_selection - 1);
            if (prof) model = checked_model(prof->settings.multiplayer_character);
        }
        model_picture(player, model, x + 136, y);
        return;
    }
    const char* profile = profile_is_empty(player) ? menu_localised(233, "DEFAULT") : Profile_slots[player].name;
    const multi_character* c = multi_character_checked(p.model);
    // A local copy, because menu_fit_text shortens the text and the real name must stay whole.
    char name[40];
    std::snprintf(name, sizeof name, "%s", multi_player_setups[player].name);
    menu_fit_text(name, sizeof name, 80, -1);
    struct row_def {
        const char* label;
        const char* value;
        int32_t dy;
    };
    const row_def rows[4] = {{profile, nullptr, 0},
                             {menu_localised(234, "Name:"), name, 18},
                             {menu_localised(235, "Model:"), c && c->screen_name ? c->screen_name : "", 36},
                             {menu_localised(236, "Options"), nullptr, 73}};
    for (int32_t r = 0; r < 4; ++r) {
        // Compares the state with the drawn index, so the first four row states must number 0 to 3
        // in this order.
        const bool focused = p.state == r;
        if (focused) menu_draw_box(x - 3, y + rows[r].dy, 139, 18, Ghosting_heavy_color, Text_selected_color);
        menu_set_faded_color(r == 0 && !M.profile_row_enabled ? Text_disabled_color
                             : focused                        ? Text_selected_color
                                                              : Text_unselected_color);
        menu_draw_text(x, y + rows[r].dy + 2, rows[r].label, -1, GR_MODE_2D_BITMAP);
        // Values end at x + 133. The model's name goes 16 lower, on a line below its label, which
        // is why that row's mouse area is 36 high.
        if (rows[r].value)
            menu_draw_text(x + 133 - menu_text_width(rows[r].value, -1), y + rows[r].dy + 2 + (r == 2 ? 16 : 0),
                           rows[r].value, -1, GR_MODE_2D_BITMAP);
    }
    const bool on_continue = p.state == SETUP_CONTINUE_ROW;
    if (on_continue) menu_draw_box(x - 3, y + 111, 139, 32, Ghosting_heavy_color, Text_selected_color);
    menu_set_faded_color(on_continue ? Text_title_color : Text_menu_unsel_fg_color2);
    menu_draw_text(x, y + 116, menu_localised(136, "CONTINUE"), Gr_font_title, GR_MODE_2D_BITMAP);
    model_picture(player, p.model, x + 136, y);
}

void draw(float slide)
{
    const int32_t left = settings_frame_left(slide), right = settings_frame_right(slide);
    menu_draw_title(18 + left, 32, menu_localised(241, "PLAYER SETUP"), Gr_font_title, -1.0f, false);
    for (int32_t i = 0; i < player_setup_players(); ++i) draw_panel(i, left, right);
    const char* accept_glyph[1] = {"\xAD "};
    const char* select[1] = {menu_localised(437, "Select")};
    menu_button_bar(true, 18 - left, 0, 1, accept_glyph, select);
    const char* lr_glyph[1] = {"\xAC\xAB "};
    const char* change[1] = {menu_localised(428, "Change Option")};
    menu_button_bar(false, 18 + left, 0, 1, lr_glyph, change);
    ui_text_button_place(&M.back, 6 + left, 417);
    M.back.render(false);
    ui_text_button_place(&M.go, 506 + right, 417);
    M.go.render(false);
}

void make_controls()
{
    if (Gr_font_interface < 0) gr_load_font("interfacePC.kf", -1);
    ui_text_button_setup(&M.go, 506, 417, 1, menu_localised(238, "Continue"), Gr_font_interface);
    ui_text_button_setup(&M.back, 6, 417, 0, menu_localised(28, "Back"), Gr_font_interface);
    // These areas lie over the first panel, whose origin is 19, 79. The third is taller to cover
    // both the model label and the name under it, and the last is Continue.
    static const int32_t Y[5] = {77, 95, 113, 150, 190}, H[5] = {18, 18, 36, 18, 32};
    for (int32_t a = 0; a < 5; ++a) {
        M.areas[a] = ui_control{};
        M.areas[a].x = 16;
        M.areas[a].y = Y[a];
        M.areas[a].w = 140;
        M.areas[a].h = H[a];
    }
    for (int32_t r = 0; r < SETUP_LIST_ROWS; ++r) {
        M.list_rows[r] = ui_control{};
        M.list_rows[r].x = 16;
        M.list_rows[r].y = 77 + 18 * r;
        M.list_rows[r].w = 140;
        M.list_rows[r].h = 18;
        // The list rows share screen space with the row areas, so they stay off until
        // menu_player_setup_frame finds the list open.
        M.list_rows[r].disabled = 1;
    }
}

// Team selection is needed for team games and for matches with bots. Both act() and the music fade
// ask here, so the music fades early only when the match itself comes next.
bool match_starts_at_once()
{
    return !team_select_is_team_game(multi_settings.game_type) && multi_settings.num_bots <= 0;
}

void act()
{
    switch (M.action) {
    case SETUP_ACTION_BACK:
        // Back and Continue drop the store, but Options does not: coming back from there skips the
        // set-up, and store_started would still be true.
        profile_store_reset(&Profile_store);
        Profile_current_player = 0;
        gamestate_set(GS_MULTI_SETTINGS, false);
        break;
    case SETUP_ACTION_OPTIONS:
        // The options screens work on the current player, so it must be the one who asked; Back
        // sets it to 0 again.
        Profile_current_player = M.action_player;
        // Tells menu_player_setup_enter that the options were opened from here, so the panels are
        // kept.
        M.options_opened = true;
        gamestate_push(GS_OPTIONS, 0, 0);
        break;
    default:
        profile_store_reset(&Profile_store);
        if (match_starts_at_once())
            multi_start_game(multi_settings.game_type, multi_settings.level_name, player_setup_players(),
                             multi_player_setups);
        else
            gamestate_set(GS_TEAM_SELECT, false);
        break;
    }
}

} // namespace

int32_t player_setup_players()
{
    const int32_t n = multi_settings.num_players;
    // Panels, origins and setups have MULTI_LOCAL_PLAYERS places; a count of 0 still gives one
    // player.
    return n < 1 ? 1 : n > MULTI_LOCAL_PLAYERS ? MULTI_LOCAL_PLAYERS : n;
}

bool player_setup_model_unlocked(int32_t player, int32_t model)
{
    const multi_character* c = multi_character_checked(model);
    // A model outside the character list counts as unlocked, as does one without a lock mask.
    if (c == nullptr || c->lock_mask == 0) return true;
    // A further player without a profile of his own is judged by the first player's unlocks.
    const int32_t judge = player > 0 && profile_is_empty(player) ? 0 : player;
    return profile_test_unlock(judge, c->unlock[0], c->unlock[1], c->unlock[2]);
}

int32_t player_setup_list_count(int32_t device) { return 1 + device_files(device); }

// Used both to grey out entries and to refuse them, so the list and player_setup_take_entry agree.
bool player_setup_entry_usable(int32_t player, int32_t device, int32_t entry)
{
    if (entry == 0) return true;
    // Must precede the read of M.devices: a device out of range has a count of 1, so entries from
    // 1 up are turned away here.
    if (entry < 0 || entry >= player_setup_list_count(device)) return false;
    const int32_t location = M.devices[device], file = entry - 1;
    if (profile_store_get(&Profile_store, location, file) == nullptr) return false;
    if (profile_cached_is_invalid(location, file)) return false;
    const char* name = profile_store_file_name(&Profile_store, location, file);
    // Two players may not hold the same profile. It counts as taken if another player's slot came
    // from this location under the same name, ignoring case; a player's own profile remains open
    // to him.
    for (int32_t j = 0; j < player_setup_players(); ++j)
        if (j != player && !profile_is_empty(j) && Profile_slot_location[j] == Profile_store.location.id && name &&
            strcasecmp(Profile_slots[j].name, name) == 0)
            return false;
    return true;
}

bool player_setup_take_entry(int32_t player, int32_t device, int32_t entry)
{
    if (!player_setup_entry_usable(player, device, entry)) return false;
    if (entry == 0) {
        fresh_profile(player);
    } else {
        const profile_assign_request request = {M.devices[device], entry - 1, player, false};
        // On failure nothing in the panel or the match setup has been touched yet.
        if (!profile_assign_to_player(&request)) return false;
    }
    menu_play_sound(MENU_SND_S_SELECT);
    player_profile& prof = Profile_slots[player];
    multi_player_setup& setup = multi_player_setups[player];
    // The new profile brings its own controller setting; the player keeps the one he was given for
    // this match.
    prof.settings.controls.controller = setup.controller;
    player_setup_panel& p = M.panels[player];
    p.model = checked_model(prof.settings.multiplayer_character);
    setup.character = p.model;
    copy_name(setup.name, sizeof setup.name, prof.settings.name);
    p.state = SETUP_PROFILE_ROW;
    return true;
}

void player_setup_player_input(int32_t player)
{
    const int32_t c = multi_player_setups[player].controller;
    // Must run before the state is examined, because a mouse press can move the focus.
    const int32_t clicked = dispatch(player);
    player_setup_panel& p = M.panels[player];
    switch (p.state) {
    case SETUP_TYPING: return typing_input(player, c, clicked);
    case SETUP_READY:
        // Back is the one input a ready panel takes; it returns the player to editing.
        if (pressed(c, MENU_BUTTON_BACK) || clicked == AT_BACK) {
            p.state = SETUP_PROFILE_ROW;
            menu_play_sound(MENU_SND_BACK);
        }
        return;
    case SETUP_DEVICES: return device_input(player, c, clicked);
    case SETUP_PROFILES: return profile_list_input(player, c, clicked);
    default: return row_input(player, c, clicked);
    }
}

void menu_player_setup_enter(int previous)
{
    menu_reset_input();
    settings_frame_enter(&M.frame);
    M.action = 0;
    // Returning from a lost controller or from options opened here keeps the panels as they were.
    // Entering from elsewhere builds them anew.
    const bool keep = previous == GS_CONTROLLER_LOST || (previous == GS_OPTIONS && M.options_opened);
    M.options_opened = false;
    if (keep) return;
    M.store_started = false;
    M.wheel_mode = false;
    const int32_t players = player_setup_players();
    // Slots beyond the player count give up profiles left from a match with more players.
    for (int32_t i = players; i < MULTI_LOCAL_PLAYERS; ++i)
        if (!profile_is_empty(i)) fresh_profile(i);
    int32_t controllers[MULTI_LOCAL_PLAYERS] = {};
    const int32_t listed = menu_multi_settings_controllers(controllers, MULTI_LOCAL_PLAYERS);
    for (int32_t i = 0; i < players; ++i) {
        multi_player_setup& setup = multi_player_setups[i];
        player_profile& prof = Profile_slots[i];
        // A player past the list keeps the controller he has.
        if (i < listed) setup.controller = controllers[i];
        prof.settings.controls.controller = setup.controller;
        // Decides which name wins. A slot with a profile, or with a settings name other than the
        // default "Player", passes its name to the match setup; otherwise the setup's name goes
        // into the slot. "PLR 2" from fresh_profile therefore counts as the player's own.
        const bool keeps_own = !profile_is_empty(i) ||
                               (prof.settings.name[0] && strcasecmp(prof.settings.name, menu_localised(410, "Player")) != 0);
        if (keeps_own) copy_name(setup.name, sizeof setup.name, prof.settings.name);
        else copy_name(prof.settings.name, sizeof prof.settings.name, setup.name);
        M.panels[i] = player_setup_panel{};
        M.panels[i].model = checked_model(prof.settings.multiplayer_character);
        setup.character = M.panels[i].model;
    }
    M.profile_row_enabled = true;
    // Comes after the panels are reset and the profile row is switched on, since first_row()
    // depends on that flag.
    for (int32_t i = 0; i < MULTI_LOCAL_PLAYERS; ++i) M.panels[i].state = first_row();
    make_controls();
    M.star_128 = bm_load("star_128.tga");
    M.star_32 = bm_load("star_32_w.tga");
    M.padlock = bm_load("ex_padlock.tga");
    ui_dispatch_reset();
}

void menu_player_setup_frame()
{
    menu_draw_backdrop(-1.0f);
    // The store is opened in the first frame after a full entry, not during the entry itself.
    if (!M.store_started) {
        profile_store_init(&Profile_store);
        M.store_started = true;
    }
    // The store keeps one save location, its location 0: it is the device list.
    M.device_count = 1;
    M.devices[0] = 0;
    // Needs the store set up above. Panels ask it for file counts while drawing and reading input,
    // so it is refreshed before both.
    profile_store_refresh(&Profile_store);
    settings_frame_step(&M.frame, Frametime);
    if (M.frame.phase <= 2) draw(settings_frame_slide(&M.frame));
    for (int32_t r = 0; r < SETUP_LIST_ROWS; ++r) {
        const player_setup_panel& p0 = M.panels[0];
        // Enables as many rows as there are entries in view, before input is read in this frame.
        // With list_first 0 and 3 entries, rows 0 to 2 take the mouse.
        M.list_rows[r].disabled = p0.state == SETUP_PROFILES && p0.list_first + r < player_setup_list_count(p0.device) ? 0 : 1;
    }
    Front_end_popups.process();
    if (settings_frame_takes_input(&M.frame)) {
        for (int32_t i = 0; i < player_setup_players(); ++i) player_setup_player_input(i);
        // Checked after all input, so the last player to become ready starts the match in the same
        // frame. A player who has just chosen Back or Options is not ready, so his action cannot
        // be overwritten here.
        bool all_ready = true;
        for (int32_t i = 0; i < player_setup_players(); ++i) all_ready = all_ready && M.panels[i].state == SETUP_READY;
        if (all_ready) {
            M.action = SETUP_ACTION_CONTINUE;
            settings_frame_leave(&M.frame);
            menu_start_fade_out(900);
            if (match_starts_at_once()) menu_fade_out_music(200);
        }
    }
    if (M.frame.phase == 3 && !M.frame.acted) {
        // The phase can last for several frames, and the request must be made just once.
        M.frame.acted = true;
        act();
    }
}
