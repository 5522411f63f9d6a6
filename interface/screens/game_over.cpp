// Game over and the demo's closing picture.
#include "interface/screens/game_over.h"

#include "audio_input/menu_buttons.h"
#include "core/game_state.h"
#include "core/random.h"
#include "core/timer.h"
#include "gameplay/gameplay.h"
#include "gameplay/level_lifecycle.h"
#include "graphics/bitmap.h"
#include "graphics/gr_screen.h"
#include "interface/front_end.h"
#include "interface/screens/main_menu.h"

menu_demo_state Menu_demo;

namespace {

// Declared ahead because the two popups lead to each other: "Main Menu" opens the question, and
// answering no opens this one again.
void open_game_over();

void restart() { gameplay_restart_level(); }

void leave_game() { gamestate_set(GS_LEAVE_GAME, false); }

// Closes the choice popup before showing the question. The no callback is open_game_over, so
// declining doesn't leave the player on a screen without a popup.
void ask_main_menu()
{
    Front_end_popups.close();
    Front_end_popups.show_yes_no(menu_localised(47, "MAIN MENU"),
                                 menu_localised(663, "Are you sure you want to return to the main menu?"), leave_game,
                                 open_game_over, Ctrl_player_controller, 2, 1);
}

void open_game_over()
{
    Front_end_popups.close();
    const char* const buttons[2] = {menu_localised(19, "Restart Level"), menu_localised(20, "Main Menu")};
    const popup_callback callbacks[2] = {restart, ask_main_menu};
    Front_end_popups.show_choice2(menu_localised(17, "GAME OVER"), menu_localised(18, "You have died."), buttons,
                                  callbacks, Ctrl_player_controller, 0, 0);
}

} // namespace

void menu_game_over_enter(int) { open_game_over(); }

// Nothing else runs here: restarting or leaving happens in the callbacks of the popups.
void menu_game_over_frame(int) { Front_end_popups.process(); }

// The timer falls from 1 to 0 in each phase. At 0.25 the fade-in gives 255 * 0.75 = 191 and the
// fade-out 255 * 0.25 = 63, both cut to whole numbers.
int32_t menu_demo_alpha(int32_t phase, float timer)
{
    if (phase == 0) return static_cast<int32_t>(255 * (1 - timer));
    if (phase == 1) return 255;
    return static_cast<int32_t>(255 * timer);
}

void menu_demo_enter(int previous)
{
    gameplay_close_level(1);
    peg_load("interface-demo.peg", nullptr, 0, PEG_OWNER_CALLER, 1, 2);
    // Coming back from the lost-controller state keeps the picture, phase and timers where they
    // stood.
    if (previous == GS_CONTROLLER_LOST) return;
    Menu_demo.picture = bm_load(zq2::rand() % 2 == 0 ? "upsell_1.tga" : "upsell_2.tga");
    Menu_demo.shown = 0;
    Menu_demo.done = false;
    Menu_demo.phase = 0;
    for (float& t : Menu_demo.timers) t = 1.0f;
}

void menu_demo_frame(int)
{
    menu_demo_state& d = Menu_demo;
    gr_set_color(0, 0, 0, 255);
    gr_rect(0, 0, gr_screen_width(), gr_screen_height(), GR_MODE_2D_FLAT, false);
    // A popup stops the timers and the select button, while the picture is still drawn.
    const bool popup = Front_end_popups.query(99);
    bool draw = !d.done;
    if (!popup && !d.done) {
        float& timer = d.timers[d.phase];
        // Timers count fractions of a phase, not seconds: a frame of 0.05 s takes 0.1 off a
        // half-second fade but only 0.0025 off the 20-second hold.
        timer -= Frametime / MENU_DEMO_PHASE_SECONDS[d.phase];
        if (timer <= 0) {
            timer = 0;
            if (++d.phase > 2) {
                // shown is still 0 when the first fade-out ends, so one full pass finishes the
                // screen.
                const bool first = d.shown == 0;
                ++d.shown;
                for (float& t : d.timers) t = 1.0f;
                d.phase = 0;
                if (first) {
                    d.done = true;
                    draw = false;
                }
            }
        }
    }
    if (draw && d.picture >= 0) {
        gr_set_color(255, 255, 255, menu_demo_alpha(d.phase, d.timers[d.phase]));
        gr_bitmap(d.picture, 0, 448 / 2 - 224, GR_MODE_2D_BITMAP, true);
    }
    // The fade-out's timer is still 1 when the phase is forced, so the fade starts at full alpha.
    // Pressing again during it sets the same phase and doesn't restart the timer.
    if (!popup && !d.done && ctrl_button_pressed(Ctrl_menu_controller, MENU_BUTTON_SELECT, false)) d.phase = 2;
    if (d.done) {
        peg_unload("interface-demo.peg", PEG_OWNER_CALLER);
        d.picture = -1;
        d.done = false;
        d.shown = 0;
        menu_load_frontend(nullptr);
        gamestate_set(GS_MAIN_MENU, false);
    }
}
