// Line, sweep and exit queries over a scene of rooms, walls and mover brushes.
#include <gtest/gtest.h>

#include "objects/collide.h"
#include "objects/object_pool.h"
#include "scene.h"
#include "world/bbox_tree.h"
#include "world/collide.h"
#include "world/face.h"
#include "world/room.h"

namespace {

// A room [0, 20] x [0, 10] x [0, 10] with a wall and a door along the x axis at y = z = 5.
struct CollideScene : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;
    // Runs before each test body on a fresh fixture, so faces, flags or trees changed by one test
    // do not reach the next.
    void SetUp() override { room = scene.box_room({0, 0, 0}, {20, 10, 10}); }
    // A wall across the x axis from x0 to x0 + thickness.
    g_room* wall_at(float x0, float thickness) { return scene.wall(room, {x0, 1, 1}, {x0 + thickness, 9, 9}); }
    // The second triple is the half size: a door at x = 8 spans x from 7.5 to 8.5, and y and z
    // from 2 to 8.
    mover_brush_object* door_at(float x) { return scene.door(500, {x, 5, 5}, {0.5f, 3, 3}); }
    // Walks the room's face list and returns the first face whose normal matches exactly, which
    // works because the walls are axis aligned and nx is 1 or -1. It returns null when none
    // matches, and the callers use the result without a check.
    static g_face* face_facing(g_room* r, float nx) {
        for (g_face* f = r->faces; f != nullptr; f = f->next)
            if (f->plane.normal.x == nx) return f;
        return nullptr;
    }
};

// The segment is 16 long and stays inside the room, so without a wall or door it meets nothing. A
// fraction f along it lies at x = 2 + 16f.
const vector3 FROM = {2, 5, 5};
const vector3 TO = {18, 5, 5};

}  // namespace

TEST_F(CollideScene, ADoorBeforeAWallIsReported) {
    wall_at(15, 1);
    mover_brush_object* door = door_at(8);
    collide_hit hit = {};
    ASSERT_TRUE(collide_line(&FROM, &TO, 0, &hit));
    EXPECT_EQ(hit.object, door->head.handle);
    EXPECT_FLOAT_EQ(hit.fraction, (7.5f - 2.0f) / 16.0f);
    EXPECT_FLOAT_EQ(hit.hit_point.x, 7.5f);
    EXPECT_FLOAT_EQ(hit.normal.x, -1.0f);
    EXPECT_FLOAT_EQ(hit.inverse_mass, 0.0f);
    EXPECT_NE(hit.face, nullptr);

    // With flag 0x01 the query returns at the door: the level is not searched.
    Collide_stats.calls_this_frame = 0;
    ASSERT_TRUE(collide_line(&FROM, &TO, LINE_FIRST_HIT, &hit));
    EXPECT_EQ(hit.object, door->head.handle);
    EXPECT_EQ(Collide_stats.calls_this_frame, 1);
    Collide_stats.calls_this_frame = 0;
    // The counter adds up over queries, hence the reset before each one. This full query makes a
    // second call, for the level, and the wall at x = 15 lies beyond the door's hit.
    collide_line(&FROM, &TO, 0, &hit);
    EXPECT_EQ(Collide_stats.calls_this_frame, 2);
}

// The brush is found first and shortens the segment, then the level is searched on what is left.
// The resulting fraction belongs to the shortened segment: 2 + 16 * 3 / 5.5 would give x = 10.7,
// so a caller who needs the place must read hit_point.
TEST_F(CollideScene, LevelBeforeABrushWinsOnTheShortenedSegment) {
    wall_at(5, 1);
    door_at(8);
    collide_hit hit = {};
    // A value other than zero shows whether the query writes the field, since a cleared field
    // would look the same as an untouched one.
    hit.face_flag = 7;
    ASSERT_TRUE(collide_line(&FROM, &TO, 0, &hit));
    EXPECT_EQ(hit.object, -1);
    // The door cut the segment back to x = 7.5; the wall's face at x = 5 lies 3 of 5.5 along it.
    EXPECT_FLOAT_EQ(hit.fraction, 3.0f / 5.5f);
    EXPECT_FLOAT_EQ(hit.hit_point.x, 5.0f);
    EXPECT_FLOAT_EQ(hit.hit_velocity.y, 0.0f);
    EXPECT_EQ(hit.face_flag, 7) << "collide_line leaves the face flag alone";
}

TEST_F(CollideScene, ANullHitRecordGivesTheSameAnswer) {
    door_at(8);
    EXPECT_TRUE(collide_line(&FROM, &TO, 0, nullptr));
    // Ends at x = 6, short of the door's near face at 7.5, so both forms of the call must miss.
    vector3 short_end = {6, 5, 5};
    EXPECT_FALSE(collide_line(&FROM, &short_end, 0, nullptr));
    collide_hit hit = {};
    EXPECT_FALSE(collide_line(&FROM, &short_end, 0, &hit));
    collide_result raw;
    EXPECT_FALSE(collide_line_level(&FROM, &short_end, 0, &raw));
    // Leaves the room through its end at x = 20. The door at x = 8 also lies on this line, yet the
    // level query reports 20, because it does not look at brushes.
    vector3 far = {25, 5, 5};
    EXPECT_TRUE(collide_line_level(&FROM, &far, 0, &raw));
    EXPECT_EQ(raw.hit_count, 1);
    EXPECT_FLOAT_EQ(raw.hit_point.x, 20.0f);
}

// The upper line bits do not map in order (0x20 gives 0x400, but 0x80 gives 0x200), so a single
// shift cannot replace the mapping. The 0xFF row is the union of the eight single rows, and 0x100
// shows that a bit above them is dropped.
TEST(CollideLineFlags, EachLineFlagMapsToItsQueryFlag) {
    const struct {
        uint32_t line;
        uint32_t query;
    } rows[] = {{0x01, 0x0001}, {0x02, 0x0020}, {0x04, 0x0040}, {0x08, 0x0080}, {0x10, 0x0100},
                {0x20, 0x0400}, {0x40, 0x1000}, {0x80, 0x0200}, {0xFF, 0x17E1}, {0x100, 0}, {0, 0}};
    for (const auto& r : rows) EXPECT_EQ(collide_line_query_flags(r.line), r.query) << std::hex << r.line;
}

TEST_F(CollideScene, SmallObjectsSweepWithQueryFlag100) {
    g_room* w = wall_at(10, 1);
    face_facing(w, -1.0f)->flags |= 0x80;  // a face class that query flag 0x100 passes over
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = FROM;
    info.physics_flags = PF_SHAPE;
    // The radii lie on either side of the 0.05 in the expectation below. The larger sphere stops
    // at the marked face, while the smaller one passes it and reports no hit.
    for (float radius : {0.5f, 0.04f}) {
        info.radius = radius;
        info.sphere_count = 0;
        game_object* o = obj_create(OBJ_CLUTTER, 0, -1, &info, 0, nullptr);
        ASSERT_NE(o, nullptr);
        collide_hit hit = {};
        hit.fraction = 1.0f;
        bool hit_wall = collide_object_sweep(&FROM, &TO, o, &hit);
        EXPECT_EQ(hit_wall, radius >= 0.05f) << radius;
        if (hit_wall) {
            // The sphere touches when its centre is one radius short of the wall, at x = 9.5,
            // which gives 7.5 / 16 = 0.46875.
            EXPECT_FLOAT_EQ(hit.fraction, (10.0f - 0.5f - 2.0f) / 16.0f);
            EXPECT_EQ(hit.object, -1);
        }
    }
}

TEST_F(CollideScene, ARisingLiftIsHitEarlyWithItsVelocityAndHandle) {
    // A platform at y = 2 (top at 2.5) rising 2 units in this 0.1 s frame; a ball drops onto it.
    mover_brush_object* lift = scene.lift(600, {10, 2, 5}, {2, 0.5f, 2}, {0, 2, 0}, 0.1f);
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = {10, 8, 5};
    info.radius = 0.5f;
    info.physics_flags = PF_SHAPE;
    game_object* ball = obj_create(OBJ_CLUTTER, 0, -1, &info, 0, nullptr);
    vector3 start = {10, 8, 5}, end = {10, 3.2f, 5};
    collide_hit hit = {};
    hit.fraction = 1.0f;
    ASSERT_TRUE(collide_object_sweep(&start, &end, ball, &hit));
    EXPECT_EQ(hit.object, lift->head.handle);
    // In the lift's frame the ball goes from 6 above it to 0.8 below: contact at 1 above.
    EXPECT_NEAR(hit.fraction, 5.0f / 6.8f, 1e-5f);
    // The lift covers 2 units in 0.1 s, so the reported velocity is 20 units per second and not
    // the offset of one frame.
    EXPECT_NEAR(hit.hit_velocity.y, 20.0f, 1e-3f);
    EXPECT_FLOAT_EQ(hit.normal.y, 1.0f);

    // Standing still the lift is not reached by the same move; passed by while it skips a frame.
    lift->head.physics.position = lift->head.position;
    // With no lift motion the ball would touch at y = 3 (top 2.5 plus radius 0.5), but its move
    // ends at 3.2.
    hit = {};
    hit.fraction = 1.0f;
    EXPECT_FALSE(collide_object_sweep(&start, &end, ball, &hit));
    // Restores the 2 unit rise that gave a hit above, so the miss that follows is due to the skip
    // flag alone.
    lift->head.physics.position.y = 4;
    lift->head.physics.flags |= PF_SKIP_FRAME;
    EXPECT_FALSE(collide_object_sweep(&start, &end, ball, &hit));
    lift->head.physics.flags &= ~static_cast<uint32_t>(PF_SKIP_FRAME);
    lift->head.flags |= OF_NO_COLLIDE;
    EXPECT_FALSE(collide_object_sweep(&start, &end, ball, &hit));
}

TEST_F(CollideScene, SeveralSpheresShareOneGatheredFaceSet) {
    wall_at(10, 1);
    obj_create_info info;
    obj_create_info_init(&info);
    info.position = FROM;
    info.radius = 1.0f;
    info.physics_flags = PF_SHAPE;
    info.sphere_count = 3;
    info.spheres[0] = {{0, 0, 0}, 0.5f, -1, 0};
    info.spheres[1] = {{0, 0, 1.5f}, 0.25f, -1, 0};
    info.spheres[2] = {{0.5f, 0, 0}, 0.5f, -1, 0};  // leads: touches first
    game_object* o = obj_create(OBJ_CLUTTER, 0, -1, &info, 0, nullptr);
    collide_hit hit = {};
    hit.fraction = 1.0f;
    ASSERT_TRUE(collide_object_sweep(&FROM, &TO, o, &hit));
    // The third sphere reaches 0.5 + 0.5 = 1 ahead of the object's centre, so the contact comes at
    // x = 9 and 7 / 16 = 0.4375. The first sphere alone would give 7.5 / 16.
    EXPECT_FLOAT_EQ(hit.fraction, (10.0f - 1.0f - 2.0f) / 16.0f);
    EXPECT_EQ(collide_box_list_count(), 0) << "the gathered set is released";
    // The caller's fraction bounds the search.
    hit = {};
    // The contact at 0.4375 lies past this bound, so the same sweep now finds nothing.
    hit.fraction = 0.3f;
    EXPECT_FALSE(collide_object_sweep(&FROM, &TO, o, &hit));
}

TEST_F(CollideScene, ExitLiesJustBeyondTheFarFace) {
    g_room* w = wall_at(5, 1.5f);
    const vector3 dir = {1, 0, 0};
    const vector3 inside = {5.0f, 5, 5};
    struct row {
        const char* what;
        vector3 start;
        float length;
        float expected;
    };
    const row rows[] = {
        {"through a wall of 1.5", inside, 4.0f, 1.5f + 0.02f},
        {"through it with L = 2", inside, 2.0f, 1.5f + 0.02f},
        {"nothing crossed", {2, 5, 5}, 2.0f, 2.0f + 0.02f},
    };
    for (const row& r : rows) {
        collide_hit hit = {};
        // For this query the field carries a length going in, not a ratio from 0 to 1. The return
        // value is a distance from the start, 0.02 past the exit face, or past the full length
        // when nothing is crossed.
        hit.fraction = r.length;
        EXPECT_NEAR(collide_find_exit(&r.start, &dir, &hit), r.expected, 1e-5f) << r.what;
        EXPECT_NEAR(hit.hit_point.x, r.start.x + r.expected, 1e-5f) << r.what;
    }
    // Faces with flag 0x4, faces with a portal attribute and rooms with flag 0x1 are passed over.
    g_face* far = face_facing(w, 1.0f);
    // Each variant hides the wall's far face in a different way, so the search runs its full
    // length of 4 and returns 4.02 instead of 1.52. The changes are undone at the end of each pass
    // so that they do not add up.
    for (int variant = 0; variant < 3; ++variant) {
        if (variant == 0) far->flags |= G_FACE_LIQUID;
        if (variant == 1) far->portal_id = 1;
        if (variant == 2) w->flags |= 0x1;
        collide_hit hit = {};
        hit.fraction = 4.0f;
        EXPECT_NEAR(collide_find_exit(&inside, &dir, &hit), 4.02f, 1e-5f) << variant;
        far->flags &= ~static_cast<uint32_t>(G_FACE_LIQUID);
        far->portal_id = 0;
        w->flags &= ~0x1u;
    }
}

TEST_F(CollideScene, ARoomWithoutItsTreeIsSearchedThroughItsFaces) {
    g_room* w = wall_at(5, 1.5f);
    g_bbox_free_tree(w->bbox_tree);  // what a walk falls back to when its stack would overflow
    // The pointer is cleared along with the tree, so a later search cannot follow freed nodes and
    // has to use the face list.
    w->bbox_tree = nullptr;
    const vector3 dir = {1, 0, 0}, inside = {5.0f, 5, 5};
    collide_hit hit = {};
    hit.fraction = 4.0f;
    EXPECT_NEAR(collide_find_exit(&inside, &dir, &hit), 1.52f, 1e-5f);
    g_bbox_free_tree(room->bbox_tree);
    room->bbox_tree = nullptr;
    vector3 seg[2] = {{5.5f, 5, 3}, {5.5f, 5, 12}};
    vector3 lo = {5.5f, 5, 3}, hi = {5.5f, 5, 12};
    collide_room_face out = {};
    // The segment leaves the room at z = 10. Its x = 5.5 lies within the wall's span, but the
    // search is given the outer room.
    ASSERT_TRUE(collide_segment_room_first(room, &lo, &hi, seg, &out));
    EXPECT_FLOAT_EQ(out.point.z, 10.0f);
}

TEST_F(CollideScene, ExitThroughABrushReportsTheBrush) {
    mover_brush_object* door = door_at(8);
    const vector3 dir = {1, 0, 0};
    const vector3 start = {7.6f, 5, 5};
    collide_hit hit = {};
    hit.fraction = 4.0f;
    // The door ends at x = 8.5, which is 0.9 from the start at 7.6. The extra 0.02 puts the point
    // just outside the brush.
    EXPECT_NEAR(collide_find_exit(&start, &dir, &hit), 0.9f + 0.02f, 1e-5f);
    EXPECT_EQ(hit.object, door->head.handle);
    EXPECT_NEAR(hit.hit_point.x, 8.52f, 1e-5f);
}

TEST_F(CollideScene, SegmentRoomFirstFindsAFaceCrossedFromTheFront) {
    vector3 seg[2] = {{5, 5, 5}, {5, 12, 5}};
    vector3 lo = {5, 5, 5}, hi = {5, 12, 5};
    collide_room_face out = {};
    ASSERT_TRUE(collide_segment_room_first(room, &lo, &hi, seg, &out));
    EXPECT_EQ(out.room, room);
    EXPECT_FLOAT_EQ(out.point.y, 10.0f);
    EXPECT_FLOAT_EQ(out.normal.y, -1.0f);
    // The same path reversed has the same bounds, so lo and hi still fit and direction alone makes
    // the difference.
    vector3 back[2] = {{5, 12, 5}, {5, 5, 5}};
    EXPECT_FALSE(collide_segment_room_first(room, &lo, &hi, back, &out)) << "from behind";
    // The bounds still reach y = 12 while the segment stops at 8, so the miss must come from the
    // segment test and not from the box.
    vector3 short_seg[2] = {{5, 5, 5}, {5, 8, 5}};
    EXPECT_FALSE(collide_segment_room_first(room, &lo, &hi, short_seg, &out));
}

// The direction is not normalised: its length is the segment's length, and t is a fraction of it.
// In the first row the start is 1 behind the plane and the direction is 2 long, so t = 0.5.
TEST(IntersectSegmentPlaneFromBehind, OnlyFromBehindAndWithinTheSegment) {
    const plane p = {{1, 0, 0}, -5};  // x = 5, front toward +x
    const struct {
        vector3 start;
        vector3 dir;
        bool crosses;
        float t;
    } rows[] = {
        {{4, 0, 0}, {2, 0, 0}, true, 0.5f},
        {{5, 0, 0}, {1, 0, 0}, true, 0.0f},   // on the plane counts as behind
        {{4, 0, 0}, {0.5f, 0, 0}, false, 0},  // does not reach it
        {{6, 0, 0}, {-2, 0, 0}, false, 0},    // from the front
        {{4, 0, 0}, {-1, 0, 0}, false, 0},    // moving away
        {{4, 0, 0}, {0, 1, 0}, false, 0},     // parallel
    };
    for (const auto& r : rows) {
        float t = -1;
        EXPECT_EQ(intersect_segment_plane_from_behind(&r.start, &r.dir, &p, &t), r.crosses) << r.start.x;
        if (r.crosses) {
            EXPECT_FLOAT_EQ(t, r.t);
        }
    }
}
