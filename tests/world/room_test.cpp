/*
 * Checks rooms, room lists, portals, and the ray code that tells which room a point lies in. Tests
 * build a small solid, often from box rooms, compare counts, links and lookups with values worked
 * out by hand, then free the solid, which also owns the rooms and portals made in it. Uids, pool
 * counts and ray statistics are shared by the whole process, so tests reset them or compare with a
 * reading taken just before. The last test runs two pools dry and expects the process to exit.
 */
#include "world/room.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/fatal_error.h"
#include "geom_check.h"
#include "world/face.h"
#include "world/ray_test.h"
#include "world/solid.h"
#include "world/vertex.h"

TEST(GRoom, AllocListsDetailAndUids) {
    g_solid* solid = g_solid_alloc();
    // The uid counter belongs to no solid, so rooms made by earlier tests would have moved it.
    // After the reset uids count down from INT32_MAX while indices count up from 0.
    g_room_uid_reset();
    g_room* a = g_room_alloc(solid);
    vector3 lo = {0, 0, 0}, hi = {1, 1, 1};
    g_room* b = g_room_alloc_box(solid, &lo, &hi);
    EXPECT_EQ(a->uid, INT32_MAX);
    EXPECT_EQ(b->uid, INT32_MAX - 1);
    EXPECT_EQ(a->index, 0);
    EXPECT_EQ(b->index, 1);
    // The newest room becomes the head of the list, so a walk meets b before a. Portals are kept
    // the other way round, oldest first.
    EXPECT_EQ(solid->rooms, b);
    EXPECT_EQ(solid->regular_count, 2);
    EXPECT_EQ(b->life, -1.0f);
    EXPECT_EQ(b->liquid_fog_color[2], 152);
    EXPECT_EQ(b->liquid_type, 1);
    EXPECT_EQ(g_solid_room_by_id(solid, 1), b);
    EXPECT_EQ(g_solid_room_by_uid(solid, INT32_MAX), a);
    EXPECT_EQ(g_solid_room_by_id(solid, 7), nullptr);

    g_room_set_detail(a, solid, true);
    // The counts may move only when the flag really changes; a second move here would leave 0
    // regular and 2 detail rooms.
    g_room_set_detail(a, solid, true);  // already detail: no change
    EXPECT_EQ(solid->regular_count, 1);
    EXPECT_EQ(solid->detail_count, 1);
    EXPECT_TRUE(a->flags & G_ROOM_DETAIL);
    g_room_set_detail(a, solid, false);
    EXPECT_EQ(solid->detail_count, 0);
    EXPECT_EQ(solid->regular_count, 2);
    EXPECT_EQ(geom_check(solid, false), "");
    a->flags |= G_ROOM_DRAWN;
    g_solid_clear_room_marks(solid);
    EXPECT_FALSE(a->flags & G_ROOM_DRAWN);
    g_solid_free(solid);
}

TEST(GRoom, RoomListLimitsAndRemoval) {
    g_solid* solid = g_solid_alloc();
    g_room* room = g_room_alloc(solid);
    g_room* other = g_room_alloc(solid);
    g_room_list list = nullptr;
    EXPECT_EQ(g_room_list_count(&list), 0);
    // Read before the first add: a null list holds no block yet, and one block then serves all 512
    // entries.
    int32_t lists_before = g_room_sub_list_pool_in_use();
    // Add returns the index it filled. Even indices get other and odd ones room, so 0 to 510 hold
    // 256 of other and 255 of room.
    for (int32_t i = 0; i < 511; ++i) ASSERT_EQ(g_room_list_add(&list, i % 2 ? room : other), i);
    EXPECT_EQ(g_room_list_add(&list, room), 511);  // the 512th
    EXPECT_EQ(g_room_list_add(&list, room), -1);   // the 513th
    EXPECT_EQ(g_room_list_capacity(), 512);
    EXPECT_EQ(g_room_sub_list_pool_in_use(), lists_before + 1);
    EXPECT_EQ(g_room_list_count_room(&list, room), 256);
    // Index 511 holds the extra room entry, so both rooms are back to their counts from the loop.
    g_room_list_remove(&list, 511);
    EXPECT_EQ(g_room_list_count(&list), 511);
    EXPECT_EQ(g_room_list_get(&list, 0), other);
    // Only the first match goes, taking other from 256 to 255. Entry 0 then being room shows that
    // later entries shift down: the last entry, 510, is other, and moving it into the gap would
    // put other there.
    g_room_list_remove_room(&list, other);
    EXPECT_EQ(g_room_list_get(&list, 0), room);
    EXPECT_EQ(g_room_list_count_room(&list, other), 255);
    EXPECT_EQ(g_room_list_get(&list, 600), nullptr);
    // Freeing takes the address of the handle so that it can null it as well as return the block
    // to the pool.
    g_room_list_free(&list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(g_room_sub_list_pool_in_use(), lists_before);
    g_solid_free(solid);
}

TEST(GRoom, PortalsAndTheSeventeenthPortal) {
    g_solid* solid = g_solid_alloc();
    g_room* hub = g_room_alloc(solid);
    g_room* spokes[17];
    for (g_room*& s : spokes) s = g_room_alloc(solid);
    // A room lists at most 16 portals. The 17th is still created and kept by the solid and by its
    // spoke, but hub has no entry for it.
    for (int i = 0; i < 17; ++i) g_portal_alloc(solid, hub, spokes[i]);
    EXPECT_EQ(hub->portal_count, 16);
    EXPECT_EQ(solid->portal_count, 17);
    // The search reads the first room's own list, so the argument order matters once that list is
    // full: hub misses portal 16, the spoke finds it.
    EXPECT_EQ(g_portal_find(hub, spokes[16]), nullptr);
    EXPECT_EQ(g_portal_find(spokes[16], hub)->index, 16);
    EXPECT_EQ(g_solid_portal_by_id(solid, 3)->room_b, spokes[3]);
    EXPECT_EQ(solid->portals->index, 0);  // appended in order of creation

    g_portal_record record = {{0, 0, 0}, {1, 1, 1}, 0, 0};
    // The rooms are given in the opposite order to the one used at creation, and the existing
    // portal must still be found, not a second one added.
    g_portal* p = g_portal_find_or_add(solid, &record, spokes[0], hub);
    EXPECT_EQ(p, g_portal_find(hub, spokes[0]));
    // The reference written back is the portal's index plus 2: index 0 gives 2 here, and index 17
    // gives 19 below.
    EXPECT_EQ(record.portal_ref, 2);
    EXPECT_EQ(record.word_after, -1);
    g_room* x = g_room_alloc(solid);
    g_room* y = g_room_alloc(solid);
    g_portal_record fresh = {{2, 2, 2}, {3, 4, 5}, 0, 0};
    g_portal* q = g_portal_find_or_add(solid, &fresh, x, y);
    EXPECT_EQ(q->index, 17);
    EXPECT_EQ(fresh.portal_ref, 19);
    EXPECT_EQ(q->bbox_max.z, 5.0f);
    EXPECT_EQ(geom_check(solid, false), "");
    g_solid_free(solid);
}

TEST(GRoom, SegmentsLiquidAndFindRoom) {
    g_solid* solid = g_solid_alloc();
    g_room* a = geom_box_room(solid, {0, 0, 0}, {4, 4, 4});
    g_room* b = geom_box_room(solid, {10, 0, 0}, {14, 4, 4});
    EXPECT_EQ(geom_check(solid, true), "");
    vector3 p0 = {1, 1, 1}, p1 = {2, 2, 2}, out = {1, 1, 6}, edge = {1, 1, 4};
    // A null room searches the whole solid; naming a room limits the test to that room's faces,
    // which is why b misses a's wall below.
    EXPECT_FALSE(g_solid_segment_crosses_face(solid, nullptr, &p0, &p1));
    EXPECT_TRUE(g_solid_segment_crosses_face(solid, nullptr, &p0, &out));
    EXPECT_TRUE(g_solid_segment_crosses_face(solid, a, &p0, &edge));  // ends on the wall
    EXPECT_FALSE(g_solid_segment_crosses_face(solid, b, &p0, &out));
    g_face* hit = nullptr;
    vector3 at;
    ASSERT_TRUE(g_room_segment_hit_face(a, &p0, &out, &hit, &at));
    EXPECT_NEAR(at.z, 4.0f, 1e-4);
    EXPECT_EQ(hit->room, a);

    // No movement: the hint stays without a test; a step through a wall looks the room up.
    int32_t queries = Carve_ray_stats.point_queries;
    EXPECT_EQ(g_solid_find_room(solid, a, &p0, &p0), a);
    EXPECT_EQ(Carve_ray_stats.point_queries, queries);
    EXPECT_EQ(g_solid_find_room(solid, a, &p0, &p1), a);
    vector3 in_b = {12, 2, 2};
    EXPECT_EQ(g_solid_find_room(solid, a, &p0, &in_b), b);
    EXPECT_EQ(Carve_ray_stats.point_queries, queries + 1);
    EXPECT_EQ(g_solid_find_room(solid, nullptr, &p0, &in_b), b);
    // The counter is not reset here, so only a lower bound holds: the four lookups above.
    EXPECT_GE(G_room_lookup_stats.calls, 4);

    // A liquid surface at y = 2 inside a: up through it gives 2, down gives 1.
    g_room* water = g_room_alloc(solid);
    g_room_set_detail(water, solid, true);
    vector3 surface[4] = {{0, 2, 0}, {0, 2, 4}, {4, 2, 4}, {4, 2, 0}};
    vector3 sky = {2, 10, 2};
    g_face* top = kit_solid_face(solid, water, surface, 4, &sky);
    top->flags |= G_FACE_LIQUID;
    g_room_build_bbox_tree(water);
    a->liquid_room = water;
    vector3 below = {2, 1, 2}, above = {2, 3, 2};
    EXPECT_EQ(g_room_liquid_crossing(a, &below, &above, &hit), 2);
    EXPECT_EQ(hit, top);
    EXPECT_EQ(g_room_liquid_crossing(a, &above, &below, nullptr), 1);
    // Both ends lie at y = 1, under the surface, so nothing is crossed.
    EXPECT_EQ(g_room_liquid_crossing(a, &p0, &below, nullptr), 0);
    EXPECT_EQ(g_room_liquid_crossing(b, &below, &above, nullptr), 0);
    // Liquid faces never count for the room search.
    EXPECT_FALSE(g_solid_segment_crosses_face(solid, water, &below, &above));
    g_solid_free(solid);
}

TEST(RoomAtPoint, OpenSpaceMaterialAndRecastThroughAnEdge) {
    g_solid* solid = g_solid_alloc();
    g_room* a = geom_box_room(solid, {0, 0, 0}, {4, 4, 4});
    g_room* b = geom_box_room(solid, {4, 0, 0}, {8, 4, 4});  // shares the wall x = 4
    g_room* sky = geom_box_room(solid, {0, 10, 0}, {4, 14, 4});
    sky->flags |= G_ROOM_SKY;
    g_solid_update_box(solid);
    struct Case {
        vector3 p;
        g_room* room;
    } cases[] = {
        {{1, 1, 1}, a}, {{6, 2, 2}, b}, {{2, 2, 3.9f}, a},
        {{-1, 2, 2}, nullptr},  // outside every room: in material
        {{2, 12, 2}, nullptr},  // the sky room is never found
        {{2, 7, 2}, nullptr},   // between a and the sky, in material
    };
    for (const Case& c : cases) {
        EXPECT_EQ(g_solid_room_at_point(solid, &c.p), c.room) << c.p.x << " " << c.p.y << " " << c.p.z;
    }

    // A ray aimed at the edge the two ceilings share is ambiguous there and cast again.
    vector3 dir = {0, 1, 0};
    carve_ray_perturb(&dir, CARVE_RAY_CONE);
    EXPECT_NEAR(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z, 1.0f, 1e-5);
    EXPECT_NEAR(dir.y, CARVE_RAY_CONE, 1e-5);  // on the cone around +y
    vector3 corner = {4, 4, 2};
    // Steps back along the ray from the shared ceiling edge: start.y = 4 - dir.y * (2 / dir.y) =
    // 2, halfway up the rooms. The recast happens only if the search's first ray takes this same
    // perturbed direction and so runs into the edge.
    float k = 2.0f / dir.y;
    vector3 start = {corner.x - dir.x * k, corner.y - dir.y * k, corner.z - dir.z * k};
    int32_t recasts = Carve_ray_stats.recasts;
    g_room* found = g_solid_room_at_point(solid, &start);
    EXPECT_GT(Carve_ray_stats.recasts, recasts);
    // The sideways tilt decides which side of x = 4 the start falls on, so the expected room is
    // worked out from it.
    EXPECT_EQ(found, start.x < 4 ? a : b);
    g_solid_free(solid);
}

TEST(RoomAtPoint, RayFaceTiesAndNearEdges) {
    g_solid* solid = g_solid_alloc();
    vector3 q[4] = {{0, 0, 0}, {0, 0, 4}, {4, 0, 4}, {4, 0, 0}};
    vector3 up = {0, 1, 0};
    g_face* facing = kit_solid_face(solid, nullptr, q, 4, &up);
    vector3 down = {0, -1, 0};
    g_face* away = kit_solid_face(solid, nullptr, q, 4, &down);  // the same square, facing down
    vector3 origin = {1, 2, 1};
    vector3 dir = {0, -1, 0};
    carve_ray ray;
    carve_ray_init(&ray, &origin, &dir, 10, nullptr);
    // False means the hit was not ambiguous, not that the ray missed: the face is recorded as
    // nearest.
    EXPECT_FALSE(carve_ray_test_face(&ray, away));
    EXPECT_EQ(ray.nearest, away);
    EXPECT_FALSE(ray.facing);
    // The nearest face decides the class: seen from behind it means outside, seen from the front
    // inside. The tie rule therefore keeps the answer independent of the order in which coincident
    // faces are tested.
    EXPECT_EQ(carve_ray_result_class(&ray), CARVE_CLASS_OUTSIDE);
    EXPECT_FALSE(carve_ray_test_face(&ray, facing));  // a tie: the facing hit wins
    EXPECT_EQ(ray.nearest, facing);
    EXPECT_EQ(carve_ray_result_class(&ray), CARVE_CLASS_INSIDE);
    EXPECT_FALSE(carve_ray_test_face(&ray, away));     // and is not replaced back
    EXPECT_EQ(ray.nearest, facing);
    // Three tests were made, but the count matches the two that changed the nearest hit.
    EXPECT_EQ(ray.hit_count, 2);

    // The last point lies about a millionth beyond the corner and must still count as near an
    // edge.
    vector3 on_edge = {0, 0, 2}, inside = {1, 0, 1}, near_corner = {4, 0, 4.000001f};
    EXPECT_TRUE(g_face_point_near_edge(facing, &on_edge));
    EXPECT_FALSE(g_face_point_near_edge(facing, &inside));
    EXPECT_TRUE(g_face_point_near_edge(facing, &near_corner));
    vector3 edge_origin = {0, 2, 2};
    // Starting the ray afresh drops the earlier nearest face, which would otherwise hide whether
    // this hit was recorded.
    carve_ray_init(&ray, &edge_origin, &dir, 10, nullptr);
    // A hit on an edge is ambiguous (when the edge counts as inside at all): nothing is recorded.
    EXPECT_EQ(carve_ray_test_face(&ray, facing), g_face_contains_point(facing, &on_edge));
    EXPECT_EQ(ray.nearest, nullptr);
    g_solid_free(solid);
}

using GRoomDeathTest = testing::Test;

// Each EXPECT_EXIT body runs in a child process, so the drained pool and the cleanup hook do not
// reach other tests.
TEST(GRoomDeathTest, EmptyRoomAndPortalPoolsAreFatalByName) {
    auto exhaust = [](bool portals) {
        // EXPECT_EXIT matches its pattern against stderr, so the hook copies the fatal message
        // there, in brackets that pin down both its ends.
        fatal_error_set_cleanup([] { std::fprintf(stderr, "[%s]\n", Console_output_buffer); });
        g_solid* solid = g_solid_alloc();
        // The loop has no exit of its own; only the fatal error on an empty pool ends it.
        for (;;) {
            if (portals) g_portal_alloc(solid, nullptr, nullptr);
            else g_room_alloc(solid);
        }
    };
    EXPECT_EXIT(exhaust(false), testing::ExitedWithCode(1), "\\[Pool exceeded: g_room pool\\]");
    EXPECT_EXIT(exhaust(true), testing::ExitedWithCode(1), "\\[Pool exceeded: g_portal pool\\]");
}
