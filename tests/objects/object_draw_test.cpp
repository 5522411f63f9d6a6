// The object drawing passes over the frame's render queue: which pass queues an object after
// it moved, rode a moved host or sits in a host cycle; the skipped frames; sorted and unsorted
// queueing; the entity rules; the bad-type stop; and the glare line-of-sight cache.
#include <gtest/gtest.h>

#include <cstring>

#include "core/timer.h"
#include "effects/glare.h"
#include "entities/entity.h"
#include "gameplay/gameplay.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_view.h"
#include "objects/object_draw.h"
#include "objects/object_pool.h"
#include "scene.h"

namespace {

// Each test gets a fresh scene with one box room and an empty global render queue. A test lists
// objects through listed(), runs the drawing passes and reads the outcome back from the
// OBJ_FRAME_QUEUED bit. SetUp clears Gameplay_skip_draw because the passes queue nothing while it
// is set.
struct ObjDraw : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;

    void SetUp() override
    {
        room = scene.box_room({0, 0, 0}, {20, 10, 10});
        gameplay_render_queue_clear();
        Gameplay_skip_draw = false;
    }
    void TearDown() override { gameplay_render_queue_clear(); }

    // Stands in for the visibility step: it marks the body as in view and appends its handle to
    // Render_queue by hand. A body made straight through obj_scene::body has neither, which is how
    // the tests make an unseen object.
    game_object* listed(int32_t type, vector3 at, uint32_t flags = 0)
    {
        game_object* obj = obj_scene::body(type, at, 0.5f, 0);
        obj->flags |= flags | OF_IN_VIEW;
        Render_queue[Render_queue_count++] = obj->handle;
        return obj;
    }
    static bool queued(const game_object* obj) { return (obj->frame_state & OBJ_FRAME_QUEUED) != 0; }
};

}  // namespace

// Each row sets the move flags and names the pass that must take the object. A plainly moved
// object is taken by neither, because its room update is still due; OF_FIXED_ROOM lifts that wait
// and lets the late pass take it.
TEST_F(ObjDraw, AnObjectIsQueuedOnlyOnceItsPoseAndRoomAreFinal)
{
    struct when {
        const char* what;
        uint32_t flags;
        uint32_t frame_state;
        bool early, late;
    } cases[] = {
        {"still", 0, 0, true, false},
        {"moved by physics, no room change", 0, OBJ_FRAME_PHYSICS_MOVED, false, true},
        {"moved", OF_MOVED, OBJ_FRAME_PHYSICS_MOVED, false, false},
        {"moved in a fixed room", OF_MOVED | OF_FIXED_ROOM, OBJ_FRAME_PHYSICS_MOVED, false, true},
    };
    for (const when& w : cases) {
        SCOPED_TRACE(w.what);
        // Every row starts from an empty queue, so the passes meet just the object of that row.
        gameplay_render_queue_clear();
        game_object* obj = listed(OBJ_ITEM, {5, 5, 5}, w.flags);
        obj->frame_state |= w.frame_state;
        obj_draw_pass_early();
        EXPECT_EQ(queued(obj), w.early);
        obj_draw_pass_late();
        // The queued bit stays set after the early pass, so the expectation here adds up both
        // passes.
        EXPECT_EQ(queued(obj), w.early || w.late);
        obj_destroy(obj);
    }
}

TEST_F(ObjDraw, AnObjectOnAMovedHostWaitsAndAHostCycleEndsTheWalk)
{
    game_object* host = obj_scene::body(OBJ_ITEM, {2, 5, 5}, 0.5f, 0);
    host->flags |= OF_MOVED;
    // In the table above OF_FIXED_ROOM let a moved object through in the late pass. The rider has
    // it too, which leaves its moved host as the reason to wait.
    game_object* rider = listed(OBJ_ITEM, {3, 5, 5}, OF_MOVED | OF_FIXED_ROOM);
    rider->host = host->handle;
    game_object* a = listed(OBJ_ITEM, {6, 5, 5}, OF_MOVED | OF_FIXED_ROOM);
    game_object* b = obj_scene::body(OBJ_ITEM, {7, 5, 5}, 0.5f, 0);
    // The two objects host each other, so a walk from a goes to b and back to a. It has to stop
    // there, or the pass would not return; a is then judged by its own flags, like the second row
    // of the table above, and goes in late.
    a->host = b->handle;
    b->host = a->handle;
    a->flags &= ~OF_MOVED;   // a still object of a cycle whose members stayed put
    a->frame_state |= OBJ_FRAME_PHYSICS_MOVED;
    obj_draw_pass_early();
    obj_draw_pass_late();
    EXPECT_FALSE(queued(rider));
    EXPECT_TRUE(queued(a));
}

TEST_F(ObjDraw, AMovedEntityWaitsForItsOwnPassAfterItsRoomUpdate)
{
    game_object* e = listed(OBJ_ENTITY, {5, 5, 5}, OF_MOVED);
    game_object* unseen = obj_scene::body(OBJ_ENTITY, {8, 5, 5}, 0.5f, 0);
    obj_draw_pass_early();
    obj_draw_pass_late();
    EXPECT_FALSE(queued(e));
    // The entity pass takes one object and is called by hand here, in the place where the entity's
    // room update would be finished. OF_MOVED is still set on e and does not hold it back in this
    // pass.
    obj_draw_pass_entity(e);
    EXPECT_TRUE(queued(e));
    obj_draw_pass_entity(unseen);   // not in view
    EXPECT_FALSE(queued(unseen));
}

TEST_F(ObjDraw, NothingIsQueuedInTheFrameAfterALoad)
{
    // This object would be queued by the early pass in a normal frame, so a false result below
    // comes from the skip flag alone.
    game_object* still = listed(OBJ_ITEM, {5, 5, 5});
    game_object* e = listed(OBJ_ENTITY, {6, 5, 5});
    Gameplay_skip_draw = true;
    obj_draw_pass_early();
    obj_draw_pass_late();
    obj_draw_pass_entity(e);
    Gameplay_skip_draw = false;
    EXPECT_FALSE(queued(still));
    EXPECT_FALSE(queued(e));
}

TEST_F(ObjDraw, TranslucentObjectsGoToTheSortedListOthersDrawInTheirRoom)
{
    game_object* plain = listed(OBJ_ITEM, {5, 5, 5});
    game_object* clear = listed(OBJ_ITEM, {6, 5, 5}, OF_TRANSLUCENT);
    game_object* trigger = listed(OBJ_TRIGGER, {7, 5, 5});
    // The counter goes up for an object drawn at once and not for one put into the sorted list. A
    // translucent object therefore returns true and gets its queued bit while the count stays at
    // 1.
    Render_object_count = 0;
    EXPECT_TRUE(obj_render_by_type(plain));
    EXPECT_EQ(Render_object_count, 1);   // drawn at once through its room
    EXPECT_TRUE(obj_render_by_type(clear));
    EXPECT_EQ(Render_object_count, 1);   // into the depth-sorted list
    EXPECT_TRUE(queued(clear));
    EXPECT_FALSE(obj_render_by_type(trigger));
    EXPECT_FALSE(queued(trigger));
}

TEST_F(ObjDraw, EntitiesHiddenOrWithoutABodyAreNotQueued)
{
    game_object* hidden = listed(OBJ_ENTITY, {5, 5, 5});
    obj_hide(hidden);
    game_object* bodiless = listed(OBJ_ENTITY, {6, 5, 5});
    // An entity with the local player's uid counts as having no body to draw, although it is in
    // view and not hidden.
    bodiless->uid = OBJ_UID_LOCAL_PLAYER;
    game_object* shown = listed(OBJ_ENTITY, {7, 5, 5});
    EXPECT_FALSE(obj_entity_add_to_render(reinterpret_cast<entity*>(hidden)));
    EXPECT_FALSE(obj_entity_add_to_render(reinterpret_cast<entity*>(bodiless)));
    EXPECT_TRUE(obj_entity_add_to_render(reinterpret_cast<entity*>(shown)));
    EXPECT_TRUE(obj_entity_visible(reinterpret_cast<entity*>(shown)));
}

TEST_F(ObjDraw, DrawingAnUnknownTypeStops)
{
    game_object* obj = obj_scene::body(OBJ_ITEM, {5, 5, 5}, 0.5f, 0);
    obj->type = OBJ_CAMERA;
    // The exit happens in the death test's child process, so this process goes on with the bad
    // type still in the object.
    EXPECT_EXIT(obj_draw_by_type(obj), ::testing::ExitedWithCode(1), "obj_draw_by_type: bad object type 8");
    // The record came from the item pool, so it gets its own type back before the scene is torn
    // down.
    obj->type = OBJ_ITEM;
}

namespace {

// The eye is at x = 2 and the wall fills x = 9 to 10. The line to behind, at x = 15, crosses it,
// while open, at x = 5, lies in front of it. The corona options and the view are global, so they
// are saved and put back around each test.
struct GlareCache : ObjDraw {
    glare g{};
    vector3 eye = {2, 5, 5};
    vector3 behind = {15, 5, 5}, open = {5, 5, 5};
    uint32_t saved[3];
    gr_view_state saved_view;

    void SetUp() override
    {
        ObjDraw::SetUp();
        scene.wall(room, {9, 1, 1}, {10, 9, 9});
        // The loop counts on the three corona options having consecutive ids from
        // GR_DETAIL_CORONAS on.
        for (int i = 0; i < 3; ++i)
            saved[i] = gr_detail_get(GR_DETAIL_CORONAS + i);
        set_options(1, 0, 1000.0f);
        saved_view = gr_view;
        gr_view.camera_copy = eye;
        timestamp_reset_clocks();
    }
    void TearDown() override
    {
        for (int i = 0; i < 3; ++i)
            gr_detail_set(GR_DETAIL_CORONAS + i, saved[i]);
        gr_view = saved_view;
        ObjDraw::TearDown();
    }
    // Options are stored as 32-bit integers, so the range goes in as the bit pattern of the float;
    // a plain conversion would store the number 4 for 4.0f. The range is squared: 1000 reaches
    // about 31.6 units, enough for both targets at 3 and 13 units.
    static void set_options(uint32_t on, uint32_t period_ms, float range_squared)
    {
        uint32_t bits;
        std::memcpy(&bits, &range_squared, sizeof bits);
        gr_detail_set(GR_DETAIL_CORONAS, on);
        gr_detail_set(GR_DETAIL_CORONA_MS, period_ms);
        gr_detail_set(GR_DETAIL_CORONA_RANGE, bits);
    }
};

}  // namespace

TEST_F(GlareCache, WithoutAPeriodEveryCallTestsTheLine)
{
    EXPECT_FALSE(glare_visible_cached(&g, &eye, &behind));
    EXPECT_TRUE(glare_visible_cached(&g, &eye, &open));
    EXPECT_FALSE(glare_visible_cached(&g, &eye, &behind));
    // With a period of 0 no retest time is set, so nothing holds an old answer.
    EXPECT_FALSE(timestamp_unpaused_valid(g.retest));
}

TEST_F(GlareCache, WithAPeriodTheCachedAnswerHoldsUntilTheRetest)
{
    set_options(1, 1000, 1000.0f);
    EXPECT_TRUE(glare_visible_cached(&g, &eye, &open));
    EXPECT_TRUE(glare_visible_cached(&g, &eye, &behind));   // cached
    const int left = timestamp_unpaused_time_left(g.retest);
    // The retest may fall between half and twice the period of 1000 ms, with one millisecond of
    // slack at the lower end.
    EXPECT_GE(left, 500 - 1);
    EXPECT_LE(left, 2000);
    // 2001 ms is past the longest delay allowed above, so the cached yes has run out whatever
    // delay was picked.
    timestamp_advance_clocks(2001, 2001);
    EXPECT_FALSE(glare_visible_cached(&g, &eye, &behind));
}

TEST_F(GlareCache, BeyondTheRangeTheAnswerIsNoAndTheCacheStays)
{
    set_options(1, 1000, 1000.0f);
    EXPECT_TRUE(glare_visible_cached(&g, &eye, &open));
    // The cached answer is made stale first. If the range were not checked before the line, the
    // blocked line to behind would be tested now and would clear GLARE_VISIBLE.
    timestamp_advance_clocks(2001, 2001);
    set_options(1, 1000, 4.0f);   // 2 units
    EXPECT_FALSE(glare_visible_cached(&g, &eye, &behind));
    EXPECT_TRUE(g.flags & GLARE_VISIBLE);
    // The retest time is either unset or already past, which shows that the refusal by range
    // started no new period.
    EXPECT_FALSE(timestamp_unpaused_valid(g.retest) && !timestamp_unpaused_elapsed(g.retest));
}

TEST_F(GlareCache, CoronasOffAnswerNo)
{
    // The open target is in range with a clear line, so the option alone makes the answer no.
    set_options(0, 0, 1000.0f);
    EXPECT_FALSE(glare_visible_cached(&g, &eye, &open));
}
