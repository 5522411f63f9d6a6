// The campaign's end through its handlers: the credits reader's limits and languages, the scroll
// speeds and the leaving paths with the save question, the ending chosen by karma and the movie
// lists, and the controller-disconnected screen with a virtual pad unplugged and back.
#include "extras_fixture.h"

#include "core/localize.h"
#include "core/table_parser.h"
#include "gameplay/gameplay.h"
#include "interface/credits.h"
#include "interface/screens/movie_screen.h"
#include "player_weapons/player.h"
#include "tools/kit/credits_writer.h"

#include <cstdio>
#include <string>

namespace {

using extras_test::Asked;

// ---- Credits ---------------------------------------------------------------------------------

class Credits : public extras_test::fixture {
protected:
    uint8_t saved_ending = 0;
    void SetUp() override
    {
        extras_test::fixture::SetUp();
        saved_ending = Ending_pending;
        // The tests start with no campaign ending pending; the one that needs it sets the flag
        // itself, and TearDown restores the saved value.
        Ending_pending = 0;
        // The stack is listed bottom first, so the credits are on top and leaving them uncovers
        // GS_EXTRAS.
        on_stack({GS_MAIN_MENU, GS_EXTRAS, GS_CREDITS});
    }
    void TearDown() override
    {
        // One test swaps this hook for a stub. Restoring it here also covers a test that an ASSERT
        // ended early.
        Credits_save_start = saveloc_start;
        Ending_pending = saved_ending;
        extras_test::fixture::TearDown();
    }
    // Reads a table over a width so wide that no line wraps.
    void read(const kit_credits& c, int32_t language = LANG_ENGLISH)
    {
        const std::string text = kit_credits_table_text(c);
        parse_state p;
        parse_init(&p);
        parse_open_copy(&p, text.c_str());
        menu_credits_read(&p, language, 1 << 20, -1);
        parse_close(&p);
        parse_destroy(&p);
    }
    void frame() { menu_credits_frame(0); }
    // Entered and through the text's fade-in (a second at 0.05 s a frame).
    void active()
    {
        menu_credits_enter(GS_EXTRAS);
        for (int i = 0; i < 21; ++i) frame();
        ASSERT_EQ(::Credits.phase, 1);
        ASSERT_FALSE(::Credits.fading_in);
    }
};

TEST_F(Credits, TheReaderTakesTheLanguagesSectionAndSkipsALineTooLongForIt)
{
    kit_credits c;
    // The 255 and 256 character lines stand on either side of the longest line the reader takes.
    c.english = {"one", "", std::string(255, 'a'), std::string(256, 'b'), "two"};
    c.german = {"eins"};
    read(c);
    // The heading's line is the first (empty) one; the 256-character line is passed over whole.
    EXPECT_EQ(std::string(::Credits.text), "\n" "one\n" "\n" + std::string(255, 'a') + "\n" "two\n");
    // The count includes each line's newline: 1 for the heading's line, 4 for "one", 1 for the
    // empty line, 256 for the 255 characters and 4 for "two", 266 in all. The line of b's adds
    // nothing.
    EXPECT_EQ(::Credits.counted, 1 + 4 + 1 + 256 + 4);
    read(c, LANG_GERMAN);
    EXPECT_EQ(std::string(::Credits.text), "\neins\n");
    // Another language reads from the start; a missing heading gives no text.
    read(c, 7);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test: the heading itself becomes part of the text.
    EXPECT_EQ(std::string(::Credits.text).rfind("#English\n", 0), 0u);
    const std::string none = "no heading\r\n#End\r\n";
    parse_state p;
    parse_init(&p);
    parse_open_copy(&p, none.c_str());
    menu_credits_read(&p, LANG_FRENCH, 1000, -1);
    parse_close(&p);
    parse_destroy(&p);
    // The buffer still held the text of the read before, so an empty string also shows that a
    // failed search clears it.
    EXPECT_STREQ(::Credits.text, "");
}

TEST_F(Credits, ASectionPastTheLimitIsCutAtTheLastLineThatFits)
{
    kit_credits c;
    // The empty first line counts 1, each line of 99 characters 100.
    for (int i = 0; i < 90; ++i) c.english.push_back(std::string(99, char('a' + i % 26)));
    read(c);
    // The 86th line would bring the count from 8501 to 8601, which is refused, and the lines after
    // it are dropped too.
    EXPECT_EQ(::Credits.counted, 1 + 85 * 100);
    EXPECT_EQ(std::string(::Credits.text).size(), 1u + 85 * 100);
    // One character shorter, the 86th line counts 99 and the total of 8600 still fits. With 8601
    // refused above, this pins the limit to the character.
    c.english.insert(c.english.begin() + 85, std::string(98, 'z'));
    read(c);
    EXPECT_EQ(::Credits.counted, 1 + 85 * 100 + 99);
}

TEST_F(Credits, ScrollsAtFortyFasterAtEightyHeldAtZeroAndStartsAgainFromTheBottom)
{
    kit_credits c;
    c.english = {"a", "b"};
    read(c);
    const struct {
        int32_t held;
        float per_second;
    } cases[] = {{CREDITS_HELD_NONE, 40}, {CREDITS_HELD_FASTER, 80}, {CREDITS_HELD_STOP, 0}, {CREDITS_HELD_BACK, 40}};
    for (const auto& k : cases) {
        // Entering puts the scroll back at its start, so the cases do not add up. At 0.05 s a
        // frame the expected steps are 2, 4, 0 and 2.
        menu_credits_enter(GS_EXTRAS);
        EXPECT_EQ(::Credits.scroll, CREDITS_START_Y);
        ::Credits.held = k.held;  // while the text fades in no input moves it
        frame();
        EXPECT_NEAR(::Credits.scroll, CREDITS_START_Y - k.per_second * Frametime, 1e-3) << k.held;
    }
    // The text is placed half a unit before its end. A step of 2 carries it past, and the scroll
    // becomes exactly 448, with none of the overshoot carried over.
    menu_credits_enter(GS_EXTRAS);
    ::Credits.scroll = -static_cast<float>(::Credits.text_h) + 0.5f;
    frame();
    EXPECT_EQ(::Credits.scroll, 448.0f);
}

TEST_F(Credits, BackIsIgnoredWhileTheTextFadesInThenLeavesToTheScreenBelow)
{
    menu_credits_enter(GS_EXTRAS);
    // Six frames are 0.3 s: the phase is already 1, but the text is still fading in, so the press
    // below must do nothing.
    for (int i = 0; i < 6; ++i) frame();
    ASSERT_EQ(::Credits.phase, 1);
    tap([this] { frame(); }, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(::Credits.phase, 1);
    // With the six before, these make 21 frames or 1.05 s, just past the one-second fade, so Back
    // now counts.
    for (int i = 0; i < 15; ++i) frame();
    tap([this] { frame(); }, SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(::Credits.phase, 2);
    EXPECT_TRUE(::Credits.stop_requested);
    // Leaving fades out first. The new state is looked at only after gamestate_process has carried
    // out the change.
    for (int i = 0; i < 21; ++i) frame();
    gamestate_process();
    EXPECT_EQ(gamestate_current(), GS_EXTRAS);
}

// The save stub captures nothing, so it hands the success callbacks to the test through this
// global.
std::vector<saveloc_callback> Credit_saves;

TEST_F(Credits, AfterTheCampaignANamedProfileIsAskedAndAFailedSaveKeepsTheCreditsRunning)
{
    // The stub keeps the success callback without calling it, so the test decides whether the save
    // succeeds. The credits pass no failure callback; a failed save shows only as a success call
    // that does not come.
    Credits_save_start = [](int32_t, int32_t, saveloc_callback ok, saveloc_callback fail, const char*, bool) {
        EXPECT_EQ(fail, nullptr);
        Credit_saves.push_back(ok);
    };
    for (bool named : {false, true}) {
        Asked.clear();
        Credit_saves.clear();
        // Only the credits are on the stack here, so the main menu found below them must have been
        // put there by menu_credits_enter.
        on_stack({GS_CREDITS});
        Ending_pending = 1;
        std::snprintf(Profile_slots[0].name, sizeof Profile_slots[0].name, "%s", named ? "robin" : "");
        menu_credits_enter(GS_MOVIE);
        // The main menu lies under the credits.
        int32_t s[GAMESTATE_MAX_DEPTH];
        uint16_t pr[GAMESTATE_COUNT];
        int32_t d = 0;
        gamestate_save(s, pr, &d);
        // The depth is the index of the top entry, so 1 means two states, s[0] and s[1].
        ASSERT_EQ(d, 1);
        EXPECT_EQ(s[0], GS_MAIN_MENU);
        EXPECT_EQ(s[1], GS_CREDITS);
        // A long first frame after the movies does not jump the text.
        Frametime = 0.5f;
        frame();
        EXPECT_EQ(::Credits.scroll, CREDITS_START_Y);
        Frametime = 0.05f;
        for (int i = 0; i < 21; ++i) frame();
        tap([this] { frame(); }, SDL_SCANCODE_ESCAPE);
        // With an empty profile name there is no question: Back goes straight to phase 2, and the
        // rest of the loop is for the named profile.
        if (!named) {
            EXPECT_TRUE(Asked.empty());
            EXPECT_EQ(::Credits.phase, 2);
            continue;
        }
        ASSERT_EQ(Asked.size(), 1u);
        EXPECT_EQ(Asked[0].title, "SAVE GAME");
        EXPECT_EQ(Asked[0].text, "Do you want to save your progress?");
        EXPECT_EQ(Asked[0].focus, 1);
        EXPECT_TRUE(Asked[0].options & POPUP_BACK_ANSWERS_NO);
        Asked[0].yes();
        ASSERT_EQ(Credit_saves.size(), 1u);
        // No success call: the save failed, the credits run on and Back asks again.
        frame();
        EXPECT_EQ(::Credits.phase, 1);
        tap([this] { frame(); }, SDL_SCANCODE_ESCAPE);
        ASSERT_EQ(Asked.size(), 2u);
        Asked[1].yes();
        // The first pair of brackets picks the latest callback, the second calls it. This reported
        // success is what moves the credits to phase 2.
        Credit_saves.back()();
        EXPECT_EQ(::Credits.phase, 2);
        for (int i = 0; i < 21; ++i) frame();
        // The pending ending is cleared by the time the credits have faded out, so it does not
        // carry over to a later visit.
        EXPECT_EQ(Ending_pending, 0);
        gamestate_process();
        EXPECT_EQ(gamestate_current(), GS_MAIN_MENU);
    }
}

// ---- Movie screen ----------------------------------------------------------------------------

std::vector<std::string> Played;
int After_movies;

class MovieScreen : public extras_test::fixture {
protected:
    player* p = nullptr;
    uint8_t saved_ending = 0;
    void SetUp() override
    {
        extras_test::fixture::SetUp();
        saved_ending = Ending_pending;
        Played.clear();
        After_movies = 0;
        // No video is opened: each request becomes a string of name and flags, such as "mv-6.pss
        // 0", so order and flags can be compared together.
        Movie_screen_calls.play = [](const char* name, int flags) {
            Played.push_back(std::string(name) + " " + std::to_string(flags));
            return true;
        };
        Movie_screen_calls.after_movies = [] { ++After_movies; };
        p = player_create(true);
        // The ending is chosen from the karma of this global player, so it must be set before the
        // movie code runs.
        Main_player = p;
    }
    void TearDown() override
    {
        player_delete(p);
        Main_player = nullptr;
        movie_screen_calls_reset();
        // The movie list is global and SetUp does not fill it. Putting back the single entry keeps
        // the list test independent of the tests run before it.
        Movie_screen.credits_after = 0;
        Movie_screen.count = 1;
        std::snprintf(Movie_screen.names[0], MOVIE_NAME_SIZE, "%s", "kvn-v.pss");
        Ending_pending = saved_ending;
        extras_test::fixture::TearDown();
    }
};

TEST_F(MovieScreen, TheEndingFollowsTheKarmaAndIsRecordedAsSeen)
{
    // Pairs such as 1416 and 1417 sit on both sides of a bound. The bounds agree with one sixth,
    // one third and five sixths of 8500 (1416.67, 2833.33, 7083.33). Values below 0 or above 8500
    // fall into the nearest band.
    const struct {
        int32_t karma;
        const char* movie;
        int seen;
    } cases[] = {{0, "mv-7c.pss", 2},    {1416, "mv-7c.pss", 2}, {1417, "mv-7d.pss", 3}, {2833, "mv-7d.pss", 3},
                 {2834, "mv-7b.pss", 1}, {7083, "mv-7b.pss", 1}, {7084, "mv-7a.pss", 0}, {8500, "mv-7a.pss", 0},
                 {-50, "mv-7c.pss", 2},  {99999, "mv-7a.pss", 0}};
    for (const auto& c : cases) {
        // Flags set by an earlier case would otherwise remain, and the check that exactly one is
        // set would fail.
        for (uint8_t& e : Profile_slots[0].extras) e = 0;
        p->karma = c.karma;
        EXPECT_STREQ(menu_movie_pick_ending(), c.movie) << c.karma;
        for (int i = 0; i < PROFILE_EXTRAS; ++i) EXPECT_EQ(Profile_slots[0].extras[i], i == c.seen) << c.karma;
    }
}

TEST_F(MovieScreen, AfterTheCampaignTheInterludeAndEndingPlaySkippableOnlyByAcceptOrBack)
{
    on_stack({GS_MOVIE});
    // 8000 is above the 7084 bound, so the ending is mv-7a.pss.
    p->karma = 8000;
    Ending_pending = 1;
    menu_queue_credits_after_movie();
    menu_movie_enter(GS_LEAVE_GAME);
    menu_movie_frame(0);
    // One frame call plays the whole list, interlude first. Flag 0 stands for skipping by accept
    // or back, 1 in the next test for any key.
    EXPECT_EQ(Played, (std::vector<std::string>{"mv-6.pss 0", "mv-7a.pss 0"}));
    EXPECT_EQ(After_movies, 1);
    // The request for credits is used up once served, so a later movie does not lead to them
    // again.
    EXPECT_EQ(Movie_screen.credits_after, 0);
}

TEST_F(MovieScreen, OtherwiseTheListPlaysSkippableByAnyKeyAndTheScreenPops)
{
    on_stack({GS_MAIN_MENU, GS_MOVIE});
    Ending_pending = 0;
    menu_movie_enter(GS_MAIN_MENU);
    menu_movie_frame(0);
    EXPECT_EQ(Played, std::vector<std::string>{"kvn-v.pss 1"});
    EXPECT_EQ(After_movies, 0);
    gamestate_process();
    EXPECT_EQ(gamestate_current(), GS_MAIN_MENU);
}

// ---- Controller lost -------------------------------------------------------------------------

class ControllerLost : public extras_test::fixture {
protected:
    void TearDown() override
    {
        // The first-frame test does not call menu_controller_lost_leave, so its controller number
        // 0 would otherwise stay set.
        Ctrl_lost_controller = -1;
        extras_test::fixture::TearDown();
    }
    void frame()
    {
        // The pads are polled first so that the screen judges this frame's buttons and not the
        // last one's.
        ctrl_poll_joysticks();
        menu_controller_lost_frame();
    }
};

TEST_F(ControllerLost, AnAbsentPadIsWaitedForAndAPressAfterItsReturnEndsTheScreen)
{
    on_stack({GS_MAIN_MENU, GS_CONTROLLER_LOST});
    Ctrl_lost_controller = 0;
    menu_controller_lost_enter(GS_MAIN_MENU);
    EXPECT_STREQ(Controller_lost.message, "Please reconnect the controller and press any button to continue.");
    // With no pad attached, frames alone neither arm the screen nor queue a state change.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_FALSE(Controller_lost.armed);
    EXPECT_EQ(gamestate_pending(), 0);
    input_test::attach_pad(input_test::virtual_pad{});
    joy_enumerate();
    // A button held while the pad comes back is not yet the press that ends it.
    SDL_JoystickSetVirtualButton(input_test::sdl_pad(0), 0, 1);
    frame();
    EXPECT_TRUE(Controller_lost.armed);
    EXPECT_FALSE(Controller_lost.resolved);
    // The release gets a frame of its own, so that the next button down is seen as a new press.
    SDL_JoystickSetVirtualButton(input_test::sdl_pad(0), 0, 0);
    frame();
    // A different button from the held one is used: the screen does not wait for a particular one.
    SDL_JoystickSetVirtualButton(input_test::sdl_pad(0), 3, 1);
    frame();
    EXPECT_TRUE(Controller_lost.resolved);
    gamestate_process();
    EXPECT_EQ(gamestate_current(), GS_MAIN_MENU);
    menu_controller_lost_leave();
    EXPECT_EQ(Ctrl_lost_controller, -1);
}

TEST_F(ControllerLost, TheFirstFrameOnlyDraws)
{
    // The pad is present before the screen is entered, so only the first-frame rule can delay
    // arming until the second frame.
    input_test::attach_pad(input_test::virtual_pad{});
    joy_enumerate();
    on_stack({GS_MAIN_MENU, GS_CONTROLLER_LOST});
    Ctrl_lost_controller = 0;
    menu_controller_lost_enter(GS_MAIN_MENU);
    frame();
    EXPECT_FALSE(Controller_lost.armed);
    frame();
    EXPECT_TRUE(Controller_lost.armed);
}

}  // namespace
