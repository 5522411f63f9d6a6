// Keyboard: held-key hand-out and repeat, the held-key limit, Alt+F4, layouts, characters,
// Pause, out-of-range codes and the lost-focus wait.
#include "audio_input/input_test_support.h"

#include "spine/game_main.h"
#include "core/game_state.h"

using namespace input_test;

// The tests feed SDL events and check the game's own key codes, such as 18 for E. The keys helper
// sends its events and polls once, so each call to it is one keyboard frame.
class KeyboardTest : public fixture {};

TEST_F(KeyboardTest, HeldKeyIsHandedOutOnceThenRepeatsAfter750Ms)
{
    keys({{SDL_SCANCODE_E, true}});
    ASSERT_TRUE(key_is_down(18));
    EXPECT_TRUE(key_went_down(18));
    // The first argument of key_get_pressed refuses repeats and the second takes the key. A newly
    // pressed key is handed out once, then not again until it has been held longer than the delay.
    EXPECT_EQ(key_get_pressed(false, false), 18);
    EXPECT_EQ(key_get_pressed(false, false), 0);
    advance_ms(750);
    EXPECT_EQ(key_get_pressed(false, false), 0) << "750 ms is not yet past the delay";
    // The comparison is strict: the key returns at 751 ms, not at 750.
    advance_ms(1);
    EXPECT_EQ(key_get_pressed(false, false), 18);
    EXPECT_EQ(key_get_pressed(false, false), 18) << "past the delay every call returns it";
    EXPECT_EQ(key_get_pressed(true, false), 0) << "no repeat";
    key_poll();
    EXPECT_FALSE(key_went_down(18)) << "went-down lasts one poll";
    EXPECT_TRUE(key_is_down(18));
}

TEST_F(KeyboardTest, GraveAccentNeverRepeats)
{
    keys({{SDL_SCANCODE_GRAVE, true}});
    EXPECT_EQ(key_get_pressed(false, false), KEY_GRAVE);
    advance_ms(2000);
    EXPECT_EQ(key_get_pressed(false, false), 0);
}

TEST_F(KeyboardTest, EighthHeldKeyIsTrackedButNeverHandedOut)
{
    const SDL_Scancode codes[8] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R,
                                   SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I};
    for (SDL_Scancode sc : codes) keys({{sc, true}});
    EXPECT_TRUE(key_is_down(23)) << "I is held";
    EXPECT_EQ(key_take_press_count(23), 1u);
    std::vector<int> handed;
    // Takes all the keys past the 750 ms delay, so that the calls below hand them out as repeats.
    advance_ms(800);
    // Makes 21 calls, three for each of the seven listed keys, and strips the flag bits so that
    // plain codes are compared.
    for (int i = 0; i < 21; ++i) handed.push_back(key_get_pressed(false, false) & KEY_MASK);
    for (int k : handed) EXPECT_NE(k, 23);
    for (int k = 16; k <= 22; ++k) EXPECT_NE(std::count(handed.begin(), handed.end(), k), 0) << k;
    // key_queue_remove returns the place the key had in the list, 0 to 6, or 7 when it was not
    // listed.
    EXPECT_EQ(key_queue_remove(23), 7);
}

TEST_F(KeyboardTest, AltF4QuitsAndF4AloneIsAKey)
{
    // The pending state and the close flag are globals, cleared both before the test and after it
    // so that the quit does not reach other tests.
    gamestate_reset();
    Close_requested = 0;
    keys({{SDL_SCANCODE_F4, true}});
    EXPECT_EQ(Close_requested, 0);
    EXPECT_EQ(key_get_pressed(false, false), KEY_F4);
    // F4 has to come up first, because only a fresh press while Alt is held asks to quit.
    keys({{SDL_SCANCODE_F4, false}, {SDL_SCANCODE_LALT, true}});
    keys({{SDL_SCANCODE_F4, true}});
    EXPECT_EQ(Close_requested, 1);
    EXPECT_EQ(gamestate_pending(), GS_QUIT);
    EXPECT_EQ(key_queue_remove(KEY_F4), 7) << "the quitting F4 is not listed";
    Close_requested = 0;
    gamestate_reset();
}

TEST_F(KeyboardTest, FrenchLayoutFollowsThePrintedLetterAndReleases)
{
    key_set_layout(KEY_LAYOUT_FRENCH);
    keys({{SDL_SCANCODE_Q, true}});
    // The key in the Q position carries an A on this layout, so code 30 goes down and 16 stays up.
    EXPECT_TRUE(key_is_down(30));
    EXPECT_FALSE(key_is_down(16));
    EXPECT_EQ(key_to_ascii(key_get_pressed(false, false)), 'a');
    // A poll without events must not drop the remapped key.
    keys({});
    EXPECT_TRUE(key_is_down(30));
    // The release has to pass through the same remapping as the press. Otherwise it would clear
    // code 16 and leave 30 held for good.
    keys({{SDL_SCANCODE_Q, false}});
    EXPECT_FALSE(key_is_down(30)) << "a remapped key must come up again";
    keys({{SDL_SCANCODE_SEMICOLON, true}});
    EXPECT_TRUE(key_is_down(50));
    keys({{SDL_SCANCODE_SEMICOLON, false}});
    EXPECT_FALSE(key_is_down(50));
}

TEST_F(KeyboardTest, GermanLayoutSwapsYAndZ)
{
    key_set_layout(KEY_LAYOUT_GERMAN);
    // The swap works in both directions, 21 to 44 and back, while a key outside it, such as 30,
    // keeps its code.
    EXPECT_EQ(key_remap_layout(21), 44);
    EXPECT_EQ(key_remap_layout(44), 21);
    EXPECT_EQ(key_remap_layout(30), 30);
}

TEST_F(KeyboardTest, CharactersFollowShiftAndCapsLock)
{
    struct row {
        int key;
        bool caps;
        int expected;
    };
    // Caps Lock reverses Shift for letters only: with both on, 30 gives 'a', while key 2 gives '!'
    // under Shift and '1' without it whatever Caps Lock says. A result of 255 means no character,
    // and code 200 comes back unchanged.
    const row rows[] = {
        {30, false, 'a'}, {30 | KEY_SHIFTED, false, 'A'}, {30, true, 'A'}, {30 | KEY_SHIFTED, true, 'a'},
        {2 | KEY_SHIFTED, true, '!'}, {2, true, '1'}, {3 | KEY_SHIFTED, false, '@'}, {41 | KEY_SHIFTED, false, '~'},
        {53 | KEY_SHIFTED, false, '?'}, {57 | KEY_SHIFTED, false, ' '}, {55, false, '*'}, {181, false, '/'},
        {14, false, 255}, {200, false, 200}, {59, false, 255},
    };
    for (const row& r : rows) {
        // Sets Caps Lock anew for each row, so that no row depends on the one before it.
        keys({{SDL_SCANCODE_CAPSLOCK, r.caps}});
        EXPECT_EQ(key_to_ascii(r.key), r.expected) << "key " << r.key << " caps " << r.caps;
    }
    EXPECT_EQ(key_from_ascii('a'), 30);
    // A character that needs Shift comes back as its key code plus 128; one beyond the 8-bit range
    // gives 0.
    EXPECT_EQ(key_from_ascii('A'), 128 + 30);
    EXPECT_EQ(key_from_ascii(300), 0);
}

TEST_F(KeyboardTest, PauseIsDownForExactlyOnePoll)
{
    // Pause arrives as a flag rather than a key event. One poll turns it into a press and the next
    // lifts it by itself, since no release event will come.
    Os_pause_pressed = 1;
    key_poll();
    EXPECT_TRUE(key_is_down(KEY_PAUSE));
    EXPECT_TRUE(key_went_down(KEY_PAUSE));
    key_poll();
    EXPECT_FALSE(key_is_down(KEY_PAUSE));
    EXPECT_EQ(Os_pause_pressed, 0);
}

TEST_F(KeyboardTest, CodesOutsideTheTableReadAsUp)
{
    // Escape, code 1, is held on purpose. Code 0x1001 has the same low byte, so a lookup that
    // merely masked the code would wrongly report it as down.
    keys({{SDL_SCANCODE_ESCAPE, true}});
    for (int code : {0, 256, -1, 1000, 0x1001}) {
        bool went = true;
        EXPECT_FALSE(key_is_down(code, &went)) << code;
        EXPECT_FALSE(key_went_down(code)) << code;
        EXPECT_FALSE(key_pressed_repeat(code, 0)) << code;
        EXPECT_FALSE(key_is_down_raw(code, false)) << code;
    }
    // Events with codes outside the table must be ignored and leave the held Escape alone.
    key_event(300, true, 0);
    key_event(-5, true, 0);
    EXPECT_TRUE(key_is_down(1));
}

TEST_F(KeyboardTest, PressedRepeatPulsesByDelay)
{
    keys({{SDL_SCANCODE_UP, true}});
    EXPECT_TRUE(key_pressed_repeat(KEY_UP, 300));
    key_poll();
    EXPECT_FALSE(key_pressed_repeat(KEY_UP, 300));
    advance_ms(300);
    // The call that reports a pulse also starts the next delay, so asking again at the same moment
    // gives false.
    EXPECT_TRUE(key_pressed_repeat(KEY_UP, 300));
    EXPECT_FALSE(key_pressed_repeat(KEY_UP, 300));
}

TEST_F(KeyboardTest, DisabledKeysAnswerFalseButTakeStillReads)
{
    keys({{SDL_SCANCODE_E, true}});
    key_set_disabled(true);
    EXPECT_FALSE(key_is_down(18));
    EXPECT_EQ(key_get_pressed(false, false), 0);
    // With the second argument set the key is read even while keys are disabled, and reading it
    // clears its went-down state.
    EXPECT_EQ(key_get_pressed(false, true), 18);
    key_set_disabled(false);
    EXPECT_FALSE(key_went_down(18)) << "take clears went-down";
}

TEST_F(KeyboardTest, LostFocusWaitsWhileInactiveWithTheClockFrozenThenReacquires)
{
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    drain();
    App_active = 0;
    int freeze_during_sleep = -1;
    // The lambda captures nothing, so it reaches the local variable through this static pointer.
    static int* seen;
    seen = &freeze_during_sleep;
    // Runs in place of the real sleep. Unless it sets App_active the wait would go on, so it
    // brings back both the active state and the focus, and queues a key for the same poll to read.
    On_sleep = [] {
        *seen = timestamp_freeze_count();
        App_active = 1;
        push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
        push_key(SDL_SCANCODE_E, true);
        drain();
    };
    key_poll();
    EXPECT_EQ(Sleeps, 1);
    EXPECT_EQ(freeze_during_sleep, 1);
    // The freeze taken for the wait has to be given back, or the game clock would stay stopped.
    EXPECT_EQ(timestamp_freeze_count(), 0);
    EXPECT_TRUE(key_is_down(18)) << "the poll reads again after reacquiring";
}

// App_active is not cleared here, so the poll neither sleeps nor waits. The E sent while unfocused
// is lost, and the key has to be sent again once focus returns.
TEST_F(KeyboardTest, UnfocusedWhileActiveEndsThePollWithoutEvents)
{
    push_window_event(SDL_WINDOWEVENT_FOCUS_LOST);
    push_key(SDL_SCANCODE_E, true);
    drain();
    key_poll();
    EXPECT_EQ(Sleeps, 0);
    EXPECT_FALSE(key_is_down(18));
    push_window_event(SDL_WINDOWEVENT_FOCUS_GAINED);
    keys({{SDL_SCANCODE_E, true}});
    EXPECT_TRUE(key_is_down(18));
}

TEST_F(KeyboardTest, ClearedHeldKeyReturnsAsANewPressAndPopTakesWentDown)
{
    keys({{SDL_SCANCODE_RETURN, true}, {SDL_SCANCODE_ESCAPE, true}});
    // Escape has code 1 and takes place 0, so Enter is in place 1 although its event was sent
    // first.
    EXPECT_EQ(key_queue_remove(KEY_ENTER), 1) << "the poll lists keys in code order";
    EXPECT_TRUE(key_is_down(KEY_ENTER)) << "taken off the list, still held";
    EXPECT_EQ(key_pop_went_down(), KEY_ESCAPE);
    // Enter is still held but no longer listed, so there is nothing left to pop.
    EXPECT_EQ(key_pop_went_down(), -1);
    key_clear_all();
    EXPECT_FALSE(key_is_down(KEY_ESCAPE));
    // Clearing forgets the key but not that it is physically held, so the next poll records a
    // second press without any new event; the press count of 2 includes both.
    keys({});
    EXPECT_TRUE(key_went_down(KEY_ESCAPE));
    EXPECT_EQ(key_take_press_count(KEY_ESCAPE), 2u);
}
