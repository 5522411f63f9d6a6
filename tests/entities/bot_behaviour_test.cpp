// Bot behaviour by game type: strafing away from a close target, camping by the persona's
// camping value, roaming when the goal is the only roaming node, long trips over the four-point
// routes, the capture-the-flag roles and the bag roles. Bots are made by hand: a match slot
// with a persona copy, the entity's bot pointer set, mode 22; stepped at 1/60 s.
#include "tests/entities/combat_scene.h"

#include <cstring>

#include "entities/ai_path.h"
#include "entities/ai_seams.h"
#include "entities/bot.h"
#include "multiplayer/ctf.h"
#include "multiplayer/match_settings.h"
#include "objects/item.h"
#include "world/path_node.h"

using namespace combat_scene;

namespace {

// Each mask adds its own bit to NAV_TYPE_ALL, the default of node(), so a marked node and a plain
// one in these scenes differ by that bit.
constexpr uint32_t ROAM = 0x800000 | NAV_TYPE_ALL;
constexpr uint32_t CAMP = 0x400 | NAV_TYPE_ALL;
constexpr uint32_t GUARD0 = 0x100 | NAV_TYPE_ALL;
// Integer division gives 16 ms, so 60 frames move the clocks by 960 ms, a little less than a
// second.
constexpr int FRAME_MS = 1000 / 60;

// SetUp puts the match globals into a known state, node() and bot() build the scene, and a test
// then alternates step() and advance(). Slots, flags and the node table are globals that outlive
// the fixture object, so SetUp and TearDown both write them.
struct BotBehaviour : Combat {
    // Pool nodes in use before the test adds its own. TearDown compares against it, so a node that
    // is not given back fails the test.
    int32_t pool_before = 0;
    // The bots hold plain pointers into this array. Entry i belongs to slot i, and fresh() does
    // not reset the entries: bot() sets only the weapon type again.
    trigger_gun guns[MULTI_MAX_BOTS];

    void SetUp() override
    {
        Combat::SetUp();
        pool_before = g_path_node_pool_in_use();
        Multiplayer_active = 1;
        Multi_game_type = MP_GAME_DM;
        multi_settings.num_players = 1;
        // bot() takes this count as the index of the next free slot, so it must return to 0
        // whenever the slots are cleared.
        Multi_bots_in_play = 0;
        Bagman_carrier = -1;
        Bagman_bag_item = -1;
        for (multi_bot_slot& s : multi_bot_slots) s = multi_bot_slot{};
        for (ctf_flag_state& f : Ctf_flags) {
            f = ctf_flag_state{};
            // With -1 nobody carries the flag. A test that hands a flag out must write both
            // carrier and at_home, as nothing here keeps the two in step.
            f.item = f.carrier = -1;
            f.at_home = 1;
        }
        Ctf_flags[0].base_position = {0, 1, -40};
        // The defender test measures from this base: its bots stand 9 or 11 units short of z 40.
        Ctf_flags[1].base_position = {0, 1, 40};
    }
    void TearDown() override
    {
        for (multi_bot_slot& s : multi_bot_slots) s = multi_bot_slot{};
        Multi_bots_in_play = 0;
        Multi_game_type = MP_GAME_DM;
        Bagman_carrier = -1;
        Bagman_bag_item = -1;
        // The reset must come before the pool check, since the test's nodes are still counted as
        // in use until the table gives them back.
        path_node_level_reset(&Path_node_table);
        EXPECT_EQ(g_path_node_pool_in_use(), pool_before);
        Combat::TearDown();
    }
    // Nodes land in Path_node_table in the order of the calls, and the tests rely on it: the first
    // call is nodes[0] and also goal_node 0. The facing defaults to +z.
    g_path_node* node(float x, float z, uint32_t flags = NAV_TYPE_ALL, float facing_x = 0.0f, float facing_z = 1.0f)
    {
        g_path_node* n = add_nav_node(x, z, flags);
        const vector3 fwd = {facing_x, 0, facing_z};
        matrix_from_forward(&n->orientation, &fwd);
        return n;
    }
    // A bot in the next free slot of the team, thinking in mode 22, carrying a test gun.
    entity* bot(const vector3& at, int32_t team = 0, int32_t camping = 0)
    {
        // The index picks both the slot and the gun, with no bound check, so a test may make at
        // most MULTI_MAX_BOTS bots before the next fresh().
        const int32_t i = Multi_bots_in_play++;
        multi_bot_slot& s = multi_bot_slots[i];
        std::snprintf(s.persona.name, sizeof s.persona.name, "Bot%d", i);
        s.persona.camping = camping;
        s.persona.weapon_pref_count = 1;
        s.persona.weapon_prefs[0] = WT_GLOCK;
        // With no table persona pointed at, the bot plays from the slot's own copy, which is what
        // lets a test change persona.camping in the middle of a run.
        s.persona_ptr = nullptr;
        s.team = team;
        // Index 0 is a real node, so having no goal has to be written as -1.
        s.brain.goal_node = -1;
        entity* e = make(at, 3);  // hostile to everyone, as in a free-for-all
        e->bot = &s;
        s.entity_handle = e->head.handle;
        e->ai_mode = AI_BOT;
        e->ai_submode = 7;
        e->ai_flags |= AIF_WEAPON_READY;
        guns[i].weapon_type = WT_GLOCK;
        e->guns[0] = e->current_gun = &guns[i];
        // The bot gets its nav node right here, so a test that needs a graph lays its nodes before
        // it makes the bot.
        entity_find_nav_node(e);
        return e;
    }
    // A fresh scene for the next row of a table.
    void fresh()
    {
        TearDown();
        SetUp();
    }
    // One frame in order: thinking sets the steer point, walking moves toward it, and the nav node
    // is looked up from the new position for the next think. The clocks stand still here, so a
    // test can read timers before it calls advance().
    static void step(entity* e)
    {
        ai_think_entity(e);
        walk_toward_steer_point(e);
        entity_find_nav_node(e);
    }
    static void advance()
    {
        // The timestamp clocks and Game_time_ms are separate counters and have to move by the same
        // amount, or timers and game time would drift apart.
        timestamp_advance_clocks(FRAME_MS, FRAME_MS);
        Game_time_ms += FRAME_MS;
    }
};

TEST_F(BotBehaviour, DeathmatchBotSevenUnitsFromASeenTargetStrafesAwayThenFightsAgain)
{
    for (uint32_t seed : {1u, 7u, 99u, 2024u}) {
        // Each seed gives the bot other random draws, so the limits below are checked on four
        // different runs.
        zq2::srand(seed);
        node(0, 0, ROAM);
        node(-30, 30, ROAM);
        node(30, 30, ROAM);
        join(Path_node_table.nodes[0], Path_node_table.nodes[1]);
        join(Path_node_table.nodes[0], Path_node_table.nodes[2]);
        entity* e = bot({0, 1, 0});
        entity* target = make({0, 1, 7}, 2);
        ai_set_target(e, target);
        e->ai_submode = 2;
        int strafe_ms = -1, elapsed = 0;
        bool strafed = false;
        for (int frame = 0; frame < 60 * 4 && strafe_ms < 0; ++frame) {
            step(e);
            // A bot also roams in submode 7, where bot() starts it, so the running mode_timer is
            // what tells a strafe from a roam. The return to submode 2 counts only after a strafe
            // was seen.
            if (e->ai_submode == 7 && timestamp_valid(e->ai.mode_timer)) strafed = true;
            else if (strafed && e->ai_submode == 2) strafe_ms = elapsed;
            advance();
            // Counting starts with the frame in which the strafe is first seen, so a return to
            // submode 2 n frames later reads n x 16 ms.
            if (strafed) elapsed += FRAME_MS;
        }
        EXPECT_TRUE(strafed) << "seed " << seed;
        // The strafe is seen only in whole frames, which allows one frame of error at either end:
        // 784 to 1616 ms.
        EXPECT_GE(strafe_ms, 800 - FRAME_MS) << "seed " << seed;
        EXPECT_LE(strafe_ms, 1600 + FRAME_MS) << "seed " << seed;
        EXPECT_EQ(e->ai_target, target->head.handle) << "it fights the same target again, seed " << seed;
        // The next seed lays the same three nodes and joins them by index, so the table must be
        // empty again.
        fresh();
    }
}

TEST_F(BotBehaviour, CampingValueGatesTheCampRollAndTakesAFreeCampingNode)
{
    node(0, 0, ROAM);
    g_path_node* spot = node(4, 0, CAMP);
    join(Path_node_table.nodes[0], spot);
    entity* e = bot({0, 1, 0});
    struct row {
        int32_t camping;
        bool spot_taken;
    } rows[] = {{0, false}, {100, false}, {100, true}};
    for (const row& r : rows) {
        e->bot->persona.camping = r.camping;
        int camped = 0;
        for (uint32_t seed = 0; seed < 1500; ++seed) {
            // Undoes what the last seed may have left: a held node, a goal or submode 13 would
            // change the next call's answer.
            entity_release_node(e);
            e->bot->brain.goal_node = -1;
            if (r.spot_taken) spot->flags |= NAV_TAKEN;
            e->ai_submode = 7;
            zq2::srand(seed);
            // Draws the roll bot_try_camp is about to make from the same seed, then seeds again so
            // the bot draws it too. This holds only while the camp roll is the first number that
            // function takes. With <=, a camping value of 0 still passes on a roll of 0, and 100
            // passes on each roll, as the remainder is at most 99.
            const bool roll = zq2::rand() % 100 <= r.camping;
            zq2::srand(seed);
            const bool camps = bot_try_camp(e);
            ASSERT_EQ(camps, roll && !r.spot_taken) << "camping " << r.camping << " seed " << seed;
            if (camps) {
                ++camped;
                EXPECT_EQ(e->ai_submode, 13);
                EXPECT_EQ(e->ai.cover_node, spot);
                EXPECT_TRUE(spot->flags & NAV_TAKEN);
            }
            // Frees the spot by hand, whether the bot or the row took it, so each seed starts with
            // it open.
            spot->flags &= ~NAV_TAKEN;
        }
        if (r.camping == 0) {
            EXPECT_GT(camped, 0) << "some seeds roll 0";
            // 1500 seeds at one in a hundred make about 15 camps, so 50 leaves wide room for
            // chance.
            EXPECT_LT(camped, 50) << "about one in a hundred";
        }
    }
}

TEST_F(BotBehaviour, ArrivingAtACampingNodeHoldsItForItsTimeFacingItsWayUntilShot)
{
    node(0, 0, ROAM);
    g_path_node* spot = node(3, 0, CAMP | NAV_DIRECTIONAL, 0.0f, -1.0f);  // walked to along +x, faces -z
    join(Path_node_table.nodes[0], spot);
    // The time grows by 100 ms for each camping point on top of 5000: a value of 50 gives 5000 +
    // 5000 = 10000 ms.
    struct row {
        int32_t camping;
        int camp_ms;
    } rows[] = {{0, 5000}, {50, 10000}, {100, 15000}};
    for (const row& r : rows) {
        entity* e = bot({0, 1, 0}, 0, 100);
        e->bot->persona.camping = r.camping;
        e->ai_submode = 7;
        zq2::srand(3);
        e->bot->persona.camping = 100;  // the roll always passes
        ASSERT_TRUE(bot_try_camp(e));
        // The row's value goes back before the walk because the camp time is worked out on
        // arrival. Left at 100, each row would camp for 15000 ms.
        e->bot->persona.camping = r.camping;
        int frames = 0;
        // Bit 0x8000 comes up once the bot has settled on its node. The 300 frames are a limit, so
        // a bot that never arrives fails the assertion below and does not hang the test.
        while (!(e->entity_flags2 & 0x8000) && frames++ < 60 * 5) {
            step(e);
            advance();
        }
        ASSERT_TRUE(e->entity_flags2 & 0x8000) << "camping " << r.camping;
        // The loop calls advance() once more after the step that set the timer, so one frame of
        // the camp time is already gone.
        EXPECT_NEAR(timestamp_time_left(e->bot->brain.camp_timer), r.camp_ms, FRAME_MS);
        // The node faces -z, so the look point lies 100 units ahead of it on that side, whichever
        // way the bot walked in.
        EXPECT_NEAR(e->ai.look_point.z, spot->position.z - 100.0f, 0.01f);
        EXPECT_EQ(e->ai_submode, 13);
        step(e);
        EXPECT_GT(std::fabs(e->head.physics.rot_velocity.y), 1.0f) << "turns to face along the node";
        // A shot while camping: it fights whoever fired.
        entity* shooter = make({-3, 1, -3}, 2);
        // The damage hook is called directly, with no shot traced. It has to give up the node and
        // the camp bit as well as take the target, or the spot would stay taken for the next row.
        bot_on_damaged(e, shooter);
        EXPECT_EQ(e->ai_submode, 2);
        EXPECT_EQ(e->ai_target, shooter->head.handle);
        EXPECT_FALSE(spot->flags & NAV_TAKEN) << "the node is free again";
        EXPECT_FALSE(e->entity_flags2 & 0x8000);
        // The scene is not rebuilt between rows, so the old bot and its shooter stay in it and are
        // only put out of play.
        e->head.life = 0;  // out of the way of the next row
        e->head.flags |= OF_HIDDEN;
        shooter->head.flags |= OF_HIDDEN;
    }
}

TEST_F(BotBehaviour, CampingEndsInARoamWhenItsTimeRunsOut)
{
    node(0, 0, ROAM);
    g_path_node* far = node(0, 20, ROAM);
    g_path_node* spot = node(3, 0, CAMP);
    join(Path_node_table.nodes[0], spot);
    join(Path_node_table.nodes[0], far);
    entity* e = bot({3, 1, 0});
    // The bot is set down as if it had already arrived, so the cover node, the taken bit, submode
    // 13 and the 0x8000 bit must agree.
    e->ai.cover_node = spot;
    spot->flags |= NAV_TAKEN;
    e->ai_submode = 13;
    e->entity_flags2 |= 0x8000;
    timestamp_set(e->bot->brain.camp_timer, 100);
    // Seven frames make 112 ms, so the eighth step is the first to find the 100 ms timer run out.
    for (int i = 0; i < 10; ++i) step(e), advance();
    EXPECT_EQ(e->ai_submode, 7);
    EXPECT_FALSE(spot->flags & NAV_TAKEN);
}

TEST_F(BotBehaviour, RoamingWithTheGoalTheOnlyRoamingNodeLeavesTheBotAsItWas)
{
    g_path_node* only = node(0, 0, ROAM);
    node(5, 0);
    join(only, Path_node_table.nodes[1]);
    entity* e = bot({5, 1, 0});
    e->bot->brain.goal_node = 0;
    // Submode 2 makes a wrongly started roam visible, since a roam would put the bot in 7.
    e->ai_submode = 2;
    bot_roam(e, false);
    EXPECT_EQ(e->bot->brain.goal_node, 0);
    EXPECT_EQ(e->ai_submode, 2);
    // The timer is set even when no goal could be picked, so the bot does not search again at each
    // think.
    EXPECT_TRUE(timestamp_valid(e->bot->brain.roam_timer));
    // The same bot in the running game: arriving at the only node and roaming on never divides by 0.
    e->bot->brain.goal_node = -1;
    e->ai_submode = 7;
    for (int i = 0; i < 60 * 5; ++i) step(e), advance();
    EXPECT_EQ(e->bot->brain.goal_node, 0);
    EXPECT_EQ(e->ai_submode, 7);
}

TEST_F(BotBehaviour, RoamingPicksAnotherRoamingNodeAndRoutesToIt)
{
    g_path_node* a = node(0, 0, ROAM);
    g_path_node* b = node(6, 0, ROAM);
    g_path_node* plain = node(3, 0);
    join(a, plain);
    join(plain, b);
    entity* e = bot({0, 1, 0});
    for (uint32_t seed = 0; seed < 20; ++seed) {
        zq2::srand(seed);
        e->bot->brain.goal_node = 0;
        bot_roam(e, false);
        // Node a is index 0 and b is index 1; the plain node comes last, at 2. With goal 0 ruled
        // out, b is the one choice left for each seed.
        ASSERT_EQ(e->bot->brain.goal_node, 1) << "never the goal it had, seed " << seed;
        EXPECT_EQ(e->ai_submode, 7);
        EXPECT_GE(e->ai.route_length, 2);
        EXPECT_EQ(e->ai.route[e->ai.route_length - 1], b);
    }
    // No node at all: a route-less roam.
    path_node_level_reset(&Path_node_table);
    // These are indices into the table just emptied, so they must be cleared along with it.
    e->ai.nav_node = e->ai.nav_node2 = -1;
    e->ai_submode = 2;
    bot_roam(e, true);
    EXPECT_EQ(e->ai_submode, 7);
    EXPECT_EQ(e->ai.route_length, 0);
}

TEST_F(BotBehaviour, ATripLongerThanARouteGoesOnToTheRoamingNode)
{
    // Seven nodes in a line: a route holds four points, so the walk is planned again on the way.
    for (int i = 0; i < 7; ++i) node(0, float(i) * 4.0f, i == 0 || i == 6 ? ROAM : NAV_TYPE_ALL);
    for (int i = 0; i + 1 < 7; ++i) join(Path_node_table.nodes[i], Path_node_table.nodes[i + 1]);
    entity* e = bot({0, 1, 0});
    e->bot->brain.goal_node = 0;
    zq2::srand(5);
    bot_roam(e, false);
    // Only the two ends are roaming nodes and 0 is the present goal, so the pick is 6 whatever the
    // seed.
    ASSERT_EQ(e->bot->brain.goal_node, 6);
    // The far node is at z 24; passing 23 counts as arrival, within a limit of 1200 frames.
    for (int i = 0; i < 60 * 20 && e->head.position.z < 23.0f; ++i) step(e), advance();
    EXPECT_GT(e->head.position.z, 23.0f) << "reached the far node, z " << e->head.position.z;
}

struct BotCtf : BotBehaviour {
    void SetUp() override
    {
        BotBehaviour::SetUp();
        // Written after the base SetUp, which sets deathmatch and would otherwise undo it.
        Multi_game_type = MP_GAME_CTF;
    }
};

TEST_F(BotCtf, ASpawningBotDefendsOnlyWhileDefendersAreFewerThanAttackers)
{
    struct row {
        int defenders, attackers;
        int32_t mode, submode;
    } rows[] = {
        {0, 0, AI_CTF_ATTACK, 15}, {0, 1, AI_CTF_DEFEND, 21}, {1, 1, AI_CTF_ATTACK, 15}, {1, 2, AI_CTF_DEFEND, 21},
    };
    for (const row& r : rows) {
        for (int i = 0; i < r.defenders; ++i) bot({-5.0f - i, 1, 0})->ai_mode = AI_CTF_DEFEND;
        for (int i = 0; i < r.attackers; ++i) bot({5.0f + i, 1, 0})->ai_mode = AI_CTF_ATTACK;
        // Were this attacker counted, the row with nobody on the bot's team would read 0 defenders
        // against 1 attacker and turn to defence.
        entity* enemy = bot({0, 1, 10}, 1);  // the other team's roles do not count
        enemy->ai_mode = AI_CTF_ATTACK;
        entity* fresh = bot({0, 1, 0});
        // The bot being given a role is left out of the count: it is still in AI_BOT, as bot()
        // made it.
        bot_ctf_role(fresh, true);
        EXPECT_EQ(fresh->ai_mode, r.mode) << r.defenders << " defenders, " << r.attackers << " attackers";
        EXPECT_EQ(fresh->ai_submode, r.submode);
        // Qualified because the local entity named fresh hides the method. The calls inside are
        // still virtual.
        BotBehaviour::fresh();
    }
}

TEST_F(BotCtf, TheRoleFollowsTheFlags)
{
    // Carrying decides first: 17 with the own flag at home, 18 with it away. Without a flag, a bot
    // defends only if its own flag is home and it has a team-mate who is not defending. Alone it
    // attacks with 15, and a missing own flag gives 16.
    struct row {
        bool carries, own_home, team_mate, mate_defends;
        int32_t mode, submode;
    } rows[] = {
        {true, true, true, false, AI_CTF_ATTACK, 17},   {true, false, true, false, AI_CTF_ATTACK, 18},
        {false, true, true, false, AI_CTF_DEFEND, 21},  {false, true, true, true, AI_CTF_ATTACK, 15},
        {false, true, false, false, AI_CTF_ATTACK, 15}, {false, false, true, false, AI_CTF_ATTACK, 16},
    };
    for (const row& r : rows) {
        entity* e = bot({0, 1, 0});
        if (r.team_mate) bot({4, 1, 0})->ai_mode = r.mate_defends ? AI_CTF_DEFEND : AI_CTF_ATTACK;
        if (r.carries) Ctf_flags[TEAM_BLUE].carrier = e->head.handle, Ctf_flags[TEAM_BLUE].at_home = 0;
        Ctf_flags[TEAM_RED].at_home = r.own_home;
        bot_ctf_role(e, false);
        EXPECT_EQ(e->ai_mode, r.mode) << "carries " << r.carries << " home " << r.own_home << " mate "
                                      << r.team_mate << " defends " << r.mate_defends;
        EXPECT_EQ(e->ai_submode, r.submode);
        fresh();
    }
}

TEST_F(BotCtf, ADefenderPassingTheEnemyFlagAtItsBaseAttacks)
{
    node(0, 0, GUARD0);
    struct row {
        float distance;
        bool flag_home;
        int32_t mode;
    } rows[] = {{9.0f, true, AI_CTF_ATTACK}, {11.0f, true, AI_CTF_DEFEND}, {9.0f, false, AI_CTF_DEFEND}};
    // Base and bot share x and height, so the z gap is the whole distance. The limit lies between
    // 9 and 11 units, and a near base whose flag is away does not tempt the defender.
    for (const row& r : rows) {
        Ctf_flags[TEAM_BLUE].at_home = r.flag_home;
        entity* e = bot({0, 1, 40.0f - r.distance});
        e->ai_mode = AI_CTF_DEFEND;
        e->ai_submode = 21;
        step(e);
        EXPECT_EQ(e->ai_mode, r.mode) << r.distance << " units, flag home " << r.flag_home;
        if (r.mode == AI_CTF_ATTACK) {
            EXPECT_EQ(e->ai_submode, 15);
        }
        e->head.life = 0;
        e->head.flags |= OF_HIDDEN;
    }
}

TEST_F(BotCtf, AnAlertInTheFlagGameLeadsBackToItsRolesFighting)
{
    entity* e = bot({0, 1, 0});
    entity* enemy = make({0, 1, 5}, 2);
    e->ai_mode = AI_CTF_ATTACK;
    e->ai_submode = 15;
    ai_set_target(e, enemy);
    ai_set_mode(e, AI_COMBAT);
    // Asking for AI_COMBAT puts a bot in AI_BOT. The flag-game role is gone at this point and
    // comes back only with the next think.
    ASSERT_EQ(e->ai_mode, AI_BOT);
    step(e);
    EXPECT_TRUE(e->ai_mode == AI_CTF_ATTACK || e->ai_mode == AI_CTF_DEFEND);
    EXPECT_EQ(e->ai_submode, 2);
}

struct BotBag : BotBehaviour {
    item_object* bag = nullptr;
    g_path_node* bag_spot = nullptr;
    // Must run first on an empty table, since the bag's node is expected at index 1. It returns
    // void because a GoogleTest ASSERT leaves its function with a plain return.
    void place_bag()
    {
        node(0, 0);
        bag_spot = node(0, 6);
        join(Path_node_table.nodes[0], bag_spot);
        // The cast works on a body made as OBJ_ITEM. The link to the node does not come with it
        // and is set by hand below.
        bag = reinterpret_cast<item_object*>(obj_scene::body(OBJ_ITEM, {0, 1, 6}, 0.3f, 0, 0.0f, room));
        ASSERT_NE(bag, nullptr);
        bag->path_node = bag_spot;
        Bagman_bag_item = bag->head.handle;
    }
};

TEST_F(BotBag, TheBagDecidesEachBotsRole)
{
    // A free bag is fetched (24) and its carrier roams (7). In plain bagman a carrying team-mate
    // is hunted like anyone else (25), while in team bagman he gets 26 and only an enemy carrier
    // gives 25.
    struct row {
        int32_t game_type;
        int carrier;  // -1 none, 0 the bot itself, 1 a team-mate bot, 2 an enemy bot
        int32_t submode;
    } rows[] = {
        {MP_GAME_BAGMAN, -1, 24},      {MP_GAME_BAGMAN, 0, 7},       {MP_GAME_BAGMAN, 1, 25},
        {MP_GAME_TEAM_BAGMAN, 1, 26},  {MP_GAME_TEAM_BAGMAN, 2, 25}, {MP_GAME_REGIME, 2, 25},
    };
    for (const row& r : rows) {
        Multi_game_type = r.game_type;
        place_bag();
        // Gives the row in which the bot itself carries the bag a roaming node to go to.
        node(0, 20, ROAM);
        join(Path_node_table.nodes[0], Path_node_table.nodes[2]);
        entity* e = bot({0, 1, 0}, 0);
        entity* mate = bot({1, 1, 3}, 0);
        entity* enemy = bot({-1, 1, 3}, 1);
        const entity* carriers[] = {e, mate, enemy};
        Bagman_carrier = r.carrier < 0 ? -1 : carriers[r.carrier]->head.handle;
        bot_bag_role(e);
        EXPECT_EQ(e->ai_submode, r.submode) << "type " << r.game_type << " carrier " << r.carrier;
        if (r.submode == 24) {
            EXPECT_EQ(e->bot->brain.goal_node, 1);
            EXPECT_EQ(e->ai.route[e->ai.route_length - 1], bag_spot);
        }
        fresh();
    }
}

TEST_F(BotBag, GoingForTheFreeBagTurnsToTheHuntOnceItIsTaken)
{
    Multi_game_type = MP_GAME_BAGMAN;
    place_bag();
    entity* e = bot({0, 1, 0});
    entity* rival = bot({3, 1, 3}, 1);
    bot_bag_role(e);
    ASSERT_EQ(e->ai_submode, 24);
    for (int i = 0; i < 30; ++i) step(e), advance();
    EXPECT_EQ(e->ai_submode, 24);
    EXPECT_GT(e->head.position.z, 0.5f) << "walks to the bag";
    Bagman_carrier = rival->head.handle;
    // The bot is still on its route here, so the change of carrier has to be noticed within a
    // single think.
    step(e);
    EXPECT_EQ(e->ai_submode, 25);
}

}  // namespace

namespace {

TEST_F(BotCtf, TeamMateBotsAreNoTargetsOfEachOther)
{
    entity* e = bot({0, 1, 0}, 0);
    entity* mate = bot({0, 1, 4}, 0);
    entity* enemy = bot({0, 1, 6}, 1);
    // bot() gives each entity team 3, so these answers can come only from the team in the match
    // slots.
    EXPECT_FALSE(entity_is_hostile(e, mate));
    EXPECT_TRUE(entity_is_hostile(e, enemy));
    EXPECT_EQ(entity_find_target(e, 50.0f), enemy) << "the nearer team-mate is passed over";
    Multi_game_type = MP_GAME_DM;  // every bot for itself
    EXPECT_TRUE(entity_is_hostile(e, mate));
}

}  // namespace
