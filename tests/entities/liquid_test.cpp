// Entities in a room with a liquid volume: the eye's crossing of the surface sets and clears the
// eye bit, entering swims, leaving falls; lava and acid hurt by frame time; EMP kills at once.
#include <gtest/gtest.h>

#include <string>

#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "gameplay/game_table.h"
#include "tools/kit/game_table_writer.h"
#include "gameplay/gameplay.h"
#include "objects/scene.h"
#include "tests/core/fs_fixture.h"
#include "tools/kit/entity_table_writer.h"
#include "world/room.h"
#include "tests/audio_input/sound_test_support.h"
#include "entities/entity_sounds.h"
#include "gameplay/foley.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/player.h"
#include "tools/kit/sound_set_writer.h"

namespace {

struct Liquid : fs_fixture {
    obj_scene* scene = nullptr;
    g_room* room = nullptr;
    g_room* water = nullptr;
    entity_class cls{};

    void SetUp() override
    {
        fs_fixture::SetUp();
        std::string text = kit_movemodes_table_text(kit_default_movemodes());
        add_loose("movemodes.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        movemodes_load();
        scene = new obj_scene;
        room = scene->box_room({-10, 0, -10}, {10, 6, 10});
        // The liquid fills the room up to y = 2; its surface looks up, out of it.
        water = scene->wall(room, {-10, 0, -10}, {10, 2, 10});
        room->liquid_room = water;
        cls.flags = ECF_WALK | ECF_SWIM | ECF_HUMANOID;
        cls.max_vel = {5, 5};
        cls.slow_factor = cls.fast_factor = {1, 1};
        std::snprintf(cls.movemode_name, sizeof cls.movemode_name, "run");
    }
    void TearDown() override
    {
        room->liquid_room = nullptr;
        delete scene;
        fs_fixture::TearDown();
    }
    entity* make(const vector3& at)
    {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.4f, PF_COLLIDE, 80.0f, room));
        e->cls = &cls;
        e->speed_factor = 1.0f;
        entity_set_movemode(e, MM_FALL);
        return e;
    }
    void eye_moves(entity* e, float from_y, float to_y)
    {
        e->previous_eye_position = {e->head.position.x, from_y, e->head.position.z};
        e->eye_position = {e->head.position.x, to_y, e->head.position.z};
        entity_liquid_update(e);
    }
};

TEST_F(Liquid, EyeCrossingSetsAndClearsTheBitsAndSwitchesModes)
{
    entity* e = make({0, 1.0f, 0});
    e->head.flags |= OF_IN_LIQUID;
    eye_moves(e, 2.5f, 2.4f);  // body in, eye above
    EXPECT_NE(e->entity_flags & EF_IN_LIQUID, 0u);
    EXPECT_EQ(e->entity_flags & EF_EYE_UNDER_LIQUID, 0u);
    EXPECT_EQ(entity_movemode(e), MM_SWIM);  // a falling entity swims on entry
    eye_moves(e, 2.4f, 1.6f);  // the eye goes under
    EXPECT_NE(e->entity_flags & EF_EYE_UNDER_LIQUID, 0u);
    eye_moves(e, 1.6f, 1.5f);  // stays under: no crossing, no change
    EXPECT_NE(e->entity_flags & EF_EYE_UNDER_LIQUID, 0u);
    eye_moves(e, 1.5f, 2.3f);  // comes up
    EXPECT_EQ(e->entity_flags & EF_EYE_UNDER_LIQUID, 0u);
    EXPECT_NE(e->entity_flags & EF_IN_LIQUID, 0u);
    // Out of the liquid: both bits go and the swimmer falls.
    e->head.flags &= ~OF_IN_LIQUID;
    eye_moves(e, 2.3f, 3.0f);
    EXPECT_EQ(e->entity_flags & (EF_IN_LIQUID | EF_EYE_UNDER_LIQUID), 0u);
    EXPECT_EQ(entity_movemode(e), MM_FALL);
    // Without a room nothing stays in liquid.
    e->head.flags |= OF_IN_LIQUID;
    e->entity_flags |= EF_IN_LIQUID;
    g_room* saved = e->head.room;
    e->head.room = nullptr;
    entity_liquid_update(e);
    EXPECT_EQ(e->head.flags & OF_IN_LIQUID, 0u);
    EXPECT_EQ(e->entity_flags & EF_IN_LIQUID, 0u);
    e->head.room = saved;
}

TEST_F(Liquid, LavaHurtsHumanoidsAcidHurtsAnyoneEmpKills)
{
    // The kit's game.tbl: lava 50 and acid 25 a second.
    gameplay_load_table_text(kit_game_table_text(kit_game_table_defaults()).c_str());
    Frametime = 0.5f;
    struct damage_case {
        const char* what;
        uint16_t kind;
        uint32_t flags;
        float expected_loss;
    };
    const damage_case cases[] = {
        {"water", 1, ECF_HUMANOID, 0.0f},
        {"lava, humanoid", 2, ECF_HUMANOID, game_tbl_lava_damage_per_second() * 0.5f},
        {"lava, machine", 2, 0, 0.0f},
        {"acid, machine", 3, 0, game_tbl_acid_damage_per_second() * 0.5f},
    };
    for (const damage_case& k : cases) {
        SCOPED_TRACE(k.what);
        water->liquid_type = k.kind;
        cls.flags = ECF_WALK | ECF_SWIM | k.flags;
        entity* e = make({0, 1.0f, 0});
        e->entity_flags |= EF_IN_LIQUID;
        float before = e->head.life;
        entity_liquid_damage(e);
        EXPECT_FLOAT_EQ(before - e->head.life, k.expected_loss);
        e->entity_flags &= ~EF_IN_LIQUID;  // out of it: no damage
        before = e->head.life;
        entity_liquid_damage(e);
        EXPECT_FLOAT_EQ(e->head.life, before);
    }
    cls.flags = ECF_WALK | ECF_SWIM | ECF_EMP_KILLS;
    entity* emp = make({2, 1.0f, 0});
    emp->head.flags |= OF_IN_LIQUID;
    eye_moves(emp, 2.5f, 1.5f);
    EXPECT_LE(emp->head.life, 0.0f);
    EXPECT_EQ(emp->entity_flags & (EF_IN_LIQUID | EF_EYE_UNDER_LIQUID), 0u);  // nothing else happens
}

// A player's entity at the surface: the eye going under turns night vision off, releases both
// triggers and takes the scope down; coming up sets the surface swim sound's volume by speed.
struct recording_gun : fpgun {
    int released = 0, zooms_left = 0;
    bool gun_fire_released(int32_t) override { return ++released, true; }
    void gun_leave_zoom() override { ++zooms_left; }
};

struct PlayerLiquid : Liquid {
    player* p = nullptr;
    entity* e = nullptr;
    recording_gun g;
    int32_t saved_row = Entity_fixed_rows.swim_surface;

    void SetUp() override
    {
        Liquid::SetUp();
        sound_test::Files() = sound_test::memory_files{};
        snd_set_file_source(&sound_test::Memory_source);
        snddrv_set_open_hook(sound_test::open_loopback);
        auto wav = sound_test::tone_wav(1.0f);
        sound_test::add_file("swim.wav", wav);
        const std::vector<kit_bank_sound> bank = {kit_bank_sound_for_wav("swim.wav", wav, KIT_BANK_LOOPING)};
        for (const char* file : {"greyfinch.btz", "greyfinch_german.btz", "greyfinch_french.btz"})
            sound_test::add_file(file, kit_sound_bank(bank));
        snd_startup();
        ASSERT_TRUE(snd_is_started());
        foley_reset();
        foley_load_table_text(kit_sound_set_table_text({{"Swim Surface", "", false, {{"swim.wav"}}}}).c_str(),
                              "foley.tbl");
        Entity_fixed_rows.swim_surface = foley_find("Swim Surface");
        ASSERT_GE(Entity_fixed_rows.swim_surface, 0);
        e = make({0, 1.0f, 0});
        Main_player = p = player_create(true);
        p->entity_handle = e->head.handle;
        e->owner = p;
        e->head.flags |= OF_PLAYER;
        e->current_gun = &g;
    }
    void TearDown() override
    {
        e->current_gun = nullptr;
        while (Player_ring_head != nullptr) player_delete(Player_ring_head);
        Main_player = nullptr;
        Entity_fixed_rows.swim_surface = saved_row;
        snd_reset_module();
        snddrv_set_open_hook(nullptr);
        snd_set_file_source(nullptr);
        foley_reset();
        Liquid::TearDown();
    }
    float swim_volume() const { return Snd_instances[p->swim_sound & 0xFF].volume; }
};

TEST_F(PlayerLiquid, TheEyeGoingUnderEndsNightVisionTheTriggersAndTheZoom)
{
    e->head.flags |= OF_IN_LIQUID;
    eye_moves(e, 3.0f, 2.5f);  // wading, the eye above: the surface sound plays
    ASSERT_TRUE(snd_is_playing(p->swim_sound));
    p->flags |= PF_PLAYER_NIGHT_VISION;
    eye_moves(e, 2.5f, 1.5f);
    EXPECT_FALSE(p->flags & PF_PLAYER_NIGHT_VISION);
    EXPECT_EQ(g.released, 2) << "both triggers";
    EXPECT_EQ(g.zooms_left, 1);
    EXPECT_FALSE(snd_is_playing(p->swim_sound)) << "no surface sound under water";
    eye_moves(e, 1.5f, 1.4f);  // under, no crossing: nothing more
    EXPECT_EQ(g.zooms_left, 1);
    EXPECT_FALSE(snd_is_playing(p->swim_sound));
}

TEST_F(PlayerLiquid, ComingUpSetsTheSwimVolumeBySpeed)
{
    const struct {
        float of_maximum;  // the speed as a share of the maximum speed
        float volume;
    } cases[] = {{0.0f, 0.6f}, {0.5f, 0.8f}, {1.0f, 1.0f}, {2.0f, 1.0f}};
    e->head.flags |= OF_IN_LIQUID;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.of_maximum);
        eye_moves(e, 3.0f, 2.5f);
        ASSERT_TRUE(snd_is_playing(p->swim_sound));
        eye_moves(e, 2.5f, 1.5f);  // under: the sound stops
        eye_moves(e, 1.5f, 1.4f);
        // Started again at the surface, then set by the speed of the crossing.
        p->swim_sound = foley_play(Entity_fixed_rows.swim_surface);
        const float most = entity_max_speed(e);  // the swimmer's
        ASSERT_GT(most, 0.0f);
        e->head.physics.velocity = {c.of_maximum * most, 0.0f, 0.0f};
        eye_moves(e, 1.4f, 2.5f);
        EXPECT_NEAR(swim_volume(), c.volume, 1e-4f);
    }
}

TEST_F(PlayerLiquid, OutOfTheLiquidTheSwimSoundStopsHalfASecondLater)
{
    e->head.flags |= OF_IN_LIQUID;
    eye_moves(e, 3.0f, 2.5f);
    ASSERT_TRUE(snd_is_playing(p->swim_sound));
    e->head.flags &= ~OF_IN_LIQUID;
    eye_moves(e, 2.5f, 3.0f);
    timestamp_advance_clocks(490, 490);
    eye_moves(e, 3.0f, 3.0f);
    EXPECT_TRUE(snd_is_playing(p->swim_sound));
    timestamp_advance_clocks(20, 20);
    eye_moves(e, 3.0f, 3.0f);
    EXPECT_FALSE(snd_is_playing(p->swim_sound));
}

}  // namespace
