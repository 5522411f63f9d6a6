// Carve effects: the requests and the queue, the machine around a recording carve engine, the
// crater memory, the reclaim's choice of room, and a soak of real carves into a slab.
#include <gtest/gtest.h>

#include <vector>

#include "multiplayer/match_settings.h"
#include "core/random.h"
#include "core/timer.h"
#include "effects/carvex_fx.h"
#include "effects/debris.h"
#include "gameplay/level.h"
#include "multiplayer/multi.h"
#include "objects/object_pool.h"
#include "tests/objects/scene.h"
#include "world/carve.h"
#include "world/decal.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

// What the machine asked of the engine.
struct recording {
    // steps_to_finish is the number of steps one carve takes. Assigning a fresh recording in SetUp
    // brings back the 2.
    int starts = 0, steps = 0, steps_to_finish = 2;
    std::vector<g_room*> rooms;
    float scale = 0.0f;
    int islands_per_room = 0;
    int removed = 0;
    std::vector<int> frame_of_start;
} Rec;
// Advanced by run() alone; a test that steps the machine in its own loop leaves it unchanged.
int Frame = 0;

// Accepts every carve and keeps the rooms and scale of the latest one. The scale is a factor on
// the cutter model, so a test multiplies it by outer to get back the radius.
bool rec_start(g_solid*, int32_t count, g_room* const* rooms, const g_solid*, const vector3*, const matrix3*, float scale,
               int16_t, float, float)
{
    ++Rec.starts;
    Rec.rooms.assign(rooms, rooms + count);
    Rec.scale = scale;
    Rec.frame_of_start.push_back(Frame);
    return true;
}
// True means there is more to do. With 2 steps to finish the answers run true, false, true, false,
// so the running count needs no reset between carves.
bool rec_step() { return ++Rec.steps % Rec.steps_to_finish != 0; }
// The same count for whichever room is asked about, and it does not fall as islands are removed.
int32_t rec_islands(g_solid*, g_room*) { return Rec.islands_per_room; }
bool rec_remove(g_solid*, g_room*, int32_t, vector3* lo, vector3* hi)
{
    ++Rec.removed;
    *lo = {0, 0, 0};
    *hi = {1, 1, 1};
    return true;
}
const carvex_engine Recorder = {rec_start, rec_step, rec_islands, rec_remove};

struct Carvex : ::testing::Test {
    obj_scene* scene = nullptr;
    g_room* hall = nullptr;
    g_room* slab = nullptr;
    // The cutter's larger radius at scale 1, so that scale times outer is the radius of the carve.
    float outer = 0.0f;

    void SetUp() override
    {
        scene = new obj_scene;
        hall = scene->box_room({-10, 0, -10}, {10, 10, 10});
        // In the hall's corner, so that what is left of it after a cut stays attached.
        slab = scene->wall(hall, {4, 0, 6}, {10, 4, 10});
        // Only the slab is marked carvable here. Its front lies at z = 6, so blasts at z 5.9 or
        // 5.95 sit just before it, inside the hall.
        slab->flags |= G_ROOM_CARVABLE;
        // Loaded cutters outlast a single test, so the model is loaded only when place 0 is still
        // empty.
        if (carvex_hole_get(0, nullptr, nullptr) == nullptr) carvex_hole_load();
        carvex_hole_get(0, nullptr, &outer);
        carvex_fx_init();
        debris_level_reset();
        timestamp_reset_clocks();
        Rec = recording{};
        Frame = 0;
        carvex_fx_set_engine(&Recorder);
        Multiplayer_active = 0;
        multi_settings.num_players = 1;
        No_carvex_effects = false;
        // A fixed seed makes the random blasts the same in every run.
        zq2::srand(5);
    }
    void TearDown() override
    {
        carvex_fx_set_engine(nullptr);
        carvex_fx_init();
        debris_level_reset();
        Multiplayer_active = 0;
        multi_settings.num_players = 1;
        No_carvex_effects = false;
        // Deleted last, once the machine and the debris, which refer to its rooms, have been
        // reset.
        delete scene;
    }
    // Passes the hall when no room is named, and leaves it to the machine to find the carvable
    // room nearby. The normal points out of the slab's front, back into the hall.
    bool blast(const vector3& at, float radius = 1.5f, int32_t flags = 0, g_room* room = nullptr)
    {
        const vector3 normal = {0, 0, -1};
        return carvex_fx_start(radius, -1, room != nullptr ? room : hall, &at, &normal, 0, flags);
    }
    // Frames until the machine is idle with nothing queued; their count.
    static int run()
    {
        int n = 0;
        // The call that returns false ends the loop and is not counted.
        while (carvex_fx_frame(0.03f)) {
            ++n;
            ++Frame;
        }
        return n;
    }
};

TEST_F(Carvex, TheCutterSitsBetweenItsTwoRadii)
{
    float inner = 0.0f;
    ASSERT_NE(carvex_hole_get(0, &inner, &outer), nullptr);
    EXPECT_NEAR(inner, 0.10357f, 2e-4f);
    EXPECT_NEAR(outer, 0.19055f, 2e-4f);
    EXPECT_EQ(carvex_hole_get(1, nullptr, nullptr), nullptr);
    EXPECT_EQ(carvex_hole_get(-1, nullptr, nullptr), nullptr);
    EXPECT_EQ(carvex_hole_add("holey01.K3D"), 0) << "found again in any case";
}

TEST_F(Carvex, RequestsAreRefusedOrScaledByRadiusGameAndCutter)
{
    const vector3 at = {0, 2, 3.9f};
    // The same radius of 0.9 is refused alone and accepted in multiplayer, where it becomes 0.9 x
    // 1.5 = 1.35. The lower limit is thus applied after the enlargement.
    EXPECT_FALSE(blast(at, 0.9f));
    Multiplayer_active = 1;
    EXPECT_TRUE(blast(at, 0.9f)) << "multiplayer blasts are half as large again";
    EXPECT_NEAR(carvex_fx_queued(0)->scale * outer, 1.35f, 1e-4f);
    Multiplayer_active = 0;
    // With this flag the radius no longer sets the scale, and the cutter is used at its own size.
    EXPECT_TRUE(blast(at, 2.0f, CARVEX_MODEL_SIZE));
    EXPECT_FLOAT_EQ(carvex_fx_queued(1)->scale, 1.0f);
    const vector3 normal = {1, 0, 0};
    EXPECT_FALSE(carvex_fx_start(2.0f, -1, hall, &at, &normal, 1, 0)) << "no such cutter";
    const vector3 outside = {50, 50, 50};
    EXPECT_FALSE(carvex_fx_start(2.0f, -1, nullptr, &outside, &normal, 0, 0)) << "no room there";
    EXPECT_TRUE(carvex_fx_start(2.0f, -1, nullptr, &at, &normal, 0, 0));
    EXPECT_EQ(carvex_fx_queued(2)->room, hall) << "the room found at the position";
    // Six requests were made and three refused; a refused one takes no place in the queue.
    EXPECT_EQ(carvex_fx_queue_count(), 3);
}

TEST_F(Carvex, CallerFlagsAndTheSwitchBecomeRequestFlags)
{
    const vector3 at = {0, 2, 3.9f};
    // The size and orientation flags act on scale and orientation while the request is made, so
    // they leave no request flag behind. The switch gives the same result as asking for both
    // omissions, and the carve itself is still accepted.
    const struct {
        int32_t caller;
        bool switched;
        uint32_t request;
    } rows[] = {{0, false, 0},
                {CARVEX_NO_DEBRIS, false, CARVEX_REQUEST_NO_DEBRIS},
                {CARVEX_NO_DECAL, false, CARVEX_REQUEST_NO_DECAL},
                {CARVEX_NO_DEBRIS | CARVEX_NO_DECAL, false, CARVEX_REQUEST_NO_DEBRIS | CARVEX_REQUEST_NO_DECAL},
                {CARVEX_MODEL_SIZE | CARVEX_SOURCE_ORIENTATION, false, 0},
                {0, true, CARVEX_REQUEST_NO_DEBRIS | CARVEX_REQUEST_NO_DECAL}};
    for (const auto& r : rows) {
        // Empties the queue, so that index 0 is the request of this row.
        carvex_fx_init();
        No_carvex_effects = r.switched;
        ASSERT_TRUE(blast(at, 1.5f, r.caller));
        EXPECT_EQ(carvex_fx_queued(0)->flags, r.request) << r.caller;
    }
    // With flag 2 and no source object the cutter keeps the world axes.
    carvex_fx_init();
    No_carvex_effects = false;
    ASSERT_TRUE(blast(at, 1.5f, CARVEX_SOURCE_ORIENTATION));
    EXPECT_FLOAT_EQ(carvex_fx_queued(0)->orientation.right.x, 1.0f);
    EXPECT_FLOAT_EQ(carvex_fx_queued(0)->orientation.up.y, 1.0f);
}

TEST_F(Carvex, EightBlastsInOneFrameKeepTheFirstFiveAndTheEighth)
{
    // No frame runs between the blasts, so nothing leaves the queue. Each call reports success,
    // even those whose request is later overwritten.
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(blast({static_cast<float>(i) * 0.5f - 2.0f, 2, 3.9f}));
    ASSERT_EQ(carvex_fx_queue_count(), 6);
    // Once six are queued, a new blast replaces the last of them: x = 0.5 gives way to 1.0 and
    // that to 1.5, while the first five stay.
    const float expected[] = {-2.0f, -1.5f, -1.0f, -0.5f, 0.0f, 1.5f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(carvex_fx_queued(i)->position.x, expected[i]) << i;
}

TEST_F(Carvex, ACarveRunsBeginPrepareStartStepsAndFinishOverFiveFramesOrMore)
{
    Rec.islands_per_room = 40;
    ASSERT_TRUE(blast({7, 2, 5.9f}));
    int frames = 0;
    std::vector<int> states;
    // Steps the machine here rather than through run(), because the state has to be read after
    // each frame.
    while (carvex_fx_frame(0.03f)) {
        states.push_back(carvex_fx_step_state());
        ++frames;
    }
    EXPECT_GE(frames, 5);
    EXPECT_EQ(Rec.starts, 1);
    ASSERT_EQ(Rec.rooms.size(), 1u);
    // The blast named the hall, yet the room handed to the engine is the slab.
    EXPECT_EQ(Rec.rooms[0], slab);
    EXPECT_NEAR(Rec.scale * outer, 1.5f, 1e-4f);
    EXPECT_EQ(Rec.steps, 2) << "stepped until the engine reported the end";
    EXPECT_EQ(Rec.removed, 40) << "every island goes, even past the 32 boxes";
    EXPECT_EQ(slab->carve_count, 1);
    // The lock must be lifted at the end, since a locked room is passed over when one is picked
    // for reclaiming.
    EXPECT_FALSE(slab->flags & G_ROOM_CHUNKS_LOCKED);
    // One entry for each frame that returned true. The machine rises from 0 to 3, stays at 2 for
    // two frames, and the last of these frames already leaves it idle at -1.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 2, 3, -1}), states);
    EXPECT_EQ(carvex_fx_crater_count(), 1);
    EXPECT_GE(debris_count(), 6) << "rocks thrown out";
    EXPECT_EQ(carvex_fx_machine_state(), -1);
}

TEST_F(Carvex, ASecondBlastAtTheSameSpotCutsNothingAndABlastAwayFromTheSlabNeitherCutsNorSprays)
{
    // The rows build on each other: starts and craters are running totals. The second blast is
    // about 0.14 from the first and cuts nothing; the third is 0.3 away and cuts again.
    const struct {
        vector3 at;
        int starts;
        int craters;
        bool rocks;
    } rows[] = {{{7, 2, 5.9f}, 1, 1, true},
                {{7.1f, 2.1f, 5.9f}, 1, 1, true},   // within 0.2 of the first: spray and sound, no cut
                {{7.3f, 2.0f, 5.9f}, 2, 2, true},
                {{0, 8, -8}, 2, 2, false}};         // no carvable room near
    for (const auto& r : rows) {
        // Clears the rocks of the row before, so the debris check speaks for this blast alone.
        debris_level_reset();
        ASSERT_TRUE(blast(r.at));
        run();
        EXPECT_EQ(Rec.starts, r.starts);
        EXPECT_EQ(carvex_fx_crater_count(), r.craters);
        EXPECT_EQ(debris_count() > 0, r.rocks);
    }
}

TEST_F(Carvex, ReclaimPicksADestroyedRoomFirstElseTheOldestMostCarved)
{
    EXPECT_EQ(carvex_fx_reclaim_pick(scene->level), nullptr) << "nothing carved yet";
    g_room* other = scene->wall(hall, {-8, 0, -8}, {-6, 2, -6});
    other->flags |= G_ROOM_CARVABLE;
    slab->carve_count = 1;
    other->carve_count = 1;
    // The ages are 1000 - 990 = 10 for the slab and 1000 - 400 = 600 for the other. With three
    // carves the slab reaches 3 x 500 + 10 = 1510 against 500 + 600 = 1100 and is picked.
    Render_frame_number = 1000;
    slab->frame_stamp = 990;
    other->frame_stamp = 400;
    EXPECT_EQ(carvex_fx_reclaim_pick(scene->level), other) << "not drawn for longer";
    slab->carve_count = 3;
    EXPECT_EQ(carvex_fx_reclaim_pick(scene->level), slab) << "500 per carve outweighs the age";
    slab->flags |= G_ROOM_CHUNKS_LOCKED;
    EXPECT_EQ(carvex_fx_reclaim_pick(scene->level), other) << "a room being carved stays";
    slab->flags &= ~G_ROOM_CHUNKS_LOCKED;
    slab->flags |= G_ROOM_BROKEN;
    // The slab still has the higher score, but a broken room is passed over.
    EXPECT_EQ(carvex_fx_reclaim_pick(scene->level), other);
    // The fixture does not restore this global, so the test does.
    Render_frame_number = 0;
}

TEST_F(Carvex, NothingIsReclaimedWhileThePoolsHaveRoom)
{
    // Makes the slab a candidate, so the refusal below comes from the state of the pools and not
    // from a lack of carved rooms.
    slab->carve_count = 5;
    const int32_t faces = slab->face_count;
    EXPECT_FALSE(carvex_fx_reclaim_geometry());
    EXPECT_EQ(slab->face_count, faces);
    EXPECT_FALSE(slab->flags & G_ROOM_BROKEN);
}

TEST_F(Carvex, WithThreeLocalPlayersOrNoNormalNoCraterIsMade)
{
    // The decal needs a face to land on: the slab's front. Count what the decal pool holds.
    const struct {
        int players;
        vector3 normal;
        bool decal;
    } rows[] = {{1, {0, 0, -1}, true}, {3, {0, 0, -1}, false}, {1, {0, 0, 0}, false}};
    for (const auto& r : rows) {
        Multiplayer_active = r.players > 2;
        multi_settings.num_players = r.players;
        // The decal pool is not emptied between rows, so each row compares with the count just
        // before it.
        const int32_t before = decal_poly_in_use();
        // x is 6 for one player and 8 for three, both within the slab's span from 4 to 10.
        const vector3 at = {5.0f + static_cast<float>(r.players), 2, 5.95f};
        ASSERT_TRUE(carvex_fx_start(1.5f, -1, hall, &at, &r.normal, 0, 0));
        run();
        EXPECT_EQ(decal_poly_in_use() > before, r.decal) << r.players;
    }
}

// The real engine: forty carves over the slab with the switch flipped now and then; the level
// stays whole enough to keep carving and the machine always comes back to idle.
TEST_F(Carvex, FortyRealCarvesWithTheSwitchToggled)
{
    carvex_fx_set_engine(nullptr);
    for (int i = 0; i < 40; ++i) {
        // Flips at 0, 7, 14 and so on, so the first seven carves run without debris and decals and
        // the next seven with them.
        if (i % 7 == 0) No_carvex_effects = !No_carvex_effects;
        const vector3 at = {rand_float(6.5f, 9.5f), rand_float(0.5f, 3.5f), 5.95f};
        // The radius stays at 1.0 or more, because smaller ones can be refused, as 0.9 is.
        ASSERT_TRUE(blast(at, rand_float(1.0f, 1.6f)));
        const int frames = run();
        // A spot carved before takes three frames (begin, prepare, finish), a cut five or more.
        ASSERT_GE(frames, 3) << i;
        ASSERT_EQ(carvex_fx_machine_state(), -1);
        // The engine has to be idle as well as the machine before the next blast is made.
        ASSERT_FALSE(boolean_in_progress());
    }
    // Fewer than forty cuts are expected, since a blast close to an earlier crater cuts nothing.
    EXPECT_GT(slab->carve_count, 20);
    EXPECT_GT(slab->face_count, 6) << "the holes added faces";
}

}  // namespace
