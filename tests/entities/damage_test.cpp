// Entity damage: hit locations by height and stance, the refusals, death marks, credit and the
// multiplayer rules, and the skill tables with their level list and console commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/console.h"
#include "core/timer.h"
#include "core/localize.h"
#include "entities/ai.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/skill.h"
#include "gameplay/game_flow_commands.h"
#include "gameplay/gameplay.h"
#include "multiplayer/multi.h"
#include "objects/entity_move.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "objects/scene.h"
#include "player_weapons/player.h"

namespace {

// Sends hits at bodies standing in a box room through entity_damage and checks the damage
// returned, the life left and the flags set; a second fixture covers the skill tables that scale
// damage and spread by level and difficulty. The bodies of one test share a single class, so
// changing its box changes the hit locations of them all. Both fixtures work on globals such as
// the multiplayer switch, the cheats and the level name, and put them back so that the next test
// starts from a known state.
struct EntityDamage : ::testing::Test {
    obj_scene* scene = nullptr;
    g_room* room = nullptr;
    entity_class cls{};

    void SetUp() override
    {
        scene = new obj_scene;
        room = scene->box_room({-10, 0, -10}, {10, 4, 10});
        cls.flags = ECF_WALK | ECF_HUMANOID;
        cls.box_min = {0.3f, 0.0f, 0.3f};
        cls.box_max = {0.3f, 2.0f, 0.3f};
        Multiplayer_active = 0;
        Reduced_gore = 0;
    }
    void TearDown() override
    {
        Multiplayer_active = 0;
        cheat_clear_all();
        delete scene;
    }
    entity* make(const vector3& at, int32_t team = 0, float life = 100.0f)
    {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.4f, PF_COLLIDE, 80.0f, room));
        e->cls = &cls;
        e->head.life = life;
        e->max_life[0] = e->max_life[1] = life;
        e->head.team = team;
        return e;
    }
    // A hit at a fraction of the body's height, measured up from its position. The 2.0 has to
    // match the box_max.y given to the class in SetUp, or the fractions in the tests no longer
    // name the intended body part.
    static collide_hit at_height(const entity* e, float fraction)
    {
        collide_hit h{};
        h.hit_point = e->head.position;
        h.hit_point.y += 2.0f * fraction;
        return h;
    }
};

TEST_F(EntityDamage, LocationScalesByHeightStanceAndGame)
{
    // In single player a head hit counts 4 times, a body hit once and a low hit half; in
    // multiplayer the head counts 1.25 times and a low hit 0.8. Crouching shrinks the box: 0.75 /
    // 0.8 is about 0.94 and still a head hit, while 0.65 / 0.8 is about 0.81 and a body hit. With
    // EF4_PROTECTION_LOST a hit at 0.90 no longer gets the head factor.
    struct row {
        float height;
        bool multi;
        bool crouch;
        uint32_t flags4;
        float expected;  // damage dealt of 10 (the 0x10 box is 0.8 of the class height)
    } rows[] = {
        {0.85f, false, false, 0, 40.0f},  {0.40f, false, false, 0, 5.0f},
        {0.60f, false, false, 0, 10.0f},  {0.85f, true, false, 0, 12.5f},
        {0.40f, true, false, 0, 8.0f},    {0.75f, false, true, 0, 40.0f},
        {0.65f, false, true, 0, 10.0f},   {0.45f, false, false, EF4_PROTECTION_LOST, 5.0f},
        {0.90f, false, false, EF4_PROTECTION_LOST, 10.0f},
    };
    for (const row& r : rows) {
        Multiplayer_active = r.multi;
        // A life of 1000 keeps even the largest hit, 40, far from killing, so the life lost can be
        // compared exactly.
        entity* e = make({0, 0, 0}, 0, 1000.0f);
        e->entity_flags4 = r.flags4 | EF4_HELMET_OFF;
        if (r.crouch) e->entity_flags |= EF_CROUCHING;
        const collide_hit hit = at_height(e, r.height);
        // The third argument is the attacker's handle, -1 for nobody. The fourth is the kind of
        // damage: these tests use 1 for bullets, 3 for explosions and 11 for drowning.
        EXPECT_FLOAT_EQ(entity_damage(e, 10.0f, -1, 1, -1, &hit), r.expected)
            << r.height << " multi " << r.multi << " crouch " << r.crouch;
        EXPECT_FLOAT_EQ(e->head.life, 1000.0f - r.expected);
    }
}

TEST_F(EntityDamage, HeadShotsOnTheLocalPlayersEntityDoubleAndOnOthersQuadruple)
{
    entity* local = make({0, 0, 0}, 0, 1000.0f);
    local->entity_flags4 |= EF4_HELMET_OFF;
    Local_player_entity = local;
    const collide_hit head = at_height(local, 0.9f);
    EXPECT_FLOAT_EQ(entity_damage(local, 10.0f, -1, 1, -1, &head), 20.0f);
    entity* other = make({3, 0, 0}, 0, 1000.0f);
    other->entity_flags4 |= EF4_HELMET_OFF;
    // The hit point was worked out for the other body at x 0. It serves here too because both
    // stand at the same height and only the height decides the location.
    EXPECT_FLOAT_EQ(entity_damage(other, 10.0f, -1, 1, -1, &head), 40.0f);
    // The fixture does not reset this pointer, so it must be cleared before the scene that holds
    // the body is deleted.
    Local_player_entity = nullptr;
}

// Drowning on a player's body: refused while the drowning clock runs, then it hurts and lights
// the four damage-direction tints that were dark.
TEST_F(EntityDamage, DrowningWaitsForItsClockThenTintsAllFourSides)
{
    timestamp_reset_clocks();
    entity* body = make({0, 0, 0});
    player* p = player_create(true);
    ASSERT_NE(p, nullptr);
    p->entity_handle = body->head.handle;
    // The second side is already lit at 0.4. The hit sets only sides that stand at 0 to 1.0, so
    // this one has to keep its value.
    p->hit_indicator_times[1] = 0.4f;
    timestamp_set(p->drown_time, 1000);
    EXPECT_FLOAT_EQ(entity_damage(body, 5.0f, -1, 11, -1, nullptr), 0.0f);
    EXPECT_FLOAT_EQ(body->head.life, 100.0f);
    EXPECT_FLOAT_EQ(p->hit_indicator_times[0], 0.0f) << "a refused hit tints nothing";
    // The clock was set 1000 ms ahead, so this lands exactly on its end, and the hit is already
    // allowed there.
    timestamp_advance_clocks(1000, 1000);
    EXPECT_FLOAT_EQ(entity_damage(body, 5.0f, -1, 11, -1, nullptr), 5.0f);
    EXPECT_FLOAT_EQ(body->head.life, 95.0f);
    const float expected[4] = {1.0f, 0.4f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(p->hit_indicator_times[i], expected[i]) << i;
    player_delete(p);
}

TEST_F(EntityDamage, AStanceBoxWithoutHeightIsABodyHit)
{
    // Without a height no fraction of it can be formed, so even a hit 5 above the body has to fall
    // back to location 1, the body, with a factor of 1.
    cls.box_max.y = 0.0f;
    entity* e = make({0, 0, 0}, 0, 1000.0f);
    collide_hit hit{};
    hit.hit_point = {0, 5, 0};
    EXPECT_EQ(entity_hit_location(e, &hit), 1);
    EXPECT_FLOAT_EQ(entity_damage(e, 10.0f, -1, 1, -1, &hit), 10.0f);
}

TEST_F(EntityDamage, SliverOfLifeKillsAndOnlyExplosionsGib)
{
    // 10.3 - 10 would leave 0.3. So small a remainder counts as death, and the life is set to -0.1
    // instead.
    entity* e = make({0, 0, 0}, 0, 10.3f);
    const collide_hit body = at_height(e, 0.6f);
    entity_damage(e, 10.0f, -1, 1, -1, &body);
    EXPECT_FLOAT_EQ(e->head.life, -0.1f);
    EXPECT_FALSE(e->entity_flags & EF_GIB_ON_DEATH);

    entity* flagged = make({2, 0, 0});
    flagged->entity_flags4 |= EF4_SP_GIB;
    entity_damage(flagged, 500.0f, -1, 1, -1, &body);
    EXPECT_FALSE(flagged->entity_flags & EF_GIB_ON_DEATH) << "bullets never gib";
    entity* blown = make({4, 0, 0});
    blown->entity_flags4 |= EF4_SP_GIB;
    entity_damage(blown, 500.0f, -1, 3, -1, &body);
    EXPECT_TRUE(blown->entity_flags & EF_GIB_ON_DEATH);
    Reduced_gore = 1;
    entity* tame = make({6, 0, 0});
    tame->entity_flags4 |= EF4_SP_GIB;
    entity_damage(tame, 500.0f, -1, 3, -1, &body);
    EXPECT_FALSE(tame->entity_flags & EF_GIB_ON_DEATH);

    Reduced_gore = 0;
    // In multiplayer EF4_SP_GIB is not needed: how far the life falls below zero decides, -50
    // being too little and -150 enough.
    Multiplayer_active = 1;
    entity* a = make({-2, 0, 0});
    entity_damage(a, 150.0f, -1, 3, -1, nullptr);  // life -50
    EXPECT_FALSE(a->entity_flags & EF_GIB_ON_DEATH);
    entity* b = make({-4, 0, 0});
    entity_damage(b, 250.0f, -1, 3, -1, nullptr);  // life -150
    EXPECT_TRUE(b->entity_flags & EF_GIB_ON_DEATH);
}

TEST_F(EntityDamage, Refusals)
{
    entity* dead = make({0, 0, 0});
    dead->entity_flags |= EF_DEAD;
    EXPECT_EQ(entity_damage(dead, 10.0f, -1, 1, -1, nullptr), 0.0f);
    EXPECT_EQ(dead->head.life, 100.0f);

    Multiplayer_active = 1;
    entity* shielded = make({2, 0, 0});
    shielded->powerups[2] = 5.0f;
    EXPECT_EQ(entity_damage(shielded, 10.0f, -1, 1, -1, nullptr), 0.0f);
    EXPECT_EQ(shielded->head.life, 100.0f);
}

TEST_F(EntityDamage, FriendlyOfTeamTwoLosesNoLifeToTeamTwo)
{
    entity* ally = make({0, 0, 0}, 2);
    ally->entity_flags |= EF_FRIENDLY;
    entity* shooter = make({3, 0, 0}, 2);
    const collide_hit body = at_height(ally, 0.6f);
    EXPECT_EQ(entity_damage(ally, 30.0f, shooter->head.handle, 1, -1, &body), 0.0f);
    EXPECT_EQ(ally->head.life, 100.0f);
    // Being on the same team is not enough to be spared. With the friendly flag gone, the same hit
    // from the same shooter takes the full 30.
    ally->entity_flags &= ~EF_FRIENDLY;
    EXPECT_EQ(entity_damage(ally, 30.0f, shooter->head.handle, 1, -1, &body), 30.0f);
}

TEST_F(EntityDamage, KillOutrightAndCredit)
{
    entity* victim = make({0, 0, 0}, 0);
    entity* killer = make({3, 0, 0}, 2);
    entity_kill_outright(victim, killer->head.handle);
    EXPECT_LT(victim->head.life, 0.0f);
    EXPECT_EQ(victim->last_attacker, killer->head.handle);
}

struct Skill : ::testing::Test {
    // Read when the fixture is constructed, which is before SetUp changes the difficulty.
    int32_t saved_difficulty = gameplay_get_difficulty();
    void SetUp() override { gameplay_set_difficulty(1); }  // medium
    void TearDown() override
    {
        gameplay_set_difficulty(saved_difficulty);
        cheat_clear_all();
        Level_file_name[0] = 0;
        // Rebuilds the scale tables after the difficulty, cheats and level name are put back, so
        // neither a level's factors nor values typed at the console reach the next test.
        ai_apply_level_tuning();
    }
};

TEST_F(Skill, LevelTuningByLevelDifficultyAndCheat)
{
    // Damage is the level's factor times 1.35 for medium, and the cheat doubles it and halves the
    // spread. L00S2 gives 1.1 * 1.35 * 2, which is 2.97, with a spread of 0.375. Level names match
    // without regard to case, and mp_arena gets a level factor of 1.
    struct row {
        const char* level;
        bool directors_cut;
        float damage;  // at medium difficulty
        float spread;
    } rows[] = {
        {"L00S2.zql", true, 1.1f * 1.35f * 2.0f, 0.75f * 0.5f},
        {"l00s1.ZQL", false, 0.8f * 1.35f, 0.75f},
        {"mp_arena.zql", false, 1.35f, 0.75f},
        {"L02S1.zql", false, 48.0f * 1.35f, 0.75f},
    };
    for (const row& r : rows) {
        std::snprintf(Level_file_name, sizeof Level_file_name, "%s", r.level);
        Cheats[4]->active = r.directors_cut;
        ai_apply_level_tuning();
        const int32_t d = gameplay_get_difficulty();
        EXPECT_NEAR(Ai_player_damage_scale[d], r.damage, 1e-5f) << r.level;
        EXPECT_NEAR(Ai_spread_scale[d], r.spread, 1e-5f) << r.level;
    }
    // The look-up returns the level's own factors for each difficulty, without touching the global
    // tables. Index 2 is hard: a spread of 1.5 and a damage of 0.9.
    const skill_level_factors hard = skill_level_lookup("L10S1b.zql");
    EXPECT_NEAR(hard.spread[2] * 0.5f, 0.75f, 1e-6f);
    EXPECT_NEAR(hard.damage[2] * 2.0f, 1.8f, 1e-6f);
    // The factor of the current difficulty is applied to every entry.
    std::snprintf(Level_file_name, sizeof Level_file_name, "L00S1.zql");
    Cheats[4]->active = 0;
    ai_apply_level_tuning();
    EXPECT_NEAR(Ai_player_damage_scale[0], 0.8f * 0.7f, 1e-6f);
}

std::string Printed;
// Appends, so that the output of both help commands collects in one string to search.
void capture(const char* text) { Printed += text; }

TEST_F(Skill, CommandsSetTheTablesAndPrintTheirUsage)
{
    ASSERT_EQ(console_execute("ai_skill_level_spread_scale 0.1,0.2,0.3"), 0);
    EXPECT_FLOAT_EQ(Ai_spread_scale[0], 0.1f);
    EXPECT_FLOAT_EQ(Ai_spread_scale[2], 0.3f);
    ASSERT_EQ(console_execute("ai_skill_level_player_damage_scale 4,5.5,6"), 0);
    EXPECT_FLOAT_EQ(Ai_player_damage_scale[1], 5.5f);
    console_set_output_hook(capture);
    Printed.clear();
    console_execute("help ai_skill_level_player_damage_scale");
    console_execute("help ai_skill_level_spread_scale");
    console_set_output_hook(nullptr);
    EXPECT_NE(Printed.find("Usage: ai_skill_level_damage_scale <easy value>,<medium value>,<hard value>\n"),
              std::string::npos);
    EXPECT_NE(Printed.find("Usage: ai_skill_level_spread_scale <easy value>,<medium value>,<hard value>\n"),
              std::string::npos);
}

}  // namespace
