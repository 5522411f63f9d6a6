// The health display (indicators, panel, kit bar) and the talking heads of hud_personas.tbl.
#include "tests/interface/hud_fixture.h"

#include "entities/entity.h"
#include "gameplay/game_table.h"
#include "objects/item.h"

namespace {

using HealthDisplay = hud_fixture;

TEST_F(HealthDisplay, AHitWithoutDirectionLightsAllFourAndEachFadesInASecond)
{
    p->flags |= PF_PLAYER_HIT_ALL;
    Frametime = 0.25f;
    hud_damage_indicator_step(p);
    for (float v : p->hit_indicator_times) EXPECT_EQ(v, 1.0f);
    EXPECT_FALSE(p->flags & PF_PLAYER_HIT_ALL) << "the bits are cleared";
    p->flags |= PF_PLAYER_HIT_LEFT;
    hud_damage_indicator_step(p);
    EXPECT_EQ(p->hit_indicator_times[0], 0.75f);
    EXPECT_EQ(p->hit_indicator_times[1], 1.0f) << "a new hit on the left";
    for (int i = 0; i < 4; ++i) hud_damage_indicator_step(p);
    for (float v : p->hit_indicator_times) EXPECT_EQ(v, 0.0f) << "stops at 0";
}

TEST_F(HealthDisplay, IndicatorsSitAtTheirEdgesLargerInFullScreen)
{
    p->hit_indicator_times[0] = 1.0f;  // front: top edge
    p->hit_indicator_times[2] = 0.5f;  // back: bottom edge, flipped
    hud_draw_damage_indicators(p);
    const auto hor = hud_test::of("damage_hor.tga");
    ASSERT_EQ(hor.size(), 2u);
    EXPECT_EQ(hor[0].y, 0);
    EXPECT_EQ(hor[0].w, 2 * 640 * 128 / 512);
    EXPECT_EQ(hor[0].colour.a, 255);
    EXPECT_EQ(hor[0].colour.r, 158);
    EXPECT_EQ(hor[1].y + hor[1].h, 480);
    EXPECT_TRUE(hor[1].flip_y);
    EXPECT_EQ(hor[1].colour.a, 127);
    clear_drawn();
    Multiplayer_active = 1;
    Multi_stand_in_local_players = 2;
    p->local_index = 1;
    hud_draw_damage_indicators(p);
    const auto split = hud_test::of("damage_hor.tga");
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].w, 3 * 640 * 128 / 512 / 2);
    EXPECT_EQ(split[0].colour.r, 225) << "the second view's colour";
    p->local_index = 0;
    Multi_stand_in_local_players = 1;
    Multiplayer_active = 0;
}

TEST_F(HealthDisplay, ThePanelFillsWithLifeOrAirAndTheKitsHeld)
{
    const int32_t kit = item_health_kit_type();
    ASSERT_GE(kit, 0);
    player_add_item(p, kit, 2, true);
    e->head.life = 50.0f;
    hud_draw_sp_health(p);
    ASSERT_EQ(hud_test::Polys.size(), 1u);
    EXPECT_EQ(hud_test::Poly_bitmaps[0], bm_find("Health_bar.tga"));
    EXPECT_NEAR(hud_test::Polys[0][1].u, 0.5f, 1e-6f) << "texture to the fill fraction";
    const float left = hud_test::Polys[0][0].sx, right = hud_test::Polys[0][1].sx;
    EXPECT_NEAR(right - left, 81.0f * 0.5f * 640.0f / 512.0f, 1.0f);
    ASSERT_EQ(hud_test::count_of("Health_bg2.tga"), 1);
    ASSERT_EQ(hud_test::count_of("Health_bg.tga"), 1);
    EXPECT_EQ(hud_test::of("Health_bg2.tga")[0].x, 16 * 640 / 512) << "bottom left";
    const auto kits = hud_test::of("Healthkit_bar.tga");
    ASSERT_EQ(kits.size(), 1u);
    int32_t w = 0, h = 0;
    bm_get_size(bm_find("Healthkit_bar.tga"), &w, &h);
    const int32_t max = item_type_max_inventory(kit);
    int32_t cut = 2 * w / max;
    cut -= cut % max;
    EXPECT_EQ(kits[0].w, cut * 640 / 512);

    clear_drawn();
    e->entity_flags |= EF_EYE_UNDER_LIQUID;
    const float drowning = Game_table.drowning_start_seconds;
    Game_table.drowning_start_seconds = 8.0f;
    timestamp_set(p->drown_time, 2000);
    hud_draw_sp_health(p);
    ASSERT_EQ(hud_test::Polys.size(), 1u);
    EXPECT_EQ(hud_test::Poly_bitmaps[0], bm_find("Health_bar_o2.tga")) << "the air bar underwater";
    EXPECT_NEAR(hud_test::Polys[0][1].u, 0.25f, 0.01f);
    Game_table.drowning_start_seconds = drowning;

    clear_drawn();
    e->entity_flags &= ~EF_EYE_UNDER_LIQUID;
    e->max_life[0] = 0.0f;
    e->head.life = 200.0f;
    player_clear_inventory(p);
    hud_draw_sp_health(p);
    EXPECT_TRUE(hud_test::Polys.empty()) << "no maximum life: an empty bar";
    EXPECT_EQ(hud_test::count_of("Healthkit_bar.tga"), 0);
}

// A gun of no hand-held family, as the vehicle guns are.
struct vehicle_gun : gun {
    bool gun_class_has_flag(int32_t) const override { return false; }
};

TEST_F(HealthDisplay, AnyOtherGunThanAHandHeldOneHidesThePanel)
{
    vehicle_gun mounted;
    mounted.weapon_type = WT_TURRET_GUN;
    e->current_gun = &mounted;
    hud_draw_sp_health(p);
    EXPECT_EQ(hud_test::count_of("Health_bg.tga"), 0);
    mounted.weapon_type = WT_FP_TURRET;
    hud_draw_sp_health(p);
    EXPECT_EQ(hud_test::count_of("Health_bg.tga"), 1) << "the first-person turret keeps the panel";
    clear_drawn();
    e->current_gun = gun_alloc(WT_GLOCK, e->head.handle, -1, false, -1);
    ASSERT_TRUE(e->current_gun->gun_class_has_flag(GUN_CLASS_PERSONAL)) << "the pistol is hand-held";
    hud_draw_sp_health(p);
    EXPECT_EQ(hud_test::count_of("Health_bg.tga"), 1);
    free_guns(e);
}

using HudPersona = hud_fixture;

TEST_F(HudPersona, TheTableHoldsTenAndTheNamesAreFoundWithoutCase)
{
    std::vector<kit_hud_persona> many;
    for (int i = 0; i < 11; ++i) many.push_back({"p" + std::to_string(i), i == 0 ? "Shown" : "", "m.zqc", "s"});
    add_text("hud_personas.tbl", kit_hud_personas_text(many));
    hud_load_personas();
    EXPECT_EQ(hud_persona_count(), HUD_MAX_PERSONAS);
    EXPECT_EQ(hud_find_persona("P3"), 3);
    EXPECT_EQ(hud_find_persona("p10"), -1) << "the eleventh block is not read";
    EXPECT_EQ(hud_find_persona(nullptr), -1);
    add_text("hud_personas.tbl", kit_hud_personas_text({{"much_too_long_a_name", "", "m.zqc", "s"}}));
    EXPECT_EXIT(hud_load_personas(), testing::ExitedWithCode(1), "hud_personas.tbl");
}

TEST_F(HudPersona, AMessagePlaysForFiveSecondsWithoutSoundAndEndsInTheBox)
{
    EXPECT_EQ(hud_play_persona_message("hello", -1, -1, nullptr), -1);
    EXPECT_STREQ(hud_current_message_text(p), "Asked to play message an undefined persona type");
    const int32_t control = hud_find_persona("control");
    ASSERT_EQ(control, 0);
    hud_play_persona_message("Come in.", control, -1, nullptr);
    EXPECT_EQ(hud_speaking_persona(), control);
    hud_render_persona_head();
    hud_draw_persona_box(p);
    EXPECT_EQ(hud_test::count_of("Message_BG.tga"), 1);
    advance(4990);
    hud_draw_persona_box(p);
    EXPECT_EQ(hud_speaking_persona(), control);
    advance(20);
    hud_draw_persona_box(p);
    EXPECT_EQ(hud_speaking_persona(), -1) << "5 s without a sound";

    hud_play_persona_message("again", control, -1, nullptr);
    hud_stop_persona_message();
    EXPECT_EQ(hud_speaking_persona(), -1);
    hud_play_persona_message("again", control, -1, nullptr);
    hud_level_reset();
    EXPECT_EQ(hud_speaking_persona(), -1) << "the level reset ends it";
}

TEST_F(HudPersona, TheDisplayOptionRefusesMessagesOutsideTraining)
{
    p->settings.options[8] = 0;
    EXPECT_EQ(hud_play_persona_message("no", 0, -1, nullptr), -1);
    EXPECT_EQ(hud_speaking_persona(), -1);
    e->entity_flags |= EF_DEAD;
    p->settings.options[8] = 1;
    hud_play_persona_message("no", 0, -1, nullptr);
    EXPECT_EQ(hud_speaking_persona(), -1) << "a dead player hears nothing";
}

}  // namespace
