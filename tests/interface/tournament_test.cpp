// tournament.tbl and the tournament screen's start: the reader's limits and Start filling the
// match settings for the event's deathmatch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/game_state.h"
#include "core/table_parser.h"
#include "gameplay/level.h"
#include "multiplayer/match_settings.h"
#include "interface/tournament.h"
#include "tools/kit/frontend_tables_writer.h"

namespace {

// Feeds event tables to the tournament reader and checks what lands in the globals
// Tournament_events and Tournament_event_count, then starts an event and checks multi_settings,
// the pending match and the next game state. A test builds events with event(), and read() turns
// them into table text and runs the reader over a parser of its own. Starting an event works on
// whatever the last read left in those globals, so a test reads its table before it enters or
// starts. The fatal cases run inside death tests, whose child process dies in place of the test.
void read(const std::vector<kit_tournament_event>& events)
{
    const std::string text = kit_tournament_table_text(events);
    parse_state p;
    parse_init(&p);
    parse_open_copy(&p, text.c_str());
    menu_tournament_load_table(&p);
    parse_close(&p);
    parse_destroy(&p);
}

kit_tournament_event event(const char* name)
{
    kit_tournament_event e;
    e.name = name;
    e.file = "arena.zql";
    return e;
}

// Starting an event leaves a pending match and a pending game state behind in globals, so both are
// cleared before and after each test.
struct Tournament : testing::Test {
    void SetUp() override
    {
        Multi_start_pending = 0;
        gamestate_cancel_pending();
    }
    void TearDown() override
    {
        Multi_start_pending = 0;
        gamestate_cancel_pending();
    }
};

TEST_F(Tournament, ReadsUpToFifteenEvents)
{
    std::vector<kit_tournament_event> events(15, event("Round"));
    // Only the last entry differs from the rest, so finding its values at index 14 shows that the
    // fifteenth slot itself was filled.
    events[14].name = "Final";
    events[14].instagib = true;
    events[14].reloads = false;
    events[14].score_limit = 25;
    events[14].time_limit = 0;
    read(events);
    ASSERT_EQ(Tournament_event_count, 15);
    const tournament_event& last = Tournament_events[14];
    EXPECT_STREQ(last.name, "Final");
    EXPECT_STREQ(last.level_file, "arena.zql");
    EXPECT_TRUE(last.instagib);
    EXPECT_FALSE(last.reloads);
    EXPECT_EQ(last.score_limit, 25);
    EXPECT_EQ(last.opponent_count, 0);

    // An empty table brings the count from 15 back to 0: a read replaces the earlier events and
    // does not add to them.
    read({});
    EXPECT_EQ(Tournament_event_count, 0);
}

TEST_F(Tournament, LimitsAndUnknownBotsAreFatal)
{
    std::vector<kit_tournament_event> events(16, event("Round"));
    EXPECT_DEATH(read(events), "tournament.tbl: too many events \\(max 15\\)");
    kit_tournament_event crowd = event("Crowd");
    crowd.bots = std::vector<std::string>(7, "someone");
    // No bot persona is loaded, so the first line already names none.
    EXPECT_DEATH(read({crowd}), "tournament.tbl: event \"Crowd\" names no bot persona \"someone\"");
    kit_tournament_event broken = event("Broken");
    std::string text = kit_tournament_table_text({broken});
    // The label "$Reloads:" is nine characters long; its value stays in the text, so the reader
    // meets the value where it expects the label.
    text.erase(text.find("$Reloads:"), 9);
    parse_state p;
    parse_init(&p);
    parse_open_copy(&p, text.c_str());
    EXPECT_DEATH(menu_tournament_load_table(&p), "Expected \"\\$Reloads:\"");
    // The load died in the child process only, so the parser here is still open and has to be
    // released.
    parse_close(&p);
    parse_destroy(&p);
}

TEST_F(Tournament, StartFillsTheSettingsAndStartsADeathmatch)
{
    kit_tournament_event e = event("Opener");
    e.unlimited_ammo = true;
    e.no_powerups = true;
    e.score_limit = 12;
    e.time_limit = 7;
    read({e});
    Tournament_player = {0, "Tournament Player", 0, 0};
    // A game type other than deathmatch is set on purpose, so that Multi_game_type being 0 below
    // shows the start does not take it from the settings.
    multi_settings.game_type = 3;
    menu_tournament_enter(0);
    EXPECT_EQ(Tournament_selection, 1);
    menu_tournament_start_event();
    EXPECT_EQ(multi_settings.num_players, 1);
    EXPECT_EQ(multi_settings.tournament, 1);
    EXPECT_EQ(multi_settings.unlimited_ammo, 1);
    EXPECT_EQ(multi_settings.no_powerups, 1);
    EXPECT_EQ(multi_settings.instagib, 0);
    EXPECT_EQ(multi_settings.score_limit, 12);
    // The event's one score limit fills both the score limit and the kill limit.
    EXPECT_EQ(multi_settings.kill_limit, 12);
    EXPECT_EQ(multi_settings.time_limit, 7);
    EXPECT_EQ(multi_settings.num_bots, 0);
    // The match starts as deathmatch on the event's level, whatever the settings name.
    EXPECT_EQ(Multi_start_pending, 1);
    EXPECT_EQ(Multi_game_type, 0);
    EXPECT_STREQ(Next_level_name, "arena.zql");
    EXPECT_EQ(gamestate_pending(), GS_LEVEL_LOAD);
    // The fixture does not reset this flag, so the test clears it itself.
    multi_settings.tournament = 0;
}

TEST_F(Tournament, StartDoesNothingWithoutEvents)
{
    read({});
    menu_tournament_start_event();
    EXPECT_EQ(Multi_start_pending, 0);
    EXPECT_EQ(gamestate_pending(), 0);
}

}  // namespace
