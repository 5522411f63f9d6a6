// The credits screen: credits.tbl's reader, the scroll with its faster and stop buttons, and
// the save question after the campaign.
#include "interface/credits.h"

#include "audio_input/menu_buttons.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "gameplay/gameplay.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/menu_screens.h"
#include "interface/screens/main_menu.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/profile.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Scrolls the credits text up the screen, either as an ordinary screen or, with Ending_pending
// set, as the close of the campaign. The table reader wraps the current language's section into
// Credits.text, which must be in place before entry, since entering only measures it. The frame
// function then drives Credits.phase: 0 slides the buttons in, 1 takes input, 2 slides them out, 3
// pops the state and 4 is finished. Back starts phase 2 directly or, after a campaign, by way of
// the save question, whose callbacks begin the same exit.
credits_state Credits;
ui_text_button Credits_back, Credits_faster, Credits_stop;
credits_save_fn Credits_save_start = saveloc_start;

namespace {

credits_state& C = Credits;

constexpr float FADE_IN_SECONDS = 0.25f;
constexpr float FADE_OUT_SECONDS = 1.0f;
constexpr float HALF_HEIGHT = 224.0f;

const char* const Headings[3] = {"#English", "#German", "#French"};

int32_t hud_font()
{
    if (Gr_font_hud < 0) gr_load_font("hudPC.kf", -1);
    return Gr_font_hud;
}

int32_t line_height(int32_t font)
{
    int32_t w = 0, h = 0;
    gr_get_string_size(&w, &h, "X", -1, font);
    return h > 0 ? h : 1;
}

// Blank lines count towards text_h, because menu_credits_frame uses it to tell when the last line
// has left the top.
void measure_text()
{
    const int32_t font = hud_font();
    const int32_t height = line_height(font);
    C.text_w = 0;
    C.text_h = 0;
    const char* line = C.text;
    while (*line) {
        const char* end = std::strchr(line, '\n');
        const int32_t length = end ? static_cast<int32_t>(end - line) : static_cast<int32_t>(std::strlen(line));
        int32_t w = 0, h = 0;
        if (length > 0) gr_get_string_size(&w, &h, line, length, font);
        if (w > C.text_w) C.text_w = w;
        C.text_h += height;
        if (!end) break;
        line = end + 1;
    }
}

// Common exit for Back and for both outcomes of the save question. timers[2] was set to 1 on
// entry, so phase 2 gets its full FADE_OUT_SECONDS, while the text fades from whatever alpha it
// has.
void start_leaving()
{
    C.stop_requested = true;
    C.fading_out = true;
    C.fading_in = false;
    C.phase = 2;
}

// Skips the rest of a line the parser refused as too long, so the reader always moves on.
void skip_line(parse_state* p)
{
    const char* c = p->cursor;
    while (*c && *c != '\r' && *c != '\n') ++c;
    if (*c == '\r') {
        ++c;
        ++p->line;
    }
    if (*c == '\n') ++c;
    p->cursor = c;
}

bool on_top() { return gamestate_current() == GS_CREDITS; }

} // namespace

// Splits the line to the width, into at most 32 pieces, and ends each with a newline. False means
// the limit would be passed, and then neither text nor counted has changed.
bool menu_append_wrapped_line(char* text, int32_t capacity, int32_t* counted, int32_t limit, const char* line,
                              int32_t width, int32_t font)
{
    int32_t lengths[32];
    const char* starts[32];
    const int32_t pieces = line[0] ? gr_split_string(lengths, starts, line, width, 32, '\0', font, false) : 0;
    // The charge is the unsplit length plus one newline per piece: 50 characters in 2 pieces cost
    // 52, a blank line costs 1.
    const int32_t grow = pieces > 0 ? static_cast<int32_t>(std::strlen(line)) + pieces : 1;
    if (*counted + grow > limit) return false;
    *counted += grow;
    size_t used = std::strlen(text);
    const size_t room = static_cast<size_t>(capacity);
    if (pieces == 0) {
        if (used + 1 < room) std::snprintf(text + used, room - used, "\n");
        return true;
    }
    for (int32_t i = 0; i < pieces && used + 1 < room; ++i) {
        std::snprintf(text + used, room - used, "%.*s\n", lengths[i], starts[i]);
        used += std::strlen(text + used);
    }
    return true;
}

void menu_credits_read(parse_state* p, int32_t language, int32_t width, int32_t font)
{
    C.text[0] = '\0';
    C.counted = 0;
    // A language outside 0 to 2 skips the heading search and reads from the current position; a
    // known language whose heading is absent leaves the text empty.
    if (language >= 0 && language < 3 && !parse_skip_past_string(p, Headings[language])) return;
    char line[CREDITS_LINE_MAX + 1];
    while (!parse_at_end(p)) {
        if (!parse_read_line(p, line, sizeof line)) {
            if (parse_at_end(p)) break;
            skip_line(p);
            continue;
        }
        if (std::strcmp(line, "#End") == 0) break;
        if (!menu_append_wrapped_line(C.text, sizeof C.text, &C.counted, CREDITS_TEXT_MAX, line, width, font)) break;
    }
}

void menu_credits_load_table()
{
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "credits.tbl");
    menu_credits_read(&p, lang_current(), gr_clip_width_virtual() * 7 / 8, hud_font());
    parse_close(&p);
}

// A return from the controller-lost state keeps scroll, phase and timers, so the credits go on
// where they were. The text fade restarts either way and holds input back until it is done.
void menu_credits_enter(int previous)
{
    if (previous != GS_CONTROLLER_LOST) {
        C.scroll = CREDITS_START_Y;
        if (Ending_pending) {
            menu_play_music();
            // The main menu goes beneath the credits, so that the pop at the end of
            // menu_credits_frame lands there.
            const int32_t stack[GAMESTATE_MAX_DEPTH] = {GS_MAIN_MENU, GS_CREDITS};
            const uint16_t params[GAMESTATE_COUNT] = {};
            gamestate_restore(stack, params, 1);
        }
        for (float& t : C.timers) t = 1.0f;
        C.phase = 0;
    }
    C.stop_requested = false;
    measure_text();
    C.alpha = 0;
    C.fading_in = true;
    C.fading_out = false;
    C.held = CREDITS_HELD_NONE;
    if (Gr_font_interface < 0) gr_load_font("interfacePC.kf", -1);
    ui_text_button_setup(&Credits_back, 6, 417, 0, menu_localised(28, "Back"), Gr_font_interface);
    ui_text_button_setup(&Credits_faster, 506, 386, 1, menu_localised(701, "Faster"), Gr_font_interface);
    ui_text_button_setup(&Credits_stop, 506, 417, 1, menu_localised(702, "Stop"), Gr_font_interface);
    ui_dispatch_reset();
}

void menu_credits_mouse()
{
    // The order matters: a click on index 0 is Back. Faster and Stop work through their pressed
    // flags instead, so they act while held down and not on the click.
    ui_hot_area* controls[3] = {&Credits_back, &Credits_faster, &Credits_stop};
    const int32_t clicked = ui_dispatch_mouse(controls, 3, nullptr);
    C.held = Credits_back.pressed ? CREDITS_HELD_BACK
             : Credits_faster.pressed ? CREDITS_HELD_FASTER
             : Credits_stop.pressed   ? CREDITS_HELD_STOP
                                      : CREDITS_HELD_NONE;
    if (clicked == 0 || (!C.stop_requested && ctrl_button_pressed(Ctrl_menu_controller, MENU_BUTTON_BACK, false))) {
        menu_play_sound(MENU_SND_BACK);
        // The question needs both a finished campaign and a named profile in slot 0. The phase
        // stays 1 until one of the callbacks runs.
        if (Ending_pending && Profile_slots[0].name[0]) {
            Front_end_popups.show_yes_no(menu_localised(664, "SAVE GAME"),
                                         menu_localised(700, "Do you want to save your progress?"), menu_credits_save,
                                         menu_credits_no_save, Ctrl_menu_controller, POPUP_BACK_ANSWERS_NO, 1);
        } else {
            start_leaving();
        }
    }
}

void menu_credits_input()
{
    if (C.fading_in || Front_end_popups.query(99) || saveloc_busy()) return;
    menu_credits_mouse();
}

void menu_credits_save()
{
    player_profile& p = Profile_slots[0];
    profile_set_working(&p);
    Credits_save_start(Profile_current_location, Ctrl_menu_controller, menu_credits_saved, nullptr, p.name, true);
}

void menu_credits_saved() { start_leaving(); }

void menu_credits_no_save() { start_leaving(); }

// Also advances the text's alpha, so it has to run once per frame. Clearing fading_in here is what
// lets menu_credits_input start.
void menu_credits_draw_text()
{
    if (C.fading_out) {
        C.alpha -= Frametime;
        if (C.alpha < 0) C.alpha = 0;
    } else if (C.fading_in) {
        C.alpha += Frametime;
        if (C.alpha >= 1) {
            C.alpha = 1;
            C.fading_in = false;
        }
    }
    const int32_t hud = hud_font();
    const int32_t step = line_height(hud);
    int32_t y = static_cast<int32_t>(C.scroll);
    char piece[CREDITS_TEXT_MAX + 1];
    const char* line = C.text;
    while (*line) {
        const char* end = std::strchr(line, '\n');
        const size_t length = end ? static_cast<size_t>(end - line) : std::strlen(line);
        // Brightness peaks at y 224 and falls evenly to nothing at 0 and 448, so a line at 112
        // gets 0.5. Beyond those edges f is negative and the line is not drawn.
        const float f = 1.0f - std::fabs(static_cast<float>(y) - HALF_HEIGHT) / HALF_HEIGHT;
        if (f > 0 && length > 0) {
            std::memcpy(piece, line, length);
            piece[length] = '\0';
            gr_set_color(255, 255, 255, static_cast<int32_t>(f * C.alpha * 255.0f));
            gr_string(0x8000, y, piece, Gr_font_interface, GR_MODE_2D_BITMAP, true);
        }
        y += step;
        if (!end) break;
        line = end + 1;
    }
}

void menu_credits_draw_buttons(float c)
{
    const int32_t slide = static_cast<int32_t>(256.0f * c);
    ui_text_button_place(&Credits_back, 6 - slide, 417);
    ui_text_button_place(&Credits_faster, 506 + slide, 386);
    ui_text_button_place(&Credits_stop, 506 + slide, 417);
    Credits_back.render(false);
    Credits_faster.render(false);
    Credits_stop.render(false);
}

void menu_credits_frame(int)
{
    // After a campaign, a frame longer than 0.1 counts as no time, so a stall can't make the fades
    // or the scroll jump.
    if (Ending_pending && Frametime > 0.1f) Frametime = 0;
    if (C.phase == 0 || C.phase == 2) {
        float& t = C.timers[C.phase];
        t -= Frametime / (C.phase == 0 ? FADE_IN_SECONDS : FADE_OUT_SECONDS);
        if (t <= 0) {
            t = 0;
            ++C.phase;
        }
    }
    if (C.phase <= 2) {
        const float c = C.phase == 0 ? C.timers[0] : C.phase == 2 ? 1 - C.timers[2] : 0;
        if (Ending_pending) menu_draw_backdrop(C.phase == 0 ? c : -1.0f);
        menu_credits_draw_buttons(c);
        menu_credits_draw_text();
    }
    // Sampled before input and popups run, so the scroll and the final pop below go by this value
    // even if a callback changes the state.
    const bool top = on_top();
    if (C.phase == 1 && top) menu_credits_input();
    saveloc_process();
    Front_end_popups.process();
    if (top) {
        const int32_t mc = Ctrl_menu_controller;
        float speed = CREDITS_SPEED;
        if (ctrl_button_held(mc, CREDITS_BUTTON_FASTER, nullptr) || C.held == CREDITS_HELD_FASTER)
            speed = CREDITS_FAST_SPEED;
        else if (ctrl_button_held(mc, CREDITS_BUTTON_STOP, nullptr) || C.held == CREDITS_HELD_STOP)
            speed = 0;
        C.scroll -= speed * Frametime;
        // The text starts again at 448, where its brightness is 0, so it fades in rather than
        // appearing suddenly.
        if (C.scroll < -static_cast<float>(C.text_h)) C.scroll = 448.0f;
    }
    // Phase 2 can turn into 3 earlier in this same frame, which skips the drawing above, so the
    // ending's backdrop is drawn here. Phase 4 keeps the pop from happening twice.
    if (C.phase == 3 && top) {
        if (Ending_pending) {
            Ending_pending = 0;
            menu_draw_backdrop(-1.0f);
        }
        C.phase = 4;
        gamestate_pop();
    }
}
