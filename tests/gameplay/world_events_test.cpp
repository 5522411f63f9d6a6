// Object, mover and world events on a small kit-made level read in process: each case signals an
// event whose fields came from the level file and looks at the world after it, stepped at 1/60 s.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/timer.h"
#include "effects/carvex_fx.h"
#include "entities/entity.h"
#include "gameplay/event.h"
#include "gameplay/events/world_events.h"
#include "gameplay/trigger.h"
#include "objects/mover.h"
#include "objects/object_pool.h"
#include "objects/item.h"
#include "objects/physics.h"
#include "player_weapons/player.h"
#include "tests/gameplay/event_level.h"
#include "tests/objects/scene.h"
#include "tests/world/level_test_support.h"
#include "tools/kit/level_compiler.h"
#include "tools/kit/material_table_writer.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/material.h"
#include "world/path_node.h"
#include "world/room.h"

namespace {

// A hall, a pool room east of it with water 2.5 high, a lift in the hall, and the events the
// cases signal (their fields as the level file carries them).
const char* const World_level = R"(level "World events"
texture w "w.tga" color 100 100 100
texture water "liq.tga" color 70 170 220
room hall -8 0 -8 8 4 8 walls=w floor=w ceiling=w
room pool 8 0 -3 16 3 3 walls=w floor=w ceiling=w
portal hall pool 8 0 -1.5 8 2.5 1.5
water pool basin 9 -2 15 2 2.5 tex=water
lift hall_lift -3 0 2 -1 0.3 4 rise 2 time 2 pause 3 tex=w
node n_a 0 1 -4 radius 0.8 height 2
node n_b 4 1 -4 radius 0.8 height 2
link n_a n_b
start 0 0.1 -6 heading 0
event e_target Delay 0 1 0
event e_remove Remove_Object 0 1 0 links e_target
event e_drain Liquid_Depth 12 1 0 float1 -2 float2 4
event e_flood Liquid_Depth 12 1 0 float1 1 float2 0
event e_dry Liquid_Depth 0 1 0 float1 1 float2 2
event e_gone Liquid_Depth 0 1 400 float1 1 float2 0
event e_back Reverse_Mover 0 1 0 int1 0 links hall_lift
event e_back_other Reverse_Mover 0 1 0 int1 1 links hall_lift
event e_faster Modify_Rotating_Mover 0 1 0 str1 increase float1 50 links hall_lift
event e_slower Modify_Rotating_Mover 0 1 0 str1 Decrease float1 50 links hall_lift
event e_pause Mover_Pause 0 1 0 links hall_lift
event e_nav Enable_Navpoint 0 1 0 links n_b
event e_hide Hide_Room 0 1 0
event e_hide_nowhere Hide_Room 0 1 400
event e_gravity Set_Gravity 0 1 0 float1 7.5
event e_pad Teleport 4 0.5 -2 heading 90
event e_blast Explode 0 1 0 bool1 1 float1 10 float2 5 float3 3
event e_blast_small Explode 0 1 0 bool1 1 float1 0.1 float2 5 float3 3
event e_blast_mid Explode 0 1 0 bool1 1 float1 2 float2 5 float3 3
event e_physics Turn_Off_Physics 0 1 0
event e_pickup Item_Pickup_State 0 1 0
event e_brush Unhide_Brush 5 1 5
block hall crate 4 0 4   6 2 6   tex=w
)";

// Loads one small compiled level for each test, finds its hall, pool and lift, signals an event
// with on or off and reads the change straight from rooms, movers and objects. Timed events move
// only when step_frames runs, and it runs the events alone: movers, physics and entities are not
// stepped. Links to objects made during a test are added by hand, since the level text cannot name
// them. The level, player list and gravity are global, so TearDown deletes players, then objects,
// then the level and its events.
struct WorldEvents : ::testing::Test {
    void SetUp() override {
        timestamp_reset_clocks();
        kit_material plain;
        plain.name = "Plain";
        material_read_table_text(kit_materials_table_text({plain}).c_str());
        event_level_load(World_level, "world.zql");
        // Fatal assertions in event_level_load return only from that helper, so SetUp must stop by
        // itself before it uses a level that did not load.
        if (HasFatalFailure()) return;
        hall = g_solid_find_room(Level_state.static_solid, nullptr, &hall_point, &hall_point);
        pool = g_solid_find_room(Level_state.static_solid, nullptr, &pool_point, &pool_point);
        ASSERT_NE(hall, nullptr);
        ASSERT_NE(pool, nullptr);
        ASSERT_NE(pool->liquid_room, nullptr);
        for (mover_object* m = mover_list_first(); m != nullptr; m = mover_list_next(m)) lift = m;
        ASSERT_NE(lift, nullptr);
    }
    void TearDown() override {
        while (Player_ring_head != nullptr) player_delete(Player_ring_head);
        Main_player = nullptr;
        obj_destroy_all();
        level_unload_for_test();
        event_clear_all();
        // The gravity test leaves the global value at 7.5; this lets the next test start from 15.
        physics_set_gravity(15.0f);
    }
    // Events in source order: e_target is 0, e_remove 1, and so on.
    static event_base* ev(const char* name) {
        // The position in this list is the index given to event_from_index, so it must follow the
        // event lines of World_level exactly: e_drain stands third and is 2. An event added to the
        // text alone would shift the names after it.
        static const char* const order[] = {"e_target", "e_remove", "e_drain", "e_flood", "e_dry", "e_gone",
                                            "e_back", "e_back_other", "e_faster", "e_slower", "e_pause", "e_nav",
                                            "e_hide", "e_hide_nowhere", "e_gravity", "e_pad", "e_blast",
                                            "e_blast_small", "e_blast_mid", "e_physics", "e_pickup", "e_brush"};
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(order)); ++i)
            if (std::string(order[i]) == name) return event_from_index(i);
        return nullptr;
    }
    static void on(event_base* e) { event_activate(e, -1, -1, -1, 1); }
    static void off(event_base* e) { event_activate(e, -1, -1, -1, 0); }
    // The clock counts whole milliseconds, so a step is 16 ms and 63 steps make 1008 ms. It
    // advances before the events run, so each pass sees the new time.
    static void step_frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            timestamp_advance_clocks(16, 16);
            event_process_all();
        }
    }
    // Reads one corner of the first face, which stands for the whole surface as long as that face
    // is the flat top; the check for 2.5 in the liquid test would fail on a face at another
    // height.
    float surface() const { return pool->liquid_room->faces->ring->vertex->position.y; }
    entity* body_at(const vector3& at, float eye_height) {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.5f, PF_COLLIDE, 1.0f, nullptr));
        e->eye_position = {at.x, at.y + eye_height, at.z};
        return e;
    }

    vector3 hall_point = {0, 1, 0};
    vector3 pool_point = {12, 1, 0};
    g_room* hall = nullptr;
    g_room* pool = nullptr;
    mover_object* lift = nullptr;
};

TEST_F(WorldEvents, RemoveObjectDisablesItsEventsWhoseSignalsStillCount) {
    event_base* target = ev("e_target");
    ASSERT_EQ(ev("e_remove")->links[0].kind, EVENT_LINK_EVENT);
    game_object* keg = obj_scene::body(OBJ_CLUTTER, {2, 1, 2}, 0.5f, PF_COLLIDE, 1.0f, nullptr);
    ASSERT_NE(keg, nullptr);
    event_base* remove = ev("e_remove");
    remove->links[remove->link_count++] = {keg->handle, EVENT_LINK_OBJECT};
    on(remove);
    EXPECT_TRUE(keg->flags & OF_DELETED);
    EXPECT_TRUE(target->flags & EVENT_FLAG_DISABLED);
    // A disabled event does nothing but still spends its limit: the first signal takes activations
    // from 0 to 1, and after enabling, the second is refused because 1 is the limit.
    target->activation_limit = 1;
    on(target);
    EXPECT_EQ(target->activations, 1) << "the signal counted";
    event_enable(target);
    on(target);
    EXPECT_EQ(target->activations, 1) << "and it had been its last";
}

// The carve is held between 0.5 and 4 while the event keeps the radius it read: 10 carves 4, 2
// stays 2, and 0.1 becomes 0.5, which is below the least carve of 1 and so queues nothing.
TEST_F(WorldEvents, ExplodeCarvesWithinItsBoundsWhileTheBlastKeepsItsRadius) {
    if (carvex_hole_get(0, nullptr, nullptr) == nullptr) carvex_hole_load();
    float outer = 0.0f;
    ASSERT_NE(carvex_hole_get(0, nullptr, &outer), nullptr);
    carvex_fx_init();
    struct Case {
        const char* event;
        float radius;   // as read
        bool queued;    // the carve refuses a radius below 1
        float carved;
    };
    const Case cases[] = {{"e_blast", 10.0f, true, 4.0f}, {"e_blast_mid", 2.0f, true, 2.0f}, {"e_blast_small", 0.1f, false, 0.5f}};
    for (const Case& c : cases) {
        carvex_fx_init();
        auto* x = static_cast<explode_event*>(ev(c.event));
        EXPECT_EQ(x->radius, c.radius) << c.event;
        EXPECT_EQ(x->damage, 5.0f);
        EXPECT_EQ(x->shake_radius, 3.0f);
        on(x);
        ASSERT_EQ(carvex_fx_queue_count(), c.queued ? 1 : 0) << c.event;
        if (c.queued) {
            // The queued scale multiplies the hole shape's own outer radius, so the product is the
            // radius in level units.
            EXPECT_NEAR(carvex_fx_queued(0)->scale * outer, c.carved, 1e-4f) << c.event;
        }
    }
    carvex_fx_init();
}

TEST_F(WorldEvents, LiquidDepthMovesTheSurfaceEvenlyAndMarksWhoIsUnderIt) {
    const float start = surface();
    ASSERT_NEAR(start, 2.5f, 1e-4f);
    entity* swimmer = body_at({12, 1, 0}, 0.8f);  // camera at 1.8, under the surface
    ASSERT_NE(swimmer, nullptr);
    swimmer->entity_flags |= EF_EYE_UNDER_LIQUID;
    player* p = player_create(true);
    p->entity_handle = swimmer->head.handle;
    swimmer->owner = p;

    auto* drain = static_cast<liquid_depth_event*>(ev("e_drain"));
    EXPECT_EQ(drain->duration_ms, 4000);
    on(drain);
    // 1/60 s steps at 16 ms: after 1 s of them the surface is down by a quarter of 2 units.
    step_frames(63);
    // 1008 of 4000 ms is 0.252 of the change: 2.5 - 0.504 = 1.996, still above the eye at 1.8.
    EXPECT_NEAR(surface(), start - 2.0f * (63 * 16) / 4000.0f, 0.02f);
    EXPECT_TRUE(swimmer->entity_flags & EF_EYE_UNDER_LIQUID);
    // At 2016 ms the surface is near 1.49: under the eye but over the body's position at 1.0, so
    // the two flags part here.
    step_frames(63);
    EXPECT_NEAR(surface(), start - 2.0f * (126 * 16) / 4000.0f, 0.02f);
    EXPECT_FALSE(swimmer->entity_flags & EF_EYE_UNDER_LIQUID) << "the camera has come out at 1.8";
    EXPECT_TRUE(swimmer->head.flags & OF_IN_LIQUID);
    step_frames(200);
    EXPECT_NEAR(surface(), start - 2.0f, 1e-3f) << "the whole change, and no further";
    EXPECT_FALSE(drain->running);
    EXPECT_FALSE(swimmer->head.flags & OF_IN_LIQUID) << "the body at 1.0 is above 0.5";
    // On a level plane normal.y * y + d = 0, so y = -d / normal.y. The plane is stored apart from
    // the corners and has to be moved with them.
    const float g_plane_height = -pool->liquid_room->faces->plane.d / pool->liquid_room->faces->plane.normal.y;
    EXPECT_NEAR(g_plane_height, start - 2.0f, 1e-3f) << "the face plane follows its corners";

    // Duration 0 applies at once; a place without liquid, or without a room, does nothing.
    on(ev("e_flood"));
    step_frames(1);
    EXPECT_NEAR(surface(), start - 1.0f, 1e-3f);
    // e_dry stands in the hall, which has no water, and e_gone at z = 400, outside every room. 200
    // steps are 3200 ms, more than the 2 s of e_dry, so a late change would be seen too.
    for (const char* name : {"e_dry", "e_gone"}) {
        auto* l = static_cast<liquid_depth_event*>(ev(name));
        on(l);
        step_frames(200);
        EXPECT_FALSE(l->running) << name;
        EXPECT_NEAR(surface(), start - 1.0f, 1e-3f) << name;
    }
}

TEST_F(WorldEvents, MoverEventsReverseOnlyMovingMoversAndScaleTheirTimes) {
    auto* back = static_cast<reverse_mover_event*>(ev("e_back"));
    // Reading turns the file's int1 round: 0 gives a match on forward movement, 1 on backward.
    EXPECT_EQ(back->direction_match, 1);
    EXPECT_EQ(static_cast<reverse_mover_event*>(ev("e_back_other"))->direction_match, 0);
    ASSERT_TRUE(mover_is_idle(lift));
    const int32_t standing_at = lift->current;
    on(back);
    EXPECT_TRUE(mover_is_idle(lift)) << "a standing mover is left standing";
    EXPECT_EQ(lift->current, standing_at);

    mover_activate(lift->head.handle, -1, -1);
    // Activation need not end the idle state at once, so frames are run until it does; the bound
    // ends the loop if the lift never starts, and the assertion below reports that.
    for (int32_t i = 0; i < 30 && mover_is_idle(lift); ++i) mover_do_frame(lift);
    ASSERT_FALSE(mover_is_idle(lift));
    ASSERT_TRUE(lift->mover_flags & MOVER_FORWARD);
    const int32_t heading_to = lift->next_keyframe;
    on(ev("e_back_other"));  // its direction does not match
    EXPECT_EQ(lift->next_keyframe, heading_to);
    on(back);
    EXPECT_EQ(lift->current, heading_to) << "turned back the way it came";
    EXPECT_FALSE(lift->mover_flags & MOVER_FORWARD);

    mover_keyframe* k = lift->keyframes[0];
    // The scaling works on the present value: 50 percent faster multiplies it by 0.5 and 50
    // percent slower by 1.5, so 2 becomes 1 and then 1.5. The two do not cancel out.
    const float a = k->values[1], b = k->values[2];
    on(ev("e_faster"));  // "increase" in lower case still names the increase
    EXPECT_FLOAT_EQ(k->values[1], a * 0.5f);
    EXPECT_FLOAT_EQ(k->values[2], b * 0.5f);
    on(ev("e_slower"));
    EXPECT_FLOAT_EQ(k->values[1], a * 0.75f);

    on(ev("e_pause"));
    EXPECT_TRUE(lift->mover_flags & MOVER_LOCKED);
    off(ev("e_pause"));
    EXPECT_FALSE(lift->mover_flags & MOVER_LOCKED);
}

TEST_F(WorldEvents, RoomsNavPointsAndGravitySwitchBothWays) {
    auto* hide = static_cast<hide_room_event*>(ev("e_hide"));
    // An event's room is found from its position when the level is loaded; at z = 400 there is
    // none, and room stays null.
    EXPECT_EQ(hide->room, hall);
    on(hide);
    EXPECT_TRUE(hall->flags & G_ROOM_BROKEN);
    off(hide);
    EXPECT_FALSE(hall->flags & G_ROOM_BROKEN);
    auto* nowhere = static_cast<hide_room_event*>(ev("e_hide_nowhere"));
    EXPECT_EQ(nowhere->room, nullptr);
    on(nowhere);  // no room: nothing happens

    event_base* nav = ev("e_nav");
    ASSERT_EQ(nav->links[0].kind, EVENT_LINK_NAV_POINT);
    g_path_node* n = Path_node_table.nodes[nav->links[0].target];
    EXPECT_EQ(n->enabled, 1);
    off(nav);
    EXPECT_EQ(n->enabled, 0);
    // Switching on copies enabled_base rather than writing 1; the value 3 shows the difference.
    n->enabled_base = 3;
    on(nav);
    EXPECT_EQ(n->enabled, 3);

    on(ev("e_gravity"));
    EXPECT_FLOAT_EQ(physics_get_gravity(), 7.5f);
}

// The directions differ by event: on takes physics away, allows the pickup and shows the brush;
// off does the reverse.
TEST_F(WorldEvents, PhysicsPickupsAndBrushesSwitchBothWays) {
    game_object* keg = obj_scene::body(OBJ_CLUTTER, {2, 1, 2}, 0.5f, PF_COLLIDE, 1.0f, nullptr);
    game_object* kept = obj_scene::body(OBJ_CLUTTER, {3, 1, 2}, 0.5f, PF_COLLIDE, 1.0f, nullptr);
    game_object* kit = obj_scene::body(OBJ_ITEM, {2, 1, 3}, 0.3f, PF_COLLIDE, 1.0f, nullptr);
    ASSERT_TRUE(keg && kept && kit);
    kept->flags |= 0x2000000u;  // passed by when physics is turned off
    event_base* physics = ev("e_physics");
    for (game_object* o : {keg, kept}) physics->links[physics->link_count++] = {o->handle, EVENT_LINK_OBJECT};
    on(physics);
    EXPECT_FALSE(physics_is_active(keg));
    EXPECT_TRUE(physics_is_active(kept));
    off(physics);
    EXPECT_TRUE(physics_is_active(keg));

    event_base* pickup = ev("e_pickup");
    pickup->links[pickup->link_count++] = {kit->handle, EVENT_LINK_OBJECT};
    off(pickup);
    EXPECT_TRUE(item_from_handle(kit->handle)->item_flags & ITEM_CANNOT_PICKUP);
    on(pickup);
    EXPECT_FALSE(item_from_handle(kit->handle)->item_flags & ITEM_CANNOT_PICKUP);

    // The brush event has no links: it works on the room round its position. {5, 1, 5} is in the
    // crate, which spans 4 to 6 in x and z and is kept as a child room of the hall.
    ASSERT_EQ(g_room_list_count(&hall->child_rooms), 1);
    g_room* crate = g_room_list_get(&hall->child_rooms, 0);
    off(ev("e_brush"));  // the event stands inside the crate
    EXPECT_TRUE(crate->flags & G_ROOM_BROKEN);
    on(ev("e_brush"));
    EXPECT_FALSE(crate->flags & G_ROOM_BROKEN);
}

TEST_F(WorldEvents, TeleportLetsARiderGoThenPlacesAndTurnsIt) {
    entity* car = body_at({-4, 1, -4}, 1.0f);
    entity* rider = body_at({-4, 1.5f, -4}, 1.0f);
    car->seat_count = 1;
    // The ride is recorded at both ends, the seat and the rider's host, and the teleport has to
    // clear both.
    car->seats[0].rider = rider->head.handle;
    rider->head.host = car->head.handle;
    event_base* pad = ev("e_pad");
    pad->links[pad->link_count++] = {rider->head.handle, EVENT_LINK_OBJECT};
    on(pad);
    EXPECT_EQ(rider->head.host, OBJ_HANDLE_NONE);
    EXPECT_EQ(car->seats[0].rider, OBJ_HANDLE_NONE);
    // previous_position moves as well; left behind, it would make the jump look like a path across
    // the level, which triggers on the way would test.
    EXPECT_FLOAT_EQ(rider->head.previous_position.x, 4.0f);
    EXPECT_FLOAT_EQ(rider->head.position.z, -2.0f);
    EXPECT_NEAR(rider->head.orientation.forward.x, 1.0f, 1e-5f) << "heading 90 faces +x";
    EXPECT_NEAR(rider->eye_orientation.forward.x, 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(rider->view_angles.y), 1.5708f, 1e-3f);
    EXPECT_FLOAT_EQ(rider->body_angles.y, rider->view_angles.y) << "the body turns with the view";
}

}  // namespace
