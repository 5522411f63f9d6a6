// Character drawing on a real device: the LOD choice, skinning by hand on a two-bone
// character, the facial morph on marked vertices only, the swap pairs, the far clip and alpha.
#include "tests/models/character_fixture.h"

#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_view.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "world/fast_renderer.h"

namespace {

// Two bones: the root, and an arm whose rest transform moves model space down by one unit.
// Vertex i sits at (i, 2, 0), morph index i, fully on the arm for even i, half and half for odd.
kit_mesh two_bone_character(int lods_switch = 0)
{
    kit_mesh m;
    m.character = true;
    m.bones = {{"root", -1}, {"arm", 0}};
    m.bones[1].rest.origin = {0, -1, 0};
    kit_mesh_lod lod;
    lod.name = "lod0";
    lod.textures = {"skin.tga", "schopper01.tga"};
    lod.morph_flag = 1;
    for (int i = 0; i < 4; ++i) {
        kit_mesh_vertex v;
        v.position = {static_cast<float>(i), 2, 0};
        v.normal = {0, 1, 0};
        v.morph = static_cast<uint16_t>(i);
        v.bone[0] = 1;
        v.bone[1] = 0;
        v.weight[0] = i % 2 ? 0.5f : 1.0f;
        v.weight[1] = i % 2 ? 0.5f : 0.0f;
        lod.vertices.push_back(v);
    }
    kit_mesh_batch a, b;
    a.triangles = {{{0, 1, 2}, {0, 1, 0}, {0, 0, 1}}};
    b.triangles = {{{1, 2, 3}, {0, 1, 0}, {0, 0, 1}}};
    b.texture = 1;
    lod.batches = {a, b};
    kit_mesh_fit_bounds(&lod);
    if (lods_switch > 0)
        m.switch_distances = {{static_cast<float>(lods_switch)}};
    m.lods.push_back(lod);
    return m;
}

struct CharacterRender : character_fixture {
    mesh_render_params params;
    matrix3 identity;
    gr_view_state saved_view;

    void SetUp() override
    {
        saved_view = gr_view;
        character_fixture::SetUp();
        matrix_identity(&identity);
        mesh_render_params_init(&params);
        gr_view.camera_copy = {0, 0, 0};
        gr_view.x_scale = gr_view.z_scale = 1.0f;
        Level_far_clip = 400.0f;
        Character_triangles_drawn = 0;
    }
    void TearDown() override
    {
        while (mesh_queue_level() >= 0)
            mesh_queue_draw();
        character_fixture::TearDown();
        gr_view = saved_view;
    }

    character_instance* two_bone()
    {
        add_loose("arm.zqc", kit_mesh_bytes(two_bone_character()));
        base_character* b = character_load("arm.zqc", 1, -1, MEM_TYPE_ARENA_2);
        if (b == nullptr)
            return nullptr;
        character_set_skeleton(b, "chain");
        return character_instance_alloc(b);
    }

    int32_t draw(character_instance* ci, vector3 at)
    {
        Character_triangles_drawn = 0;
        mesh_queue_begin();
        character_instance_queue_render(ci, &at, &identity, &params);
        mesh_queue_draw();
        return Character_triangles_drawn;
    }

    // The skinned vertices as the buffer holds them.
    std::vector<vector3> skinned(character_instance* ci)
    {
        const k3d_geometry* g = ci->base->lods[0].first_lod->geometry;
        uint8_t* p = nullptr;
        EXPECT_EQ(gr_d3d_vb_lock(g->vertex_buffer, 0, 0, &p, 0), D3D_OK);
        std::vector<vector3> out;
        for (int32_t i = 0; i < g->vertex_count; ++i)
            out.push_back(reinterpret_cast<const vector3*>(p + i * 32)[0]);
        gr_d3d_vb_unlock(g->vertex_buffer);
        return out;
    }
};

TEST_F(CharacterRender, SkinsByHandThroughRestAndPose)
{
    character_instance* ci = two_bone();
    ASSERT_NE(ci, nullptr);
    // No animation: the pose is the identity, so each vertex moves by its bones' rest transforms.
    ASSERT_EQ(draw(ci, {0, 0, 5}), 2);
    std::vector<vector3> v = skinned(ci);
    ASSERT_EQ(v.size(), 4u);
    const float want_y[4] = {1.0f, 1.5f, 1.0f, 1.5f};   // the arm lowers by 1, the root not at all
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(v[i].x, static_cast<float>(i), 1e-5f) << i;
        EXPECT_NEAR(v[i].y, want_y[i], 1e-5f) << i;
        EXPECT_NEAR(v[i].z, 0.0f, 1e-5f) << i;
    }

    // Given skinning matrices: a quarter turn about z and a lift on the arm, identity on the root.
    matrix43 turn{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {0, 3, 0}};
    ci->skin[1] = turn;
    ci->skin[0] = matrix43{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}};
    const k3d_geometry* g = ci->base->lods[0].first_lod->geometry;
    vector3 at{0, 0, 5};
    ASSERT_EQ(character_skin_vertices(ci, g, false, &at, &identity), 4);
    v = skinned(ci);
    // (x, 2, 0) turned: (-2, x, 0) + (0, 3, 0); half of that and half of (x, 2, 0) for odd x.
    for (int i = 0; i < 4; ++i) {
        float x = static_cast<float>(i);
        vector3 arm{-2.0f, x + 3.0f, 0.0f};
        vector3 want = i % 2 ? vector3{0.5f * arm.x + 0.5f * x, 0.5f * arm.y + 1.0f, 0} : arm;
        EXPECT_NEAR(v[i].x, want.x, 1e-5f) << i;
        EXPECT_NEAR(v[i].y, want.y, 1e-5f) << i;
    }
}

TEST_F(CharacterRender, MorphMovesOnlyMarkedVerticesOfLodZero)
{
    // "talk" carries a morph of index 0 to the model-space origin.
    character_instance* ci = two_bone();
    ASSERT_NE(ci, nullptr);
    character_instance_play(ci, "talk", 1.0f, false, nullptr);
    ASSERT_GE(ci->morph_channel, 0);
    gr_detail_set(GR_DETAIL_VERTEX_MORPHING, 1);
    ASSERT_EQ(draw(ci, {0, 0, 5}), 2);
    std::vector<vector3> on = skinned(ci);
    gr_detail_set(GR_DETAIL_VERTEX_MORPHING, 0);
    ASSERT_EQ(draw(ci, {0, 0, 5}), 2);
    std::vector<vector3> off = skinned(ci);
    // Vertex 0 starts from the morph position (the origin) instead of (0, 2, 0): two units apart
    // before the arm's pose, which turns but does not scale.
    vector3 d;
    vector_sub(&d, &on[0], &off[0]);
    EXPECT_NEAR(vector_length(&d), 2.0f, 1e-3f);
    for (int i = 1; i < 4; ++i) {
        EXPECT_NEAR(on[i].x, off[i].x, 1e-6f) << i;
        EXPECT_NEAR(on[i].y, off[i].y, 1e-6f) << i;
    }
}

TEST_F(CharacterRender, SwapPairsTradeTextures)
{
    character_instance* ci = two_bone();
    ASSERT_NE(ci, nullptr);
    const character_lod_slot* slot = &ci->base->lods[0];
    const k3d_geometry* g = slot->first_lod->geometry;
    const k3d_batch* b = &g->batches[1];
    EXPECT_EQ(bitmap_name(character_batch_texture(slot, b, &params)), "schopper07.tga");
    // An override naming the other of the pair swaps back; one below 0 keeps the LOD's own.
    int32_t overrides[CHARACTER_TEXTURE_OVERRIDES];
    for (int32_t& o : overrides)
        o = -1;
    params.texture_overrides = overrides;
    EXPECT_EQ(bitmap_name(character_batch_texture(slot, b, &params)), "schopper07.tga");
    overrides[1] = bm_load("schopper07.tga");
    EXPECT_EQ(bitmap_name(character_batch_texture(slot, b, &params)), "schopper01.tga");
    EXPECT_EQ(bitmap_name(character_batch_texture(slot, &g->batches[0], &params)), "skin.tga");
}

TEST_F(CharacterRender, FarClipAlphaAndForcedLevels)
{
    character_instance* ci = two_bone();
    ASSERT_NE(ci, nullptr);
    const float r = ci->base->lods[0].first_lod->geometry->sphere_radius;
    EXPECT_EQ(draw(ci, {0, 0, 399}), 2);
    EXPECT_EQ(draw(ci, {0, 0, 401 + r}), 0);
    Level_far_clip = 100.0f;
    EXPECT_EQ(draw(ci, {0, 0, 150}), 0);
    Level_far_clip = 400.0f;
    params.alpha = 0;
    EXPECT_EQ(draw(ci, {0, 0, 5}), 0);
    params.alpha = 255;
    // One LOD: every forced level draws it.
    for (int32_t forced : {-2, -1, 0, 1, 2}) {
        params.lod_index = forced;
        EXPECT_EQ(draw(ci, {0, 0, 5}), 2) << forced;
    }
}

TEST_F(CharacterRender, LevelsByDistanceForcedAndHighLod)
{
    add_loose("duo.zqc", kit_mesh_bytes(two_bone_character(10)));
    add_loose("duo_b.zqc", kit_mesh_bytes(two_bone_character(1000)));
    base_character* b = character_load("duo.zqc", 1, -1, MEM_TYPE_ARENA_2);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(character_load("duo_b.zqc", 1, -1, MEM_TYPE_ARENA_2), b);
    ASSERT_EQ(b->lod_count, 2);
    character_set_skeleton(b, "chain");
    character_instance* ci = character_instance_alloc(b);
    ASSERT_NE(ci, nullptr);
    struct pick {
        int32_t forced;
        float distance;
        bool high;
        int32_t slot;   // -1 nothing
    } cases[] = {{-1, 5, false, 0}, {-1, 50, false, 1}, {-1, 5000, false, 0}, {-2, 5, false, 1},
                 {1, 5, false, 1},  {2, 5, false, -1},  {1, 5, true, 0},      {-1, 50, true, 0}};
    for (const pick& c : cases) {
        High_lod = c.high;
        params.lod_index = c.forced;
        mesh_queue_begin();
        vector3 at{0, 0, c.distance};
        mesh_queue_entry* e = character_instance_queue_render(ci, &at, &identity, &params);
        EXPECT_EQ(e == nullptr ? -1 : static_cast<int32_t>(e->slot - b->lods), c.slot)
            << c.forced << " " << c.distance << " " << c.high;
        mesh_queue_draw();
    }
    High_lod = false;
}

}  // namespace
