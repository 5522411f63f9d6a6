// Capture the flag on the small level with two flags on their bases: steal, capture, drop and
// return with their texts and announcer lines, the kill credit, the frame's carry and returns,
// the one-capture-left line, the warp and hide commands and the HUD pieces.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/console.h"
#include "gameplay/gameplay.h"
#include "multiplayer/ctf.h"
#include "multiplayer/game_rules.h"
#include "tests/multiplayer/rules_fixture.h"

namespace {

const vector3 RED_BASE = {-20.0f, 0.5f, 0.0f};
const vector3 BLUE_BASE = {20.0f, 0.5f, 0.0f};

struct CtfRules : rules_fixture {
    player* red = nullptr;
    player* blue = nullptr;

    void SetUp() override
    {
        rules_fixture::SetUp();
        Multi_game_type = MP_GAME_CTF;
        multi_settings.game_type = MP_GAME_CTF;
        item_init("#Items\n"
                  "$Class Name: \"powerup_FlagRed\"\n$HUD Msg Name: XSTR(-1, \"Red Flag\")\n$Count: 1\n$Respawn Time: 0\n"
                  "$Flags: ( )\n"
                  "$Class Name: \"powerup_FlagBlue\"\n$HUD Msg Name: XSTR(-1, \"Blue Flag\")\n$Count: 1\n$Respawn Time: 0\n"
                  "$Flags: ( )\n#End\n");
        red = local(TEAM_RED, {-5, 0.5f, 0}, "Ruby");
        blue = local(TEAM_BLUE, {5, 0.5f, 0}, "Cobalt");
        ctf_init();
        flags();
        Multi_time_left = 600.0f;
        Rules_lines.clear();
    }
    void flags()
    {
        matrix3 m;
        matrix_identity(&m);
        item_create(item_find_type("powerup_FlagRed"), "red", 1, OBJ_HANDLE_NONE, &RED_BASE, &m, -1, true, true);
        item_create(item_find_type("powerup_FlagBlue"), "blue", 1, OBJ_HANDLE_NONE, &BLUE_BASE, &m, -1, true, true);
        ctf_level_start();
    }
    static item_object* flag(int32_t team) { return item_from_handle(Ctf_flags[team].item); }
    // A touch in a frame of its own.
    static void touch(player* p, int32_t team)
    {
        Level_time += 0.01f;
        ctf_on_pickup(of(p), team);
    }
    // Frames of the game clock, unpaused.
    static void run(float seconds)
    {
        Frametime = 0.1f;
        for (int32_t i = 0; i < static_cast<int32_t>(seconds * 10.0f + 0.5f); ++i) ctf_frame(false);
    }
};

TEST_F(CtfRules, TheLevelStartFindsBothBases)
{
    for (int32_t t = 0; t < 2; ++t) {
        ASSERT_NE(flag(t), nullptr) << t;
        EXPECT_TRUE(ctf_flag_at_home(t));
        EXPECT_EQ(ctf_get_flag_carrier(t), nullptr);
    }
    vector3 base;
    ctf_get_flag_base_pos(&base, 1);
    EXPECT_FLOAT_EQ(base.x, BLUE_BASE.x);
    ctf_get_enemy_base_pos(&base, 1);
    EXPECT_FLOAT_EQ(base.x, RED_BASE.x);
    EXPECT_EQ(ctf_get_own_flag(0), Ctf_flags[0].item);
    EXPECT_EQ(ctf_get_enemy_flag(0), Ctf_flags[1].item);
    EXPECT_EQ(ctf_get_own_flag(2), -1);
}

TEST_F(CtfRules, StealingTellsTheOthersAndCallsTheFlagTaken)
{
    struct case_ {
        int32_t thief_team;
        const char* others_text;
        int32_t line;
    } cases[] = {{TEAM_RED, "Ruby has the blue flag!", 27}, {TEAM_BLUE, "Cobalt has the red flag!", 26}};
    for (const case_& c : cases) {
        ctf_level_start();
        hud_clear_all_queues();
        Rules_lines.clear();
        player* thief = c.thief_team == TEAM_RED ? red : blue;
        player* other = thief == red ? blue : red;
        const int32_t flag_team = 1 - c.thief_team;
        touch(thief, flag_team);
        EXPECT_EQ(ctf_get_flag_carrier(flag_team), of(thief));
        EXPECT_FALSE(ctf_flag_at_home(flag_team));
        EXPECT_TRUE(ctf_has_enemy_flag(of(thief)));
        EXPECT_EQ(thief->match_stats.flag_steals, 1);
        EXPECT_EQ(hud_last_message(other), c.others_text);
        EXPECT_EQ(hud_last_message(thief), "");
        EXPECT_EQ(Rules_lines, std::vector<int32_t>{c.line});
        // A carried flag is nobody else's to take.
        touch(other, flag_team);
        EXPECT_EQ(ctf_get_flag_carrier(flag_team), of(thief));
    }
}

TEST_F(CtfRules, ACaptureNeedsTheOwnFlagAtHome)
{
    touch(red, TEAM_BLUE);   // red has the blue flag
    touch(blue, TEAM_RED);   // blue has the red flag
    touch(red, TEAM_RED);    // red's base is empty: nothing
    EXPECT_EQ(ctf_red_captures(), 0);
    EXPECT_TRUE(ctf_has_enemy_flag(of(red)));

    ctf_on_kill(of(blue), of(red));  // blue drops the red flag
    EXPECT_TRUE(ctf_flag_dropped(TEAM_RED));
    hud_clear_all_queues();
    Rules_lines.clear();
    touch(red, TEAM_RED);  // a team mate's touch returns it, and is no capture
    EXPECT_TRUE(ctf_flag_at_home(TEAM_RED));
    EXPECT_EQ(ctf_red_captures(), 0);
    EXPECT_EQ(red->match_stats.returns, 1);
    EXPECT_EQ(hud_last_message(red), "You returned the red flag!");
    EXPECT_EQ(hud_last_message(blue), "Ruby returned the red flag!");
    EXPECT_EQ(Rules_lines, std::vector<int32_t>{1});

    hud_clear_all_queues();
    Rules_lines.clear();
    touch(red, TEAM_RED);  // now home: the capture
    EXPECT_EQ(ctf_red_captures(), 1);
    EXPECT_EQ(ctf_blue_captures(), 0);
    EXPECT_EQ(red->match_stats.captures, 1);
    EXPECT_EQ(hud_last_message(red), "You captured the blue flag!");
    EXPECT_EQ(hud_last_message(blue), "Ruby captured the blue flag!");
    EXPECT_EQ(Rules_lines, std::vector<int32_t>{2});
    for (int32_t t = 0; t < 2; ++t) {
        EXPECT_TRUE(ctf_flag_at_home(t));
        EXPECT_EQ(ctf_get_flag_carrier(t), nullptr);
        EXPECT_FLOAT_EQ(flag(t)->head.position.x, t == 0 ? RED_BASE.x : BLUE_BASE.x);
    }
}

TEST_F(CtfRules, TheCapturedFlagIsNotStolenAgainByTheContactOfItsCapture)
{
    touch(red, TEAM_BLUE);
    touch(red, TEAM_RED);
    ASSERT_EQ(ctf_red_captures(), 1);
    // The blue flag rode on red's back: its contact of that frame reaches the pickup after the
    // capture put it home.
    ctf_on_pickup(of(red), TEAM_BLUE);
    EXPECT_TRUE(ctf_flag_at_home(TEAM_BLUE));
    EXPECT_EQ(red->match_stats.flag_steals, 1);
    touch(red, TEAM_BLUE);  // a later touch steals as ever
    EXPECT_FALSE(ctf_flag_at_home(TEAM_BLUE));
}

TEST_F(CtfRules, BlueCapturesAndReturnsSpeakTheirOwnTexts)
{
    touch(blue, TEAM_RED);
    hud_clear_all_queues();
    Rules_lines.clear();
    touch(blue, TEAM_BLUE);
    EXPECT_EQ(ctf_blue_captures(), 1);
    EXPECT_EQ(hud_last_message(blue), "You captured the red flag!");
    EXPECT_EQ(hud_last_message(red), "Cobalt captured the red flag!");
    EXPECT_EQ(Rules_lines, std::vector<int32_t>{0});

    touch(red, TEAM_BLUE);
    ctf_on_kill(of(red), of(blue));
    hud_clear_all_queues();
    Rules_lines.clear();
    touch(blue, TEAM_BLUE);
    EXPECT_EQ(hud_last_message(blue), "You returned the blue flag!");
    EXPECT_EQ(hud_last_message(red), "Cobalt returned the blue flag!");
    EXPECT_EQ(Rules_lines, std::vector<int32_t>{3});
}

TEST_F(CtfRules, ADroppedFlagReturnsAfterThirtyUnpausedSecondsOrBelowTheFloor)
{
    touch(red, TEAM_BLUE);
    ctf_on_kill(of(red), of(blue));
    ASSERT_TRUE(ctf_flag_dropped(TEAM_BLUE));
    EXPECT_EQ(blue->match_stats.carrier_kills, 1);
    EXPECT_EQ(red->match_stats.flag_drops, 1);
    run(29.9f);
    EXPECT_TRUE(ctf_flag_dropped(TEAM_BLUE));
    gameplay_pause(0);
    run(5.0f);  // paused time does not count
    gameplay_unpause(true);
    EXPECT_TRUE(ctf_flag_dropped(TEAM_BLUE));
    Rules_lines.clear();
    run(0.2f);
    EXPECT_TRUE(ctf_flag_at_home(TEAM_BLUE));
    EXPECT_EQ(Rules_lines, std::vector<int32_t>{3});
    EXPECT_EQ(blue->match_stats.returns, 0);  // nobody returned it

    touch(blue, TEAM_RED);
    ctf_on_kill(of(blue), of(red));
    vector3 deep = {0, -60.5f, 0};
    obj_set_position(&flag(TEAM_RED)->head, &deep);
    run(0.1f);
    EXPECT_TRUE(ctf_flag_at_home(TEAM_RED));
    EXPECT_FLOAT_EQ(flag(TEAM_RED)->head.position.y, RED_BASE.y);
}

TEST_F(CtfRules, ACarriedFlagRidesOnItsCarrierTurnedForBlue)
{
    touch(red, TEAM_BLUE);
    touch(blue, TEAM_RED);
    run(0.1f);
    // The bodies have no "Back" tag: half the body's height above it, with its orientation.
    for (player* p : {red, blue}) {
        const item_object* f = flag(p == red ? TEAM_BLUE : TEAM_RED);
        const entity* e = of(p);
        EXPECT_NEAR(f->head.position.x, e->head.position.x, 1e-4f);
        EXPECT_NEAR(f->head.position.y, e->head.position.y + e->head.radius, 1e-4f);
    }
    // Red's flag keeps the carrier's forward; blue's is turned 135 degrees about up.
    const float red_dot = vector_dot(&flag(TEAM_RED)->head.orientation.forward, &of(blue)->head.orientation.forward);
    const float blue_dot = vector_dot(&flag(TEAM_BLUE)->head.orientation.forward, &of(red)->head.orientation.forward);
    EXPECT_NEAR(red_dot, 1.0f, 1e-4f);
    EXPECT_NEAR(blue_dot, std::cos(135.0f * 3.14159265f / 180.0f), 1e-3f);
}

TEST_F(CtfRules, ACarrierThatNoLongerResolvesDropsTheFlagWhereItIs)
{
    touch(red, TEAM_BLUE);
    run(0.1f);
    const vector3 at = flag(TEAM_BLUE)->head.position;
    Ctf_flags[TEAM_BLUE].carrier = 1000;  // a handle no object holds
    run(0.1f);
    EXPECT_TRUE(ctf_flag_dropped(TEAM_BLUE));
    EXPECT_NEAR(flag(TEAM_BLUE)->head.position.x, at.x, 1e-3f);
    run(31.0f);
    EXPECT_TRUE(ctf_flag_at_home(TEAM_BLUE));
}

TEST_F(CtfRules, KillsCreditDefendsTeamKillsAndCarrierKills)
{
    player* guard = local(TEAM_RED, {0, 0.5f, 0}, "Garnet");  // red's carrier of the blue flag
    touch(guard, TEAM_BLUE);
    struct case_ {
        vector3 killer_at, victim_at;
        bool defend;
    } cases[] = {
        {{4.9f, 0.5f, 0}, {30, 0.5f, 0}, true},   // carrier near the killer
        {{30, 0.5f, 0}, {0, 0.5f, 4.9f}, true},   // carrier near the victim
        {{5.1f, 0.5f, 0}, {0, 0.5f, 5.1f}, false},
    };
    for (const case_& c : cases) {
        obj_set_position(&of(red)->head, &c.killer_at);
        obj_set_position(&of(blue)->head, &c.victim_at);
        const int32_t defends = red->match_stats.defends, kills = red->match_stats.kills;
        ctf_on_kill(of(blue), of(red));
        EXPECT_EQ(red->match_stats.defends - defends, c.defend ? 1 : 0) << c.killer_at.x;
        EXPECT_EQ(red->match_stats.kills - kills, 1);
    }
    EXPECT_EQ(blue->match_stats.deaths, 3);
    EXPECT_EQ(red->match_stats.human_kills, 3);
    // The carrier earns none for his own kills.
    ctf_on_kill(of(blue), of(guard));
    EXPECT_EQ(guard->match_stats.defends, 0);
    EXPECT_EQ(guard->match_stats.kills, 1);
    // A team mate killing the carrier: a team kill and a carrier kill, the flag dropped.
    ctf_on_kill(of(guard), of(red));
    EXPECT_EQ(red->match_stats.team_kills, 1);
    EXPECT_EQ(red->match_stats.carrier_kills, 1);
    EXPECT_EQ(guard->match_stats.flag_drops, 1);
    EXPECT_TRUE(ctf_flag_dropped(TEAM_BLUE));
    // A carrier's suicide credits the carrier kill to himself.
    touch(blue, TEAM_RED);
    ctf_on_kill(of(blue), nullptr);
    EXPECT_EQ(blue->match_stats.suicides, 1);
    EXPECT_EQ(blue->match_stats.carrier_kills, 1);
    EXPECT_TRUE(ctf_flag_dropped(TEAM_RED));
    // Once the match is over nothing counts.
    Multi_match_over = 1;
    ctf_on_kill(of(red), of(blue));
    EXPECT_EQ(red->match_stats.deaths, 0);
}

TEST_F(CtfRules, OneCaptureLeftPlaysOnceAndOnlyWhenItActuallyPlayed)
{
    multi_settings.capture_limit = 5;
    Ctf_flags[0].captures = 4;
    Ctf_flags[1].captures = 4;
    run(0.1f);
    EXPECT_FALSE(line_played(17));  // both at 4: nobody is one ahead
    Ctf_flags[1].captures = 3;
    Multi_announcer[5].instance = 7;  // another line still talking: the wait skips it
    Rules_line_playing = true;
    run(0.1f);
    EXPECT_FALSE(line_played(17));
    EXPECT_EQ(Ctf_one_capture_left_announced, 0);
    Rules_line_playing = false;
    run(0.5f);
    EXPECT_EQ(std::count(Rules_lines.begin(), Rules_lines.end(), 17), 1);
    EXPECT_EQ(Ctf_one_capture_left_announced, 1);
    EXPECT_FALSE(ctf_game_over());
    Ctf_flags[0].captures = 5;
    EXPECT_TRUE(ctf_game_over());
}

TEST_F(CtfRules, TheGameEndsOnTheClockWhateverTheCaptures)
{
    multi_settings.capture_limit = 0;  // no capture limit: only the clock ends it
    Ctf_flags[0].captures = 12;
    Multi_time_left = 0.05f;
    EXPECT_FALSE(ctf_game_over());
    run(0.1f);
    EXPECT_TRUE(ctf_game_over());
}

TEST_F(CtfRules, WarpDropsTheFlagBeforeTheCameraAndHideToggles)
{
    camera_attach_player(Main_player);
    console_execute("warp_red_flag");
    vector3 eye;
    matrix3 view;
    player_get_view_camera(Main_player, &eye, &view);
    const vector3 at = flag(TEAM_RED)->head.position;
    EXPECT_NEAR(at.x, eye.x + 2.0f * view.forward.x, 1e-4f);
    EXPECT_NEAR(at.y, eye.y + 2.0f * view.forward.y, 1e-4f);
    EXPECT_NEAR(at.z, eye.z + 2.0f * view.forward.z, 1e-4f);
    EXPECT_TRUE(ctf_flag_dropped(TEAM_RED));
    EXPECT_FLOAT_EQ(Ctf_flags[TEAM_RED].return_timer, 0.0f);

    console_execute("hide_blue_flag");
    EXPECT_TRUE(obj_is_hidden(&flag(TEAM_BLUE)->head));
    console_execute("hide_blue_flag");
    EXPECT_FALSE(obj_is_hidden(&flag(TEAM_BLUE)->head));
}

TEST_F(CtfRules, FlagCommandsWithoutFlagsDoNothing)
{
    for (item_object* i = item_list_first(); i != nullptr; i = item_list_next(i)) obj_delete(&i->head);
    Ctf_flags[0].item = Ctf_flags[1].item = -1;
    for (const char* c : {"hide_red_flag", "hide_blue_flag", "warp_red_flag", "warp_blue_flag"}) console_execute(c);
    EXPECT_TRUE(ctf_flag_at_home(TEAM_RED));
    EXPECT_TRUE(ctf_flag_at_home(TEAM_BLUE));
}

TEST_F(CtfRules, TheHudShowsCountsAndTheCarrierText)
{
    auto texts = [](player* p, bool hide) {
        ctf_hud_piece pieces[CTF_HUD_MAX_PIECES];
        const int32_t n = ctf_hud_pieces(p, hide, pieces, CTF_HUD_MAX_PIECES);
        std::vector<std::string> out;
        for (int32_t i = 0; i < n; ++i)
            if (pieces[i].bitmap < 0 && !pieces[i].pixels) out.push_back(pieces[i].text);
        return out;
    };
    Ctf_flags[1].captures = 2;
    EXPECT_EQ(texts(red, false), (std::vector<std::string>{"0", "2"}));
    EXPECT_TRUE(texts(red, true).empty());
    touch(red, TEAM_BLUE);
    multi_settings.num_players = 2;
    EXPECT_EQ(texts(red, true), std::vector<std::string>{"You have the blue flag!"});
    red->weapon_strip_open = 1;  // two views: the strip hides the text
    EXPECT_TRUE(texts(red, true).empty());
    multi_settings.num_players = 1;  // one view: it shows, above the message line
    ctf_hud_piece pieces[CTF_HUD_MAX_PIECES];
    const int32_t n = ctf_hud_pieces(red, true, pieces, CTF_HUD_MAX_PIECES);
    ASSERT_GE(n, 1);
    EXPECT_STREQ(pieces[0].text, "You have the blue flag!");
    EXPECT_EQ(pieces[0].y, Hud_positions[47].y - 20);
    multi_settings.num_players = 2;
    touch(blue, TEAM_RED);
    EXPECT_EQ(texts(blue, true), std::vector<std::string>{"You have the red flag!"});
}

}  // namespace
