// The match core with recording passes and hooks, a recording announcer and the test clocks:
// the console starts, the level start, the countdown, the frame's order, kill credit, the end
// screen's winner and timeline, enter and leave; then spawning, arming and the respawn sequence.
#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "entities/combat.h"
#include "entities/entity_class.h"
#include "gameplay/level.h"
#include "interface/ui/menu_colors.h"
#include "graphics/gr_screen.h"
#include "multiplayer/announcer.h"
#include "multiplayer/match_core.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/multi_spawn.h"
#include "multiplayer/respawn_points.h"
#include "player_weapons/profile.h"
#include "tests/player_weapons/player_fixture.h"

namespace {

// Tests the match core by swapping the passes, hooks and sounds it calls for lambdas that append
// to Calls and Lines, then comparing those lists and the global match state with what is expected.
// MatchCore saves and replaces the global tables before each test and puts them back afterwards.
// EndScreen adds a stepper that drives the clocks frame by frame, and MultiSpawn adds a helper
// that spawns with the match active. Since the state is global, tests that loop over cases reset
// or destroy what the previous case left.
std::vector<std::string> Calls;
std::vector<int32_t> Lines;

// SetUp gives each announcer line its own index as its handle, so Lines can be read as a list of
// line numbers.
int32_t record_line(int32_t handle, int32_t, float, float)
{
    Lines.push_back(handle);
    return -1;
}

// Every pass and hook the frame reaches, by name (views as "name p").
multi_frame_calls recording_calls()
{
    multi_frame_calls c{};
    c.update_views = [] { Calls.push_back("listeners"); };
    c.do_controls = [](player* p) { Calls.push_back("controls " + std::to_string(player_get_local_index(p))); };
    c.clear_controls = [](player* p) { Calls.push_back("clear " + std::to_string(player_get_local_index(p))); };
    c.render_prepass = [] { Calls.push_back("prepass"); };
    c.next_view = [] { Calls.push_back("next view"); };
    c.render_overlays = [](player* p) { Calls.push_back("overlays " + std::to_string(player_get_local_index(p))); };
    c.simulate = [] { Calls.push_back("simulate"); };
    c.render_objects = [](player* p) { Calls.push_back("objects " + std::to_string(player_get_local_index(p))); };
    c.render_frame = [](player* p) { Calls.push_back("frame " + std::to_string(player_get_local_index(p))); };
    c.draw_scoreboard = [](float) { Calls.push_back("scoreboard"); };
    c.arena_draw_hud = [] { Calls.push_back("arena hud"); };
    c.pause_overlay = [] { Calls.push_back("pause"); };
    c.end_screen = [] { Calls.push_back("end screen"); };
    c.separators = [](int32_t n) { Calls.push_back("separators " + std::to_string(n)); };
    return c;
}

multi_game_hooks recording_hooks()
{
    // Filled by position, so the order of these lambdas must follow the order of the fields in
    // multi_game_hooks.
    return {[] { Calls.push_back("init"); },
            [] { Calls.push_back("level start"); },
            [](bool frozen) { Calls.push_back(frozen ? "hook frozen" : "hook"); },
            [] {
                Calls.push_back("game over?");
                // Lets a test end the match just by setting the clock: 0 is over, 100 is not.
                return Multi_time_left <= 0.0f;
            },
            [](entity* v, entity* k) { Calls.push_back(v == k ? "kill suicide" : "kill"); },
            [](entity*, int32_t team) { Calls.push_back("pickup " + std::to_string(team)); }};
}

bool has(const std::vector<std::string>& v, const std::string& s)
{
    for (const std::string& x : v)
        if (x == s) return true;
    return false;
}

// Gives the first position, or -1 when the call was never recorded, so that order can be tested by
// comparing positions.
int32_t index_of(const std::vector<std::string>& v, const std::string& s)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] == s) return static_cast<int32_t>(i);
    return -1;
}

// Starts each test with one entity class, recording hooks for every game type, default settings,
// no bots and no match running. The saved tables must go back in TearDown because they are globals
// that outlive the fixture.
struct MatchCore : player_fixture {
    multi_game_hooks kept_hooks[MP_GAME_TYPES];
    multi_announcer_sound_calls kept_sound{};
    int32_t mp_class = -1;

    void SetUp() override
    {
        player_fixture::SetUp();
        entity_ring_reset();
        Entity_class_count = 1;
        Entity_classes[0] = entity_class{};
        std::strcpy(Entity_classes[0].name, "soldier");
        Entity_classes[0].mass = 80.0f;
        mp_class = 0;
        // Saved before the loop below overwrites every entry; tests may then change single hooks
        // freely, as one does with on_pickup.
        std::memcpy(kept_hooks, Multi_game_hooks, sizeof kept_hooks);
        for (multi_game_hooks& h : Multi_game_hooks) h = recording_hooks();
        Multi_frame_calls = recording_calls();
        kept_sound = Multi_announcer_sound;
        Multi_announcer_sound = {record_line, [](int32_t) {}, [](int32_t) { return false; }};
        for (int32_t line = 0; line < MULTI_ANNOUNCER_LINES; ++line) Multi_announcer[line] = {line, -1, 0};
        Calls.clear();
        Lines.clear();
        multi_settings_defaults();
        for (multi_bot_slot& b : multi_bot_slots) b = {};
        Multi_bots_in_play = 0;
        Multi_match_over = Multi_start_pending = Multiplayer_active = 0;
        Multi_game_type = MP_GAME_DM;
        Multi_match = {};
        // Here -1 stands for no line, whereas the 0 left by the clearing above is itself a valid
        // announcer index.
        Multi_match.winner_line = Multi_match.respawn_effect = -1;
        multi_reset_respawn_points();
        gamestate_cancel_pending();
    }
    void TearDown() override
    {
        std::memcpy(Multi_game_hooks, kept_hooks, sizeof kept_hooks);
        Multi_frame_calls = Multi_frame_calls_default;
        Multi_announcer_sound = kept_sound;
        Multiplayer_active = Multi_start_pending = Multi_match_over = 0;
        frametime_set_scale(1.0f);
        gamestate_cancel_pending();
        // Removes the extra players while the base fixture is still up. Slot 0 is not deleted
        // here.
        for (int32_t i = 1; i < MAX_LOCAL_PLAYERS; ++i)
            if (Local_players[i] != nullptr) player_delete(Local_players[i]);
        player_fixture::TearDown();
        Entity_class_count = 0;
    }
    // n local players, player 0 the main player.
    void players(int32_t n)
    {
        // Only ever adds players. Asking for fewer lowers num_players but leaves the others in
        // Local_players, so a test that needs them gone must delete them itself.
        if (Main_player == nullptr) Main_player = player_create(true);
        for (int32_t i = 1; i < n; ++i)
            if (Local_players[i] == nullptr) player_create(true);
        multi_settings.num_players = n;
    }
};

// The arguments are level, type, players and bots, with deathmatch and one player as defaults. An
// unknown keyword falls back to deathmatch, as "TDM" does, and 9 players are cut to 4. The level
// name keeps its case and gains ".zql".
TEST_F(MatchCore, MultilevelReadsItsArgumentsAsATable)
{
    struct case_ {
        const char* line;
        const char* level;
        int32_t type, players;
    } cases[] = {
        {"multilevel lvl", "lvl.zql", MP_GAME_DM, 1},
        {"multilevel lvl,ta,3,5", "lvl.zql", MP_GAME_TEAM_ARENA, 3},
        {"multilevel lvl,TDM,2", "lvl.zql", MP_GAME_DM, 2},  // keywords match case
        {"multilevel lvl,ctf,9,0", "lvl.zql", MP_GAME_CTF, 4},
        {"multilevel lvl,dm,1,-3", "lvl.zql", MP_GAME_DM, 1},
        {"multilevel Mixed_Case,tdm,2,0", "Mixed_Case.zql", MP_GAME_TDM, 2},
    };
    players(1);
    for (const case_& c : cases) {
        // Both marks are cleared for each case, so finding them set below proves that this command
        // line set them and not the one before.
        gamestate_cancel_pending();
        Multi_start_pending = 0;
        ASSERT_EQ(console_execute(c.line), 0) << c.line;
        EXPECT_EQ(multi_settings.game_type, c.type) << c.line;
        EXPECT_EQ(Multi_game_type, c.type) << c.line;
        EXPECT_EQ(multi_settings.num_players, c.players) << c.line;
        EXPECT_EQ(multi_settings.time_limit, 30) << c.line;
        // No bot personas are read here: nobody plays the bots.
        EXPECT_EQ(multi_settings.num_bots, 0) << c.line;
        EXPECT_STREQ(Next_level_name, c.level) << c.line;
        EXPECT_EQ(Multi_start_pending, 1) << c.line;
        EXPECT_EQ(gamestate_pending(), GS_LEVEL_LOAD) << c.line;
        for (int32_t i = 0; i < c.players; ++i) EXPECT_NE(Local_players[i], nullptr) << c.line;
    }
    // Team arena with three players: red, blue, red.
    ASSERT_EQ(console_execute("multilevel lvl,ta,3,5"), 0);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Local_players[i]->team, i % 2) << i;
}

TEST_F(MatchCore, MultilevelBotsAndOverLongNames)
{
    // Players and bots together may number six: 3 players leave room for 3 of the 5 bots, and 4
    // players for 2 of the 4. A negative count becomes 0. No personas means no bots, yet a single
    // persona still allows two bots.
    struct case_ {
        int32_t players, bots, personas, expected;
    } cases[] = {{1, 5, 9, 5}, {3, 5, 9, 3}, {4, 4, 9, 2}, {1, -3, 9, 0}, {2, 4, 0, 0}, {4, 2, 1, 2}};
    for (const case_& c : cases)
        EXPECT_EQ(multilevel_bot_count(c.players, c.bots, c.personas), c.expected)
            << c.players << " players " << c.bots << " bots " << c.personas << " personas";
    players(1);
    // 60 characters and ".zql" do not fit in 63: usage, nothing started.
    const std::string long_name(60, 'x');
    // The command returns 0 even when it refuses the name, so the pending marks are what show that
    // nothing was started.
    ASSERT_EQ(console_execute(("multilevel " + long_name + ",dm").c_str()), 0);
    EXPECT_EQ(Multi_start_pending, 0);
    EXPECT_EQ(gamestate_pending(), 0);
    // The longest name that fits: 59 characters and the 4 of ".zql" make 63.
    const std::string fits(59, 'y');
    ASSERT_EQ(console_execute(("multilevel " + fits).c_str()), 0);
    EXPECT_EQ(Multi_start_pending, 1);
    EXPECT_EQ(std::strlen(Next_level_name), 63u);
}

TEST_F(MatchCore, SsMakesOnlyTheMissingPlayersAndLeavesRoomForThem)
{
    players(1);
    // Five bots are too many beside four players, so the command must cut them to 2, the same
    // limit of six combatants as for multilevel.
    multi_settings.num_bots = 5;
    ASSERT_EQ(console_execute("ss 9"), 0);
    EXPECT_EQ(multi_settings.num_players, 4);
    EXPECT_EQ(multi_settings.num_bots, 2);
    EXPECT_EQ(Local_player_count, 4);
    EXPECT_STREQ(Next_level_name, "t_dm_e3.zql");
    EXPECT_EQ(gamestate_pending(), GS_LEVEL_LOAD);
    // A smaller count changes only num_players; the fourth player made by the first call stays.
    ASSERT_EQ(console_execute("ss 3"), 0);
    EXPECT_EQ(Local_player_count, 4) << "a second ss creates no players";
    EXPECT_EQ(multi_settings.num_players, 3);
    ASSERT_EQ(console_execute("ss_bot_test"), 0);
    EXPECT_STREQ(Next_level_name, "mk_circuits3.zql");
    // The help texts, verbatim.
    for (int32_t i = 0; i < console_command_count(); ++i) {
        const console_command* c = console_command_at(i);
        static const struct { const char* name; const char* help; } helps[] = {
            {"multilevel", "Start a multiplayer game in specified level"},
            {"ss", "Start a splitscreen game in mk_cube.zql"},
            {"ss_bot_test", "Start a splitscreen game in mk_circuits3.zql"},
            {"debug_kill_matrix", "Toggles Debug_kill_matrix"},
        };
        for (const auto& h : helps) {
            if (std::strcmp(c->name, h.name) == 0) {
                EXPECT_STREQ(c->help, h.help) << h.name;
            }
        }
    }
    ASSERT_EQ(console_execute("debug_kill_matrix"), 0);
    EXPECT_TRUE(Debug_kill_matrix);
}

TEST_F(MatchCore, LevelStartSetsTheClockLimitsAndLayouts)
{
    // The time limit is in minutes, so 15 gives 900 seconds, and 0 gives an hour. Which limit
    // counts depends on the type: deathmatch without a kill limit has none even with a score limit
    // of 100, team bagman has none despite 10 kills because its score limit is 0, and capture the
    // flag does not report a missing limit even with both at 0.
    struct case_ {
        int32_t type, time_limit, kill_limit, score_limit;
        float time_left;
        bool no_score_limit;
    } cases[] = {
        {MP_GAME_DM, 15, 30, 100, 900.0f, false},     {MP_GAME_DM, 0, 0, 100, 3600.0f, true},
        {MP_GAME_TDM, 5, 0, 0, 300.0f, true},         {MP_GAME_BAGMAN, 5, 0, 0, 300.0f, true},
        {MP_GAME_TEAM_BAGMAN, 5, 10, 0, 300.0f, true}, {MP_GAME_REGIME, 5, 0, 7, 300.0f, false},
        {MP_GAME_CTF, 5, 0, 0, 300.0f, false},
    };
    players(3);
    for (const case_& c : cases) {
        multi_settings.game_type = Multi_game_type = c.type;
        multi_settings.time_limit = c.time_limit;
        multi_settings.kill_limit = c.kill_limit;
        multi_settings.score_limit = c.score_limit;
        // Set again for every case, because a successful level start clears it, as checked below.
        Multi_start_pending = 1;
        Calls.clear();
        multi_level_start();
        EXPECT_FLOAT_EQ(Multi_time_left, c.time_left) << c.type;
        EXPECT_EQ(Multi_no_score_limit != 0, c.no_score_limit) << c.type;
        EXPECT_EQ(Multiplayer_active, 1);
        EXPECT_EQ(Multi_start_pending, 0);
        EXPECT_TRUE(has(Calls, "level start")) << c.type;
        for (int32_t i = 0; i < 3; ++i) {
            EXPECT_NE(player_get_entity(Local_players[i]), nullptr);
            // Three players use the quarter layouts 4, 5 and 6, the same ones the first three of
            // four players get.
            EXPECT_EQ(Local_players[i]->view_layout, 4 + i);
        }
        // Every case spawns its players anew, so this round's entities are removed first.
        for (int32_t i = 0; i < 3; ++i) obj_destroy(&player_get_entity(Local_players[i])->head);
    }
    // Still 0 after all the other types, so the 1 seen below can only come from the arena start.
    EXPECT_EQ(multi_settings.unlimited_ammo, 0);
    multi_settings.game_type = Multi_game_type = MP_GAME_ARENA;
    Multi_start_pending = 1;
    multi_level_start();
    EXPECT_EQ(multi_settings.unlimited_ammo, 1) << "arena has unlimited ammunition";
}

TEST_F(MatchCore, ViewLayoutsAndSkinsByPlayerCount)
{
    // One view uses layout 0, two use 2 and 3, four use 4 to 7. The entries left out of a row are
    // zero and are not read, as the loop stops at the player count.
    struct case_ {
        int32_t players;
        int32_t layouts[4];
    } cases[] = {{1, {0}}, {2, {2, 3}}, {4, {4, 5, 6, 7}}};
    for (const case_& c : cases) {
        players(c.players);
        Multi_start_pending = 1;
        multi_level_start();
        for (int32_t i = 0; i < c.players; ++i) {
            EXPECT_EQ(Local_players[i]->view_layout, c.layouts[i]) << c.players << " players, view " << i;
            obj_destroy(&player_get_entity(Local_players[i])->head);
        }
    }
}

// Level starts elsewhere in these tests succeed with no respawn point registered at all. It is the
// one unusable point added here that makes the spawn fail.
TEST_F(MatchCore, AFailedSpawnEndsTheLevelStartAtThatPlayer)
{
    players(2);
    // The only point lies outside every room.
    const vector3 outside = {500, 500, 500};
    matrix3 m;
    matrix_identity(&m);
    multi_add_respawn_point("far", 0, &outside, &m, true, true, true);
    Multi_start_pending = 1;
    multi_level_start();
    EXPECT_EQ(player_get_entity(Local_players[0]), nullptr);
    EXPECT_EQ(player_get_entity(Local_players[1]), nullptr);
    EXPECT_FALSE(has(Calls, "level start")) << "the game type's level start does not run";
}

TEST_F(MatchCore, TheCountdownSpeaksOncePerLine)
{
    std::vector<int32_t> heard;
    // Whole and half seconds from 61 down to 0.
    for (float t = 61.0f; t >= 0.0f; t -= 0.25f) {
        // Steps of 0.25 are exact in binary, so the clock lands precisely on each whole second and
        // on 0. The second call at the same time must add nothing, which shows that each line is
        // remembered as spoken.
        Multi_time_left = t;
        multi_countdown_announcements();
        multi_countdown_announcements();
    }
    const std::vector<int32_t> expected = {4, 5, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45};
    EXPECT_EQ(Lines, expected);
    // A new match speaks again.
    Lines.clear();
    players(1);
    multi_start_game(MP_GAME_DM, "x.zql", 1, multi_player_setups);
    Multi_time_left = 60.0f;
    multi_countdown_announcements();
    EXPECT_EQ(Lines, std::vector<int32_t>{4});
}

TEST_F(MatchCore, TheFrameRunsItsPassesInOrder)
{
    players(2);
    Multiplayer_active = 1;
    Multi_time_left = 100.0f;
    multi_frame(0);
    // All controls are read before anything is drawn. The simulation and the rules hook run once
    // per frame, inside the first view between its overlays and its objects, so the second view
    // only draws. The game-over test comes after the last view.
    const std::vector<std::string> expected = {
        "listeners", "controls 0", "controls 1", "prepass", "overlays 0", "simulate", "hook", "objects 0",
        "frame 0",   "next view",  "overlays 1", "objects 1", "frame 1",   "game over?", "separators 2", "pause"};
    EXPECT_EQ(Calls, expected);

    // Frozen: the views are drawn, nothing is read, simulated or timed.
    Calls.clear();
    multi_frame(1);
    // The rules hook is still called, but is told that the frame is frozen, and the game-over test
    // is still asked.
    const std::vector<std::string> frozen = {"prepass", "overlays 0", "hook frozen", "objects 0", "frame 0",
                                             "next view", "overlays 1", "objects 1", "frame 1", "game over?",
                                             "separators 2", "pause"};
    EXPECT_EQ(Calls, frozen);

    // Three views: the scoreboard in the fourth quarter; arena's HUD after the views.
    players(3);
    Multi_game_type = MP_GAME_ARENA;
    Calls.clear();
    multi_frame(0);
    // A missing scoreboard would give -1, which no position plus one can equal, so this checks
    // that it was drawn as well as where.
    EXPECT_EQ(index_of(Calls, "scoreboard"), index_of(Calls, "frame 2") + 1);
    EXPECT_GT(index_of(Calls, "arena hud"), index_of(Calls, "separators 3"));

    // A type outside 0..7 has no hooks: no rules, no game-over test.
    Multi_game_type = 9;
    Calls.clear();
    multi_frame(0);
    EXPECT_FALSE(has(Calls, "hook"));
    EXPECT_FALSE(has(Calls, "game over?"));
}

TEST_F(MatchCore, GameOverDeletesEveryEntityAndPlaysLineThirteen)
{
    players(2);
    Multiplayer_active = 1;
    Multi_game_type = MP_GAME_DM;
    vector3 at = {0, 0, 0};
    matrix3 m;
    matrix_identity(&m);
    // Puts a living entity in the ring, so the loop over the ring below has something to check.
    ASSERT_NE(player_spawn(Local_players[0], mp_class, &at, &m), nullptr);
    Multi_time_left = 0.0f;
    multi_frame(0);
    EXPECT_EQ(Multi_match_over, 1);
    // Deletion only marks the entities: they are still linked in the ring after the frame and
    // carry OF_DELETED.
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e))
        EXPECT_TRUE(e->head.flags & OF_DELETED);
    EXPECT_EQ(Lines, std::vector<int32_t>{13});
    EXPECT_EQ(Calls.back(), "end screen");
    // Once over, the controls are cleared instead of read, and the test is not asked again.
    Calls.clear();
    multi_frame(0);
    EXPECT_TRUE(has(Calls, "clear 0"));
    EXPECT_FALSE(has(Calls, "controls 0"));
    EXPECT_FALSE(has(Calls, "game over?"));
}

TEST_F(MatchCore, KillsAndPickupsGoToTheRunningTypesHooks)
{
    entity victim{}, killer{};
    Multi_game_type = MP_GAME_TDM;
    // Without a killer the victim is passed as its own killer, hence "kill suicide". The later
    // call with type 8 has no hooks to reach and records nothing.
    multi_credit_kill(&victim, nullptr);
    multi_credit_kill(&victim, &killer);
    Multi_game_type = 8;
    multi_credit_kill(&victim, &killer);
    EXPECT_EQ(Calls, (std::vector<std::string>{"kill suicide", "kill"}));
    Calls.clear();
    // A type may lack a pickup hook. The team deathmatch pickup must then be skipped quietly,
    // leaving only the one from capture the flag, with the third argument as its team.
    Multi_game_hooks[MP_GAME_TDM].on_pickup = nullptr;
    for (int32_t t : {MP_GAME_TDM, MP_GAME_CTF}) {
        Multi_game_type = t;
        multi_pickup_carried_item(-1, -1, 1);
    }
    EXPECT_EQ(Calls, std::vector<std::string>{"pickup 1"});
}

TEST_F(MatchCore, TheWinnerAsATable)
{
    players(2);
    Local_players[0]->team = TEAM_RED;
    Local_players[1]->team = TEAM_BLUE;
    std::strcpy(Local_players[0]->name, "Anna");
    std::strcpy(Local_players[1]->name, "Bert");
    // The bot counts towards the red team, so the first result is red 1 + 2 = 3 against blue 2.
    // Raising blue to 4 and then to 3 gives the blue win and the tie.
    multi_settings.num_bots = Multi_bots_in_play = 1;
    std::strcpy(multi_bot_slots[0].persona.name, "Robo");
    multi_bot_slots[0].team = TEAM_RED;
    multi_winner w;

    // Team games add the members' scores: red, blue, level.
    Multi_game_type = multi_settings.game_type = MP_GAME_TDM;
    Multiplayer_active = 1;
    Local_players[0]->match_stats.score = 1;
    multi_bot_slots[0].stats.score = 2;
    Local_players[1]->match_stats.score = 2;
    multi_decide_winner(&w);
    EXPECT_EQ(w.line, 7);
    EXPECT_STREQ(w.text, "RED TEAM WINS!");
    Local_players[1]->match_stats.score = 4;
    multi_decide_winner(&w);
    EXPECT_EQ(w.line, 8);
    EXPECT_STREQ(w.text, "BLUE TEAM WINS!");
    Local_players[1]->match_stats.score = 3;
    multi_decide_winner(&w);
    EXPECT_EQ(w.line, -1);
    EXPECT_EQ(w.bitmap, -1);
    EXPECT_STREQ(w.text, "TIE GAME");

    // Free for all, from the sorted standings.
    Multi_game_type = multi_settings.game_type = MP_GAME_DM;
    struct case_ {
        int32_t scores[3], kills[3], deaths[3];
        int32_t line;
        const char* text;
    } cases[] = {
        {{5, 3, 1}, {5, 3, 1}, {0, 0, 0}, 9, "Anna WINS"},
        {{1, 6, 1}, {1, 6, 1}, {0, 0, 0}, 10, "Bert WINS"},
        {{1, 1, 7}, {1, 1, 7}, {0, 0, 0}, -1, "Robo WINS"},  // a bot: no line
        {{4, 4, 0}, {3, 3, 0}, {0, 9, 0}, -1, "TIE GAME"},   // deaths do not break a tie
    };
    for (const case_& c : cases) {
        for (int32_t i = 0; i < 2; ++i) {
            Local_players[i]->match_stats = {};
            Local_players[i]->match_stats.score = c.scores[i];
            Local_players[i]->match_stats.kills = c.kills[i];
            Local_players[i]->match_stats.deaths = c.deaths[i];
        }
        multi_bot_slots[0].stats = {};
        multi_bot_slots[0].stats.score = c.scores[2];
        multi_bot_slots[0].stats.kills = c.kills[2];
        // Free-for-all winners are read from the recorded standings, so these must be rebuilt
        // after the scores change and before the winner is decided.
        multi_record_match_stats(true);
        multi_decide_winner(&w);
        EXPECT_EQ(w.line, c.line) << c.text;
        EXPECT_STREQ(w.text, c.text);
    }
    // A named profile names the winner.
    Local_players[0]->match_stats.score = 50;
    multi_record_match_stats(true);
    std::strcpy(Profile_slots[0].name, "Champion");
    multi_decide_winner(&w);
    EXPECT_STREQ(w.text, "Champion WINS");
    // The profile slots are global, and a name left here would replace "Anna" in the check below.
    Profile_slots[0].name[0] = '\0';

    // A lone combatant wins.
    players(1);
    // Asking for one player does not remove the second, who would otherwise still exist beside the
    // lone combatant.
    player_delete(Local_players[1]);
    multi_settings.num_bots = Multi_bots_in_play = 0;
    multi_record_match_stats(true);
    ASSERT_EQ(multi_standings.count, 1);
    multi_decide_winner(&w);
    EXPECT_EQ(w.line, 9);
    EXPECT_STREQ(w.text, "Anna WINS");
}

struct EndScreen : MatchCore {
    int32_t leave_requests = 0;
    // One frame of real time dt (the game time shrunk by the time scale).
    void frame(float dt)
    {
        Frametime_unscaled = dt;
        Frametime = dt / frametime_get_scale();
        // Moves both clocks by whole milliseconds: a frame of 0.05 at scale 2.2 is 22 ms of game
        // time but 50 ms of real time.
        timestamp_advance_clocks(static_cast<int>(Frametime * 1000.0f), static_cast<int>(dt * 1000.0f));
        multi_draw_end_screen();
        // Takes each request back once it is counted, so that a second one would be seen as a new
        // request.
        if (gamestate_pending() == GS_LEAVE_GAME) {
            ++leave_requests;
            gamestate_cancel_pending();
        }
    }
};

TEST_F(EndScreen, LeavesOnceAfterTenSecondsAndAFadeOfOneRealSecond)
{
    // Run at normal speed and in slow motion: the same 11 real seconds must pass in both, ten of
    // waiting and one of fading.
    for (float scale : {1.0f, 2.2f}) {
        players(1);
        Multiplayer_active = 1;
        Multi_match_over = 1;
        Multi_game_type = multi_settings.game_type = MP_GAME_DM;
        multi_record_match_stats(true);
        Multi_match = {};
        Multi_match.winner_line = -1;
        leave_requests = 0;
        frametime_set_scale(scale);
        Lines.clear();
        float seconds = 0.0f;
        // The 30-second bound ends the loop if no request ever comes; the checks below then fail
        // instead of hanging.
        while (leave_requests == 0 && seconds < 30.0f) {
            frame(0.05f);
            seconds += 0.05f;
        }
        EXPECT_EQ(Lines, std::vector<int32_t>{9}) << "the winner line, once";
        EXPECT_NEAR(seconds, 11.0f, 0.2f) << "scale " << scale;
        // Two more seconds of frames after leaving, during which no second request may appear.
        for (int32_t i = 0; i < 40; ++i) frame(0.05f);
        EXPECT_EQ(leave_requests, 1) << "scale " << scale;
    }
}

TEST_F(EndScreen, ContinueCountsOnlyOnceThePromptHasFadedIn)
{
    players(1);
    Multiplayer_active = Multi_match_over = 1;
    // A tie: no line, so the prompt fades in at once.
    Multi_game_type = multi_settings.game_type = MP_GAME_TDM;
    frame(0.05f);
    // A fade of 0.1 after 0.05 seconds means two units per second, so the prompt is fully in after
    // half a second.
    EXPECT_FLOAT_EQ(Multi_match.prompt_fade, 0.1f);
    // Pressed while the prompt is still faint. It takes effect once the prompt is full, and with
    // the one-second fade to black that makes about 1.5 seconds, well under the limit below.
    Multi_match.continue_pressed[0] = 1;  // as the accept button sets it
    float seconds = 0.0f;
    while (leave_requests == 0 && seconds < 5.0f) {
        frame(0.05f);
        seconds += 0.05f;
    }
    EXPECT_EQ(leave_requests, 1);
    EXPECT_LT(seconds, 2.05f) << "everybody continued: only the fade to black is left";
}

TEST_F(EndScreen, TheWinnerLineWaitsForLineThirteen)
{
    players(1);
    Multiplayer_active = Multi_match_over = 1;
    Multi_game_type = multi_settings.game_type = MP_GAME_DM;
    multi_record_match_stats(true);
    // Static because a lambda that converts to a plain function pointer cannot capture a local.
    // The value is assigned separately, since a static is initialised only once.
    static bool game_over_plays;
    game_over_plays = true;
    Multi_announcer_sound.is_playing = [](int32_t) { return game_over_plays; };
    Multi_announcer[13].instance = 7;
    for (int32_t i = 0; i < 10; ++i) frame(0.05f);
    EXPECT_TRUE(Lines.empty());
    EXPECT_EQ(Multi_match.winner_line_started, 0);
    game_over_plays = false;
    frame(0.05f);
    EXPECT_EQ(Lines, std::vector<int32_t>{9});
    // Unlike a tie, where the prompt fades in from the first frame, a spoken winner line leaves
    // the prompt at 0 in the frame that starts it.
    EXPECT_FLOAT_EQ(Multi_match.prompt_fade, 0.0f);
}

TEST_F(MatchCore, SeparatorsAreGreyOrTheViewsTeamColours)
{
    players(2);
    Local_players[0]->team = TEAM_RED;
    Local_players[1]->team = TEAM_BLUE;
    multi_band_line lines[32];
    int32_t n = multi_separator_lines(2, true, 1.0f, 0.0f, lines, 32);
    // Two views are parted by one band of four lines, starting two above the middle: at y 238 on a
    // screen 480 high. The first line takes the upper view's colour and the last the lower view's.
    ASSERT_EQ(n, 4);
    EXPECT_EQ(lines[0].y, gr_screen.height / 2 - 2);
    EXPECT_EQ(lines[0].w, gr_screen.width);
    EXPECT_EQ(lines[0].r, Team_red_color.r);
    EXPECT_EQ(lines[3].b, Team_blue_color.b);
    n = multi_separator_lines(2, false, 1.0f, 0.0f, lines, 32);
    for (int32_t i = 0; i < n; ++i) EXPECT_TRUE(lines[i].r == lines[i].g && lines[i].g == lines[i].b);
    // Four views: a horizontal and a vertical band; the end screen fades the outer lines.
    n = multi_separator_lines(4, false, 1.0f, 1.0f, lines, 32);
    EXPECT_EQ(n, 16);
    // Counts the lines with alpha 0. With the last fade argument at 1, half of the 16 lines
    // vanish.
    int32_t faded = 0;
    for (int32_t i = 0; i < n; ++i) faded += lines[i].a == 0;
    EXPECT_EQ(faded, 8);
    EXPECT_EQ(multi_separator_lines(1, false, 1.0f, 0.0f, lines, 32), 0);
}

TEST_F(MatchCore, EnterAndLeaveKeepTheSlowMotionFlag)
{
    gr_set_2d_area(640, 480);
    multi_slowmo_on();
    multi_leave();
    EXPECT_EQ(Gr_2d_area_w, 640);
    EXPECT_FLOAT_EQ(frametime_get_scale(), 1.0f);
    // Leaving resets the time scale to 1 but keeps this flag, and entering reads it to bring back
    // 2.2. Leaving also pauses gameplay, which entering undoes.
    EXPECT_EQ(Multi_match.slowmo_on, 1);
    EXPECT_TRUE(gameplay_is_paused());
    multi_enter();
    // Entering shrinks the 2D area to nine tenths: 640 becomes 576 and 480 becomes 432.
    EXPECT_EQ(Gr_2d_area_w, 576);
    EXPECT_EQ(Gr_2d_area_h, 432);
    EXPECT_FLOAT_EQ(frametime_get_scale(), 2.2f);
    EXPECT_FALSE(gameplay_is_paused());
    multi_slowmo_off();
    EXPECT_FLOAT_EQ(frametime_get_scale(), 1.0f);
    // The 2D area is global, so the size set at the start is put back for later tests.
    gr_set_2d_area(640, 480);
}

struct MultiSpawn : MatchCore {
    entity* spawn(player* p, bool effect = false)
    {
        // Set here because these tests spawn directly, without the level start that otherwise
        // turns multiplayer on.
        Multiplayer_active = 1;
        return multi_spawn_player(p, effect);
    }
};

TEST_F(MultiSpawn, ArmsByTheMatchSettings)
{
    players(1);
    struct case_ {
        const char* what;
        int32_t type;
        uint8_t instagib;
        // The start weapon is a weapon type, but the arena weapon is an index into
        // Player_default_weapon_order, so 3 means the entry at index 3 there. The guns column
        // lists everything the player should hold.
        int32_t start_weapon, arena_weapon;
        std::vector<int32_t> guns;
    } cases[] = {
        {"instagib ignores the start weapon", MP_GAME_DM, 1, WT_SHOTGUN, 0, {WT_INSTAGIB}},
        {"a start weapon", MP_GAME_DM, 0, WT_SHOTGUN, 0, {WT_SHOTGUN}},
        {"dual machine pistols bring the single", MP_GAME_DM, 0, WT_MP_DUAL, 0, {WT_MP_DUAL, WT_MP}},
        {"dual pistols bring the pistol", MP_GAME_DM, 0, WT_GLOCK_DUAL, 0, {WT_GLOCK_DUAL, WT_GLOCK}},
        {"arena takes its weapon from the default order", MP_GAME_ARENA, 0, WT_SHOTGUN, 3,
         {Player_default_weapon_order[3]}},
        {"instagib in arena too", MP_GAME_ARENA, 1, WT_SHOTGUN, 3, {WT_INSTAGIB}},
    };
    for (const case_& c : cases) {
        Multi_game_type = multi_settings.game_type = c.type;
        multi_settings.instagib = c.instagib;
        multi_settings.start_weapon = c.start_weapon;
        multi_settings.arena_weapon = c.arena_weapon;
        entity* e = spawn(Main_player);
        ASSERT_NE(e, nullptr) << c.what;
        int32_t held = 0;
        // Counting the filled slots and then finding each expected type shows that the player has
        // exactly these guns and no extra one.
        for (gun* g : e->guns) held += g != nullptr;
        EXPECT_EQ(held, static_cast<int32_t>(c.guns.size())) << c.what;
        for (int32_t type : c.guns) EXPECT_NE(entity_find_weapon(e, type), nullptr) << c.what << ": " << type;
        EXPECT_EQ(e->current_gun, nullptr) << c.what << ": selected, not yet drawn";
        EXPECT_EQ(e->head.team, 3) << c.what;
        EXPECT_EQ(e->death_drop, item_health_kit_type()) << c.what;
        EXPECT_EQ(Main_player->respawn_flash, 1);
        EXPECT_EQ(Main_player->respawn_wait, 0);
        obj_destroy(&e->head);
    }
}

TEST_F(MultiSpawn, AnArenaObserverIsHiddenUnarmedAndInFreeLook)
{
    players(1);
    Multi_game_type = multi_settings.game_type = MP_GAME_ARENA;
    // Set only once. It is still on the player at the second spawn, so its absence afterwards
    // shows that spawning outside arena clears it.
    Main_player->flags |= MULTI_PLAYER_ARENA_OBSERVER;
    entity* e = spawn(Main_player, true);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(obj_is_hidden(&e->head));
    EXPECT_TRUE(e->head.flags & 0x80000000u);
    for (gun* g : e->guns) EXPECT_EQ(g, nullptr);
    obj_destroy(&e->head);
    // Outside arena the flag goes.
    Multi_game_type = multi_settings.game_type = MP_GAME_DM;
    e = spawn(Main_player);
    ASSERT_NE(e, nullptr);
    EXPECT_FALSE(obj_is_hidden(&e->head));
    EXPECT_EQ(Main_player->flags & MULTI_PLAYER_ARENA_OBSERVER, 0u);
    obj_destroy(&e->head);
}

TEST_F(MultiSpawn, CharactersOutsideTheTableTakeClassZero)
{
    players(1);
    // One value below the table and one past its end. Both the lookup and the spawned entity must
    // fall back to class 0.
    for (int32_t character : {-1, 99}) {
        Main_player->settings.multiplayer_character = character;
        EXPECT_EQ(multi_character_class(character), 0);
        entity* e = spawn(Main_player);
        ASSERT_NE(e, nullptr) << character;
        EXPECT_EQ(e->cls, &Entity_classes[0]);
        obj_destroy(&e->head);
    }
}

TEST_F(MultiSpawn, TheRespawnSequenceOnRealFrameTime)
{
    players(1);
    Multi_game_type = multi_settings.game_type = MP_GAME_DM;
    Multiplayer_active = 1;
    frametime_set_scale(2.2f);  // slow motion does not slow the dead player's clock
    Main_player->respawn_time = 0.0f;
    char text[96];
    auto step = [&](float dt) {
        // Only the unscaled frame time is set, as this is the clock the dead player's view adds to
        // respawn_time.
        Frametime_unscaled = dt;
        multi_dead_player_view(Main_player);
    };
    for (int32_t i = 0; i < 9; ++i) step(0.1f);
    EXPECT_NEAR(Main_player->respawn_time, 0.9f, 1e-4f);
    multi_dead_prompt_text(Main_player, text, sizeof text);
    EXPECT_STREQ(text, "") << "no prompt until more than a second has passed";
    EXPECT_TRUE(Main_player->flags & PF_PLAYER_SCOREBOARD) << "the dead see the scoreboard";
    // Brings the timer from 0.9 to 1.05 seconds, just past the point where the prompt appears.
    step(0.15f);
    binding_set_keys(&Main_player->settings.controls, CONTROL_FIRE_PRIMARY, 29, 0, 0, 0);
    // The key name is asked from the binding code, so the check holds whatever name that key has.
    const std::string expected = std::string("Press ") +
                                 binding_key_name(&Main_player->settings.controls, CONTROL_FIRE_PRIMARY, nullptr) +
                                 " To Respawn";
    multi_dead_prompt_text(Main_player, text, sizeof text);
    EXPECT_EQ(text, expected);

    // The request restarts the same timer at 0, and from here it measures the fade. At 0.025 of
    // 0.05 seconds the alpha is 165 x 0.5 = 82.5, cut to 82.
    multi_request_respawn(Main_player);
    EXPECT_FLOAT_EQ(Main_player->respawn_time, 0.0f);
    step(0.025f);
    EXPECT_EQ(player_get_entity(Main_player), nullptr) << "still fading in";
    EXPECT_EQ(multi_flash_in_alpha(Main_player->respawn_time), 82);
    // At 0.055 seconds the fade is complete, so this step spawns the player and sets the timer
    // back to 0 for the flash out.
    step(0.03f);
    ASSERT_NE(player_get_entity(Main_player), nullptr) << "spawned once the fade reached 165";
    EXPECT_EQ(Main_player->respawn_flash, 1);
    EXPECT_FLOAT_EQ(Main_player->respawn_time, 0.0f);
    step(0.025f);
    EXPECT_EQ(multi_flash_out_alpha(Main_player->respawn_time), 41) << "(1 - 0.5)^2 x 165";
    // The flash out also lasts 0.05 seconds, so 0.055 ends it and clears respawn_flash.
    step(0.03f);
    EXPECT_EQ(Main_player->respawn_flash, 0);
}

TEST_F(MultiSpawn, TheOverlayAlphas)
{
    struct case_ {
        // The death overlay grows by 192 per second and stops at 192: 0.025 gives 4.8, cut to 4,
        // and 2.0 stays at the cap. The flash in climbs evenly to 165 over 0.05 seconds and holds,
        // while the flash out falls along a square to 0 in the same time.
        float timer;
        int32_t dead, in, out;
    } cases[] = {{0.0f, 0, 0, 165}, {0.025f, 4, 82, 41}, {0.05f, 9, 165, 0}, {0.5f, 96, 165, 0}, {2.0f, 192, 165, 0}};
    for (const case_& c : cases) {
        EXPECT_EQ(multi_death_overlay_alpha(c.timer), c.dead) << c.timer;
        EXPECT_EQ(multi_flash_in_alpha(c.timer), c.in) << c.timer;
        EXPECT_EQ(multi_flash_out_alpha(c.timer), c.out) << c.timer;
    }
}

}  // namespace
