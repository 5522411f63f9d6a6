// The extras menu and the vertical list screen it shares with the gallery.
#include "interface/screens/extras.h"

#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "audio_input/sound_core.h"
#include "core/async_read.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "graphics/font.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/movies.h"
#include "interface/screens/pause_menu.h"
#include "interface/ui/menu_colors.h"
#include "player_weapons/profile.h"

#include <cstdio>

extras_list Extras_menu;

// The focus is left alone, so a caller may set it before this call, as menu_extras_enter does, or
// after it, as menu_gallery_enter does. A count above EXTRAS_LIST_MAX is cut, since items and
// labels have no room beyond it.
void extras_list_setup(extras_list* list, const extras_label* labels, int32_t count)
{
    list->count = count < EXTRAS_LIST_MAX ? count : EXTRAS_LIST_MAX;
    for (int32_t i = 0; i < list->count; ++i) {
        // The label slot is filled first because the button is handed the slot's address, not the
        // text.
        list->labels[i] = menu_localised(labels[i].id, labels[i].text);
        menu_star_button_init(&list->items[i], &list->labels[i], i, false, false);
    }
    menu_star_buttons_layout(list->items, list->count);
    // A negative handle means the font isn't loaded yet, so it is loaded before Back is set up
    // with it.
    if (Gr_font_interface < 0) gr_load_font("interfacePC.kf", -1);
    ui_text_button_setup(&list->back, 6, 417, 0, menu_localised(28, "Back"), Gr_font_interface);
    screen_pattern_enter(&list->pattern, 0.25f);
    ui_dispatch_reset();
}

// Handles one action a frame, in the order up, down, select, back. The choice is returned and also
// stored in the pattern; extras_list_frame ignores the return value, and the screens read
// pattern.action once the slide-out is over.
int32_t extras_list_input(extras_list* list, int32_t c)
{
    ui_hot_area* controls[EXTRAS_LIST_MAX + 1];
    for (int32_t i = 0; i < list->count; ++i) controls[i] = &list->items[i];
    // Back sits right after the last item, so with four items a click on it arrives as 4. It has
    // to be compared with count, not with EXTRAS_LIST_BACK.
    controls[list->count] = &list->back;
    const int32_t clicked = ui_dispatch_mouse(controls, list->count + 1, nullptr);
    // Focus moves to the clicked item before the buttons are read, because the select branch
    // chooses whatever has the focus.
    if (clicked >= 0 && clicked < list->count) list->focus = clicked;
    if (ctrl_button_repeat(c, MENU_BUTTON_UP, false) || mouse_button_pressed(MOUSE_WHEEL_UP)) {
        list->focus = menu_star_buttons_next(list->items, list->count, list->focus, true);
        menu_play_sound(MENU_SND_SCROLL_UP);
    } else if (ctrl_button_repeat(c, MENU_BUTTON_DOWN, false) || mouse_button_pressed(MOUSE_WHEEL_DOWN)) {
        list->focus = menu_star_buttons_next(list->items, list->count, list->focus, false);
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    } else if (ctrl_button_pressed(c, MENU_BUTTON_SELECT, false) || (clicked >= 0 && clicked < list->count)) {
        menu_star_buttons_selection_changed();
        menu_play_sound(MENU_SND_SELECT);
        screen_pattern_choose(&list->pattern, list->focus);
        return list->focus;
    } else if (ctrl_button_pressed(c, MENU_BUTTON_BACK, false) || clicked == list->count) {
        menu_play_sound(MENU_SND_BACK);
        // The value is 6, one past the highest possible item index, so it can't be mistaken for an
        // item.
        screen_pattern_choose(&list->pattern, EXTRAS_LIST_BACK);
        return EXTRAS_LIST_BACK;
    }
    return EXTRAS_LIST_NONE;
}

void extras_list_draw(extras_list* list, const char* title, bool profile_line)
{
    // One offset moves the title, profile line, Back and items together; the button bar keeps its
    // fixed place.
    const int32_t o = screen_pattern_slide_x(&list->pattern);
    menu_draw_title(18 + o, 32, title, Gr_font_title, -1.0f, false);
    if (profile_line) {
        char line[96];
        const char* name = Profile_slots[0].name;
        // The precision stops reading the name after PROFILE_NAME_SIZE bytes, even if it has no
        // terminator.
        if (name[0])
            std::snprintf(line, sizeof line, "%s%.*s", menu_localised(27, "Selected Profile: "),
                          static_cast<int>(PROFILE_NAME_SIZE), name);
        else
            std::snprintf(line, sizeof line, "%s", menu_localised(26, "No Profile Selected"));
        menu_set_faded_color(Text_message_color_w);
        menu_draw_text(18 + o, 448 - 65, line, Gr_font_interface, GR_MODE_2D_BITMAP);
    }
    const char* glyph[1] = {"\xAD "};
    const char* label[1] = {menu_localised(30, "Accept")};
    menu_button_bar(true, 18, 0, 1, glyph, label);
    // Placed again on each draw because its x follows the slide.
    ui_text_button_place(&list->back, 6 + o, 417);
    list->back.render(false);
    for (int32_t i = 0; i < list->count; ++i) menu_star_button_render(&list->items[i], o, i == list->focus, true);
}

// Input comes last and act is taken from the step before it, so an item chosen now can't return
// true in the same call. An open popup blocks the list's input but not its drawing.
bool extras_list_frame(extras_list* list, const char* title, bool profile_line)
{
    menu_fade_step();
    const bool act = screen_pattern_step(&list->pattern, Frametime);
    if (list->pattern.phase <= SCREEN_FADE_OUT) extras_list_draw(list, title, profile_line);
    Front_end_popups.process();
    if (list->pattern.phase == SCREEN_ACTIVE && !Front_end_popups.query(99)) extras_list_input(list, Ctrl_menu_controller);
    return act;
}

namespace {

// The order must match the EXTRAS_ enum: the position in this table becomes the focus and the
// action that menu_extras_frame switches on.
const extras_label Extras_labels[EXTRAS_ITEMS] = {{21, "GALLERY"}, {22, "MOVIES"}, {23, "CHEATS"}, {24, "CREDITS"}};

} // namespace

// Puts the focus on the item whose screen was just left; the gallery, the main menu and other
// states lead to the first item.
void menu_extras_enter(int previous)
{
    extras_list& m = Extras_menu;
    switch (previous) {
    case GS_CREDITS: m.focus = EXTRAS_CREDITS; break;
    case GS_CHEATS: m.focus = EXTRAS_CHEATS; break;
    case GS_MOVIE_BROWSER: m.focus = EXTRAS_MOVIES; break;
    default: m.focus = EXTRAS_GALLERY; break;
    }
    if (previous == GS_MAIN_MENU) progress_set_callback(snd_frame, 16);
    menu_reset_input();
    extras_list_setup(&m, Extras_labels, EXTRAS_ITEMS);
}

void menu_extras_frame()
{
    extras_list& m = Extras_menu;
    if (!Pause_menu.active) menu_draw_backdrop(-1.0f);
    // The backdrop above is drawn even while another state is current, but the list is stepped and
    // read only while this one is.
    if (gamestate_current() != GS_EXTRAS) return;
    if (!extras_list_frame(&m, menu_localised(25, "EXTRAS"), true)) return;
    switch (m.pattern.action) {
    case EXTRAS_GALLERY: gamestate_push(GS_GALLERY, 1, 0); break;
    case EXTRAS_MOVIES:
        // Mode and title are set before the push, so they are in place when the browser is
        // entered.
        menu_movies_set_mode(MOVIES_MODE_MOVIES, m.labels[EXTRAS_MOVIES]);
        gamestate_push(GS_MOVIE_BROWSER, 1, 0);
        break;
    case EXTRAS_CHEATS: gamestate_push(GS_CHEATS, 1, 0); break;
    case EXTRAS_CREDITS: gamestate_push(GS_CREDITS, 1, 0); break;
    // EXTRAS_LIST_BACK has no case of its own and ends up here.
    default: gamestate_pop(); break;
    }
}
