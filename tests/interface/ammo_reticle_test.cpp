// The ammo counter's box, backgrounds, counts and rounds column, and the reticle's choice.
#include "tests/support/cutscene_playing.h"
#include "multiplayer/match_settings.h"
#include "tests/interface/hud_fixture.h"

#include "entities/entity.h"
#include "gameplay/ingame_frame.h"
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/weapon_core.h"

namespace {

using AmmoCounter = hud_fixture;

TEST_F(AmmoCounter, TheBackgroundFollowsTheClipsAndTheirAmmunition)
{
    // Two clips of one type give the dual background and two different types the mixed one. Shells
    // are the exception: two clips of the same shells keep the single background.
    const struct {
        int32_t first, second;  // -1: one clip
        const char* background;
    } cases[] = {
        {AT_SMALL_ROUNDS, -1, "ammo_single.tga"},        {AT_SMALL_ROUNDS, AT_SMALL_ROUNDS, "ammo_dual.tga"},
        {AT_MEDIUM_ROUNDS, AT_MEDIUM_ROUNDS, "ammo_dual.tga"}, {AT_MEDIUM_ROUNDS, AT_GRENADES, "ammo_mixed.tga"},
        {AT_SHELLS, AT_PHOSPHOR_SHELLS, "ammo_mixed.tga"}, {AT_SHELLS, AT_SHELLS, "ammo_single.tga"},
    };
    for (const auto& c : cases) {
        clear_drawn();
        // The size is 10 and the first count 5; -1 for the second count and type means there is no
        // second clip.
        hud_draw_ammo(e, c.first, 10, 5, c.second < 0 ? -1 : 5, -1, c.second);
        ASSERT_FALSE(hud_test::Bitmaps.empty());
        // The background is looked up as the last bitmap in the list, so anything the counter drew
        // after it would break this check.
        EXPECT_EQ(hud_test::Bitmaps.back().bm, bm_find(c.background)) << c.first << " " << c.second << ": drawn last";
        // This piece goes with the second clip, not with the background: it appears for two clips
        // of shells as well, where the background is the single one.
        EXPECT_EQ(hud_test::count_of("ammo_ll.tga"), c.second < 0 ? 0 : 1);
    }
}

// The colour of the clip count: the first glyph drawn in the small font.
color clip_count_colour()
{
    // Bitmaps are kept in drawing order, so the first one that is a page of the small font belongs
    // to the count.
    for (const hud_test::drawn& d : hud_test::Bitmaps)
        for (int32_t i = 0; i < Gr_fonts[Gr_font_small].page_count; ++i)
            if (d.bm == Gr_fonts[Gr_font_small].page_bitmaps[i]) return d.colour;
    // No glyph was drawn; the zero red then fails the caller's check for 255.
    return {0, 0, 0, 0};
}

TEST_F(AmmoCounter, TheClipCountTurnsFromYellowToRedAsItEmpties)
{
    // Green runs from 96 when empty to 255 when full: 6 of 12 gives 96 + 159 / 2 = 175.5, cut to
    // 175. A count above the size is held at full, and a size of 0 counts as empty.
    const struct {
        int32_t clip, size;
        uint8_t green;
    } cases[] = {{12, 12, 255}, {0, 12, 96}, {6, 12, 175}, {40, 12, 255}, {3, 0, 96}};  // H5: clamped, no 0 divisor
    for (const auto& c : cases) {
        clear_drawn();
        hud_draw_ammo(e, AT_SMALL_ROUNDS, c.size, c.clip, -1, -1, -1);
        const color got = clip_count_colour();
        EXPECT_EQ(got.r, 255) << c.clip << "/" << c.size;
        EXPECT_EQ(got.g, c.green) << c.clip << "/" << c.size;
        EXPECT_EQ(got.b, 96);
    }
}

TEST_F(AmmoCounter, OnlyTheRoundsThatFitTheRowAreDrawn)
{
    int32_t w = 0, h = 0;
    bm_get_size(bm_find("bullet_small.tga"), &w, &h);
    // A round takes its height plus one unit of the 24 in the row; a height of 5, for instance,
    // would let 24 / 6 = 4 rounds in.
    const int32_t fit = 24 / (h + 1);
    hud_draw_ammo(e, AT_SMALL_ROUNDS, 12, 2, -1, -1, -1);
    EXPECT_EQ(hud_test::count_of("bullet_small.tga"), 2);
    clear_drawn();
    // Firing from 2 to 1: the spent round slides out over the change, then the column shows one.
    hud_draw_ammo(e, AT_SMALL_ROUNDS, 12, 1, -1, -1, -1);
    EXPECT_EQ(hud_test::count_of("bullet_small.tga"), 2) << "the larger count while sliding";
    // Long enough for the slide to finish, so the next draw shows the settled count.
    advance(300);
    clear_drawn();
    hud_draw_ammo(e, AT_SMALL_ROUNDS, 12, 1, -1, -1, -1);
    EXPECT_EQ(hud_test::count_of("bullet_small.tga"), 1);
    // Forgets the last count, so that 500 is taken as a new level and not as a change from 1 that
    // would slide.
    hud_ammo_level_reset(p);
    clear_drawn();
    hud_draw_ammo(e, AT_SMALL_ROUNDS, 500, 500, -1, -1, -1);
    EXPECT_GE(hud_test::count_of("bullet_small.tga"), fit - 1);
    EXPECT_LE(hud_test::count_of("bullet_small.tga"), fit) << "only what fits the row";
}

TEST_F(AmmoCounter, TheBoxWidensForTwoPistolsOver550Ms)
{
    // The heights are for 0, 275 and 550 ms. Each middle one is the mean of its ends, as in (54 +
    // 80) / 2 = 67, so the box changes at an even rate.
    const struct {
        int32_t state, from, to;
        float at0, at_half, at_end;
    } cases[] = {
        {3, WT_GLOCK, WT_GLOCK_DUAL, 54.0f, 67.0f, 80.0f},
        {1, WT_GLOCK_DUAL, WT_GLOCK, 80.0f, 67.0f, 54.0f},
        {1, WT_SHOTGUN, WT_SNIPER_RIFLE, 80.0f, 54.0f, 28.0f},
        {3, WT_SHOTGUN, WT_SNIPER_RIFLE, 28.0f, 41.0f, 54.0f},
    };
    for (const auto& c : cases) {
        // The reset comes before the fields are set, since it would wipe them. Writing them by
        // hand starts the change without an actual weapon switch.
        hud_ammo_level_reset(p);
        p->hud_ammo.box_state = c.state;
        p->hud_ammo.from_type = c.from;
        p->hud_ammo.to_type = c.to;
        const float expected[3] = {c.at0, c.at_half, c.at_end};
        // The height is worked out during the draw, so each step draws, checks and only then moves
        // the clock on by half the change.
        for (int step = 0; step < 3; ++step) {
            hud_draw_ammo(e, AT_SMALL_ROUNDS, 12, 5, 5, -1, -1);
            EXPECT_NEAR(p->hud_ammo.box_height, expected[step], 0.6f) << c.from << "->" << c.to << " step " << step;
            advance(275);
        }
    }
    // This holds for the last case, whose state was 3; its final draw at 550 ms ended the change.
    EXPECT_EQ(p->hud_ammo.box_state, 0) << "a finished change to a weapon is steady";
    hud_draw_ammo(e, AT_SMALL_ROUNDS, 12, 5, 5, -1, -1);
    // Once steady, the height no longer comes from the two weapon types but from the rows shown.
    EXPECT_EQ(p->hud_ammo.box_height, 79.0f) << "two rows";
}

// The assault rifle in hand: its reticle is "reticle_assault.tga".
struct Reticle : hud_fixture {
    gun* g = nullptr;
    void SetUp() override
    {
        hud_fixture::SetUp();
        g = gun_alloc(WT_ASSAULT, e->head.handle, -1, false, -1);
        // A fatal failure here keeps the test body from running with a null gun.
        ASSERT_NE(g, nullptr);
        e->current_gun = g;
    }
    void TearDown() override
    {
        // The guns go while the entity that holds them still exists; the base tear-down comes
        // after.
        free_guns(e);
        hud_fixture::TearDown();
    }
};

TEST_F(Reticle, TheGunsReticleUnlessSomethingHidesIt)
{
    EXPECT_EQ(hud_reticle_bitmap(p), bm_find("reticle_assault.tga"));
    hud_draw_reticle(p);
    ASSERT_EQ(hud_test::count_of("reticle_assault.tga"), 1);
    const hud_test::drawn d = hud_test::of("reticle_assault.tga")[0];
    EXPECT_EQ(d.x + d.w / 2, 320) << "centred";
    EXPECT_EQ(d.y + d.h / 2, 240);
    EXPECT_EQ(d.w, 20) << "scaled from virtual units";
    // The lambdas capture nothing, so they convert to plain function pointers and get the fixture
    // as an argument. Each pair changes one condition and puts it back.
    const struct {
        const char* why;
        void (*set)(Reticle* f);
        void (*undo)(Reticle* f);
    } refusals[] = {
        {"hud_off", [](Reticle*) { Hud_disabled = true; }, [](Reticle*) { Hud_disabled = false; }},
        {"option 6 off", [](Reticle* f) { f->p->settings.options[9] = 0; },
         [](Reticle* f) { f->p->settings.options[9] = 1; }},
        {"holstered", [](Reticle* f) { f->e->entity_flags |= EF_HOLSTERED; },
         [](Reticle* f) { f->e->entity_flags &= ~EF_HOLSTERED; }},
        {"objectives screen", [](Reticle* f) { f->p->flags |= PF_PLAYER_OBJECTIVES_OPEN; },
         [](Reticle* f) { f->p->flags &= ~PF_PLAYER_OBJECTIVES_OPEN; }},
        {"cut-scene", [](Reticle*) { test_cutscene_playing(true); },
         [](Reticle*) { test_cutscene_playing(false); }},
        {"paused", [](Reticle*) { gameplay_pause(1); }, [](Reticle*) { gameplay_unpause(true); }},
        {"dead", [](Reticle* f) { f->e->entity_flags |= EF_DEAD; },
         [](Reticle* f) { f->e->entity_flags &= ~EF_DEAD; }},
        {"no gun", [](Reticle* f) { f->e->current_gun = nullptr; }, [](Reticle* f) { f->e->current_gun = f->g; }},
    };
    for (const auto& r : refusals) {
        r.set(this);
        EXPECT_EQ(hud_reticle_bitmap(p), -1) << r.why;
        r.undo(this);
        // Checking after the undo shows that this condition alone hid the reticle, and that the
        // next case starts with it visible.
        EXPECT_EQ(hud_reticle_bitmap(p), bm_find("reticle_assault.tga")) << r.why << " undone";
    }
}

TEST_F(Reticle, MoreThanTwoLocalPlayersGetTheMultiplayerReticle)
{
    Multiplayer_active = 1;
    for (int players : {3, 4}) {
        multi_settings.num_players = players;
        EXPECT_EQ(hud_reticle_bitmap(p), bm_find("reticle_multi.tga")) << players;
    }
    // Exactly two players still get the gun's own reticle, even with multiplayer active.
    multi_settings.num_players = 2;
    EXPECT_EQ(hud_reticle_bitmap(p), bm_find("reticle_assault.tga"));
    // Both are globals, so they are set back to one player and no multiplayer for the tests that
    // follow.
    multi_settings.num_players = 1;
    Multiplayer_active = 0;
}

}  // namespace

// The view's 2D layer draws the HUD over a gun in its normal view; a scope covers it.
TEST_F(Reticle, TheFramesHudIsCoveredByAScope)
{
    ASSERT_TRUE(g->gun_has_flag(0, 2)) << "a hand-held gun starts in its normal view";
    gameplay_render_frame(p, 0);
    EXPECT_EQ(hud_test::count_of("Health_bg.tga"), 1);
    // Drops the first frame's bitmaps; otherwise its health background would be counted again
    // below.
    clear_drawn();
    // Swaps the normal-view bit, 0x4, for 0x2, which puts the gun in its scoped view without going
    // through the zoom.
    g->instance_flags = (g->instance_flags & ~0x4u) | 0x2u;
    // Set after the first frame, so it must be the scoped frame that clears it.
    p->flags |= PF_PLAYER_OBJECTIVES_OPEN;
    gameplay_render_frame(p, 0);
    EXPECT_EQ(hud_test::count_of("Health_bg.tga"), 0) << "the scope covers the HUD";
    EXPECT_FALSE(p->flags & PF_PLAYER_OBJECTIVES_OPEN) << "and closes the objectives screen";
}
