// The rules of deathmatch, team deathmatch, the three bag games and the powerups on the small
// object scene with the test clock: kill hooks through the match core's dispatch, the
// deathmatch announcer thresholds, game over, the bag's pickup, disarm, lift, hat, drops and
// returns, bag or hat by the settings' game type, and the powerup sounds, durations and icons.
#include <cstring>
#include <string>
#include <vector>

#include "entities/entity_class.h"
#include "gameplay/foley.h"
#include "graphics/gr_view.h"
#include "multiplayer/announcer.h"
#include "multiplayer/game_rules.h"
#include "multiplayer/match_core.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/powerups.h"
#include "multiplayer/rules_local.h"
#include "objects/physics.h"
#include "tests/models/models_fixture.h"
#include "tests/player_weapons/player_fixture.h"
#include "tests/world/level_test_support.h"
#include "tools/kit/level_compiler.h"

namespace {

// Announcer lines in the order they were played. SetUp gives each line its own index as sound
// handle, so the entries read as line numbers. This list and the one of sounds outlive a test, so
// SetUp empties both, and a test empties them again just before the step it measures.
std::vector<int32_t> Lines;
std::vector<std::string> Sounds;

// Stands in for the announcer's play call: it notes the handle and returns -1, so the announcer is
// given no instance of a sound that is running.
int32_t record_line(int32_t handle, int32_t, float, float)
{
    Lines.push_back(handle);
    return -1;
}

// Local players, bots and the bag on the scene, with the announcer and the bag's sounds recorded
// (a sound by its row's name; "stop" when the crowd is cut).
template <typename Base>
struct rules_fixture_on : player_fixture_on<Base> {
    // The sound calls in place before the test. TearDown puts them back, so the recorders do not
    // stay installed for tests with another fixture.
    multi_announcer_sound_calls kept_sound{};
    bag_sound_calls kept_bag_sound{};
    // Looked up once the item table is loaded; -1 until then.
    int32_t bag_type = -1, hat_type = -1, frag_type = -1;
    // Number of humans made in the current scene. Zero makes the next human() the main player, so
    // reset_scene must bring it back to zero together with the player ring.
    int32_t players = 0;

    void SetUp() override
    {
        player_fixture_on<Base>::SetUp();
        entity_ring_reset();
        std::string items = "#Items\n";
        // The name's first letter picks the flags: 'i' fits just the grenade, which becomes an
        // inventory item that can be given to a player and taken away again. The bag and the hat
        // begin with 'p' and get an empty flag list.
        for (const char* name : {"powerup_BagmanBag", "powerup_VovuvHat", "inven_FragGrenade"})
            items += std::string("$Class Name: \"") + name + "\"\n$HUD Msg Name: XSTR(-1, \"" + name +
                     "\")\n$Count: 1\n$Max Inventory: 50\n$Respawn Time: 0\n$Flags: ( " +
                     (name[0] == 'i' ? "\"inventory\" \"is_grenade\" " : "") + ")\n";
        item_init((items + "#End\n").c_str());
        bag_type = item_find_type("powerup_BagmanBag");
        hat_type = item_find_type("powerup_VovuvHat");
        frag_type = item_find_type("inven_FragGrenade");
        foley_reset();
        std::string rows = "#Start\n";
        // The names the tests expect must exist as rows here, because a bag sound is recorded by
        // indexing the foley table and the powerup sounds are compared with foley_find.
        for (const char* name : {"Bag Stolen", "Bag Dropped", "crowd boo", "crowd cheer", "Dmg Amp Pickup",
                                 "Invulnerable Pickup", "Leech Pickup", "Super Health Pickup", "Slowmo Down",
                                 "Slowmo Up"})
            rows += std::string("$Name: \"") + name + "\" $Sound: \"\" 1 1 1\n";
        foley_load_table_text((rows + "#End\n").c_str(), "foley.tbl");
        multi_settings_defaults();
        // The comma keeps both assignments in the loop body: the slot is cleared first, then its
        // handle becomes -1, because clearing alone would leave zero there as if it named an
        // object.
        for (multi_bot_slot& b : multi_bot_slots) b = {}, b.entity_handle = -1;
        Multi_bots_in_play = 0;
        multi_settings.num_players = 0;
        Multi_match_over = Multi_start_pending = 0;
        Multiplayer_active = 1;
        Multi_no_score_limit = 0;
        Multi_time_left = 600.0f;
        kept_sound = Multi_announcer_sound;
        // Every play goes to the recorder, the second call does nothing and the third answers
        // false.
        Multi_announcer_sound = {record_line, [](int32_t) {}, [](int32_t) { return false; }};
        // Handle equals index, which is what lets expected lists such as {14, 15, 16} name
        // announcer lines directly.
        for (int32_t line = 0; line < MULTI_ANNOUNCER_LINES; ++line) Multi_announcer[line] = {line, -1, 0};
        kept_bag_sound = Bag_sound;
        // A negative row is written down as "none" instead of being used as an index. The fixed
        // result 7 is a valid instance, unlike -1, so a looping crowd has something to be stopped
        // by later; the regime case of the drop test sees that "stop".
        Bag_sound = {[](int32_t row) {
                         Sounds.push_back(row >= 0 ? Foley_rows[row].name : "none");
                         return 7;
                     },
                     [](int32_t) { Sounds.push_back("stop"); }};
        Lines.clear();
        Sounds.clear();
        bagman_init();
        multi_init_powerups();
        Render_view_player = nullptr;
    }
    void TearDown() override
    {
        // Undoes SetUp: the sound calls first, then the bag's handles and crowd instance, which
        // are plain globals and would otherwise still name objects destroyed a few lines below.
        // The base fixture is torn down last.
        Multi_announcer_sound = kept_sound;
        Bag_sound = kept_bag_sound;
        Bagman_carrier = Bagman_bag_item = -1;
        Bag_state.crowd_instance = -1;
        Multi_bots_in_play = 0;
        Render_view_player = nullptr;
        obj_destroy_all();
        entity_ring_reset();
        foley_reset();
        multi_settings_defaults();
        player_fixture_on<Base>::TearDown();
    }
    // A fresh scene between the cases of a table.
    void reset_scene()
    {
        // Clears what human(), bot() and lay() build: objects, players, bot slots and the bag's
        // state. Limits, clock, match-over flag and settings are left alone, so a case that
        // depends on one of them has to set it itself.
        obj_destroy_all();
        entity_ring_reset();
        while (Player_ring_head != nullptr) player_delete(Player_ring_head);
        // The player it pointed to has just been deleted with the ring.
        Main_player = nullptr;
        players = 0;
        Multi_bots_in_play = 0;
        for (multi_bot_slot& b : multi_bot_slots) b = {}, b.entity_handle = -1;
        Bagman_carrier = Bagman_bag_item = -1;
        Bag_state.crowd_instance = -1;
    }
    // Sets the running type and the settings' type together. The rules read both, some decisions
    // from one and some from the other, so tests that want them to differ assign them by hand.
    void game(int32_t type)
    {
        Multi_game_type = type;
        multi_settings.game_type = type;
    }
    // A local player's entity on the team.
    entity* human(const vector3& at, int32_t team = TEAM_RED)
    {
        // The link has to be made from both sides: the player holds the entity's handle and the
        // entity points to its player, with the team stored on each. The first human of a scene
        // becomes the main player, later ones are created as further local players, and
        // num_players follows the count.
        entity* e = this->body(at);
        player* p = players == 0 ? this->main_with(e) : player_create(true);
        p->entity_handle = e->head.handle;
        e->owner = p;
        p->team = e->head.team = team;
        p->match_stats = {};
        multi_settings.num_players = ++players;
        return e;
    }
    // A bot has no player; its slot holds the handle, team and statistics. Slots are filled from
    // 0, so the first bot of a scene is multi_bot_slots[0], and as the count has already risen
    // when the name is printed, that one is called "bot1".
    entity* bot(const vector3& at, int32_t team = TEAM_BLUE)
    {
        entity* e = this->body(at);
        multi_bot_slot& b = multi_bot_slots[Multi_bots_in_play++];
        multi_settings.num_bots = Multi_bots_in_play;
        b.entity_handle = e->head.handle;
        b.team = e->head.team = team;
        std::snprintf(b.persona.name, sizeof b.persona.name, "bot%d", Multi_bots_in_play);
        return e;
    }
    // The lookup's result is dereferenced unchecked, so pass entities made by human() or bot(),
    // not a bare body().
    static multi_stats& stats(entity* e) { return *multi_stats_of_entity(e); }
    // Lay an item before calling level_start, since that is the step that finds the bag or hat on
    // the scene and stores its handle. The place given here is the home it later returns to.
    item_object* lay(int32_t type, const vector3& at)
    {
        matrix3 identity;
        matrix_identity(&identity);
        item_object* item = item_create(type, "bag", 1, OBJ_HANDLE_NONE, &at, &identity, -1, true, true);
        EXPECT_NE(item, nullptr);
        return item;
    }
};

using DeathmatchRules = rules_fixture_on<::testing::Test>;
using BagRules = rules_fixture_on<::testing::Test>;

// Each row runs one kill through the match core and compares the counters of both sides. The same
// mate shows the split by type: in deathmatch his kill gives kills 1, human_kills 1 and score 1,
// while in team deathmatch it gives kills 0, team_kills 1 and score -1.
TEST_F(DeathmatchRules, KillHooksCreditByGameType)
{
    // Who is passed as killer: nullptr, the victim itself, the bot on the other team, the second
    // human on the victim's team, or a body with neither player nor bot slot.
    enum killer_kind { NONE, SELF, ENEMY_BOT, TEAM_MATE, STRANGER };
    struct kill_case {
        const char* what;
        int32_t type;
        killer_kind killer;
        bool over;
        int32_t victim_deaths, victim_suicides, killer_kills, killer_human_kills, killer_team_kills;
        int32_t victim_score, killer_score;
    } cases[] = {
        {"a null killer is the victim's suicide", MP_GAME_DM, NONE, false, 1, 1, 0, 0, 0, -1, 0},
        {"killing oneself", MP_GAME_TDM, SELF, false, 1, 1, 0, 0, 0, -1, 0},
        {"a bot kills a player: a human kill", MP_GAME_DM, ENEMY_BOT, false, 1, 0, 1, 1, 0, 0, 1},
        {"deathmatch has no team kills", MP_GAME_DM, TEAM_MATE, false, 1, 0, 1, 1, 0, 0, 1},
        {"a team kill costs a point", MP_GAME_TDM, TEAM_MATE, false, 1, 0, 0, 0, 1, 0, -1},
        {"team bagman counts team kills too", MP_GAME_TEAM_BAGMAN, TEAM_MATE, false, 1, 0, 0, 0, 1, 0, -1},
        {"an enemy in team deathmatch", MP_GAME_TDM, ENEMY_BOT, false, 1, 0, 1, 1, 0, 0, 1},
        {"bagman credits kills as deathmatch", MP_GAME_BAGMAN, TEAM_MATE, false, 1, 0, 1, 1, 0, 0, 1},
        {"a non-combatant killer scores nothing", MP_GAME_DM, STRANGER, false, 1, 0, 0, 0, 0, 0, 0},
        {"after match over nothing counts", MP_GAME_TDM, ENEMY_BOT, true, 0, 0, 0, 0, 0, 0, 0},
        {"after match over no suicide either", MP_GAME_DM, NONE, true, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const kill_case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_scene();
        game(c.type);
        entity* victim = human({0, 0, 0}, TEAM_RED);
        entity* mate = human({2, 0, 0}, TEAM_RED);
        entity* enemy = bot({4, 0, 0}, TEAM_BLUE);
        entity* stranger = body({6, 0, 0});
        entity* killer = c.killer == NONE        ? nullptr
                         : c.killer == SELF      ? victim
                         : c.killer == ENEMY_BOT ? enemy
                         : c.killer == TEAM_MATE ? mate
                                                 : stranger;
        // Written for each row because reset_scene does not touch it; otherwise a row with the
        // match over would silence the ones after it.
        Multi_match_over = c.over;
        multi_credit_kill(victim, killer);
        // Scores are derived from the counters, so they have to be recomputed after the kill
        // before they can be compared.
        rules_recompute_scores();
        const multi_stats& v = stats(victim);
        EXPECT_EQ(v.deaths, c.victim_deaths);
        EXPECT_EQ(v.suicides, c.victim_suicides);
        EXPECT_EQ(v.score, c.victim_score);
        // For a null killer, a suicide or the stranger this falls back to the mate, whose
        // reference then goes unused. The stranger must not be asked for, having no statistics to
        // refer to.
        const multi_stats& k = stats(c.killer == ENEMY_BOT ? enemy : mate);
        if (c.killer == ENEMY_BOT || c.killer == TEAM_MATE) {
            EXPECT_EQ(k.kills, c.killer_kills);
            EXPECT_EQ(k.human_kills, c.killer_human_kills);
            EXPECT_EQ(k.team_kills, c.killer_team_kills);
            EXPECT_EQ(k.score, c.killer_score);
        } else {
            // Nobody earned the kill, so neither bystander may have gained or lost a point.
            EXPECT_EQ(stats(mate).score + stats(enemy).score, 0);
        }
    }
}

// Red's total is traced by hand: one kill each by the human and his bot make 2, and the team kill
// takes one off, leaving 1. Two more kills by the bot bring it to 3, which is the limit. The hook
// just counts, so the same blue bot can be credited as victim again and again.
TEST_F(DeathmatchRules, TeamTotalsFollowTheTeamsAndATeamKillLowersThem)
{
    game(MP_GAME_TDM);
    multi_settings.kill_limit = 3;
    entity* red = human({0, 0, 0}, TEAM_RED);
    entity* red_bot = bot({2, 0, 0}, TEAM_RED);
    entity* blue = bot({4, 0, 0}, TEAM_BLUE);
    tdm_level_start();
    multi_credit_kill(blue, red);
    multi_credit_kill(blue, red_bot);
    multi_credit_kill(red_bot, red);  // a team kill
    // The frame refreshes the scores the totals and the game-over check rely on, so it has to come
    // after the kills and before either is read.
    tdm_frame(false);
    int32_t r = 0, b = 0;
    rules_team_totals(&r, &b);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(b, 0);
    EXPECT_FALSE(tdm_game_over());
    multi_credit_kill(blue, red_bot);
    multi_credit_kill(blue, red_bot);
    tdm_frame(false);
    EXPECT_TRUE(tdm_game_over()) << "red reached 3";
    // Red still stands at its limit here, so a false result shows that the flag switches the limit
    // off. The clock set below zero then ends the match on its own.
    Multi_no_score_limit = 1;
    EXPECT_FALSE(tdm_game_over()) << "no score limit: only the clock ends it";
    Multi_time_left = -0.01f;
    EXPECT_TRUE(tdm_game_over());
}

TEST_F(DeathmatchRules, TheLeaderHearsTheNearestThresholdCrossed)
{
    struct line_case {
        const char* what;
        std::vector<int32_t> leads;
        std::vector<int32_t> lines;
    } cases[] = {
        {"20, 25 and 29 each once", {19, 20, 21, 25, 26, 29}, {14, 15, 16}},
        {"18 straight to 26 gives only 15", {18, 26}, {15}},
        {"0 to 29 gives only 16", {29}, {16}},
        {"a fall and a new rise says nothing again", {20, 19, 20}, {14, 14}},
    };
    game(MP_GAME_DM);
    multi_settings.kill_limit = 30;
    entity* leader = human({0, 0, 0});
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts the announcer's memory of the lead afresh, so a case is not measured against the
        // score on which the one before it ended.
        dm_level_start();
        Lines.clear();
        for (int32_t lead : c.leads) {
            // The kills are written directly and the frame turns them into score and lead, so one
            // frame can see a jump of any size.
            stats(leader).kills = lead;
            dm_frame(false);
        }
        EXPECT_EQ(Lines, c.lines);
    }
    dm_level_start();
    Lines.clear();
    Multi_no_score_limit = 1;
    stats(leader).kills = 29;
    dm_frame(false);
    EXPECT_TRUE(Lines.empty()) << "no score limit, no lines";
}

TEST_F(DeathmatchRules, GameOverAtTheLimitOrWhenTheClockIsOut)
{
    game(MP_GAME_DM);
    multi_settings.kill_limit = 30;
    entity* a = human({0, 0, 0});
    entity* b = bot({3, 0, 0});
    stats(a).kills = 29;
    dm_frame(false);
    EXPECT_FALSE(dm_game_over());
    // One point short of 30 is not enough, and reaching 30 exactly is. The limit looks at bots as
    // well as players.
    stats(b).kills = 30;
    dm_frame(false);
    EXPECT_TRUE(dm_game_over()) << "a bot at the limit ends it";
    Multi_no_score_limit = 1;
    EXPECT_FALSE(dm_game_over());
    // The clock runs only while neither frozen nor paused.
    Multi_time_left = 0.005f;
    // One step is twice the 0.005 s left, so a single counted frame takes the clock to -0.005. The
    // frozen frame before it must leave the clock above zero, or the match would end too early.
    Frametime = 0.01f;
    dm_frame(true);
    EXPECT_FALSE(dm_game_over());
    dm_frame(false);
    EXPECT_TRUE(dm_game_over());
}

// Bagman, regime and team bagman with the bag or hat lying at home.
TEST_F(BagRules, PickupOnlyWhileTheBagIsFree)
{
    for (int32_t type : {MP_GAME_BAGMAN, MP_GAME_TEAM_BAGMAN}) {
        SCOPED_TRACE(type);
        game(type);
        entity* first = human({0, 0, 0});
        entity* second = bot({1, 0, 0});
        item_object* bag = lay(bag_type, {0, 0, 5});
        // Goes through the hook table, so the same steps cover bagman and team bagman. It must
        // follow lay(), and the assertion below confirms that the laid bag was found.
        Multi_game_hooks[type].level_start();
        ASSERT_EQ(Bagman_bag_item, bag->head.handle);
        multi_pickup_carried_item(first->head.handle, bag->head.handle, 1);
        EXPECT_EQ(Bagman_carrier, first->head.handle);
        EXPECT_TRUE(bag->item_flags & ITEM_NO_SPIN) << "marked carried";
        // While carried, the bag is placed by the game's frame from its carrier, so its own
        // physics must be off or the two would move it against each other.
        EXPECT_FALSE(physics_is_active(&bag->head));
        multi_pickup_carried_item(second->head.handle, bag->head.handle, 1);
        EXPECT_EQ(Bagman_carrier, first->head.handle) << "taken already";
        reset_scene();
    }
}

// Both items lie on the level and the hat is touched first. The rule compares the touched item
// with the one found at level start, so the hat leaves the carrier at -1 and the bag is still free
// for the second touch.
TEST_F(BagRules, OnlyTheHuntedItemIsTaken)
{
    game(MP_GAME_BAGMAN);
    entity* e = human({0, 0, 0});
    item_object* hat = lay(hat_type, {0, 0, 2});
    item_object* bag = lay(bag_type, {0, 0, 5});
    bagman_level_start();
    multi_pickup_carried_item(e->head.handle, hat->head.handle, 1);
    EXPECT_EQ(Bagman_carrier, -1) << "the hat is no bag in bagman";
    multi_pickup_carried_item(e->head.handle, bag->head.handle, 1);
    EXPECT_EQ(Bagman_carrier, e->head.handle);
}

// The four rows cover the setting in all three bag games and one game without it. Disarming a
// human empties his inventory, while a bot gets a flag on its slot; in both cases it is the pickup
// of the bag that does it.
TEST_F(BagRules, DisarmEmptiesTheInventoryAndMarksTheBotOnlyWhenSet)
{
    struct disarm_case {
        int32_t type;
        bool disarm;
    } cases[] = {{MP_GAME_BAGMAN, true}, {MP_GAME_REGIME, true}, {MP_GAME_TEAM_BAGMAN, true}, {MP_GAME_BAGMAN, false}};
    for (const disarm_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.disarm ? " disarmed" : " armed"));
        game(c.type);
        multi_settings.disarm_bagman = c.disarm;
        entity* player_entity = human({0, 0, 0});
        entity* bot_entity = bot({3, 0, 0});
        // The player is the first human of the scene, so he is the main player. The five grenades
        // must be in place before the pickup, so that the count afterwards shows whether they were
        // taken.
        ASSERT_TRUE(player_add_item(Main_player, frag_type, 5, true));
        lay(c.type == MP_GAME_REGIME ? hat_type : bag_type, {0, 0, 5});
        Multi_game_hooks[c.type].level_start();
        multi_pickup_carried_item(player_entity->head.handle, Bagman_bag_item, 1);
        EXPECT_EQ(player_item_count(Main_player, frag_type), c.disarm ? 0 : 5);
        EXPECT_EQ(multi_bag_carrier_blocks_pickup(player_entity->head.handle), c.disarm);
        EXPECT_FALSE(multi_bag_carrier_blocks_pickup(bot_entity->head.handle)) << "not the carrier";
        // The bot takes the bag after the player died.
        multi_credit_kill(player_entity, bot_entity);
        // Works only because the kill before it freed the bag; a pickup while somebody carries it
        // is ignored.
        multi_pickup_carried_item(bot_entity->head.handle, Bagman_bag_item, 1);
        EXPECT_EQ(Bagman_carrier, bot_entity->head.handle);
        // Slot 0 is the scene's one bot. Its flags start clear in every row because reset_scene
        // empties the slots.
        EXPECT_EQ((multi_bot_slots[0].flags & MULTI_BOT_DISARMED) != 0, c.disarm);
        reset_scene();
    }
}

TEST_F(BagRules, TheBagFloatsAboveItsCarrierAndGathersPossession)
{
    game(MP_GAME_TEAM_BAGMAN);
    entity* carrier = human({3, 0, -2}, TEAM_BLUE);
    bot({8, 0, 0}, TEAM_RED);
    item_object* bag = lay(bag_type, {0, 0, 5});
    tbm_level_start();
    // Calls the rule directly, without the pickup dispatch, to have a carrier at once.
    tbm_on_pickup(carrier, 1);
    matrix_identity(&carrier->head.orientation);
    // A quarter turn about the up axis: right and forward are replaced and up stays as the
    // identity had it. A bag that kept its own orientation would fail the check on forward.x.
    carrier->head.orientation.right = {0, 0, -1};
    carrier->head.orientation.forward = {1, 0, 0};
    Frametime = 0.5f;
    // Eight frames of half a second are the 4 s of possession expected below, which at one point
    // for two seconds make 2 points for blue.
    for (int32_t i = 0; i < 8; ++i) tbm_frame(false);
    EXPECT_FLOAT_EQ(bag->head.position.x, 3.0f);
    EXPECT_FLOAT_EQ(bag->head.position.y, BAG_LIFT);
    EXPECT_FLOAT_EQ(bag->head.position.z, -2.0f);
    EXPECT_FLOAT_EQ(bag->head.orientation.forward.x, 1.0f) << "the carrier's orientation";
    EXPECT_FLOAT_EQ(stats(carrier).possession_time, 4.0f);
    rules_recompute_scores();  // a frame scores before the bag moves
    int32_t red = 0, blue = 0;
    rules_team_totals(&red, &blue);
    EXPECT_EQ(blue, 2) << "one point every two seconds held";
    // Frozen or paused frames hold the bag, the clock and the possession still.
    const float left = Multi_time_left;
    // The frozen and the paused frame are tried one after the other against the same values, so
    // either of them moving the clock or the possession would show.
    tbm_frame(true);
    gameplay_pause(0);
    tbm_frame(false);
    gameplay_unpause(true);
    EXPECT_FLOAT_EQ(Multi_time_left, left);
    EXPECT_FLOAT_EQ(stats(carrier).possession_time, 4.0f);
}

// The same rules scene on the mesh fixture, which lets a test add a model file and load it.
struct BagRulesTags : rules_fixture_on<mesh_fixture> {};

// Walks through the places the hat can take, one frame for each. The dictator stands at (2, 0, 3)
// and the tag at (0, 1.7, 0.2) in his model, so the hat belongs at (2, 1.7, 3.2). Without a mesh
// it sits at twice the radius, and with a class box at the box's top, 1.8.
TEST_F(BagRulesTags, TheHatSitsOnTheHeadTagOrOnTopWithoutOne)
{
    kit_mesh m;
    m.spheres = {{"body", -1, {0, 0.9f, 0}, 0.5f}};
    kit_mesh_tag head;
    head.name = "Head";
    head.position = {0, 1.7f, 0.2f};
    m.tags = {head};
    kit_mesh_lod lod;
    lod.name = "soldier";
    lod.textures = {"box.tga"};
    lod.batches = {kit_quad_batch(0.0f)};
    kit_mesh_fit_bounds(&lod);
    m.lods.push_back(lod);
    add_loose("soldier.zqm", kit_mesh_bytes(m));
    k3d_mesh* mesh = k3d_load("soldier.zqm", 2, nullptr, 0, 0);
    ASSERT_NE(mesh, nullptr);

    game(MP_GAME_REGIME);
    entity* dictator = human({2, 0, 3});
    item_object* hat = lay(hat_type, {0, 0, 8});
    bagman_level_start();
    bagman_on_pickup(dictator, 1);
    // Set after the pickup, which shows that the place is worked out anew in each frame and not
    // kept from the moment the hat was taken.
    dictator->head.mesh = mesh;
    bagman_frame(false);
    EXPECT_NEAR(hat->head.position.x, 2.0f, 1e-4f);
    EXPECT_NEAR(hat->head.position.y, 1.7f, 1e-4f);
    EXPECT_NEAR(hat->head.position.z, 3.2f, 1e-4f);
    // A character without the tag wears it on top of its height: the class box, else its size.
    dictator->head.mesh = nullptr;
    bagman_frame(false);
    EXPECT_NEAR(hat->head.position.y, 2.0f * dictator->head.radius, 1e-4f);
    // A local object that the entity merely points to, so the pointer must be cleared before the
    // test ends; TearDown destroys the entity after this is gone.
    entity_class tall{};
    tall.box_min = {-0.4f, 0.0f, -0.4f};
    tall.box_max = {0.4f, 1.8f, 0.4f};
    dictator->cls = &tall;
    bagman_frame(false);
    EXPECT_NEAR(hat->head.position.y, 1.8f, 1e-4f);
    dictator->cls = nullptr;
    // In bagman the same carrier floats the bag.
    multi_settings.game_type = MP_GAME_BAGMAN;
    // The running type is still regime and just the settings have changed, so the choice between
    // floating above and sitting on the head follows the settings.
    bagman_frame(false);
    EXPECT_NEAR(hat->head.position.y, BAG_LIFT, 1e-4f);
}

// Each row takes the item, runs a frame and kills the carrier, then compares everything heard.
// Bagman speaks two announcer lines and plays no bag sound. Regime boos at the pickup, then stops
// that crowd and cheers at the drop. Team bagman plays one sound for each event and no line.
TEST_F(BagRules, DropsSoundsAndLinesByGame)
{
    struct drop_case {
        int32_t type;
        bool suicide;
        std::vector<std::string> sounds;
        std::vector<int32_t> lines;
    } cases[] = {
        {MP_GAME_BAGMAN, false, {}, {18, 19}},
        {MP_GAME_BAGMAN, true, {}, {18, 19}},
        {MP_GAME_REGIME, false, {"crowd boo", "stop", "crowd cheer"}, {}},
        {MP_GAME_TEAM_BAGMAN, false, {"Bag Stolen", "Bag Dropped"}, {}},
        {MP_GAME_TEAM_BAGMAN, true, {"Bag Stolen", "Bag Dropped"}, {}},
    };
    for (const drop_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + (c.suicide ? " suicide" : " killed"));
        game(c.type);
        entity* carrier = human({0, 0, 0}, TEAM_RED);
        entity* killer = bot({3, 0, 0}, TEAM_BLUE);
        item_object* bag = lay(c.type == MP_GAME_REGIME ? hat_type : bag_type, {0, 0, 5});
        Multi_game_hooks[c.type].level_start();
        // Emptied after the level start, so the lists hold the pickup and the drop alone.
        Sounds.clear();
        Lines.clear();
        multi_pickup_carried_item(carrier->head.handle, bag->head.handle, 1);
        Multi_game_hooks[c.type].frame(false);
        // Given to the carrier right before his death, so the dropped bag can be seen to take over
        // his motion.
        carrier->head.physics.velocity = {1, 2, 3};
        multi_credit_kill(carrier, c.suicide ? nullptr : killer);
        EXPECT_EQ(Bagman_carrier, -1);
        EXPECT_FALSE(bag->item_flags & ITEM_NO_SPIN) << "no longer carried";
        EXPECT_TRUE(physics_is_active(&bag->head)) << "falls again";
        EXPECT_FLOAT_EQ(bag->head.physics.velocity.z, 3.0f) << "with the victim's velocity";
        // When there is no killer, the carrier is credited with the carrier kill himself.
        EXPECT_EQ(stats(c.suicide ? carrier : killer).bag_carrier_kills, 1);
        EXPECT_EQ(Sounds, c.sounds);
        EXPECT_EQ(Lines, c.lines);
        reset_scene();
    }
}

// The wait is traced exactly: 40 frames of 0.25 s are 10.0 s, which is not yet more than ten, and
// frame 41 makes 10.25 and sends the bag home to (4, 0, 5). The 40 paused frames between them must
// add nothing.
TEST_F(BagRules, AFreeBagReturnsHomeFromAPitAtOnceOrAfterTenSeconds)
{
    game(MP_GAME_BAGMAN);
    entity* carrier = human({0, 0, 0});
    item_object* bag = lay(bag_type, {4, 0, 5});
    bagman_level_start();
    bagman_on_pickup(carrier, 1);
    multi_credit_kill(carrier, nullptr);
    vector3 ground{1, 0, 1};
    // Puts the bag away from home, so that x tells the two apart: 1 while it lies there and 4 once
    // it has returned.
    obj_set_position(&bag->head, &ground);
    Frametime = 0.25f;
    for (int32_t i = 0; i < 40; ++i) bagman_frame(false);
    EXPECT_FLOAT_EQ(bag->head.position.x, 1.0f) << "ten seconds are not yet over";
    gameplay_pause(0);
    for (int32_t i = 0; i < 40; ++i) bagman_frame(false);
    gameplay_unpause(true);
    EXPECT_FLOAT_EQ(bag->head.position.x, 1.0f) << "paused time does not count";
    bagman_frame(false);
    EXPECT_FLOAT_EQ(bag->head.position.x, 4.0f) << "home after more than 10 s";
    EXPECT_FALSE(physics_is_active(&bag->head));
    // Below -50 it is home at once.
    vector3 pit{2, -50.5f, 2};
    // Half a unit below the limit. One frame is enough, although the wait has begun anew and is
    // nowhere near ten seconds.
    obj_set_position(&bag->head, &pit);
    bagman_frame(false);
    EXPECT_FLOAT_EQ(bag->head.position.y, 0.0f);
    EXPECT_FLOAT_EQ(bag->head.position.x, 4.0f);
}

TEST_F(BagRules, ACarrierThatVanishesDropsTheBagWhereItIs)
{
    game(MP_GAME_TEAM_BAGMAN);
    entity* carrier = human({2, 0, 2});
    item_object* bag = lay(bag_type, {4, 0, 5});
    tbm_level_start();
    tbm_on_pickup(carrier, 1);
    // Moves the bag to its carrier at x = 2. Without this frame it would still be at home when the
    // carrier vanishes, and the drop could not be told from a return.
    tbm_frame(false);
    // No kill is credited, so the drop hook does not run; the next frame must notice that the
    // handle no longer resolves.
    obj_destroy(&carrier->head);
    Frametime = 0.5f;
    tbm_frame(false);
    EXPECT_EQ(Bagman_carrier, -1);
    EXPECT_FALSE(bag->item_flags & ITEM_NO_SPIN);
    EXPECT_FLOAT_EQ(bag->head.position.x, 2.0f) << "left where it was";
    // 21 frames of half a second are 10.5 s, just past the ten a free bag may lie.
    for (int32_t i = 0; i < 21; ++i) tbm_frame(false);
    EXPECT_FLOAT_EQ(bag->head.position.x, 4.0f) << "and the return rule applies";
}

// Keeps apart two questions that look alike. The settings' type decides which item is hunted and
// what the pickup sounds like; the running type decides whether the carrier's pickups are blocked
// and whether the viewer counts as carrying it. The tournament row shows both: the hat is taken,
// yet nothing is blocked.
TEST_F(BagRules, BagOrHatBySettingsGameType)
{
    struct kind_case {
        const char* what;
        int32_t settings_type, running_type;
        bool tournament;
        int32_t taken;  // 0 bag, 1 hat, -1 none
        const char* pickup_sound;
        int32_t pickup_line;
        bool blocks;
    } cases[] = {
        {"bagman takes the bag", MP_GAME_BAGMAN, MP_GAME_BAGMAN, false, 0, nullptr, 18, true},
        {"regime takes the hat", MP_GAME_REGIME, MP_GAME_REGIME, false, 1, "crowd boo", -1, true},
        {"the bag hook in team bagman's settings takes nothing", MP_GAME_TEAM_BAGMAN, MP_GAME_BAGMAN, false, -1,
         nullptr, -1, true},
        {"a tournament runs deathmatch: no bag game", MP_GAME_REGIME, MP_GAME_DM, true, 1, "crowd boo", -1, false},
    };
    for (const kind_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set one by one instead of through game(), which would make the two types equal.
        multi_settings.game_type = c.settings_type;
        multi_settings.tournament = c.tournament;
        multi_settings.disarm_bagman = 1;
        Multi_game_type = c.running_type;
        entity* e = human({0, 0, 0});
        // Both items are laid in every row, so the one chosen depends on the type and not on what
        // happens to be there.
        item_object* bag = lay(bag_type, {0, 0, 5});
        item_object* hat = lay(hat_type, {0, 0, 7});
        bagman_level_start();
        const int32_t expected = c.taken == 0 ? bag->head.handle : c.taken == 1 ? hat->head.handle : -1;
        EXPECT_EQ(Bagman_bag_item, expected);
        Sounds.clear();
        Lines.clear();
        bagman_on_pickup(e, 1);
        if (c.taken >= 0) {
            EXPECT_EQ(Sounds, c.pickup_sound ? std::vector<std::string>{c.pickup_sound} : std::vector<std::string>{});
            EXPECT_EQ(Lines, c.pickup_line >= 0 ? std::vector<int32_t>{c.pickup_line} : std::vector<int32_t>{});
            EXPECT_EQ(multi_bag_carrier_blocks_pickup(e->head.handle), c.blocks);
            Render_view_player = Main_player;
            EXPECT_EQ(multi_item_carried_by_viewer(Bagman_bag_item), c.blocks) << "the running game decides";
            Render_view_player = nullptr;
            EXPECT_FALSE(multi_item_carried_by_viewer(Bagman_bag_item)) << "no viewer";
        } else {
            // With team bagman in the settings bagman_level_start finds nothing, so the pickup has
            // no item to hand out. The row's last field is not read in this branch.
            EXPECT_EQ(Bagman_carrier, -1) << "no bag to take";
        }
        reset_scene();
    }
}

// Runs over all game types: the bag's type turns into the hat's in regime, while another item's
// type and -1 come back unchanged.
TEST_F(BagRules, OnlyRegimePlacesTheHatForTheBag)
{
    for (int32_t type = 0; type < MP_GAME_TYPES; ++type) {
        EXPECT_EQ(bagman_level_item_type(bag_type, type), type == MP_GAME_REGIME ? hat_type : bag_type) << type;
        EXPECT_EQ(bagman_level_item_type(frag_type, type), frag_type) << type;
    }
    EXPECT_EQ(bagman_level_item_type(-1, MP_GAME_REGIME), -1);
}

TEST_F(BagRules, GameOverOnTheScoreLimitUnlessThereIsNone)
{
    game(MP_GAME_BAGMAN);
    multi_settings.score_limit = 5;
    entity* e = human({0, 0, 0});
    // Possession is written directly and nobody carries the bag, so the frame adds nothing to it.
    // 9 s are 4 whole points at two seconds each, and 10 s reach the limit of 5.
    stats(e).possession_time = 9.0f;
    bagman_frame(false);
    EXPECT_FALSE(bagman_game_over()) << "4 points";
    stats(e).possession_time = 10.0f;
    bagman_frame(false);
    EXPECT_TRUE(bagman_game_over());
    Multi_no_score_limit = 1;
    EXPECT_FALSE(bagman_game_over());
    game(MP_GAME_TEAM_BAGMAN);
    tbm_frame(false);
    EXPECT_FALSE(tbm_game_over()) << "team bagman with no score limit runs until the clock";
    Multi_time_left = -1.0f;
    EXPECT_TRUE(tbm_game_over());
    EXPECT_TRUE(bagman_game_over());
}

// A match's level read by the level reader: each item shows in the types its games list names,
// the bag only in bag games, and in regime the bag is placed as the hat.
TEST(BagRulesLevel, TheMatchTypePlacesTheBagTheHatAndThePowerups)
{
    // A plain test without the fixture, so it loads its own item table and has to clear up by
    // itself at the end.
    std::string items = "#Items\n";
    for (const char* name : {"powerup_BagmanBag", "powerup_VovuvHat", "powerup_DamageAmp"})
        items += std::string("$Class Name: \"") + name + "\"\n$HUD Msg Name: XSTR(-1, \"" + name +
                 "\")\n$Count: 1\n$Respawn Time: 0\n$Flags: ( )\n";
    item_init((items + "#End\n").c_str());
    bagman_init();
    multi_level_calls_install();
    std::vector<uint8_t> bytes;
    std::string error;
    // Compiled once and loaded for every type, so the differences between the rows come from the
    // reader and not from the level. The bag's list has two keys, yet three types place something
    // for it, regime placing the hat.
    ASSERT_TRUE(kit_level_compile("texture w \"w.tga\"\nroom hall -5 0 -5  5 3 5  walls=w floor=w ceiling=w\n"
                                  "item \"powerup_BagmanBag\" 0 0.3 0 games bm,tbm\n"
                                  "item \"powerup_DamageAmp\" 2 0.2 0 games dm,a\n",
                                  &bytes, &error))
        << error;
    // An unknown key makes the whole level fail to compile, and the message shows the form
    // expected.
    std::vector<uint8_t> refused;
    EXPECT_FALSE(kit_level_compile("texture w \"w.tga\"\nroom hall -5 0 -5  5 3 5  walls=w floor=w ceiling=w\n"
                                   "item \"powerup_BagmanBag\" 0 0.3 0 games bm,nothing\n",
                                   &refused, &error));
    EXPECT_NE(error.find("games KEY,KEY"), std::string::npos) << error;
    struct place_case {
        int32_t type;
        const char* expected;  // the classes placed, in order
    } cases[] = {
        {MP_GAME_DM, "powerup_DamageAmp"},     {MP_GAME_TDM, ""},
        {MP_GAME_BAGMAN, "powerup_BagmanBag"}, {MP_GAME_TEAM_BAGMAN, "powerup_BagmanBag"},
        {MP_GAME_REGIME, "powerup_VovuvHat"},  {MP_GAME_ARENA, "powerup_DamageAmp"},
    };
    for (const place_case& c : cases) {
        SCOPED_TRACE(c.type);
        multi_settings_defaults();
        // The pending start and the type must be set before the load, since the items are chosen
        // while the level is being read.
        Multi_start_pending = 1;
        Multi_game_type = c.type;
        ASSERT_EQ(level_load_memory(bytes), 0);
        std::string placed;
        for (item_object* i = item_list_first(); i != nullptr; i = item_list_next(i))
            placed += (placed.empty() ? "" : " ") + std::string(i->type->class_name);
        EXPECT_EQ(placed, c.expected);
        // The items have to go before the next load, or the list would show those of two levels.
        obj_destroy_all();
        level_unload_for_test();
    }
    // There is no TearDown here to put these back for the tests that follow.
    Multi_start_pending = 0;
    Item_type_count = 0;
}

// The icons over powered-up combatants in a view looking along +z from the origin.
struct Powerups : rules_fixture_on<mesh_fixture> {
    entity* viewer = nullptr;
    void SetUp() override
    {
        rules_fixture_on<mesh_fixture>::SetUp();
        // The first human of the scene, hence the main player and the one the icon test looks
        // through. He stands 1.6 below the eye at the origin.
        viewer = human({0, -1.6f, 0});
        matrix3 identity;
        matrix_identity(&identity);
        gr_reset_clip();
        gr_screen.aspect = 1.0f;
        const vector3 eye{0, 0, 0};
        gr_setup_3d(&identity, &eye, 90.0f, true, 1, false, false);
    }
    // Makes a bot with the given powerups running. The in-view flag is set by hand, as no scene is
    // drawn here that would mark it.
    entity* powered(const vector3& at, std::initializer_list<int32_t> powerups)
    {
        entity* e = bot(at);
        e->head.flags |= OF_IN_VIEW;
        for (int32_t k : powerups) e->powerups[k] = 5.0f;
        return e;
    }
};

// The index is the contract between the item and its sound: the rows below are in index order, and
// an index just outside either end gives -1. Kinds 0 to 2 start with 30 s, while a kind without a
// duration gives 0 instead of reading past the table.
TEST_F(Powerups, SoundsAndDurationsByIndex)
{
    const char* const rows[] = {"Leech Pickup", "Dmg Amp Pickup", "Invulnerable Pickup",
                                "Slowmo Up",    "Super Health Pickup", "Slowmo Down"};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(multi_powerup_sound(i), foley_find(rows[i])) << i;
    EXPECT_EQ(multi_powerup_sound(-1), -1);
    EXPECT_EQ(multi_powerup_sound(6), -1);
    entity* e = human({0, 0, 0});
    for (int32_t k = 0; k < 3; ++k) {
        entity_start_powerup(e, k);
        EXPECT_FLOAT_EQ(e->powerups[k], 30.0f);
        EXPECT_TRUE(entity_powerup_active(e, k));
    }
    EXPECT_FLOAT_EQ(multi_powerup_duration(4), 0.0f);
    EXPECT_FLOAT_EQ(multi_powerup_duration(-1), 0.0f);
}

// Six bots and the viewer are set up so that each one left out fails for a single reason. What
// remains is four icons for the first bot and one for the last, five in all.
TEST_F(Powerups, IconsSideBySideAboveTheHeadInTheirOrder)
{
    // The viewer is marked as in view and has a powerup, so being the viewer is what keeps him
    // out.
    viewer->head.flags |= OF_IN_VIEW;
    viewer->powerups[1] = 5.0f;  // the own entity shows nothing
    entity* all = powered({0, -0.5f, 10}, {0, 1, 2, 3});
    powered({3, 0, 10}, {});                   // nothing running
    powered({0, 0, -10}, {1});                 // behind the view
    entity* dead = powered({-3, 0, 10}, {2});  // dead
    dead->head.life = 0.0f;
    entity* unseen = powered({2, 0, 12}, {3});
    unseen->head.flags &= ~OF_IN_VIEW;
    entity* one = powered({-2, 0, 12}, {3});

    powerup_icon_place places[16];
    const int32_t n = multi_powerup_icon_places(Main_player, places, 16);
    ASSERT_EQ(n, 5);
    // The powerup expected in each place from left to right; the icon number is the place itself,
    // so powerup 2 has icon 0 and powerup 3 has icon 3.
    const int32_t order[] = {2, 1, 0, 3};
    // Sizes and gaps are given in virtual screen units. This factor turns them into pixels, so the
    // checks hold for any clip height.
    const float scale = float(gr_clip_height()) / float(GR_VIRTUAL_HEIGHT);
    vector3 head = all->head.position;
    // The icons hang over a point one radius above the entity's position, projected to the screen.
    head.y += all->head.radius;
    float sx, sy;
    ASSERT_TRUE(gr_project_point(&head, &sx, &sy));
    const int32_t size = int32_t(16.0f * scale);
    for (int32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(places[i].powerup, order[i]);
        EXPECT_EQ(places[i].icon, i);
        EXPECT_EQ(places[i].size, size);
        // The bottom edge is compared, as y is the top of the icon. One pixel is allowed here and
        // in the spacing for rounding to whole pixels.
        EXPECT_NEAR(places[i].y + places[i].size, sy - 10.0f * scale, 1.0f) << "10 above the head point";
        if (i > 0) {
            EXPECT_NEAR(places[i].x - places[i - 1].x, 16.0f * scale, 1.0f) << "side by side";
        }
    }
    // The row runs from the left edge of the first icon to the right edge of the fourth, and its
    // middle must lie on the head point.
    EXPECT_NEAR(0.5f * float(places[0].x + places[3].x + size), sx, 1.5f) << "centred over the head";
    EXPECT_EQ(places[4].powerup, 3);
    EXPECT_EQ(places[4].icon, 3) << "slow motion keeps its place in the order";
    (void)one;
    // The powerups are all still running, so the empty result comes from the match being off.
    Multiplayer_active = 0;
    EXPECT_EQ(multi_powerup_icon_places(Main_player, places, 16), 0) << "powerups run only in a match";
}

}  // namespace
