// The 3D primitives against a recorder of the line body and the sprite batch: what is drawn
// for shapes outside, crossing and behind the view, segment counts, arrows, bitmaps, beams,
// bolts and screen rectangles.

#include <gtest/gtest.h>

#include "core/console.h"
#include "core/matrix.h"
#include "effects/bolt.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_clip.h"
#include "graphics/gr_draw.h"
#include "gr_view_test_support.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct drawn_line {
    gr_vertex a, b;
    gr_mode mode;
    color colour;
};
struct batch_call {
    std::string what;
    uint32_t mode = 0;
    int32_t bitmap = 0;
    std::vector<vector3> points;
    std::vector<float> values;
    uint32_t colour = 0;
    const matrix3* orient = nullptr;
};

batch_call call(const char* what, uint32_t mode = 0, int32_t bitmap = 0)
{
    batch_call c;
    c.what = what;
    c.mode = mode;
    c.bitmap = bitmap;
    return c;
}

std::vector<drawn_line> Lines;
std::vector<batch_call> Batch;
std::vector<gr_mode> Modes;

void record_line(const gr_vertex* a, const gr_vertex* b, gr_mode mode)
{
    Lines.push_back({*a, *b, mode, gr_screen.current_color});
}
void record_mode(gr_mode mode) { Modes.push_back(mode); }
bool record_begin(uint32_t mode, int32_t bitmap, int32_t kind)
{
    batch_call c = call("begin", mode, bitmap);
    c.values = {static_cast<float>(kind)};
    Batch.push_back(c);
    return true;
}
void record_sprite(float x, float y, float z, float size, uint8_t alpha, uint8_t r, uint8_t g, uint8_t b, float width,
                   float height, const matrix3* orient, const void*, const void*, const void*)
{
    batch_call c = call("sprite");
    c.points = {{x, y, z}};
    c.values = {size, width, height};
    c.colour = static_cast<uint32_t>(r) | g << 8 | b << 16 | static_cast<uint32_t>(alpha) << 24;
    c.orient = orient;
    Batch.push_back(c);
}
void record_strip(const vector3* p0, const vector3* p1, float width, uint32_t colour)
{
    batch_call c = call("strip");
    c.points = {*p0, *p1};
    c.values = {width};
    c.colour = colour;
    Batch.push_back(c);
}
void record_lines(const vector3* p0, const vector3* p1, uint32_t colour)
{
    batch_call c = call("lines");
    c.points = {*p0, *p1};
    c.colour = colour;
    Batch.push_back(c);
}
void record_indexed(const vector3 points[3], const float u[3], const float v[3], uint32_t colour)
{
    batch_call c = call("indexed");
    c.points = {points[0], points[1], points[2]};
    c.values = {u[0], v[0], u[1], v[1], u[2], v[2]};
    c.colour = colour;
    Batch.push_back(c);
}
void record_end() { Batch.push_back(call("end")); }
void record_flush() { Batch.push_back(call("flush")); }

struct PrimitiveTest : view_test_fixture {
    void SetUp() override
    {
        view_test_fixture::SetUp();
        Lines.clear();
        Batch.clear();
        Modes.clear();
        Gr_3d_outputs = {record_line,  record_mode,    record_begin, record_sprite, record_strip,
                         record_lines, record_indexed, record_end,   record_flush};
        view_test_screen();
        view_test_setup();  // at the origin looking along +z, 90 degrees
    }
    void TearDown() override
    {
        Gr_3d_outputs = GR_3D_DEFAULT_OUTPUTS;
        view_test_fixture::TearDown();
    }
};

float dist(const vector3& a, const vector3& b) { return vector_distance(&a, &b); }

}  // namespace

TEST_F(PrimitiveTest, LinesOutsideCrossingAndBehindTheView)
{
    // Both ends left of the view: rejected before any clipping, so even a full pool does not matter.
    gr_vertex* held[GR_CLIP_MAX_IN_USE];
    for (gr_vertex*& v : held)
        v = gr_clip_alloc();
    vector3 l0 = {-30, 0, 10}, l1 = {-20, 5, 20};
    EXPECT_FALSE(gr_3d_line(&l0, &l1, 0));
    vector3 in0 = {-1, 0, 10}, in1 = {1, 1, 10};
    EXPECT_TRUE(gr_3d_line(&in0, &in1, 7));  // wholly inside: no clip vertex needed
    vector3 c0 = {0, 0, 10}, c1 = {-30, 0, 10};
    EXPECT_FALSE(gr_3d_line(&c0, &c1, 0));  // would need a cut, and the pool is empty
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0].mode, 7u);
    for (gr_vertex* v : held)
        gr_clip_free(v);

    // Crossing the left edge: cut at x = -z, which is the left pixel column of the clip.
    Lines.clear();
    EXPECT_TRUE(gr_3d_line(&c0, &c1, 0));
    ASSERT_EQ(Lines.size(), 1u);
    const drawn_line& d = Lines[0];
    EXPECT_NEAR(d.a.sx, 320.0f, 1e-3f);
    EXPECT_NEAR(d.b.x, -d.b.z, 1e-9f);
    EXPECT_NEAR(d.b.sx, 0.0f, 1e-3f);
    EXPECT_NEAR(d.b.sy, 240.0f, 1e-3f);
    EXPECT_EQ(d.b.flags & GR_VERTEX_PROJECTED, GR_VERTEX_PROJECTED);
    EXPECT_EQ(gr_clip_in_use(), 0);

    // Behind the camera, and from behind to in front.
    Lines.clear();
    vector3 b0 = {0, 0, -5}, b1 = {1, 2, -10};
    EXPECT_FALSE(gr_3d_line(&b0, &b1, 0));
    vector3 f0 = {0.5f, 0, 10}, f1 = {0.5f, 0, -10};
    EXPECT_TRUE(gr_3d_line(&f0, &f1, 0));
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_GT(Lines[0].b.z, 0.0f);
    EXPECT_GE(Lines[0].b.sx, 0.0f);
    EXPECT_LE(Lines[0].b.sx, 640.0f);
    EXPECT_EQ(gr_clip_in_use(), 0);
}

TEST_F(PrimitiveTest, SphereSegmentsFollowItsSizeOnScreen)
{
    struct row {
        float depth;
        int32_t segments;
    } rows[] = {{1000.0f, 5}, {31.0f, 10}, {5.0f, 32}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.depth);
        Lines.clear();
        Modes.clear();
        vector3 centre = {0, 0, r.depth};
        EXPECT_TRUE(gr_3d_sphere(&centre, 1.0f, 0x118000));
        ASSERT_EQ(Modes.size(), 1u);
        EXPECT_EQ(Modes[0], 0x118000u);
        // Three circles of n lines and their three diameters, all in view.
        EXPECT_EQ(Lines.size(), static_cast<size_t>(3 * (r.segments + 1)));
    }
    // Every circle point lies on the sphere; the first line starts at centre + radius x up.
    Lines.clear();
    vector3 centre = {0, 0, 5};
    gr_3d_sphere(&centre, 1.0f, 0);
    for (const drawn_line& l : Lines) {
        float dz = l.a.z / gr_view.z_scale - 5.0f;
        float dx = l.a.x / gr_view.x_scale, dy = l.a.y / gr_view.y_scale;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 1.0f, 1e-3f);
    }
}

TEST_F(PrimitiveTest, ArrowsAndAxes)
{
    gr_set_color(1, 2, 3, 4);
    gr_3d_arrow(0, 0, 10, 0.000005f, 0, 10, 255, 0, 0);
    gr_3d_arrow(0, 0, 10, 0, 0, 20, 255, 0, 0);  // seen end-on
    EXPECT_TRUE(Lines.empty());
    EXPECT_EQ(gr_screen.current_color.r, 1);

    gr_3d_arrow(0, 0, 10, 4, 0, 10, 10, 20, 30);
    ASSERT_EQ(Lines.size(), 3u);
    for (const drawn_line& l : Lines) {
        EXPECT_EQ(l.mode, 0u);
        EXPECT_EQ(l.colour.r, 10);
        EXPECT_EQ(l.colour.b, 30);
        EXPECT_EQ(l.colour.a, 255);
    }
    // Head lines: from (3.6, +/- 0.25, 10), across the view's forward row, to the tip.
    for (int i = 1; i < 3; ++i) {
        EXPECT_NEAR(Lines[i].a.x / gr_view.x_scale, 3.6f, 1e-3f);
        EXPECT_NEAR(Lines[i].a.y / gr_view.y_scale, i == 1 ? 0.25f : -0.25f, 1e-3f);
        EXPECT_NEAR(Lines[i].a.z / gr_view.z_scale, 10.0f, 1e-3f);
        EXPECT_NEAR(Lines[i].b.x / gr_view.x_scale, 4.0f, 1e-3f);
    }

    Lines.clear();
    gr_set_color(9, 8, 7, 6);
    matrix3 orient;
    matrix_identity(&orient);
    vector3 pos = {0, 0, 10};
    gr_3d_axes(&pos, &orient, 2.0f);
    // The z arrow is seen end-on from the camera; the x and y arrows draw in red and green.
    ASSERT_EQ(Lines.size(), 6u);
    EXPECT_EQ(Lines[0].colour.r, 255);
    EXPECT_EQ(Lines[3].colour.g, 255);
    EXPECT_EQ(gr_screen.current_color.r, 9);
    EXPECT_EQ(gr_screen.current_color.a, 6);
}

TEST_F(PrimitiveTest, BoxesDrawTheirTwelveEdges)
{
    vector3 min = {-1, -1, 9}, max = {1, 1, 11};
    EXPECT_TRUE(gr_3d_bbox(&min, &max, 3));
    ASSERT_EQ(Lines.size(), 12u);
    for (const drawn_line& l : Lines) {
        vector3 a = {l.a.x / gr_view.x_scale, l.a.y / gr_view.y_scale, l.a.z / gr_view.z_scale};
        vector3 b = {l.b.x / gr_view.x_scale, l.b.y / gr_view.y_scale, l.b.z / gr_view.z_scale};
        EXPECT_NEAR(dist(a, b), 2.0f, 1e-3f);  // every edge of the cube
    }
    std::vector<drawn_line> world_box = Lines;
    Lines.clear();
    matrix3 identity;
    matrix_identity(&identity);
    vector3 centre = {0, 0, 10}, size = {2, 2, 2};
    EXPECT_TRUE(gr_3d_box(&centre, &identity, &size, 3));
    ASSERT_EQ(Lines.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_NEAR(Lines[i].a.sx, world_box[i].a.sx, 1e-3f) << i;
        EXPECT_NEAR(Lines[i].b.sy, world_box[i].b.sy, 1e-3f) << i;
    }
}

TEST_F(PrimitiveTest, CameraFacingBitmapsAndBeams)
{
    gr_set_color(10, 20, 30, 40);
    vector3 p0 = {0, 0, 10}, p1 = {1, 0, 10};
    EXPECT_FALSE(gr_3d_beam(&p0, &p1, 0.5f, 0x110000));  // no bitmap set
    EXPECT_TRUE(Batch.empty());

    gr_set_bitmaps(42, -1);
    EXPECT_TRUE(gr_3d_beam(&p0, &p1, 0.5f, 0x110000));
    ASSERT_EQ(Batch.size(), 3u);
    EXPECT_EQ(Batch[0].what, "begin");
    EXPECT_EQ(Batch[0].mode, 0x110000u);
    EXPECT_EQ(Batch[0].bitmap, 42);
    EXPECT_EQ(Batch[1].what, "strip");
    EXPECT_EQ(Batch[1].colour, 0x281E140Au);
    EXPECT_EQ(Batch[1].values[0], 0.5f);
    EXPECT_EQ(Batch[2].what, "end");

    Batch.clear();
    EXPECT_TRUE(gr_3d_bitmap(&p0, nullptr, 3.0f, 0x118C41));
    ASSERT_EQ(Batch.size(), 4u);
    EXPECT_EQ(Batch[0].mode, 0x118C42u);  // texture field 2, the rest kept
    EXPECT_EQ(Batch[0].values[0], 1.0f);
    EXPECT_EQ(Batch[1].what, "sprite");
    EXPECT_EQ(Batch[1].values, (std::vector<float>{3.0f, -1.0f, -1.0f}));
    EXPECT_EQ(Batch[1].colour, 0x281E140Au);
    EXPECT_EQ(Batch[1].orient, nullptr);
    EXPECT_EQ(Batch[3].what, "flush");

    // The field mask keeps bits 5-7 of the low byte and sets bit 1.
    Batch.clear();
    gr_3d_bitmap_angle(&p0, 0.0f, 2.0f, 0xFFFFFFFDu);
    EXPECT_EQ(Batch[0].mode, 0xFFFFFFE2u);
    EXPECT_EQ(Batch[1].orient, nullptr);
    Batch.clear();
    gr_3d_bitmap_wh(&p0, 0.5f, 4.0f, 6.0f, 0);
    EXPECT_EQ(Batch[1].values, (std::vector<float>{0.0f, 4.0f, 6.0f}));
    ASSERT_NE(Batch[1].orient, nullptr);
}

TEST_F(PrimitiveTest, BoltsWithoutABitmapAreLines)
{
    vector3 inner[3] = {{1, 1, 10}, {2, -1, 10}, {3, 0, 10}};
    bolt b{};
    b.width = 1.0f;
    b.flags = BOLT_FLAG_ADDITIVE;
    b.bitmap = -1;
    b.colour = {100, 50, 20, 200};
    b.arcs[0] = {0.5f, {0, 0, 10}, {4, 0, 10}, 3, inner};
    b.arcs[1] = {0.0f, {0, 1, 10}, {4, 1, 10}, 0, nullptr};  // idle: not drawn
    vector3 eye = {0, 0, 0};
    gr_3d_bolt(&b, &eye, false);
    ASSERT_GE(Batch.size(), 2u);
    EXPECT_EQ(Batch.front().what, "begin");
    EXPECT_EQ(Batch.front().mode, 0x410000u);
    EXPECT_EQ(Batch.front().bitmap, -1);
    EXPECT_EQ(Batch.back().what, "end");
    // Arc 0: start, three points, end = 4 pieces; the idle arcs draw nothing.
    ASSERT_EQ(Batch.size(), 2u + 4u);
    EXPECT_EQ(Batch[1].points[0].x, 0.0f);
    EXPECT_EQ(Batch[4].points[1].x, 4.0f);
    EXPECT_EQ(Batch[2].points[0].x, 1.0f);
    EXPECT_EQ(Batch[1].colour, 0xC8143264u);
}

TEST_F(PrimitiveTest, BoltStripsFaceTheEyePieceByPiece)
{
    vector3 inner[1] = {{2, 0, 10}};
    bolt b{};
    b.width = 2.0f;
    b.flags = 0;
    b.bitmap = 7;
    b.colour = {101, 50, 0, 99};
    b.arcs[0] = {0.5f, {0, 0, 10}, {4, 0, 10}, 1, inner};
    b.arcs[2] = {-1.0f, {0, 0, 10}, {4, 0, 10}, 0, nullptr};  // idle: not drawn
    vector3 eye = {0, 0, 0};
    gr_3d_bolt(&b, &eye, true);
    // Two pieces, each its own batch: begin, two triangles, end.
    ASSERT_EQ(Batch.size(), 8u);
    EXPECT_EQ(Batch[0].mode, GR_MODE_CLAMP_ZTEST);
    EXPECT_EQ(Batch[0].bitmap, 7);
    // Steady: brightness 0.5 rounded up (101 -> 51), alpha kept; width 0.75 x 2.
    EXPECT_EQ(Batch[1].colour, 0x63001933u);
    const batch_call& t1 = Batch[1];
    const batch_call& t2 = Batch[2];
    // First piece starts at the start point itself: previous sides are (0, 0, 10).
    EXPECT_EQ(dist(t1.points[0], vector3{0, 0, 10}), 0.0f);
    EXPECT_EQ(dist(t2.points[2], vector3{0, 0, 10}), 0.0f);
    // New sides straddle the piece's end across the direction, 1.5 apart, facing the eye.
    EXPECT_NEAR(dist(t1.points[1], t1.points[2]), 1.5f, 1e-4f);
    EXPECT_NEAR((t1.points[1].y + t1.points[2].y) / 2.0f, 0.0f, 1e-5f);
    EXPECT_NEAR(t1.points[1].x, 2.0f, 1e-5f);
    EXPECT_EQ(t1.values, (std::vector<float>{1, 0, 1, 1, 0, 1}));
    EXPECT_EQ(t2.values, (std::vector<float>{1, 0, 0, 1, 0, 0}));
    // The second piece continues from the first piece's sides.
    const batch_call& t3 = Batch[5];
    EXPECT_EQ(dist(t3.points[0], t1.points[1]), 0.0f);
    EXPECT_NEAR(t3.points[1].x, 4.0f, 1e-5f);

    Batch.clear();
    b.flags = BOLT_FLAG_ADDITIVE | BOLT_FLAG_FADE;
    b.arcs[0].life = 0.05f;
    gr_3d_bolt(&b, &eye, false);
    ASSERT_EQ(Batch.size(), 8u);
    EXPECT_EQ(Batch[0].mode, GR_MODE_CLAMP_ADD_ZTEST);
    // Faded: brightness at most 1 x 0.05 x 10 = 0.5.
    uint32_t red = Batch[1].colour & 0xFF;
    EXPECT_LE(red, 51u);
    EXPECT_GE(red, 6u);
    float width = dist(Batch[1].points[1], Batch[1].points[2]);
    EXPECT_GE(width, 1.0f - 1e-4f);
    EXPECT_LE(width, 2.0f + 1e-4f);
}

TEST_F(PrimitiveTest, ScreenRectanglesOfPolygonsAndBoxes)
{
    vector3 min = {-1, -1, 9}, max = {1, 2, 11};
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(gr_bbox_screen_rect(&min, &max, &x0, &y0, &x1, &y1));
    // In front of the camera the rectangle is the extent of the projected corners.
    float ex0 = 1e9f, ey0 = 1e9f, ex1 = -1e9f, ey1 = -1e9f;
    for (int i = 0; i < 8; ++i) {
        vector3 c = {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
        float sx = 320.0f + 320.0f * c.x / c.z, sy = 240.0f - 320.0f * c.y / c.z;
        ex0 = std::min(ex0, sx), ex1 = std::max(ex1, sx), ey0 = std::min(ey0, sy), ey1 = std::max(ey1, sy);
    }
    EXPECT_NEAR(x0, ex0, 1e-2f);
    EXPECT_NEAR(x1, ex1, 1e-2f);
    EXPECT_NEAR(y0, ey0, 1e-2f);
    EXPECT_NEAR(y1, ey1, 1e-2f);

    vector3 bmin = {-1, -1, -5}, bmax = {1, 1, -2};
    EXPECT_FALSE(gr_bbox_screen_rect(&bmin, &bmax, &x0, &y0, &x1, &y1));
    // Straddling the left edge and the eye's plane: clipped to the view.
    vector3 smin = {-50, -1, -5}, smax = {0, 1, 20};
    ASSERT_TRUE(gr_bbox_screen_rect(&smin, &smax, &x0, &y0, &x1, &y1));
    EXPECT_NEAR(x0, 0.0f, 1e-2f);
    EXPECT_LE(x1, 320.0f + 1e-2f);
    EXPECT_GE(y0, 0.0f - 1e-2f);
    EXPECT_LE(y1, 480.0f + 1e-2f);
    EXPECT_EQ(gr_clip_in_use(), 0);

    gr_vertex v[3];
    vector3 pts[3] = {{0, 0, 10}, {-30, 0, 10}, {0, 5, 10}};
    gr_vertex* list[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = gr_vertex{};
        gr_rotate_vertex(&v[i], &pts[i]);
        list[i] = &v[i];
    }
    vector2 out[GR_CLIP_LIST_SIZE];
    EXPECT_EQ(gr_clip_project_poly(3, list, out), 4);
    EXPECT_NEAR(out[0].x, 0.0f, 1e-3f);
    EXPECT_EQ(gr_clip_in_use(), 0);
    vector3 left[3] = {{-30, 0, 10}, {-40, 0, 10}, {-30, 5, 10}};
    for (int i = 0; i < 3; ++i)
        gr_rotate_vertex(&v[i], &left[i]);
    EXPECT_EQ(gr_clip_project_poly(3, list, out), 0);
}

TEST_F(PrimitiveTest, OtherRenderersDrawNothing)
{
    gr_screen.renderer = 101;
    gr_set_bitmaps(3, -1);
    vector3 a = {0, 0, 10}, b = {1, 1, 10}, size = {1, 1, 1};
    matrix3 identity;
    matrix_identity(&identity);
    EXPECT_FALSE(gr_3d_line(&a, &b, 0));
    EXPECT_FALSE(gr_3d_sphere(&a, 1.0f, 0));
    EXPECT_FALSE(gr_3d_box(&a, &identity, &size, 0));
    EXPECT_FALSE(gr_3d_bbox(&a, &b, 0));
    EXPECT_FALSE(gr_3d_bitmap(&a, nullptr, 1.0f, 0));
    EXPECT_FALSE(gr_3d_beam(&a, &b, 1.0f, 0));
    gr_3d_arrow(0, 0, 10, 1, 0, 10, 1, 1, 1);
    gr_3d_axes(&a, &identity, 1.0f);
    float x0, y0, x1, y1;
    EXPECT_FALSE(gr_bbox_screen_rect(&a, &b, &x0, &y0, &x1, &y1));
    EXPECT_TRUE(Lines.empty());
    EXPECT_TRUE(Batch.empty());
    EXPECT_TRUE(Modes.empty());
}

TEST_F(PrimitiveTest, RenderLevelFacesIsABoolVariable)
{
    bool before = Gr_render_level_faces;
    ASSERT_EQ(console_execute("render_level_faces"), 0);
    EXPECT_EQ(Gr_render_level_faces, !before);
    ASSERT_EQ(console_execute("render_level_faces true"), 0);
    EXPECT_TRUE(Gr_render_level_faces);
}
