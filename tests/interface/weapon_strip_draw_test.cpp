// The weapon strip as the HUD draws it, on the recording 2D layer: the border and five slots at
// 40-pixel steps in full screen, the other border, icons and places in a split-screen match; an
// empty gun at a quarter of the tint.
#include "tests/interface/hud_fixture.h"

#include "entities/entity.h"
#include "multiplayer/match_settings.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"

namespace {

struct WeaponStripDraw : hud_fixture {
    void SetUp() override
    {
        hud_fixture::SetUp();
        const auto white = [](int w, int h) { return bm_test::solid_rgba(w, h, 255, 255, 255); };
        add_peg("strip.peg", {kit_peg_image_32("ws_border.tga", 200, 32, white(200, 32)),
                              kit_peg_image_32("mws_border.tga", 247, 37, white(247, 37)),
                              kit_peg_image_32("ws_pistol.tga", 36, 24, white(36, 24)),
                              kit_peg_image_32("mws_pistol.tga", 72, 30, white(72, 30)),
                              kit_peg_image_32("ws_mpistol.tga", 36, 24, white(36, 24)),
                              kit_peg_image_32("ws_shotgun.tga", 36, 24, white(36, 24))});
        peg_load("strip.peg", nullptr, 0, PEG_OWNER_SHARED, 0, MEM_TYPE_ARENA_2);
        weapon_init();
        hud_init_weapon_strip();
    }
    void TearDown() override
    {
        for (gun*& g : e->guns)
            if (g != nullptr) gun_free(g), g = nullptr;
        e->current_gun = nullptr;
        Multiplayer_active = false;
        multi_settings.num_players = 1;
        hud_fixture::TearDown();
    }
    void carry(std::initializer_list<int32_t> types)
    {
        int slot = 0, i = 0;
        for (int32_t t : types) {
            gun* g = gun_alloc(t, e->head.handle, -1, false, -1);
            g->state = GUN_IDLE;
            e->guns[slot++] = g;
            p->settings.weapon_order[i++] = t;
        }
        while (i < PLAYER_WEAPON_ORDER_SIZE) p->settings.weapon_order[i++] = -1;
        e->current_gun = e->guns[0];
        e->ammo[AT_SMALL_ROUNDS] = 0;
        player_open_weapon_strip(p);
    }
    std::vector<hud_test::drawn> draw()
    {
        clear_drawn();
        hud_draw_weapon_strip(p);
        return hud_test::Bitmaps;
    }
};

// Pixels of the 512-wide virtual screen on the 640-wide one.
int px(int virtual_x) { return virtual_x * 640 / 512; }

// Only the pistol has its own icons among the families built so far: with a second gun it fills
// slots 0, 2 and 4.
TEST_F(WeaponStripDraw, FullScreenDrawsTheBorderAndTheSlotsFortyApart)
{
    carry({WT_GLOCK, WT_MP});
    draw();
    ASSERT_EQ(hud_test::count_of("ws_border.tga"), 1);
    EXPECT_EQ(hud_test::of("ws_border.tga")[0].x, px(256 - 100));
    EXPECT_EQ(hud_test::count_of("mws_border.tga"), 0);
    const std::vector<hud_test::drawn> glock = hud_test::of("ws_pistol.tga");
    ASSERT_EQ(glock.size(), 3u);
    EXPECT_NEAR(glock[0].x, px(256 - 100), 1);
    EXPECT_NEAR(glock[1].x, px(256 - 20), 1) << "the current gun in the middle slot";
    EXPECT_NEAR(glock[2].x, px(256 + 60), 1);
    EXPECT_EQ(hud_test::count_of("mws_pistol.tga"), 0);
}

TEST_F(WeaponStripDraw, OneEntryDrawsTheMiddleSlotAlone)
{
    carry({WT_GLOCK});
    draw();
    ASSERT_EQ(hud_test::count_of("ws_pistol.tga"), 1);
    EXPECT_NEAR(hud_test::of("ws_pistol.tga")[0].x, px(256 - 20), 1);
}

TEST_F(WeaponStripDraw, AnEmptyGunIsDrawnAtAQuarterOfTheTint)
{
    Hud_tint = {200, 100, 40, 255};
    carry({WT_GLOCK});
    e->guns[0]->gun_set_clip_fraction(0.0f);
    draw();
    ASSERT_EQ(hud_test::count_of("ws_pistol.tga"), 1);
    const color dim = hud_test::of("ws_pistol.tga")[0].colour;
    EXPECT_EQ(dim.r, 50);
    EXPECT_EQ(dim.g, 25);
    EXPECT_EQ(dim.b, 10);
    EXPECT_EQ(dim.a, 255) << "alpha kept";
    // Rounds in reserve alone keep it at the full tint, as does a clip with rounds.
    e->ammo[AT_SMALL_ROUNDS] = 5;
    draw();
    EXPECT_EQ(hud_test::of("ws_pistol.tga")[0].colour.r, 200);
    e->ammo[AT_SMALL_ROUNDS] = 0;
    e->guns[0]->gun_set_clip_fraction(1.0f);
    draw();
    EXPECT_EQ(hud_test::of("ws_pistol.tga")[0].colour.b, 40);
}

// A 512 x 224 view: the icons are drawn inside a 247-wide clip centred on it, the middle slot 83
// into it; the border sits 37 above the view's foot, the icons 35.
TEST_F(WeaponStripDraw, SplitScreenUsesItsBorderIconsAndPlaces)
{
    Multiplayer_active = true;
    multi_settings.num_players = 2;
    p->view_x = 0, p->view_y = 0, p->view_w = 512, p->view_h = 224;
    carry({WT_GLOCK, WT_MP});
    draw();
    ASSERT_EQ(hud_test::count_of("mws_border.tga"), 1);
    EXPECT_EQ(hud_test::count_of("ws_border.tga"), 0);
    EXPECT_NEAR(hud_test::of("mws_border.tga")[0].y, (224 - 37) * 480 / 448, 1);
    EXPECT_EQ(hud_test::count_of("ws_pistol.tga"), 0);
    const std::vector<hud_test::drawn> glock = hud_test::of("mws_pistol.tga");
    ASSERT_EQ(glock.size(), 1u) << "slots 0 and 4 lie outside the clip";
    EXPECT_NEAR(glock[0].x, px(83), 2);
    EXPECT_EQ(gr_screen.clip_x, 0) << "the clip put back";
    EXPECT_NEAR(glock[0].y, (224 - 35) * 480 / 448, 1);
}

}  // namespace
