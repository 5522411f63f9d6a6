// The profile statistics screen with a 2D layer that draws nothing, on the real keyboard: the
// karma bar, the formats of its values, the regime flag, the page switch and a bot's page that
// has none.
#include "audio_input/input_test_support.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "graphics/gr_screen.h"
#include "interface/popup.h"
#include "interface/screens/profile_stats.h"
#include "support/levels_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

// Checks two sides of the statistics screen: the value helpers, called directly with a profile or
// plain numbers, and the page state kept in the global Profile_stats. The fixture replaces the
// drawing table with empty functions, fixes the frame time and puts the game-state stack aside,
// restoring all of it afterwards. Page tests first hand data over with menu_profile_stats_set,
// then enter the screen, then step it with frames() and tap() and read phase and view.
const gr_screen_bodies NOTHING = {
    [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, gr_mode) {},
    [](int32_t, gr_vertex**, uint32_t, gr_mode) {},
    [](const gr_vertex*, const gr_vertex*, gr_mode) {},
};

class ProfileStats : public input_test::fixture {
protected:
    float saved_frametime = 0;
    player_profile profile;
    int32_t stack[GAMESTATE_MAX_DEPTH] = {};
    uint16_t params[GAMESTATE_COUNT] = {};
    int32_t depth = 0;

    void SetUp() override
    {
        input_test::fixture::SetUp();
        gamestate_save(stack, params, &depth);
        saved_frametime = Frametime;
        // A fixed step makes the frame counts below repeatable: six frames always add up to 0.3.
        Frametime = 0.05f;
        Gr_screen_bodies = NOTHING;
        popup_reset();
        profile_init(&profile);
        profile_make_named("ANN", &profile);
    }
    void TearDown() override
    {
        // One test replaces the level file list, so it is put back here for whichever test runs
        // next.
        levels_reset();
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        Frametime = saved_frametime;
        // Leaving the screen only requests a state change. A request still waiting here is dropped
        // first, so that it cannot act on the restored stack.
        gamestate_cancel_pending();
        gamestate_restore(stack, params, depth);
        input_test::fixture::TearDown();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) menu_profile_stats_frame();
    }
    // Exactly one frame sees the key down. The release is not followed by a frame, so a test can
    // read the phase the press itself caused.
    void tap(SDL_Scancode sc)
    {
        keys({{sc, true}});
        menu_profile_stats_frame();
        keys({{sc, false}});
    }
    std::string text_of(void (*format)(int32_t, char*, int32_t), int32_t value)
    {
        char out[32];
        format(value, out, sizeof out);
        return out;
    }
};

TEST_F(ProfileStats, KarmaBarColoursByFraction)
{
    struct colour_case {
        float k;
        color c;
    };
    // Neighbouring cases bracket each switch point: red turns yellow between 0.16 and 0.17, yellow
    // turns green between 0.33 and 0.34, and green turns blue between 0.83 and 0.84. Alpha is
    // listed but not compared.
    const colour_case cases[] = {{0.0f, {100, 0, 0, 255}},   {0.16f, {100, 0, 0, 255}},  {0.17f, {100, 100, 0, 255}},
                                 {0.33f, {100, 100, 0, 255}}, {0.34f, {0, 100, 0, 255}},  {0.83f, {0, 100, 0, 255}},
                                 {0.84f, {0, 0, 100, 255}},  {1.0f, {0, 0, 100, 255}}};
    for (const colour_case& c : cases) {
        const color got = menu_profile_stats_karma_color(c.k);
        EXPECT_EQ(got.r, c.c.r) << c.k;
        EXPECT_EQ(got.g, c.c.g) << c.k;
        EXPECT_EQ(got.b, c.c.b) << c.k;
    }
}

TEST_F(ProfileStats, KarmaIsHalfWithoutAPlayedLevelAndClampedFromTheFile)
{
    EXPECT_FLOAT_EQ(menu_profile_stats_karma(&profile), 0.5f);
    const color half = menu_profile_stats_karma_color(menu_profile_stats_karma(&profile));
    EXPECT_EQ(half.g, 100) << "half full shows green";
    EXPECT_EQ(half.r, 0);
    // The record of the last played level holds the karma; a damaged file may hold any number.
    for (const auto& [karma, fraction] : {std::pair{2125, 0.25f}, {-40, 0.0f}, {99999, 1.0f}}) {
        profile.levels[0].played = 1;
        // 2125 giving 0.25 puts the full bar at 8500. The other two values fall outside 0 to 8500
        // and must stop at the ends.
        profile.levels[0].karma = karma;
        EXPECT_FLOAT_EQ(menu_profile_stats_karma(&profile), fraction) << karma;
    }
}

TEST_F(ProfileStats, ValuesAreFormattedAsTheScreensShowThem)
{
    char out[32];
    menu_profile_stats_hit_text(0.4567f, out, sizeof out);
    EXPECT_STREQ(out, "45.67%");
    // No shots at all must give zero and not a division by zero.
    menu_profile_stats_mp_hit_text(0, 0, out, sizeof out);
    EXPECT_STREQ(out, "0.00%");
    menu_profile_stats_mp_hit_text(3, 4, out, sizeof out);
    EXPECT_STREQ(out, "75.00%");
    // Unclamped, 9 of 4 would read 225.00%.
    menu_profile_stats_mp_hit_text(9, 4, out, sizeof out);
    EXPECT_STREQ(out, "100.00%") << "more hits than shots is clamped";
    // 65 is one minute and five seconds, with the seconds padded to two digits; a negative time
    // shows as zero.
    EXPECT_EQ(text_of(menu_profile_stats_time_text, 65), "1:05");
    EXPECT_EQ(text_of(menu_profile_stats_time_text, 600), "10:00");
    EXPECT_EQ(text_of(menu_profile_stats_time_text, 71), "1:11");
    EXPECT_EQ(text_of(menu_profile_stats_time_text, -3), "0:00");
}

TEST_F(ProfileStats, TheRegimeFlagNeedsTheLevelBeforeItFinished)
{
    EXPECT_FALSE(menu_profile_stats_regime(&profile)) << "no such level in the list";
    test_use_level_files({"l05s5.zql", "L05S6.ZQL"});
    EXPECT_FALSE(menu_profile_stats_regime(&profile));
    // Difficulty 0 counts as finished, so the value a fresh profile holds here must be something
    // other than 0. Index 0 is the first file of the list above.
    profile.best_difficulty[0] = 0;
    EXPECT_TRUE(menu_profile_stats_regime(&profile));
}

TEST_F(ProfileStats, TheProfilePagesSwitchThroughTheCrossFade)
{
    menu_profile_stats_set(PROFILE_STATS_SINGLE, &profile, nullptr);
    menu_profile_stats_enter(GS_PROFILES);
    EXPECT_EQ(Profile_stats.phase, 2);
    // Six frames are enough for the page to come in and reach phase 3, where the arrow keys are
    // taken.
    frames(6);
    ASSERT_EQ(Profile_stats.phase, 3);
    EXPECT_EQ(Profile_stats.page_switch.disabled, 0);
    tap(SDL_SCANCODE_RIGHT);
    EXPECT_EQ(Profile_stats.phase, 0);
    EXPECT_EQ(Profile_stats.view, PROFILE_STATS_SINGLE) << "the old page fades out first";
    // The view changes only once the old page has gone; the next six frames bring in the new one.
    // That is why the way back below runs twelve frames in one go.
    frames(6);
    EXPECT_EQ(Profile_stats.view, PROFILE_STATS_MULTI);
    frames(6);
    EXPECT_EQ(Profile_stats.phase, 3);
    tap(SDL_SCANCODE_LEFT);
    frames(12);
    EXPECT_EQ(Profile_stats.view, PROFILE_STATS_SINGLE);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Profile_stats.phase, 4);
    frames(7);
    // The test never processes game states, so the requested pop is still waiting and shows as
    // busy.
    EXPECT_TRUE(gamestate_busy()) << "popped after the slide-out";
}

TEST_F(ProfileStats, ABotsPageHasNoSwitch)
{
    profile_stats_mp bot{};
    bot.words[MPS_KILLS] = 12;
    menu_profile_stats_set(PROFILE_STATS_BOT, nullptr, &bot, "Sarge");
    menu_profile_stats_enter(GS_BOT_MANAGER);
    frames(6);
    ASSERT_EQ(Profile_stats.phase, 3);
    EXPECT_FALSE(Profile_stats.switch_allowed);
    EXPECT_EQ(Profile_stats.page_switch.disabled, 1);
    // Both directions are tried, since a switch that wrapped either way would leave phase 3.
    for (SDL_Scancode key : {SDL_SCANCODE_LEFT, SDL_SCANCODE_RIGHT}) tap(key);
    EXPECT_EQ(Profile_stats.phase, 3);
    EXPECT_EQ(Profile_stats.view, PROFILE_STATS_BOT);
    EXPECT_STREQ(Profile_stats.bot_name, "Sarge");
}

} // namespace

namespace {

TEST_F(ProfileStats, AProfilesPageShowsItsMatchTotals)
{
    // Cleared totals make sure that the numbers read back come from the four fields set here.
    profile.mp_totals = {};
    profile.mp_totals.kills = 31;
    profile.mp_totals.matches_won = 3;
    profile.mp_totals.flag_steals = 2;
    // The page keeps whole numbers, so the half second is cut off and 125 is expected.
    profile.mp_totals.possession_time = 125.5f;
    menu_profile_stats_set(PROFILE_STATS_MULTI, &profile, nullptr);
    EXPECT_EQ(Profile_stats.multi.words[MPS_KILLS], 31);
    EXPECT_EQ(Profile_stats.multi.words[MPS_MATCHES_WON], 3);
    EXPECT_EQ(Profile_stats.multi.words[MPS_FLAG_PICKUPS], 2);
    EXPECT_EQ(Profile_stats.multi.words[MPS_BAG_SECONDS], 125);
}

}  // namespace
