// The sprite batch on a device that records its calls: records merge by bitmap, mode and kind and
// draw grouped by bitmap unless exact alpha order is asked for; the room rules refuse each family
// of primitives at its own count; a full queue draws and goes on; locks discard only at the start.
#include "tests/models/models_fixture.h"

#include "graphics/sprite_batch.h"
#include "graphics/gr_d3d_texture.h"
#include "graphics/gr_view.h"
#include "platform/d3d8/d3d8_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the sprite batch on a test device whose recorder appends a name and two numbers per
// reported call to Calls. The fixture sets up a camera, two small bitmaps and the batch's buffers,
// then empties that list just before a test starts. Tests add primitives between sprbatch_begin
// and sprbatch_end and flush the queue. They judge the result from the recorded locks and draws,
// from the counters in sprbatch_state, or from vertices read back while the batch is open. The two
// numbers depend on the call: byte offset and flags for a lock, with the primitive count second
// for a draw.
struct call {
    std::string name;
    uint32_t a, b;
};
std::vector<call> Calls;
void record(const char* name, uint32_t a, uint32_t b) { Calls.push_back({name, a, b}); }

std::vector<call> calls_named(const char* name)
{
    std::vector<call> out;
    for (const call& c : Calls)
        if (c.name == name) out.push_back(c);
    return out;
}

constexpr uint32_t MODE = 0x118c41u;

struct SpriteBatch : mesh_fixture {
    gr_view_state saved_view;
    int32_t bitmaps[2];
    void SetUp() override
    {
        mesh_fixture::SetUp();
        saved_view = gr_view;
        // With an identity orientation right is +x and up is +y, so the corners the tests expect
        // are plain offsets from the centre.
        matrix_identity(&gr_view.orient_copy);
        gr_view.camera_copy = {0, 0, -10};
        gr_view.camera = gr_view.camera_copy;
        bitmaps[0] = bm_create_user(GR_PIXELS_OTHER, 4, 2, reinterpret_cast<uint8_t*>(pixels));
        bitmaps[1] = bm_create_user(GR_PIXELS_OTHER, 4, 4, reinterpret_cast<uint8_t*>(pixels));
        sprbatch_init();
        sprbatch_create_buffers();
        sprbatch_frame_reset();
        // Calls outlives a test, so what the one before recorded must go. Setting the recorder
        // after the buffers exist keeps setup out of the list, which makes locks[0] the test's own
        // first lock.
        Calls.clear();
        d3d8_test_set_recorder(record);
    }
    void TearDown() override
    {
        // The recorder goes first so that the cleanup flush is not recorded. The flush precedes
        // the release because a test can end with records still queued.
        d3d8_test_set_recorder(nullptr);
        sprbatch_flush();
        sprbatch_release_buffers();
        gr_detail_set(GR_DETAIL_ACCURATE_ZSORT_ALPHA, 0);
        Sprbatch_subtractive = false;
        gr_view = saved_view;
        mesh_fixture::TearDown();
    }
    // Takes an index counted from the start of the vertex buffer. The vertices pointer covers the
    // locked part, so the lock's base is subtracted: with a base of 8, vertex 9 is element 1. Call
    // it between begin and end, as the corner test does.
    const sprbatch_vertex& vertex(int32_t i) const
    {
        const sprite_batch* b = sprbatch_state();
        return b->vertices[i - b->lock_base_vertex];
    }
    // Queues one quad in its own begin and end pair: 4 vertices, 6 indices, 2 triangles. A failed
    // ASSERT_TRUE leaves only this helper, so the calling test carries on.
    void quad(int32_t bitmap, uint32_t mode = MODE)
    {
        ASSERT_TRUE(sprbatch_begin(mode, bitmap, 1));
        const vector3 p = {0, 0, 0};
        sprbatch_add_quad(&p, 1.0f, 200);
        sprbatch_end();
    }
    uint32_t pixels[16] = {};
};

// Gives the triangles of each indexed draw in the order the device got them, so one vector checks
// both merging and sorting.
std::vector<uint32_t> triangle_counts()
{
    std::vector<uint32_t> out;
    for (const call& c : calls_named("DrawIndexedPrimitive")) out.push_back(c.b);
    return out;
}

TEST_F(SpriteBatch, EqualBeginsMergeAndRecordsDrawByBitmapUnlessExactOrderIsAsked)
{
    for (bool accurate : {false, true}) {
        gr_detail_set(GR_DETAIL_ACCURATE_ZSORT_ALPHA, accurate);
        Calls.clear();
        quad(bitmaps[1]);
        quad(bitmaps[1]);  // continues the first record
        EXPECT_EQ(sprbatch_state()->queue_count, 1);
        quad(bitmaps[0]);
        EXPECT_EQ(sprbatch_state()->queue_count, 2);
        sprbatch_flush();
        // The merged quads on bitmaps[1] make 4 triangles and the later quad on bitmaps[0] makes
        // 2. Exact order keeps them as queued; grouping puts bitmaps[0] first.
        const std::vector<uint32_t> expected = accurate ? std::vector<uint32_t>{4, 2} : std::vector<uint32_t>{2, 4};
        EXPECT_EQ(triangle_counts(), expected) << "accurate " << accurate;
    }
}

TEST_F(SpriteBatch, EachPrimitiveFamilyIsRefusedAtItsOwnCountUntilTheFlush)
{
    const vector3 pts[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint32_t colours[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    struct family {
        const char* name;
        void (*add)(const vector3*, const uint32_t*);
        // Vertex count at which further primitives are ignored. Quads take 4, so 16383 fit and one
        // more would reach 65536. Triangles take 3, so 21844 fit and one more would make 65535,
        // already refused. Lines take 2, so 32767 fit.
        int32_t stops_at;
    } families[] = {
        {"quads", [](const vector3* p, const uint32_t*) { sprbatch_add_quad(p, 1.0f, 255); }, 65532},
        {"triangles", [](const vector3* p, const uint32_t* c) { sprbatch_add_triangle(p, c); }, 65532},
        {"lines", [](const vector3* p, const uint32_t* c) { sprbatch_add_lines(&p[0], &p[1], c[0]); }, 65534},
    };
    for (const family& f : families) {
        ASSERT_TRUE(sprbatch_begin(MODE, -1, 1));
        // 40000 calls ask for at least 80000 vertices in each family, past all three limits, so
        // the surplus must leave the count alone.
        for (int32_t i = 0; i < 40000; ++i) f.add(pts, colours);
        EXPECT_EQ(sprbatch_state()->vertex_count, f.stops_at) << f.name;
        sprbatch_end();
        sprbatch_flush();
        EXPECT_EQ(sprbatch_state()->vertex_count, 0);
        ASSERT_TRUE(sprbatch_begin(MODE, -1, 1));
        f.add(pts, colours);
        EXPECT_GT(sprbatch_state()->vertex_count, 0) << f.name << " after the flush";
        sprbatch_end();
        sprbatch_flush();
    }
}

TEST_F(SpriteBatch, TheTwoHundredFiftyFirstRecordDrawsTheQueueAndGoesOn)
{
    // Neighbouring records must differ or they would merge. The five bits from bit 25 hold i
    // modulo 32, which changes at every step. Modes do repeat, as at i = 0 and i = 32, but those
    // records are not adjacent and still draw separately.
    for (uint32_t i = 0; i < 251; ++i) quad(-1, MODE + (i << 25 & 0x3E000000u) + (i & 1));
    EXPECT_EQ(calls_named("DrawIndexedPrimitive").size(), 250u);
    EXPECT_EQ(sprbatch_state()->queue_count, 1);
    sprbatch_flush();
    EXPECT_EQ(calls_named("DrawIndexedPrimitive").size(), 251u);
}

TEST_F(SpriteBatch, TheFirstLockDiscardsAndLaterOnesAppendFromRoundedBases)
{
    const vector3 pts[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // The third colour's alpha decides whether a triangle is added, so the two zero colours do not
    // stop this one.
    const uint32_t colours[3] = {0, 0, 0xFFFFFFFFu};
    quad(-1);
    sprbatch_begin(MODE, -1, 1);
    sprbatch_add_triangle(pts, colours);  // 7 vertices, 9 indices in all
    sprbatch_end();
    sprbatch_draw();
    EXPECT_EQ(sprbatch_state()->vertex_count, 7);  // a draw keeps the counts
    quad(-1);
    const std::vector<call> locks = calls_named("Lock");
    ASSERT_GE(locks.size(), 4u);
    EXPECT_EQ(locks[0].a, 0u);
    EXPECT_EQ(locks[0].b, D3DLOCK_DISCARD);
    // The last two locks are the latest begin's, vertex buffer before index buffer. Appending
    // promises the device that data it may still be drawing stays untouched, so bases round up: a
    // base of 4 would overwrite vertices 4 to 6.
    const call& vertices = locks[locks.size() - 2];
    const call& indices = locks.back();
    EXPECT_EQ(vertices.a, 8u * SPRBATCH_VERTEX_SIZE);  // 7 rounded up to 4
    EXPECT_EQ(vertices.b, D3DLOCK_NOOVERWRITE);
    EXPECT_EQ(indices.a, 16u * 2);  // 9 rounded up to 16
    EXPECT_EQ(indices.b, D3DLOCK_NOOVERWRITE);
    sprbatch_flush();
    quad(-1);
    EXPECT_EQ(calls_named("Lock").back().b, D3DLOCK_DISCARD);  // a flush starts over at 0
}

TEST_F(SpriteBatch, PrimitivesPlaceTheirCornersAndColours)
{
    ASSERT_TRUE(sprbatch_begin(MODE, bitmaps[0], 1));  // a 4 x 2 bitmap
    const vector3 p = {1, 2, 3};
    sprbatch_add_quad(&p, 0.5f, 100);
    EXPECT_FLOAT_EQ(vertex(0).x, 0.5f);  // minus right, plus up
    EXPECT_FLOAT_EQ(vertex(0).y, 2.5f);
    EXPECT_FLOAT_EQ(vertex(2).x, 1.5f);
    EXPECT_FLOAT_EQ(vertex(2).y, 1.5f);
    EXPECT_EQ(vertex(0).color, 0x64FFFFFFu);
    sprbatch_add_sprite(0, 0, 0, 1.0f, 255, 10, 20, 30, -1, -1, nullptr, nullptr, nullptr, nullptr);
    // This sprite owns vertices 4 to 7. Radius 1 on a 4 x 2 bitmap gives a half width of 1 x 4 / 2
    // = 2 and leaves the half height at 1.
    EXPECT_FLOAT_EQ(vertex(5).x, 2.0f);  // the longer side by the bitmap's aspect
    EXPECT_FLOAT_EQ(vertex(5).y, 1.0f);
    EXPECT_EQ(vertex(5).color, 0xFFFFFFFFu);  // white without the coloured-sprite switch
    sprbatch_coloured_sprites = true;
    sprbatch_add_sprite(0, 0, 0, 1.0f, 255, 10, 20, 30, 2, 2, nullptr, nullptr, nullptr, nullptr);
    sprbatch_coloured_sprites = false;
    EXPECT_EQ(vertex(8).color, 0xFF0A141Eu);  // red and blue swapped into ARGB
    const vector3 a = {0, 0, 0}, b = {0, 1, 0}, tail = {4, 0, 0};
    sprbatch_add_line(&a, &b, &tail, 50);
    EXPECT_EQ(vertex(12).color, 0x32FFFFFFu);
    EXPECT_EQ(vertex(15).color, 0x32000000u);
    EXPECT_FLOAT_EQ(vertex(14).x, 2.0f);  // the midpoint of A and the tail
    const vector3 tri[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const uint32_t hidden[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFu};
    const int32_t before = sprbatch_state()->vertex_count;
    sprbatch_add_triangle(tri, hidden);
    EXPECT_EQ(sprbatch_state()->vertex_count, before);  // the third alpha is 0
    // Red sits in the low byte here. The first corner's own colour is opaque red, so finding
    // 0x800000FF there, the swapped form of 0x80FF0000, shows that the third colour replaced it.
    const uint32_t shown[3] = {0xFF0000FFu, 0xFF00FF00u, 0x80FF0000u};
    sprbatch_add_triangle(tri, shown);
    EXPECT_EQ(vertex(before).color, 0x800000FFu);  // all three in the third colour
    sprbatch_end();
}

TEST_F(SpriteBatch, SubtractiveColoursScaleByAlphaAndTripleItWithoutBlendOperations)
{
    const uint32_t caps = gr_d3d_device.caps.primitive_misc_caps;
    // Channels scale by alpha / 128. Alpha 0x80 changes nothing; 0x40 halves, so FF, 80, 40 become
    // 7F, 40, 20. Without blend operations alpha first triples from 64 to 192, so 80 becomes C0
    // and 40 becomes 60.
    struct row {
        bool blend_op;
        uint32_t in, out;
    } rows[] = {
        {true, 0x80FF8040u, 0x80FF8040u},
        {true, 0x40FF8040u, 0x407F4020u},
        {true, 0x00FFFFFFu, 0x00000000u},  // alpha 0 gives black
        {false, 0x40FF8040u, 0xC0FFC060u},  // alpha 192: channels x 1.5, clamped
    };
    for (const row& r : rows) {
        // Forces the capability bit on or off for this row. The check below is an EXPECT, so a
        // failing row still reaches the restore after the loop.
        gr_d3d_device.caps.primitive_misc_caps = r.blend_op ? (caps | D3DPMISCCAPS_BLENDOP) : (caps & ~D3DPMISCCAPS_BLENDOP);
        EXPECT_EQ(sprbatch_color_scale(r.in), r.out) << std::hex << r.in;
    }
    gr_d3d_device.caps.primitive_misc_caps = caps;
}

TEST_F(SpriteBatch, LinesDrawAsLineListsAndADisabledBatchDoesNothing)
{
    ASSERT_TRUE(sprbatch_begin(MODE, -1, 1));
    const vector3 a = {0, 0, 0}, b = {1, 1, 1};
    sprbatch_add_lines(&a, &b, 0xFFFFFFFFu);
    sprbatch_add_lines(&a, &b, 0xFFFFFFFFu);
    sprbatch_end();
    sprbatch_flush();
    // Lines are drawn without indices, hence DrawPrimitive; the two added lines share one draw.
    const std::vector<call> draws = calls_named("DrawPrimitive");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].a, static_cast<uint32_t>(D3DPT_LINELIST));
    EXPECT_EQ(draws[0].b, 2u);
    sprbatch_disable();
    EXPECT_FALSE(sprbatch_begin(MODE, -1, 1));
    // Adding after a refused begin must leave the count at 0.
    sprbatch_add_quad(&a, 1.0f, 255);
    EXPECT_EQ(sprbatch_state()->vertex_count, 0);
    sprbatch_enable();
    EXPECT_TRUE(sprbatch_begin(MODE, -1, 1));
}

}  // namespace
