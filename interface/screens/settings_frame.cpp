// The shared slide frame of the settings screens.
#include "interface/screens/settings_frame.h"

#include "audio_input/menu_buttons.h"
#include "core/game_state.h"
#include "core/strings.h"
#include "core/timer.h"
#include "interface/screens/main_menu.h"
#include "interface/screens/options_menu.h"
#include "audio_input/mouse.h"
#include "core/localize.h"
#include "graphics/font.h"
#include "interface/ui/menu_colors.h"
#include "interface/ui/menu_widgets.h"

#include <cmath>

// Runs the slide-in, idle and slide-out cycle of a settings screen, and lays out, draws and
// handles the mouse for the labelled controls and two buttons on its page. Entering resets the
// frame to phase 0; stepping moves it to 1 once the slide-in ends, a leave request moves it to 2,
// and the end of the slide-out moves it to 3, where the game state is popped. Each screen passes
// its own draw and input callbacks to the per-frame run. The remaining helpers cover prompts,
// button polling, clamping and text.
void settings_frame_enter(settings_frame* f)
{
    f->phase = 0;
    f->timers[0] = f->timers[1] = 1.0f;
    f->acted = false;
}

void settings_frame_step(settings_frame* f, float frame_time)
{
    if (f->phase != 0 && f->phase != 2) return;
    // Phase 0 counts down the first timer and phase 2 the second; both start at 1, so a slide
    // lasts SETTINGS_SLIDE_SECONDS.
    float& t = f->timers[f->phase == 0 ? 0 : 1];
    t -= frame_time / SETTINGS_SLIDE_SECONDS;
    if (t <= 0) {
        t = 0;
        ++f->phase;
    }
}

// Gives 0 when the page is in place and 1 when it is fully out. The exit timer is inverted: with
// 0.75 left on it, the slide is 0.25.
float settings_frame_slide(const settings_frame* f)
{
    if (f->phase == 0) return f->timers[0];
    if (f->phase == 2) return 1 - f->timers[1];
    return 0;
}

// Turns the slide into opposite pixel offsets: 0.25 gives -64 here and 64 for the right side.
int32_t settings_frame_left(float slide) { return static_cast<int32_t>(-slide * 256); }
int32_t settings_frame_right(float slide) { return static_cast<int32_t>(slide * 256); }

bool settings_frame_takes_input(const settings_frame* f) { return f->phase == 1 && !Front_end_popups.query(99); }

void settings_frame_leave(settings_frame* f)
{
    // Only a resting page can start leaving, so a request during either slide is ignored.
    if (f->phase == 1) f->phase = 2;
}

int32_t settings_frame_controller() { return menu_options_controller(); }

void settings_frame_run(settings_frame* f, void (*draw)(float slide), void (*input)(int32_t controller))
{
    settings_frame_step(f, Frametime);
    // Phase 3 isn't drawn: its slide value is 0, which would show the page back in place for a
    // frame.
    if (f->phase <= 2) draw(settings_frame_slide(f));
    Front_end_popups.process();
    if (settings_frame_takes_input(f)) input(settings_frame_controller());
    // The acted flag keeps the pop to one per visit, even if the frame runs again in phase 3.
    if (f->phase == 3 && !f->acted) {
        f->acted = true;
        gamestate_pop();
    }
}

const char* const* settings_text_slot(int32_t id)
{
    // These texts have no built-in form: the table's slot, whatever it holds.
    static const char* const Empty = "";
    const char* const* slot = lang_xstr("", id);
    return slot && *slot ? slot : &Empty;
}

void settings_page_layout(settings_page* page, int32_t gap, int32_t reset_y)
{
    int32_t widest = 0;
    for (int32_t i = 0; i < page->count; ++i) {
        const ui_labelled* c = page->controls[i];
        const int32_t w = menu_text_width(c->label && *c->label ? *c->label : "", -1);
        widest = w > widest ? w : widest;
    }
    for (int32_t i = 0; i < page->count; ++i) {
        ui_labelled* c = page->controls[i];
        c->value_offset = widest + gap;
        // A right edge of 0 means unset; a preset one is kept. With label_x 40, widest 100 and gap
        // 16 it becomes 176.
        if (c->right_edge == 0) c->right_edge = c->label_x + widest + gap + 20;
        if (ui_toggle* t = dynamic_cast<ui_toggle*>(c)) ui_toggle_place(t);
    }
    settings_buttons_make(&page->reset, &page->done, reset_y);
    page->focus = 0;
}

void settings_buttons_make(ui_text_button* reset, ui_text_button* done, int32_t reset_y)
{
    if (Gr_font_interface < 0) gr_load_font("interfacePC.kf", -1);
    ui_text_button_setup(reset, 6, reset_y, 0, menu_localised(274, "Reset to Defaults"), Gr_font_interface);
    ui_text_button_setup(done, 506, 417, 1, menu_localised(34, "Done"), Gr_font_interface);
}

void settings_buttons_render(ui_text_button* reset, ui_text_button* done, int32_t left, int32_t right)
{
    // Placed from the fixed base of 6 each frame, so the offsets don't accumulate; y is kept
    // because it varies by page.
    ui_text_button_place(reset, 6 + left, reset->y);
    reset->render(false);
    ui_text_button_place(done, 506 + right, 417);
    done->render(false);
}

int32_t settings_page_mouse(settings_page* page)
{
    // Controls keep their own indexes, followed by reset at count and done at count + 1. The count
    // must not exceed SETTINGS_PAGE_MAX.
    ui_hot_area* areas[SETTINGS_PAGE_MAX + 2];
    for (int32_t i = 0; i < page->count; ++i) areas[i] = page->controls[i];
    areas[page->count] = &page->reset;
    areas[page->count + 1] = &page->done;
    int32_t under = -1;
    const int32_t clicked = ui_dispatch_mouse(areas, page->count + 2, &under);
    // The range check keeps focus on controls, never on the two buttons.
    if (mouse_button_pressed(0) && under >= 0 && under < page->count && under != page->focus) {
        page->focus = under;
        menu_play_sound(MENU_SND_SCROLL_DOWN);
    }
    return clicked;
}

void settings_page_render(settings_page* page, int32_t left, int32_t done_shift)
{
    for (int32_t i = 0; i < page->count; ++i) {
        page->controls[i]->scroll_x = left;
        page->controls[i]->render(i == page->focus);
    }
    settings_buttons_render(&page->reset, &page->done, left, done_shift);
}

void settings_modify_bar(int32_t left, bool accept_glyph)
{
    const char* glyph[1] = {accept_glyph ? "\xAD " : "\xAC\xAB "};
    const char* label[1] = {menu_localised(35, "Modify")};
    // The offset is subtracted here: a left of -128 gives 146.
    menu_button_bar(true, 18 - left, 0, 1, glyph, label);
}

namespace {
void answer_nothing() {}
} // namespace

// Only asks the question; any resetting is left to the yes callback.
void settings_ask_defaults(popup_callback yes, int32_t controller)
{
    Front_end_popups.show_yes_no(menu_localised(275, "DEFAULTS"),
                                 menu_localised(276, "Are you sure you want to reset to defaults?"), yes,
                                 answer_nothing, controller, 1, 1);
    menu_play_sound(MENU_SND_SELECT);
}

bool settings_player_pressed(int32_t controller, int32_t button)
{
    return ctrl_button_pressed(controller, button, controller >= 0);
}

bool settings_player_repeat(int32_t controller, int32_t button)
{
    return ctrl_button_repeat(controller, button, controller >= 0);
}

float settings_clamp(float value, float minimum, float maximum, float fallback)
{
    // Must come first: NaN fails both comparisons below and would be returned unchanged.
    // Infinities also give the fallback, not a bound.
    if (!std::isfinite(value)) return fallback;
    return value < minimum ? minimum : value > maximum ? maximum : value;
}

void settings_text_centred(int32_t cx, int32_t y, const char* text, int32_t font)
{
    if (!text) return;
    menu_draw_text(cx - menu_text_width(text, font) / 2, y, text, font, GR_MODE_2D_BITMAP);
}

void settings_highlight_bar(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Copies, so fading leaves the shared menu colours untouched. A fill alpha of 200 at a fade of
    // 128 becomes 100.
    color fill = Ghosting_heavy_color, border = Text_selected_color;
    const int32_t alpha = menu_fade_alpha_byte();
    fill.a = static_cast<uint8_t>(fill.a * alpha / 255);
    border.a = static_cast<uint8_t>(border.a * alpha / 255);
    menu_draw_box(x, y, w, h, fill, border);
}

void settings_format(char* out, int32_t size, const char* format, const char* value)
{
    string_fill(out, size, format, {value});
}
