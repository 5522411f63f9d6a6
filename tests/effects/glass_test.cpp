// Breakable glass on the small object level: the shard pool and its room lists, launches, flight
// and lifetimes; the pane cut, its texture shift and sub-room owners; the pane lifecycle (second
// shots, running carves, glass floors, big and degenerate panes), blasts and mover-brush glass.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/random.h"
#include "core/timer.h"
#include "effects/glass_shards.h"
#include "effects/glass_shatter.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "objects/scene.h"
#include "tools/kit/solid_builder.h"
#include "world/carve.h"
#include "world/face.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

// The tests share global state: the shard pool, the room lists, the cut grid, the clocks and the
// random sequence. GoogleTest makes a new fixture and runs SetUp for each test, so each one starts
// with its own hall. The helpers build panes and shards in that hall, move time on and read the
// rings back.
struct glass_fixture : ::testing::Test {
    obj_scene scene;
    g_room* hall = nullptr;

    void SetUp() override
    {
        hall = scene.box_room({-20, 0, -20}, {20, 10, 20});
        timestamp_reset_clocks();
        // A fixed seed gives the same jitter and the same launches on each run, so a failing range
        // check can be repeated.
        zq2::srand(7);
        Frametime = 1.0f / 60.0f;
        // The hanging-shard test counts on this value: at 15 a falling shard passes a speed of 3
        // after 0.2 seconds.
        physics_set_gravity(15.0f);
    }
    // A pane standing in the hall: a glass detail room of [lo, hi].
    g_room* pane(const vector3& lo, const vector3& hi, float life = 10.0f)
    {
        g_room* w = scene.wall(hall, lo, hi);
        w->flags |= G_ROOM_GLASS;
        // A blast lowers this life by an amount that shrinks with distance, and the pane breaks
        // when it is used up.
        w->life = life;
        return w;
    }
    // The pane's face looking toward -z (toward a shooter standing before it).
    static g_face* front(const g_room* r)
    {
        // The sides of a box have normals along the axes, so -0.9 picks the one at -1 and leaves
        // room for rounding. Without such a face the result is null, which glass_shatter_face
        // refuses.
        for (g_face* f = r->faces; f != nullptr; f = f->next)
            if (f->plane.normal.z < -0.9f) return f;
        return nullptr;
    }
    // Time moves in whole steps of 10 ms, so a request that is no multiple of ten is rounded up:
    // 693 runs 70 steps, or 700 ms.
    static void advance(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            // The clocks move before the shards do, so delays and deaths are judged at the new
            // time. The clocks count milliseconds and Frametime seconds; 10 and 0.01 must stay in
            // step.
            timestamp_advance_clocks(10, 10);
            Frametime = 0.01f;
            glass_shard_frame();
        }
    }
    // The result is a copy of the pointers, list by list and from each head on. A caller may
    // unlink and free shards while walking it, but must not use a pointer after its shard is
    // freed.
    static std::vector<glass_shard*> shards()
    {
        std::vector<glass_shard*> out;
        for (int32_t i = 0; i < Glass_room_list_count; ++i) {
            glass_shard* s = Glass_room_lists[i].first;
            // A list whose ring has emptied stays in the table with a null head, and the loop
            // below would follow it.
            if (s == nullptr) continue;
            // The ring is circular and has no null at its end. The test comes last because the
            // walk starts on the very shard that ends it.
            do {
                out.push_back(s);
                s = s->next;
            } while (s != Glass_room_lists[i].first);
        }
        return out;
    }
    static int32_t ring_size(const g_room* room)
    {
        // Shards are matched by owner, not by list, but only those in a ring are seen; one that is
        // allocated and not attached is not counted.
        int32_t n = 0;
        for (glass_shard* s : shards()) n += s->owner == room;
        return n;
    }
    bool in_level(const g_room* r) const
    {
        // Only pointers are compared and r is never followed, so this may be asked about a pane
        // that the flush has already freed.
        for (const g_room* x = scene.level->rooms; x != nullptr; x = x->next)
            if (x == r) return true;
        return false;
    }
    // A shard set up as the cutter does, at the point, owned by the room.
    static glass_shard* shard_at(g_room* room, const vector3& centre)
    {
        glass_shard* s = nullptr;
        // The return value is dropped on purpose: false also comes with a shard stolen from a
        // ring, which is as good as a fresh one. Only a null pointer means there is nothing to
        // use.
        glass_shard_alloc(&s, room);
        if (s == nullptr) return nullptr;
        s->centre = centre;
        matrix_identity(&s->orientation);
        s->spin_axis = {0, 1, 0};
        // The attach is given nothing but the shard, so the owner must be in place before it to
        // choose the ring.
        s->owner = room;
        // The attach fails when no room list can be had. The shard is in no ring then, so it must
        // be freed here or it would stay in use with nothing leading to it.
        if (!glass_shard_attach(s)) {
            glass_shard_free(s);
            return nullptr;
        }
        return s;
    }
};

using GlassShards = glass_fixture;
using GlassShatter = glass_fixture;

TEST_F(GlassShards, AFullPoolStealsFromAnotherRoomFirstThenFromItsOwn)
{
    g_room* other = scene.box_room({30, 0, 0}, {40, 10, 10});
    // The hall gets 383 of the 384 shards and the other room the last one. A full pool is what
    // makes the next allocation steal.
    for (int32_t i = 0; i < GLASS_SHARD_POOL_SIZE - 1; ++i) ASSERT_NE(shard_at(hall, {0, 1, 0}), nullptr);
    glass_shard* last = shard_at(other, {35, 1, 5});
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(glass_shards_in_use(), GLASS_SHARD_POOL_SIZE);
    // The 385th for the other room comes from the hall's ring, head first.
    glass_shard* hall_head = Glass_room_lists[0].first;
    glass_shard* s = nullptr;
    // The other room has a shard of its own to give, yet the hall loses one: a room's own ring is
    // the last resort.
    EXPECT_FALSE(glass_shard_alloc(&s, other));
    EXPECT_EQ(s, hall_head);
    // A stolen shard arrives wiped of its old owner and death time, so nothing of its former
    // flight carries over.
    EXPECT_EQ(s->owner, nullptr);
    EXPECT_FALSE(timestamp_valid(s->death));
    EXPECT_EQ(ring_size(hall), GLASS_SHARD_POOL_SIZE - 2);
    glass_shard_free(s);
    EXPECT_EQ(glass_shards_in_use(), GLASS_SHARD_POOL_SIZE - 1);
    // With the hall emptied, only the room's own ring is left to give.
    for (glass_shard* h : shards())
        if (h->owner == hall) {
            // Unlink comes before free, as everywhere in these tests, so that no ring keeps a
            // freed shard.
            glass_shard_unlink(h);
            glass_shard_free(h);
        }
    // The fill starts from the one shard left, and all 384 then sit in list 1.
    for (int32_t i = glass_shards_in_use(); i < GLASS_SHARD_POOL_SIZE; ++i) shard_at(other, {35, 1, 5});
    glass_shard* own_head = Glass_room_lists[1].first;
    EXPECT_FALSE(glass_shard_alloc(&s, other));
    // The steal again takes the head of the ring, which is its oldest shard.
    EXPECT_EQ(s, own_head);
}

TEST_F(GlassShards, TheSixtyFifthRoomReusesAnEmptiedListOrIsRefused)
{
    std::vector<g_room*> rooms;
    for (int32_t i = 0; i < GLASS_ROOM_LIST_SIZE + 1; ++i)
        rooms.push_back(g_room_alloc_box(scene.level, &hall->bbox_min, &hall->bbox_max));
    // One shard for each of the 64 rooms claims a list, and room i gets list i; the checks on slot
    // 5 below rest on that.
    for (int32_t i = 0; i < GLASS_ROOM_LIST_SIZE; ++i) ASSERT_NE(shard_at(rooms[i], {0, 1, 0}), nullptr);
    EXPECT_EQ(Glass_room_list_count, GLASS_ROOM_LIST_SIZE);
    const int32_t used = glass_shards_in_use();
    EXPECT_EQ(shard_at(rooms.back(), {0, 1, 0}), nullptr) << "every list holds shards";
    // The count stays at 64 because shard_at frees the shard that could not be attached.
    EXPECT_EQ(glass_shards_in_use(), used) << "the refused shard went back";
    // Room 5's ring empties: its slot serves the new room.
    glass_shard* lone = Glass_room_lists[5].first;
    glass_shard_unlink(lone);
    glass_shard_free(lone);
    glass_shard* s = shard_at(rooms.back(), {0, 1, 0});
    ASSERT_NE(s, nullptr);
    // An emptied list is taken over by a new owner, so a slot's number does not belong to one room
    // for good.
    EXPECT_EQ(Glass_room_lists[5].room, rooms.back());
    EXPECT_EQ(Glass_room_lists[5].first, s);
}

TEST_F(GlassShards, DirectedLaunchesFlyNearTheHitAndHangFarFromIt)
{
    const vector3 hit = {0, 1, 0}, ahead = {0, 0, 1};
    const struct {
        float distance, damage;
        bool hangs;
        float min_speed, max_speed;
        int min_delay, max_delay;
    } rows[] = {
        {0.0f, 60.0f, false, 8.0f, 16.0f, 0, 0},     // closer than 0.1 counts as 0.1
        {1.9f, 60.0f, false, 8.0f, 16.0f, 0, 0},
        {0.5f, 15.0f, false, 4.0f, 8.0f, 0, 0},      // the scale is at least 1
        {3.0f, 60.0f, true, 0.0f, 0.0f, 700, 850},
        {1.0f, 20.0f, true, 0.0f, 0.0f, 300, 450},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.distance);
        for (int k = 0; k < 40; ++k) {
            // The shard is moved off the hit along x only, so its distance is exactly the row's
            // value.
            glass_shard* s = shard_at(hall, {hit.x + r.distance, hit.y, hit.z});
            ASSERT_NE(s, nullptr);
            glass_shard_launch_directed(s, &hit, &ahead, r.damage);
            const float speed = vector_length(&s->velocity);
            // Both distance and damage decide whether a shard hangs. At 60 damage it flies from
            // 1.9 units and hangs at 3, while at 20 damage it already hangs at 1.
            if (r.hangs) {
                EXPECT_EQ(speed, 0.0f);
                const int delay = timestamp_time_left(s->start_delay);
                EXPECT_GE(delay, r.min_delay);
                EXPECT_LE(delay, r.max_delay);
                // The delay is read before the life is set, and the clocks stand still between
                // them, so the sums hold to the millisecond. A delay of 300 puts the life between
                // 1545 and 2056.
                glass_shard_set_life(s);
                EXPECT_GE(s->life_ms, 1245 + delay);
                EXPECT_LE(s->life_ms, 1756 + delay);
            } else {
                EXPECT_FALSE(timestamp_valid(s->start_delay));
                EXPECT_GE(speed, r.min_speed);
                EXPECT_LE(speed, r.max_speed);
                // The division is sound because a launched shard has a speed of at least 4 in
                // these rows.
                EXPECT_GE(s->velocity.z / speed, 0.97f - 1e-4f) << "within the cone about the shot";
                glass_shard_set_life(s);
                EXPECT_GE(s->life_ms, 1245);
                EXPECT_LE(s->life_ms, 1756);
            }
            // The death time is life_ms from now, with the hang included, so a hanging shard does
            // not lose flying time.
            EXPECT_EQ(timestamp_time_left(s->death), s->life_ms);
            glass_shard_unlink(s);
            glass_shard_free(s);
        }
    }
}

TEST_F(GlassShards, RadialLaunchesFlyAwayFromTheBlast)
{
    const vector3 blast = {0, 1, 0};
    for (float damage : {10.0f, 45.0f, 90.0f}) {
        glass_shard* s = shard_at(hall, {0, 1, 2});
        glass_shard_launch_radial(s, &blast, damage);
        // The scale is damage over 30, held between 1 and 2, so 10 and 90 test its two ends with
        // speeds 4 and 8, and 45 tests the middle with 6.
        EXPECT_NEAR(vector_length(&s->velocity), 4.0f * std::fmin(std::fmax(damage / 30.0f, 1.0f), 2.0f), 1e-3f);
        EXPECT_GE(s->velocity.z / vector_length(&s->velocity), 0.97f - 1e-4f);
        EXPECT_FALSE(timestamp_valid(s->start_delay));
    }
}

TEST_F(GlassShards, AShardHangsThenFallsTumblingAndIsFreedAtItsDeath)
{
    glass_shard* s = shard_at(hall, {0, 5, 3});
    // The axis is turned to x so that the spin tips the up vector; about y it would stay upright
    // and the tumbling would not show.
    s->spin_axis = {1, 0, 0};
    s->spin_speed = 3.14159265f;
    const vector3 hit = {0, 5, 0}, ahead = {0, 0, 1};
    glass_shard_launch_directed(s, &hit, &ahead, 30.0f);  // 3 units off: it hangs
    glass_shard_set_life(s);
    const int delay = timestamp_time_left(s->start_delay);
    const int life = s->life_ms;
    // The request is 10 ms short so that rounding up cannot reach the delay: 701 asks for 691,
    // runs 700 and the shard still hangs.
    advance(delay - 10);
    EXPECT_FLOAT_EQ(s->centre.y, 5.0f) << "still hanging";
    advance(300);
    EXPECT_LT(s->centre.y, 5.0f) << "dropping";
    // Of these 300 ms at least about 280 are spent falling, which gives a speed near 4.
    EXPECT_LT(s->velocity.y, -3.0f);
    EXPECT_LT(s->orientation.up.y, 0.9999f) << "tumbling";
    // The up vector must keep its length through the many small turns, or the shard would stretch
    // or shrink.
    EXPECT_NEAR(vector_length(&s->orientation.up), 1.0f, 1e-3f);
    EXPECT_EQ(glass_shards_in_use(), 1);
    // The requests add up to life + 10 ms. From here on s must not be read, since the shard has
    // been freed.
    advance(life - delay - 300 + 20);
    EXPECT_EQ(glass_shards_in_use(), 0);
    EXPECT_EQ(Glass_room_lists[0].first, nullptr);
}

TEST_F(GlassShards, ACarveRemovesTheShardsWithinItsRadius)
{
    // The shards stand on a line through the carve's centre, so each x is also the distance: 0 and
    // 1.5 lie within 2, while 2.5 and 6 do not.
    for (float x : {0.0f, 1.5f, 2.5f, 6.0f}) shard_at(hall, {x, 1, 0});
    const vector3 at = {0, 1, 0};
    glass_remove_shards_near(&at, 2.0f);
    std::vector<float> left;
    for (glass_shard* s : shards()) left.push_back(s->centre.x);
    EXPECT_EQ(left, (std::vector<float>{2.5f, 6.0f}));
    EXPECT_EQ(glass_shards_in_use(), 2);
}

TEST_F(GlassShatter, ThePaneIsCutIntoAJitteredGridOfShardsLyingOnIt)
{
    const struct {
        float width, height;
        int32_t columns, rows;
    } rows[] = {{1, 2, 6, 10}, {0.2f, 2, 2, 10}, {2, 0.2f, 10, 2}, {4, 4, 16, 16}, {6, 5, 16, 16}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
        glass_init();
        g_room* p = pane({-1, 1, 4}, {-1 + r.width, 1 + r.height, 4.1f});
        g_face* face = front(p);
        ASSERT_NE(face, nullptr);
        const vector3 hit = {-1 + r.width / 2, 1 + r.height / 2, 4}, ahead = {0, 0, 1};
        ASSERT_TRUE(glass_shatter_face(face, &hit, &ahead, 30.0f));
        // Columns run along Q3 - Q0, rows along Q1 - Q0: the counts follow the face's sides.
        const vector3 q0 = face->ring->vertex->position, q1 = face->ring->next->vertex->position;
        // For an upright first side the x difference is zero and any height passes; for a level
        // one the y difference is zero and the test fails.
        const bool along_y = std::fabs(q1.y - q0.y) > 0.5f * std::fabs(q1.x - q0.x) + 1e-4f;
        EXPECT_EQ(Glass_grid_columns, along_y ? r.columns : r.rows);
        EXPECT_EQ(Glass_grid_rows, along_y ? r.rows : r.columns);
        const std::vector<glass_shard*> cut = shards();
        // Shards fill the cells between the points, one fewer each way: 16 by 16 points give 15 x
        // 15 = 225.
        EXPECT_EQ(static_cast<int32_t>(cut.size()), (r.columns - 1) * (r.rows - 1));
        // Every shard lies on the face, in its frame, and the corners land exactly on the face's.
        for (glass_shard* s : cut) {
            EXPECT_NEAR(s->centre.z, 4.0f, 1e-4f);
            EXPECT_GE(s->centre.x, -1.0f);
            EXPECT_LE(s->centre.x, -1.0f + r.width);
            EXPECT_GE(s->centre.y, 1.0f);
            EXPECT_LE(s->centre.y, 1.0f + r.height);
            EXPECT_NEAR(s->orientation.forward.z, 1.0f, 1e-4f);
            for (const glass_shard_vertex& v : s->corners) EXPECT_NEAR(v.offset.z, 0.0f, 1e-4f);
        }
        const glass_grid_vertex& far = Glass_grid[Glass_grid_columns - 1][Glass_grid_rows - 1];
        // The face can still be read after the shatter because the pane stays until
        // glass_flush_pending, at the end of the row.
        const vector3 q2 = face->ring->next->next->vertex->position;
        EXPECT_NEAR(far.position.x, q2.x, 1e-4f);
        EXPECT_NEAR(far.position.y, q2.y, 1e-4f);
        EXPECT_NEAR(Glass_grid[0][0].position.x, q0.x, 1e-4f);
        EXPECT_NEAR(Glass_grid[0][0].position.y, q0.y, 1e-4f);
        glass_flush_pending();
    }
}

TEST_F(GlassShatter, TextureCoordinatesFollowTheFaceAndComeBackNearZero)
{
    g_room* p = pane({0, 1, 4}, {1, 2, 4.1f});
    g_face* face = front(p);
    // Q0 at (3.2, 5.5) and Q2 at (4.2, 6.5): the cut's s, t start at 0.2 and 0.5.
    g_face_vertex* c = face->ring;
    const float st[4][2] = {{3.2f, 5.5f}, {3.2f, 6.5f}, {4.2f, 6.5f}, {4.2f, 5.5f}};
    // Going round the ring, v changes along the first side and u along the second, so s follows
    // the grid's columns and t its rows.
    for (int k = 0; k < 4; ++k, c = c->next) c->u = st[k][0], c->v = st[k][1];
    const vector3 hit = {0.5f, 1.5f, 4}, ahead = {0, 0, 1};
    ASSERT_TRUE(glass_shatter_face(face, &hit, &ahead, 30.0f));
    EXPECT_NEAR(Glass_grid[0][0].s, 0.2f, 1e-4f);
    EXPECT_NEAR(Glass_grid[0][0].t, 0.5f, 1e-4f);
    // The shift is a whole number, which keeps a repeating texture in place, and it is the same
    // for every grid point: 4.2 - 3 = 1.2 and 6.5 - 5 = 1.5.
    EXPECT_NEAR(Glass_grid[Glass_grid_columns - 1][Glass_grid_rows - 1].s, 1.2f, 1e-4f);
    EXPECT_NEAR(Glass_grid[Glass_grid_columns - 1][Glass_grid_rows - 1].t, 1.5f, 1e-4f);
    glass_shard* s = Glass_room_lists[0].first;
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->corners[0].s, 0.2f, 1e-4f) << "the first shard starts at the grid's first corner";
}

TEST_F(GlassShatter, AWallPaneGivesItsShardsToTheRoomAroundItAndGoesAtTheFlush)
{
    g_room* p = pane({0, 1, 4}, {1, 3, 4.1f});
    const int32_t rooms = g_room_pool_in_use(), faces = g_face_pool_in_use();
    const vector3 hit = {0.5f, 2, 4}, ahead = {0, 0, 1};
    ASSERT_TRUE(glass_shatter_face(front(p), &hit, &ahead, 30.0f));
    // A second shot at a pending pane is refused, which keeps its shards from being cut twice and
    // the pane from being queued twice.
    EXPECT_FALSE(glass_shatter_face(front(p), &hit, &ahead, 30.0f)) << "already pending";
    EXPECT_EQ(glass_shards_in_use(), 45) << "no second cut";
    EXPECT_EQ(ring_size(hall), 45);
    EXPECT_EQ(Glass_room_list_count, 1);
    EXPECT_TRUE(in_level(p)) << "the pane stands until the flush";
    glass_flush_pending();
    EXPECT_EQ(glass_pending_count(), 0);
    EXPECT_EQ(g_room_pool_in_use(), rooms - 1);
    EXPECT_EQ(g_face_pool_in_use(), faces - 6);
    // The flush also has to take the pane out of the hall's list of children, or the hall would
    // keep a pointer to a freed room.
    EXPECT_EQ(g_room_list_count_room(&hall->child_rooms, p), 0);
    EXPECT_EQ(scene.level->detail_count, 0);
    EXPECT_EQ(glass_shards_in_use(), 45) << "the shards fly on";
}

TEST_F(GlassShatter, EveryFaceOfABigPaneRoomLeavesTheLevel)
{
    g_room* p = g_room_alloc_box(scene.level, &hall->bbox_min, &hall->bbox_max);
    // The steps here do by hand what pane() gets from scene.wall: a detail room, flagged as glass
    // and listed among the hall's children.
    g_room_set_detail(p, scene.level, true);
    p->flags |= G_ROOM_GLASS;
    g_room_list_add(&hall->child_rooms, p);
    const vector3 toward = {0, 1, -10};
    kit_solid_grid_wall(scene.level, p, 2, 5.0f, {0, 1, 5}, {10, 9, 5}, 10, 8, toward);
    ASSERT_EQ(p->face_count, 80);
    const int32_t faces = g_face_pool_in_use();
    const vector3 hit = {0.5f, 1.5f, 5}, ahead = {0, 0, 1};
    ASSERT_TRUE(glass_shatter_face(p->faces, &hit, &ahead, 30.0f));
    glass_flush_pending();
    // The face that was hit is one of 80; all of them go back to the pool with the room.
    EXPECT_EQ(g_face_pool_in_use(), faces - 80);
    EXPECT_FALSE(in_level(p));
}

TEST_F(GlassShatter, RefusedAndDegeneratePanes)
{
    // A three-cornered face never shatters.
    g_room* tri = pane({5, 1, 4}, {6, 2, 4.1f});
    const vector3 t[3] = {{5, 1, 4}, {6, 1, 4}, {5, 2, 4}};
    const vector3 away = {5.3f, 1.3f, -10};
    g_face* three = kit_solid_face(scene.level, tri, t, 3, &away);
    const vector3 hit = {5.5f, 1.5f, 4}, ahead = {0, 0, 1};
    EXPECT_FALSE(glass_shatter_face(three, &hit, &ahead, 30.0f));
    EXPECT_FALSE(glass_shatter_face(nullptr, &hit, &ahead, 30.0f));
    EXPECT_EQ(glass_pending_count(), 0);
    // Two corners in one place: no cut, but the pane still goes.
    g_room* flat = pane({-6, 1, 4}, {-5, 2, 4.1f});
    const vector3 q[4] = {{-6, 1, 4}, {-6, 1, 4}, {-5, 2, 4}, {-5, 1, 4}};
    g_face* thin = kit_solid_face(scene.level, flat, q, 4, &away);
    // The check makes sure that the zero-length side reaches the shatter as part of a
    // four-cornered face.
    ASSERT_EQ(thin->corner_count, 4);
    EXPECT_TRUE(glass_shatter_face(thin, &hit, &ahead, 30.0f));
    // A side without length leaves nothing to cut, but the pane must not stay standing after the
    // hit.
    EXPECT_EQ(glass_shards_in_use(), 0);
    glass_flush_pending();
    EXPECT_FALSE(in_level(flat));
    // Sixteen panes pending at once: the seventeenth stays whole.
    std::vector<g_room*> panes;
    for (int i = 0; i < GLASS_MAX_PENDING + 1; ++i) {
        const float x = -18.0f + 2.0f * static_cast<float>(i);
        panes.push_back(pane({x, 5, 8}, {x + 0.5f, 5.5f, 8.1f}));
    }
    for (int i = 0; i < GLASS_MAX_PENDING + 1; ++i) {
        const vector3 at = {-17.75f + 2.0f * static_cast<float>(i), 5.25f, 8};
        // Panes 0 to 15 fill the pending list, with no flush in between, and number 16 is refused.
        EXPECT_EQ(glass_shatter_face(front(panes[i]), &at, &ahead, 30.0f), i < GLASS_MAX_PENDING) << i;
    }
}

TEST_F(GlassShatter, APaneBrokenDuringACarveGoesOnlyOnceTheCarveIsDone)
{
    g_room* slab = kit_carvable_slab(scene.level, {-15, 0, 10}, {-10, 4, 12}, 2, 2);
    g_room_build_bbox_tree(slab);
    g_solid* cutter = obj_scene::box_solid({0.5f, 0.5f, 0.5f});
    g_room* p = pane({0, 1, 4}, {1, 2, 4.1f});
    matrix3 identity;
    matrix_identity(&identity);
    const vector3 at = {-12.5f, 2, 10};
    g_room* rooms[1] = {slab};
    ASSERT_TRUE(boolean_start(scene.level, 1, rooms, cutter, &at, &identity, 1.0f, 0, 0.45f, 0.9f));
    // If the carve had ended already, the first flush would remove the pane and the test would
    // miss the case it is for.
    ASSERT_TRUE(boolean_in_progress());
    const vector3 hit = {0.5f, 1.5f, 4}, ahead = {0, 0, 1};
    ASSERT_TRUE(glass_shatter_face(front(p), &hit, &ahead, 30.0f));
    EXPECT_GT(glass_shards_in_use(), 0) << "the shards fly at once";
    glass_flush_pending();
    EXPECT_TRUE(in_level(p));
    // Each call does a part of the carve and returns true while there is more to do.
    while (boolean_step()) {}
    // The pane stayed pending through the carve, so this second flush is enough; no second shot is
    // needed.
    glass_flush_pending();
    EXPECT_FALSE(in_level(p));
    g_solid_free(cutter);
}

TEST_F(GlassShatter, AGlassFloorLetsGoOfTheBodiesOnItAndAWallDoesNot)
{
    g_room* floor = pane({-2, 2, -2}, {2, 2.1f, 2});
    g_room* wall = pane({10, 0, 0}, {10.1f, 4, 4});
    // Both bodies over the floor rest on its top at 2.1, as 2.6 - 0.5, so only their type sets the
    // character and the clutter apart.
    game_object* standing = obj_scene::body(OBJ_ENTITY, {0, 2.6f, 0}, 0.5f, PF_COLLIDE, 0.0f, hall);
    game_object* beside = obj_scene::body(OBJ_ENTITY, {9.5f, 1, 2}, 0.7f, PF_COLLIDE, 0.0f, hall);
    game_object* clutter = obj_scene::body(OBJ_CLUTTER, {1, 2.6f, 1}, 0.5f, PF_COLLIDE, 0.0f, hall);
    for (game_object* o : {standing, beside, clutter}) {
        ASSERT_NE(o, nullptr);
        // Bodies at rest are the case that matters: unless the shatter wakes it, a stopped
        // character would hang in the air.
        physics_stop(o);
    }
    g_face* top = nullptr;
    for (g_face* f = floor->faces; f != nullptr; f = f->next)
        if (f->plane.normal.y > 0.9f) top = f;
    const vector3 down = {0, -1, 0}, hit = {0, 2.1f, 0};
    ASSERT_TRUE(glass_shatter_face(top, &hit, &down, 30.0f));
    EXPECT_TRUE(physics_is_active(standing)) << "the character falls";
    EXPECT_FALSE(physics_is_active(clutter)) << "only characters and bodies";
    g_face* side = nullptr;
    // The west side is taken because the character stands there, at x = 9.5.
    for (g_face* f = wall->faces; f != nullptr; f = f->next)
        if (f->plane.normal.x < -0.9f) side = f;
    const vector3 at = {10, 2, 2}, east = {1, 0, 0};
    ASSERT_TRUE(glass_shatter_face(side, &at, &east, 30.0f));
    EXPECT_FALSE(physics_is_active(beside)) << "a standing pane holds nobody up";
}

TEST_F(GlassShatter, ABlastWearsDownPanesByDistanceAndBreaksGlassBrushes)
{
    g_room* near = pane({0, 1, 2}, {1, 2, 2.1f}, 10.0f);
    g_room* far = pane({6, 1, 2}, {7, 2, 2.1f}, 10.0f);
    mover_brush_object* brush = scene.door(40, {-3, 1.5f, 2}, {0.5f, 0.5f, 0.05f}, 20.0f);
    ASSERT_NE(brush, nullptr);
    // The flag goes on all faces of the solid before the blast, which looks for it when it comes
    // to the brush.
    for (g_face* f = brush->solid->faces; f != nullptr; f = f->next) f->flags |= 0x40u;
    brush->head.physics.velocity = {0, 0, 3};
    const vector3 at = {0.5f, 1.5f, 1}, lo = {-4.5f, -3, -4}, hi = {5.5f, 6, 6};
    // The box ends at x = 5.5 and the far pane starts at 6, so that pane is passed over; the near
    // pane and the brush lie within it.
    glass_shatter_radius(&at, &lo, &hi, 8.0f, 5.0f);
    // The near pane's box centre is 1.05 away: 8 x (5 - 1.05) / 5 = 6.32 of its life goes.
    EXPECT_NEAR(near->life, 10.0f - 8.0f * (5.0f - 1.05f) / 5.0f, 1e-3f);
    EXPECT_FALSE(glass_pane_is_pending(near));
    EXPECT_FLOAT_EQ(far->life, 10.0f) << "outside the box";
    // The brush went at once, its solid with it; its shards ride on its velocity.
    EXPECT_TRUE(brush->head.flags & OF_DELETED);
    EXPECT_EQ(brush->solid, nullptr);
    EXPECT_EQ(mover_brush_list_first(), nullptr);
    const std::vector<glass_shard*> cut = shards();
    ASSERT_FALSE(cut.empty());
    for (glass_shard* s : cut) {
        // The shards go to the room the brush stood in, so they outlast the brush.
        EXPECT_EQ(s->owner, hall);
        EXPECT_GE(s->life_ms, 495);
        EXPECT_LE(s->life_ms, 1006);
    }
    const float z0 = cut[0]->centre.z;
    // One step of 10 ms at a speed of 3 moves a shard by about 0.03 along z.
    advance(10);
    EXPECT_GT(cut[0]->centre.z, z0) << "moving from the next frame on";
    // A second blast uses up the near pane: radial shards, pending.
    glass_shatter_radius(&at, &lo, &hi, 8.0f, 5.0f);
    // The life goes from 3.68 to -2.64, and the pane is now pending until a flush.
    EXPECT_TRUE(glass_pane_is_pending(near));
    EXPECT_FALSE(glass_pane_is_pending(far));
}

TEST_F(GlassShatter, TwoBigPanesShareTheShardPool)
{
    g_room* a = pane({-8, 1, 4}, {-4, 5, 4.1f});
    g_room* b = pane({4, 1, 4}, {8, 5, 4.1f});
    const vector3 ahead = {0, 0, 1}, at_a = {-6, 3, 4}, at_b = {6, 3, 4};
    ASSERT_TRUE(glass_shatter_face(front(a), &at_a, &ahead, 60.0f));
    EXPECT_EQ(glass_shards_in_use(), 225);
    ASSERT_TRUE(glass_shatter_face(front(b), &at_b, &ahead, 60.0f));
    // The first pane takes 225 and leaves 159 free, so the second has to steal for its last 66
    // shards.
    EXPECT_EQ(glass_shards_in_use(), GLASS_SHARD_POOL_SIZE);
    // The rings must hold as many shards as the pool counts in use; a stolen shard that was not
    // attached again would show up here as a difference.
    EXPECT_EQ(static_cast<int32_t>(shards().size()), GLASS_SHARD_POOL_SIZE) << "every shard is in a ring";
}

}  // namespace
