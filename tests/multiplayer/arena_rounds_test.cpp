// Arena rounds on the small level with local players and bot slots as combatants: places and
// round wins, suicides, team wipe-outs, the intermission and FIGHT on the test clock, game over,
// the clean-up between rounds, observers and the HUD texts.
#include <string>

#include "entities/entity_class.h"
#include "multiplayer/arena.h"
#include "multiplayer/game_rules.h"
#include "multiplayer/multi.h"
#include "objects/corpse.h"
#include "player_weapons/projectile.h"
#include "tests/multiplayer/rules_fixture.h"

namespace {

// Plays arena rounds by hand on a test clock. Combatants are added first, then start() sets up the
// match and runs the frame that opens round one. Deaths are reported through arena_on_kill(),
// which gives out places and counts kills; the next arena_frame() judges the round, so deaths
// reported between two frames count as simultaneous. advance() moves the clock without running a
// frame, and the tests read the results from the shared Arena state, the player and bot slots and
// Rules_lines.
struct ArenaRounds : rules_fixture {
    void SetUp() override
    {
        rules_fixture::SetUp();
        arena(MP_GAME_ARENA);
    }
    // Sets the running game type and the one in the settings together, so the two agree. The 7
    // rounds are read in two ways: arena is won at 7 round wins, team arena at 4, the majority of
    // 7.
    static void arena(int32_t type)
    {
        Multi_game_type = type;
        multi_settings.game_type = type;
        multi_settings.num_rounds = 7;
    }
    // The match as the level start leaves it, then the first frame that starts round one.
    static void start()
    {
        arena_level_start();
        // Drops whatever the level start announced, so Rules_lines holds just the lines of the
        // first frame.
        Rules_lines.clear();
        arena_frame(false);
    }
    // Round over: the intermission runs out and the next round starts.
    static void next_round()
    {
        // The clock alone changes nothing; the frame after it notices that the intermission is
        // over.
        advance(ARENA_INTERMISSION_MS);
        arena_frame(false);
    }
    // Covers local players only. Bots carry their own observer flag in their slot.
    static bool observer(const player* p) { return (p->flags & MULTI_PLAYER_ARENA_OBSERVER) != 0; }
};

TEST_F(ArenaRounds, TheFirstFrameStartsRoundOneWithFight)
{
    local(TEAM_RED, {0, 0.5f, 0}, "Ada");
    bot(TEAM_BLUE, {5, 0.5f, 0}, "Bo");
    start();
    EXPECT_EQ(Rules_lines, std::vector<int32_t>{35});
    EXPECT_FALSE(arena_in_intermission());
    EXPECT_EQ(Arena.place_counter, 2);
    EXPECT_EQ(Arena.alive, 2);
    arena_hud_texts t;
    arena_hud_text(&t);
    EXPECT_STREQ(t.fight, "FIGHT!");
    EXPECT_FALSE(t.band);
    advance(ARENA_FIGHT_MS);
    arena_hud_text(&t);
    EXPECT_STREQ(t.fight, "");
    // Bots set up but not in play hold no place: the round is counted over who plays.
    multi_settings.num_bots = 4;
    start();
    EXPECT_EQ(Arena.place_counter, 2);
}

TEST_F(ArenaRounds, TheLastTwoKillingEachOtherShareThePlaceAndBothWin)
{
    player* a = local(TEAM_RED, {0, 0.5f, 0}, "Ada");
    const int32_t b = bot(TEAM_BLUE, {5, 0.5f, 0}, "Bo");
    const int32_t c = bot(TEAM_BLUE, {9, 0.5f, 0}, "Cy");
    start();
    arena_on_kill(of(a), of_bot(b));
    // With three combatants the first to die gets place 3. The counter drops to 2 in the frame
    // that follows, not at the kill itself.
    EXPECT_EQ(Arena.places[0], 3);
    EXPECT_TRUE(observer(a));
    arena_frame(false);
    EXPECT_EQ(Arena.place_counter, 2);
    EXPECT_FALSE(arena_in_intermission());
    Rules_lines.clear();
    // Both kills come before the next frame, so the counter still reads 2 for each victim. Nobody
    // is left with place 1, and the two who share the best place each get the round win.
    arena_on_kill(of_bot(b), of_bot(c));
    arena_on_kill(of_bot(c), of_bot(b));
    EXPECT_EQ(Arena.places[1], 2);
    EXPECT_EQ(Arena.places[2], 2);
    EXPECT_NE(multi_bot_slots[b].flags & MULTI_BOT_ARENA_OBSERVER, 0u);
    arena_frame(false);
    EXPECT_EQ(Arena.round_wins[0], 0);
    EXPECT_EQ(Arena.round_wins[1], 1);
    EXPECT_EQ(Arena.round_wins[2], 1);
    EXPECT_EQ(multi_bot_slots[b].stats.score, 1);  // arena's score is the round wins
    // Ada and Cy. The kill of Cy counts even though Bo dies in the same frame.
    EXPECT_EQ(multi_bot_slots[b].stats.kills, 2);
    EXPECT_TRUE(arena_in_intermission());
    EXPECT_EQ(Rules_lines, std::vector<int32_t>{34});
}

TEST_F(ArenaRounds, ASuicideTakesAPlaceOneWorse)
{
    player* a = local(TEAM_RED, {0, 0.5f, 0}, "Ada");
    const int32_t b = bot(TEAM_BLUE, {5, 0.5f, 0}, "Bo");
    const int32_t c = bot(TEAM_BLUE, {9, 0.5f, 0}, "Cy");
    start();
    arena_on_kill(of(a), nullptr);       // Ada's own death
    arena_on_kill(of_bot(b), of_bot(c));  // at the same moment
    // A suicide takes the counter plus one, 3 + 1 = 4, while Bo, killed by another in the same
    // frame, gets the plain 3. Without the extra step the two would tie.
    EXPECT_EQ(Arena.places[0], 4);
    EXPECT_EQ(Arena.places[1], 3);
    EXPECT_EQ(a->match_stats.suicides, 1);
    arena_frame(false);
    // Cy stands alone with place 1.
    EXPECT_EQ(Arena.round_wins[2], 1);
    EXPECT_EQ(Arena.round_wins[0] + Arena.round_wins[1], 0);
    multi_record_match_stats(true);
    advance(1);  // on the frame the round ends the count reads 6 (5000 ms / 1000 + 1)
    arena_hud_texts t;
    arena_hud_text(&t);
    EXPECT_TRUE(t.band);
    EXPECT_EQ(t.band_lines, 3);
    // After 1 ms there are 4999 left, and 4999 / 1000 + 1 = 5 in whole numbers.
    EXPECT_STREQ(t.next_round, "Next round begins in 5 seconds");
    EXPECT_STREQ(t.above, "Cy WINS ROUND");
    EXPECT_STREQ(t.below, "Cy leads(first to 7)");
    // Now 4100 ms have passed and 900 are left, which gives 0 + 1 = 1.
    advance(4099);
    arena_hud_text(&t);
    EXPECT_STREQ(t.next_round, "Next round begins in 1 seconds");
}

// When both teams are wiped out in the same frame, the one with fewer suicides wins the round, and
// equal counts give both a win. With {0, 1} blue has one suicide and red none, so red alone wins.
TEST_F(ArenaRounds, TeamArenaWipedOutOnBothSidesGoesToFewerSuicides)
{
    struct case_ {
        int red_suicides, blue_suicides;
        int red_wins, blue_wins;
    } cases[] = {{0, 1, 1, 0}, {1, 0, 0, 1}, {1, 1, 1, 1}, {0, 0, 1, 1}};
    arena(MP_GAME_TEAM_ARENA);
    player* r1 = local(TEAM_RED, {0, 0.5f, 0}, "Ada");
    player* r2 = local(TEAM_RED, {2, 0.5f, 0}, "Ann");
    const int32_t b1 = bot(TEAM_BLUE, {5, 0.5f, 0}, "Bo");
    const int32_t b2 = bot(TEAM_BLUE, {7, 0.5f, 0}, "Bea");
    for (const case_& c : cases) {
        // Starting afresh clears the team wins and revives all four, so the expected wins of each
        // case are totals and not increments.
        start();
        ASSERT_EQ(Arena.red_alive, 2);
        ASSERT_EQ(Arena.blue_alive, 2);
        // Each side loses one by its own hand or by the enemy, then the rest fall together.
        arena_on_kill(of(r1), c.red_suicides ? nullptr : of_bot(b1));
        arena_on_kill(of_bot(b1), c.blue_suicides ? nullptr : of(r2));
        // The last red and the last blue kill each other with no frame in between; a frame here
        // would end the round with one side still standing.
        arena_on_kill(of(r2), of_bot(b2));
        arena_on_kill(of_bot(b2), of(r2));
        arena_frame(false);
        EXPECT_EQ(Multi_team_round_wins[0], c.red_wins) << c.red_suicides << c.blue_suicides;
        EXPECT_EQ(Multi_team_round_wins[1], c.blue_wins) << c.red_suicides << c.blue_suicides;
        EXPECT_TRUE(arena_in_intermission());
    }
}

TEST_F(ArenaRounds, TeamArenaTextsAndATeamKill)
{
    arena(MP_GAME_TEAM_ARENA);
    player* r1 = local(TEAM_RED, {0, 0.5f, 0}, "Ada");
    player* r2 = local(TEAM_RED, {2, 0.5f, 0}, "Ann");
    const int32_t b1 = bot(TEAM_BLUE, {5, 0.5f, 0}, "Bo");
    start();
    // The victim comes first, the killer second. A kill within the team counts as a team kill and
    // leaves the ordinary kills at 0.
    arena_on_kill(of(r2), of(r1));
    EXPECT_EQ(r1->match_stats.team_kills, 1);
    EXPECT_EQ(r1->match_stats.kills, 0);
    // Blue has no one left while Ada still lives, so red takes the round without any comparison of
    // suicides.
    arena_on_kill(of_bot(b1), of(r1));
    arena_frame(false);
    EXPECT_EQ(Multi_team_round_wins[0], 1);
    arena_hud_texts t;
    arena_hud_text(&t);
    EXPECT_EQ(t.band_lines, 2);
    EXPECT_STREQ(t.below, "Red team leads 1-0 (best of 7)");
    EXPECT_STREQ(t.above, "");
    // Written straight into the counters: the text is made from them on each call, with the
    // leader's number first, so blue's 3 against red's 1 reads 3-1.
    Multi_team_round_wins[1] = 3;
    arena_hud_text(&t);
    EXPECT_STREQ(t.below, "Blue team leads 3-1 (best of 7)");
    Multi_team_round_wins[0] = 3;
    arena_hud_text(&t);
    EXPECT_STREQ(t.below, "Match is tied 3-3 (best of 7)");
}

TEST_F(ArenaRounds, KillsInTheIntermissionAndOfNonCombatantsChangeNothing)
{
    player* a = local(TEAM_RED, {0, 0.5f, 0}, "Ada");
    const int32_t b = bot(TEAM_BLUE, {5, 0.5f, 0}, "Bo");
    const int32_t c = bot(TEAM_BLUE, {9, 0.5f, 0}, "Cy");
    start();
    // A body that belongs to no player or bot slot. Its death must not lower the number alive or
    // give Ada a kill.
    entity* stranger = body({20, 0.5f, 0});
    arena_on_kill(stranger, of(a));
    EXPECT_EQ(Arena.alive, 3);
    EXPECT_EQ(a->match_stats.kills, 0);
    arena_on_kill(of_bot(b), of(a));
    arena_on_kill(of_bot(c), of(a));
    arena_frame(false);
    ASSERT_TRUE(arena_in_intermission());
    // Taken once the round is decided, so the suicide reported next has to leave both the counts
    // and the survivor's state as they are.
    const multi_stats before = a->match_stats;
    const int32_t alive = Arena.alive;
    arena_on_kill(of(a), nullptr);
    EXPECT_EQ(a->match_stats.deaths, before.deaths);
    EXPECT_EQ(a->match_stats.suicides, before.suicides);
    EXPECT_EQ(Arena.alive, alive);
    EXPECT_FALSE(observer(a));
}

TEST_F(ArenaRounds, TheIntermissionLastsFiveSecondsThenTheNextRoundStarts)
{
    player* a = local(TEAM_RED, {0, 0.5f, 0}, "Ada");
    const int32_t b = bot(TEAM_BLUE, {5, 0.5f, 0}, "Bo");
    start();
    arena_on_kill(of_bot(b), of(a));
    arena_frame(false);
    Rules_lines.clear();
    // Stops 100 ms short to show that the round does not start early; the next advance reaches the
    // full length exactly.
    advance(ARENA_INTERMISSION_MS - 100);
    arena_frame(false);
    EXPECT_TRUE(arena_in_intermission());
    EXPECT_TRUE(Rules_lines.empty());
    advance(100);
    arena_frame(false);
    EXPECT_FALSE(arena_in_intermission());
    EXPECT_EQ(Rules_lines, std::vector<int32_t>{35});
    EXPECT_EQ(multi_bot_slots[b].flags & MULTI_BOT_ARENA_OBSERVER, 0u);
    EXPECT_EQ(Arena.alive, 2);
    // Places are set back to 1 at a round start, so Bo's place from the lost round does not carry
    // over.
    EXPECT_EQ(Arena.places[1], 1);
    // No clock in arena: time left stays, and the game-over test ignores it.
    Multi_time_left = -5.0f;
    arena_frame(false);
    EXPECT_FLOAT_EQ(Multi_time_left, -5.0f);
    EXPECT_FALSE(arena_game_over());
}

TEST_F(ArenaRounds, ArenaEndsAtSevenWinsTeamArenaAtFourOfSeven)
{
    local(TEAM_RED, {0, 0.5f, 0}, "Ada");
    start();
    Arena.round_wins[0] = 6;
    EXPECT_FALSE(arena_game_over());
    Arena.round_wins[0] = 7;
    EXPECT_TRUE(arena_game_over());
    arena(MP_GAME_TEAM_ARENA);
    // 3 to 3 is six rounds played and still open; the fourth win decides, as the other team can no
    // longer catch up.
    Multi_team_round_wins[0] = 3;
    Multi_team_round_wins[1] = 3;
    EXPECT_FALSE(arena_game_over());
    Multi_team_round_wins[1] = 4;
    EXPECT_TRUE(arena_game_over());
    // Once the match is over the intermission holds and no round starts.
    Multi_match_over = 1;
    EXPECT_TRUE(arena_in_intermission());
    Rules_lines.clear();
    // Lets the whole intermission pass. No FIGHT line may follow, since the match is over.
    next_round();
    EXPECT_TRUE(Rules_lines.empty());
}

TEST_F(ArenaRounds, ARoundStartCleansTheLevelAndShowsItsItemsAgain)
{
    item_init("#Items\n$Class Name: \"inven_HealthKit\"\n$HUD Msg Name: XSTR(-1, \"Kit\")\n$Count: 1\n"
              "$Respawn Time: 20\n$Flags: ( )\n#End\n");
    player* a = local(TEAM_RED, {0, 0.5f, 0}, "Ada");
    const int32_t b = bot(TEAM_BLUE, {5, 0.5f, 0}, "Bo");
    matrix3 m;
    matrix_identity(&m);
    const vector3 at = {3, 0.2f, 3};
    // The placed item has a respawn time of 20000 ms and the dropped one has -1. At the round
    // change the first is shown again and the second is deleted.
    item_object* placed = item_create(0, "kit", 1, OBJ_HANDLE_NONE, &at, &m, 20000, true, true);
    item_object* dropped = item_create(0, "drop", 1, OBJ_HANDLE_NONE, &at, &m, -1, false, true);
    ASSERT_NE(placed, nullptr);
    ASSERT_NE(dropped, nullptr);
    // Hidden and with its timer running, the item looks as it does after a pickup. The new round
    // has to undo both and not wait for the 20 seconds.
    obj_hide(&placed->head);
    timestamp_set(placed->respawn_timer, 20000);
    entity_class cls{};
    entity* fallen = body({8, 0.5f, 8});
    fallen->cls = &cls;
    fallen->class_index = -1;
    corpse_object* corpse = corpse_create(fallen, &fallen->head.position, &fallen->head.orientation, true, false);
    proj_init();
    projectile* shot = proj_create(PROJ_WEAPON, room, OBJ_HANDLE_NONE, &at, &m);
    ASSERT_NE(corpse, nullptr);
    ASSERT_NE(shot, nullptr);
    start();
    // Held from round one, so the check after next_round() looks at the old body whatever entity
    // the player has by then.
    entity* old = of(a);
    EXPECT_EQ(old->head.flags & OF_DELETED, 0u);  // the first round keeps the level-start bodies
    arena_on_kill(of_bot(b), of(a));
    arena_frame(false);
    next_round();
    EXPECT_NE(old->head.flags & OF_DELETED, 0u);
    EXPECT_NE(dropped->head.flags & OF_DELETED, 0u);
    EXPECT_EQ(placed->head.flags & OF_DELETED, 0u);
    EXPECT_FALSE(obj_is_hidden(&placed->head));
    EXPECT_FALSE(timestamp_valid(placed->respawn_timer));
    EXPECT_NE(corpse->head.flags & OF_DELETED, 0u);
    EXPECT_NE(shot->head.flags & OF_DELETED, 0u);
}

TEST_F(ArenaRounds, AnObserversEntityStillRunsItsFrameOnlyInArena)
{
    player* a = local(TEAM_RED, {0, 0.5f, 0}, "Ada");
    bot(TEAM_BLUE, {5, 0.5f, 0}, "Bo");
    start();
    EXPECT_FALSE(entity_arena_shown(of(a)));
    arena_on_kill(of(a), nullptr);
    EXPECT_TRUE(observer(a));
    EXPECT_TRUE(entity_arena_shown(of(a)));
    // The observer flag stays set while the game type changes, so the result turns on the type
    // alone.
    Multi_game_type = MP_GAME_DM;
    EXPECT_FALSE(entity_arena_shown(of(a)));
    EXPECT_FALSE(arena_in_intermission());  // no rounds outside arena
}

}  // namespace
