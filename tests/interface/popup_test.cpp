// The popup box on the real keyboard, mouse and menu-button layers with a hand-driven frame
// time: fades and the deferred callback, the option bits, the input of every kind, the text
// limits and the wrapping of the text.
#include "audio_input/input_test_support.h"
#include "core/save_storage.h"
#include "core/timer.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/front_end.h"
#include "interface/popup.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/profile.h"
#include "tests/graphics/bitmap_test_support.h"
#include "tools/kit/font_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Opens each kind of popup, feeds it key, wheel and mouse input frame by frame, and checks its
// focus, text, layout and answer. These counters record the answers by button, 0 to 2, so a wrong
// answer shows up in the wrong counter. PopupBox steps popup_process at 0.02 s a frame; a callback
// runs only when the fade-out has ended, which is why cases call closed() before they read the
// counters. PopupText loads a rasterised font and tests the line wrapping by itself.
int Calls[3];
void first() { ++Calls[0]; }
void second() { ++Calls[1]; }
void third() { ++Calls[2]; }
const popup_callback Three[3] = {first, second, third};

// A case starts with no popup up, cleared counters and a list of save locations made up by
// locations(), which stands in for saveloc_info so that the stats prompt finds as many as the case
// asks for. Counters are not cleared within a case, so later checks in a long case count on from
// earlier ones.
class PopupBox : public input_test::fixture {
protected:
    float saved_frametime = 0;
    int32_t saved_w = 0, saved_h = 0;
    // How many save locations the prompt finds (ids 255, then 1, 2, ...).
    static inline int32_t Locations = 1;
    static int32_t locations(int32_t capacity, saveloc_record* records, int32_t* count)
    {
        // The first record has id 255 and the others carry their index, so nine locations give
        // 255, 1, 2 and so on up to 8. The loop also stops at capacity, so a large Locations
        // cannot write past the caller's array.
        int32_t n = 0;
        for (; n < Locations && n < capacity; ++n) records[n] = {static_cast<int16_t>(n == 0 ? 255 : n), 0};
        *count = n;
        return 0;
    }
    void SetUp() override
    {
        input_test::fixture::SetUp();
        saved_frametime = Frametime;
        // A fade lasts 0.15 s, so it is still running after seven frames, 0.14 s, and over after
        // eight, 0.16 s. The counts in shown() and closed() depend on this value.
        Frametime = 0.02f;
        saved_w = gr_screen.width, saved_h = gr_screen.height;
        gr_screen.width = 640, gr_screen.height = 480;
        gr_set_2d_area(512, 448);
        Locations = 1;
        Popup_locations_from = locations;
        popup_reset();
        ui_dispatch_reset();
        std::memset(Calls, 0, sizeof Calls);
    }
    void TearDown() override
    {
        popup_reset();
        Popup_locations_from = saveloc_info;
        Frametime = saved_frametime;
        gr_screen.width = saved_w, gr_screen.height = saved_h;
        gr_set_2d_area(512, 448);
        input_test::fixture::TearDown();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) popup_process();
    }
    // Through the fade-in, so the popup takes input.
    void shown() { frames(8); }
    // One key tapped and one popup frame with it down.
    void tap(SDL_Scancode sc)
    {
        keys({{sc, true}});
        popup_process();
        keys({{sc, false}});
    }
    // Positive notches mean up: 1 moves the focus of a Yes/No from 1 to 0, and -1 moves it back.
    // The popup gets one frame per call, between the mouse polls.
    void wheel(int notches)
    {
        input_test::push_wheel(notches);
        input_test::drain();
        mouse_poll();
        mouse_poll();
        popup_process();
        mouse_poll();
    }
    // Positions are given in the popup's own 512 by 448 units and scaled to window pixels for the
    // mouse: 418 across becomes about 522 in a window 640 wide. popup_process is handed over as
    // the frame to run during the click.
    void click_at(int32_t vx, int32_t vy)
    {
        int32_t x = vx, y = vy;
        gr_scale_coords(&x, &y, nullptr, nullptr, true);
        input_test::click_at(x, y, popup_process);
    }
    // Until the fade-out has ended.
    void closed() { frames(8); }
};

TEST_F(PopupBox, FadesInAndOutOverAFifteenthOfASecondTwiceAndCallsBackAtTheEnd)
{
    popup_show_yes_no("Q", "Sure?", first, second, CTRL_KEYBOARD, 0, 1);
    ASSERT_TRUE(popup_query(99));
    EXPECT_TRUE(popup_query(POPUP_YES_NO));
    EXPECT_FALSE(popup_query(POPUP_OK));
    EXPECT_EQ(Popup.focus, 1);
    frames(7);
    EXPECT_TRUE(Popup.fading_in) << "in after 0.14 s";
    // Each frame adds 0.02 / 0.15 to the level, which makes about 0.933 after seven. The eighth
    // would give 1.067 and is held at 1.
    EXPECT_NEAR(Popup.level, 0.14f / 0.15f, 1e-4);
    frames(1);
    EXPECT_FALSE(Popup.fading_in) << "still fading in after 0.16 s";
    EXPECT_FLOAT_EQ(Popup.level, 1.0f);

    // An opener while one is up is ignored, in and out of the fade-out.
    popup_show_ok("Other", "text", third, CTRL_KEYBOARD, 0);
    EXPECT_STREQ(Popup.title, "Q");
    tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(Popup.fading_out);
    // The box counts as up until its fade-out has ended, so this opener must not replace its kind
    // or its pending answer. Both openers pass the third callback, whose counter has to stay at 0
    // to the end.
    popup_show_yes_no("Other", "text", third, third, CTRL_KEYBOARD, 0, 0);
    EXPECT_TRUE(popup_query(POPUP_YES_NO));
    // The frame that took the Return starts the fade-out but uses up none of it, so eight further
    // frames are needed: seven are too few and the eighth makes the call.
    frames(7);
    EXPECT_EQ(Calls[1], 0) << "called back before the fade-out ended";
    EXPECT_TRUE(popup_query(99));
    frames(1);
    EXPECT_EQ(Calls[1], 1) << "the focused NO was not called after 0.16 s";
    EXPECT_EQ(Calls[0], 0);
    EXPECT_FALSE(popup_query(99));
    frames(3);
    EXPECT_EQ(Calls[1], 1) << "called twice";
    EXPECT_EQ(Calls[2], 0);
}

TEST_F(PopupBox, PressesWhileItFadesInAnswerItButThePressThatOpenedItDoesNot)
{
    // A screen that reads its keys before the popup's step opens it on a Return still down in
    // that poll.
    const char* const texts[3] = {"A", "B", "C"};
    keys({{SDL_SCANCODE_RETURN, true}});
    popup_show_choice3("T", "", texts, Three, CTRL_KEYBOARD, 0, 1);
    popup_process();
    EXPECT_FALSE(Popup.fading_out) << "closed by the press that opened it";
    keys({{SDL_SCANCODE_RETURN, false}});
    // Only the second frame since the popup opened, about 0.04 s into the 0.15 s, so this press
    // and the Return after it both fall within the fade-in.
    tap(SDL_SCANCODE_DOWN);
    ASSERT_TRUE(Popup.fading_in) << "the case needs a press before the fade-in ends";
    EXPECT_EQ(Popup.focus, 2);
    tap(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(Popup.fading_out) << "a Return while the popup fades in was lost";
    closed();
    EXPECT_EQ(Calls[2], 1);
    EXPECT_EQ(Calls[0] + Calls[1], 0);

    // The name keyboard reads held keys: the Return that opened it, held on, names no one.
    keys({{SDL_SCANCODE_RETURN, true}});
    popup_show_text_entry("NAME", first, second, CTRL_KEYBOARD, 0, 0);
    popup_process();
    // An empty event list polls again with Return still down. There is no new press in it, only a
    // held key, which is the state the name keyboard has to disregard until the key has been let
    // go.
    keys({});
    popup_process();
    EXPECT_FALSE(Popup.fading_out) << "the opener's held Return accepted an empty name";
    keys({{SDL_SCANCODE_RETURN, false}});
}

TEST_F(PopupBox, FocusTwoCallsTheThirdAndAnEmptySlotOrADropCallsNothing)
{
    const char* const texts[3] = {"A", "B", "C"};
    popup_show_choice3("T", "x", texts, Three, CTRL_KEYBOARD, 0, 2);
    shown();
    tap(SDL_SCANCODE_RETURN);
    closed();
    EXPECT_EQ(Calls[2], 1);
    EXPECT_EQ(Calls[0] + Calls[1], 0);

    const popup_callback none[3] = {nullptr, nullptr, nullptr};
    // A button without a callback must still fade the popup out and close it, so callers can pass
    // null for an answer that needs no action.
    popup_show_choice3("T", "x", texts, none, CTRL_KEYBOARD, 0, 0);
    shown();
    tap(SDL_SCANCODE_RETURN);
    closed();
    EXPECT_FALSE(popup_query(99));

    popup_show_ok("T", "x", first, CTRL_KEYBOARD, 0);
    // Dropping takes effect without a frame: the query is false at once, and the frames run
    // afterwards must not bring up the callback of the dropped popup.
    popup_close();
    EXPECT_FALSE(popup_query(99));
    closed();
    EXPECT_EQ(Calls[0], 0);
    // The animated close runs the callback of the focus.
    popup_show_ok("T", "x", first, CTRL_KEYBOARD, 0);
    popup_close_animated();
    closed();
    EXPECT_EQ(Calls[0], 1);
}

// A key press has three outcomes here. A drop takes the popup away at once and calls nothing; an
// answer leaves it up while it fades and then makes one call; an ignored key leaves it up with no
// call. open_at_once and called together tell them apart.
TEST_F(PopupBox, OptionBitsAsATable)
{
    struct option_case {
        const char* what;
        int32_t kind;
        uint32_t options;
        int32_t focus;
        SDL_Scancode key;
        bool open_at_once;   // still up (not dropped) right after the key
        int32_t called;      // the callback index after the fade, -1 none
    };
    const option_case cases[] = {
        {"0x01 back drops a Yes/No", POPUP_YES_NO, POPUP_BACK_DROPS, 0, SDL_SCANCODE_ESCAPE, false, -1},
        {"0x01 back drops an OK", POPUP_OK, POPUP_BACK_DROPS, 0, SDL_SCANCODE_ESCAPE, false, -1},
        {"0x02 back answers No", POPUP_YES_NO, POPUP_BACK_ANSWERS_NO, 0, SDL_SCANCODE_ESCAPE, true, 1},
        {"no bit: back leaves a Yes/No up", POPUP_YES_NO, 0, 0, SDL_SCANCODE_ESCAPE, true, -1},
        {"0x04 back closes an OK", POPUP_OK, POPUP_BACK_CLOSES_OK, 0, SDL_SCANCODE_ESCAPE, true, 0},
        {"no bit: back leaves an OK up", POPUP_OK, 0, 0, SDL_SCANCODE_ESCAPE, true, -1},
        {"0x20 select is Yes on NO", POPUP_YES_NO, POPUP_SELECT_MEANS_YES, 1, SDL_SCANCODE_RETURN, true, 0},
        {"0x20 back is No", POPUP_YES_NO, POPUP_SELECT_MEANS_YES, 0, SDL_SCANCODE_ESCAPE, true, 1},
        {"select on the focus", POPUP_YES_NO, 0, 1, SDL_SCANCODE_RETURN, true, 1},
    };
    for (const option_case& c : cases) {
        // Rows whose key is ignored leave their popup up, and the next opener would then be
        // ignored too, so each row starts from a reset.
        popup_reset();
        std::memset(Calls, 0, sizeof Calls);
        // An OK has a single button and its opener takes no focus, so the focus column matters
        // only for the Yes/No rows.
        if (c.kind == POPUP_OK) popup_show_ok("T", "x", first, CTRL_KEYBOARD, static_cast<int32_t>(c.options));
        else popup_show_yes_no("T", "x", first, second, CTRL_KEYBOARD, static_cast<int32_t>(c.options), c.focus);
        shown();
        tap(c.key);
        EXPECT_EQ(popup_query(99), c.open_at_once) << c.what;
        closed();
        for (int i = 0; i < 2; ++i) EXPECT_EQ(Calls[i], c.called == i ? 1 : 0) << c.what << " callback " << i;
        if (c.called >= 0) {
            EXPECT_FALSE(popup_query(99)) << c.what;
        }
    }

    // 0x40 is cleared when an OK is confirmed.
    popup_reset();
    popup_show_ok("T", "x", first, CTRL_KEYBOARD, POPUP_OK_UNCONFIRMED | POPUP_NO_DIMMING);
    shown();
    tap(SDL_SCANCODE_RETURN);
    // Read while the popup is still fading out: the bit goes with the press itself, and the other
    // option must survive it.
    EXPECT_EQ(Popup.options, POPUP_NO_DIMMING);

    // 0x80 shows the close button of a choice, which drops it without a callback.
    popup_reset();
    std::memset(Calls, 0, sizeof Calls);
    const char* const texts[3] = {"A", "B", nullptr};
    popup_show_choice3("T", "x", texts, Three, CTRL_KEYBOARD, POPUP_CLOSE_BUTTON, 0);
    EXPECT_FALSE(Popup.close_button.disabled);
    EXPECT_EQ(Popup.close_button.x, 256 + 156);
    EXPECT_EQ(Popup.close_button.y, 224 - 106);
    shown();
    const int32_t backs = Menu_sound_requests[MENU_SND_BACK];
    // Six units in from the corner lands on the button. The popup is gone right after the click
    // with no fade to wait for, yet the back sound is still requested.
    click_at(Popup.close_button.x + 6, Popup.close_button.y + 6);
    EXPECT_FALSE(popup_query(99));
    closed();
    EXPECT_EQ(Calls[0] + Calls[1], 0);
    EXPECT_EQ(Menu_sound_requests[MENU_SND_BACK], backs + 1);
    popup_show_choice3("T", "x", texts, Three, CTRL_KEYBOARD, 0, 0);
    EXPECT_TRUE(Popup.close_button.disabled) << "the close button without 0x80";
}

TEST_F(PopupBox, YesNoTakesYAndNAndTogglesWithArrowsAndTheWheel)
{
    popup_show_yes_no("T", "x", first, second, CTRL_KEYBOARD, 0, 1);
    EXPECT_EQ(Popup.buttons[0].x, 256 - 75);
    EXPECT_EQ(Popup.buttons[1].x, 256 + 50);
    EXPECT_EQ(Popup.buttons[0].y, 224 + 70);
    EXPECT_TRUE(Popup.buttons[2].disabled);
    shown();
    const int32_t ups = Menu_sound_requests[MENU_SND_SCROLL_UP], downs = Menu_sound_requests[MENU_SND_SCROLL_DOWN];
    // The two buttons lie side by side, but a move to Yes counts as scrolling up and a move to No
    // as scrolling down, the same directions as the wheel below.
    tap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(Popup.focus, 0);
    EXPECT_EQ(Menu_sound_requests[MENU_SND_SCROLL_UP], ups + 1);
    tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(Popup.focus, 1);
    EXPECT_EQ(Menu_sound_requests[MENU_SND_SCROLL_DOWN], downs + 1);
    wheel(1);
    EXPECT_EQ(Popup.focus, 0) << "wheel up";
    wheel(-1);
    EXPECT_EQ(Popup.focus, 1) << "wheel down";
    // The focus is on No here and on Yes for the N further down, so a shortcut that merely
    // confirmed the focus would call the wrong function in both places.
    tap(SDL_SCANCODE_Y);
    closed();
    EXPECT_EQ(Calls[0], 1) << "Y is Yes whatever the focus";

    popup_show_yes_no("T", "x", first, second, CTRL_KEYBOARD, 0, 0);
    shown();
    tap(SDL_SCANCODE_N);
    closed();
    EXPECT_EQ(Calls[1], 1) << "N is No";
}

TEST_F(PopupBox, ChoiceButtonsStack38ApartAndTheFocusStaysWithinThem)
{
    const char* const texts[3] = {"ONE", "TWO", "THREE"};
    popup_show_choice3("T", "x", texts, Three, CTRL_KEYBOARD, 0, 7);
    EXPECT_EQ(Popup.button_count, 3);
    EXPECT_EQ(Popup.focus, 2) << "a first focus past the buttons is the last one";
    EXPECT_EQ(Popup.buttons[1].y - Popup.buttons[0].y, 38);
    EXPECT_EQ(Popup.buttons[2].y - Popup.buttons[1].y, 38);
    shown();
    tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Popup.focus, 2);
    // From 2 the three presses give 1, 0 and 0 again: choice buttons stop at both ends, unlike the
    // save locations, which wrap.
    tap(SDL_SCANCODE_UP);
    tap(SDL_SCANCODE_UP);
    tap(SDL_SCANCODE_UP);
    EXPECT_EQ(Popup.focus, 0);
    tap(SDL_SCANCODE_RETURN);
    closed();
    EXPECT_EQ(Calls[0], 1);

    const char* const one[3] = {"ONLY", nullptr, nullptr};
    popup_show_choice("T", "x", one[0], second, CTRL_KEYBOARD, 0, 0);
    EXPECT_EQ(Popup.button_count, 1);
    EXPECT_TRUE(Popup.buttons[1].disabled);
}

TEST_F(PopupBox, TextEntryTakesEightCharactersAndAnEmptyNameIsRecruit)
{
    popup_show_text_entry("NAME", first, second, CTRL_KEYBOARD, 0, 0);
    // Key queries are off for as long as the name is typed, but the letters tapped below still
    // reach the name, so the entry does not depend on those queries.
    EXPECT_TRUE(key_is_disabled()) << "key queries stay on while the name is typed";
    EXPECT_EQ(Popup.accept.x, 156);
    EXPECT_EQ(Popup.cancel.x, 356);
    shown();
    for (SDL_Scancode sc : {SDL_SCANCODE_A, SDL_SCANCODE_B, SDL_SCANCODE_C, SDL_SCANCODE_D, SDL_SCANCODE_E,
                            SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H, SDL_SCANCODE_I, SDL_SCANCODE_J})
        tap(sc);
    char name[16];
    popup_get_entered_name(name, sizeof name);
    EXPECT_STREQ(name, "ABCDEFGH");
    // The size includes the terminator, so 4 leaves room for three letters and the result is still
    // a proper string.
    popup_get_entered_name(name, 4);
    EXPECT_STREQ(name, "ABC");
    tap(SDL_SCANCODE_RETURN);
    // Checked before the fade-out has run: the queries must be back with the press that closes the
    // entry, not with the later callback.
    EXPECT_FALSE(key_is_disabled()) << "key queries not back on when it closed";
    closed();
    EXPECT_EQ(Calls[0], 1);

    popup_show_text_entry("NAME", first, second, CTRL_KEYBOARD, 0, 0);
    shown();
    // With nothing typed the default name is already returned while the popup is open, and it is
    // still returned after the close.
    popup_get_entered_name(name, sizeof name);
    EXPECT_STREQ(name, "RECRUIT");
    tap(SDL_SCANCODE_RETURN);
    closed();
    EXPECT_EQ(Calls[0], 2);
    popup_get_entered_name(name, sizeof name);
    EXPECT_STREQ(name, "RECRUIT");

    popup_show_text_entry("NAME", first, second, CTRL_KEYBOARD, 0, 0);
    shown();
    tap(SDL_SCANCODE_ESCAPE);
    closed();
    EXPECT_EQ(Calls[1], 1) << "Escape cancels";
    EXPECT_FALSE(key_is_disabled());
}

TEST_F(PopupBox, SaveStatsPromptWalksItsLocationsOrAsksYesNo)
{
    // Nine locations: a wrapping walk in a window of five.
    Locations = 9;
    popup_ask_save_stats("STATS", first, second, CTRL_KEYBOARD, 0, false);
    EXPECT_STREQ(Popup.button_text[0], "OK");
    EXPECT_STREQ(Popup.button_text[1], "CANCEL");
    EXPECT_EQ(Popup.buttons[0].x, 256 - 100);
    EXPECT_EQ(Popup.buttons[1].x, 256 + 10);
    EXPECT_EQ(Popup.focus, 1) << "CANCEL unless OK is asked for";
    EXPECT_STREQ(Popup.text, "Do you want to save your player and bot stats?");
    shown();
    // Focus 6 becomes the last of the five visible lines, so the window starts at 6 - 4 = 2. The
    // next three presses go 7, 8, 0 and take the window back to the top.
    for (int i = 0; i < 6; ++i) tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Popup.list_focus, 6);
    EXPECT_EQ(Popup.list_first, 2);
    for (int i = 0; i < 3; ++i) tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(Popup.list_focus, 0) << "the walk wraps";
    EXPECT_EQ(Popup.list_first, 0);
    tap(SDL_SCANCODE_UP);
    EXPECT_EQ(Popup.list_focus, 8);
    // UP and DOWN walk the locations while LEFT and RIGHT pick the button, so choosing a button
    // leaves the chosen location alone.
    tap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(Popup.focus, 0);
    // The current location is a global that the fixture does not restore, so the case keeps it and
    // puts it back itself.
    const int32_t saved_location = Profile_current_location;
    tap(SDL_SCANCODE_RETURN);
    // The ninth record has index 8 and also id 8. The choice is stored with the press, before the
    // fade-out, so the callback already finds the new location in place.
    EXPECT_EQ(Profile_current_location, 8) << "the chosen location is the current one";
    closed();
    EXPECT_EQ(Calls[0], 1);
    Profile_current_location = saved_location;

    // OK has the focus this time, yet Escape still gives the second callback: back does not follow
    // the focus.
    popup_ask_save_stats("STATS", first, second, CTRL_KEYBOARD, 0, true);
    shown();
    tap(SDL_SCANCODE_ESCAPE);
    closed();
    EXPECT_EQ(Calls[1], 1) << "back is CANCEL";

    // None: YES and NO; YES looks again and, finding one now, offers OK and CANCEL.
    Locations = 0;
    popup_ask_save_stats("STATS", first, second, CTRL_KEYBOARD, 0, true);
    EXPECT_STREQ(Popup.button_text[0], "YES");
    EXPECT_EQ(Popup.buttons[1].x, 256 + 25);
    shown();
    // A location turns up between the opening and the press. YES searches again in the frame of
    // the press and opens the other form of the prompt; Calls[0] is still the 1 from the first
    // part, so YES itself has called nothing.
    Locations = 1;
    tap(SDL_SCANCODE_RETURN);
    EXPECT_TRUE(popup_query(POPUP_SAVE_STATS)) << "YES did not open the prompt again";
    EXPECT_STREQ(Popup.button_text[0], "OK");
    EXPECT_EQ(Calls[0], 1);
    popup_reset();
    Locations = 0;
    popup_ask_save_stats("STATS", first, second, CTRL_KEYBOARD, 0, true);
    shown();
    tap(SDL_SCANCODE_RIGHT);
    tap(SDL_SCANCODE_RETURN);
    closed();
    EXPECT_EQ(Calls[1], 2) << "NO closes with the second button";
}

TEST_F(PopupBox, LoadBotListScrollsAndRefusesABotAlreadyInTheMatch)
{
    // The number beside a name marks a bot that is already in the match when it is not 0; here
    // that is BORIS at index 1.
    const popup_bot_row rows[5] = {{"ANNA", 0}, {"BORIS", 1}, {"CLEO", 0}, {"DAX", 0}, {"EVE", 0}};
    popup_set_bot_rows(rows, 5);
    popup_show_load_bot("BOTS", first, second, CTRL_KEYBOARD, 0, 4);
    // The window shows four rows, so selection 4 needs a first row of 4 - 3 = 1 to be the last one
    // in view.
    EXPECT_EQ(Popup.list_first, 1) << "a selection above 3 starts the window scrolled";
    EXPECT_EQ(Popup.focus, 1) << "CANCEL first";
    EXPECT_EQ(Popup.rows[0].x, 256 - 99);
    EXPECT_EQ(Popup.rows[1].y - Popup.rows[0].y, 23);
    EXPECT_EQ(Popup.rows[0].w, 198);
    shown();
    tap(SDL_SCANCODE_LEFT);
    EXPECT_EQ(Popup.focus, 0);
    // The presses go 3, 2, 1. Row 1 is the top of the window, so nothing scrolls until the wheel
    // moves on to row 0.
    for (int i = 0; i < 3; ++i) tap(SDL_SCANCODE_UP);
    EXPECT_EQ(Popup.list_focus, 1);
    EXPECT_EQ(Popup.list_first, 1);
    wheel(1);
    EXPECT_EQ(Popup.list_focus, 0);
    EXPECT_EQ(Popup.list_first, 0) << "the window follows the selection";
    tap(SDL_SCANCODE_DOWN);
    const int32_t beeps = Menu_sound_requests[MENU_SND_NEGATIVE];
    // OK is focused and BORIS selected, so the press is refused with the negative sound. The popup
    // must stay open and usable: one step down to CLEO and the same key is accepted.
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Menu_sound_requests[MENU_SND_NEGATIVE], beeps + 1);
    EXPECT_TRUE(popup_query(POPUP_LOAD_BOT)) << "a bot in the match was taken";
    EXPECT_FALSE(Popup.fading_out);
    tap(SDL_SCANCODE_DOWN);
    tap(SDL_SCANCODE_RETURN);
    closed();
    EXPECT_EQ(Calls[0], 1);
    // The selection outlives the close, so it can still be read to find out which bot was picked.
    EXPECT_EQ(Popup.list_focus, 2);

    popup_show_load_bot("BOTS", first, second, CTRL_KEYBOARD, 0, 0);
    shown();
    tap(SDL_SCANCODE_ESCAPE);
    closed();
    EXPECT_EQ(Calls[1], 1) << "back is CANCEL";
}

TEST_F(PopupBox, TitleAndTextAreCutToTheirFieldSizes)
{
    const std::string title(60, 'T'), text(400, 'x');
    popup_show_ok(title.c_str(), text.c_str(), nullptr, CTRL_KEYBOARD, 0);
    // With the terminator these are 48 and 350 characters, so 13 of the 60 title letters and 51 of
    // the 400 text letters are lost.
    EXPECT_EQ(std::strlen(Popup.title), 47u);
    EXPECT_EQ(std::strlen(Popup.text), 349u);
    popup_reset();
    // Null title, text and callbacks are accepted, and the two strings become empty. The reset
    // before it matters, since an open popup would ignore this opener and keep the long strings.
    popup_show_yes_no(nullptr, nullptr, nullptr, nullptr, CTRL_KEYBOARD, 0, 0);
    EXPECT_STREQ(Popup.title, "");
    EXPECT_STREQ(Popup.text, "");
}

// Wrapping needs a font with real widths.
class PopupText : public bm_fixture {
protected:
    int32_t font = -1;
    // The order counts: the font bytes are added under their file name before bm_init, and the
    // font is loaded after gr_init has set up the screen. A failed ASSERT in SetUp keeps the case
    // itself from running with a missing font.
    void SetUp() override
    {
        bm_fixture::SetUp();
        kit_font rasterised;
        std::string error;
        ASSERT_TRUE(kit_font_rasterise(KIT_FONT_PATH, 34, 32, 255, "", &rasterised, &error)) << error;
        add("interfacePC.kf", kit_font_bytes(rasterised));
        bm_init();
        gr_init(640, 480, 32, 0, GR_WINDOW_LEFT_ALONE, nullptr, 0, 0, 0, -1);
        font = gr_load_font("interfacePC.kf", -1);
        ASSERT_GE(font, 0);
    }
    void TearDown() override
    {
        // gr_init filled the shared screen record; it is cleared so that its size and mode do not
        // carry over into other cases.
        gr_screen = gr_screen_record{};
        bm_fixture::TearDown();
    }
};

TEST_F(PopupText, WrapsAtWordsTo334UnitsAndAtMostTenLines)
{
    int32_t starts[POPUP_TEXT_LINES], lengths[POPUP_TEXT_LINES];
    const std::string sentence = "Are you sure you want to restart this level?  All data from this game will be lost!  ";
    const std::string words = sentence + sentence + "Really?";
    // The result is a list of starts and lengths into the caller's string, not copies of the
    // lines, so the string has to stay alive and unchanged while the arrays are used.
    const int32_t n = popup_wrap_text(words.c_str(), font, starts, lengths);
    ASSERT_GE(n, 1);
    std::string joined;
    for (int32_t i = 0; i < n; ++i) {
        int32_t w = 0, h = 0;
        gr_get_string_size(&w, &h, words.c_str() + starts[i], lengths[i], font);
        EXPECT_LE(w, POPUP_TEXT_WIDTH) << "line " << i;
        // The blanks at a break belong to neither line, which also covers the double blanks after
        // the sentences; a line that kept them would measure wider than it looks.
        const char last = words[static_cast<size_t>(starts[i] + lengths[i] - 1)];
        EXPECT_NE(last, ' ') << "line " << i << " ends in a blank";
        joined += words.substr(static_cast<size_t>(starts[i]), static_cast<size_t>(lengths[i])) + " ";
    }
    int32_t whole = 0, h = 0;
    // Measured whole to make sure that the text really needs a break. In a much narrower font one
    // line would pass the width check and the wrapping would go untested.
    gr_get_string_size(&whole, &h, words.c_str(), -1, font);
    ASSERT_GT(whole, POPUP_TEXT_WIDTH) << "the sentence fits one line in this font";
    EXPECT_GE(n, 2);
    // Nothing but blanks is lost between the lines.
    std::string squeezed;
    // Blanks are taken out of both strings, because the loop above added one after each line and
    // the breaks dropped some. What is left must match letter for letter, so a lost or repeated
    // character shows.
    for (char c : words) if (c != ' ') squeezed += c;
    std::string rejoined;
    for (char c : joined) if (c != ' ') rejoined += c;
    EXPECT_EQ(rejoined, squeezed);

    // The longest text, without blanks, breaks inside the run and stops at ten lines.
    const std::string solid(POPUP_TEXT_MAX, 'W');
    EXPECT_EQ(popup_wrap_text(solid.c_str(), font, starts, lengths), POPUP_TEXT_LINES);
    // With no blank to skip, the second line must start at the very character where the first one
    // ended.
    EXPECT_EQ(starts[1], lengths[0]);
    EXPECT_EQ(popup_wrap_text("", font, starts, lengths), 0);
    EXPECT_EQ(popup_wrap_text("a\nb", font, starts, lengths), 2) << "a line break starts a line";
}

}  // namespace
