// The per-frame update of a local player: regeneration, drowning, the automatic health kit,
// hit directions, karma, view kicks, the blackout and the level passes, on the test clock.
#include <cmath>
#include <string>

#include "audio_input/game_sound.h"
#include "objects/damage.h"
#include "objects/item.h"
#include "gameplay/game_table.h"
#include "tools/kit/game_table_writer.h"
#include "tests/player_weapons/player_fixture.h"

namespace {

// Runs the steps of a player's frame on a main player whose entity starts at 50 of 100 life. Most
// tests call one step directly, such as player_regen_health or player_drown_step, and others go
// through player_update or the level passes. Time comes from two sources: Level_time and Frametime
// are written by hand, while timestamps move with advance(). Flags, cheats and level state persist
// between steps, so the tests set them again before each case.
struct PlayerUpdate : player_fixture {
    entity* e = nullptr;
    player* p = nullptr;
    void SetUp() override
    {
        player_fixture::SetUp();
        e = body({0, 0, 0}, 50.0f);
        p = main_with(e);
    }
    void TearDown() override
    {
        player_fixture::TearDown();
    }
};

// One row of conditions for a single regeneration step; since_damage is subtracted from Level_time
// to give the player's last damage time.
struct regen_case {
    const char* what;
    float since_damage;  // game seconds since the last damage
    bool level_flag;
    bool multiplayer;
    bool dead;
    float life_after;    // from 50 of 100 over one 0.01 s frame
};

TEST_F(PlayerUpdate, HealthRegeneration)
{
    const regen_case cases[] = {
        {"after the delay: a tenth of the maximum per second", 10.0f, false, false, false, 50.1f},
        {"before the delay", 9.99f, false, false, false, 50.0f},
        {"the level flag forbids it", 30.0f, true, false, false, 50.0f},
        {"never in multiplayer", 30.0f, false, true, false, 50.0f},
        {"a dead entity keeps its life", 30.0f, false, false, true, 50.0f},
    };
    for (const regen_case& c : cases) {
        e->head.life = 50.0f;
        // The whole flag word is written, so the dead state of one row cannot carry into another.
        e->entity_flags = c.dead ? static_cast<uint32_t>(EF_DEAD) : 0u;
        Level_state.level_flag = c.level_flag;
        Multiplayer_active = c.multiplayer ? 1 : 0;
        p->last_damage_time = Level_time - c.since_damage;
        // The 10 s delay is inclusive: 10.0 regenerates and 9.99 does not. The gain is 100 * 0.1 *
        // 0.01 = 0.1, hence 50.1.
        player_regen_health(p);
        EXPECT_NEAR(e->head.life, c.life_after, 1e-4) << c.what;
    }
    // SuperHealth: after 1 s, the whole maximum per second, also where the level forbids it.
    Cheats[CHEAT_SUPER_HEALTH]->active = 1;
    Multiplayer_active = 0;
    e->entity_flags = 0;
    for (bool flag : {false, true}) {
        Level_state.level_flag = flag;
        e->head.life = 50.0f;
        p->last_damage_time = Level_time - 1.0f;
        // The whole maximum per second adds 100 * 0.01 = 1, from 50 to 51. The life is not reset
        // before the second call, so 51 again means that 0.99 s was too soon.
        player_regen_health(p);
        EXPECT_NEAR(e->head.life, 51.0f, 1e-4) << "level flag " << flag;
        p->last_damage_time = Level_time - 0.99f;
        player_regen_health(p);
        EXPECT_NEAR(e->head.life, 51.0f, 1e-4) << "within the second";
    }
    // The cheat is global, so it is switched off before the normal rules are checked again and
    // before other tests run.
    Cheats[CHEAT_SUPER_HEALTH]->active = 0;

    // Damage restarts the delay; the life never passes the maximum.
    Level_state.level_flag = false;
    Multiplayer_active = 0;
    e->entity_flags = 0;
    // A full step of 0.1 would give 100.05, so the result must be cut to the maximum of 100.
    e->head.life = 99.95f;
    p->last_damage_time = Level_time - 20.0f;
    player_regen_health(p);
    EXPECT_FLOAT_EQ(e->head.life, 100.0f);
    e->head.life = 60.0f;
    p->last_damage_time = Level_time;
    player_regen_health(p);
    EXPECT_FLOAT_EQ(e->head.life, 60.0f);
}

// Damage that lands on the player's body restarts the delay, so health never climbs back under
// fire; a hit on a body already at 0 life does not.
TEST_F(PlayerUpdate, DamageTakenRestartsTheRegenerationDelay)
{
    Level_state.level_flag = false;
    Multiplayer_active = 0;
    // With no health kit to use, the life after the hits comes from damage and regeneration alone:
    // 50 - 10 = 40.
    player_clear_inventory(p);
    // The delay has long passed here, so without the restart by the hit the next regeneration step
    // would add life.
    p->last_damage_time = Level_time - 30.0f;
    obj_apply_damage(e->head.handle, 10.0f, -1, 0, nullptr, -1);
    ASSERT_FLOAT_EQ(e->head.life, 40.0f);
    EXPECT_FLOAT_EQ(p->last_damage_time, Level_time);
    player_regen_health(p);
    EXPECT_FLOAT_EQ(e->head.life, 40.0f) << "regenerated right after a hit";
    EXPECT_FALSE(snd_is_playing(p->regen_sound));

    Level_time += 10.0f;
    player_regen_health(p);
    EXPECT_GT(e->head.life, 40.0f) << "no regeneration 10 s after the hit";

    // A hit that kills: the player dies instead of regenerating.
    obj_apply_damage(e->head.handle, 200.0f, -1, 0, nullptr, -1);
    EXPECT_LE(e->head.life, 0.0f);
    EXPECT_FLOAT_EQ(p->last_damage_time, Level_time);
    // The clock moves on a second so that a newly recorded time would differ from the killing
    // hit's; the expected value is therefore one second behind Level_time.
    Level_time += 1.0f;
    obj_apply_damage(e->head.handle, 5.0f, -1, 0, nullptr, -1);
    EXPECT_FLOAT_EQ(p->last_damage_time, Level_time - 1.0f) << "a hit on a dead body was recorded";
}

TEST_F(PlayerUpdate, TheAutomaticHealthKit)
{
    const struct {
        float life;
        bool used;
    } cases[] = {{1.0f, true}, {1.01f, false}, {-5000.0f, true}, {-5001.0f, false}, {0.0f, true}};
    // The kit is used for a life from -5000 up to 1, both ends included, and rows just outside
    // keep their three kits. Each pass refills the inventory and clears the counters, the flash
    // and the messages, so one use shows as exactly one change.
    for (const auto& c : cases) {
        player_clear_inventory(p);
        player_add_item(p, HEALTH_KIT, 3, true);
        p->level_stats.health_kits_used = 0;
        p->screen_flash_alpha = 0;
        hud_clear_all_queues();
        e->head.life = c.life;
        player_use_health_kit(p);
        EXPECT_EQ(player_item_count(p, HEALTH_KIT), c.used ? 2 : 3) << "life " << c.life;
        EXPECT_EQ(p->level_stats.health_kits_used, c.used ? 1 : 0) << "life " << c.life;
        EXPECT_EQ(p->screen_flash_alpha, c.used ? 128 : 0) << "life " << c.life;
        EXPECT_EQ(p->hud_messages.count, c.used ? 1 : 0) << "life " << c.life;
    }
    // This reads what the last row of the table left behind, so that row has to be one in which
    // the kit is used.
    EXPECT_EQ(hud_last_message(p), "Health Kit Used");
    EXPECT_EQ(p->screen_flash_color.r, 180);
    EXPECT_EQ(p->screen_flash_color.b, 180);
    // Without a kit nothing happens.
    player_clear_inventory(p);
    e->head.life = 0.5f;
    p->screen_flash_alpha = 0;
    player_use_health_kit(p);
    EXPECT_EQ(p->screen_flash_alpha, 0);
}

TEST_F(PlayerUpdate, DrowningStartsAfterTheDelayAndStopsOutOfTheWater)
{
    // The kit's game.tbl: 10 s of air, then 10 damage a second.
    gameplay_load_table_text(kit_game_table_text(kit_game_table_defaults()).c_str());
    e->head.life = 100.0f;
    e->entity_flags |= EF_EYE_UNDER_LIQUID;
    // The first step under water only starts the timer of 10000 ms. The second finds it still
    // running and does no damage; after the advance the third takes 10 * 0.5 = 5, leaving 95.
    player_drown_step(p);
    ASSERT_TRUE(timestamp_valid(p->drown_time));
    EXPECT_EQ(timestamp_time_left(p->drown_time), 10000);
    player_drown_step(p);
    EXPECT_FLOAT_EQ(e->head.life, 100.0f) << "still holding breath";
    advance(10000);
    Frametime = 0.5f;
    player_drown_step(p);
    EXPECT_FLOAT_EQ(e->head.life, 95.0f) << "damage per second times the frame";
    // Coming up unsets the timer, so air lost earlier does not count towards a later dive.
    e->entity_flags &= ~EF_EYE_UNDER_LIQUID;
    player_drown_step(p);
    EXPECT_FALSE(timestamp_valid(p->drown_time));
}

TEST_F(PlayerUpdate, HitDirectionsInTheEntityFrame)
{
    const struct {
        vector3 direction;
        float heading;
        uint32_t bits;
    } cases[] = {
        {{0, -1, 0}, 0.0f, PF_PLAYER_HIT_ALL},
        {{0, 1, 0}, 1.0f, PF_PLAYER_HIT_ALL},
        {{0, 0, 1}, 0.0f, PF_PLAYER_HIT_FRONT},
        {{0.5f, 0, -1}, 0.0f, PF_PLAYER_HIT_BEHIND},
        {{1, 0, 0.5f}, 0.0f, PF_PLAYER_HIT_RIGHT},
        {{-1, 0, -0.2f}, 0.0f, PF_PLAYER_HIT_LEFT},
        {{1, 0, 1}, 0.0f, PF_PLAYER_HIT_RIGHT},  // a tie goes to the side
        {{1, 0, 0}, 1.5707964f, PF_PLAYER_HIT_FRONT},
    };
    // The direction here points towards the source, unlike the travel path taken by the overload
    // with a damage amount. It is turned into the entity's frame, where the larger horizontal part
    // picks the side: (0.5, 0, -1) is behind. At a heading of a quarter turn the entity faces +x,
    // so (1, 0, 0) becomes the front.
    for (const auto& c : cases) {
        p->flags &= ~PF_PLAYER_HIT_ALL;
        matrix_from_angles(&e->head.orientation, 0.0f, 0.0f, c.heading);
        player_mark_hit_direction(p, &c.direction);
        EXPECT_EQ(p->flags & PF_PLAYER_HIT_ALL, c.bits)
            << c.direction.x << "," << c.direction.y << "," << c.direction.z << " heading " << c.heading;
    }
}

TEST_F(PlayerUpdate, KarmaIsClampedAndJudged)
{
    p->karma = 4250;
    EXPECT_TRUE(player_karma_is_good());
    // The limit for good karma is 4250 itself, so a loss of 1 tips it to bad and starts a 5000 ms
    // timer. Then 4249 - 9000 is held at 0, and adding 9000 stops at the maximum.
    player_change_karma(-1);
    EXPECT_FALSE(player_karma_is_good());
    EXPECT_TRUE(timestamp_valid(Karma_bad_time));
    EXPECT_EQ(timestamp_time_left(Karma_bad_time), 5000);
    player_change_karma(-9000);
    EXPECT_EQ(p->karma, 0);
    player_change_karma(9000);
    EXPECT_EQ(p->karma, PLAYER_KARMA_MAX);
    EXPECT_TRUE(timestamp_valid(Karma_good_time));
    // A change without a main player must be dropped, so p still has the maximum when it is made
    // the main player again.
    Main_player = nullptr;
    EXPECT_TRUE(player_karma_is_good()) << "without a main player";
    player_change_karma(-5);
    Main_player = p;
    EXPECT_EQ(p->karma, PLAYER_KARMA_MAX);
}

TEST_F(PlayerUpdate, ViewKicksAndTheBlackoutStart)
{
    // The kicks fill the entries in order, the second taking the next one because the first is
    // still running. The arguments are the duration in milliseconds, then pitch, then yaw.
    player_add_view_kick(p, 250.0f, 0.1f, -0.2f, false);
    player_add_view_kick(p, 400.0f, 0.3f, 0.4f, true);
    EXPECT_EQ(timestamp_time_left(p->view_kicks[0].end), 250);
    EXPECT_FLOAT_EQ(p->view_kicks[0].yaw, -0.2f);
    EXPECT_FLOAT_EQ(p->view_kicks[1].duration_ms, 400.0f);
    EXPECT_FLOAT_EQ(p->view_kicks[1].pitch, 0.3f);
    // The progress starts just above 0, which is the value a level reset leaves. A null callback
    // is replaced by player_blackout_default.
    player_start_blackout(p, 2.5f, nullptr);
    EXPECT_FLOAT_EQ(p->blackout_seconds, 2.5f);
    EXPECT_GT(p->blackout_progress, 0.0f);
    EXPECT_LT(p->blackout_progress, 0.001f);
    EXPECT_EQ(p->blackout_done, &player_blackout_default);
}

TEST_F(PlayerUpdate, TheUpdateOfALiveAndOfADeadPlayer)
{
    e->head.life = 100.0f;
    p->world_collision = 0;
    e->head.physics.flags |= PF_COLLIDE_WORLD;
    e->entity_flags |= EF_JUMPED;
    p->jump_anim_request = 1;
    timestamp_set(p->emp_time, 10);
    p->flags |= PF_PLAYER_HIT_FRONT;
    // The disruption was set for 10 ms, so moving the clocks by 20 puts it in the past before the
    // update looks at it.
    advance(20);
    player_update(p);
    EXPECT_FALSE(e->head.physics.flags & PF_COLLIDE_WORLD);
    EXPECT_FALSE(e->entity_flags & EF_JUMPED);
    EXPECT_EQ(p->jump_anim_request, 0);
    EXPECT_FALSE(timestamp_valid(p->emp_time)) << "a passed disruption is unset";
    EXPECT_EQ(p->hit_indicator_times[0], 1.0f) << "the HUD update lit the front indicator";
    EXPECT_FALSE(p->flags & PF_PLAYER_HIT_ALL);
    p->world_collision = 1;
    player_update(p);
    EXPECT_TRUE(e->head.physics.flags & PF_COLLIDE_WORLD);

    p->flags |= PF_PLAYER_NIGHT_VISION;
    p->crouched = 1;
    p->spin_remaining = 0.5f;
    e->entity_flags |= EF_DEAD;
    // Collision is asked off here, yet the physics flag stays on from the update before: for a
    // dead entity the update clears night vision, the crouch and the spin, then stops before it
    // copies world_collision.
    p->world_collision = 0;
    player_update(p);
    EXPECT_FALSE(player_night_vision_is_on(p));
    EXPECT_EQ(p->crouched, 0);
    EXPECT_FLOAT_EQ(p->spin_remaining, 0.0f);
    EXPECT_TRUE(e->head.physics.flags & PF_COLLIDE_WORLD) << "the rest is skipped";
}

TEST_F(PlayerUpdate, LevelPassesAndRestoringAfterALoad)
{
    p->flags |= 0x3F0u | PF_PLAYER_HIT_ALL | PF_PLAYER_SCOREBOARD | PF_PLAYER_NIGHT_VISION;
    p->used_object = 5;
    p->blackout_progress = 200.0f;
    p->last_damage_time = 90.0f;
    p->fp_sway[1] = 0.3f;
    timestamp_set(p->emp_time, 100);
    // The reset drops the per-level flags but keeps the local bit, without which the player would
    // lose its role, and night vision. Handles and types go back to their none values rather than
    // to 0.
    player_level_reset_all();
    EXPECT_EQ(p->flags, PF_PLAYER_LOCAL | PF_PLAYER_NIGHT_VISION);
    EXPECT_EQ(p->used_object, OBJ_HANDLE_NONE);
    EXPECT_FLOAT_EQ(p->blackout_progress, 0.0f);
    EXPECT_FLOAT_EQ(p->last_damage_time, 0.0f);
    EXPECT_FLOAT_EQ(p->fp_sway[1], 0.0f);
    EXPECT_EQ(p->fp_arm_channels[0].state, -1);
    EXPECT_EQ(p->fp_arm_channels[1].state, 0);
    EXPECT_EQ(p->switch_to_type, -1);
    EXPECT_FALSE(timestamp_valid(p->emp_time));

    p->level_stats.counters[0][0] = 9;
    // The begin pass clears the counters and ties the statistics to the entity the player holds
    // now.
    player_level_begin_all();
    EXPECT_EQ(p->level_stats.counters[0][0], 0);
    EXPECT_EQ(p->level_stats.owner, e->head.handle);

    p->last_damage_time = 30.0f;
    p->flags |= PF_PLAYER_ON_TURRET | PF_PLAYER_LEAVE_TURRET_ON_LOAD;
    e->head.host = 77;
    // The damage time is made relative to the current clock: 30 - 100 = -70. The leave flag makes
    // the restore take the player off the turret, detach the entity from its host and then clear
    // itself.
    player_restore_after_load(p);
    EXPECT_FLOAT_EQ(p->last_damage_time, 30.0f - Level_time);
    EXPECT_FALSE(player_is_on_turret(p));
    EXPECT_FALSE(p->flags & PF_PLAYER_LEAVE_TURRET_ON_LOAD);
    EXPECT_EQ(e->head.host, OBJ_HANDLE_NONE);
}

TEST_F(PlayerUpdate, ForgettingTheEntity)
{
    // The entity still exists, but the player's handle is none, so each step called below must
    // look the entity up and cope with finding nothing.
    player_forget_entity(p);
    EXPECT_EQ(p->entity_handle, OBJ_HANDLE_NONE);
    EXPECT_TRUE(player_has_no_entity(p));
    player_update(p);  // the per-frame steps of a bodiless player do nothing harmful
    player_regen_health(p);
    player_drown_step(p);
    player_use_health_kit(p);
}

}  // namespace
