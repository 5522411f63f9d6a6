// The level select screen on the real keyboard and menu-button layers, a level list read by the
// game's reader, the real popup box and a 2D layer that draws nothing: the lists by the
// profile's available flags, the steps and the scroll, the difficulty popup by the limit, the
// ways out and a profile with nothing available.
#include "audio_input/input_test_support.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "graphics/gr_screen.h"
#include "interface/popup.h"
#include "interface/screens/level_select.h"
#include "interface/screens/menu_backdrop.h"
#include "interface/ui/menu_widgets.h"
#include "player_weapons/profile.h"
#include "support/levels_fixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const gr_screen_bodies NOTHING = {
    [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, gr_mode) {},
    [](int32_t, gr_vertex**, uint32_t, gr_mode) {},
    [](const gr_vertex*, const gr_vertex*, gr_mode) {},
};

class LevelSelect : public input_test::fixture {
protected:
    int32_t stack[GAMESTATE_MAX_DEPTH] = {};
    uint16_t params[GAMESTATE_COUNT] = {};
    int32_t depth = 0;
    float saved_frametime = 0;
    player_profile saved_profile;

    void SetUp() override
    {
        input_test::fixture::SetUp();
        gamestate_save(stack, params, &depth);
        const int32_t menus[GAMESTATE_MAX_DEPTH] = {GS_MAIN_MENU, GS_LEVEL_SELECT};
        const uint16_t none[GAMESTATE_COUNT] = {};
        gamestate_restore(menus, none, 1);
        saved_frametime = Frametime;
        Frametime = 0.05f;
        Gr_screen_bodies = NOTHING;
        saved_profile = Profile_slots[0];
        profile_init(&Profile_slots[0]);
        popup_reset();
        // Three chapters: a.zql b.zql | c.zql d.zql | e.zql.
        kit_levels_table t;
        t.levels = {{"First", {{"A", "a.zql", "a.tga", "about a"}, {"B", "b.zql", "b.tga", "about b"}}},
                    {"Second", {{"C", "c.zql", "c.tga", "about c"}, {"D", "d.zql", "d.tga", "about d"}}},
                    {"Third", {{"E", "e.zql", "e.tga", "about e"}}}};
        test_read_levels(kit_levels_table_text(t));
        open({0, 1, 2, 3, 4});
    }
    void TearDown() override
    {
        popup_reset();
        levels_reset();
        Profile_slots[0] = saved_profile;
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        Frametime = saved_frametime;
        gamestate_cancel_pending();
        gamestate_restore(stack, params, depth);
        input_test::fixture::TearDown();
    }
    void open(std::initializer_list<int> sections)
    {
        for (profile_level_record& r : Profile_slots[0].levels) r.unlocked = 0;
        for (int s : sections) Profile_slots[0].levels[s].unlocked = 1;
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) menu_level_select_frame();
    }
    // Frames until the phase is reached; how many, -1 when not within the limit.
    int frames_until_phase(int32_t phase, int limit = 40)
    {
        for (int n = 1; n <= limit; ++n) {
            menu_level_select_frame();
            if (Level_select.phase == phase) return n;
        }
        return -1;
    }
    // Entered and through the slide-in.
    void active()
    {
        menu_level_select_enter(GS_MAIN_MENU);
        frames(8);
        ASSERT_EQ(Level_select.phase, 3);
    }
    void tap(SDL_Scancode sc)
    {
        keys({{sc, true}});
        menu_level_select_frame();
        keys({{sc, false}});
    }
    // The chapter opened and the strip back at rest.
    void into_chapter()
    {
        tap(SDL_SCANCODE_RETURN);
        frames(12);
        ASSERT_EQ(Level_select.phase, 3);
        ASSERT_FALSE(Level_select.chapter_mode);
    }
    int sounds(int which) const { return Menu_sound_requests[which]; }
};

TEST_F(LevelSelect, ChaptersAndLevelsAreListedByTheAvailableFlags)
{
    // The second chapter's first level is closed: the chapter is left out though its second is open.
    open({0, 3, 4});
    active();
    ASSERT_EQ(Level_select.chapter_count, 2);
    EXPECT_EQ(Level_select.chapters[0], 0);
    EXPECT_EQ(Level_select.chapters[1], 2);
    into_chapter();
    // The first chapter's second level is closed: only its first is listed.
    ASSERT_EQ(Level_select.level_count, 1);
    EXPECT_EQ(Level_select.levels[0], 0);
}

TEST_F(LevelSelect, StepsStopAtBothEndsSilentlyAndAScrollTakesAQuarterSecond)
{
    active();
    const int up = sounds(MENU_SND_SCROLL_UP);
    tap(SDL_SCANCODE_UP);
    EXPECT_FALSE(Level_select.scrolling);
    EXPECT_EQ(sounds(MENU_SND_SCROLL_UP), up) << "up at the first entry plays nothing";

    const int down = sounds(MENU_SND_SCROLL_DOWN);
    tap(SDL_SCANCODE_DOWN);
    ASSERT_TRUE(Level_select.scrolling);
    EXPECT_EQ(sounds(MENU_SND_SCROLL_DOWN), down + 1);
    // A second press during the scroll is ignored.
    tap(SDL_SCANCODE_DOWN);
    EXPECT_EQ(sounds(MENU_SND_SCROLL_DOWN), down + 1);
    // 0.25 s at 0.05 s a frame: five frames of the scroll, the sixth ends it.
    frames(3);
    EXPECT_TRUE(Level_select.scrolling);
    frames(3);
    EXPECT_FALSE(Level_select.scrolling);
    EXPECT_EQ(Level_select.current, 1);
    EXPECT_EQ(Level_select.current_chapter, 1) << "the chapter follows in chapter mode";
    tap(SDL_SCANCODE_DOWN);
    EXPECT_TRUE(Level_select.scrolling);
    frames(7);
    ASSERT_EQ(Level_select.current, 2);
    tap(SDL_SCANCODE_DOWN);
    EXPECT_FALSE(Level_select.scrolling) << "down at the last entry does nothing";
}

TEST_F(LevelSelect, TheDifficultyPopupOffersUpToTheLimitOfTheLevelBefore)
{
    struct limit_case {
        const char* what;
        int section;
        int byte;  // the profile's difficulty byte of the level before
        int buttons, focus;
    };
    const limit_case cases[] = {
        {"the first level", 0, 0, 3, 1},           {"never played before (-1)", 1, -1, 3, 1},
        {"easy reached", 1, 0, 1, 0},              {"medium reached", 1, 1, 2, 1},
        {"hard reached", 1, 2, 3, 1},              {"a byte past hard", 1, 5, 3, 1},
        {"a byte below -1", 1, -7, 3, 1},
    };
    for (const limit_case& c : cases) {
        popup_reset();
        Profile_slots[0].best_difficulty[0] = static_cast<int8_t>(c.byte);
        active();
        into_chapter();
        if (c.section == 1) {
            tap(SDL_SCANCODE_DOWN);
            frames(6);
        }
        tap(SDL_SCANCODE_RETURN);
        ASSERT_TRUE(popup_query(POPUP_CHOICE)) << c.what;
        EXPECT_EQ(Level_select.phase, 4) << c.what;
        EXPECT_EQ(Popup.button_count, c.buttons) << c.what;
        EXPECT_EQ(Popup.focus, c.focus) << c.what;
        EXPECT_EQ(Popup.options, POPUP_BACK_DROPS | POPUP_CLOSE_BUTTON) << c.what;
        EXPECT_STREQ(Popup.title, "DIFFICULTY") << c.what;
    }
}

TEST_F(LevelSelect, CancellingTheDifficultyReturnsToTheSameLevel)
{
    active();
    into_chapter();
    tap(SDL_SCANCODE_DOWN);
    frames(6);
    tap(SDL_SCANCODE_RETURN);
    ASSERT_EQ(Level_select.phase, 4);
    frames(4);  // faded in
    tap(SDL_SCANCODE_ESCAPE);
    frames(2);
    EXPECT_FALSE(popup_query(99));
    EXPECT_EQ(Level_select.phase, 3);
    EXPECT_EQ(Level_select.current, 1);
    EXPECT_FALSE(Level_select.chapter_mode);
}

TEST_F(LevelSelect, AChosenDifficultyFadesOutAndLoadsTheLevelAtIt)
{
    active();
    into_chapter();
    tap(SDL_SCANCODE_DOWN);
    frames(6);
    tap(SDL_SCANCODE_RETURN);
    menu_level_select_pick_hard();
    EXPECT_EQ(Level_select.phase, 5);
    EXPECT_EQ(Level_select.leave_kind, LEVEL_SELECT_LEAVE_START);
    popup_reset();
    // 0.25 s of slide-out, then 0.5 s closing the backdrop: 750 ms, the music's fade.
    EXPECT_EQ(LEVEL_SELECT_STREAM_FADE_MS, 750);
    const int slide = frames_until_phase(6);
    EXPECT_GE(slide, 5);
    EXPECT_LE(slide, 6);
    frames(5);
    EXPECT_GT(Menu_backdrop.close, 0.3f);
    EXPECT_LT(Menu_backdrop.close, 0.8f);
    const int close = frames_until_phase(7);
    EXPECT_GE(close, 4);
    EXPECT_LE(close, 6);
    EXPECT_FLOAT_EQ(Menu_backdrop.close, 1.0f);
    menu_level_select_frame();
    EXPECT_STREQ(Next_level_name, "b.zql");
    EXPECT_EQ(gameplay_get_difficulty(), 2);
    EXPECT_EQ(gamestate_pending(), GS_LEVEL_LOAD);
    menu_set_backdrop_close(0);
}

TEST_F(LevelSelect, BackFromTheLevelsShowsTheSameChapterAndBackAgainLeaves)
{
    active();
    tap(SDL_SCANCODE_DOWN);
    frames(6);
    into_chapter();
    tap(SDL_SCANCODE_ESCAPE);
    frames(12);
    EXPECT_TRUE(Level_select.chapter_mode);
    EXPECT_EQ(Level_select.current, 1);
    EXPECT_EQ(Level_select.phase, 3);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Level_select.leave_kind, LEVEL_SELECT_LEAVE_BACK);
    // The slide-out, then straight past the backdrop's closing to the pop.
    EXPECT_GT(frames_until_phase(7), 0);
    EXPECT_EQ(Menu_backdrop.close, 0.0f);
    EXPECT_TRUE(gamestate_busy());
    EXPECT_EQ(gamestate_pending(), 0) << "a pop, not a new state";
}

TEST_F(LevelSelect, WithNothingAvailableOnlyBackDoesAnything)
{
    open({});
    active();
    ASSERT_EQ(Level_select.chapter_count, 0);
    const int select = sounds(MENU_SND_SELECT);
    for (SDL_Scancode key : {SDL_SCANCODE_RETURN, SDL_SCANCODE_UP, SDL_SCANCODE_DOWN}) tap(key);
    EXPECT_EQ(sounds(MENU_SND_SELECT), select);
    EXPECT_EQ(Level_select.phase, 3);
    EXPECT_TRUE(Level_select.chapter_mode);
    EXPECT_FALSE(Level_select.scrolling);
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Level_select.phase, 5);
}

} // namespace
