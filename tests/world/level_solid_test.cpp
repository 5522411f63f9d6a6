/*
 * Builds level solids with the kit, writes them in the form of a chosen version and reads them
 * back through the solid reader, checking rooms, faces, portals and the mirror list. A solid with
 * unusable counts or vertex numbers must come back as nullptr, while single bad faces or room
 * references are dropped and the rest is kept. The fixture compares the pools with a baseline
 * after each test, so a solid that a test receives has to be freed there. A second fixture sets up
 * the scratch arena with held buffers to check where the reader's temporary tables go, and the
 * death tests cover the cases where memory runs out.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/memory.h"
#include "core/table_parser.h"
#include "level_test_support.h"

namespace {

class LevelSolid : public ::testing::Test {
protected:
    // Taken when the fixture object is built, before SetUp and the test body, so it holds the pool
    // state that the test has to return to.
    level_pools baseline = level_pools::now();
    void TearDown() override {
        // The unload comes before the comparison, since whatever the level still holds would count
        // as a leak.
        level_unload_for_test();
        EXPECT_EQ(level_pools::now(), baseline);
    }
};

// Uses EXPECT and not ASSERT because ASSERT returns without a value and does not compile in a
// function with a result. A null room gives a null face, which callers can check.
g_face* only_face(const g_room* room) {
    EXPECT_NE(room, nullptr);
    if (room == nullptr) return nullptr;
    EXPECT_EQ(room->face_count, 1);
    return room->faces;
}

// The smallest solid with a face: one room with uid 1 at index 0, vertices 0 to 3 and one square
// face in that room. Tests change single fields of it, and vertices added later start at number 4.
kit_level_solid square_in_room(uint32_t face_flags) {
    kit_level_solid s;
    kit_level_room room;
    room.uid = 1;
    room.max = {4, 4, 4};
    s.rooms.push_back(room);
    level_add_square(&s, 0, 0, 2);
    kit_level_face f = level_square_face(0, 0);
    f.flags = face_flags;
    s.faces.push_back(f);
    return s;
}

}  // namespace

// Every room form from 201 to 295 gives the same fields; a second room after it proves the
// record was read to its end.
TEST_F(LevelSolid, RoomFormsAcrossVersions) {
    struct form {
        int32_t version;
        // What goes into the file and what must be left after reading. Bits such as 0x800 at 210
        // or 0x100 from 234 on are written to show that the reader drops them.
        uint32_t flags_written;
        uint32_t flags_read;
        // Which field groups the version stores. Where one is false, the values set below do not
        // reach the file and the reader's defaults are expected.
        bool liquid, values, values_4_5;
    } forms[] = {
        {201, 0x2 | 0x40, 0x2 | 0x40, false, false, false},
        {210, 0x2 | 0x40 | 0x100 | 0x800 | 0x40000, 0x2 | 0x40 | 0x100, true, false, false},
        {216, 0x2 | 0x40 | 0x100 | 0x2000, 0x2 | 0x40 | 0x100 | 0x2000, true, false, false},
        {224, 0x2 | 0x2000, 0x2 | 0x2000, true, false, false},
        {226, 0x2 | 0x2000, 0x2 | 0x2000, true, false, false},
        {233, 0x2 | 0x40000, 0x2, true, false, false},
        {234, 0x2 | 0x100 | 0x200 | 0x400 | 0x2000, 0x2 | 0x2000, true, false, false},
        {278, 0x2 | 0x2000, 0x2 | 0x2000, true, true, false},
        {284, 0x2 | 0x2000, 0x2 | 0x2000, true, true, true},
        {295, 0x2 | 0x100 | 0x40000, 0x2, true, true, true},
    };
    for (const form& f : forms) {
        SCOPED_TRACE(f.version);
        kit_level_solid s;
        kit_level_room r;
        r.uid = 7;
        r.min = {-1, -2, -3};
        r.max = {4, 5, 6};
        r.flags = f.flags_written;
        r.life = 2.5f;
        r.name = "Hall";
        r.values[0] = 2, r.values[1] = 3, r.values[2] = 4;
        const uint8_t colour[4] = {1, 2, 3, 4};
        std::memcpy(r.liquid_color, colour, 4);
        r.liquid_far_clip = 50;
        r.liquid_type = 3;
        r.liquid_value1 = 0.25f;
        r.liquid_value2 = 0.75f;
        r.values_4_5[0] = 5, r.values_4_5[1] = 6;
        // The 477 characters past the limit must still be consumed, or the second room would be
        // read from the middle of this text.
        r.text = std::string(1500, 't');  // longer than the 1023 that are kept
        s.rooms.push_back(r);
        kit_level_room detail;
        detail.uid = 9;
        detail.min = {10, 10, 10};
        detail.max = {11, 11, 11};
        // The top bit makes this a detail room. Bit 0x40000 survives here, while the same bit on
        // the regular room above is dropped at 210, 233 and 295, so the room's kind decides
        // whether it is kept.
        detail.flags = 0x80000000u | 0x40 | (f.version == 201 ? 0 : 0x40000);
        s.rooms.push_back(detail);

        g_solid* solid = level_read_body(level_body_solid(s, f.version), f.version);
        ASSERT_NE(solid, nullptr);
        // Rooms are looked up by their place in the file, not by uid: index 0 is the room with uid
        // 7.
        const g_room* a = g_solid_room_by_id(solid, 0);
        const g_room* b = g_solid_room_by_id(solid, 1);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(a->uid, 7);
        EXPECT_EQ(a->bbox_min.z, -3);
        EXPECT_EQ(a->bbox_max.y, 5);
        EXPECT_EQ(a->flags, f.flags_read);
        EXPECT_EQ(a->life, 2.5f);
        // The defaults for a version without liquid fields are not all zero: type 1 and a first
        // fog colour byte of 90, but a far clip of 0.
        EXPECT_EQ(a->liquid_type, f.liquid ? 3 : 1);
        EXPECT_EQ(a->liquid_fog_color[0], f.liquid ? 1 : 90);
        EXPECT_EQ(a->liquid_fog_far_clip, f.liquid ? 50 : 0);
        EXPECT_EQ(a->liquid_value2, f.liquid ? 0.75f : 0);
        EXPECT_EQ(a->values[1], f.values ? 3 : 0);
        // Without stored values the first one defaults to 1 and the second to 0, so both are
        // checked.
        EXPECT_EQ(a->values[0], f.values ? 2 : 1);
        EXPECT_EQ(a->values_4_5[1], f.values_4_5 ? 6 : 0);
        EXPECT_EQ(b->uid, 9);
        EXPECT_EQ(b->bbox_min.x, 10);
        EXPECT_TRUE(b->flags & G_ROOM_DETAIL);
        EXPECT_EQ((b->flags & 0x40000) != 0, f.version != 201);
        EXPECT_EQ(solid->detail_count, 1);
        EXPECT_EQ(solid->regular_count, 1);
        g_solid_free(solid);
    }
}

// The room sets no flags of its own; at 201 a life of 0 alone is enough for the reader to set
// G_ROOM_LIFE_GONE.
TEST_F(LevelSolid, Version201LifeDecidesTheGoneFlag) {
    kit_level_solid s;
    kit_level_room r;
    r.life = 0;
    s.rooms.push_back(r);
    g_solid* solid = level_read_body(level_body_solid(s, 201), 201);
    ASSERT_NE(solid, nullptr);
    EXPECT_TRUE(g_solid_room_by_id(solid, 0)->flags & G_ROOM_LIFE_GONE);
    g_solid_free(solid);
}

// Three rules meet here. Bit 0x10 becomes 0x8000 at 233 but keeps its place at 234. At 295 a face
// with 0x8000 gets one more bit chosen by its scroll value, which 294 does not do. A non-zero
// extra sets 0x4000000 at 221 and 250 but not at 240, where the result stays 0.
TEST_F(LevelSolid, FaceFlagFormsAcrossVersions) {
    struct form {
        int32_t version;
        uint32_t flags;
        // The scroll value is matched exactly: 1.0, 1.35 and 1.5 have a bit each, and anything
        // else here falls to 0x800000. 1.3500001f is the next float above 1.35f and already counts
        // as something else. The four bits are not taken from the file: 0x00F00001 comes back as
        // 0x1.
        float scroll, extra;
        uint32_t expected;
    } forms[] = {
        {233, 0x10, 1, 0, 0x8000},
        {234, 0x10, 1, 0, 0x10},
        {295, 0x8000, 1.0f, 0, 0x8000 | 0x100000},
        {295, 0x8000, 1.35f, 0, 0x8000 | 0x200000},
        {295, 0x8000, 1.5f, 0, 0x8000 | 0x400000},
        {295, 0x8000, 1.3500001f, 0, 0x8000 | 0x800000},
        {294, 0x8000, 1.35f, 0, 0x8000},
        {295, 0x00F00001, 1, 0, 0x1},
        {250, 0, 1, 2.0f, 0x4000000},
        {240, 0, 1, 2.0f, 0},
        {221, 0, 1, 2.0f, 0x4000000},
        {212, 0x2, 1, 0, 0x2},
    };
    for (const form& f : forms) {
        SCOPED_TRACE(testing::Message() << f.version << " " << f.scroll);
        kit_level_solid s = square_in_room(f.flags);
        s.faces[0].scroll = f.scroll;
        s.faces[0].extra = f.extra;
        // Values that differ from each other and from zero, so a field read in the wrong place or
        // order shows up.
        s.faces[0].portal_id = 5;
        s.faces[0].attr_index = 9;
        g_solid* solid = level_read_body(level_body_solid(s, f.version), f.version);
        ASSERT_NE(solid, nullptr);
        const g_face* face = only_face(g_solid_room_by_id(solid, 0));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->flags, f.expected);
        EXPECT_EQ(face->portal_id, 5);
        EXPECT_EQ(face->attr_index, 9);
        EXPECT_EQ(g_face_vertex_count(face), 4);
        g_solid_free(solid);
    }
}

// Before 212 corners carry no colour, and a marker of 0 or more adds two skipped floats.
TEST_F(LevelSolid, OldCornerForms) {
    // Six combinations: both markers in two versions before the change and in the first one after
    // it.
    for (int32_t marker : {-1, 0}) {
        for (int32_t version : {205, 211, 212}) {
            SCOPED_TRACE(testing::Message() << version << " marker " << marker);
            kit_level_solid s = square_in_room(0);
            s.faces[0].old_uv_marker = marker;
            // A single red value marks one corner, so its presence after reading tells whether
            // colours were taken from the file.
            s.faces[0].corners[0].rgba[0] = 200;
            level_add_square(&s, 0, 3, 1);  // a second face proves the first was read to its end
            s.faces.push_back(level_square_face(4, 0));
            g_solid* solid = level_read_body(level_body_solid(s, version), version);
            ASSERT_NE(solid, nullptr);
            const g_room* room = g_solid_room_by_id(solid, 0);
            ASSERT_EQ(room->face_count, 2);
            const g_face* first = room->faces->next;  // newest first
            bool coloured = false;
            // The corners form a closed ring without a null end, so the loop stops on coming back
            // to its start. It looks at each corner, and so does not depend on which one the ring
            // begins with.
            const g_face_vertex* c = first->ring;
            do {
                coloured |= c->r == 200;
                // Alpha is full in all three versions, also in the two where the corner has no
                // stored colour.
                EXPECT_EQ(c->a, 255);
                c = c->next;
            } while (c != first->ring);
            EXPECT_EQ(coloured, version >= 212);
            g_solid_free(solid);
        }
    }
}

TEST_F(LevelSolid, TextureTableKeeps512) {
    kit_level_solid s = square_in_room(0);
    for (int i = 0; i < 513; ++i) s.textures.push_back("tex" + std::to_string(i) + ".tga");
    // The last index that is still inside the kept table.
    s.faces[0].texture = 511;
    g_solid* solid = level_read_body(level_body_solid(s, 295), 295);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(level_solid_texture_count(), 512);
    g_solid_free(solid);

    // Index 512 lies outside the kept table: the solid is refused, not read out of bounds.
    s.faces[0].texture = 512;
    EXPECT_EQ(level_read_body(level_body_solid(s, 295), 295), nullptr);
    // The refusal comes late, at a face, after rooms and vertices were already made. All of that
    // has to be back in the pools.
    EXPECT_EQ(level_pools::now(), baseline);
}

// Five faces go in and two come out: the plain square and the one with repeats in a row. A bad
// face costs only itself, not the solid.
TEST_F(LevelSolid, DegenerateAndRepeatedCornersAreDropped) {
    kit_level_solid s = square_in_room(0);
    // Collinear triangle.
    s.vertices.push_back({0, 1, 0});
    s.vertices.push_back({1, 1, 0});
    s.vertices.push_back({2, 1, 0});
    kit_level_face line;
    line.normal = {0, 0, 1};
    line.room = 0;
    // The square took vertices 0 to 3, so the three points on one line are 4, 5 and 6. They span
    // no area and give no usable plane.
    for (int32_t v : {4, 5, 6}) line.corners.push_back(level_corner(v));
    s.faces.push_back(line);
    // A vertex used twice, apart: dropped. Twice in a row: the repeat is dropped, the face kept.
    kit_level_face twice = level_square_face(0, 0);
    // The corners become 0, 1, 0, 2, 3. The two uses of vertex 0 are not neighbours, so dropping
    // one would change the outline, and the face goes instead.
    twice.corners.insert(twice.corners.begin() + 2, level_corner(0));
    s.faces.push_back(twice);
    kit_level_face stutter = level_square_face(0, 0);
    stutter.corners.insert(stutter.corners.begin() + 1, stutter.corners[0]);
    // The corners are now 0, 0, 1, 2, 3, 0. The last one meets the first around the ring, so it
    // counts as a repeat too, and the four of the square remain.
    stutter.corners.push_back(stutter.corners[0]);
    s.faces.push_back(stutter);
    // More corners than a face may have.
    kit_level_face huge = level_square_face(0, 0);
    while (huge.corners.size() <= G_FACE_MAX_CORNERS) huge.corners.push_back(level_corner(1));
    s.faces.push_back(huge);

    g_solid* solid = level_read_body(level_body_solid(s, 295), 295);
    ASSERT_NE(solid, nullptr);
    const g_room* room = g_solid_room_by_id(solid, 0);
    EXPECT_EQ(room->face_count, 2);
    for (const g_face* f = room->faces; f != nullptr; f = f->next) EXPECT_EQ(g_face_vertex_count(f), 4);
    g_solid_free(solid);
}

// The square has vertices 0 to 3, so 4 is the first number past the end. 1 << 30 is the large
// case: at four bytes an entry its offset would wrap to 0 in 32 bits, so the number has to be
// checked before it is scaled.
TEST_F(LevelSolid, BadVertexNumbersRefuseTheSolid) {
    for (int32_t bad : {-1, 4, 1 << 30}) {
        kit_level_solid s = square_in_room(0);
        s.faces[0].corners[2].vertex = bad;
        EXPECT_EQ(level_read_body(level_body_solid(s, 295), 295), nullptr) << bad;
        EXPECT_EQ(level_pools::now(), baseline);
    }
}

// Entries that name no room are passed over; the sound ones take effect.
TEST_F(LevelSolid, RoomReferencesAreChecked) {
    kit_level_solid s;
    for (int i = 0; i < 3; ++i) {
        kit_level_room r;
        r.max = {1, 1, 1};
        // Rooms 0 and 1 are regular, room 2 is a detail room and so the one that serves as a
        // child.
        if (i == 2) r.flags = 0x80000000u;
        s.rooms.push_back(r);
    }
    // Children 7 and -1 do not exist and are skipped, but child 2 in the same list is still
    // attached.
    s.child_lists.push_back({0, {2, 7, -1}});
    // The list belongs to a missing room 9, so its valid child 1 must stay without a parent.
    s.child_lists.push_back({9, {1}});
    // Only the first pair names two real rooms. It works one way: room 0 points to room 1 and not
    // the reverse.
    s.liquid_pairs = {{0, 1}, {1, 5}, {-3, 0}};
    s.portals.push_back({0, 1, {1, 0, 0}, {1, 1, 1}});
    // With three rooms the number 3 is the first one past the end.
    s.portals.push_back({0, 3, {1, 0, 0}, {1, 1, 1}});
    s.portals.push_back({-1, 1, {1, 0, 0}, {1, 1, 1}});
    g_solid* solid = level_read_body(level_body_solid(s, 295), 295);
    ASSERT_NE(solid, nullptr);
    g_room* r0 = g_solid_room_by_id(solid, 0);
    g_room* r1 = g_solid_room_by_id(solid, 1);
    g_room* r2 = g_solid_room_by_id(solid, 2);
    EXPECT_EQ(g_room_list_count(&r0->child_rooms), 1);
    EXPECT_EQ(g_room_list_get(&r0->child_rooms, 0), r2);
    EXPECT_EQ(r2->parent_room, r0);
    EXPECT_EQ(r1->parent_room, nullptr);
    EXPECT_EQ(r0->liquid_room, r1);
    EXPECT_EQ(r1->liquid_room, nullptr);
    EXPECT_EQ(solid->portal_count, 1);
    EXPECT_EQ(r0->portal_count, 1);
    // The one sound portal is counted once in the solid and once in each of the two rooms it
    // joins.
    EXPECT_EQ(r1->portal_count, 1);
    EXPECT_EQ(solid->portals->bbox_max.y, 1);
    g_solid_free(solid);
}

// A detail room takes its plane from its largest face, and it counts as untouchable only when all
// its faces carry 0x2000. Room 0 has that flag on both faces; room 1 has it on one of two.
TEST_F(LevelSolid, DetailRoomPlaneAndUntouchableFlag) {
    kit_level_solid s;
    kit_level_room r;
    r.flags = 0x80000000u | 0x40;
    s.rooms.push_back(r);
    s.rooms.push_back(r);
    level_add_square(&s, 0, 0, 1);
    s.vertices.push_back({0, 2, 0});  // a larger square higher up
    s.vertices.push_back({3, 2, 0});
    s.vertices.push_back({3, 2, 3});
    s.vertices.push_back({0, 2, 3});
    kit_level_face small = level_square_face(0, 0);
    kit_level_face large = level_square_face(4, 0);
    // The square lies at y = 2 with its normal along y, and normal times point plus d is 0 on the
    // plane, so d is -2. The small square covers 1 unit against 9 here, hence the expected -2 for
    // the room.
    large.d = -2;
    small.flags = large.flags = 0x2000;
    s.faces.push_back(small);
    s.faces.push_back(large);
    kit_level_face other = level_square_face(0, 1);
    s.faces.push_back(other);
    kit_level_face touching = level_square_face(4, 1);
    touching.d = -2;
    touching.flags = 0x2000;
    s.faces.push_back(touching);

    g_solid* solid = level_read_body(level_body_solid(s, 295), 295);
    ASSERT_NE(solid, nullptr);
    const g_room* a = g_solid_room_by_id(solid, 0);
    const g_room* b = g_solid_room_by_id(solid, 1);
    EXPECT_EQ(a->plane.d, -2);
    EXPECT_EQ(a->plane.normal.y, 1);
    EXPECT_TRUE(a->flags & G_ROOM_ALL_FACES_UNTOUCHABLE);
    EXPECT_FALSE(b->flags & G_ROOM_ALL_FACES_UNTOUCHABLE);
    EXPECT_NE(a->bbox_tree, nullptr);
    // The solid's bounds reach a little past its outermost vertices at 0 and 3. Half of
    // GEOM_EPSILON is asked for, which leaves room for float rounding.
    EXPECT_LE(solid->bounds_min.x, 0 - GEOM_EPSILON * 0.5f);
    EXPECT_GE(solid->bounds_max.z, 3 + GEOM_EPSILON * 0.5f);
    g_solid_free(solid);
}

// Mirror rooms hand their 0x2 faces (not 0x2000) to the level's list; the list stops at 64.
TEST_F(LevelSolid, MirrorFaceList) {
    kit_level_solid s;
    kit_level_room regular;
    s.rooms.push_back(regular);
    kit_level_room mirror;
    mirror.flags = 0x80000000u | G_ROOM_MIRROR;
    s.rooms.push_back(mirror);
    // The range in the list is recorded on the regular parent room, so without this link room 0
    // would have no mirror faces to report.
    s.child_lists.push_back({0, {1}});
    for (int i = 0; i < 70; ++i) {
        level_add_square(&s, static_cast<float>(3 * i), 0, 1);
        kit_level_face f = level_square_face(4 * i, 1);
        // Face 0 is ruled out by 0x2000 and face 1 by the lack of 0x2. That leaves 68 of 70 that
        // qualify, of which 64 fit.
        f.flags = i == 0 ? 0x2 | 0x2000 : (i == 1 ? 0 : 0x2);
        s.faces.push_back(f);
    }
    g_solid* solid = level_read_body(level_body_solid(s, 295), 295);
    ASSERT_NE(solid, nullptr);
    const g_room* room = g_solid_room_by_id(solid, 0);
    EXPECT_EQ(room->mirror_face_start, 0);
    EXPECT_EQ(room->mirror_face_count, 64);
    EXPECT_EQ(Level_mirror_face_count, 64);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(Level_mirror_faces[i]->flags, 0x2u);
        // The entries still belong to the mirror room, although the range is kept by its parent.
        EXPECT_EQ(Level_mirror_faces[i]->room, g_solid_room_by_id(solid, 1));
    }
    g_solid_free(solid);
}

// The solid is sound except for one count that promises more than the body holds. The values cover
// plain excess such as 1000 portals, numbers that turn negative as signed 32 bits such as
// 0xFFFFFFFE, and sizes that could wrap when multiplied.
TEST_F(LevelSolid, CountsBeyondTheChunkRefuseTheSolid) {
    kit_level_solid good = square_in_room(0);
    good.textures = {"a.tga"};
    struct bad {
        const char* what;
        // A pointer to member, so that one table can name the count to falsify and one loop can
        // serve all of them.
        int64_t kit_level_solid::counts::*field;
        int64_t value;
    } cases[] = {
        {"textures", &kit_level_solid::counts::textures, 0xFFFFFFFF},
        {"textures", &kit_level_solid::counts::textures, 100000},
        {"rooms", &kit_level_solid::counts::rooms, 0x7FFFFFFF},
        {"rooms", &kit_level_solid::counts::rooms, 0x80000000},
        {"lists", &kit_level_solid::counts::lists, 0xFFFFFFFF},
        {"pairs", &kit_level_solid::counts::pairs, 0x40000000},
        {"portals", &kit_level_solid::counts::portals, 1000},
        {"vertices", &kit_level_solid::counts::vertices, 0x7FFFFFFF},
        {"vertices", &kit_level_solid::counts::vertices, 0xFFFFFFFE},
        {"faces", &kit_level_solid::counts::faces, 50000},
    };
    for (const bad& c : cases) {
        kit_level_solid s = good;
        // Only the written number changes; the entries behind it stay as they are.
        s.stated.*c.field = c.value;
        EXPECT_EQ(level_read_body(level_body_solid(s, 295), 295), nullptr) << c.what << " " << c.value;
        EXPECT_EQ(level_pools::now(), baseline) << c.what;
    }
    kit_level_solid s = good;
    // The corner count is stored per face and not among the solid's counts, so it is tried
    // separately.
    s.faces[0].stated_corners = 0x10000000;
    EXPECT_EQ(level_read_body(level_body_solid(s, 295), 295), nullptr);
    EXPECT_EQ(level_pools::now(), baseline);
}

TEST_F(LevelSolid, StaticAndMoverBrushReadAlike) {
    kit_bytes body = level_body_solid(square_in_room(0x4), 295);
    g_solid* solids[2];
    // The kinds also serve as indices into solids, so this relies on them being 0 and 1. The
    // stream is set up by hand because the test has to choose the kind and see where the reading
    // stopped.
    for (int32_t kind : {LEVEL_SOLID_STATIC, LEVEL_SOLID_MOVER_BRUSH}) {
        stream_reader s;
        stream_open_memory(&s, body.data.data(), static_cast<int32_t>(body.data.size()), "body");
        stream_set_version(&s, 295);
        level_file_set_chunk_end(static_cast<int64_t>(body.data.size()));
        solids[kind] = level_solid_read(&s, kind);
        ASSERT_NE(solids[kind], nullptr);
        EXPECT_EQ(stream_tell(&s), static_cast<int32_t>(body.data.size()));
    }
    EXPECT_EQ(solids[0]->vertex_count, solids[1]->vertex_count);
    EXPECT_EQ(only_face(g_solid_room_by_id(solids[0], 0))->flags, only_face(g_solid_room_by_id(solids[1], 0))->flags);
    g_solid_free(solids[0]);
    g_solid_free(solids[1]);
}

// The hole comes from a table in the code and not from a level. It has no rooms, so its triangles
// hang directly on the solid. Another name or a null one gives nullptr.
TEST_F(LevelSolid, BuiltInHole) {
    EXPECT_EQ(g_solid_create_builtin_hole("Holey02.k3d"), nullptr);
    EXPECT_EQ(g_solid_create_builtin_hole(nullptr), nullptr);
    g_solid* hole = g_solid_create_builtin_hole("HOLEY01.K3D");
    ASSERT_NE(hole, nullptr);
    EXPECT_EQ(hole->vertex_count, 10);
    EXPECT_EQ(hole->face_count, 16);
    EXPECT_EQ(hole->room_count, 0);
    // The bounds are the outermost vertex coordinates widened by GEOM_EPSILON on each side.
    EXPECT_NEAR(hole->bounds_min.x, -0.134831f - GEOM_EPSILON, 1e-6);
    EXPECT_NEAR(hole->bounds_max.y, 0.16412f + GEOM_EPSILON, 1e-6);
    for (const g_face* f = hole->faces; f != nullptr; f = f->next) {
        EXPECT_EQ(g_face_vertex_count(f), 3);
        EXPECT_EQ(f->texture, -1);
        EXPECT_EQ(f->flags, 0u);
        EXPECT_EQ(f->ring->b, 128);
        EXPECT_EQ(f->ring->r, 0);
    }
    // Newest first: the head is the table's last triangle, corner 3 first.
    EXPECT_FLOAT_EQ(hole->faces->ring->u, 1.430715f);
    EXPECT_FLOAT_EQ(hole->faces->ring->vertex->position.x, 0.125826f);
    g_solid_free(hole);
}

// The scratch arena as the main loop leaves it: both work buffers fill its bottom, and a table
// text is held open in the parser's buffer while a solid is read.
class LevelSolidScratch : public LevelSolid {
protected:
    // Copies of the two global buffer records. SetUp points the globals into the scratch arena, so
    // TearDown has to put these back before other tests use them.
    mem_work_buffer saved_text = Mem_parser_text_buffer;
    mem_work_buffer saved_skeleton = Mem_skeleton_table_buffer;
    mem_arena* scratch = mem_scratch_arena();
    parse_state held;

    void SetUp() override {
        // Starting from an empty arena puts the two buffers next to each other at the bottom, in
        // the order in which they are allocated.
        mem_arena_reset(scratch);
        void* text = mem_arena_alloc(scratch, MEM_PARSER_TEXT_BUFFER_SIZE);
        mem_work_buffer_install(&Mem_parser_text_buffer, text, MEM_PARSER_TEXT_BUFFER_SIZE);
        void* skeleton = mem_arena_alloc(scratch, MEM_SKELETON_TABLE_BUFFER_SIZE);
        mem_work_buffer_install(&Mem_skeleton_table_buffer, skeleton, MEM_SKELETON_TABLE_BUFFER_SIZE);
        parse_init(&held);
    }
    void TearDown() override {
        // The held text lives in the parser's buffer, so it is closed while that buffer is still
        // installed. Only then are the arena reset and the saved buffers restored.
        parse_close(&held);
        mem_arena_reset(scratch);
        Mem_parser_text_buffer = saved_text;
        Mem_skeleton_table_buffer = saved_skeleton;
        // An override does not run the base version by itself; without this call the pool check
        // would be skipped.
        LevelSolid::TearDown();
    }
    // A grid of squares, one face on the first and one on the last.
    static kit_level_solid grid(int32_t squares) {
        kit_level_solid s;
        s.rooms.resize(2);
        s.rooms[1].uid = 2;
        s.rooms[0].max = s.rooms[1].max = {4, 4, 4};
        // Rows of 200 squares, 2 wide and 3 apart, with four vertices each. Square 11249 thus
        // falls in column 49 of row 56 and starts at vertex 44996.
        for (int32_t i = 0; i < squares; ++i) level_add_square(&s, static_cast<float>(i % 200) * 3, static_cast<float>(i / 200) * 3, 2);
        s.faces.push_back(level_square_face(0, 0));
        // Faces on the first and last square reach both ends of the vertex table, so a table cut
        // short or overwritten would show in the second one.
        s.faces.push_back(level_square_face(4 * (squares - 1), 1));
        return s;
    }
};

TEST_F(LevelSolidScratch, TablesComeDownOverTheIdleBuffersAndAreGivenBack) {
    const std::string text = "$Held: " + std::string(20000, 'x') + "\r\n";
    ASSERT_EQ(parse_open_copy(&held, text.c_str()), 0);
    // 45,000 vertex entries: far beyond the 31 bytes the buffers leave, not beyond the idle space.
    kit_level_solid s = grid(11250);
    g_solid* solid = level_read_body(level_body_solid(s, 295), 295);
    ASSERT_NE(solid, nullptr);
    EXPECT_EQ(solid->vertex_count, 45000);
    const g_face* last = only_face(g_solid_room_by_id(solid, 1));
    ASSERT_NE(last, nullptr);
    // At four bytes an entry the table takes 180,000 bytes. The last square's first corner is
    // compared with what was written, which proves the far end of the table was filled and read
    // properly.
    const vector3 corner = s.vertices[4 * 11249 + 0];
    EXPECT_EQ(last->ring->vertex->position.x, corner.x);
    EXPECT_EQ(last->ring->vertex->position.z, corner.z);
    EXPECT_EQ(g_face_vertex_count(last), 4);
    g_solid_free(solid);
    // Tables are taken from the upper end of the arena downwards, so a top back at the size less
    // one means that nothing is still held there.
    EXPECT_EQ(scratch->top, mem_arena_size(scratch) - 1);
    EXPECT_EQ(std::string(held.text), text);  // the held text lies below the tables

    // A refused solid gives its tables back as well.
    s.faces[1].corners[0].vertex = 45000;
    EXPECT_EQ(level_read_body(level_body_solid(s, 295), 295), nullptr);
    EXPECT_EQ(scratch->top, mem_arena_size(scratch) - 1);
}

using LevelSolidScratchDeathTest = LevelSolidScratch;

// Tables that do not fit beside what the buffers hold stop the program rather than overwrite it.
TEST_F(LevelSolidScratchDeathTest, TablesBeyondTheFreeScratchAreFatal) {
    // The long text is what makes the difference: the solid's table is smaller than the 180,000
    // bytes that fitted above, but the parser's buffer now holds 150,000 characters that must not
    // be overwritten.
    const std::string text = "$Held: " + std::string(150000, 'x') + "\r\n";
    ASSERT_EQ(parse_open_copy(&held, text.c_str()), 0);
    kit_bytes body = level_body_solid(grid(7500), 295);  // 30,000 entries: 120,000 bytes
    // The read runs in a child process, so the exit ends only that one. The test checks its exit
    // code and message, and this process keeps its arena as it was.
    EXPECT_EXIT(level_read_body(body, 295), testing::ExitedWithCode(1), "Arena exceeded: scratch");
}

// A sound file can still ask for more than a pool holds: that stays the fatal stop it is.
TEST(LevelSolidPools, PortalsBeyondThePoolAreFatal) {
    kit_level_solid s;
    s.rooms.resize(2);
    // The loop runs up to and including the pool size, so there is exactly one portal too many.
    // Each of them joins two existing rooms, so none is passed over and the pool itself is what
    // gives out.
    for (int i = 0; i <= G_PORTAL_POOL_SIZE; ++i) s.portals.push_back({0, 1, {0, 0, 0}, {0, 1, 1}});
    kit_bytes body = level_body_solid(s, 295);
    EXPECT_EXIT(level_read_body(body, 295), testing::ExitedWithCode(1), "Pool exceeded: g_portal pool");
}
