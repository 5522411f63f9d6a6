// The mesh render queue and static mesh drawing on a real device: queue limits and nesting, the
// level-of-detail pick, the vision modes' mode words, the far-clip test, the sphere-centre
// placement and the light rig. What was drawn is read from the frame's mesh triangle count.
#include "tests/models/models_fixture.h"

#include "graphics/gr_view.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "world/fast_renderer.h"
#include "world/light.h"

#include <cmath>

namespace {

struct MeshRender : mesh_fixture {
    k3d_mesh* mesh = nullptr;
    mesh_render_params params;
    matrix3 identity;
    gr_view_state saved_view;

    void SetUp() override
    {
        saved_view = gr_view;
        mesh_fixture::SetUp();
        matrix_identity(&identity);
        mesh_render_params_init(&params);
        gr_view.camera_copy = {0, 0, 0};
        gr_view.x_scale = gr_view.z_scale = 1.0f;
        Level_far_clip = 400.0f;
        Mesh_triangles_drawn = 0;
        light_set_ambient(0.0f, 0.0f, 0.0f, 1);   // a level with a black ambient
    }
    void TearDown() override
    {
        light_set_ambient(1.0f, 1.0f, 1.0f, 1);
        while (mesh_queue_level() >= 0)
            mesh_queue_draw();
        mesh_fixture::TearDown();
        gr_view = saved_view;
    }

    k3d_mesh* load(const kit_mesh& m, const char* name = "box.zqm")
    {
        add_loose(name, kit_mesh_bytes(m));
        return k3d_load(name, MEM_TYPE_ARENA_2, nullptr, 0, 0);
    }

    // Queued and drawn at the given point in one level: the triangles that reached the device.
    int32_t draw_at(k3d_mesh* m, vector3 where, int32_t submesh = -1)
    {
        Mesh_triangles_drawn = 0;
        mesh_queue_begin();
        k3d_queue_render(m, &where, &identity, &params, submesh);
        mesh_queue_draw();
        return Mesh_triangles_drawn;
    }
};

// One submesh of one LOD: a quad of radius r about a centre (the sphere centre) off the origin.
kit_mesh one_quad(float radius, vector3 centre = {0, 0, 0})
{
    kit_mesh m;
    kit_mesh_lod lod;
    lod.name = "quad";
    lod.textures = {"quad.tga"};
    lod.batches = {kit_quad_batch(0.0f)};
    kit_mesh_fit_bounds(&lod);
    lod.sphere_centre = centre;
    lod.sphere_radius = radius;
    m.switch_distances = {{1e9f}};
    m.lods.push_back(lod);
    return m;
}

TEST_F(MeshRender, QueueLevelsNestAndDropWhatTheyCannotHold)
{
    mesh = load(one_quad(1.0f));
    ASSERT_NE(mesh, nullptr);
    vector3 at{0, 0, 5};
    k3d_lod* lod = k3d_pick_lod(mesh, 0, -1, 0.0f);
    ASSERT_NE(lod, nullptr);

    // No level open: dropped; a draw with none open closes nothing.
    EXPECT_EQ(mesh_queue_add_k3d(mesh, lod, &at, &identity, &params, 1), nullptr);
    mesh_queue_draw();
    EXPECT_EQ(mesh_queue_level(), -1);

    // Begin then draw: nothing drawn, index back where it was.
    mesh_queue_begin();
    EXPECT_EQ(mesh_queue_level(), 0);
    mesh_queue_draw();
    EXPECT_EQ(mesh_queue_level(), -1);
    EXPECT_EQ(Mesh_triangles_drawn, 0);

    // 129 additions: the first 128 drawn (two triangles each), the 129th refused.
    mesh_queue_begin();
    for (int i = 0; i < MESH_QUEUE_CAPACITY; ++i)
        ASSERT_NE(mesh_queue_add_k3d(mesh, lod, &at, &identity, &params, 1), nullptr) << i;
    EXPECT_EQ(mesh_queue_add_k3d(mesh, lod, &at, &identity, &params, 1), nullptr);
    // An inner level holds its own entries and is drawn first, leaving the outer one intact.
    mesh_queue_begin();
    ASSERT_NE(mesh_queue_add_k3d(mesh, lod, &at, &identity, &params, 1), nullptr);
    EXPECT_EQ(mesh_queue_count(), 1);
    // A third level is no level: its adds are dropped, its draw only closes it.
    mesh_queue_begin();
    EXPECT_EQ(mesh_queue_add_k3d(mesh, lod, &at, &identity, &params, 1), nullptr);
    mesh_queue_draw();
    EXPECT_EQ(Mesh_triangles_drawn, 0);
    EXPECT_EQ(mesh_queue_level(), 1);
    mesh_queue_draw();
    EXPECT_EQ(Mesh_triangles_drawn, 2);
    EXPECT_EQ(mesh_queue_count(), MESH_QUEUE_CAPACITY);
    mesh_queue_draw();
    EXPECT_EQ(Mesh_triangles_drawn, 2 + 2 * MESH_QUEUE_CAPACITY);
    EXPECT_EQ(mesh_queue_level(), -1);
}

TEST_F(MeshRender, LodPicks)
{
    mesh = load(kit_two_by_two());   // switch distances 10 and 20 for level 0 of each submesh
    ASSERT_NE(mesh, nullptr);
    struct pick {
        int32_t submesh, forced;
        float distance;
        int32_t lod;   // index into the flat array, -1 none
    } cases[] = {
        {0, -1, 5.0f, 0},  {0, -1, 15.0f, 1}, {1, -1, 15.0f, 2}, {1, -1, 25.0f, 3}, {0, -2, 0.0f, 1},
        {0, 0, 50.0f, 0},  {1, 1, 0.0f, 3},   {0, 2, 0.0f, -1},  {1, -1, 2e9f, 1},  {5, -1, 0.0f, -1},
    };
    for (const pick& c : cases) {
        k3d_lod* lod = k3d_pick_lod(mesh, c.submesh, c.forced, c.distance);
        EXPECT_EQ(lod == nullptr ? -1 : static_cast<int32_t>(lod - mesh->lods), c.lod)
            << c.submesh << " " << c.forced << " " << c.distance;
    }
    // A forced level the submeshes lack queues nothing.
    params.lod_index = 2;
    EXPECT_EQ(draw_at(mesh, {0, 0, 5}), 0);
    params.lod_index = -1;
    EXPECT_EQ(draw_at(mesh, {0, 0, 5}), 4);
    EXPECT_EQ(draw_at(mesh, {0, 0, 5}, 1), 2);
}

TEST_F(MeshRender, VisionModesChangeOnlyTheMeshWord)
{
    const gr_mode mesh_word = 0x418C41;
    EXPECT_EQ(Gr_mesh_mode, mesh_word);
    struct word {
        gr_mode in;
        int32_t vision;
        gr_mode out;
    } cases[] = {
        {mesh_word, -1, mesh_word},
        {mesh_word, 0, mesh_word},
        {mesh_word, 1, gr_mode_make(1, 6, 2, 3, 4, 0)},
        {mesh_word, 2, gr_mode_make(1, 1, 3, 3, 4, 0)},
        {mesh_word | 0xC0000000u, 1, gr_mode_make(1, 6, 2, 3, 4, 0)},
        {gr_mode_make(1, 3, 3, 3, 4, 0), 1, gr_mode_make(1, 3, 3, 3, 4, 0)},   // colour op not 2
        {gr_mode_make(1, 2, 3, 2, 4, 0), 2, gr_mode_make(1, 2, 3, 2, 4, 0)},   // blend not 3
    };
    for (const word& c : cases)
        EXPECT_EQ(mesh_vision_mode_word(c.in, c.vision), c.out) << std::hex << c.in << " " << c.vision;
}

TEST_F(MeshRender, FarClipCountsTheBoundingSphere)
{
    mesh = load(one_quad(100.0f));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(draw_at(mesh, {0, 0, 400}), 2);
    EXPECT_EQ(draw_at(mesh, {0, 0, 450}), 0);
    Level_far_clip = 500.0f;
    EXPECT_EQ(draw_at(mesh, {0, 0, 450}), 2);
}

TEST_F(MeshRender, DrawnAtTheSphereCentreUnlessKeepPosition)
{
    // The sphere sits 60 units along the mesh's own x; turned a quarter about y, x becomes -z.
    mesh = load(one_quad(1.0f, {60, 0, 0}));
    ASSERT_NE(mesh, nullptr);
    matrix_from_angles(&identity, 0.0f, 0.0f, 3.14159265f / 2.0f);
    Level_far_clip = 390.0f;
    params.flags = MESH_RENDER_LIGHT_RIG;
    EXPECT_EQ(draw_at(mesh, {0, 0, 420}), 2);   // centre at about z 360: within the clip
    mesh_light_info lights[MESH_LIGHTS_MAX];
    float ambient[3];
    ASSERT_EQ(mesh_lights_described(lights, ambient), 3);
    EXPECT_NEAR(lights[1].position.z, 360.0f + 1.0f, 1e-3f);   // the fill light at (0, 1.5r, r) of the centre
    params.flags |= MESH_RENDER_KEEP_POSITION;
    EXPECT_EQ(draw_at(mesh, {0, 0, 420}), 0);
}

TEST_F(MeshRender, WithoutTheRigTheListsLightsLightTheMesh)
{
    mesh = load(one_quad(0.5f));
    ASSERT_NE(mesh, nullptr);
    light_clear_all();
    const vector3 lamp = {1, 2, 3};
    const int32_t a = light_create_point(-1, &lamp, 6.0f, 1.0f, 1.0f, 0.5f, 0.25f, 0, 0, 0);
    ASSERT_GE(a, 0);
    light_list_all();
    params.flags = 0;
    ASSERT_EQ(draw_at(mesh, {0, 0, 10}), 2);
    mesh_light_info l[MESH_LIGHTS_MAX];
    float ambient[3];
    ASSERT_EQ(mesh_lights_described(l, ambient), 1);
    EXPECT_EQ(l[0].type, 1);
    EXPECT_FLOAT_EQ(l[0].position.y, 2.0f);
    EXPECT_FLOAT_EQ(l[0].radius, 6.0f);
    EXPECT_FLOAT_EQ(l[0].color[1], 0.5f);
    // An empty list lights nothing.
    light_list_clear();
    draw_at(mesh, {0, 0, 10});
    EXPECT_EQ(mesh_lights_described(l, ambient), 0);
    light_release(a);
}

TEST_F(MeshRender, RigLights)
{
    mesh = load(one_quad(0.1f));
    ASSERT_NE(mesh, nullptr);
    params.flags = MESH_RENDER_LIGHT_RIG;
    params.rig_color[0] = 255;
    params.rig_color[1] = 128;
    params.rig_color[2] = 0;
    ASSERT_EQ(draw_at(mesh, {0, 0, 10}), 2);
    mesh_light_info l[MESH_LIGHTS_MAX];
    float ambient[3];
    ASSERT_EQ(mesh_lights_described(l, ambient), 3);
    const float c[3] = {127.0f / 128.0f, 64.0f / 128.0f, 0.0f};
    const float I = 0.33f * c[0] + 0.66f * c[1] + 0.33f * c[2];
    const float r = 0.1f;
    const vector3 at[3] = {{2 * r, 1.25f * r, 10 + 1.5f * r}, {0, 1.5f * r, 10 + r}, {-r, -0.5f * r, 10 - r}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(l[i].radius, 0.5f) << i;   // four radii, at least 0.5
        EXPECT_NEAR(l[i].position.x, at[i].x, 1e-5f) << i;
        EXPECT_NEAR(l[i].position.y, at[i].y, 1e-5f) << i;
        EXPECT_NEAR(l[i].position.z, at[i].z, 1e-5f) << i;
        for (int k = 0; k < 3; ++k) {
            float want = i == 0 ? I * c[k] * 1.3f : i == 1 ? I : (I + c[k]) * 0.375f;
            EXPECT_NEAR(l[i].color[k], std::fmin(1.0f, want), 1e-5f) << i << " " << k;
        }
    }
    // The level's ambient is black: light 0 brings none.
    EXPECT_EQ(ambient[0] + ambient[1] + ambient[2], 0.0f);

    // 0x100 without 0x400 makes no rig at all; with 0x400 it is turned by the rig orientation.
    params.flags = MESH_RENDER_LIGHT_RIG | MESH_RENDER_NO_RIG_LIGHTS;
    draw_at(mesh, {0, 0, 10});
    EXPECT_EQ(mesh_lights_described(l, ambient), 0);
    params.flags = MESH_RENDER_LIGHT_RIG | MESH_RENDER_NO_RIG_LIGHTS | MESH_RENDER_RIG_ORIENTED;
    matrix_from_angles(&params.rig_orientation, 0.0f, 0.0f, 3.14159265f);   // half a turn about y
    draw_at(mesh, {0, 0, 10});
    ASSERT_EQ(mesh_lights_described(l, ambient), 3);
    EXPECT_NEAR(l[0].position.x, -2 * r, 1e-5f);
    EXPECT_NEAR(l[0].position.z, 10 - 1.5f * r, 1e-5f);

    // Drawn into the head target, the rig follows the orientation without its flag.
    params.flags = MESH_RENDER_LIGHT_RIG;
    head_draw_flags[1] = 1;
    draw_at(mesh, {0, 0, 10});
    head_draw_flags[1] = 0;
    ASSERT_EQ(mesh_lights_described(l, ambient), 3);
    EXPECT_NEAR(l[0].position.x, -2 * r, 1e-5f);
    draw_at(mesh, {0, 0, 10});
    mesh_lights_described(l, ambient);
    EXPECT_NEAR(l[0].position.x, 2 * r, 1e-5f) << "and only there";
}

}  // namespace
