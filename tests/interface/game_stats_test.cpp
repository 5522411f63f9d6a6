// The game statistics screen on the real keyboard and popups with a 2D layer that draws
// nothing: crediting and winners, the award table, the save flow with its LOST DATA prompt, the
// value clamps and the row highlights.
#include "audio_input/input_test_support.h"
#include "no_drawing.h"
#include "audio_input/menu_buttons.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "entities/bot.h"
#include "interface/popup.h"
#include "interface/save_location.h"
#include "interface/screens/game_stats.h"
#include "multiplayer/match_settings.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Builds a statistics block from pairs of member and value, so a test names just the counters it
// cares about and the others stay zero. Possession time has its own parameter because it is a
// float and the list holds pointers to int32_t members.
multi_stats block_of(std::initializer_list<std::pair<int32_t multi_stats::*, int32_t>> fields, float possession = 0)
{
    multi_stats s{};
    for (const auto& [field, value] : fields) s.*field = value;
    s.possession_time = possession;
    return s;
}

// The screen works on globals, so the fixture copies what the tests overwrite, gives each test a
// known start and puts the copies back afterwards. A test describes the match with match() and
// add_player() first and enters the screen last, since entering does the crediting.
class GameStats : public input_test::fixture {
protected:
    int32_t stack[GAMESTATE_MAX_DEPTH] = {};
    uint16_t params[GAMESTATE_COUNT] = {};
    int32_t depth = 0;
    float saved_frametime = 0;
    // Full copies rather than names alone, because crediting writes into mp_totals and the save
    // tests change the controller field.
    player_profile saved_slots[2];
    multi_settings_record saved_settings{};
    // Owned by the fixture: add_player() fills an entry and TearDown deletes it.
    player* players[2] = {};

    void SetUp() override
    {
        input_test::fixture::SetUp();
        gamestate_save(stack, params, &depth);
        saved_frametime = Frametime;
        // A fixed step makes frame counts mean time: 40 frames are 2 seconds and 20 frames are 1
        // second, whatever the speed of the machine.
        Frametime = 0.05f;
        Gr_screen_bodies = GR_SCREEN_BODIES_NONE;
        popup_reset();
        end_save();
        saved_slots[0] = Profile_slots[0];
        saved_slots[1] = Profile_slots[1];
        saved_settings = multi_settings;
        // An empty name counts as no named profile, so by default nobody is asked to save. A test
        // opts in by passing a name to add_player().
        for (player_profile& p : Profile_slots) p.name[0] = '\0';
        Multi_bots_in_play = 0;
    }
    // Popup and save operation end first, before the players and profiles they may concern go
    // away. The base fixture is torn down last, mirroring SetUp.
    void TearDown() override
    {
        popup_reset();
        end_save();
        for (player*& p : players)
            if (p) player_delete(p), p = nullptr;
        // Cleared after the deletions so that it cannot be left pointing at a deleted player.
        Main_player = nullptr;
        Multi_bots_in_play = 0;
        for (multi_bot_slot& b : multi_bot_slots) b.stats = {};
        multi_settings = saved_settings;
        Profile_slots[0] = saved_slots[0];
        Profile_slots[1] = saved_slots[1];
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
        Frametime = saved_frametime;
        // Tests that let the slide-out finish leave a state change pending. It is dropped before
        // the stack is restored, or it would carry over into the next test.
        gamestate_cancel_pending();
        gamestate_restore(stack, params, depth);
        input_test::fixture::TearDown();
    }
    // Brings the save location back to idle. It runs before and after each test and also inside
    // save_succeeds(), so it must be harmless when no save is running.
    static void end_save()
    {
        saveloc_reset();
        Saveloc.active = false;
    }
    // The running save-location operation reports success.
    static void save_succeeds()
    {
        ASSERT_TRUE(saveloc_busy());
        // The callback is copied out before the reset, so it is still at hand whatever the reset
        // does to Saveloc. It is called once the operation has ended, not while it still counts as
        // busy.
        const saveloc_callback done = Saveloc.on_success;
        end_save();
        ASSERT_NE(done, nullptr);
        done();
    }
    // Index i ties together the player, its Local_players entry and its profile slot, so players
    // have to be added in the order in which player_create() hands out entries. The check is
    // EXPECT because a fatal ASSERT needs a function returning void.
    player* add_player(int32_t i, const char* profile_name, int32_t team)
    {
        players[i] = player_create(true);
        player* p = players[i];
        EXPECT_EQ(Local_players[i], p);
        // The player points at the global slot itself, so totals and names can be checked through
        // Profile_slots.
        p->profile = &Profile_slots[i];
        std::snprintf(Profile_slots[i].name, sizeof Profile_slots[i].name, "%s", profile_name);
        p->settings.controls.controller = CTRL_KEYBOARD;
        p->team = team;
        p->match_stats = {};
        return p;
    }
    // Sets counts only. The bots' teams and statistics are written to multi_bot_slots by the test
    // itself.
    void match(int32_t type, int32_t local_players, int32_t bots)
    {
        multi_settings.game_type = type;
        multi_settings.num_players = local_players;
        Multi_bots_in_play = bots;
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) menu_game_stats_frame(0);
    }
    // Takes two frames, one with the key down and one with it up, so a second tap of the same key
    // starts from a released key and registers as a new press.
    void tap(SDL_Scancode sc)
    {
        keys({{sc, true}});
        menu_game_stats_frame(0);
        keys({{sc, false}});
        menu_game_stats_frame(0);
    }
    // Through the backdrop and the slide-in.
    void active()
    {
        // 40 frames of 0.05 are 2 seconds, enough to reach phase 2, where the screen takes input.
        // A failed ASSERT here leaves this helper, not the test that called it.
        menu_game_stats_enter(GS_LEAVE_GAME);
        frames(40);
        ASSERT_EQ(Game_stats.phase, 2);
    }
};

TEST_F(GameStats, ADrawnTeamMatchCountsTeamMatchesButNoWins)
{
    match(MP_GAME_TDM, 2, 1);
    player* red = add_player(0, "ALICE", TEAM_RED);
    player* blue = add_player(1, "", TEAM_BLUE);
    // The draw is between team sums: red has 4, and blue has 1 from its player plus 3 from its
    // bot.
    red->match_stats = block_of({{&multi_stats::score, 4}, {&multi_stats::kills, 4}, {&multi_stats::best_streak, 3}});
    blue->match_stats = block_of({{&multi_stats::score, 1}});
    multi_bot_slots[0].team = TEAM_BLUE;
    multi_bot_slots[0].stats = block_of({{&multi_stats::score, 3}});
    // Chosen so that adding and taking the maximum give different results: kills become 10 + 4 =
    // 14, while the best streak stays 7 against the new 3.
    Profile_slots[0].mp_totals = block_of({{&multi_stats::kills, 10}, {&multi_stats::best_streak, 7}});

    menu_game_stats_enter(GS_LEAVE_GAME);

    EXPECT_EQ(Game_stats.winner, -1);
    EXPECT_EQ(Game_stats.column_count, 3);
    for (const multi_stats* s : {&red->match_stats, &blue->match_stats, &multi_bot_slots[0].stats}) {
        EXPECT_EQ(s->team_matches, 1);
        EXPECT_EQ(s->team_matches_won, 0);
        EXPECT_EQ(s->matches, 0);
    }
    const multi_stats& totals = Profile_slots[0].mp_totals;
    EXPECT_EQ(totals.kills, 14);
    EXPECT_EQ(totals.best_streak, 7);
    EXPECT_EQ(totals.team_matches, 1);
    EXPECT_EQ(Profile_slots[1].mp_totals.team_matches, 0) << "an unnamed profile keeps no totals";
    // The player without a named profile is never asked.
    EXPECT_EQ(Game_stats.finish[0], GAME_STATS_SAVE_CHOSEN);
    EXPECT_EQ(Game_stats.finish[1], GAME_STATS_FINISHED);
}

TEST_F(GameStats, TheWinnerOfAFreeForAllMayBeABot)
{
    match(MP_GAME_DM, 1, 2);
    player* p = add_player(0, "", TEAM_RED);
    p->match_stats = block_of({{&multi_stats::score, 2}});
    multi_bot_slots[0].stats = block_of({{&multi_stats::score, 1}});
    multi_bot_slots[1].stats = block_of({{&multi_stats::score, 9}});
    menu_game_stats_enter(GS_LEAVE_GAME);
    // In a free-for-all the winner is a participant index with local players first: the player is
    // 0 and the bots are 1 and 2, so the score of 9 belongs to index 2.
    EXPECT_EQ(Game_stats.winner, 2);
    EXPECT_EQ(p->match_stats.matches, 1);
    EXPECT_EQ(p->match_stats.matches_won, 0);
    EXPECT_EQ(multi_bot_slots[0].stats.matches_won, 0);
    EXPECT_EQ(multi_bot_slots[1].stats.matches_won, 1);
    // A team match won by red.
    match(MP_GAME_TDM, 1, 1);
    // Assigning new blocks also zeroes the counters credited by the first match, so the wins
    // checked below come from the second entry alone.
    p->match_stats = block_of({{&multi_stats::score, 5}});
    multi_bot_slots[0].stats = block_of({{&multi_stats::score, 1}});
    multi_bot_slots[0].team = TEAM_BLUE;
    menu_game_stats_enter(GS_LEAVE_GAME);
    // In a team match the same field holds a team instead of a participant index.
    EXPECT_EQ(Game_stats.winner, TEAM_RED);
    EXPECT_EQ(p->match_stats.team_matches_won, 1);
    EXPECT_EQ(multi_bot_slots[0].stats.team_matches_won, 0);
}

TEST_F(GameStats, EveryParticipantIsCreditedButSixColumnsAreDrawn)
{
    // One player and six bots make seven participants, one more than the table has columns. Bot
    // slot 5 is the one without a column.
    match(MP_GAME_DM, 1, 6);
    add_player(0, "", TEAM_RED);
    multi_bot_slots[5].stats = {};
    menu_game_stats_enter(GS_LEAVE_GAME);
    EXPECT_EQ(Game_stats.column_count, GAME_STATS_COLUMNS);
    EXPECT_EQ(multi_bot_slots[5].stats.matches, 1) << "the seventh participant was not credited";
    frames(40);  // drawing all six columns stays inside the table
    EXPECT_EQ(Game_stats.phase, 2);
}

TEST_F(GameStats, TotalsAddCountersKeepTheBestStreakAndCopyTheCurrentOne)
{
    multi_stats totals = block_of({{&multi_stats::kills, 5}, {&multi_stats::best_streak, 6}, {&multi_stats::streak, 4},
                                   {&multi_stats::matches, 2}, {&multi_stats::accuracy_denominator, 10}},
                                  30.5f);
    const multi_stats block = block_of({{&multi_stats::kills, 3}, {&multi_stats::best_streak, 2}, {&multi_stats::streak, 1},
                                        {&multi_stats::matches, 1}, {&multi_stats::accuracy_denominator, 5},
                                        {&multi_stats::flag_drops, 2}},
                                       4.0f);
    menu_game_stats_add_totals(&block, &totals);
    EXPECT_EQ(totals.kills, 8);
    EXPECT_EQ(totals.best_streak, 6);
    EXPECT_EQ(totals.streak, 1);
    EXPECT_EQ(totals.matches, 3);
    EXPECT_EQ(totals.accuracy_denominator, 15);
    EXPECT_EQ(totals.flag_drops, 2);
    EXPECT_FLOAT_EQ(totals.possession_time, 34.5f);
    // The first addition would also pass if the best streak were never written. A block with 9
    // against the stored 6 shows that a longer streak replaces it.
    const multi_stats longer = block_of({{&multi_stats::best_streak, 9}});
    menu_game_stats_add_totals(&longer, &totals);
    EXPECT_EQ(totals.best_streak, 9);
}

TEST_F(GameStats, TheAwardByGameTypeWithTheBonusAndTheClamp)
{
    using m = multi_stats;
    // The deathmatch rows fit five points for six net kills, rounded down, where net kills are
    // kills less suicides and team kills: 8 - 1 - 1 = 6 gives 5. A win adds 5 before the cap of 30
    // applies, so 34 kills give 28, then 33, then 30. Results below zero come out as 0.
    const struct {
        const char* what;
        int32_t type;
        multi_stats block;
        // Matters in the team arena row, where the block's own score is 0 and the award of 10 has
        // to come from one kill and a team score of 4.
        int32_t team_score;
        int32_t award;
    } cases[] = {
        {"dm 6 net kills", MP_GAME_DM, block_of({{&m::kills, 8}, {&m::suicides, 1}, {&m::team_kills, 1}}), 0, 5},
        {"dm 40 net kills, 33 capped", MP_GAME_DM, block_of({{&m::kills, 40}}), 0, 30},
        {"dm no net kills", MP_GAME_DM, block_of({{&m::kills, 1}, {&m::suicides, 3}}), 0, 0},
        {"tdm 12", MP_GAME_TDM, block_of({{&m::kills, 12}}), 0, 10},
        {"ctf", MP_GAME_CTF,
         block_of({{&m::kills, 5}, {&m::captures, 2}, {&m::returns, 1}, {&m::carrier_kills, 1}, {&m::flag_steals, 1}}),
         0, 17},
        {"bagman", MP_GAME_BAGMAN, block_of({{&m::kills, 5}, {&m::bag_carrier_kills, 2}}, 125.5f), 0, 19},
        {"bag kills above net kills", MP_GAME_TEAM_BAGMAN, block_of({{&m::kills, 1}, {&m::bag_carrier_kills, 3}}), 0, 6},
        {"regime", MP_GAME_REGIME, block_of({}, 29.9f), 0, 2},
        {"arena", MP_GAME_ARENA, block_of({{&m::score, 3}, {&m::kills, 2}}), 0, 10},
        {"team arena", MP_GAME_TEAM_ARENA, block_of({{&m::kills, 1}}), 4, 10},
        {"unknown type", 8, block_of({{&m::kills, 30}}), 0, 0},
        {"won bonus", MP_GAME_DM, block_of({{&m::kills, 6}, {&m::matches_won, 1}}), 0, 10},
        {"team won bonus", MP_GAME_ARENA, block_of({{&m::team_matches_won, 1}}), 0, 5},
        {"lost match, no bonus", MP_GAME_DM, block_of({{&m::kills, 6}, {&m::matches, 1}}), 0, 5},
        {"bonus over the cap", MP_GAME_DM, block_of({{&m::kills, 34}, {&m::matches_won, 1}}), 0, 30},
        {"negative possession", MP_GAME_BAGMAN, block_of({}, -50.0f), 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menu_game_stats_match_award(&c.block, c.type, c.team_score), c.award) << c.what;
}

TEST_F(GameStats, AnAwardNeverGoesBeyondWhatTheTraitsCanAbsorb)
{
    multi_settings.game_type = MP_GAME_DM;
    const multi_stats ten = block_of({{&multi_stats::kills, 12}});  // 10 points
    bot_persona bot{};
    // All four traits stand at their maximum, so the capacity is 0 and no points can be added.
    bot.life = 150, bot.reaction = bot.accuracy = bot.damage_multiplier = 100;
    int32_t points = 0;
    menu_game_stats_award_points(&ten, &bot, &points, TEAM_RED);
    EXPECT_EQ(points, 0) << "a maxed bot gained points";
    multi_stats totals;
    // A bot keeps its totals as raw bytes in setup, so they are copied out instead of being read
    // through a cast pointer.
    std::memcpy(&totals, bot.setup, sizeof totals);
    EXPECT_EQ(totals.kills, 12) << "the bot's totals were not added";

    bot.damage_multiplier = 99;  // 20 left to absorb
    EXPECT_EQ(menu_game_stats_trait_capacity(&bot), 20);
    // 15 + 10 would be 25, so the result stops at the capacity of 20.
    points = 15;
    menu_game_stats_award_points(&ten, &bot, &points, TEAM_RED);
    EXPECT_EQ(points, 20);
    // The limit holds back new points but takes none away, so 25 stays 25 instead of dropping to
    // 20.
    points = 25;  // more than the capacity already: kept
    menu_game_stats_award_points(&ten, &bot, &points, TEAM_RED);
    EXPECT_EQ(points, 25);

    bot_persona fresh{};
    fresh.life = 50;
    // Life from 50 to 150 costs as much as another trait from 0 to 100, so the four traits
    // contribute 420 each. With 1680 to absorb, the 10 points below are added in full.
    EXPECT_EQ(menu_game_stats_trait_capacity(&fresh), 4 * 420);
    points = 100;
    menu_game_stats_award_points(&ten, &fresh, &points, TEAM_RED);
    EXPECT_EQ(points, 110);
}

TEST_F(GameStats, SavingSucceedsOrReturnsToTheChoice)
{
    match(MP_GAME_DM, 1, 0);
    add_player(0, "ALICE", TEAM_RED);
    // Differs from the player's keyboard on purpose, so both the temporary overwrite during a save
    // and the later restore can be seen.
    Profile_slots[0].settings.controls.controller = 3;
    active();
    tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(popup_query(POPUP_SAVE_STATS));
    EXPECT_EQ(Popup.focus, 0) << "OK is focused when accept opened it";
    EXPECT_EQ(Game_stats.saving_player, 0);

    // Called directly in place of choosing OK in the popup, which is why the test closes the popup
    // itself afterwards.
    menu_game_stats_save();
    EXPECT_TRUE(saveloc_busy());
    EXPECT_EQ(Profile_slots[0].settings.controls.controller, CTRL_KEYBOARD);
    EXPECT_EQ(Saveloc.controller, CTRL_KEYBOARD);
    EXPECT_STREQ(Saveloc.profile_name, "ALICE");
    popup_reset();
    // A failed save must undo everything: the player is back at the save choice, nothing is marked
    // saved and the profile has its own controller value again.
    saveloc_fail();
    EXPECT_EQ(Game_stats.finish[0], GAME_STATS_SAVE_CHOSEN);
    EXPECT_FALSE(Game_stats.saved[0]);
    EXPECT_EQ(Profile_slots[0].settings.controls.controller, 3) << "the controller field was not restored";

    tap(SDL_SCANCODE_ESCAPE);
    ASSERT_TRUE(popup_query(POPUP_SAVE_STATS));
    EXPECT_EQ(Popup.focus, 1) << "CANCEL is focused when back opened it";
    menu_game_stats_save();
    popup_reset();
    save_succeeds();
    EXPECT_TRUE(Game_stats.saved[0]);
    EXPECT_EQ(Profile_slots[0].settings.controls.controller, 3);
    // The check for everyone being finished is made after a further frame, which also switches the
    // buttons over from saving to leaving.
    frames(1);
    EXPECT_TRUE(Game_stats.all_finished);
    EXPECT_EQ(Game_stats.buttons[GAME_STATS_BUTTON_SAVE].disabled, 1);
    EXPECT_EQ(Game_stats.buttons[GAME_STATS_BUTTON_SETUP].disabled, 0);

    // Replay Level (menu button 2, Tab) then the slide-out acts.
    tap(SDL_SCANCODE_TAB);
    EXPECT_EQ(Game_stats.action, GAME_STATS_ACTION_REPLAY);
    EXPECT_EQ(Game_stats.phase, 3);
}

TEST_F(GameStats, LostDataNoReturnsUnsavedPlayersYesGoesOn)
{
    match(MP_GAME_DM, 1, 0);
    add_player(0, "ALICE", TEAM_RED);
    active();
    // Puts the player on the done choice directly, so that accept leads to the warning instead of
    // the save popup.
    Game_stats.finish[0] = GAME_STATS_DONE_CHOSEN;
    tap(SDL_SCANCODE_RETURN);
    ASSERT_TRUE(popup_query(POPUP_YES_NO));
    EXPECT_STREQ(Popup.title, "LOST DATA");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the text open.
    EXPECT_EQ(std::string(Popup.text).rfind("ALICE has not saved.", 0), 0u) << Popup.text;
    EXPECT_EQ(Popup.focus, 1) << "NO is focused";
    popup_reset();

    // No sends the unsaved player back to the save choice, so done is available again while replay
    // stays locked.
    menu_game_stats_lost_data_no();
    EXPECT_EQ(Game_stats.finish[0], GAME_STATS_SAVE_CHOSEN);
    EXPECT_FALSE(Game_stats.all_finished);
    EXPECT_EQ(Game_stats.buttons[GAME_STATS_BUTTON_DONE].disabled, 0);
    EXPECT_EQ(Game_stats.buttons[GAME_STATS_BUTTON_REPLAY].disabled, 1);

    menu_game_stats_lost_data_yes();
    frames(1);
    EXPECT_TRUE(Game_stats.all_finished);
    // With everyone finished, the same key now picks setup instead of raising the warning.
    tap(SDL_SCANCODE_RETURN);
    EXPECT_EQ(Game_stats.action, GAME_STATS_ACTION_SETUP);
    // One second lets the slide-out end. Only the resulting state request is checked, as it stays
    // pending here.
    frames(20);
    EXPECT_EQ(gamestate_pending(), GS_MULTI_SETTINGS);
}

TEST_F(GameStats, PlayersWithoutANamedProfileAreFinishedAtOnce)
{
    match(MP_GAME_DM, 1, 0);
    add_player(0, "", TEAM_RED);
    active();
    EXPECT_TRUE(Game_stats.all_finished);
    EXPECT_FALSE(popup_query(99)) << Popup.title << " / " << Popup.text;
    // With nobody left to ask, back leaves for the main menu at once, whereas an unsaved named
    // player would get the save popup.
    tap(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(Game_stats.action, GAME_STATS_ACTION_MAIN_MENU);
    frames(20);
    EXPECT_EQ(gamestate_pending(), GS_MAIN_MENU);
}

TEST_F(GameStats, ClampsAndTimes)
{
    const struct {
        // The upper limit is 9999 for both kinds. Only scores may be negative, down to -999, while
        // other counters stop at 0.
        int32_t value;
        bool score;
        int32_t shown;
    } clamps[] = {{12345, false, 9999}, {-3, false, 0}, {12345, true, 9999}, {-1500, true, -999}, {-20, true, -20}};
    for (const auto& c : clamps) EXPECT_EQ(menu_game_stats_clamp(c.value, c.score), c.shown) << c.value;
    const struct {
        // Fractions of a second are dropped: 125.5 becomes 125, shown as 2:05. Negative times and
        // times too large for an integer both show 0:00.
        float seconds;
        const char* text;
    } times[] = {{125.5f, "2:05"}, {65.0f, "1:05"}, {600.0f, "10:00"}, {-4.0f, "0:00"}, {1e30f, "0:00"}};
    for (const auto& t : times) {
        char out[16];
        menu_game_stats_time_text(t.seconds, out, sizeof out);
        EXPECT_STREQ(out, t.text) << t.seconds;
    }
}

TEST_F(GameStats, HighlightsByRow)
{
    // The columns are filled by hand without entering the screen, so the count has to match the
    // three entries written below.
    Game_stats.column_count = 3;
    // Two columns share the top value of 9 kills, and a tie does not count as beaten. For deaths
    // the lowest value leads, so 1 is unbeaten and 2 is beaten.
    const int32_t kills[3] = {5, 9, 9}, deaths[3] = {2, 1, 4};
    const float held[3] = {10.0f, 30.0f, 2.0f};
    for (int32_t i = 0; i < 3; ++i) {
        Game_stats.columns[i].stats = block_of({{&multi_stats::kills, kills[i]}, {&multi_stats::deaths, deaths[i]}}, held[i]);
    }
    const struct {
        int32_t row;
        float value;
        bool beaten;
    } cases[] = {{GAME_STATS_ROW_KILLS, 9, false}, {GAME_STATS_ROW_KILLS, 5, true},
                 {GAME_STATS_ROW_DEATHS, 1, false}, {GAME_STATS_ROW_DEATHS, 2, true},
                 {GAME_STATS_ROW_POSSESSION, 30, false}, {GAME_STATS_ROW_POSSESSION, 10, true}};
    for (const auto& c : cases)
        EXPECT_EQ(menu_game_stats_row_beaten(c.row, c.value), c.beaten) << "row " << c.row << " value " << c.value;
}

}  // namespace
