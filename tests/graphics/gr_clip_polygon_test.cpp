// The clipper: cut order and interpolated attributes, the clip-vertex pool and its limit,
// recutting against a later plane, and line clipping.

#include <gtest/gtest.h>

#include "graphics/gr_clip.h"
#include "graphics/gr_vertex.h"
#include "gr_view_test_support.h"

#include <cmath>
#include <vector>

namespace {

// Builds a clipper input with texture coordinates, colours and flags zeroed. The position has to
// be set before gr_code_vertex runs, because the clip codes come from it, and clip() and the line
// test trust those codes instead of working them out again. The view spans -z to z in x and y, so
// vertex(-3, 0, 1) is coded as left of it.
gr_vertex vertex(float x, float y, float z)
{
    gr_vertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    gr_code_vertex(&v);
    return v;
}

struct ClipTest : view_test_fixture {
    // The two pointer lists the clipper works between. The result may be in either, so clip()
    // reads through the returned pointer.
    gr_vertex* lists[2][GR_CLIP_LIST_SIZE];

    void SetUp() override
    {
        view_test_fixture::SetUp();
        // The pool is shared by all the tests, so it is emptied here; the gr_clip_in_use() checks
        // count from zero.
        gr_clip_reset();
    }

    // Clips the vertices; returns the result as positions.
    std::vector<gr_vertex> clip(std::vector<gr_vertex>& in, uint32_t attributes = 0, uint8_t* and_out = nullptr)
    {
        // Each start value is neutral for its operator. The OR collects the planes that at least
        // one vertex is outside of, the AND those that all of them are outside of. Codes of 0,
        // left, 0 give an OR of left and an AND of 0: something to cut, but not wholly outside.
        uint8_t codes_or = 0, codes_and = 0xFF;
        for (size_t i = 0; i < in.size(); ++i) {
            // The list points into the caller's vector, so that vector must not grow or go away
            // until the result has been copied.
            lists[0][i] = &in[i];
            codes_or |= in[i].codes;
            codes_and &= in[i].codes;
        }
        int32_t count = static_cast<int32_t>(in.size());
        // The count and both code masks are passed by address and come back describing the clipped
        // polygon, so the loops below run over the new count.
        gr_vertex** result = gr_clip_polygon(lists[0], lists[1], &count, &codes_or, &codes_and, attributes);
        if (and_out)
            *and_out = codes_and;
        // The vertices are copied out before any is freed, since a freed pool vertex can be handed
        // out again. The result mixes pool cuts with the caller's own vertices; freeing the latter
        // is harmless because gr_clip_free ignores what is not from the pool.
        std::vector<gr_vertex> out;
        for (int32_t i = 0; i < count; ++i)
            out.push_back(*result[i]);
        for (int32_t i = 0; i < count; ++i)
            gr_clip_free(result[i]);
        return out;
    }
};

void expect_at(const gr_vertex& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

}  // namespace

TEST_F(ClipTest, TriangleCutAtTheLeftStartsWithTheCutsOfTheOutsideVertex)
{
    // Only the middle vertex is outside x = -z. The edge into it is cut a third of the way along,
    // at y 0. The edge out of it is cut two thirds of the way along, at y 0.5 * 2/3 = 1/3.
    std::vector<gr_vertex> tri = {vertex(0, 0, 1), vertex(-3, 0, 1), vertex(0, 0.5f, 1)};
    uint8_t codes_and = 0xFF;
    std::vector<gr_vertex> out = clip(tri, 0, &codes_and);
    ASSERT_EQ(out.size(), 4u);
    // The cyclic order of the input is kept, so the winding is too; only the starting point moves,
    // to the first cut.
    expect_at(out[0], -1, 0, 1);
    expect_at(out[1], -1, 1.0f / 3.0f, 1);
    expect_at(out[2], 0, 0.5f, 1);
    expect_at(out[3], 0, 0, 1);
    EXPECT_EQ(codes_and, 0);
    EXPECT_EQ(gr_clip_in_use(), 0);

    // Two vertices out: still a triangle.
    std::vector<gr_vertex> two = {vertex(0, 0, 1), vertex(-3, 0, 1), vertex(-3, 0.5f, 1)};
    out = clip(two);
    ASSERT_EQ(out.size(), 3u);
    for (const gr_vertex& v : out)
        EXPECT_EQ(v.codes, 0);
}

TEST_F(ClipTest, EdgeVerticesInterpolateTheAttributesAskedFor)
{
    // The edge runs from x 0 to x -3 at z 1 and meets x = -z at x -1, so t is 1/3 for each
    // attribute: u 0 + 3/3 = 1, v 1 - 3/3 = 0, u2 0.5 + 1.5/3 = 1, r 255/3 = 85, a 255 - 85 = 170.
    gr_vertex in = vertex(0, 0, 1), out = vertex(-3, 0, 1);
    in.u = 0.0f, out.u = 3.0f;
    in.v = 1.0f, out.v = -2.0f;
    in.u2 = 0.5f, out.u2 = 2.0f;
    in.v2 = 0.0f, out.v2 = 0.3f;
    in.r = 0, out.r = 255;
    in.g = 30, out.g = 0;
    in.b = 100, out.b = 101;
    in.a = 255, out.a = 0;
    // An attribute that is not asked for keeps the inside vertex's value, which is why the first
    // row expects u 0, u2 0.5, r 0 and a 255.
    struct row {
        uint32_t attributes;
        float u, u2;
        uint8_t r, a;
    } rows[] = {
        {0, 0.0f, 0.5f, 0, 255},
        {GR_CLIP_UV, 1.0f, 0.5f, 0, 255},
        {GR_CLIP_UV2, 0.0f, 1.0f, 0, 255},
        {GR_CLIP_RGB, 0.0f, 0.5f, 85, 255},
        {GR_CLIP_ALPHA, 0.0f, 0.5f, 0, 170},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.attributes);
        gr_vertex* cut = gr_clip_edge_vertex(GR_CODE_LEFT, &in, &out, r.attributes);
        ASSERT_NE(cut, nullptr);
        expect_at(*cut, -1, 0, 1);
        EXPECT_EQ(cut->flags, GR_VERTEX_TEMPORARY);
        EXPECT_EQ(cut->codes, 0);
        EXPECT_NEAR(cut->u, r.u, 1e-5f);
        EXPECT_NEAR(cut->u2, r.u2, 1e-5f);
        EXPECT_EQ(cut->r, r.r);
        EXPECT_EQ(cut->a, r.a);
        if (r.attributes == GR_CLIP_UV) {
            EXPECT_NEAR(cut->v, 0.0f, 1e-5f);
        }
        if (r.attributes == GR_CLIP_RGB) {
            EXPECT_EQ(cut->g, 20);
            EXPECT_EQ(cut->b, 100);  // truncated
        }
        gr_clip_free(cut);
    }
    // Every plane puts its cut exactly on itself.
    struct plane_row {
        uint8_t bit;
        // Depth differs between the ends here, so z has to be interpolated along with x and y.
        // Each cut falls at t = 1/3: the right one at x = z = 4/3, the bottom one at y = -4/3 with
        // z 4/3, the top one at y = z = 5/3.
        gr_vertex outside;
    } planes[] = {{GR_CODE_RIGHT, vertex(4, 0, 2)}, {GR_CODE_BOTTOM, vertex(0, -4, 2)}, {GR_CODE_TOP, vertex(1, 5, 3)}};
    for (const plane_row& p : planes) {
        gr_vertex* cut = gr_clip_edge_vertex(p.bit, &in, &p.outside, 0);
        ASSERT_NE(cut, nullptr);
        float c = (p.bit == GR_CODE_RIGHT) ? cut->x : cut->y;
        EXPECT_NEAR(c, p.bit == GR_CODE_BOTTOM ? -cut->z : cut->z, 1e-6f);
        gr_clip_free(cut);
    }
}

TEST_F(ClipTest, PoolHandsOutFortySevenVertices)
{
    gr_vertex* taken[GR_CLIP_MAX_IN_USE];
    for (gr_vertex*& v : taken) {
        v = gr_clip_alloc();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->flags, GR_VERTEX_TEMPORARY);
    }
    EXPECT_EQ(gr_clip_in_use(), 47);
    EXPECT_EQ(gr_clip_alloc(), nullptr);
    EXPECT_EQ(gr_clip_in_use(), 47);
    gr_clip_free(taken[3]);
    // A second free must not lower the count again: it goes from 47 to 46, not 45.
    gr_clip_free(taken[3]);  // twice: ignored
    // The temporary flag alone does not make a vertex the pool's, so the flag is set here to show
    // that the free is still refused.
    gr_vertex outsider{};
    outsider.flags = GR_VERTEX_TEMPORARY;
    gr_clip_free(&outsider);  // not from the pool: ignored
    EXPECT_EQ(gr_clip_in_use(), 46);
    EXPECT_EQ(gr_clip_alloc(), taken[3]);
    EXPECT_EQ(gr_clip_alloc(), nullptr);
    // A reset takes back every vertex at once, so pointers handed out before it must no longer be
    // used.
    gr_clip_reset();
    EXPECT_EQ(gr_clip_in_use(), 0);
    EXPECT_NE(gr_clip_alloc(), nullptr);
}

// A comb along the left plane: every outside tooth needs two cuts of its own.
TEST_F(ClipTest, PolygonNeedingMoreThanThePoolIsDroppedWithoutLeaking)
{
    // Each tooth is a vertex inside at x -0.5 followed by one outside at x -2. Both neighbours of
    // an outside vertex are inside, so it costs two cuts. All y values stay within -0.9 to 0.9 at
    // z 1, so no other plane adds cuts.
    auto comb = [](int teeth) {
        std::vector<gr_vertex> v;
        for (int i = 0; i < teeth; ++i) {
            float y = -0.9f + 1.8f * static_cast<float>(i) / static_cast<float>(teeth);
            v.push_back(vertex(-0.5f, y, 1));
            v.push_back(vertex(-2.0f, y + 0.9f / static_cast<float>(teeth), 1));
        }
        v.push_back(vertex(0.5f, 0.9f, 1));
        v.push_back(vertex(0.5f, -0.9f, 1));
        return v;
    };
    std::vector<gr_vertex> fits = comb(23);  // 46 cuts
    std::vector<gr_vertex> out = clip(fits);
    // The 23 inside tooth vertices and the 2 closing ones survive, and each of the 23 outside ones
    // is replaced by two cuts: 71 in all.
    EXPECT_EQ(out.size(), 23u + 2u + 46u);
    for (const gr_vertex& v : out)
        EXPECT_EQ(v.codes, 0);
    EXPECT_EQ(gr_clip_in_use(), 0);

    std::vector<gr_vertex> too_many = comb(24);  // 48 cuts
    // Starts at 0 so that the 0xFF expected below can only have come from the clipper.
    uint8_t codes_and = 0;
    out = clip(too_many, 0, &codes_and);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(codes_and, 0xFF);
    // The cuts made before the pool ran out must have been given back as well.
    EXPECT_EQ(gr_clip_in_use(), 0);

    // Longer than the lists hold: refused whole.
    std::vector<gr_vertex> long_poly;
    for (int i = 0; i < GR_CLIP_MAX_POLY + 1; ++i)
        long_poly.push_back(vertex(-2.0f + 0.01f * i, 0, 1));
    // These lists must hold at least GR_CLIP_MAX_POLY + 1 pointers, or the loop below would write
    // past the end.
    gr_vertex* list[GR_CLIP_LIST_SIZE];
    gr_vertex* other[GR_CLIP_LIST_SIZE];
    for (size_t i = 0; i < long_poly.size(); ++i)
        list[i] = &long_poly[i];
    int32_t count = static_cast<int32_t>(long_poly.size());
    uint8_t o = GR_CODE_LEFT, a = 0;
    gr_clip_polygon(list, other, &count, &o, &a, 0);
    EXPECT_EQ(count, 0);
    EXPECT_NE(a, 0);
}

TEST_F(ClipTest, CutOnTheLeftCanStillNeedTheTopPlane)
{
    // The left plane cuts at (-1, 5/6) and (-1, 7/6). The second is still above y = z, so a cut
    // needs codes of its own. The top plane then cuts at (-1, 1), the corner looked for, and at
    // (-0.75, 1).
    std::vector<gr_vertex> tri = {vertex(0, 0, 1), vertex(-3, 2.5f, 1), vertex(0, 0.5f, 1)};
    ASSERT_EQ(tri[1].codes, GR_CODE_LEFT | GR_CODE_TOP);
    std::vector<gr_vertex> out = clip(tri);
    ASSERT_GE(out.size(), 4u);
    bool corner = false;
    for (const gr_vertex& v : out) {
        EXPECT_EQ(v.codes, 0) << v.x << " " << v.y;
        corner |= std::fabs(v.x + 1.0f) < 1e-5f && std::fabs(v.y - 1.0f) < 1e-5f;
    }
    EXPECT_TRUE(corner);  // the left cut (-1, 7/6) was cut again at y = z
    EXPECT_EQ(gr_clip_in_use(), 0);
}

TEST_F(ClipTest, LinesAreCutToTheView)
{
    // In the third row x = t and z = 2 - 4t meet at t 0.4, giving x 0.4. In the last row the ends
    // are outside different planes, so their codes share no bit and only cutting shows the miss:
    // at x -1 the line is already at y 2.
    struct row {
        gr_vertex a, b;
        bool visible;
        float ax, bx;  // expected x of the ends
    } rows[] = {
        {vertex(0, 0, 1), vertex(-3, 0, 1), true, 0.0f, -1.0f},
        {vertex(-3, 0, 1), vertex(3, 0, 1), true, -1.0f, 1.0f},
        {vertex(0, 0, 2), vertex(1, 0, -2), true, 0.0f, 0.4f},  // behind the eye
        {vertex(-3, 0, 1), vertex(0, 3, 1), false, 0.0f, 0.0f},  // passes outside the corner
    };
    for (row& r : rows) {
        // Local pointers, because gr_clip_line may point either end at a pool vertex in place of
        // the row's own.
        gr_vertex* a = &r.a;
        gr_vertex* b = &r.b;
        gr_clip_line(&a, &b, a->codes | b->codes);
        bool visible = a->codes == 0 && b->codes == 0;
        EXPECT_EQ(visible, r.visible) << r.a.x << " " << r.b.x;
        if (r.visible) {
            EXPECT_NEAR(a->x, r.ax, 1e-5f);
            EXPECT_NEAR(b->x, r.bx, 1e-5f);
            EXPECT_GT(a->z, 0.0f);
            EXPECT_GT(b->z, 0.0f);
        }
        // Both ends are freed whether or not the line was visible; an end that was not replaced is
        // ignored.
        gr_clip_free(a);
        gr_clip_free(b);
        EXPECT_EQ(gr_clip_in_use(), 0);
    }
}
