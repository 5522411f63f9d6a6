// The glass shatter on the small object level: the pane cut, its texture shift and sub-room
// owners; the pane lifecycle (second shots, running carves, glass floors, big and degenerate
// panes), blasts and mover-brush glass.
#include "glass_scene.h"

namespace {

using GlassShatter = glass_fixture;

// A grid of columns by rows points gives one shard per cell, so 6 by 10 points make 5 x 9 = 45
// shards. The table counts columns along x and rows along y, and the counts stop growing at 16 a
// side.
TEST_F(GlassShatter, ThePaneIsCutIntoAJitteredGridOfShardsLyingOnIt)
{
    const struct {
        float width, height;
        int32_t columns, rows;
    } rows[] = {{1, 2, 6, 10}, {0.2f, 2, 2, 10}, {2, 0.2f, 10, 2}, {4, 4, 16, 16}, {6, 5, 16, 16}};
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << " x " << r.height);
        // The reset gives each row an empty pool. Without it the five cuts would add up to 45 + 9
        // + 9 + 225 + 225 = 513 shards, more than the 384 there are, and shards() would mix the
        // panes.
        glass_init();
        g_room* p = pane({-1, 1, 4}, {-1 + r.width, 1 + r.height, 4.1f});
        g_face* face = front(p);
        ASSERT_NE(face, nullptr);
        const vector3 hit = {-1 + r.width / 2, 1 + r.height / 2, 4}, ahead = {0, 0, 1};
        ASSERT_TRUE(glass_shatter_face(face, &hit, &ahead, 30.0f));
        // Columns run along Q3 - Q0, rows along Q1 - Q0: the counts follow the face's sides.
        const vector3 q0 = face->ring->vertex->position, q1 = face->ring->next->vertex->position;
        // The face's ring may start with an upright or a level side. If Q0 to Q1 is upright, grid
        // rows climb the pane's height and the table fits as it stands; otherwise the two counts
        // change places.
        const bool along_y = std::fabs(q1.y - q0.y) > 0.5f * std::fabs(q1.x - q0.x) + 1e-4f;
        EXPECT_EQ(Glass_grid_columns, along_y ? r.columns : r.rows);
        EXPECT_EQ(Glass_grid_rows, along_y ? r.rows : r.columns);
        const std::vector<glass_shard*> cut = shards();
        EXPECT_EQ(static_cast<int32_t>(cut.size()), (r.columns - 1) * (r.rows - 1));
        // Every shard lies on the face, in its frame, and the corners land exactly on the face's.
        for (glass_shard* s : cut) {
            EXPECT_NEAR(s->centre.z, 4.0f, 1e-4f);
            EXPECT_GE(s->centre.x, -1.0f);
            EXPECT_LE(s->centre.x, -1.0f + r.width);
            EXPECT_GE(s->centre.y, 1.0f);
            EXPECT_LE(s->centre.y, 1.0f + r.height);
            // The shard's forward axis points into the pane, against the face's normal, which
            // looks toward -z.
            EXPECT_NEAR(s->orientation.forward.z, 1.0f, 1e-4f);
            // Corner offsets are in the shard's own frame, so a zero z means the shard is flat.
            for (const glass_shard_vertex& v : s->corners) EXPECT_NEAR(v.offset.z, 0.0f, 1e-4f);
        }
        // The last grid point is the corner opposite the first, so it must match Q2. The jitter
        // leaves the corners of the pane alone.
        const glass_grid_vertex& far = Glass_grid[Glass_grid_columns - 1][Glass_grid_rows - 1];
        const vector3 q2 = face->ring->next->next->vertex->position;
        EXPECT_NEAR(far.position.x, q2.x, 1e-4f);
        EXPECT_NEAR(far.position.y, q2.y, 1e-4f);
        EXPECT_NEAR(Glass_grid[0][0].position.x, q0.x, 1e-4f);
        EXPECT_NEAR(Glass_grid[0][0].position.y, q0.y, 1e-4f);
        // The flush takes the broken pane out before the next row stands another in the same
        // place. It comes after the checks because they still read the face's vertices.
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
    // The coordinates go round the ring from Q0 to Q3, the order in which the cut reads the
    // corners.
    for (int k = 0; k < 4; ++k, c = c->next) c->u = st[k][0], c->v = st[k][1];
    const vector3 hit = {0.5f, 1.5f, 4}, ahead = {0, 0, 1};
    ASSERT_TRUE(glass_shatter_face(face, &hit, &ahead, 30.0f));
    EXPECT_NEAR(Glass_grid[0][0].s, 0.2f, 1e-4f);
    EXPECT_NEAR(Glass_grid[0][0].t, 0.5f, 1e-4f);
    // One whole-number shift, 3 in s and 5 in t, serves the entire pane. The far corner therefore
    // goes from 4.2 to 1.2 and is not wrapped to 0.2, which would squeeze the texture.
    EXPECT_NEAR(Glass_grid[Glass_grid_columns - 1][Glass_grid_rows - 1].s, 1.2f, 1e-4f);
    EXPECT_NEAR(Glass_grid[Glass_grid_columns - 1][Glass_grid_rows - 1].t, 1.5f, 1e-4f);
    glass_shard* s = Glass_room_lists[0].first;
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->corners[0].s, 0.2f, 1e-4f) << "the first shard starts at the grid's first corner";
}

TEST_F(GlassShatter, AWallPaneGivesItsShardsToTheRoomAroundItAndGoesAtTheFlush)
{
    g_room* p = pane({0, 1, 4}, {1, 3, 4.1f});
    // Both counts are taken with the pane standing, so the differences after the flush are the
    // pane's own room and its six box faces.
    const int32_t rooms = g_room_pool_in_use(), faces = g_face_pool_in_use();
    const vector3 hit = {0.5f, 2, 4}, ahead = {0, 0, 1};
    ASSERT_TRUE(glass_shatter_face(front(p), &hit, &ahead, 30.0f));
    EXPECT_FALSE(glass_shatter_face(front(p), &hit, &ahead, 30.0f)) << "already pending";
    EXPECT_EQ(glass_shards_in_use(), 45) << "no second cut";
    // The 1 by 2 pane gives 5 x 9 = 45 shards. They belong to the hall and not to the pane, whose
    // room is gone after the flush while they still fly.
    EXPECT_EQ(ring_size(hall), 45);
    EXPECT_EQ(Glass_room_list_count, 1);
    EXPECT_TRUE(in_level(p)) << "the pane stands until the flush";
    glass_flush_pending();
    EXPECT_EQ(glass_pending_count(), 0);
    EXPECT_EQ(g_room_pool_in_use(), rooms - 1);
    EXPECT_EQ(g_face_pool_in_use(), faces - 6);
    EXPECT_EQ(g_room_list_count_room(&hall->child_rooms, p), 0);
    EXPECT_EQ(scene.level->detail_count, 0);
    EXPECT_EQ(glass_shards_in_use(), 45) << "the shards fly on";
}

TEST_F(GlassShatter, EveryFaceOfABigPaneRoomLeavesTheLevel)
{
    // This room is put together by hand because pane() makes a box of six faces, and the test
    // needs many more.
    g_room* p = g_room_alloc_box(scene.level, &hall->bbox_min, &hall->bbox_max);
    g_room_set_detail(p, scene.level, true);
    p->flags |= G_ROOM_GLASS;
    g_room_list_add(&hall->child_rooms, p);
    const vector3 toward = {0, 1, -10};
    // Ten by eight cells make 80 faces of 1 by 1. Only the first is hit, but the pane breaks as a
    // room and takes the other 79 with it.
    kit_solid_grid_wall(scene.level, p, 2, 5.0f, {0, 1, 5}, {10, 9, 5}, 10, 8, toward);
    ASSERT_EQ(p->face_count, 80);
    const int32_t faces = g_face_pool_in_use();
    const vector3 hit = {0.5f, 1.5f, 5}, ahead = {0, 0, 1};
    ASSERT_TRUE(glass_shatter_face(p->faces, &hit, &ahead, 30.0f));
    glass_flush_pending();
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
    // A refusal returns false and leaves nothing pending, so the pane of the three-cornered face
    // stays.
    EXPECT_FALSE(glass_shatter_face(three, &hit, &ahead, 30.0f));
    EXPECT_FALSE(glass_shatter_face(nullptr, &hit, &ahead, 30.0f));
    EXPECT_EQ(glass_pending_count(), 0);
    // Two corners in one place: no cut, but the pane still goes.
    g_room* flat = pane({-6, 1, 4}, {-5, 2, 4.1f});
    const vector3 q[4] = {{-6, 1, 4}, {-6, 1, 4}, {-5, 2, 4}, {-5, 1, 4}};
    g_face* thin = kit_solid_face(scene.level, flat, q, 4, &away);
    // The doubled corner must survive the building of the face. With three corners left, the call
    // below would test the refusal above again.
    ASSERT_EQ(thin->corner_count, 4);
    // True says that the pane is on its way out, not that shards were made.
    EXPECT_TRUE(glass_shatter_face(thin, &hit, &ahead, 30.0f));
    EXPECT_EQ(glass_shards_in_use(), 0);
    // This flush also empties the pending list, so the count to sixteen below starts from zero.
    glass_flush_pending();
    EXPECT_FALSE(in_level(flat));
    // Sixteen panes pending at once: the seventeenth stays whole.
    std::vector<g_room*> panes;
    for (int i = 0; i < GLASS_MAX_PENDING + 1; ++i) {
        // The panes stand 2 apart from x = -18 to 14, inside the hall, and each shot hits the
        // middle of its pane at x + 0.25.
        const float x = -18.0f + 2.0f * static_cast<float>(i);
        panes.push_back(pane({x, 5, 8}, {x + 0.5f, 5.5f, 8.1f}));
    }
    for (int i = 0; i < GLASS_MAX_PENDING + 1; ++i) {
        const vector3 at = {-17.75f + 2.0f * static_cast<float>(i), 5.25f, 8};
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
    // The carve must still be running here, or the flush below would prove nothing. It works on
    // the slab, well away from the pane.
    ASSERT_TRUE(boolean_in_progress());
    const vector3 hit = {0.5f, 1.5f, 4}, ahead = {0, 0, 1};
    ASSERT_TRUE(glass_shatter_face(front(p), &hit, &ahead, 30.0f));
    EXPECT_GT(glass_shards_in_use(), 0) << "the shards fly at once";
    glass_flush_pending();
    // A flush during a carve leaves the pane pending, so it has to be called again once the last
    // step is done.
    EXPECT_TRUE(in_level(p));
    while (boolean_step()) {}
    glass_flush_pending();
    EXPECT_FALSE(in_level(p));
    // The test made the cutter and frees it, after the carve has finished with it.
    g_solid_free(cutter);
}

TEST_F(GlassShatter, AGlassFloorLetsGoOfTheBodiesOnItAndAWallDoesNot)
{
    g_room* floor = pane({-2, 2, -2}, {2, 2.1f, 2});
    g_room* wall = pane({10, 0, 0}, {10.1f, 4, 4});
    // The character's lowest point is 2.6 - 0.5 = 2.1, the top of the floor. The one beside the
    // wall reaches x = 10.2, so it touches that pane as well.
    game_object* standing = obj_scene::body(OBJ_ENTITY, {0, 2.6f, 0}, 0.5f, PF_COLLIDE, 0.0f, hall);
    game_object* beside = obj_scene::body(OBJ_ENTITY, {9.5f, 1, 2}, 0.7f, PF_COLLIDE, 0.0f, hall);
    game_object* clutter = obj_scene::body(OBJ_CLUTTER, {1, 2.6f, 1}, 0.5f, PF_COLLIDE, 0.0f, hall);
    for (game_object* o : {standing, beside, clutter}) {
        ASSERT_NE(o, nullptr);
        // Everything is put to rest first, so a body found active later was woken by the shatter.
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
    // Every face of the brush's solid gets the flag, not just the one toward the blast.
    for (g_face* f = brush->world.solid->faces; f != nullptr; f = f->next) f->flags |= 0x40u;
    // The velocity is set before the blast, since the shards take it over when the brush is cut.
    brush->head.physics.velocity = {0, 0, 3};
    const vector3 at = {0.5f, 1.5f, 1}, lo = {-4.5f, -3, -4}, hi = {5.5f, 6, 6};
    glass_shatter_radius(&at, &lo, &hi, 8.0f, 5.0f);
    // The near pane's box centre is 1.05 away: 8 x (5 - 1.05) / 5 = 6.32 of its life goes.
    EXPECT_NEAR(near->life, 10.0f - 8.0f * (5.0f - 1.05f) / 5.0f, 1e-3f);
    EXPECT_FALSE(glass_pane_is_pending(near));
    EXPECT_FLOAT_EQ(far->life, 10.0f) << "outside the box";
    // The brush went at once, its solid with it; its shards ride on its velocity.
    EXPECT_TRUE(brush->head.flags & OF_DELETED);
    EXPECT_EQ(brush->world.solid, nullptr);
    EXPECT_EQ(mover_brush_list_first(), nullptr);
    // The near pane outlived the first blast, so these shards are all from the brush.
    const std::vector<glass_shard*> cut = shards();
    ASSERT_FALSE(cut.empty());
    for (glass_shard* s : cut) {
        EXPECT_EQ(s->owner, hall);
        // Both bounds are 750 ms lower than those of shards from a directed launch.
        EXPECT_GE(s->life_ms, 495);
        EXPECT_LE(s->life_ms, 1006);
    }
    const float z0 = cut[0]->centre.z;
    advance(10);
    EXPECT_GT(cut[0]->centre.z, z0) << "moving from the next frame on";
    // A second blast uses up the near pane: radial shards, pending.
    glass_shatter_radius(&at, &lo, &hi, 8.0f, 5.0f);
    // The first blast left 3.68 of the life and the second takes 6.32 again, which brings it below
    // zero.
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
    // Two cuts of 225 ask for 450 shards, 66 more than the pool has. The hall owns them all, so
    // the second cut has to take those 66 from the hall's own ring.
    EXPECT_EQ(glass_shards_in_use(), GLASS_SHARD_POOL_SIZE);
    EXPECT_EQ(static_cast<int32_t>(shards().size()), GLASS_SHARD_POOL_SIZE) << "every shard is in a ring";
}

}  // namespace
