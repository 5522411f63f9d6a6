// Line effects: eight beams at most, each widening and fading over 0.75 s and freed in the first
// frame its age reaches that, drawn as four fans.
#include "tests/models/models_fixture.h"

#include "core/timer.h"
#include "effects/line_effects.h"
#include "graphics/sprite_batch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct LineFx : ::testing::Test {
    float saved = Frametime;
    matrix3 o{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    vector3 muzzle{0, 0, 5}, end{0, 0, 50};

    void SetUp() override { linefx_reset(); }
    void TearDown() override { Frametime = saved; }
    static int32_t active()
    {
        int32_t n = 0;
        for (const linefx_node* l = linefx_first_active(); l != nullptr; l = linefx_next_active(l)) ++n;
        return n;
    }
};

TEST_F(LineFx, ANinthShotWithinTheLifeOfTheFirstLeavesNoBeam)
{
    for (int i = 0; i < 9; ++i) linefx_spawn(i, &muzzle, &o, 100.0f, &end);
    EXPECT_EQ(active(), 8);
    const linefx_node* first = linefx_first_active();
    EXPECT_EQ(first->owner, 0);
    EXPECT_FLOAT_EQ(first->base.z, 4.0f) << "one unit behind the muzzle";
    EXPECT_NEAR(first->across_1.x, 0.70710678f, 1e-6f);
    EXPECT_NEAR(first->across_2.x, -0.70710678f, 1e-6f);
    EXPECT_NEAR(first->across_2.y, 0.70710678f, 1e-6f);
}

TEST_F(LineFx, ABeamIsFreedInTheFirstFrameItsAgeReachesThreeQuarters)
{
    linefx_spawn(0, &muzzle, &o, 100.0f, &end);
    Frametime = 0.25f;
    linefx_frame();
    linefx_frame();
    EXPECT_EQ(active(), 1);
    linefx_frame();
    EXPECT_EQ(active(), 0);
    for (int i = 0; i < 8; ++i) linefx_spawn(i, &muzzle, &o, 100.0f, &end);
    EXPECT_EQ(active(), 8) << "the freed node is taken again";
    linefx_reset();
    EXPECT_EQ(active(), 0);
}

struct LineFxDraw : mesh_fixture {
    void SetUp() override
    {
        mesh_fixture::SetUp();
        sprbatch_init();
        sprbatch_create_buffers();
        sprbatch_frame_reset();
        linefx_reset();
    }
    void TearDown() override
    {
        sprbatch_flush();
        sprbatch_release_buffers();
        mesh_fixture::TearDown();
    }
};

TEST_F(LineFxDraw, ABeamWidensAndFadesWithItsAge)
{
    const matrix3 o{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const vector3 muzzle{0, 0, 0}, end{0, 0, 20};
    const struct {
        float age, width;
        uint32_t alpha;  // the base alpha, half the apex alpha (each triangle takes its last corner's)
    } cases[] = {{0.0f, 0.1f, 127}, {0.375f, 0.25f, 63}, {0.7f, 0.38f, 8}};
    const float saved = Frametime;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        linefx_reset();
        linefx_spawn(0, &muzzle, &o, 100.0f, &end);
        Frametime = c.age;
        linefx_frame();
        sprbatch_flush();
        sprbatch_frame_reset();
        linefx_render();
        const sprite_batch* b = sprbatch_state();
        // Four fans of six triangles; the last of each ends in alpha 0 and is not written.
        ASSERT_EQ(b->vertex_count - b->lock_base_vertex, 4 * 5 * 3);
        // The first fan runs across the up row, from one unit behind the muzzle to the end.
        const sprbatch_vertex* v = b->vertices;
        EXPECT_NEAR(v[1].y, c.width, 1e-5f);
        EXPECT_FLOAT_EQ(v[1].z, -1.0f);
        EXPECT_FLOAT_EQ(v[0].z, 20.0f);
        // The second fan runs across unit(right + up).
        EXPECT_NEAR(v[15 + 1].x, c.width * 0.70710678f, 1e-5f);
        for (int32_t t = 0; t < 20; ++t) EXPECT_EQ(v[3 * t].color >> 24, c.alpha) << t;
    }
    Frametime = saved;
}

}  // namespace
