// Climb regions, level regions and level decals: records past the tables, region bounds per
// kind, the decal fields of each version and where a level decal lands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "world/level_region.h"
#include "graphics/bitmap.h"
#include "level_test_support.h"
#include "tools/kit/level_compiler.h"
#include "tools/kit/level_sections_writer.h"
#include "world/decal.h"
#include "world/level_sections.h"

namespace {

// Reads a lone section body through its reader; the stream position tells what was consumed.
int32_t read_body(bool (*reader)(stream_reader*), const kit_bytes& body, int32_t version = 295) {
    // The reader's bool result is dropped on purpose here: callers judge a read by the filled
    // tables and by the returned position. The chunk end is shared state outside the stream, so it
    // is set to this body's size before the read and opened to INT64_MAX afterwards, or the next
    // reader would still be held to this body's length.
    stream_reader s;
    stream_open_memory(&s, body.data.data(), static_cast<int32_t>(body.data.size()), "section");
    stream_set_version(&s, version);
    level_file_set_chunk_end(static_cast<int64_t>(body.data.size()));
    reader(&s);
    level_file_set_chunk_end(INT64_MAX);
    return stream_tell(&s);
}

// The region tables are global, so they are emptied on both sides of a test; records kept by one
// test would otherwise add to the counts that the next one checks.
struct LevelRegion : ::testing::Test {
    void SetUp() override { level_regions_reset(); }
    void TearDown() override { level_regions_reset(); }
};

// A full table must not stop the reading. If the reader quit at the last free slot, the position
// would fall short of the body size, and in a real level the next section would start in the
// middle of a record.
TEST_F(LevelRegion, RecordsPastTheTablesAreReadAndDropped) {
    std::vector<kit_climb_region> climbs(34);
    for (size_t i = 0; i < climbs.size(); ++i) climbs[i].type = static_cast<int32_t>(i);
    kit_bytes body;
    kit_put_climb_regions(&body, climbs);
    EXPECT_EQ(read_body(level_file_read_climb_regions, body), static_cast<int32_t>(body.data.size()));
    // Of 34 records the first 32 stay, in file order: slot 31 holds type 31, and types 32 and 33
    // are gone.
    ASSERT_EQ(Level_climb_region_count, 32);
    EXPECT_EQ(Level_climb_regions[31].type, 31);

    std::vector<kit_region> regions(66);
    for (size_t i = 0; i < regions.size(); ++i) {
        regions[i].uid = static_cast<int32_t>(i);
        regions[i].kind = static_cast<int32_t>(i % 4);  // every shape form in turn
    }
    // The kit writers append, so without the clear the region reader would start on the climb
    // records.
    body.data.clear();
    kit_put_regions(&body, regions);
    EXPECT_EQ(read_body(level_file_read_regions, body), static_cast<int32_t>(body.data.size()));
    ASSERT_EQ(Level_region_count, 64);
    EXPECT_EQ(Level_regions[63].uid, 63);
    // Record 63 was written with kind 63 % 4 = 3. Finding it in slot 63 shows that the records of
    // the other kinds before it were each read at their right length.
    EXPECT_EQ(Level_regions[63].kind, 3);
}

// The first enabled region in table order that holds the point wins. Box 10 lies wholly inside
// sphere 11, so (1, 0, 0) is in both and gives 10. The three boxes carry flag 0x40, the sphere
// does not, and only points found in a box block fall damage.
TEST_F(LevelRegion, ContainmentFallDamageAndUidLookups) {
    std::vector<kit_region> regions(4);
    regions[0] = {10, {0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 2, 1.0f, {2, 2, 2}, 0.0f, 0x40};  // box +-1
    regions[1] = {11, {0, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1, 3.0f, {1, 1, 1}, 0.0f, 0};    // sphere r 3
    // The half sizes are 2, 1 and 0.5 along the turned axes. Point (11, 0, -1) is offset by (1, 0,
    // -1), which is 1.41 along the long axis and 0 across it, so inside. Point (11.5, 0, -1.5) is
    // 2.12 along it, past 2, though the axis bounds reach 1.77.
    regions[2] = {12, {10, 0, 0}, {{0.70710678f, 0, -0.70710678f}, {0, 1, 0}, {0.70710678f, 0, 0.70710678f}}, 3,
                  1.0f, {4, 2, 1}, 0.0f, 0x40};  // turned 45 degrees
    regions[3] = {13, {20, 0, 0}, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 2, 1.0f, {2, 2, 2}, 0.0f, 0x40};
    kit_bytes body;
    kit_put_regions(&body, regions);
    read_body(level_file_read_regions, body);
    ASSERT_EQ(Level_region_count, 4);
    struct point_case {
        vector3 point;
        int32_t uid;      // found by level_find_region, -1 none
        bool no_fall_damage;
    };
    const point_case cases[] = {
        {{1, 0, 0}, 10, true},          // on a box face: inside
        {{3, 0, 0}, -1, false},         // on the sphere's surface: outside
        {{2.9f, 0, 0}, 11, false},
        {{11.0f, 0, -1.0f}, 12, true},  // along the turned box's long side
        {{11.5f, 0, -1.5f}, -1, false}, // inside its axis bounds, outside the turned box
        {{20, 0, 0}, 13, true},
    };
    for (const point_case& c : cases) {
        const level_region* r = level_find_region(&c.point);
        EXPECT_EQ(r != nullptr ? r->uid : -1, c.uid) << c.point.x << " " << c.point.z;
        EXPECT_EQ(level_region_blocks_fall_damage(&c.point), c.no_fall_damage) << c.point.x << " " << c.point.z;
    }
    // With box 10 off, the centre falls to sphere 11. That one has no 0x40 flag, so fall damage is
    // no longer blocked: a disabled region gives neither its uid nor its flags.
    level_find_region_by_uid(10)->enabled = 0;
    const vector3 centre = {0, 0, 0};
    EXPECT_EQ(level_find_region(&centre)->uid, 11) << "a disabled region gives way to the next";
    EXPECT_FALSE(level_region_blocks_fall_damage(&centre));
    EXPECT_EQ(level_find_region_by_uid(99), nullptr);

    level_regions_reset();
    std::vector<kit_region> many(65);
    // The uids run from 100 to 164. The table keeps 64, so the last one kept is 100 + 63 = 163.
    for (size_t i = 0; i < many.size(); ++i) many[i].uid = 100 + static_cast<int32_t>(i);
    body.data.clear();
    kit_put_regions(&body, many);
    read_body(level_file_read_regions, body);
    EXPECT_NE(level_find_region_by_uid(163), nullptr);
    EXPECT_EQ(level_find_region_by_uid(164), nullptr) << "the 65th region is not kept";
}

// Size is a full edge length while bounds use half of it around the position, and radius_squared
// covers the shape's farthest corner. The values for the sphere and the straight box are whole
// numbers, so they are compared exactly; the turned box goes through a rounded root and needs a
// tolerance.
TEST_F(LevelRegion, BoundsPerKind) {
    const float turn = 0.70710678f;
    kit_region sphere;
    sphere.kind = 1;
    sphere.position = {1, 2, 3};
    sphere.radius = 2;
    kit_region box;
    box.kind = 2;
    box.position = {1, 2, 3};
    box.size = {2, 4, 6};
    kit_region turned = box;
    turned.kind = 3;
    turned.size = {2, 2, 2};
    turned.orientation = {{turn, 0, -turn}, {0, 1, 0}, {turn, 0, turn}};  // 45 degrees about y
    // A kind outside the known shapes still has its value and flags read, but gets no extent:
    // bounds and radius_squared stay 0.
    kit_region odd;
    odd.kind = 7;
    odd.value = 4.5f;
    odd.flags = 9;
    kit_bytes body;
    kit_put_regions(&body, {sphere, box, turned, odd});
    read_body(level_file_read_regions, body);
    ASSERT_EQ(Level_region_count, 4);
    const level_region* r = Level_regions;
    EXPECT_EQ(r[0].bounds_min.x, -1.0f);
    EXPECT_EQ(r[0].bounds_max.z, 5.0f);
    EXPECT_EQ(r[0].radius_squared, 4.0f);
    // The box is 4 high around y = 2, so its floor is at 2 - 2 = 0.
    EXPECT_EQ(r[1].bounds_min.y, 0.0f);
    EXPECT_EQ(r[1].bounds_max.z, 6.0f);
    // The squared half diagonal: half sizes 1, 2 and 3 give 1 + 4 + 9 = 14.
    EXPECT_EQ(r[1].radius_squared, 1.0f + 4.0f + 9.0f);
    // The turned cube reaches √2 along x and z, past its half size of 1.
    EXPECT_NEAR(r[2].bounds_max.x - 1.0f, std::sqrt(2.0f), 1e-5f);
    // Half sizes of 1 on two axes turned by 45 degrees add up to 0.707 + 0.707 = 1.414 on each
    // side of z = 3. The y axis is not turned, so its reach stays 1.
    EXPECT_NEAR(3.0f - r[2].bounds_min.z, std::sqrt(2.0f), 1e-5f);
    EXPECT_NEAR(r[2].bounds_max.y, 3.0f, 1e-6f);
    // Only the bounds take the turn into account; the stored size remains the one along the box's
    // own axes.
    EXPECT_EQ(r[2].size.x, 2.0f);
    EXPECT_EQ(r[3].bounds_max.x, 0.0f);
    EXPECT_EQ(r[3].radius_squared, 0.0f);
    EXPECT_EQ(r[3].value, 4.5f);
    EXPECT_EQ(r[3].flags, 9);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i].enabled, 1);
}

TEST_F(LevelRegion, SectionsLoadThroughTheLevelReader) {
    std::vector<uint8_t> text;
    ASSERT_TRUE(kit_read_file(ZQ2_SOURCE_DIR "/demo/levels/demo.txt", &text));
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(kit_level_compile(std::string(text.begin(), text.end()), &bytes, &error)) << error;
    // A level ends with a four-byte marker. It is cut off here and written again by
    // kit_put_level_end once the three sections are in place.
    bytes.resize(bytes.size() - 4);  // the end marker goes after the new sections
    kit_bytes file{bytes};
    kit_bytes body;
    kit_put_climb_regions(&body, {kit_climb_region{}, kit_climb_region{}});
    kit_put_level_chunk(&file, 0x0D00, body);
    body.data.clear();
    kit_region r;
    r.uid = 42;
    kit_put_regions(&body, {r});
    kit_put_level_chunk(&file, 0x1100, body);
    body.data.clear();
    kit_level_decal d;
    // The same spot as the first case of LevelDecalDemo, on the slab's face, so the section goes
    // through the reader with a decal that can land.
    d.position = {-4.5f, 1.5f, 3.9f};
    kit_put_level_decals(&body, {d}, 295);
    kit_put_level_chunk(&file, 0x1000, body);
    kit_put_level_end(&file);
    ASSERT_EQ(level_load_memory(file.data, "demo.zql"), 0);
    // The added climb section is a second one beside the demo's own. The total of 3 shows that a
    // later section adds to the table instead of replacing it.
    EXPECT_EQ(Level_climb_region_count, 3) << "the demo's ladder and the two added";
    ASSERT_EQ(Level_region_count, 1);
    EXPECT_EQ(Level_regions[0].uid, 42);
    // The demo's own path nodes are still all there, so the added sections did not disturb the
    // rest of the load.
    EXPECT_EQ(Path_node_table.count, 26);
    // The fixture only empties the region tables; the level itself has to be unloaded here.
    level_unload_for_test();
}

// A count the chunk cannot hold refuses the section as a whole. One sound record follows each bad
// count, and it is not kept either.
TEST_F(LevelRegion, BadCountsReadNothing) {
    kit_bytes body;
    kit_put_regions(&body, {kit_region{}}, 5000);
    read_body(level_file_read_regions, body);
    EXPECT_EQ(Level_region_count, 0);
    body.data.clear();
    // Written as 32 bits, 0xFFFFFFFF is read back as a signed -1, so the count has to be checked
    // from below as well as from above.
    kit_put_climb_regions(&body, {kit_climb_region{}}, 0xFFFFFFFFll);  // -1
    read_body(level_file_read_climb_regions, body);
    EXPECT_EQ(Level_climb_region_count, 0);
}

// Reads one decal record as the section reader would; false for an editor-only record.
bool read_decal(const kit_level_decal& d, int32_t version, decal_info* info) {
    kit_bytes body;
    kit_put_level_decals(&body, {d}, version);
    stream_reader s;
    stream_open_memory(&s, body.data.data(), static_cast<int32_t>(body.data.size()), "decals");
    stream_set_version(&s, version);
    level_file_set_chunk_end(static_cast<int64_t>(body.data.size()));
    // Steps over the section's record count, since level_decal_read_record expects the stream to
    // stand on the record itself.
    stream_read_int_v(&s, 0, 0);
    // The defaults go in before the record is read. This also clears what an earlier call left in
    // the same info, so flags from one record cannot show up in the next.
    decal_info_init(info);
    char bitmap[32];
    bool make = level_decal_read_record(&s, info, bitmap);
    // The record reader hands back the bitmap's name and not a handle, so the caller does the
    // loading.
    info->bitmap = bm_load(bitmap);
    // A field read in a version that lacks it, or missed in one that has it, moves the end
    // position. The check also holds for an editor-only record, which must be consumed although no
    // decal comes of it.
    EXPECT_EQ(stream_tell(&s), static_cast<int32_t>(body.data.size())) << version;
    level_file_set_chunk_end(INT64_MAX);
    return make;
}

// One record is written in the form of each version, and the flags show which fields exist there:
// 0x200 is missing at 260 and present at 261, 0x4000 shows up by 265, and 0x8000 is gone by 280.
// The alpha 0x1C0 keeps its low byte, 0xC0.
TEST(LevelDecal, FieldsOfEachVersion) {
    kit_level_decal d;
    d.position = {1, 2, 3};
    d.extents = {0.5f, 0.75f, 1.0f};
    d.bitmap = "scorch_test.tga";
    d.alpha = 0x1C0;  // kept as a byte
    d.keep_color = true;
    d.flag_4000 = true;
    d.mirror_u = false;
    d.mirror_v = true;
    d.tiling = 2;
    d.blend = 1;
    struct Case {
        int32_t version;
        uint32_t flags;
    } cases[] = {
        {260, 0x20 | 0x80 | 0x8000 | 0x10000},
        {261, 0x20 | 0x80 | 0x8000 | 0x10000 | 0x200},
        {265, 0x20 | 0x80 | 0x8000 | 0x10000 | 0x200 | 0x4000},
        {280, 0x20 | 0x80 | 0x10000 | 0x200 | 0x4000},
        {293, 0x20 | 0x80 | 0x10000 | 0x200 | 0x4000},
    };
    for (const Case& c : cases) {
        decal_info info;
        EXPECT_TRUE(read_decal(d, c.version, &info)) << c.version;
        EXPECT_EQ(info.flags, c.flags) << c.version;
        EXPECT_EQ(info.alpha, 0xC0) << c.version;
        EXPECT_EQ(info.extents.y, 0.75f) << c.version;
        EXPECT_EQ(info.pos.z, 3.0f) << c.version;
        EXPECT_EQ(info.bitmap, bm_find("scorch_test.tga")) << c.version;
    }
    // The editor-only field exists from 294.
    d.editor_only = true;
    decal_info info;
    // The same record on both sides of the edge: at 293 the mark has no place in the file and the
    // decal is made, at 294 it is read and the decal is refused.
    EXPECT_TRUE(read_decal(d, 293, &info));
    EXPECT_FALSE(read_decal(d, 294, &info));
    d.editor_only = false;
    EXPECT_TRUE(read_decal(d, 294, &info));
    d.tiling = 1;
    d.blend = 2;
    read_decal(d, 295, &info);
    // The mask covers the four bits that tiling and blend choose from. Tiling 2 with blend 1 gave
    // 0x80 and 0x200 above; tiling 1 with blend 2 must give 0x40 and 0x400 with neither of the
    // former two left.
    EXPECT_EQ(info.flags & 0x6C0u, 0x440u);
}

// The demo's special nodes: the store's crouch cover, the hop onto the side room's lift (a jump
// pair) and the store's ladder, a climb pair whose foot stands in the level's climbing region.
TEST_F(LevelRegion, TheDemoLevelHoldsItsCrouchJumpAndClimbNodes) {
    std::vector<uint8_t> text;
    ASSERT_TRUE(kit_read_file(ZQ2_SOURCE_DIR "/demo/levels/demo.txt", &text));
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(kit_level_compile(std::string(text.begin(), text.end()), &bytes, &error)) << error;
    ASSERT_EQ(level_load_memory(bytes, "demo.zql"), 0);
    ASSERT_EQ(Level_climb_region_count, 1);
    EXPECT_EQ(Level_climb_regions[0].type, 1);
    int crouch = 0, jump = 0;
    const g_path_node *foot = nullptr, *top = nullptr;
    for (int32_t i = 0; i < Path_node_table.count; ++i) {
        const g_path_node* n = Path_node_table.nodes[i];
        // The comparison yields 0 or 1, so adding it counts the nodes that carry the flag. For the
        // climb pair the node itself is kept, because its position and links are needed below.
        crouch += (n->flags & 0x40) != 0;
        jump += (n->flags & 0x40000) != 0;
        if (n->flags & 0x80000) foot = n;
        if (n->flags & 0x100000) top = n;
    }
    EXPECT_EQ(crouch, 1);
    EXPECT_EQ(jump, 2);
    ASSERT_NE(foot, nullptr);
    ASSERT_NE(top, nullptr);
    EXPECT_NE(level_find_climbing_region(&foot->position), nullptr);
    bool linked = false;
    // Only the link from the foot up to the top is looked for; the way back is not checked.
    for (int32_t k = 0; k < foot->neighbour_count; ++k) linked |= foot->neighbours[k] == top;
    EXPECT_TRUE(linked);
    level_unload_for_test();
}

// The compiled demo level: a hall whose carvable slab (room flag 0x4000) is a child room.
struct LevelDecalDemo : ::testing::Test {
    // Borrowed from Level_state and released when the level is unloaded, so tests must not free
    // it.
    g_solid* solid = nullptr;
    void SetUp() override {
        std::vector<uint8_t> text;
        ASSERT_TRUE(kit_read_file(ZQ2_SOURCE_DIR "/demo/levels/demo.txt", &text));
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(kit_level_compile(std::string(text.begin(), text.end()), &bytes, &error)) << error;
        ASSERT_EQ(level_load_memory(bytes, "demo.zql"), 0);
        solid = Level_state.static_solid;
    }
    void TearDown() override { level_unload_for_test(); }
};

// Placement needs a room around the decal's centre and a suitable child room within reach of its
// box. The second and third cases differ only in z, 3.3 against 3.0, and that step decides whether
// the box still touches the slab.
TEST_F(LevelDecalDemo, LandsOnlyNearAChildRoomOfTheRightKind) {
    struct Case {
        const char* what;
        vector3 position;
        bool made;
    } cases[] = {
        {"on the slab's face", {-4.5f, 1.5f, 3.9f}, true},
        {"a box reaching the slab", {-4.5f, 1.5f, 3.3f}, true},
        {"a box falling short of it", {-4.5f, 1.5f, 3.0f}, false},
        {"on the far wall", {5.0f, 1.5f, -7.9f}, false},
        {"out of every room", {-40.0f, 1.5f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        decal_info info;
        decal_info_init(&info);
        info.pos = c.position;
        info.extents = {1.0f, 1.0f, 0.5f};
        g_room* room = level_decal_place(solid, &info);
        EXPECT_EQ(room != nullptr, c.made) << c.what;
        if (room == nullptr) {
            EXPECT_EQ(info.room, nullptr) << c.what;
            // The checks below read through room, so a refused decal has to leave the loop body
            // here.
            continue;
        }
        EXPECT_EQ(info.room, room) << c.what;
        EXPECT_FALSE(room->flags & G_ROOM_DETAIL) << c.what;  // the found room, not the child
        EXPECT_EQ(info.flags, 0x3u) << c.what;
    }
    // Without flag 0x4000 (or 0x40) on the child room the same decal makes none.
    g_room* hall = g_solid_find_room(solid, nullptr, nullptr, &cases[0].position);
    ASSERT_NE(hall, nullptr);
    ASSERT_EQ(g_room_list_count(&hall->child_rooms), 2);  // the slab, then the window pane
    g_room* slab = g_room_list_get(&hall->child_rooms, 0);
    uint32_t kept = slab->flags;
    // Either flag is enough to let a decal land, so both are cleared. The position is that of the
    // first case, which did land, so the flags are the only difference.
    slab->flags &= ~(G_ROOM_CARVABLE | 0x40u);
    decal_info info;
    decal_info_init(&info);
    info.pos = cases[0].position;
    EXPECT_EQ(level_decal_place(solid, &info), nullptr);
    // The slab belongs to the loaded level, so its flags go back before the fixture unloads it.
    slab->flags = kept;
}

}  // namespace
