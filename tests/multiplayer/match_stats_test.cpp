// Match statistics: the score formula, killing streaks, standings and team totals, the
// scoreboard's fades on the game clock, its footer lines, the score corner, and text fitting
// in a real font.
#include "core/localize.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "graphics/bitmap_test_support.h"
#include "graphics/gr_screen.h"
#include "hud_font_fixture.h"
#include "interface/no_drawing.h"
#include "multiplayer/announcer.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/multi.h"
#include "player_weapons/player.h"
#include "tools/kit/font_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Up to four local players and the bot slots, with the announcer on a silent service.
class MatchStats : public ::testing::Test {
protected:
    // Backing storage for the tests' local players. Local_players is pointed at these slots, and
    // googletest builds a new fixture for each test, so a test starts from zeroed records.
    player players[MAX_LOCAL_PLAYERS]{};
    // The pointers and the announcer's sound service found at set-up, so that TearDown can put
    // them back.
    player* kept[MAX_LOCAL_PLAYERS]{};
    multi_announcer_sound_calls kept_sound{};
    // Static because the sound service takes plain function pointers, which cannot carry a fixture
    // pointer. It therefore outlives a single test, and SetUp has to clear it.
    static inline std::vector<int32_t> lines;
    // Takes the place of the service's play call. SetUp gives announcer line n the handle n, so
    // what gets recorded here reads directly as a line number.
    static int32_t record_play(int32_t handle, int32_t, float, float)
    {
        lines.push_back(handle);
        return -1;  // forgotten at once: the next waiting line plays
    }

    void SetUp() override
    {
        // The slots are emptied, not just saved: a test sees a player only after add_player has
        // put one there.
        for (int32_t i = 0; i < MAX_LOCAL_PLAYERS; ++i) {
            kept[i] = Local_players[i];
            Local_players[i] = nullptr;
            players[i].local_index = i;
        }
        multi_settings_defaults();
        // Both counts go to zero after the defaults are loaded, because add_player and add_bot use
        // them as the next free index.
        multi_settings.num_players = 0;
        multi_settings.num_bots = 0;
        Multi_bots_in_play = 0;
        for (multi_bot_slot& b : multi_bot_slots) b = {};
        Multi_team_round_wins[0] = Multi_team_round_wins[1] = 0;
        Multi_no_score_limit = 0;
        Multi_time_left = 0;
        Multi_game_type = 0;
        kept_sound = Multi_announcer_sound;
        // The third function reports that nothing is playing, and the play call returns -1, so one
        // announcement cannot hold back the next.
        Multi_announcer_sound = {record_play, [](int32_t) {}, [](int32_t) { return false; }};
        for (int32_t line = 0; line < MULTI_ANNOUNCER_LINES; ++line) Multi_announcer[line] = {line, -1, 0};
        lines.clear();
        Gr_screen_bodies = GR_SCREEN_BODIES_NONE;
        // Fades and announcements are measured on these clocks, so a time left over from an
        // earlier test must not leak in.
        timestamp_reset_clocks();
    }
    // Only the player pointers and the sound service return to their saved values. The match
    // settings go back to their defaults, whatever they held before the test.
    void TearDown() override
    {
        for (int32_t i = 0; i < MAX_LOCAL_PLAYERS; ++i) Local_players[i] = kept[i];
        Multi_announcer_sound = kept_sound;
        Multi_bots_in_play = 0;
        multi_settings_defaults();
        Gr_screen_bodies = GR_SCREEN_BODIES_DEFAULT;
    }
    // Fills the next local slot and publishes it in Local_players. There is no bounds check, so a
    // test may call this at most MAX_LOCAL_PLAYERS times. The order of calls decides the index,
    // which the standings tests rely on.
    player* add_player(const char* name, int32_t team, int32_t score, int32_t kills = 0, int32_t deaths = 0)
    {
        const int32_t i = multi_settings.num_players++;
        player* p = &players[i];
        std::snprintf(p->name, sizeof p->name, "%s", name);
        p->team = team;
        p->match_stats = {};
        p->match_stats.score = score;
        p->match_stats.kills = kills;
        p->match_stats.deaths = deaths;
        Local_players[i] = p;
        return p;
    }
    // The bot counterpart of add_player. It keeps num_bots equal to Multi_bots_in_play, so that
    // the settings and the running match agree on the number of bots. The stats it does not set
    // stay zero from SetUp.
    multi_bot_slot* add_bot(const char* name, int32_t team, int32_t score, int32_t kills = 0, int32_t deaths = 0)
    {
        multi_bot_slot* b = &multi_bot_slots[Multi_bots_in_play++];
        multi_settings.num_bots = Multi_bots_in_play;
        std::snprintf(b->persona.name, sizeof b->persona.name, "%s", name);
        b->team = team;
        b->stats.score = score;
        b->stats.kills = kills;
        b->stats.deaths = deaths;
        return b;
    }
    // Joins the names of the recorded standings with spaces. It reads the last snapshot, so
    // multi_record_match_stats must run first or the result is stale.
    static std::string order()
    {
        std::string out;
        for (int32_t i = 0; i < multi_standings.count; ++i)
            out += (i ? " " : "") + std::string(multi_standings.entries[i].name);
        return out;
    }
    static std::string footer()
    {
        char text[160];
        multi_scoreboard_footer(text, sizeof text);
        return text;
    }
};

TEST_F(MatchStats, TheScoreFormula)
{
    // Each case applies one kind of event to an empty record and names the score that must follow.
    // The possession pair fixes the rounding: 3.9 s gives 1 and 4.0 s gives 2, which fits one
    // point per full two seconds, with the fraction dropped.
    struct score_case {
        const char* what;
        void (*apply)(multi_stats*);
        int32_t score;
    } cases[] = {
        {"a capture is worth 20", [](multi_stats* s) { multi_stats_add_capture(s); }, 20},
        {"a return and a carrier kill 2 each",
         [](multi_stats* s) { multi_stats_add_return(s), multi_stats_add_carrier_kill(s); }, 4},
        {"a suicide costs 1", [](multi_stats* s) { multi_stats_add_suicide(s); }, -1},
        {"a team kill costs 1", [](multi_stats* s) { multi_stats_add_team_kill(s); }, -1},
        {"3.9 s of possession give 1", [](multi_stats* s) { multi_stats_add_possession(s, 3.9f); }, 1},
        {"4.0 s of possession give 2", [](multi_stats* s) { multi_stats_add_possession(s, 4.0f); }, 2},
        {"deaths count nothing", [](multi_stats* s) { multi_stats_add_death(s); }, 0},
        {"a human kill counts as its kill only", [](multi_stats* s) { multi_stats_add_human_kill(s, nullptr); }, 1},
        {"defends and bag-carrier kills count 1",
         [](multi_stats* s) { multi_stats_add_defend(s), multi_stats_add_bag_carrier_kill(s); }, 2},
        {"flag drops count nothing", [](multi_stats* s) { multi_stats_add_flag_drop(s); }, 0},
    };
    for (const score_case& c : cases) {
        multi_stats s{};
        // A wrong score is planted beforehand. The formula has to overwrite it from the counters;
        // if it added to the old value, a capture would read 97 instead of 20.
        s.score = 77;
        c.apply(&s);
        multi_player_score(&s);
        EXPECT_EQ(s.score, c.score) << c.what;
    }
    multi_settings.game_type = MP_GAME_ARENA;
    // One round win and one kill give 1 here, not 2: in arena the kill leaves the score alone.
    multi_stats s{};
    multi_stats_add_round_win(&s);
    multi_stats_add_kill(&s, nullptr);
    multi_player_score(&s);
    EXPECT_EQ(s.score, 1) << "arena keeps its round wins";
}

TEST_F(MatchStats, StreaksAreAnnouncedAtFourEightAndTwentyOnly)
{
    player* p = add_player("me", 0, 0);
    multi_stats& s = p->match_stats;
    std::vector<int32_t> announced_at;
    // The loop runs one past 20 to show that the streak at 21 is silent again. Comparing the size
    // of the list before and after each kill tells which kill spoke.
    for (int32_t kill = 1; kill <= 21; ++kill) {
        const size_t before = lines.size();
        multi_stats_add_kill(&s, p);
        if (lines.size() != before) announced_at.push_back(kill);
    }
    EXPECT_EQ(announced_at, (std::vector<int32_t>{4, 8, 20}));
    // One line per threshold: 31 for four kills, 32 for eight, 33 for twenty.
    EXPECT_EQ(lines, (std::vector<int32_t>{31, 32, 33}));
    // Each of the three announcements also left one message on the player's HUD.
    EXPECT_EQ(p->hud_messages.count, 3);
    EXPECT_EQ(s.best_streak, 21);
    // A death ends the running streak but leaves the best one, which is a record of the whole
    // match.
    multi_stats_add_death(&s);
    EXPECT_EQ(s.streak, 0);
    EXPECT_EQ(s.best_streak, 21);
    // The streak climbs from 0 to 4 again and so meets the first threshold, but there is no player
    // to tell. The best streak stays 21, since 4 does not beat it.
    for (int32_t kill = 0; kill < 4; ++kill) multi_stats_add_kill(&s, nullptr);
    EXPECT_EQ(lines.size(), 3u) << "a bot's streak is not announced";
    EXPECT_EQ(s.best_streak, 21);
}

TEST_F(MatchStats, KillCreditByKillerAndVictim)
{
    player* p = add_player("me", 0, 0);
    // The last argument says whether the victim was human. Both calls add a kill, and the first
    // adds a human kill as well.
    multi_stats_credit_kill(&p->match_stats, p, true);
    multi_stats_credit_kill(&p->match_stats, p, false);
    EXPECT_EQ(p->match_stats.kills, 2);
    EXPECT_EQ(p->match_stats.human_kills, 1);
    multi_stats_credit_kill(nullptr, nullptr, true);  // a killer without a record scores nothing
    // The look-up goes by entity handle: 44 belongs to the bot, 45 to the player, and 46 to
    // nobody, which gives null.
    entity e{};
    e.head.handle = 44;
    multi_bot_slot* b = add_bot("bot", 1, 0);
    b->entity_handle = 44;
    EXPECT_EQ(multi_stats_of_entity(&e), &b->stats);
    p->entity_handle = 45;
    e.head.handle = 45;
    EXPECT_EQ(multi_stats_of_entity(&e), &p->match_stats);
    e.head.handle = 46;
    EXPECT_EQ(multi_stats_of_entity(&e), nullptr);
}

TEST_F(MatchStats, StandingsOrderAndTies)
{
    // Arguments after the name are team, score, kills and deaths. Four of the five share score 5,
    // so kills and deaths must decide: echo leads them with 4 kills despite 9 deaths, and alpha is
    // last with one death more than bravo and delta.
    add_player("alpha", 0, 5, 3, 2);
    add_player("bravo", 1, 5, 3, 1);
    add_bot("charlie", 0, 7, 0, 0);
    add_bot("delta", 1, 5, 3, 1);
    add_bot("echo", 0, 5, 4, 9);
    multi_record_match_stats(false);
    EXPECT_EQ(order(), "alpha bravo charlie delta echo") << "unsorted: players first, then bots";
    multi_record_match_stats(true);
    // Score, then kills, then fewer deaths; bravo and delta are fully equal and keep their order.
    EXPECT_EQ(order(), "charlie echo bravo delta alpha");
    // The combatant number survives sorting. Charlie was the third one added, so its entry still
    // says 2 after moving to the top.
    EXPECT_EQ(multi_standings.entries[0].combatant, 2);
    // Places count from 0, so bravo in third place gives 2.
    EXPECT_EQ(multi_standing_of_player(&players[1]), 2);
    EXPECT_EQ(multi_standing_of_player(&players[0]), 4);
    // A null player gives 0, the same value as first place. A caller that must tell them apart has
    // to check for null itself.
    EXPECT_EQ(multi_standing_of_player(nullptr), 0);
    EXPECT_EQ(multi_leading_score(), 7);
    EXPECT_EQ(multi_stats_score_of(&players[0]), 5);
    EXPECT_EQ(multi_stats_score_of(nullptr), 0);
    // Team 0 red, any other blue.
    EXPECT_EQ(multi_standings.team_totals[0], 17);
    // Blue is bravo 5 plus delta 5; red is alpha 5, charlie 7 and echo 5, which makes 17.
    EXPECT_EQ(multi_standings.team_totals[1], 10);
}

TEST_F(MatchStats, StandingNamesAccuracyAndTeamArena)
{
    // Fourteen characters, of which the standings entry shows the first ten.
    player* p = add_player("fourteen_chars", 2, 0);
    // 9 / 4 would be 2.25, and the standings cap accuracy at 1.
    p->match_stats.accuracy_numerator = 9;
    p->match_stats.accuracy_denominator = 4;
    // Hits over a denominator of zero must give 0, not a division by zero.
    add_bot("b", 1, 3)->stats.accuracy_numerator = 5;
    Multi_team_round_wins[0] = 4;
    Multi_team_round_wins[1] = 6;
    multi_record_match_stats(false);
    EXPECT_STREQ(multi_standings.entries[0].name, "fourteen_c");
    EXPECT_EQ(multi_standings.entries[0].accuracy, 1.0f);
    EXPECT_EQ(multi_standings.entries[1].accuracy, 0.0f);
    EXPECT_EQ(multi_standings.team_totals[1], 3) << "team 2 counts as blue";
    // In team arena the totals are the round wins, 4 and 6, instead of the summed scores. The
    // leading score is still taken from the single combatants, hence 3.
    multi_settings.game_type = MP_GAME_TEAM_ARENA;
    multi_record_match_stats(false);
    EXPECT_EQ(multi_standings.team_totals[0], 4);
    EXPECT_EQ(multi_standings.team_totals[1], 6);
    EXPECT_EQ(multi_leading_score(), 3);
    // The standings are not recorded again after this, yet the result changes: the leading score
    // is worked out from the live players and bots. With nobody left it is the floor value -10000,
    // so callers must not take it for a real score.
    Local_players[0] = nullptr;
    Multi_bots_in_play = 0;
    EXPECT_EQ(multi_leading_score(), -10000);
}

TEST_F(MatchStats, CombatantsStopAtSix)
{
    // Eight combatants compete for six entries. Players are taken before bots, so b3 and b4 fall
    // out, and equal scores keep the rest in the order they were added.
    for (const char* name : {"p1", "p2", "p3", "p4"}) add_player(name, 0, 1);
    for (const char* name : {"b1", "b2", "b3", "b4"}) add_bot(name, 0, 1);
    multi_record_match_stats(true);
    EXPECT_EQ(multi_standings.count, 6);
    EXPECT_EQ(order(), "p1 p2 p3 p4 b1 b2");
}

TEST_F(MatchStats, TheScoreboardFadesOnTheGameClock)
{
    player* p = add_player("me", 0, 0);
    // TearDown does not reset this flag, so the test clears it again at its end.
    Multiplayer_active = 1;
    multi_press_scoreboard(p);
    ASSERT_TRUE(p->flags & PF_PLAYER_SCOREBOARD);
    // One frame per row: the clock advances, the key is held or not, then the board is updated.
    // Times are relative to the row before.
    struct step {
        bool held;
        int32_t advance_ms;
        float alpha;  // -1: not drawn
        bool shown;
    } timeline[] = {
        {true, 0, 0.0f, true},     // the 200 ms fade-in starts
        {true, 100, 0.5f, true},
        {true, 150, 1.0f, true},   // past the fade-in: full while held
        {true, 1000, 1.0f, true},
        {false, 50, 0.75f, true},  // released: 200 ms fade-out from the last held frame
        {false, 100, 0.25f, true},
        {false, 50, -1.0f, false}, // run out: hidden, nothing drawn
        {false, 10, -1.0f, false},
    };
    for (const step& s : timeline) {
        timestamp_advance_clocks(s.advance_ms, s.advance_ms);
        // The hold has to be repeated in each frame, because the update clears the held flag after
        // using it.
        if (s.held) multi_hold_scoreboard(p);
        multi_update_scoreboard(p);
        // The fade-out counts from the last held frame: 50 ms later 1 - 50 / 200 = 0.75, 150 ms
        // later 0.25, and at 200 ms the board is hidden.
        EXPECT_NEAR(Multi_scoreboard_last_alpha, s.alpha, 0.011f) << "after " << s.advance_ms;
        EXPECT_EQ((p->flags & PF_PLAYER_SCOREBOARD) != 0, s.shown);
        EXPECT_FALSE(p->flags & PF_PLAYER_SCOREBOARD_HELD) << "the update clears the held flag";
    }
    // A second press while shown does not restart the fade-in.
    multi_press_scoreboard(p);
    multi_hold_scoreboard(p);
    // 300 ms is past the 200 ms fade-in, so the board is at full strength when the second press
    // comes.
    timestamp_advance_clocks(300, 300);
    // The clock does not move between this press and the update. Had the press restarted the
    // fade-in, alpha would be 0 instead of 1.
    multi_press_scoreboard(p);
    multi_hold_scoreboard(p);
    multi_update_scoreboard(p);
    EXPECT_EQ(Multi_scoreboard_last_alpha, 1.0f);
    Multiplayer_active = 0;
}

TEST_F(MatchStats, FooterLines)
{
    // The type goes to the settings and the running value to Multi_game_type. They are separate
    // globals, so each case sets both.
    struct footer_case {
        const char* what;
        int32_t type, running;
        float time_left;
        bool no_limit;
        const char* expected;
    } cases[] = {
        {"seconds below ten are padded", MP_GAME_BAGMAN, 3, 65.0f, false, "Time Left: 1:05"},
        {"ten seconds and up are not", MP_GAME_BAGMAN, 3, 610.0f, false, "Time Left: 10:10"},
        {"negative seconds show 0", MP_GAME_CTF, 2, -3.0f, false, "Time Left: 0:00"},
        {"deathmatch counts the kills left", MP_GAME_DM, 0, 125.0f, false, "Time Left: 2:05 Kills Left: 21"},
        {"no limit", MP_GAME_DM, 0, 60.0f, true, "Time Left: 1:00 Kills Left: Unlimited"},
        {"team deathmatch takes the higher team sum", MP_GAME_TDM, 1, 60.0f, false, "Time Left: 1:00 Kills Left: 18"},
        {"arena", MP_GAME_ARENA, 6, 0.0f, false, "Min rounds left: -2"},
        {"team arena", MP_GAME_TEAM_ARENA, 7, 0.0f, false, "Blue: 6 Red: 4 Best of 7"},
    };
    // Kills are left at zero, so the kills-left figure comes from the scores. The best single
    // score is 9, and 30 - 9 = 21; both teams sum to 12 (9 + 3 and 5 + 7), and 30 - 12 = 18.
    add_player("a", 0, 9);
    add_player("b", 1, 5);
    add_bot("c", 1, 7);
    add_bot("d", 0, 3);
    Multi_team_round_wins[0] = 4;
    Multi_team_round_wins[1] = 6;
    for (const footer_case& c : cases) {
        multi_settings.game_type = c.type;
        Multi_game_type = c.running;
        Multi_time_left = c.time_left;
        Multi_no_score_limit = c.no_limit;
        // The footer uses the team totals of the snapshot, and these depend on the game type, so
        // the standings are recorded again for each case.
        multi_record_match_stats(true);
        EXPECT_EQ(footer(), c.expected) << c.what;
    }
    // Never below 0.
    multi_settings.game_type = Multi_game_type = MP_GAME_DM;
    // The leader already has 9, so 5 - 9 = -4 is shown as 0. The arena line above has no such
    // floor and may read -2.
    multi_settings.kill_limit = 5;
    Multi_time_left = 60.0f;
    EXPECT_EQ(footer(), "Time Left: 1:00 Kills Left: 0");
}

// One entry of the string table, read as the table reader reads it.
void table_string(int32_t id, const std::string& english)
{
    // The text is pasted between the quotes without escaping, so it must not contain a quote
    // itself. The string lives to the end of the function, past the closing of the parser that
    // reads it.
    const std::string text = "#" + std::to_string(id) + " En: \"" + english + "\" Gr: \"\" Fr: \"\"\n";
    parse_state p;
    parse_init(&p);
    parse_open_memory(&p, text.c_str());
    lang_read_string_entry(&p);
    parse_close(&p);
    parse_destroy(&p);
}

// A string table's format is used only when it converts the same arguments as the built-in.
TEST_F(MatchStats, ALocalisedFormatMustConvertTheSameArguments)
{
    // The built-in takes two ints. Widths, flags and %% leave that unchanged and are accepted.
    // Another type, a third conversion, a * that takes an extra int, a long or a lone % at the end
    // would make printf read arguments that were not passed that way, so the built-in is used.
    struct format_case {
        const char* table;
        const char* used;
    } cases[] = {
        {"Zeit: %d:%d", "Zeit: %d:%d"},
        {"%% Zeit %2d:%-3d", "%% Zeit %2d:%-3d"},
        {"Zeit: %s", "Time Left: %d:%d"},
        {"Zeit: %d:%d:%d", "Time Left: %d:%d"},
        {"Zeit: %*d:%d", "Time Left: %d:%d"},
        {"Zeit: %d:%ld", "Time Left: %d:%d"},
        {"Zeit: %d:%", "Time Left: %d:%d"},
    };
    for (const format_case& c : cases) {
        table_string(MULTI_TEXT_TIME_LEFT, c.table);
        EXPECT_STREQ(multi_text_format(MULTI_TEXT_TIME_LEFT, "Time Left: %d:%d"), c.used) << c.table;
    }
    // 75 s split into 1 and 15. This shows that the footer really goes through the string table
    // and not just the helper.
    Multi_time_left = 75.0f;
    table_string(MULTI_TEXT_TIME_LEFT, "Noch %d:%d");
    multi_settings.game_type = MP_GAME_BAGMAN;
    EXPECT_EQ(footer(), "Noch 1:15");
    // TearDown leaves the string table alone, so without this the replaced format would show up in
    // later footer tests.
    lang_reset();
}

TEST_F(MatchStats, TeamCornerTotals)
{
    player* red = add_player("a", 0, 4, 2);
    player* blue = add_player("b", 1, 6, 1);
    add_bot("c", 0, 2, 9);
    add_bot("d", 1, 5000, 0);
    multi_settings.game_type = MP_GAME_TDM;
    int32_t own, other;
    bool first;
    // Red has 4 + 2 = 6. Blue has 6 + 5000 = 5006, which the corner shows as 999.
    multi_team_score_of(red, &own, &other, &first);
    EXPECT_EQ(own, 6);
    EXPECT_EQ(other, 999) << "clamped";
    EXPECT_FALSE(first);
    // Slot 1 is the second bot added, d on team 1. Blue now has 6 + 0, level with red, and the
    // local players' kills break the tie: 2 for red against 1 for blue.
    multi_bot_slots[1].stats.score = 0;
    multi_team_score_of(blue, &own, &other, &first);
    EXPECT_EQ(own, 6);
    EXPECT_EQ(other, 6);
    EXPECT_FALSE(first) << "equal totals: fewer local kills is second";
    multi_team_score_of(red, &own, &other, &first);
    EXPECT_TRUE(first);
    // Team arena compares round wins instead. Red's are still 0 from SetUp.
    multi_settings.game_type = MP_GAME_TEAM_ARENA;
    Multi_team_round_wins[1] = 3;
    multi_team_score_of(blue, &own, &other, &first);
    EXPECT_EQ(own, 3);
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(first);
}

// Fitting in a rasterised font.
class MatchTextFit : public hud_font_fixture {};

TEST_F(MatchTextFit, TheLongestPrefixThatFits)
{
    char text[32] = "Somebody Long";
    const int32_t full = width(text);
    multi_fit_text(text, font, full);
    EXPECT_STREQ(text, "Somebody Long");
    // One unit too narrow costs exactly the last character. The text is cut in place, so the calls
    // that follow work on what is left of it.
    multi_fit_text(text, font, full - 1);
    EXPECT_STREQ(text, "Somebody Lon");
    const int32_t four = width("Some");
    multi_fit_text(text, font, four);
    EXPECT_STREQ(text, "Some");
    multi_fit_text(text, font, 0);
    EXPECT_STREQ(text, "") << "nothing fits: the empty text";
    std::strcpy(text, "again");
    // A negative width behaves like zero: it empties the text and must not keep the loop running.
    multi_fit_text(text, font, -40);
    EXPECT_STREQ(text, "");
}

TEST_F(MatchTextFit, ANameFitsWhatTheFormatLeaves)
{
    const char* format = "%s has the flag";
    // The width taken by everything except the name, so the name may use whatever exceeds it.
    const int32_t rest = width(" has the flag");
    char name[32] = "Somebody";
    multi_fit_name_in_message(name, font, format, rest + width("Some"));
    EXPECT_STREQ(name, "Some");
    std::strcpy(name, "Somebody");
    // The room for the name is now -5, so even an empty name does not make the message fit. The
    // cutting must stop once the name is empty.
    multi_fit_name_in_message(name, font, format, rest - 5);
    EXPECT_STREQ(name, "") << "a format wider than the width leaves no name, and ends";
}

}  // namespace
