// Level section 0x7900 and the fast renderer's level settings, without a device: versions, the
// whole-section validation (a bad section loads nothing and says why), mesh binding by uid,
// texture scrolling, far clip and liquid surfaces. Also the level buffers' packing rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/stream_reader.h"
#include "graphics/gr_detail.h"
#include "level_test_support.h"
#include "tests/core/fs_fixture.h"
#include "tools/kit/fast_geometry_writer.h"
#include "tools/kit/level_compiler.h"
#include "world/face.h"
#include "world/fast_renderer.h"
#include "world/level_vb.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

// The hall and the side room meet at x = 8, where the portal joins them. The slab is a carvable
// detail room standing inside the hall. Compiled, the hall gets uid 1 and comes first in the
// regular room list with the side room after it, and the slab heads the detail list. The tests
// below rely on that order.
const char* const Two_rooms =
    "level \"Fast\"\n"
    "texture wall \"rck_wall01.tga\" ; texture floor \"flr_tile01.tga\"\n"
    "room hall  -8 0 -8   8 4 8   walls=wall floor=floor ceiling=wall\n"
    "room side   8 0 -3  16 3 3   walls=wall floor=floor\n"
    "portal hall side  8 0 -1.5  8 2.5 1.5\n"
    "block hall slab -6 0 4  -3 3 6.5 tex=wall carvable grid=1\n";

// One quad chunk for the mesh of uid.
kit_fast_mesh quad_mesh(int32_t uid) {
    // A unit square in the plane z = 0, split along the diagonal from corner 0 to corner 2. It has
    // four vertices, so 3 is the highest valid index and 4 the first bad one.
    kit_fast_chunk c;
    c.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    c.max = {1, 1, 0};
    kit_fast_triangle a, b;
    a.index[0] = 0, a.index[1] = 1, a.index[2] = 2;
    b.index[0] = 0, b.index[1] = 2, b.index[2] = 3;
    c.triangles = {a, b};
    kit_fast_mesh m;
    m.uid = uid;
    m.chunks = {c};
    return m;
}

// The valid baseline that the tests alter. It has one texture and one scroll record, so index 1 is
// already out of range for both. Mesh 0 carries the uid of a real room and mesh 1 a uid that
// matches nothing.
kit_fast_geometry quad_geometry() {
    kit_fast_geometry g;
    g.textures = {"rck_wall01.tga"};
    g.scrolls = {{2.0f, 0.0f}};
    g.meshes = {quad_mesh(1), quad_mesh(77)};
    return g;
}

// Loads the compiled level afresh for each test, so rooms exist for meshes to bind to.
// read_section then swaps the level's own geometry for a handmade section while the rooms stay
// loaded.
struct FastGeometry : ::testing::Test {
    void SetUp() override {
        std::vector<uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(kit_level_compile(Two_rooms, &bytes, &error)) << error;
        ASSERT_EQ(level_load_memory(bytes, "fast.zql"), 0);
    }
    void TearDown() override { level_unload_for_test(); }

    // The section body read on its own, as the level reader's dispatch reads it.
    static void read_section(const kit_fast_geometry& g) {
        // A refused section still makes the reader return true, so the expectation here holds for
        // bad input as well. Callers learn the outcome from Fast_geometry_loaded and the trace.
        kit_bytes body;
        kit_put_fast_geometry(&body, g);
        // SetUp has already loaded geometry from the compiled level. It is freed and the trace
        // emptied first, so that what the caller checks comes from this read alone.
        fast_geometry_free();
        Fast_geometry_trace[0] = '\0';
        stream_reader s;
        stream_open_memory(&s, body.data.data(), static_cast<int32_t>(body.data.size()), "fast.zql");
        // The reader is told where the section ends, which here is the whole stream. The limit
        // goes back to INT64_MAX afterwards so that it does not bind later reads.
        level_file_set_chunk_end(static_cast<int64_t>(body.data.size()));
        EXPECT_TRUE(fast_geometry_read_section(&s));
        level_file_set_chunk_end(INT64_MAX);
    }
};

// Walks every room of the loaded level: a carvable room must have no mesh but must have geometry
// chunks of its own, and any other room must have the mesh with its uid.
TEST_F(FastGeometry, TheCompiledLevelBindsAMeshToEachRoomButTheCarvableSlab) {
    ASSERT_TRUE(Fast_geometry_loaded) << Fast_geometry_trace;
    g_solid* solid = Level_state.static_solid;
    int32_t bound = 0;
    for (g_room* room = solid->rooms; room != nullptr; room = room->next) {
        auto* mesh = static_cast<fast_mesh*>(room->fast_mesh);
        if (room->flags & G_ROOM_CARVABLE) {
            EXPECT_EQ(mesh, nullptr);
            EXPECT_NE(room->geometry_chunks, nullptr) << "the slab draws from its own faces";
            continue;
        }
        ASSERT_NE(mesh, nullptr) << room->uid;
        EXPECT_EQ(mesh->uid, room->uid);
        ++bound;
        // One chunk per texture; the portal faces are left out.
        for (int32_t c = 0; c < mesh->chunk_count; ++c) {
            EXPECT_GT(mesh->chunks[c].triangle_count, 0);
            // max_vertex is inclusive, so the highest value allowed is one less than the buffer
            // limit.
            EXPECT_LE(mesh->chunks[c].max_vertex, LEVEL_VB_MAX_VERTICES - 1);
        }
    }
    // The hall and the side room. The count also catches a walk that met no ordinary room at all.
    EXPECT_EQ(bound, 2);
}

// The same geometry is read three times with just the version changed. Version 4 is passed over
// with an empty trace, version 6 is refused with a message, and version 5 loads, which shows that
// the content was not the cause.
TEST_F(FastGeometry, VersionFourIsSkippedAndSixRefusedWithTheTrace) {
    kit_fast_geometry g = quad_geometry();
    g.version = 4;
    read_section(g);
    EXPECT_FALSE(Fast_geometry_loaded);
    EXPECT_STREQ(Fast_geometry_trace, "");
    g.version = 6;
    read_section(g);
    EXPECT_FALSE(Fast_geometry_loaded);
    EXPECT_STREQ(Fast_geometry_trace,
                 "Error:  Level is too new!  Make sure that you have the latest version of the game.\n");
    g.version = 5;
    read_section(g);
    EXPECT_TRUE(Fast_geometry_loaded) << Fast_geometry_trace;
    // Uid 1 is the hall; 77 names no room and no mover brush: loaded, never drawn.
    EXPECT_EQ(fast_geometry_mesh_count(), 2);
    // Mesh 0 has uid 1, so the hall must point at that very mesh and not at a copy.
    EXPECT_EQ(g_solid_room_by_uid(Level_state.static_solid, 1)->fast_mesh, fast_geometry_mesh(0));
}

TEST_F(FastGeometry, ABadSectionLoadsNothingAndSaysWhy) {
    // Each case damages one part of a valid geometry, and reason is a piece of text that the trace
    // must then contain. The stated_ fields change the count written to the section without
    // changing the data that follows it.
    struct bad {
        const char* what;
        void (*damage)(kit_fast_geometry*);
        const char* reason;
    } cases[] = {
        {"triangle index", [](kit_fast_geometry* g) { g->meshes[0].chunks[0].triangles[1].index[2] = 4; }, "vertex outside"},
        {"negative index", [](kit_fast_geometry* g) { g->meshes[0].chunks[0].triangles[0].index[0] = -1; }, "vertex outside"},
        {"texture", [](kit_fast_geometry* g) { g->meshes[1].chunks[0].texture = 1; }, "texture"},
        {"scroll", [](kit_fast_geometry* g) { g->meshes[0].chunks[0].scroll = 1; }, "scroll record"},
        {"33 scrolls", [](kit_fast_geometry* g) { g->scrolls.resize(33); }, "scroll count"},
        {"negative meshes", [](kit_fast_geometry* g) { g->stated_meshes = 0xFFFFFFFELL; }, "mesh count"},  // -2 as written
        {"huge textures", [](kit_fast_geometry* g) { g->stated_textures = 0x7FFFFFFF; }, "texture or mesh"},
        {"vertex count", [](kit_fast_geometry* g) { g->meshes[0].chunks[0].stated_vertices = 1 << 20; }, "counts"},
        {"triangle count", [](kit_fast_geometry* g) { g->meshes[0].chunks[0].stated_triangles = 3; }, ""},
        {"chunk of 65535", [](kit_fast_geometry* g) {
             // A single chunk of LEVEL_VB_MAX_VERTICES vertices is already one too many, since a
             // buffer must stay below that number.
             g->meshes[0].chunks[0].positions.resize(LEVEL_VB_MAX_VERTICES);
         }, "counts"},
        {"mesh of 80000", [](kit_fast_geometry* g) {
             // Each chunk of 40000 would fit alone, but the chunks of a mesh share one vb_index.
             // Together they need 80000 vertices in a single buffer, which is over the limit.
             g->meshes[0].chunks[0].positions.resize(40000);
             g->meshes[0].chunks.push_back(g->meshes[0].chunks[0]);
         }, "two vertex buffers"},
        {"three buffers", [](kit_fast_geometry* g) {
             // Any two of these meshes come to 80000 vertices, so each needs a buffer to itself.
             // The third would need a third buffer, and there are two.
             for (int i = 0; i < 3; ++i) {
                 g->meshes.push_back(quad_mesh(100 + i));
                 g->meshes.back().chunks[0].positions.resize(40000);
             }
         }, "two vertex buffers"},
    };
    for (const bad& c : cases) {
        // Built anew for each case, so that the damage from one does not carry into the next.
        kit_fast_geometry g = quad_geometry();
        c.damage(&g);
        read_section(g);
        EXPECT_FALSE(Fast_geometry_loaded) << c.what;
        EXPECT_EQ(fast_geometry_mesh_count(), 0) << c.what;
        EXPECT_NE(std::strstr(Fast_geometry_trace, "not loaded"), nullptr) << c.what;
        EXPECT_NE(std::strstr(Fast_geometry_trace, c.reason), nullptr) << c.what << ": " << Fast_geometry_trace;
        // The room must not keep a pointer to the geometry that read_section freed.
        EXPECT_EQ(g_solid_room_by_uid(Level_state.static_solid, 1)->fast_mesh, nullptr) << c.what;
    }
}

TEST_F(FastGeometry, ScrollingWrapsIntoZeroToOne) {
    kit_fast_geometry g = quad_geometry();
    // Each pair is the u and v period in seconds for one full cycle, and a negative period runs
    // backwards. At 1e-20 a single half-second frame spans 5e19 cycles, far too many to take off
    // one at a time.
    g.scrolls = {{0.0f, -4.0f}, {1e-20f, 3.0f}};
    read_section(g);
    ASSERT_TRUE(Fast_geometry_loaded);
    // Seven steps of 0.5 s make 3.5 s. A period of -4 gives 1 - 3.5 / 4 = 0.125, and a period of 3
    // gives 3.5 / 3 - 1, about 0.167.
    for (int frame = 0; frame < 7; ++frame) texture_scroll_update(0.5f);
    const texture_scroll_record* a = texture_scroll_file_record(0);
    const texture_scroll_record* b = texture_scroll_file_record(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->u_offset, 0.0f);                 // period 0 stays still
    EXPECT_NEAR(a->v_offset, 1.0f - 0.875f, 1e-5);  // backwards, 3.5 s of a 4 s cycle
    EXPECT_GE(b->u_offset, 0.0f);                 // a tiny period still wraps, at once
    EXPECT_LT(b->u_offset, 1.0f);
    EXPECT_NEAR(b->v_offset, 3.5f / 3.0f - 1.0f, 1e-5);
    EXPECT_EQ(texture_scroll_file_record(2), nullptr);
    // The built-in records: (0, 1.0), (0, 1.35), (0, 1.5), (0, 1.25).
    EXPECT_FLOAT_EQ(Texture_scrolls[1].v_period, 1.35f);
}

// Both ordinary rooms are given the slab as their liquid room, and the build must still make one
// entry for it, not one for each room that refers to it.
TEST_F(FastGeometry, OneLiquidEntryPerLiquidRoom) {
    g_solid* solid = Level_state.static_solid;
    g_room* hall = solid->regular_rooms;
    g_room* side = hall->next_regular;
    g_room* slab = solid->detail_rooms;
    hall->liquid_room = slab;
    side->liquid_room = slab;
    // The reset drops earlier entries, so the count after the build comes from the two links set
    // above.
    fast_renderer_level_reset();
    liquid_surfaces_build();
    EXPECT_EQ(Liquid_surface_count, 1);
    EXPECT_EQ(Liquid_surfaces[0].liquid_room, slab);
    float h = -1;
    ASSERT_TRUE(liquid_surface_start_height(slab, &h));
    // The starting height is the y of the first corner of the liquid room's first face.
    EXPECT_EQ(h, slab->faces->ring->vertex->position.y);
    // Moving the surface keeps its point nearest the origin, with y replaced.
    const plane before = Liquid_surfaces[0].plane;
    liquid_surface_set_height(slab, 2.0f);
    const plane& after = Liquid_surfaces[0].plane;
    const vector3& n = before.normal;
    // The point of the plane nearest the origin is -d * n. Its y becomes 2 and d is worked out
    // again so that the plane passes through the new point, with the normal unchanged. For the
    // normal (0, 1, 0) this gives d = -2.
    EXPECT_FLOAT_EQ(after.d, -(n.x * (-before.d * n.x) + n.y * 2.0f + n.z * (-before.d * n.z)));
    // The borrowed links are cleared before the reset, so the level is left as it was loaded.
    hall->liquid_room = side->liquid_room = nullptr;
    fast_renderer_level_reset();
    EXPECT_EQ(Liquid_surface_count, 0);
}

// Uses the file system fixture because the table is read as a loose file; no level is loaded.
class FastGeometryTable : public fs_fixture {};

TEST_F(FastGeometryTable, FarClipFollowsTheTableAndTheScalar) {
    // The fields are the level name, the far clip, whether sky chunks stay on, and the fog start.
    // These two come first because the fillers bring the total to 122, more than the table keeps,
    // and the surplus at the end is lost.
    std::vector<kit_far_clip_record> records = {{"near.zql", 150.0f, false, 120.0f}, {"far.zql", 250.0f, true, 0.0f}};
    for (int i = 0; i < 120; ++i) records.push_back({"filler" + std::to_string(i) + ".zql", 10.0f, true, 0.0f});
    std::string table = kit_level_far_clip_table(records);
    add_loose("level_far_clip.tbl", std::vector<uint8_t>(table.begin(), table.end()));
    level_far_clip_read_table();
    EXPECT_EQ(Level_far_clip_record_count, LEVEL_FAR_CLIP_RECORDS_MAX);  // the rest dropped

    // Detail settings are global, so both are saved here and put back at the end of the test.
    uint32_t saved = gr_detail_get(GR_DETAIL_FAR_CLIPPING_SCALAR);
    uint32_t saved_sky = gr_detail_get(GR_DETAIL_ALWAYS_USE_SKY);
    // The setting is stored as 32 raw bits. The float is copied bit for bit, because a plain
    // conversion to uint32_t would turn 0.5 into 0.
    auto scalar = [](float s) {
        uint32_t bits;
        std::memcpy(&bits, &s, 4);
        gr_detail_set(GR_DETAIL_FAR_CLIPPING_SCALAR, bits);
    };
    gr_detail_set(GR_DETAIL_ALWAYS_USE_SKY, 0);
    scalar(0.5f);
    // The name is matched without regard to case. At a scalar of 0.5 both distances double: 150
    // becomes 300 and 120 becomes 240.
    fast_renderer_level_settings("NEAR.ZQL");
    EXPECT_EQ(Level_far_clip, 300.0f);
    EXPECT_EQ(Level_fog_start, 240.0f);
    EXPECT_TRUE(Level_switch_fog_clear);
    EXPECT_TRUE(Sky_chunks_off);
    fast_renderer_level_settings("far.zql");
    EXPECT_EQ(Level_far_clip, 400.0f);  // twice 250, clamped
    EXPECT_FALSE(Sky_chunks_off);
    // At 0 the table's distances apply unscaled. At 1, tried next, the far clip goes to its upper
    // limit of 400 even though the table says 150.
    scalar(0.0f);
    fast_renderer_level_settings("near.zql");
    EXPECT_EQ(Level_far_clip, 150.0f);
    EXPECT_EQ(Level_fog_start, 120.0f);
    scalar(1.0f);
    fast_renderer_level_settings("near.zql");
    EXPECT_EQ(Level_far_clip, 400.0f);
    EXPECT_EQ(Level_fog_start, 0.0f);  // kept, then clamped into 0..far clip - 1
    // This name has no record in the table, so the small sky switch comes from the level name
    // itself.
    fast_renderer_level_settings("dmc11.zql");
    EXPECT_TRUE(Level_switch_small_sky);
    gr_detail_set(GR_DETAIL_FAR_CLIPPING_SCALAR, saved);
    gr_detail_set(GR_DETAIL_ALWAYS_USE_SKY, saved_sky);
    // Empties the table and applies a name that is not listed, so that later tests do not inherit
    // this test's level settings.
    Level_far_clip_record_count = 0;
    fast_renderer_level_settings("none.zql");
}

// Packing without a device: the same rule sizes and fills the buffers.
fast_chunk packed_chunk(int32_t vertices, int32_t triangles) {
    // vertices must be above zero because the indices are taken modulo it. Triangle t uses t, t +
    // 1 and t + 2, so two triangles reach vertex 3 however many vertices the chunk has.
    fast_chunk c{};
    c.vertex_count = vertices;
    c.triangle_count = triangles;
    // Allocated with calloc because these arrays are released with free; level_vb_build takes over
    // the positions and frees them.
    c.positions = static_cast<vector3*>(std::calloc(static_cast<size_t>(vertices), sizeof(vector3)));
    c.triangles = static_cast<fast_triangle*>(std::calloc(static_cast<size_t>(triangles), sizeof(fast_triangle)));
    for (int32_t t = 0; t < triangles; ++t) {
        for (int k = 0; k < 3; ++k) c.triangles[t].index[k] = (t + k) % vertices;
    }
    return c;
}

TEST(LevelVb, MeshesUnder65535StayInBufferZeroAndTheOneThatPassesOpensBufferOne) {
    fast_chunk chunks[3] = {packed_chunk(30000, 10), packed_chunk(35000, 4), packed_chunk(100, 2)};
    // Each mesh has one chunk, then its uid, then a vb_index of -1, meaning that it is not yet in
    // a buffer.
    fast_mesh meshes[3] = {{&chunks[0], 1, 1, -1}, {&chunks[1], 1, 2, -1}, {&chunks[2], 1, 3, -1}};
    int32_t buffers[3];
    int32_t vertices[2];
    int64_t indices;
    ASSERT_TRUE(level_vb_plan(3, meshes, buffers, vertices, &indices));
    // 30000 + 35000 + 100 stays below 65535: one buffer.
    EXPECT_EQ(vertices[0], 65100);
    EXPECT_EQ(vertices[1], 0);
    // 10 + 4 + 2 triangles at three indices each.
    EXPECT_EQ(indices, 48);
    level_vb_build(3, meshes);
    EXPECT_EQ(meshes[0].vb_index, 0);
    EXPECT_EQ(meshes[1].vb_index, 0);
    EXPECT_EQ(meshes[2].vb_index, 0);
    // The first chunk's 10 triangles take indices 0 to 29 and its vertices take 0 to 29999, so the
    // second chunk starts at 30 and 30000.
    EXPECT_EQ(chunks[1].first_index, 30);
    EXPECT_EQ(chunks[1].min_vertex, 30000);
    EXPECT_EQ(chunks[2].min_vertex, 65000);
    // max_vertex is the highest vertex that the triangles use, here 3 past the base, not the last
    // of the chunk's 100 vertices.
    EXPECT_EQ(chunks[2].max_vertex, 65000 + 3);
    EXPECT_EQ(chunks[0].positions, nullptr);  // freed once packed

    fast_chunk more[2] = {packed_chunk(65000, 3), packed_chunk(535, 1)};
    fast_mesh two[2] = {{&more[0], 1, 1, -1}, {&more[1], 1, 2, -1}};
    level_vb_build(2, two);
    EXPECT_EQ(two[0].vb_index, 0);
    EXPECT_EQ(two[1].vb_index, 1);  // 65000 + 535 would reach 65535
    // The index buffer runs on across both vertex buffers: the first chunk's 3 triangles fill 0 to
    // 8. Only the vertex base starts again.
    EXPECT_EQ(more[1].first_index, 9);
    EXPECT_EQ(more[1].min_vertex, 0);  // the base restarts in buffer 1
    EXPECT_LE(more[0].max_vertex, 65534);

    // A mesh that would not fit even an empty buffer makes the plan fail. Passing null shows that
    // the list of buffers per mesh is optional.
    fast_chunk big = packed_chunk(65535, 1);
    fast_mesh one = {&big, 1, 1, -1};
    EXPECT_FALSE(level_vb_plan(1, &one, nullptr, vertices, &indices));
    // Planning takes no ownership and nothing was built, so the test frees the arrays itself.
    std::free(big.positions);
    std::free(big.triangles);
}

}  // namespace
