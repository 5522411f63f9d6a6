// Mirrors: the section, the load match, the pick and the reflected view.
#include <gtest/gtest.h>

#include <vector>

#include "core/matrix.h"
#include "core/stream_reader.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_detail.h"
#include "level_test_support.h"
#include "tests/graphics/gr_view_test_support.h"
#include "tools/kit/level_sections_writer.h"
#include "tools/kit/solid_builder.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/level_solid.h"
#include "world/mirror.h"
#include "world/portal.h"
#include "world/room.h"
#include "world/solid.h"

namespace {

void read_mirrors(const std::vector<kit_mirror>& mirrors) {
    kit_bytes body;
    kit_put_mirrors(&body, mirrors);
    stream_reader s;
    stream_open_memory(&s, body.data.data(), static_cast<int32_t>(body.data.size()), "mirrors");
    stream_set_version(&s, 295);
    level_file_set_chunk_end(static_cast<int64_t>(body.data.size()));
    ASSERT_TRUE(level_file_read_mirrors(&s));
    level_file_set_chunk_end(INT64_MAX);
}

struct MirrorTest : view_test_fixture {
    g_solid* solid = nullptr;
    g_room* hall = nullptr;
    g_room* glass = nullptr;
    g_face* face = nullptr;
    uint32_t saved_option = 0;
    void SetUp() override {
        view_test_fixture::SetUp();
        saved_option = gr_detail_get(GR_DETAIL_REFLECTIVE_FLOORS);
        solid = g_solid_alloc();
        vector3 lo = {0, 0, 0}, hi = {10, 10, 10};
        hall = g_room_alloc_box(solid, &lo, &hi);
        vector3 glo = {2, 2, 9.9f}, ghi = {8, 8, 10};
        glass = g_room_alloc_box(solid, &glo, &ghi);
        g_room_set_detail(glass, solid, true);
        glass->flags |= G_ROOM_MIRROR;
        // The mirror face at z = 10 looks back into the hall: plane (0, 0, -1), d = 10.
        vector3 c[4] = {{2, 2, 10}, {8, 2, 10}, {8, 8, 10}, {2, 8, 10}};
        vector3 toward = {5, 5, 0};
        face = kit_solid_face(solid, glass, c, 4, &toward);
        level_solid_reset_mirror_faces();
        Level_mirror_faces[0] = face;
        Level_mirror_face_count = 1;
        hall->mirror_face_start = 0;
        hall->mirror_face_count = 1;
    }
    void TearDown() override {
        gr_detail_set(GR_DETAIL_REFLECTIVE_FLOORS, saved_option);
        mirror_level_unload();
        level_solid_reset_mirror_faces();
        g_solid_free(solid);
        view_test_fixture::TearDown();
    }
    uint8_t face_alpha() const { return face->ring->a; }
};

}  // namespace

TEST(MirrorSection, TwentyRecordsKeepSixteenAndTheFieldsAreScaled) {
    std::vector<kit_mirror> mirrors(20);
    mirrors[0] = {{0, 1, 0}, 2.5f, 64, 4.0f, true};
    read_mirrors(mirrors);
    EXPECT_EQ(Mirror_count, MIRROR_MAX);
    EXPECT_EQ(Mirrors[0].normal.y, 1.0f);
    EXPECT_EQ(Mirrors[0].distance, 2.5f);
    EXPECT_FLOAT_EQ(Mirrors[0].reflectivity, 0.5f);
    EXPECT_FLOAT_EQ(Mirrors[0].depth, 0.25f);
    EXPECT_EQ(Mirrors[0].flag, 1);
    mirror_level_unload();
    EXPECT_EQ(Mirror_count, 0);
}

TEST(MirrorSection, AlphaFollowsTheReflectivity) {
    struct row {
        int byte;
        uint8_t alpha;
    };
    for (const row& r : {row{128, 0}, row{0, 255}, row{64, 159}, row{255, 0}})
        EXPECT_EQ(mirror_face_alpha(r.byte / 128.0f), r.alpha) << r.byte;
}

TEST_F(MirrorTest, TheLoadMatchTakesEitherFacingThePickOnlyTheStoredOne) {
    read_mirrors({{{0, 0, -1}, 10.0f, 64, 2.0f, false}, {{0, 0, 1}, -10.0f, 64, 2.0f, false},
                  {{1, 0, 0}, 3.0f, 64, 2.0f, false}});
    mirror_match_rooms(solid);
    ASSERT_EQ(Mirror_count, 2);  // the third has no room
    EXPECT_EQ(Mirrors[0].room, glass);
    EXPECT_EQ(Mirrors[1].room, glass);
    // The box reaches the file depth along the normal from the room's centre.
    EXPECT_NEAR(Mirrors[0].bbox_min.z, 9.95f - 2.0f, 1e-3f);
    EXPECT_NEAR(Mirrors[1].bbox_max.z, 9.95f + 2.0f, 1e-3f);

    g_room* rooms[1] = {hall};
    gr_detail_set(GR_DETAIL_REFLECTIVE_FLOORS, 1);
    EXPECT_EQ(mirror_pick(rooms, 1), 1);
    EXPECT_EQ(mirror_current(), &Mirrors[0]);
    EXPECT_EQ(face_alpha(), 159);
    // Only the opposite facing left: never picked.
    Mirrors[0] = Mirrors[1];
    Mirror_count = 1;
    EXPECT_EQ(mirror_pick(rooms, 1), 0);
    EXPECT_EQ(mirror_current(), nullptr);
}

TEST_F(MirrorTest, WithReflectiveFloorsOffMirrorFacesAreOpaque) {
    read_mirrors({{{0, 0, -1}, 10.0f, 128, 2.0f, false}});
    mirror_match_rooms(solid);
    g_room* rooms[1] = {hall};
    gr_detail_set(GR_DETAIL_REFLECTIVE_FLOORS, 1);
    ASSERT_EQ(mirror_pick(rooms, 1), 1);
    EXPECT_EQ(face_alpha(), 0);
    gr_detail_set(GR_DETAIL_REFLECTIVE_FLOORS, 0);
    ASSERT_EQ(mirror_pick(rooms, 1), 1);
    EXPECT_EQ(face_alpha(), 255);
}

TEST_F(MirrorTest, TheReflectedViewLooksBackOutOfADiagonalMirror) {
    // A mirror on the plane x + z = 10 facing the origin; the camera looks along +z.
    const float s = 0.70710678f;
    read_mirrors({{{-s, 0, -s}, 10.0f * s, 64, 1.0f, false}});
    Mirrors[0].room = glass;
    Mirror_count = 1;
    // Pick it by hand: the face does not lie in this plane.
    vector3 c[4] = {{10, 0, 0}, {10, 5, 0}, {0, 5, 10}, {0, 0, 10}};
    vector3 toward = {0, 0, 0};
    Level_mirror_faces[0] = kit_solid_face(solid, glass, c, 4, &toward);
    g_room* rooms[1] = {hall};
    ASSERT_EQ(mirror_pick(rooms, 1), 1);
    view_test_setup({1, 1, 2});
    mirror_render(nullptr, solid, 0);
    // The eye is reflected in the plane and then mirrored in x as the device mirrors the world.
    // Reflection of (1, 1, 2) in x + z = 10: (8, 1, 9).
    EXPECT_NEAR(gr_view.camera.x, -8.0f, 1e-4f);
    EXPECT_NEAR(gr_view.camera.y, 1.0f, 1e-4f);
    EXPECT_NEAR(gr_view.camera.z, 9.0f, 1e-4f);
    // Forward (0, 0, 1) reflects to (-1, 0, 0), which is (1, 0, 0) in the mirrored world.
    EXPECT_NEAR(gr_view.orient.forward.x, 1.0f, 1e-4f);
    EXPECT_NEAR(gr_view.orient.forward.z, 0.0f, 1e-4f);
    // Up stays up; right completes a proper frame.
    EXPECT_NEAR(gr_view.orient.up.y, 1.0f, 1e-4f);
    vector3 cross;
    vector_cross(&gr_view.orient.right, &cross, &gr_view.orient.up);
    EXPECT_NEAR(vector_dot(&cross, &gr_view.orient.forward), 1.0f, 1e-4f);
    EXPECT_EQ(Gr_mirror_view, 0);
}

TEST(MirrorLevel, TheLevelReaderMatchesItsMirrorsAfterTheWalk) {
    // A hall and a mirror detail room holding a floor square (plane y = 0, facing up).
    kit_level_solid s;
    kit_level_room hall;
    hall.uid = 1;
    hall.min = {-1, -1, -1};
    hall.max = {3, 3, 3};
    kit_level_room mirror = hall;
    mirror.uid = 2;
    mirror.min = {0, 0, 0};
    mirror.max = {2, 0.1f, 2};
    mirror.flags = G_ROOM_DETAIL | G_ROOM_MIRROR;
    s.rooms = {hall, mirror};
    level_add_square(&s, 0, 0, 2);
    s.faces.push_back(level_square_face(0, 1));
    kit_bytes mirrors;
    kit_put_mirrors(&mirrors, {{{0, 1, 0}, 0.0f, 96, 3.0f, true}, {{1, 0, 0}, 0.0f, 96, 3.0f, false}});
    ASSERT_EQ(level_load_memory(level_make(295, {{0x0100, level_body_solid(s, 295)}, {0x7677, mirrors}})), 0);
    ASSERT_EQ(Mirror_count, 1);  // the wall mirror found no room
    ASSERT_NE(Mirrors[0].room, nullptr);
    EXPECT_TRUE(Mirrors[0].room->flags & G_ROOM_MIRROR);
    EXPECT_NEAR(Mirrors[0].bbox_max.y, 0.05f + 3.0f, 1e-3f);
    level_unload_for_test();
    mirror_level_unload();
}
