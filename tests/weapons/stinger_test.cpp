// The stinger on the gun harness: its rockets (homing on a lock, else falling after 4 s), the
// re-fire rhythm, and the lock-on: the scan over lockable characters with its history, the
// marker's delay, slide and settle, the sight texture, and the resets.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "entities/entity_class.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "gun_harness.h"
#include "tests/graphics/gr_d3d_fixture.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/projectile.h"
#include "player_weapons/rocket.h"
#include "weapons/hand_held.h"
#include "weapons/stinger.h"
#include "world/room.h"

namespace {

// The lock projects characters onto the screen through the device's transforms.
struct device_host : gr_d3d_fixture {
    void TestBody() override {}
};

// Outlives the tests: the entity ring may keep a test's bodies after it.
entity_class Lockable_class{};

struct stinger_harness : gun_harness {
    std::unique_ptr<device_host> device;
    entity_class& lockable_class = Lockable_class;
    gr_screen_bodies saved_bodies{};

    void SetUp() override
    {
        device = std::make_unique<device_host>();
        device->SetUp();
        device->start();
        gun_harness::SetUp();
        saved_bodies = Gr_screen_bodies;
        // What the marker draws is not watched here.
        Gr_screen_bodies.bitmap = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     bool, bool, gr_mode) {};
        Gr_screen_bodies.line = [](const gr_vertex*, const gr_vertex*, gr_mode) {};
        Gr_screen_bodies.poly = [](int32_t, gr_vertex**, uint32_t, gr_mode) {};
        gr_reset_clip();
        lockable_class.flags = ECF_STINGER_TARGET;
        room->flags |= G_ROOM_DRAWN;
    }
    void TearDown() override
    {
        while (Proj_ring_head != nullptr) proj_free(Proj_ring_head);
        for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e))
            if (e->cls == &Lockable_class) e->cls = nullptr;  // no later test locks on them
        Gr_screen_bodies = saved_bodies;
        gun_harness::TearDown();
        device->TearDown();
    }
    // The player holding a stinger, looking along +z from its eye.
    void hold_stinger(int32_t reserve = 12)
    {
        hold(WT_STINGER, reserve, true);
        owner->eye_position = {0, 1, 0};
        matrix_identity(&owner->eye_orientation);
        matrix3 identity;
        matrix_identity(&identity);
        gr_screen.aspect = 1.0f;
        gr_setup_3d(&identity, &owner->eye_position, 90.0f, true, 1, false, false);
    }
    entity* lockable(const vector3& at)
    {
        entity* e = body(at);
        e->cls = &lockable_class;
        e->head.flags |= OF_IN_VIEW;
        return e;
    }
    stinger_lock_view lock() const
    {
        stinger_lock_view v{};
        EXPECT_TRUE(stinger_lock_state(g, &v));
        return v;
    }
    // A press of the secondary control, then a frame with it up.
    object_handle scan()
    {
        play("s.");
        return lock().target;
    }
    // Frames with the targeting read-out over the view, which draws the lock marker.
    void drawn_frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            frame();
            stinger_visit_targets(g);
        }
    }
    std::vector<projectile*> rockets() const
    {
        std::vector<projectile*> out;
        for (projectile* p = Proj_ring_head; p != nullptr; p = proj_ring_next(p))
            if (p->class_kind == PROJ_ROCKET) out.push_back(p);
        return out;
    }
};

using LockOn = stinger_harness;
using Stinger = stinger_harness;

// With two lockable characters on screen: the nearer, the other, a reset with the history
// emptied, the nearer again. Characters failing any test are never picked.
TEST_F(LockOn, TheScanWalksTheLockableCharactersNearestFirst)
{
    hold_stinger();
    const object_handle nearer = lockable({1, 1, 8})->head.handle;
    const object_handle farther = lockable({-2, 1, 14})->head.handle;
    entity* friendly = lockable({0, 1, 4});
    friendly->entity_flags |= EF_FRIENDLY;
    lockable({0.5f, 1, 5})->head.flags &= ~OF_IN_VIEW;
    body({0, 1, 3});                              // not of a lockable class
    lockable({0.2f, 1, 6})->head.life = 0.0f;     // dead
    lockable({0, 1, -5});                         // behind the view
    EXPECT_EQ(scan(), nearer);
    EXPECT_EQ(lock().history_count, 1);
    EXPECT_EQ(g->gun_get_fp_part()->gun_get_reticle_bitmap(), g->gun_get_fp_part()->gun_get_enemy_reticle_bitmap())
        << "the lock reticle from the first scan on, while still seeking";
    EXPECT_EQ(scan(), farther);
    EXPECT_EQ(scan(), OBJ_HANDLE_NONE) << "every one picked: the lock resets";
    EXPECT_EQ(lock().history_count, 0);
    EXPECT_EQ(scan(), nearer);
    play("s");
    play(std::string(30, 's').c_str());
    EXPECT_EQ(lock().target, farther) << "a held control scans once a press";
}

// The secondary scans only from idle and never in a match; a 17th pick in a row resets the lock
// instead of writing past the history.
TEST_F(LockOn, NoScanInAMatchOrOutsideIdleAndAFullHistoryResets)
{
    hold_stinger();
    for (int i = 0; i < 17; ++i) lockable({static_cast<float>(i % 5) - 2.0f, 1, 5.0f + i});
    Multiplayer_active = 1;
    EXPECT_EQ(scan(), OBJ_HANDLE_NONE) << "a match";
    Multiplayer_active = 0;
    g->gun_set_state(GUN_RELOADING, 0);
    EXPECT_EQ(scan(), OBJ_HANDLE_NONE) << "reloading";
    g->gun_set_state(GUN_IDLE, 0);
    std::vector<object_handle> picked;
    for (int i = 0; i < 16; ++i) picked.push_back(scan());
    for (size_t i = 0; i < picked.size(); ++i) {
        EXPECT_NE(picked[i], OBJ_HANDLE_NONE) << i;
        for (size_t j = 0; j < i; ++j) EXPECT_NE(picked[i], picked[j]);
    }
    EXPECT_EQ(lock().history_count, 16);
    EXPECT_EQ(scan(), OBJ_HANDLE_NONE) << "the 17th pick resets";
    EXPECT_EQ(lock().history_count, 0);
    EXPECT_EQ(scan(), picked[0]) << "and the next press starts with the nearest again";
}

// The marker: no lock before 250 ms even on a target at the screen centre (and no stray marker
// there), the lock on the first drawn frame within 20 pixels after the delay; paused frames
// neither spin, move nor lock; the sight texture shows the lock and is restored by a new target.
TEST_F(LockOn, TheMarkerDelaySlideAndSettle)
{
    hold_stinger();
    const object_handle centred = lockable({0, 1, 10})->head.handle;
    const object_handle aside = lockable({4, 1, 10})->head.handle;
    ASSERT_EQ(scan(), centred);
    const int32_t cx = gr_clip_width() / 2, cy = gr_clip_height() / 2;
    drawn_frames(22);
    auto v = lock();
    EXPECT_FALSE(v.locked) << "within the 250 ms delay";
    EXPECT_EQ(v.marker_x, cx);
    EXPECT_EQ(v.marker_y, cy);
    EXPECT_EQ(v.sight_texture, stinger_sight_bitmap(false));
    drawn_frames(4);
    v = lock();
    EXPECT_TRUE(v.locked) << "the delay is over";
    EXPECT_EQ(v.sight_texture, stinger_sight_bitmap(true));

    ASSERT_EQ(scan(), aside);
    v = lock();
    EXPECT_FALSE(v.locked);
    EXPECT_EQ(v.sight_texture, stinger_sight_bitmap(false)) << "a new target puts the sight back";
    float sx = 0, sy = 0;
    ASSERT_TRUE(gr_project_point(&obj_from_handle(aside)->position, &sx, &sy));
    const float far = std::hypot(sx - cx, sy - cy);
    ASSERT_GT(far, 40.0f);
    gameplay_pause(1);
    drawn_frames(50);
    v = lock();
    EXPECT_EQ(v.marker_x, cx) << "paused: no move";
    EXPECT_FALSE(v.locked);
    const float spin = v.marker_spin;
    drawn_frames(5);
    EXPECT_EQ(lock().marker_spin, spin) << "paused: no spin";
    gameplay_unpause(true);
    // A long frame takes the marker onto the target without overshooting it.
    frame_ms = 1000;
    drawn_frames(1);
    frame_ms = 10;
    v = lock();
    EXPECT_FALSE(v.locked) << "the step lands on the target; the lock comes on the next frame";
    EXPECT_EQ(v.marker_x, static_cast<int32_t>(sx));
    EXPECT_EQ(v.marker_y, static_cast<int32_t>(sy));
    drawn_frames(1);
    EXPECT_TRUE(lock().locked);
}

// A marker still sliding gives an unguided rocket with the 4000 ms drop timer; a settled lock a
// homing one. Both fly at 45 from 0.4 behind the muzzle without gravity.
TEST_F(Stinger, RocketsHomeOnlyOnASettledLock)
{
    hold_stinger();
    const object_handle target = lockable({3, 1, 10})->head.handle;
    ASSERT_EQ(scan(), target);
    drawn_frames(2);
    play("#");
    auto r = rockets();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->homing_target, OBJ_HANDLE_NONE) << "seeking: unguided";
    EXPECT_TRUE(timestamp_valid(rocket_from(r[0])->drop_timer));
    EXPECT_NEAR(vector_length(&r[0]->head.physics.velocity), 45.0f, 0.1f);
    EXPECT_FALSE(r[0]->head.physics.flags & PF_GRAVITY);
    play(std::string(200, '.').c_str());
    ASSERT_EQ(g->state, GUN_IDLE);
    ASSERT_EQ(lock().target, target) << "the seeking lock outlives the shot";
    ASSERT_EQ(scan(), OBJ_HANDLE_NONE) << "a second press with the one target picked resets";
    ASSERT_EQ(scan(), target);
    drawn_frames(60);
    ASSERT_TRUE(lock().locked);
    play("#");
    r = rockets();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1]->homing_target, target) << "locked: homing";
}

// Holding the trigger fires every 2000 ms; a release during the delay lets it run out and returns
// to idle without another rocket.
TEST_F(Stinger, HeldTriggerRhythm)
{
    hold_stinger(30);
    std::vector<int32_t> at;
    for (int i = 0; i < 450; ++i) {
        const int32_t before = g->gun_get_clip();
        play("#");
        if (g->gun_get_clip() < before) at.push_back(i);
    }
    EXPECT_EQ(at, (std::vector<int32_t>{0, 200, 400}));
    play(std::string(120, '.').c_str());
    EXPECT_EQ(g->state, GUN_FIRING) << "the delay still runs";
    play(std::string(40, '.').c_str());
    EXPECT_EQ(g->state, GUN_IDLE);
    EXPECT_EQ(rockets().size(), 3u) << "no rocket after the release";
}

// The lock ends with a reload, a holster, the vehicle-seat and cut-scene drop, and when the
// read-out finds its target gone from the view.
TEST_F(LockOn, ResetsEndTheLock)
{
    hold_stinger();
    const object_handle target = lockable({0, 1, 10})->head.handle;
    const struct {
        const char* what;
        void (*end)(stinger_harness*);
    } rows[] = {
        {"reload", [](stinger_harness* h) {
             h->g->gun_set_clip_fraction(0.5f);
             ASSERT_TRUE(h->g->gun_reload(0));
             h->frames(1);
         }},
        {"holster", [](stinger_harness* h) { ASSERT_EQ(h->g->gun_holster(), 0); }},
        {"seat or cut-scene", [](stinger_harness* h) { stinger_drop_lock(h->owner); }},
        {"gone from the view", [](stinger_harness* h) {
             game_object* t = obj_from_handle(h->lock().target);
             t->flags &= ~OF_IN_VIEW;
             stinger_visit_targets(h->g);
             t->flags |= OF_IN_VIEW;
         }},
    };
    for (const auto& r : rows) {
        g->gun_set_state(GUN_IDLE, 0);
        stinger_set_lock_target(g, OBJ_HANDLE_NONE);
        ASSERT_EQ(scan(), target) << r.what;
        r.end(this);
        const auto v = lock();
        EXPECT_EQ(v.target, OBJ_HANDLE_NONE) << r.what;
        EXPECT_EQ(v.history_count, 0) << r.what;
    }
}

}  // namespace
