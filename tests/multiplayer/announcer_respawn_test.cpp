// The announcer's play rule on a sound service the test controls, and the respawn points with
// the spawn choice over a ring of test entities and a fixed random pick.
#include "audio_input/game_sound.h"
#include "entities/entity.h"
#include "multiplayer/announcer.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "multiplayer/respawn_points.h"
#include "core/stream_reader.h"
#include "tools/kit/level_compiler.h"
#include "tools/kit/level_writer.h"
#include "tools/kit/level_objects_writer.h"
#include "world/level_objects.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A sound service whose instances play until the test stops them.
struct fake_sound {
    static inline std::set<int32_t> playing;
    static inline std::vector<int32_t> played_handles;
    // Not reset between tests, so an instance number is never handed out twice and a stale one
    // cannot match a newer sound.
    static inline int32_t next_instance = 100;
    // Returns the same number it puts into the playing set: the first call inserts 100, returns
    // 100 and leaves 101 for the next.
    static int32_t play(int32_t handle, int32_t, float, float)
    {
        played_handles.push_back(handle);
        playing.insert(next_instance);
        return next_instance++;
    }
    static void stop(int32_t instance) { playing.erase(instance); }
    static bool is_playing(int32_t instance) { return playing.count(instance) != 0; }
};

// Swaps the announcer's sound calls for the fake ones during each test and puts the real ones back
// afterwards. The fake's sets are static and outlive a test, so SetUp empties them.
class Announcer : public ::testing::Test {
protected:
    multi_announcer_sound_calls kept_calls{};
    void SetUp() override
    {
        kept_calls = Multi_announcer_sound;
        Multi_announcer_sound = {fake_sound::play, fake_sound::stop, fake_sound::is_playing};
        fake_sound::playing.clear();
        fake_sound::played_handles.clear();
        // Registered lines get handle 1000 + line, as the load would give them one each.
        for (int32_t line = 0; line < MULTI_ANNOUNCER_LINES; ++line)
            Multi_announcer[line] = {multi_announcer_file(line) ? 1000 + line : -1, -1, 0};
    }
    void TearDown() override { Multi_announcer_sound = kept_calls; }
};

TEST_F(Announcer, FortyLinesHaveFilesAndTheRestNone)
{
    int32_t registered = 0;
    for (int32_t line = 0; line < MULTI_ANNOUNCER_LINES; ++line) registered += multi_announcer_file(line) ? 1 : 0;
    EXPECT_EQ(registered, 40);
    struct file_case {
        int32_t line;
        const char* file;
    } cases[] = {{0, "MP_PA_01.wav"},  {19, "MP_PA_20.wav"},   {20, nullptr},          {25, nullptr},
                 {26, "MP_PA_26.wav"}, {33, "MP_PA_33.wav"},   {34, "MP_PA_07a.wav"},  {35, "fight.wav"},
                 {36, "MP_PA_CD10.wav"}, {45, "MP_PA_CD01.wav"}, {46, nullptr},        {-1, nullptr}};
    for (const file_case& c : cases) {
        const char* f = multi_announcer_file(c.line);
        // A null name is turned into "-" first, because a std::string must not be built from a
        // null pointer.
        EXPECT_EQ(std::string(f ? f : "-"), std::string(c.file ? c.file : "-")) << c.line;
    }
}

// The second argument of multi_announce stops whatever plays, the third gives way to it. The
// return value tells whether the line was started.
TEST_F(Announcer, WaitSkipsWhileALinePlaysAndStopCutsEveryLine)
{
    EXPECT_TRUE(multi_announce(31, false, true));
    EXPECT_TRUE(multi_announcer_playing(31));
    EXPECT_FALSE(multi_announce(32, false, true)) << "the first streak line still plays";
    EXPECT_EQ(fake_sound::played_handles.size(), 1u);
    // A countdown line cuts it off.
    EXPECT_TRUE(multi_announce(40, true, false));
    EXPECT_FALSE(multi_announcer_playing(31));
    EXPECT_TRUE(multi_announcer_playing(40));
    // Emptying the set stands for sounds that ran to their end: the announcer gets no call and has
    // to find out through is_playing.
    fake_sound::playing.clear();
    // Once nothing plays the waiting line starts, and the finished instances are forgotten.
    EXPECT_TRUE(multi_announce(32, false, true));
    EXPECT_EQ(Multi_announcer[40].instance, -1);
    EXPECT_EQ(Multi_announcer[32].played, 1);
    EXPECT_EQ(fake_sound::played_handles.back(), 1032);
}

// Stopping covers the requested line as well. Its old instance ends and a fresh one takes its
// place, so the two instance numbers must differ.
TEST_F(Announcer, StopOnThePlayingLineRestartsIt)
{
    ASSERT_TRUE(multi_announce(13, true, false));
    const int32_t first = Multi_announcer[13].instance;
    ASSERT_TRUE(multi_announce(13, true, false));
    EXPECT_FALSE(fake_sound::is_playing(first));
    EXPECT_NE(Multi_announcer[13].instance, first);
    EXPECT_TRUE(multi_announcer_playing(13));
}

TEST_F(Announcer, LinesWithoutASoundPlayNothing)
{
    // Lines in the unregistered gaps are mixed with numbers below and beyond the list, which must
    // be refused without reading outside the array.
    for (int32_t line : {-1, 20, 23, 25, 46, 1000}) {
        EXPECT_FALSE(multi_announce(line, true, false)) << line;
        EXPECT_FALSE(multi_announcer_playing(line)) << line;
    }
    EXPECT_TRUE(fake_sound::played_handles.empty());
    EXPECT_EQ(multi_announcer_sound(20), -1);
    EXPECT_EQ(multi_announcer_sound(36), 1036);
    EXPECT_EQ(multi_announcer_sound(46), -1);
    // Without a sound service every handle stays unset, and no line plays.
    ASSERT_FALSE(snd_is_started());
    // Loading replaces the handles of 1000 + line that SetUp gave out. The assertion before it
    // matters, since with a running sound service the load could find real sounds.
    multi_load_announcer();
    for (int32_t line = 0; line < MULTI_ANNOUNCER_LINES; ++line) EXPECT_EQ(multi_announcer_sound(line), -1) << line;
    EXPECT_FALSE(multi_announce(4, true, false));
    EXPECT_TRUE(fake_sound::played_handles.empty());
}

// Respawn points.
class RespawnPoints : public ::testing::Test {
protected:
    // Owns the entities, while the ring only links them. The ring has to be reset before these are
    // destroyed, or it would still lead to freed memory.
    std::vector<std::unique_ptr<entity>> entities;
    static inline int32_t pick = 0;
    // Static because Multi_spawn_rand is a plain function pointer. It hands the spawn choice
    // whatever number the test left in pick.
    static int fixed_rand() { return pick; }
    int (*kept_rand)() = nullptr;

    void SetUp() override
    {
        entity_ring_reset();
        multi_reset_respawn_points();
        kept_rand = Multi_spawn_rand;
        Multi_spawn_rand = fixed_rand;
        pick = 0;
        Multi_game_type = MP_GAME_DM;
    }
    void TearDown() override
    {
        entity_ring_reset();
        multi_reset_respawn_points();
        Multi_spawn_rand = kept_rand;
        Multi_game_type = 0;
    }
    entity* add_entity(vector3 at)
    {
        entities.push_back(std::make_unique<entity>());
        entity* e = entities.back().get();
        e->head.position = at;
        entity_ring_append(e);
        return e;
    }
    // A failed ASSERT_EQ returns from this helper only, so the calling test goes on with fewer
    // points.
    static void add_point(const char* name, float x, bool red, bool blue, bool bots)
    {
        const vector3 at = {x, 0, 0};
        matrix3 facing = {{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}};
        facing.right.z = x;  // tells the points' orientations apart
        ASSERT_EQ(multi_add_respawn_point(name, 0, &at, &facing, red, blue, bots), 0);
    }
    // Returns the x of the chosen point, which identifies it because the points differ in x alone.
    // It also checks that the orientation belongs to that same point, through the x stored in
    // right.z.
    static float spawn_x(int32_t team, bool bot, int32_t* result = nullptr)
    {
        vector3 at;
        matrix3 facing;
        const int32_t r = multi_find_spawn_point(team, &at, &facing, bot);
        if (result) *result = r;
        EXPECT_EQ(facing.right.z, at.x) << "the orientation comes with its point";
        return at.x;
    }
};

// The name is cut to 15 characters, the list is filled to its 32 entries, and the 33rd point is
// refused with -1 without changing the count. A null orientation is accepted.
TEST_F(RespawnPoints, ThirtyTwoAreKeptAndNamesKeepFifteenCharacters)
{
    const vector3 at = {1, 2, 3};
    for (int32_t i = 0; i < MULTI_MAX_RESPAWN_POINTS; ++i)
        ASSERT_EQ(multi_add_respawn_point("a_name_of_thirty_one_characters", 0, &at, nullptr, true, true, true), 0);
    EXPECT_EQ(multi_add_respawn_point("one_too_many", 0, &at, nullptr, true, true, true), -1);
    EXPECT_EQ(Multi_respawn_point_count, 32);
    EXPECT_STREQ(Multi_respawn_points[0].name, "a_name_of_thirt");
    multi_reset_respawn_points();
    EXPECT_EQ(Multi_respawn_point_count, 0);
}

TEST_F(RespawnPoints, NoPointGivesTheOriginAndIdentity)
{
    // Filled with values the call has to overwrite: even when it returns -1, it still writes a
    // usable position and orientation.
    vector3 at = {5, 5, 5};
    matrix3 facing = {};
    EXPECT_EQ(multi_find_spawn_point(0, &at, &facing, false), -1);
    EXPECT_EQ(at.x + at.y + at.z, 0.0f);
    EXPECT_EQ(facing.right.x, 1.0f);
    EXPECT_EQ(facing.up.y, 1.0f);
    EXPECT_EQ(facing.forward.z, 1.0f);
}

TEST_F(RespawnPoints, TheChoiceByTeamBotsAndClearance)
{
    // The pick counts over the allowed points, not over the whole list. Red points are 0, 20 and
    // 30, so pick 1 for team 0 gives 20; bots points are 10 and 30, so pick 1 for a bot gives 30.
    // When no allowed point is free, the first point of the list is used, even if it is occupied
    // or closed to that team or bot: the last two cases end at 0, which is red only.
    struct choice_case {
        const char* what;
        int32_t game_type, team;
        bool bot;
        std::vector<float> occupied;  // entity x positions
        // Used as an index from 0 into the points that remain; with 0 and 10 blocked, pick 0 lands
        // on 20.
        int32_t pick;
        float expected_x;
    } cases[] = {
        {"any point outside team games", MP_GAME_DM, 5, false, {}, 3, 30},
        {"team 0 takes the red points", MP_GAME_TDM, 0, false, {}, 1, 20},
        {"team 1 takes the blue points", MP_GAME_TDM, 1, false, {}, 0, 10},
        {"team 2 falls back to the first point", MP_GAME_TDM, 2, false, {}, 1, 0},
        {"a bot takes only bots points", MP_GAME_DM, 0, true, {}, 1, 30},
        {"a blocked point is skipped", MP_GAME_DM, 0, false, {0, 10}, 0, 20},
        {"an entity at exactly 2.1 keeps the first pass off its point", MP_GAME_DM, 0, false, {2.1f, 20, 30}, 0, 10},
        {"every allowed point occupied gives the first point", MP_GAME_TDM, 1, false, {10.05f, 0.05f}, 0, 0},
        {"a bot with its points blocked gets the first point", MP_GAME_DM, 0, true, {10, 30}, 0, 0},
    };
    // Points: 0 red only, 10 blue and bots, 20 red, 30 red and bots.
    add_point("p0", 0, true, false, false);
    add_point("p10", 10, false, true, true);
    add_point("p20", 20, true, false, false);
    add_point("p30", 30, true, false, true);
    for (const choice_case& c : cases) {
        // The ring goes first, since the next line frees the entities it links.
        entity_ring_reset();
        entities.clear();
        for (float x : c.occupied) add_entity({x, 0, 0});
        Multi_game_type = c.game_type;
        pick = c.pick;
        // Starts as the failure value, so the check for 0 below proves that the call reported
        // success. The fallback to the first point counts as success too; -1 is kept for an empty
        // list.
        int32_t result = -1;
        EXPECT_EQ(spawn_x(c.team, c.bot, &result), c.expected_x) << c.what;
        EXPECT_EQ(result, 0) << c.what;
    }
}

// Distance is the sum of the three axis differences. (-2, 0.5, 0) gives 2.5 and beats (1, 1, 1)
// with 3, although the straight-line distances of about 2.06 and 1.73 would order them the other
// way. The dead entity at 0.5 and the deleted one at 0.25 are closer still but are skipped.
TEST_F(RespawnPoints, NearestLivingEntityByManhattanDistance)
{
    const vector3 origin = {0, 0, 0};
    vector3 nearest = {9, 9, 9};
    // With no entity in the ring the result is this large distance, so a caller comparing it with
    // a clearance sees the point as free.
    EXPECT_EQ(multi_nearest_entity_point(&origin, &nearest), 100000.0f);
    add_entity({1, 1, 1});
    entity* dead = add_entity({0.5f, 0, 0});
    dead->entity_flags |= EF_DEAD;
    entity* removed = add_entity({0, 0.25f, 0});
    removed->head.flags |= OF_DELETED;
    add_entity({-2, 0.5f, 0});
    EXPECT_FLOAT_EQ(multi_nearest_entity_point(&origin, &nearest), 2.5f);
    EXPECT_EQ(nearest.x, -2.0f);
}

// The level reader hands each record of its section to the hook the match sets.
TEST_F(RespawnPoints, TheLevelsSectionFillsTheList)
{
    const level_object_calls kept = Level_object_calls;
    multi_level_calls_install();
    std::vector<kit_respawn_point> points(2);
    points[0].name = "first";
    points[0].position = {1, 2, 3};
    points[0].value = 1;
    // The flags are red, blue and bots in that order; index 0 stays unset, which the checks below
    // see as red not allowed.
    points[0].flags[1] = points[0].flags[2] = true;
    points[1].name = "second";
    kit_bytes body;
    kit_put_respawn_points(&body, points);
    stream_reader s;
    // The stream reads straight from the memory of body, which therefore has to stay alive and
    // unchanged until the read is done.
    stream_open_memory(&s, body.data.data(), static_cast<int32_t>(body.data.size()), "points");
    EXPECT_TRUE(level_file_read_respawn_points(&s));
    // Restored before the first assertion that can leave the test, so a failure does not leave the
    // match's hooks installed for later tests.
    Level_object_calls = kept;
    ASSERT_EQ(Multi_respawn_point_count, 2);
    const respawn_point& r = Multi_respawn_points[0];
    EXPECT_STREQ(r.name, "first");
    EXPECT_EQ(r.team, 1);
    EXPECT_EQ(r.position.z, 3.0f);
    EXPECT_FALSE(r.red_allowed);
    EXPECT_TRUE(r.blue_allowed && r.bots_allowed);
    EXPECT_STREQ(Multi_respawn_points[1].name, "second");
}

// The level compiler's respawn statement: what it refuses, and the section it writes.
TEST(RespawnStatement, MistakesAreNamedAndPointsAreWritten)
{
    const std::string room = "texture wall \"w.tga\"\nroom hall 0 0 0  10 3 10  walls=wall floor=wall ceiling=wall\n";
    const std::string usage = "respawn NAME X Y Z [heading DEGREES] [team T] [red] [blue] [bots]";
    // One mistake per line: Z left out, Z not a number, an unknown word, team without its value, a
    // heading that is not a number, and a name of 36 characters. Each has to fail with the usage
    // text in its message.
    for (const char* line : {"respawn a 1 0\n", "respawn a 1 0 x\n", "respawn a 1 0 1 purple\n",
                             "respawn a 1 0 1 team\n", "respawn a 1 0 1 heading north\n",
                             "respawn an_overlong_name_of_thirty_two_chars 1 0 1\n"}) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(kit_level_compile(room + line, &bytes, &error)) << line;
        EXPECT_NE(error.find(usage), std::string::npos) << "[" << error << "]";
    }
    std::vector<uint8_t> with, without;
    std::string error;
    ASSERT_TRUE(kit_level_compile(room + "respawn a 1 0.1 2 heading 90 team 1 blue bots\n", &with, &error)) << error;
    ASSERT_TRUE(kit_level_compile(room, &without, &error)) << error;
    // The section: a count and one record of 4 + 12 + 36 + (2 + 1) + 1 + 4 + 3 bytes.
    std::string chunks_with, chunks_without;
    ASSERT_TRUE(kit_level_describe(with, &chunks_with));
    ASSERT_TRUE(kit_level_describe(without, &chunks_without));
    // The size is the 4 bytes of the count plus the 63 of the record: 4 + 12 + 36 + 3 + 1 + 4 + 3
    // = 63, and 67 in all.
    EXPECT_NE(chunks_with.find("0x700 67\n"), std::string::npos) << chunks_with;
    // A level with no respawn statement gets no such section, rather than one with a count of 0.
    EXPECT_EQ(chunks_without.find("0x700 "), std::string::npos) << chunks_without;
}

}  // namespace
