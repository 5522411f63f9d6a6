// The menus' CPU work on a 2D layer that records nothing (the device's drawing is not timed):
// one frame of the active pause menu over a level with a Yes/No popup of the longest text up,
// one frame of the controls screen with every visible row's mapping cut to its cell, and one
// frame of the credits over a full text.
#include <benchmark/benchmark.h>

#include "core/file_index.h"
#include "core/file_system.h"
#include "core/game_state.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/credits.h"
#include "interface/popup.h"
#include "interface/screens/controls.h"
#include "interface/screens/options_menu.h"
#include "interface/screens/pause_menu.h"
#include "interface/menu_screens.h"
#include "interface/ui/menu_widgets.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/demo_menu.h"
#include "tools/kit/credits_writer.h"
#include "tools/kit/font_writer.h"
#include "tools/kit/peg_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Empty bodies for the 2D layer's drawing calls. up installs them and nothing here takes them out
// again, so all the benchmarks below draw into them.
const gr_screen_bodies NOTHING = {
    [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, gr_mode) {},
    [](int32_t, gr_vertex**, uint32_t, gr_mode) {},
    [](const gr_vertex*, const gr_vertex*, gr_mode) {},
};

// Builds a small game folder in a temporary directory and starts files, bitmaps, screen and fonts
// on it. The work is done once and the result kept, so each benchmark can call it first; after a
// failure they all skip.
bool up()
{
    static bool ok = [] {
        char pattern[] = "/tmp/zq2_bench_menus_XXXXXX";
        if (!mkdtemp(pattern)) return false;
        const std::string folder = std::string(pattern) + "/";
        std::vector<uint8_t> peg;
        std::string error;
        if (!kit_peg(kit_in_game_menu_images(), &peg, &error)) return false;
        auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
        // The files have to be on disk before the index below is told their names and before the
        // fonts and bitmaps are loaded through it.
        kit_write_file(folder + "misc.peg", peg);
        // The two tables hold next to nothing: just enough for files of these names to exist and
        // be read.
        kit_write_file(folder + "high_res_hud.tbl", text("\r\n"));
        kit_write_file(folder + "kbm.tbl", text("#Start\r\n#End\r\n"));
        const struct {
            const char* name;
            int height;
        } fonts[] = {{"hudPC.kf", 30}, {"interfacePC.kf", 34}, {"title2.kf", 18}, {"bigtitle.kf", 26}};
        for (const auto& f : fonts) {
            kit_font font;
            if (!kit_font_rasterise(KIT_FONT_PATH, f.height, 32, 255, "", &font, nullptr)) return false;
            kit_write_file(folder + f.name, kit_font_bytes(font));
        }
        // The order matters from here on: the program folder, then the index and file slots, then
        // the bitmaps and the screen, and last the fonts, which are loaded by bare name.
        fs_set_program_folder(folder.c_str());
        fileindex_init();
        packfile_table_init();
        osfile_reset_slots();
        for (const char* name : {"misc.peg", "high_res_hud.tbl", "kbm.tbl", "hudPC.kf", "interfacePC.kf", "title2.kf",
                                 "bigtitle.kf"})
            fileindex_add_file(folder.c_str(), name, false);
        bm_init();
        gr_init(640, 480, 32, 0, GR_WINDOW_LEFT_ALONE, nullptr, 0, 0, 0, -1);
        gr_set_2d_area(640, 480);
        Gr_font_hud = gr_load_font("hudPC.kf", -1);
        Gr_font_interface = gr_load_font("interfacePC.kf", -1);
        Gr_font_title = gr_load_font("title2.kf", -1);
        Gr_font_bigtitle = gr_load_font("bigtitle.kf", -1);
        Gr_screen_bodies = NOTHING;
        popup_load_bitmaps();
        // A negative handle means that the font did not load. The interface font is the one whose
        // handle decides the result.
        return Gr_font_interface >= 0;
    }();
    return ok;
}

void BM_PauseMenuFrameWithALongYesNo(benchmark::State& state)
{
    if (!up()) return state.SkipWithError("no menu content");
    // No game loop is running to measure frames, so the frame time is fixed at a sixtieth of a
    // second.
    Frametime = 1.0f / 60;
    menu_pause_enter(GS_IN_GAME);
    // Set by hand after entering, so the opening phase is skipped and every timed frame is one of
    // the active menu.
    Pause_menu.phase = PAUSE_PHASE_ACTIVE;
    std::string text;
    while (text.size() < POPUP_TEXT_MAX) text += "restart the level ";
    // The loop adds 18 characters at a time and may overshoot the limit by up to 17, so the text
    // is cut to exactly the longest length.
    text.resize(POPUP_TEXT_MAX);
    popup_show_yes_no("RESTART LEVEL", text.c_str(), nullptr, nullptr, -1, POPUP_BACK_ANSWERS_NO, 1);
    // Ends the fade at once, so the popup is at full strength from the first timed frame and no
    // early frames differ from the rest.
    Popup.fading_in = 0;
    Popup.level = 1;
    for (auto _ : state) menu_pause_frame(0);
    // Checked after the loop: had the popup closed or the menu moved on, the figure would be for
    // other work, so it is reported as an error.
    if (!popup_query(POPUP_YES_NO) || Pause_menu.phase != PAUSE_PHASE_ACTIVE)
        state.SkipWithError("the popup or the menu went away");
    // The popup is global state and would otherwise still be up when the next benchmark starts.
    popup_reset();
}
BENCHMARK(BM_PauseMenuFrameWithALongYesNo);

// Eleven rows of four long key names and a mouse button each, so every mapping text is built in
// full and then cut to 247 units.
void BM_ControlsScreenFrameOfElevenFullRows(benchmark::State& state)
{
    if (!up()) return state.SkipWithError("no menu content");
    Frametime = 1.0f / 60;
    // A reference to the options menu's working copy, so the rows filled in below are the ones the
    // screen shows.
    control_config& config = Options_menu.working.controls;
    binding_init(&config);
    config.controller = -1;
    binding_set_mouse_button_name(0, "Mouse Button Left");
    const int32_t keys[4] = {0xE7, 0xA1, 0xA2, 0xEB};  // "Web Refresh", "Calculator", "Play/Pause", "My Computer"
    for (control_row& r : config.rows) {
        for (int k = 0; k < 4; ++k) r.keys[k] = keys[k];
        r.mouse_button = 0;
    }
    // Made current before the mapping is measured, since the width depends on the font.
    gr_set_font(Gr_font_interface);
    menu_controls_enter(GS_OPTIONS);
    Controls_screen.frame.phase = 1;
    char text[CONTROLS_MAPPING_SIZE];
    // All rows were given the same keys and button, so one mapping stands for the others.
    controls_mapping_text(&config, 9, -1, text);
    // If the text fitted its cell the cutting would never run and the figure would leave out the
    // work this benchmark is for.
    if (menu_text_width(text, -1) <= CONTROLS_MAPPING_WIDTH) return state.SkipWithError("the mapping fits uncut");
    for (auto _ : state) menu_controls_frame();
    if (Controls_screen.frame.phase != 1) state.SkipWithError("the screen left");
}
BENCHMARK(BM_ControlsScreenFrameOfElevenFullRows);

// A text of about 8600 counted characters (some 300 lines), every line walked each frame.
void BM_CreditsFrameOfAFullText(benchmark::State& state)
{
    if (!up()) return state.SkipWithError("no menu content");
    Frametime = 1.0f / 60;
    kit_credits credits;
    // Every seventh line is empty, which leaves 428 lines of 21 to 23 characters, over 9,000 in
    // all. That is more than the credits hold, so reading fills them to the limit.
    for (int i = 0; i < 500; ++i) credits.english.push_back(i % 7 == 0 ? "" : "Credits line number " + std::to_string(i));
    const std::string text = kit_credits_table_text(credits);
    parse_state p;
    parse_init(&p);
    parse_open_copy(&p, text.c_str());
    menu_credits_read(&p, 0, 448, Gr_font_hud);
    // The parser is finished with before the loop; the frames work from what was read into
    // Credits.
    parse_close(&p);
    parse_destroy(&p);
    // The longest line has 23 characters, so a text that stopped for lack of room ends well within
    // 40 of the limit. A larger gap means that the reading ended early.
    if (Credits.counted < CREDITS_TEXT_MAX - 40) return state.SkipWithError("the text is not full");
    // The entries after the three named states are zero. The 2 passed to gamestate_restore is the
    // index of GS_CREDITS, the last of the three.
    const int32_t stack[GAMESTATE_MAX_DEPTH] = {GS_MAIN_MENU, GS_EXTRAS, GS_CREDITS};
    const uint16_t params[GAMESTATE_COUNT] = {};
    gamestate_restore(stack, params, 2);
    menu_credits_enter(GS_EXTRAS);
    // Phase, alpha and fade are set after entering, so the timed frames show the text fully
    // visible and not its fade in.
    Credits.phase = 1;
    Credits.alpha = 1;
    Credits.fading_in = false;
    for (auto _ : state) menu_credits_frame(0);
    state.counters["counted"] = Credits.counted;
}
BENCHMARK(BM_CreditsFrameOfAFullText);

}  // namespace
