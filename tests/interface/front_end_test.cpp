// The front-end flow on a hand-driven frame time, recorded 2D draws and fake popups: the main
// menu's phases, entries by previous state, input and choices, the backdrop's cycle and geometry,
// the character walk, the return from a failed level, the loading screen's choices, texts and
// fades, the game-over and demo screens, and the endgame texts.
#include "audio_input/input_test_support.h"
#include "core/console.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "core/timer.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "graphics/gr_screen.h"
#include "interface/screens/endgame.h"
#include "interface/screens/front_end_levels.h"
#include "interface/screens/game_over.h"
#include "interface/screens/loading_screen.h"
#include "interface/screens/main_menu.h"
#include "core/save_storage.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/profile.h"

#include "tools/kit/byte_writer.h"
#include "tools/kit/plr_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- fake popups: what was opened, with its callbacks, so a test answers it

struct opened_popup {
    std::string title, text;
    // The answers in the order they are shown: Yes and No, or the left and right button. A plain
    // message fills just the first, with its done callback.
    popup_callback first = nullptr, second = nullptr;
    std::string buttons[2];
    int32_t options = -1, focus = -1;
};
std::vector<opened_popup> Opened;
bool Popup_open;
int Closes;

// Filled by position, so the order must match the members of front_end_popup_calls. Three
// functions record an opened popup, the others count the closes, answer from Popup_open and do
// nothing.
const front_end_popup_calls FAKE_POPUPS = {
    [](const char* title, const char* text, popup_callback done, int32_t, int32_t options) {
        // A message has no second answer and no choice of focus, so null and 0 are recorded.
        Opened.push_back({title, text, done, nullptr, {}, options, 0});
    },
    [](const char* title, const char* text, popup_callback yes, popup_callback no, int32_t, int32_t options,
       int32_t focus) { Opened.push_back({title, text, yes, no, {}, options, focus}); },
    [](const char* title, const char* text, const char* const buttons[2], const popup_callback callbacks[2], int32_t,
       int32_t options, int32_t focus) {
        Opened.push_back({title, text, callbacks[0], callbacks[1], {buttons[0], buttons[1]}, options, focus});
    },
    [] { ++Closes; },
    [](int32_t) { return Popup_open; },
    [] {},
};

// Every 2D bitmap and rectangle the screens draw.
struct drawn {
    // The bitmap, its place and size on the screen, then the part of the picture it is taken from.
    int32_t bm, x, y, w, h, sx, sy, sw, sh;
    color colour;
};
std::vector<drawn> Drawn;
// Records bitmaps together with the colour set at that moment, since the colour is not an argument
// of the call. The two polygon functions draw nothing and leave no record.
const gr_screen_bodies RECORD = {
    [](int32_t bm, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy, int32_t sw, int32_t sh, bool,
       bool, gr_mode) { Drawn.push_back({bm, x, y, w, h, sx, sy, sw, sh, gr_screen.current_color}); },
    [](int32_t, gr_vertex**, uint32_t, gr_mode) {},
    [](const gr_vertex*, const gr_vertex*, gr_mode) {},
};

// The front-end screens on a fixed screen size with recorded draws and popups. Menu and backdrop
// state are globals, so SetUp clears them and a test starts from a known phase.
class front_end_fixture : public input_test::fixture {
protected:
    int32_t saved_w = 0, saved_h = 0;
    float saved_frametime = 0;
    levels_table saved_levels;
    void SetUp() override
    {
        input_test::fixture::SetUp();
        saved_w = gr_screen.width, saved_h = gr_screen.height;
        // The backdrop and endgame tests expect numbers that follow from this screen size.
        gr_screen.width = 640, gr_screen.height = 480;
        gr_set_2d_area(512, 448);
        saved_frametime = Frametime;
        saved_levels = Levels_list;
        Gr_screen_bodies = RECORD;
        Front_end_popups = FAKE_POPUPS;
        Opened.clear();
        Drawn.clear();
        Popup_open = false;
        Closes = 0;
        gamestate_cancel_pending();
        Menu_main = {};
        // Switched off so that the menu does not begin by restoring the last used profile; the
        // restore tests switch it on themselves.
        Menu_main.restore_pending = false;
        Menu_backdrop = {};
        menu_main_make_buttons();
        menu_reset_input();
        // No profile name, which makes some menu choices ask first. Tests that want to go straight
        // on set a name.
        Profile_slots[0].name[0] = '\0';
    }
    void TearDown() override
    {
        // Dropped before the rest is put back, so that no later test sees a state requested here.
        gamestate_cancel_pending();
        if (gameplay_is_paused()) gameplay_unpause(true);  // the return to the menu pauses the game
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        front_end_popups_reset();
        Levels_list = saved_levels;
        Frametime = saved_frametime;
        gr_screen.width = saved_w, gr_screen.height = saved_h;
        input_test::fixture::TearDown();
    }
    // Runs menu frames of dt seconds until the phase is reached; the seconds taken, -1 if never.
    float frames_until_phase(int32_t phase, float dt)
    {
        Frametime = dt;
        for (int i = 0; i < 1000; ++i) {
            // The phase is tested before a frame is run, so the result counts exactly the frames
            // it took, and is 0 when the phase is already reached. The limit of 1000 keeps a stuck
            // menu from hanging the test.
            if (Menu_main.phase == phase) return static_cast<float>(i) * dt;
            menu_main_frame(0);
        }
        return -1;
    }
};

// ---- main menu

using MainMenu = front_end_fixture;

TEST_F(MainMenu, AFreshEntryOpensTheLetterboxThenSlidesLogoAndButtonsInToTheActivePhase)
{
    Menu_main.phase = 3;
    // A step that divides the lengths exactly: phase 3 takes its one frame, then 0.5 s of letterbox,
    // 0.25 s of logo and 0.25 s of buttons.
    const float taken = frames_until_phase(8, 0.0625f);
    // At 0.0625 s a frame these are 1 + 8 + 4 + 4 = 17 frames, and 17 * 0.0625 = 1.0625. The step
    // is a power of two, so no rounding adds a frame.
    EXPECT_FLOAT_EQ(taken, 1.0625f);
    // Reaching phase 8 started the 900 ms fade-in.
    EXPECT_LT(menu_fade_alpha(), 0.2f);
    // Ten frames of 0.1 s make one second, longer than the fade-in.
    Frametime = 0.1f;
    for (int i = 0; i < 10; ++i) menu_main_frame(0);
    EXPECT_EQ(Menu_main.phase, 8);  // the active phase waits for a choice
    EXPECT_FLOAT_EQ(menu_fade_alpha(), 1.0f);
}

TEST_F(MainMenu, TheLetterboxClosingFollowsThePhase4TimerAndPhase5PassesAtOnce)
{
    Menu_main.phase = 4;
    Frametime = 0.25f;
    menu_main_frame(0);
    EXPECT_EQ(Menu_main.phase, 4);
    // One frame of 0.25 s leaves 0.5 and the next one ends the phase, so the timer holds a share
    // of half a second and not seconds.
    EXPECT_NEAR(Menu_main.timers[4], 0.5f, 1e-5);
    menu_main_frame(0);
    // Phase 4 ended and 5 became 6 in the same frame.
    EXPECT_EQ(Menu_main.phase, 6);
}

TEST_F(MainMenu, EntriesByPreviousState)
{
    // Screens of the front end return to phase 6, behind the letterbox. The game and a movie start
    // at phase 3 with the whole opening, and the start-up with a restore pending begins at phase
    // 0.
    struct row {
        int previous;
        bool restore_pending;
        int32_t phase_after;
    } rows[] = {
        {GS_OPTIONS, false, 6},    {GS_BOT_MATCH, false, 6}, {GS_GAME_STATS, false, 6}, {GS_CREDITS, false, 6},
        {GS_PROFILES, false, 6},   {GS_LEVEL_SELECT, false, 6}, {GS_EXTRAS, false, 6},
        {GS_INIT, true, 0},        {GS_IN_GAME, false, 3},   {GS_MOVIE, false, 3},
        {GS_CONTROLLER_LOST, false, 9},  // nothing changes
    };
    for (const row& r : rows) {
        Menu_main = {};
        // Phase 9 and selection 3 stand for what was there before, so that a row shows whether the
        // entry changed them.
        Menu_main.phase = 9;
        Menu_main.restore_pending = r.restore_pending;
        Menu_main.selection = 3;
        // Asks for the first button again, though a return from another front-end screen keeps the
        // selection.
        Menu_main.reset_selection = r.previous == GS_BOT_MATCH;
        gamestate_cancel_pending();
        menu_main_enter(r.previous);
        EXPECT_EQ(Menu_main.phase, r.phase_after) << r.previous;
        // The selection goes back to 0 in the longer openings and where reset_selection asked for
        // it; otherwise 3 is kept.
        const int expected_selection =
            r.previous == GS_BOT_MATCH || r.phase_after == 0 || r.phase_after == 3 ? 0 : 3;
        EXPECT_EQ(Menu_main.selection, expected_selection) << r.previous;
        // The return from the controller screen arms no timer, so the row is left out here.
        if (r.previous != GS_CONTROLLER_LOST) {
            EXPECT_FLOAT_EQ(Menu_main.timers[6], 1.0f) << r.previous;
        }
    }
}

TEST_F(MainMenu, FromTheStartUpPromptTheDeferredStateIsPushedUnlessItWasRefused)
{
    Profile_startup = {};
    // The state the player chose before the prompt came in between. Returning from the prompt
    // pushes it now.
    Menu_main.deferred_state = GS_LEVEL_SELECT;
    Menu_main.phase = 10;
    menu_main_enter(GS_PROFILE_PROMPT);
    EXPECT_EQ(gamestate_pending(), GS_LEVEL_SELECT);
    // The menu has already slid out and stays in phase 10 while the deferred state is pushed over
    // it.
    EXPECT_EQ(Menu_main.phase, 10);

    gamestate_cancel_pending();
    // With the prompt declined the deferred state is dropped and nothing becomes pending.
    Profile_startup.declined = true;
    menu_main_enter(GS_PROFILE_PROMPT);
    EXPECT_EQ(gamestate_pending(), 0);
    EXPECT_EQ(Menu_main.phase, 3);  // entered as from outside the front end
    // The fixture does not reset this global, so the test does.
    Profile_startup = {};
}

// Carries a choice through the slide-out to its request.
int carried_out(int32_t choice)
{
    gamestate_cancel_pending();
    // The first call takes the choice. When it opens a popup instead, the phase does not become 9
    // and -1 is returned.
    menu_main_prompts(choice);
    if (Menu_main.phase != 9) return -1;
    // Phase 10 is set by hand to skip the slide-out. The second call, with no new choice, then
    // requests the state of the remembered one.
    Menu_main.phase = 10;
    menu_main_prompts(MENU_CHOICE_NONE);
    return gamestate_pending();
}

TEST_F(MainMenu, ChoicesLeadToTheirStatesAndThroughThePromptWhileItIsArmed)
{
    // With a named profile no question is asked, so a choice goes straight to its request.
    std::snprintf(Profile_slots[0].name, sizeof Profile_slots[0].name, "%s", "ROBIN");
    struct row {
        int32_t choice;
        int state;
        bool through_prompt;
    } rows[] = {
        {MENU_CHOICE_NEW_GAME, GS_LEVEL_SELECT, true}, {MENU_CHOICE_MULTIPLAYER, GS_BOT_MATCH, false},
        {MENU_CHOICE_PROFILES, GS_PROFILES, true},     {MENU_CHOICE_OPTIONS, GS_OPTIONS, true},
        {MENU_CHOICE_EXTRAS, GS_EXTRAS, true},
    };
    for (bool armed : {false, true})
        for (const row& r : rows) {
            Menu_main.phase = 8;
            // Armed anew for each row, because going through the prompt disarms it.
            Menu_main.prompt_armed = armed;
            // Switched on before each choice to show that starting a new game turns it off.
            Framerate_display = true;
            const int requested = carried_out(r.choice);
            const bool deferred = armed && r.through_prompt;
            EXPECT_EQ(requested, deferred ? GS_PROFILE_PROMPT : r.state) << r.choice << " armed " << armed;
            // The prompt is requested in place of the chosen state, which is kept for the entry
            // from GS_PROFILE_PROMPT.
            if (deferred) {
                EXPECT_EQ(Menu_main.deferred_state, r.state) << r.choice;
            }
            if (r.choice == MENU_CHOICE_NEW_GAME) {
                EXPECT_FALSE(Framerate_display);
            }
        }
    EXPECT_TRUE(Opened.empty());
    EXPECT_FALSE(Menu_main.prompt_armed);

    // A choice of -1 does nothing.
    Menu_main.phase = 8;
    menu_main_prompts(MENU_CHOICE_NONE);
    EXPECT_EQ(Menu_main.phase, 8);
}

TEST_F(MainMenu, QuitAndAnUnnamedProfileAskFirstAndNoDoesNothing)
{
    Menu_main.phase = 8;
    menu_main_prompts(MENU_CHOICE_QUIT);
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Opened[0].title, "QUIT");
    EXPECT_EQ(Opened[0].text, "Are you sure you want to exit Zanquore\xB7 II?");
    EXPECT_EQ(Opened[0].options, 10);
    EXPECT_EQ(Opened[0].focus, 1);  // No is focused
    // No has no callback: closing the popup is all it does, and the menu stays in phase 8.
    EXPECT_EQ(Opened[0].second, nullptr);
    EXPECT_EQ(Menu_main.phase, 8);
    // Yes starts the same slide-out as a choice that needs no question.
    Opened[0].first();  // Yes
    EXPECT_EQ(Menu_main.phase, 9);
    Menu_main.phase = 10;
    menu_main_prompts(MENU_CHOICE_NONE);
    EXPECT_EQ(gamestate_pending(), GS_QUIT);

    // SetUp left the profile unnamed, so both choices warn first, with a text that names what
    // cannot be saved.
    for (int32_t choice : {MENU_CHOICE_NEW_GAME, MENU_CHOICE_OPTIONS}) {
        Opened.clear();
        Menu_main.phase = 8;
        menu_main_prompts(choice);
        ASSERT_EQ(Opened.size(), 1u);
        EXPECT_EQ(Opened[0].title, "PROFILE");
        EXPECT_NE(Opened[0].text.find(choice == MENU_CHOICE_NEW_GAME ? "save game progress" : "save game options"),
                  std::string::npos);
        EXPECT_EQ(Opened[0].options, 2);
        EXPECT_EQ(Menu_main.phase, 8);
        Opened[0].first();
        EXPECT_EQ(Menu_main.phase, 9);
        // The choice is remembered when the answer is given, since it is carried out later, after
        // the slide-out.
        EXPECT_EQ(Menu_main.choice, choice);
    }
}

TEST_F(MainMenu, BackAlwaysQuitsKeysWalkTheButtonsAndAnOpenPopupTakesTheInput)
{
    Menu_main.phase = 8;
    // A selection other than Quit, to show that Escape does not depend on it.
    Menu_main.selection = 2;
    keys({{SDL_SCANCODE_ESCAPE, true}});
    EXPECT_EQ(menu_main_input(CTRL_ANY), MENU_CHOICE_QUIT);
    keys({{SDL_SCANCODE_ESCAPE, false}});

    Menu_main.selection = 0;
    keys({{SDL_SCANCODE_UP, true}});
    EXPECT_EQ(menu_main_input(CTRL_ANY), MENU_CHOICE_NONE);
    EXPECT_EQ(Menu_main.selection, 5);  // wraps to the last
    keys({{SDL_SCANCODE_UP, false}});
    // The selection is on 5, the last button. Down wraps to 0, finds it disabled and goes on to 1.
    Menu_main_buttons[0].disabled = 1;
    keys({{SDL_SCANCODE_DOWN, true}});
    menu_main_input(CTRL_ANY);
    EXPECT_EQ(Menu_main.selection, 1);  // past the disabled first button
    keys({{SDL_SCANCODE_DOWN, false}});

    keys({{SDL_SCANCODE_RETURN, true}});
    // Accepting returns the number of the selected button, which is the menu choice.
    EXPECT_EQ(menu_main_input(CTRL_ANY), 1);
    keys({{SDL_SCANCODE_RETURN, false}});

    // With a popup open the same Escape that gave Quit above is left to the popup.
    Popup_open = true;
    keys({{SDL_SCANCODE_ESCAPE, true}});
    EXPECT_EQ(menu_main_input(CTRL_ANY), MENU_CHOICE_NONE);
    keys({{SDL_SCANCODE_ESCAPE, false}});
    Popup_open = false;

    // Outside phase 8 nothing is read.
    Menu_main.phase = 7;
    // A full timer and a very short frame keep the menu in phase 7. If Escape were read there, the
    // quit question would be opened.
    Menu_main.timers[7] = 1;
    Frametime = 0.001f;
    keys({{SDL_SCANCODE_ESCAPE, true}});
    menu_main_frame(0);
    EXPECT_TRUE(Opened.empty());
    keys({{SDL_SCANCODE_ESCAPE, false}});
}

TEST_F(MainMenu, TheNineCameraAndLightVariablesTakeTheirValuesFromTheConsole)
{
    EXPECT_FLOAT_EQ(Mainmenu_cam_fov, 30.0f);
    EXPECT_FLOAT_EQ(Mainmenu_cam_pos.z, 6.5f);
    EXPECT_FLOAT_EQ(Mainmenu_render_pos.x, 0.4f);
    EXPECT_EQ(Mainmenu_light_2_color.r, 128);
    // Kept to be put back at the end, because the console writes to globals that the fixture does
    // not save.
    const vector3 pos = Mainmenu_render_pos;
    const color light = Mainmenu_light_1_color;
    // The words after the name fill the components in order; 0 means that the command was
    // accepted.
    ASSERT_EQ(console_execute("Mainmenu_render_pos 1 2 3"), 0);
    ASSERT_EQ(console_execute("Mainmenu_light_1_color 10 20 30 40"), 0);
    ASSERT_EQ(console_execute("Mainmenu_cam_fov 45"), 0);
    EXPECT_FLOAT_EQ(Mainmenu_render_pos.y, 2.0f);
    EXPECT_EQ(Mainmenu_light_1_color.b, 30);
    EXPECT_EQ(Mainmenu_light_1_color.a, 40);
    EXPECT_FLOAT_EQ(Mainmenu_cam_fov, 45.0f);
    Mainmenu_render_pos = pos;
    Mainmenu_light_1_color = light;
    Mainmenu_cam_fov = 30.0f;
}

TEST_F(MainMenu, ALogoSlidesFromCentreToJustOffTheLeftEdge)
{
    // On the 512 wide area the centred logo starts at (512 - 256) / 2 = 128. When it is fully out,
    // x is minus its width.
    EXPECT_EQ(menu_main_logo_x(256, 0.0f), 128);
    EXPECT_EQ(menu_main_logo_x(256, 1.0f), -256);
    EXPECT_EQ(menu_main_logo_x(100, 0.5f), 206 - 153);  // (206 + 100) / 2 truncated
}

TEST_F(MainMenu, TheCharacterWalkStartsAfterTheProfilesIndexSkipsLockedAndWraps)
{
    levels_table& l = Levels_list;
    l = {};
    l.menu_char_count = 4;
    const unlock_rule open{0, -1, -1}, never{-1, 0, -1};
    // Records 1 and 2 are locked, 0 and 3 are open.
    for (int i = 0; i < 4; ++i) l.menu_chars[i].display.unlock = i == 1 || i == 2 ? never : open;
    Profile_slots[0].menu_byte = 0;
    // The search starts behind record 0, passes 1 and 2 and takes 3. The profile remembers it, so
    // the next call goes on from there.
    menu_main_next_character();
    EXPECT_EQ(Profile_slots[0].menu_byte, 3);
    EXPECT_EQ(Menu_main_chars[1].record, 3);
    menu_main_next_character();
    EXPECT_EQ(Profile_slots[0].menu_byte, 0);  // wrapped past the end
    // A fresh profile with nothing unlocked ends on record 0 rather than walking for ever.
    l.menu_chars[0].display.unlock = l.menu_chars[3].display.unlock = never;
    // The value before any character was shown. The search would begin at record 0.
    Profile_slots[0].menu_byte = -1;
    menu_main_next_character();
    EXPECT_EQ(Profile_slots[0].menu_byte, 0);
    menu_main_unload_characters();
    EXPECT_EQ(Menu_main_chars[1].record, -1);
}

TEST_F(MainMenu, GoingBackToTheMenuShowsTheMessageOrTheBuiltInTextNextFrame)
{
    const std::string long_message(300, 'x');
    // An ordinary message, none at all, and one of 300 characters that does not fit.
    for (const char* message : {"Player init fail: start outside world", static_cast<const char*>(nullptr),
                                long_message.c_str()}) {
        Opened.clear();
        gamestate_cancel_pending();
        // A level load is left pending, as when loading fails half way, so the return has to
        // replace it.
        gamestate_set(GS_LEVEL_LOAD, false);
        menu_go_to_main(message);
        EXPECT_EQ(gamestate_pending(), GS_MAIN_MENU);  // forced over the pending load
        Menu_main.phase = 8;
        Frametime = 0.01f;
        menu_main_frame(0);
        ASSERT_EQ(Opened.size(), 1u);
        EXPECT_EQ(Opened[0].title, "ERROR");
        // A null message gives the built-in text; a long one is cut to 127 characters.
        const std::string expected = !message ? "Failed to load game." : std::string(message).substr(0, 127);
        EXPECT_EQ(Opened[0].text, expected);
        menu_main_frame(0);
        EXPECT_EQ(Opened.size(), 1u);  // shown once
    }
}

TEST_F(MainMenu, TheRestoreWithoutALastUsedFileLeavesTheNoFileFlagAndGoesOn)
{
    Menu_main.restore_pending = true;
    Menu_main.phase = 0;
    // One frame is enough: without a last used file there is nothing to wait for.
    menu_main_frame(0);
    EXPECT_TRUE(Menu_main.no_file);
    EXPECT_FALSE(Menu_main.restore_pending);
    EXPECT_EQ(Menu_main.phase, 3);
    EXPECT_TRUE(Drawn.empty());  // nothing is drawn while restoring
}

// ---- restoring the last used profile

class MenuRestore : public front_end_fixture {
protected:
    // Runs the restore's frames until the menu goes on (at most a few frames).
    void restore()
    {
        Menu_main.restore_pending = true;
        Menu_main.phase = 0;
        // The limit stops the loop when a restore does not finish; the check below then fails
        // instead of the test hanging.
        for (int i = 0; i < 10 && Menu_main.restore_pending; ++i) menu_main_frame(0);
        EXPECT_FALSE(Menu_main.restore_pending);
        EXPECT_EQ(Menu_main.phase, 3);
    }
    void write_profile(const char* name)
    {
        kit_plr_options options;
        options.name = name;
        const std::string dir = folder + "/profiles";
        // The result is not looked at, because the folder may exist already. If it could not be
        // made, writing the file below fails.
        mkdir(dir.c_str(), 0755);
        ASSERT_TRUE(kit_write_file(dir + "/" + name + ".plr", kit_plr_file(options)));
    }
};

TEST_F(MenuRestore, FailuresLeaveTheirFlagsForTheStartUpPrompt)
{
    // Three ways to fail: no device, a device other than the hard disk, and a profile without a
    // file.
    struct row {
        const char16_t* device;
        const char16_t* profile;
    } rows[] = {{u"", u"robin"}, {u"MEMORY CARD", u"robin"}, {u"HARD DISK", u"nobody"}};
    // The file for robin exists, so the first two rows can fail only through their device.
    write_profile("robin");
    for (const row& r : rows) {
        ASSERT_TRUE(profile_last_used_write(r.device, r.profile));
        Profile_slots[0].name[0] = '\0';
        restore();
        EXPECT_TRUE(Menu_main.restore_failed);
        EXPECT_FALSE(Menu_main.no_file);
        EXPECT_TRUE(Menu_main.prompt_armed);  // the prompt will say the profile could not be loaded
        EXPECT_STREQ(Profile_slots[0].name, "");
        // Disarmed so that the next row has to arm the prompt itself.
        Menu_main.prompt_armed = false;
    }
    Profile_startup = {};
}

TEST_F(MenuRestore, TheLastUsedProfileIsAssignedToTheFirstLocalPlayer)
{
    write_profile("robin");
    ASSERT_TRUE(profile_last_used_write(u"HARD DISK", u"robin"));
    restore();
    EXPECT_FALSE(Menu_main.restore_failed);
    EXPECT_FALSE(Menu_main.profile_invalid);
    EXPECT_FALSE(Menu_main.prompt_armed);
    EXPECT_STREQ(Profile_slots[0].name, "robin");
    EXPECT_EQ(Profile_slots[0].magic, PROFILE_MAGIC);
    // Where a later save of the options goes: the hard disk, not the device's index.
    EXPECT_EQ(Profile_current_location, SAVELOC_HARD_DISK);
    // The restore runs once a run: the next entry goes straight to the music and the letterbox.
    menu_main_enter(GS_IN_GAME);
    EXPECT_EQ(Menu_main.phase, 3);
}

// ---- backdrop

class Backdrop : public front_end_fixture {
protected:
    void SetUp() override
    {
        front_end_fixture::SetUp();
        Menu_backdrop.horizontal.count = 3;
        Menu_backdrop.vertical.count = 1;
        // Made-up numbers in place of loaded pictures: 7000 to 7002 for the horizontal layer and
        // 7100 for the vertical one. A test recognises the layer of a recorded draw by them.
        for (int i = 0; i < 3; ++i) Menu_backdrop.horizontal.bitmaps[i] = 7000 + i;
        Menu_backdrop.vertical.bitmaps[0] = 7100;
        Menu_backdrop.horizontal.current = 0;
        Menu_backdrop.vertical.current = 0;
    }
};

TEST_F(Backdrop, EachNineSecondCycleGivesTheFadedOutLayerANewPictureAndPan)
{
    Frametime = 0.05f;
    menu_draw_backdrop(0);  // the first frame starts a cycle: the horizontal layer
    EXPECT_TRUE(Menu_backdrop.horizontal_on_top);
    // The frame that starts a cycle takes nothing off the fade yet.
    EXPECT_FLOAT_EQ(Menu_backdrop.fade_ms, 6000.0f);
    // With three pictures to choose from, the one shown last is not taken again.
    EXPECT_NE(Menu_backdrop.horizontal.current, 0);
    EXPECT_FLOAT_EQ(Menu_backdrop.horizontal.pan_ms, 15500.0f);
    int last = Menu_backdrop.horizontal.current;
    int frames = 0;
    while (Menu_backdrop.horizontal_on_top && frames < 1000) {
        menu_draw_backdrop(0);
        ++frames;
    }
    // Nine seconds are 180 frames; the tolerance allows one frame more or less.
    EXPECT_NEAR(frames * 0.05f, 9.0f, 0.051f);
    // The vertical layer's turn: its single picture is chosen again.
    EXPECT_EQ(Menu_backdrop.vertical.current, 0);
    EXPECT_EQ(Menu_backdrop.horizontal.current, last);
    // Six more turns of the horizontal layer, each compared with the picture of the turn before.
    for (int cycle = 0; cycle < 6; ++cycle) {
        while (!Menu_backdrop.horizontal_on_top) menu_draw_backdrop(0);
        EXPECT_NE(Menu_backdrop.horizontal.current, last) << cycle;
        last = Menu_backdrop.horizontal.current;
        while (Menu_backdrop.horizontal_on_top) menu_draw_backdrop(0);
    }
}

TEST_F(Backdrop, GeometryAndLetterboxAtClosingZeroAndOne)
{
    Menu_backdrop.fade_ms = 6000;  // no new cycle this frame
    // A full pan time is the start of the movement, half of it the middle.
    Menu_backdrop.horizontal.pan_ms = MENU_BACKDROP_PAN_MS;
    Menu_backdrop.vertical.pan_ms = MENU_BACKDROP_PAN_MS / 2;
    Menu_backdrop.horizontal_on_top = false;
    // At closing 0 the bars have their normal height: 70 * 480 / 448 = 75.
    const menu_backdrop_geometry g0 = menu_backdrop_layout(640, 480, 256, 256, 0);
    EXPECT_EQ(g0.bar_h, 75);  // 70 of 448 on a 480-high screen
    // The offset is 640 / 1024 = 0.625, which the cast truncates to 0.
    EXPECT_EQ(g0.h_x, -static_cast<int32_t>(0 * 1.0f + 640.0f / 1024));
    EXPECT_EQ(g0.h_w, 640);
    EXPECT_EQ(g0.h_y, 75);
    // What the two bars leave of the screen: 480 - 2 * 75 = 330.
    EXPECT_EQ(g0.h_h, 330);
    EXPECT_EQ(g0.v_src_y, 16);  // ((512 - 448) * 0.5 + 0.5) / 2
    // The vertical layer has just come on top with its whole fade ahead: it is still transparent,
    // and the horizontal one shows in full.
    EXPECT_EQ(g0.h_alpha, 255);
    EXPECT_EQ(g0.v_alpha, 0);
    const menu_backdrop_geometry g1 = menu_backdrop_layout(640, 480, 256, 256, 1);
    EXPECT_EQ(g1.bar_h, 240);  // half the screen each: closed
    // With a wider picture there is room to pan. At the start it stands at 0 when reversed and at
    // -512 when not.
    Menu_backdrop.horizontal.reversed = true;
    EXPECT_EQ(menu_backdrop_layout(640, 480, 512, 256, 0).h_x, 0);
    Menu_backdrop.horizontal.reversed = false;
    EXPECT_EQ(menu_backdrop_layout(640, 480, 512, 256, 0).h_x, -512);

}

TEST_F(Backdrop, AnEmptyListLeavesItsLayerUndrawn)
{
    Menu_backdrop.horizontal.count = 0;
    Menu_backdrop.horizontal.current = -1;
    Frametime = 0.05f;
    // 400 frames are 20 s, more than two cycles, so the empty layer's turn comes round again.
    for (int i = 0; i < 400; ++i) menu_draw_backdrop(0);
    EXPECT_EQ(Menu_backdrop.horizontal.current, -1);
    // Dividing by 100 gives 70 for the pictures of the horizontal layer.
    for (const drawn& d : Drawn) EXPECT_NE(d.bm / 100, 70) << d.bm;
}

// ---- loading screen

using LoadingScreen = front_end_fixture;

TEST_F(LoadingScreen, AutosaveTextsNameTheHardDiskAndTheProfile)
{
    Loading_screen = {};
    // The texts take the place and the profile name from these two fields; codes 2, 3, 5 and 6 use
    // them.
    std::snprintf(Loading_screen.location_name, sizeof Loading_screen.location_name, "%s", "hard disk");
    std::snprintf(Profile_slots[0].name, sizeof Profile_slots[0].name, "%s", "ROBIN");
    const std::pair<int, const char*> rows[] = {
        {1, "Saving game."},
        {2, "Memory unit not found in hard disk.  Skipping autosave."},
        {3, "Memory unit in hard disk is not properly setup for Zanquore\xB7 II.  Skipping autosave."},
        {4, "Autosaving failed."},
        {5, "Memory unit in hard disk does not contain the profile ROBIN.  Autosave failed."},
        {6, "Memory unit in hard disk contains a different profile with the name ROBIN.  Autosave failed."},
        {0, ""},
        {7, ""},
    };
    for (const auto& [code, text] : rows) {
        char out[256];
        loading_autosave_text(code, out, sizeof out);
        EXPECT_STREQ(out, text) << code;
    }
    menu_show_autosave_result(4);
    EXPECT_EQ(Loading_screen.autosave_code, 4);
    // A code outside the known results is stored as -1.
    menu_show_autosave_result(9);
    EXPECT_EQ(Loading_screen.autosave_code, -1);
}

TEST_F(LoadingScreen, TheStarsTurnOnceEvery75And120Redraws)
{
    float star = 0, stars = 0;
    loading_star_angles(1, &star, &stars);
    // One redraw turns the single star by 1/75 of a circle and the others by 1/120.
    EXPECT_NEAR(star, 6.2831853f / 75, 1e-5);
    EXPECT_NEAR(stars, 6.2831853f / 120, 1e-5);
    loading_star_angles(75, &star, &stars);
    // After a full turn the angle is back at 0 and not at 2 pi.
    EXPECT_NEAR(star, 0.0f, 1e-5);
    loading_star_angles(120, &star, &stars);
    EXPECT_NEAR(stars, 0.0f, 1e-5);
}

TEST_F(LoadingScreen, PictureChoicesNeverRepeatAndAListWithoutNamesChoosesNone)
{
    levels_table& l = Levels_list;
    l = {};
    l.menu_char_count = 2;
    // Two of the six slots have a name: slot 0 of record 0 and slot 2 of record 1. As record * 3 +
    // slot they are pictures 0 and 5.
    std::snprintf(l.menu_chars[0].loading_bg[0], 23, "%s", "a.tga");
    std::snprintf(l.menu_chars[1].loading_bg[2], 23, "%s", "b.tga");
    int32_t c = -1, p = -1, last = -1;
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(loading_choose_picture(last, &c, &p));
        // With two named pictures and no repeat, the choices alternate between 0 and 5.
        EXPECT_NE(c * 3 + p, last);
        EXPECT_TRUE((c == 0 && p == 0) || (c == 1 && p == 2)) << c << " " << p;
        last = c * 3 + p;
    }
    // One named picture is taken again and again, though it was the last.
    l.menu_chars[1].loading_bg[2][0] = '\0';
    ASSERT_TRUE(loading_choose_picture(0, &c, &p));
    EXPECT_EQ(c * 3 + p, 0);
    // Now no slot has a name, and the function reports that instead of searching on.
    l.menu_chars[0].loading_bg[0][0] = '\0';
    EXPECT_FALSE(loading_choose_picture(0, &c, &p));
}

TEST_F(LoadingScreen, ThirtyRedrawsFadeInAndThirtyOutAndTheLegalScreenStepsNothing)
{
    // The fixture does not save these calls, so the test puts them back itself.
    const loading_screen_calls saved = Loading_screen_calls;
    Loading_screen = {};
    Loading_screen.active = Loading_screen.fading_in = true;
    Loading_screen_calls = {};
    // A redraw moves the fade by 1/30. After 29 it is still running, and the 30th ends it with
    // alpha at exactly 1.
    for (int i = 0; i < 29; ++i) menu_draw_loading();
    EXPECT_TRUE(Loading_screen.fading_in);
    menu_draw_loading();
    EXPECT_FALSE(Loading_screen.fading_in);
    EXPECT_FLOAT_EQ(Loading_screen.alpha, 1.0f);
    Loading_screen.fading_out = true;
    for (int i = 0; i < 30; ++i) menu_draw_loading();
    EXPECT_FALSE(Loading_screen.fading_out);
    EXPECT_FLOAT_EQ(Loading_screen.alpha, 0.0f);
    // 30 redraws in and 30 out. The count must stay at 60 in the next part.
    EXPECT_EQ(Loading_screen.redraws, 60);
    // While the legal screen is up the callback only watches it: nothing is drawn or stepped.
    Loading_screen.fading_in = true;
    // The fade-in is running again, so a step would show as an alpha above 0.
    Loading_screen_calls.legal_screen_watch = [] { return true; };
    Drawn.clear();
    for (int i = 0; i < 5; ++i) menu_draw_loading();
    EXPECT_EQ(Loading_screen.redraws, 60);
    EXPECT_FLOAT_EQ(Loading_screen.alpha, 0.0f);
    EXPECT_TRUE(Drawn.empty());
    Loading_screen_calls = saved;
    Loading_screen = {};
}

TEST_F(LoadingScreen, TheRecordedAmbientIsKept)
{
    loading_record_ambient(0.1f, 0.2f, 0.3f);
    EXPECT_FLOAT_EQ(Loading_screen.ambient[0], 0.1f);
    EXPECT_FLOAT_EQ(Loading_screen.ambient[2], 0.3f);
}

// ---- game over and demo

using GameOver = front_end_fixture;

TEST_F(GameOver, RestartOrMainMenuAfterAConfirmationWhoseNoBringsThePopupBack)
{
    menu_game_over_enter(GS_IN_GAME);
    // Entering closes what is open and then shows the game-over popup, which the test answers
    // through the recorded callbacks.
    ASSERT_EQ(Opened.size(), 1u);
    EXPECT_EQ(Closes, 1);  // an open popup is closed first
    EXPECT_EQ(Opened[0].title, "GAME OVER");
    EXPECT_EQ(Opened[0].text, "You have died.");
    EXPECT_EQ(Opened[0].buttons[0], "Restart Level");
    EXPECT_EQ(Opened[0].buttons[1], "Main Menu");
    EXPECT_EQ(Opened[0].focus, 0);
    Opened[0].second();  // Main Menu
    ASSERT_EQ(Opened.size(), 2u);
    EXPECT_EQ(Opened[1].title, "MAIN MENU");
    EXPECT_EQ(Opened[1].text, "Are you sure you want to return to the main menu?");
    // The focus is on No, so a quick second press does not leave the game.
    EXPECT_EQ(Opened[1].focus, 1);
    Opened[1].second();  // No: the game-over popup again
    ASSERT_EQ(Opened.size(), 3u);
    EXPECT_EQ(Opened[2].title, "GAME OVER");
    // Up to here popups were opened and no state was requested.
    EXPECT_EQ(gamestate_pending(), 0);
    // The earlier record is still usable after the No, so both answers are tried on the same
    // popup.
    Opened[1].first();  // Yes
    EXPECT_EQ(gamestate_pending(), GS_LEAVE_GAME);
    gamestate_cancel_pending();
    Opened[2].first();  // Restart Level
    EXPECT_EQ(gamestate_pending(), GS_LEVEL_LOAD);
}

using DemoScreen = front_end_fixture;

TEST_F(DemoScreen, FadeInHoldAndFadeOutThenTheMainMenu)
{
    Menu_demo = {};
    Menu_demo.picture = 7200;
    Frametime = 0.05f;
    int frames = 0;
    // Runs until the screen itself asks for the main menu; 1000 frames, 50 s, is the limit.
    while (gamestate_pending() != GS_MAIN_MENU && frames < 1000) {
        menu_demo_frame(0);
        ++frames;
    }
    // 21 s are 420 frames; the tolerance covers two frames of rounding at the changes of phase.
    EXPECT_NEAR(frames * 0.05f, 21.0f, 0.11f);
    // The timers run from 1 down to 0. The fade-in gives 255 * (1 - 0.75) = 63.75, cut to 63, the
    // hold is at full and the fade-out gives 255 * 0.5, cut to 127.
    EXPECT_EQ(menu_demo_alpha(0, 0.75f), 63);
    EXPECT_EQ(menu_demo_alpha(1, 0.3f), 255);
    EXPECT_EQ(menu_demo_alpha(2, 0.5f), 127);
}

TEST_F(DemoScreen, AcceptInTheFadeInJumpsToTheFadeOutAndAPopupFreezesTheTimers)
{
    Menu_demo = {};
    Menu_demo.picture = 7200;
    Frametime = 0.1f;
    menu_demo_frame(0);
    EXPECT_EQ(Menu_demo.phase, 0);
    Popup_open = true;
    const float held = Menu_demo.timers[0];
    // Ten frames make a whole second, which would change the timer clearly if it ran.
    for (int i = 0; i < 10; ++i) menu_demo_frame(0);
    EXPECT_FLOAT_EQ(Menu_demo.timers[0], held);
    Popup_open = false;
    keys({{SDL_SCANCODE_RETURN, true}});
    menu_demo_frame(0);
    keys({{SDL_SCANCODE_RETURN, false}});
    // Accepting in phase 0 passes over the hold in phase 1.
    EXPECT_EQ(Menu_demo.phase, 2);
    EXPECT_EQ(menu_demo_alpha(2, Menu_demo.timers[2]), 255);  // the picture at full
    menu_demo_frame(0);
    // One frame of 0.1 s is a fifth of the fade: the timer is at 0.8, and 255 * 0.8 = 204.
    EXPECT_EQ(menu_demo_alpha(2, Menu_demo.timers[2]), 204);  // and fading out over 0.5 s
}

// ---- endgame

class EndgameText : public front_end_fixture {
protected:
    void read(const char* name, const std::string& table, int32_t width = 10000)
    {
        // The reader picks its entries by this name, so it is set first. The default width is
        // large enough that the lines of the tests are not broken.
        std::snprintf(Endgame.name, sizeof Endgame.name, "%s", name);
        endgame_read_text(table.c_str(), width, -1);
    }
};

// The first and third entries have the same name in different case. One starts its text on the
// marker's line and the other below it, and both spellings of the end mark occur.
const char* const TABLE =
    "$Name: \"missile\"\r\nEn: first line\r\nsecond line\r\n\r\n#end\r\nGr:\r\nerste\r\n#end\r\n"
    "$Name: \"other\"\r\nEn:\r\nnot this\r\n#END\r\n"
    "$Name: \"MISSILE\"\r\nEn:\r\nthird line\r\n#end\r\n";

TEST_F(EndgameText, EntriesOfOneNameJoinInTheCurrentLanguage)
{
    read("missile", TABLE);
    // The text begins right behind the language marker. In the third entry that is an empty rest
    // of a line, which gives the extra line break before "third line".
    EXPECT_STREQ(Endgame.text, "first line\nsecond line\n\n\nthird line\n");
    lang_set(1);
    read("Missile", "$Name: \"missile\"\r\nEn:\r\nenglish\r\n#end\r\nGr:\r\ndeutsch\r\n#end\r\n");
    // The language is a global, so it is set back as soon as the text has been read.
    lang_set(0);
    EXPECT_STREQ(Endgame.text, "\ndeutsch\n");
}

TEST_F(EndgameText, AMissingNameSaysSoAndALongTextIsCutAtAWholeLine)
{
    read("nobody", TABLE);
    EXPECT_STREQ(Endgame.text, "Missing endgame text for nobody\n");

    std::string big = "$Name: \"long\"\r\nEn:\r\n";
    const std::string line(99, 'a');  // 99 characters and one piece: 100 counted a line
    // 50 lines come to 5001 characters with the empty first one, more than the text holds.
    for (int i = 0; i < 50; ++i) big += line + "\r\n";
    big += "#end\r\n";
    read("long", big);
    // The empty first line counts 1; 40 lines of 100 fit in 4096, the 41st would not.
    EXPECT_EQ(Endgame.counted, 1 + 40 * 100);
    EXPECT_EQ(std::strlen(Endgame.text), 1u + 40u * 100u);
}

using EndgameDeathTest = front_end_fixture;

TEST_F(EndgameDeathTest, AMissingLanguageMarkerStopsTheProgram)
{
    // In this style the child process starts the test program again for the statement, which does
    // not depend on threads of the parent.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            std::snprintf(Endgame.name, sizeof Endgame.name, "%s", "x");
            endgame_read_text("$Name: \"x\"\r\nGr:\r\nnur deutsch\r\n#end\r\n", 1000, -1);
        },
        "endgame.tbl\\(4\\): \"En:\" expected for \"x\"");
}

using Endgame = front_end_fixture;

TEST_F(Endgame, CallCreditsEndsTheGameWithoutTheScreenAndOtherNamesShowIt)
{
    endgame_reset();
    // This name is handled apart: the game is left at once and the endgame screen is not
    // requested.
    endgame_run_script("Call_Credits");
    EXPECT_TRUE(endgame_is_set());
    EXPECT_EQ(gamestate_pending(), GS_LEAVE_GAME);
    gamestate_cancel_pending();
    endgame_reset();
    EXPECT_FALSE(endgame_is_set());
    endgame_run_script("missile");  // no main player here: straight to the screen
    EXPECT_EQ(gamestate_pending(), GS_ENDGAME);
    // The leading colons reach the global screen state, because the fixture alias of the same name
    // hides it in this namespace.
    EXPECT_STREQ(::Endgame.name, "missile");
    const std::string long_name(200, 'n');
    endgame_run_script(long_name.c_str());
    // A name of 200 characters is cut to 127.
    EXPECT_EQ(std::strlen(::Endgame.name), 127u);
}

TEST_F(Endgame, TheTextScrollsOffTheTopBeforeRestartingAndAcceptOrBackLeads)
{
    ::Endgame.text_h = 100;
    ::Endgame.scroll_y = 10;
    ::Endgame.fading_in = ::Endgame.leaving = false;
    std::snprintf(::Endgame.text, sizeof ::Endgame.text, "%s", "a\n");
    Frametime = 0.5f;  // 10 pixels a frame
    int frames = 0;
    // The position falls until the text restarts at the bottom, which is the first time it is
    // above 10 again.
    while (::Endgame.scroll_y <= 10 && frames < 100) {
        menu_endgame_frame(0);
        ++frames;
    }
    // From 10 down to -100 takes 11 frames of 10 pixels. At -100 the text is not yet past the top,
    // so the twelfth frame restarts it.
    EXPECT_EQ(frames, 12);  // down to -100, then below it: back at the screen's height
    EXPECT_FLOAT_EQ(::Endgame.scroll_y, 480.0f);
    // An overlay's flag holds the text and the input.
    menu_endgame_frame(1);
    // Half a second passed in that frame, and the position did not move.
    EXPECT_FLOAT_EQ(::Endgame.scroll_y, 480.0f);
    for (SDL_Scancode key : {SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE}) {
        // The request from the first key is dropped, so that the second key has to make its own.
        gamestate_cancel_pending();
        keys({{key, true}});
        menu_endgame_frame(0);
        keys({{key, false}});
        EXPECT_EQ(gamestate_pending(), GS_GAME_OVER) << key;
    }
}

} // namespace
