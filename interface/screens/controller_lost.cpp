// The controller-disconnected screen: a box over the dimmed screen until the lost controller is
// back and one of its buttons goes down.
#include "interface/screens/movie_screen.h"

#include "audio_input/joystick.h"
#include "audio_input/menu_buttons.h"
#include "core/game_state.h"
#include "core/matrix.h"
#include "gameplay/gameplay.h"
#include "gameplay/pause.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "interface/menu_screens.h"
#include "interface/popup.h"
#include "interface/screens/main_menu.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"

#include <cstdio>

// Runs as a game state on top of the one it interrupts, keeping its progress in one shared object.
// Entering resets the flags and copies the texts, the first frame only draws, and later frames
// wait for the controller to be usable and then for a press. That press pops the state and
// unpauses gameplay if a game lies directly beneath. Leaving clears the lost controller's number,
// so the frame code must not rely on it after that.
controller_lost_state Controller_lost;

namespace {

controller_lost_state& L = Controller_lost;

void solid(const color& c, int32_t alpha, int32_t x, int32_t y, int32_t w, int32_t h)
{
    gr_set_color(c.r, c.g, c.b, alpha);
    gr_rect(x, y, w, h, GR_MODE_2D_FLAT, true);
}

void centred(int32_t y, const char* text, int32_t font)
{
    menu_draw_text(gr_virtual_width() / 2 - menu_text_width(text, font) / 2, y, text, font, GR_MODE_2D_BITMAP);
}

void draw_frame()
{
    gr_reset_clip();
    matrix3 identity;
    matrix_identity(&identity);
    const vector3 origin = {0, 0, 0};
    gr_setup_3d(&identity, &origin, 90.0f, false, 0, false, false);
    menu_controller_lost_draw();
}

// Copies the state stack and treats depth as the index of the top entry: a depth of 2 returns
// stack[1]. A depth of 0 or -1 means nothing lies below and gives GS_NONE.
int32_t state_below()
{
    int32_t stack[GAMESTATE_MAX_DEPTH] = {};
    uint16_t params[GAMESTATE_COUNT] = {};
    int32_t depth = -1;
    gamestate_save(stack, params, &depth);
    return depth > 0 ? stack[depth - 1] : GS_NONE;
}

} // namespace

void menu_controller_lost_enter(int)
{
    L.armed = L.resolved = 0;
    L.first_frame = 1;
    std::snprintf(L.title, sizeof L.title, "%s", menu_localised(63, "ZQ II"));
    std::snprintf(L.message, sizeof L.message, "%s",
                  menu_localised(759, "Please reconnect the controller and press any button to continue."));
}

void menu_controller_lost_frame()
{
    if (L.first_frame) {
        L.first_frame = 0;
        draw_frame();
        return;
    }
    const int32_t c = Ctrl_lost_controller;
    // Arming and accepting a press are separate branches, so a button reported in the very frame
    // the controller comes back does not dismiss the box.
    if (!L.armed) {
        if (ctrl_is_usable(c)) L.armed = 1;
    } else if (ctrl_is_usable(c) && joy_first_pressed_button(c) != -1) {
        L.resolved = 1;
        // Must be read before the pop, while this state is still the top one; afterwards the same
        // lookup would return the entry one level further down.
        const int32_t below = state_below();
        gamestate_pop();
        if (below == GS_IN_GAME || below == GS_MULTI_GAME) gameplay_unpause(true);
        return;
    }
    draw_frame();
}

void menu_controller_lost_leave() { Ctrl_lost_controller = -1; }

void menu_controller_lost_draw()
{
    const int32_t W = gr_virtual_width(), H = gr_virtual_height();
    gameplay_dim_screen(true, 1.0f);
    solid(Ghosting_heavy_color, 255, W / 2 - 172, H / 2 - 110, 344, 220);
    solid(Text_selected_lines_color, Text_selected_lines_color.a, W / 2 - 172, H / 2 - 110, 344, 3);
    solid(Text_selected_lines_color, Text_selected_lines_color.a, W / 2 - 172, H / 2 + 110, 344, 3);
    if (Popup_bitmap_star >= 0) {
        int32_t bw = 0, bh = 0;
        bm_get_size(Popup_bitmap_star, &bw, &bh);
        gr_set_color(255, 255, 255, 100);
        gr_bitmap_ex(Popup_bitmap_star, W / 2 - 80, H / 2 - 80, 160, 160, 0, 0, bw, bh, false, false,
                     GR_MODE_2D_BITMAP, true);
    }
    gr_set_color_rec(&Text_popup_title_color);
    centred(H / 2 - 101, L.title, Gr_font_bigtitle);
    int32_t starts[POPUP_TEXT_LINES], lengths[POPUP_TEXT_LINES];
    const int32_t lines = popup_wrap_text(L.message, Gr_font_interface, starts, lengths);
    // Centres the block at 18 units a line: three lines start 3 * 18 / 2 = 27 above the middle.
    const int32_t top = H / 2 - lines * 18 / 2;
    gr_set_color_rec(&Text_message_color_w);
    for (int32_t i = 0; i < lines; ++i) {
        char line[sizeof L.message];
        // The wrapped lines are only offsets and lengths into the message, so each is copied out
        // to get its own terminator.
        std::snprintf(line, sizeof line, "%.*s", lengths[i], L.message + starts[i]);
        centred(top + 18 * i, line, Gr_font_interface);
    }
}
