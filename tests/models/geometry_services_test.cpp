// Keyframe tracks, polygon clipping and mesh collision.
#include "tests/models/models_fixture.h"

#include "models/keyframe.h"
#include "models/mesh_collide.h"
#include "world/poly_clip.h"
#include "objects/object.h"
#include "world/collide.h"

#include <cmath>
#include <limits>

namespace {

keyframe_position_key pkey(int32_t t, vector3 p, vector3 in = {}, vector3 out = {}) { return {t, p, in, out}; }

TEST(KeyTrack, Positions)
{
    keyframe_track empty{};
    vector3 p{9, 9, 9};
    keyframe_eval_position(&empty, &p, 5);
    EXPECT_EQ(p.x, 0.0f);

    keyframe_position_key one[] = {pkey(100, {1, 2, 3})};
    keyframe_track t1{1, 0, one, nullptr};
    for (int32_t t : {0, 100, 500}) {
        keyframe_eval_position(&t1, &p, t);
        EXPECT_EQ(p.y, 2.0f);
    }

    keyframe_position_key same[] = {pkey(0, {1, 1, 1}, {5, 5, 5}, {7, 7, 7}), pkey(10, {4, 4, 4}),
                                    pkey(20, {4, 4, 4}, {9, 9, 9}, {9, 9, 9})};
    keyframe_track ts{3, 0, same, nullptr};
    keyframe_eval_position(&ts, &p, 15);
    EXPECT_EQ(p.x, 4.0f);

    keyframe_position_key two[] = {pkey(0, {0, 0, 0}, {}, {50, 50, 50}), pkey(100, {10, 20, 0})};
    keyframe_track t2{2, 0, two, nullptr};
    keyframe_eval_position(&t2, &p, 25);  // linear, tangents ignored
    EXPECT_FLOAT_EQ(p.x, 2.5f);
    EXPECT_FLOAT_EQ(p.y, 5.0f);
    keyframe_eval_position(&t2, &p, -5);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    keyframe_eval_position(&t2, &p, 200);
    EXPECT_FLOAT_EQ(p.y, 20.0f);

    // Bezier at u = 0.5: (P0 + 3 Out0 + 3 In1 + P1) / 8.
    keyframe_position_key bez[] = {pkey(0, {0, 0, 0}, {}, {2, 0, 0}), pkey(100, {8, 8, 0}, {4, 8, 0}),
                                   pkey(200, {0, 0, 0})};
    keyframe_track tb{3, 0, bez, nullptr};
    keyframe_eval_position(&tb, &p, 50);
    EXPECT_FLOAT_EQ(p.x, (0 + 3 * 2 + 3 * 4 + 8) / 8.0f);
    EXPECT_FLOAT_EQ(p.y, (0 + 0 + 3 * 8 + 8) / 8.0f);
    keyframe_init_tangents(&tb);
    EXPECT_EQ(bez[0].tangent_out.x, 0.0f);
    EXPECT_EQ(bez[1].tangent_in.y, 8.0f);
}

TEST(KeyTrack, EaseAndRotations)
{
    EXPECT_FLOAT_EQ(keyframe_ease(0.3f, 0, 0), 0.3f);
    EXPECT_FLOAT_EQ(keyframe_ease(1.0f, 0.5f, 0.5f), 1.0f);
    for (float u : {0.1f, 0.25f, 0.5f, 0.7f, 0.95f})
        EXPECT_FLOAT_EQ(keyframe_ease(u, 0.8f, 0.8f), keyframe_ease(u, 0.5f, 0.5f)) << u;
    EXPECT_FLOAT_EQ(keyframe_ease(0.5f, 0.5f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(keyframe_ease(0.25f, 0.5f, 0.5f), 0.125f);  // h u^2 / a with h = 1

    matrix3 m;
    keyframe_track none{};
    keyframe_eval_rotation(&none, &m, 0);
    EXPECT_EQ(m.forward.z, 1.0f);  // the identity itself

    keyframe_rotation_key id[] = {{0, {0, 0, 0, 16383}, 0, 0}};
    keyframe_track t1{0, 1, nullptr, id};
    keyframe_eval_rotation(&t1, &m, 50);
    EXPECT_NEAR(m.forward.x, 0.0f, 1e-6f);
    EXPECT_NEAR(m.forward.z, -1.0f, 1e-6f);
    EXPECT_NEAR(m.right.x, 1.0f, 1e-6f);

    // A quarter turn about y with no ease interpolates uniformly: half way is an eighth turn.
    int16_t s = static_cast<int16_t>(std::lround(std::sin(3.14159265 / 4) * 16383));
    int16_t c = static_cast<int16_t>(std::lround(std::cos(3.14159265 / 4) * 16383));
    keyframe_rotation_key turn[] = {{0, {0, 0, 0, 16383}, 0, 0}, {100, {0, s, 0, c}, 0, 0}};
    keyframe_track t2{0, 2, nullptr, turn};
    keyframe_eval_rotation(&t2, &m, 50);
    matrix3 half;
    quat q{0, std::sin(3.14159265f / 8), 0, std::cos(3.14159265f / 8)};
    quat_to_matrix(&q, &half);
    EXPECT_NEAR(m.right.x, half.right.x, 1e-3f);
    EXPECT_NEAR(m.forward.x, -half.forward.x, 1e-3f);
    // With eases the segment starts slower.
    turn[0].ease_out = 127;
    keyframe_eval_rotation(&t2, &m, 25);
    matrix3 uniform;
    turn[0].ease_out = 0;
    keyframe_eval_rotation(&t2, &uniform, 25);
    EXPECT_GT(m.right.x, uniform.right.x);
}

plane y_plane(float d) { return {{0, 1, 0}, d}; }  // in front where y > -d

TEST(PolyClip, OnePlane)
{
    vector3 out[8];
    vector3 above[] = {{0, 1, 0}, {1, 1, 0}, {0, 2, 0}};
    plane p = y_plane(0);
    EXPECT_EQ(poly_clip_plane(3, above, out, &p), 0);
    vector3 below[] = {{0, -1, 0}, {1, -1, 0}, {0, -2, 0}};
    ASSERT_EQ(poly_clip_plane(3, below, out, &p), 3);
    EXPECT_EQ(out[2].y, -2.0f);

    // Two vertices on the plane: kept, no crossing between them; the edge to the front vertex
    // adds a crossing that coincides with the on-plane vertex.
    vector3 on[] = {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}};
    EXPECT_EQ(poly_clip_plane(3, on, out, &p), 3);
    vector3 touching[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    ASSERT_EQ(poly_clip_plane(3, touching, out, &p), 4);
    EXPECT_EQ(out[2].x, 1.0f);  // coincides with the second vertex
    EXPECT_EQ(out[2].y, 0.0f);
    EXPECT_EQ(out[3].x, 0.0f);  // and with the first
    EXPECT_EQ(out[3].y, 0.0f);

    // A square cut through the middle.
    vector3 square[] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    ASSERT_EQ(poly_clip_plane(4, square, out, &p), 4);
    EXPECT_NEAR(out[2].y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(out[2].x, 1.0f);
    // The output capacity bounds what is written.
    EXPECT_EQ(poly_clip_plane(4, square, out, &p, 3), 0);
}

// A regular polygon of n vertices about the origin in the xy plane.
std::vector<vector3> ngon(int n)
{
    std::vector<vector3> v;
    for (int i = 0; i < n; ++i) {
        float a = 2 * 3.14159265f * i / n;
        v.push_back({std::cos(a), std::sin(a), 0});
    }
    return v;
}

TEST(PolyClip, PlaneLists)
{
    vector3 out[POLY_CLIP_MAX_VERTICES];
    plane cut[] = {y_plane(-0.5f), {{1, 0, 0}, -0.5f}};  // keeps y < 0.5 and x < 0.5
    std::vector<vector3> v31 = ngon(31), v32 = ngon(32);
    int32_t n = poly_clip_planes(31, v31.data(), out, cut, 1);
    EXPECT_GT(n, 3);
    EXPECT_LE(n, 32);
    EXPECT_EQ(poly_clip_planes(32, v32.data(), out, cut, 1), 0);
    EXPECT_EQ(poly_clip_planes(31, v31.data(), out, cut, 0), 31);

    // Planes that only shave a vertex each grow the polygon: 31 + 1 + 1 would pass 32.
    float a8 = 2 * 3.14159265f * 8 / 31;
    plane shave[] = {{{1, 0, 0}, -0.999f}, {{std::cos(a8), std::sin(a8), 0}, -0.999f}};
    EXPECT_EQ(poly_clip_plane(31, v31.data(), out, &shave[0]), 32);
    EXPECT_EQ(poly_clip_planes(31, v31.data(), out, shave, 2), 0);
    // Everything cut away: fewer than 3 left.
    plane all = y_plane(5);
    EXPECT_EQ(poly_clip_planes(3, v31.data(), out, &all, 1), 0);
}

struct MeshCollide : mesh_fixture {
    k3d_mesh mesh{};

    void SetUp() override
    {
        mesh_fixture::SetUp();
        // Submesh 0 spans x -1..1 (last LOD), submesh 1 sits further along +x at 4..6.
        kit_mesh m;
        m.lods_per_submesh = 2;
        m.switch_distances = {{10, 1e9f}, {10, 1e9f}};
        for (float cx : {0.0f, 5.0f})
            for (int l = 0; l < 2; ++l) {
                kit_mesh_lod lod;
                lod.name = "l";
                lod.textures = {"t.tga"};
                lod.batches = {kit_quad_batch(0)};
                kit_mesh_fit_bounds(&lod);
                lod.bbox_min = {cx - (l ? 1.0f : 3.0f), -1, -1};
                lod.bbox_max = {cx + (l ? 1.0f : 3.0f), 1, 1};
                m.lods.push_back(lod);
            }
        std::vector<uint8_t> bytes = kit_mesh_bytes(m);
        ASSERT_TRUE(k3d_parse("boxes", &mesh, nullptr, MEM_TYPE_ARENA_2, bytes.data(), static_cast<int32_t>(bytes.size())));
    }

    collide_query ray(vector3 start, vector3 move, float radius = 0.0f)
    {
        collide_query q{};
        q.frame_origin = {0, 0, 0};
        matrix_identity(&q.frame_orientation);
        q.start = start;
        q.movement = move;
        q.radius = radius;
        return q;
    }
};

TEST_F(MeshCollide, NearestSubmeshWinsAndFirstHitStops)
{
    // From the far side: submesh 1 (x = 6) comes first along the ray, submesh 0 later.
    collide_query q = ray({10, 0, 0}, {-20, 0, 0});
    collide_hit hit{};
    hit.mesh_value = 7;
    ASSERT_TRUE(k3d_collide(&mesh, &q, &hit, true, -1));
    EXPECT_FLOAT_EQ(hit.fraction, 0.2f);
    EXPECT_FLOAT_EQ(hit.hit_point.x, 6.0f);
    EXPECT_FLOAT_EQ(hit.normal.x, 1.0f);
    EXPECT_EQ(hit.mesh_value, 0);
    EXPECT_TRUE(q.flags & (MESH_COLLIDE_MESH | MESH_COLLIDE_IN_FRAME));

    // From the near side the first submesh is nearer; flag 1 stops there too.
    q = ray({-10, 0, 0}, {20, 0, 0});
    q.flags = MESH_COLLIDE_FIRST_HIT;
    ASSERT_TRUE(k3d_collide(&mesh, &q, &hit, true, -1));
    EXPECT_FLOAT_EQ(hit.fraction, 9.0f / 20);
    // Flag 1 from the far side ends at submesh 0, which is the farther one.
    q = ray({10, 0, 0}, {-20, 0, 0});
    q.flags = MESH_COLLIDE_FIRST_HIT;
    ASSERT_TRUE(k3d_collide(&mesh, &q, &hit, true, -1));
    EXPECT_FLOAT_EQ(hit.fraction, 9.0f / 20);

    // One submesh at a time, and one outside the mesh.
    q = ray({10, 0, 0}, {-20, 0, 0});
    ASSERT_TRUE(k3d_collide(&mesh, &q, &hit, true, 1));
    EXPECT_FLOAT_EQ(hit.fraction, 0.2f);
    EXPECT_FALSE(k3d_collide(&mesh, &q, &hit, true, 2));
    q = ray({10, 5, 0}, {-20, 0, 0});
    EXPECT_FALSE(k3d_collide(&mesh, &q, &hit, true, -1));
    EXPECT_FLOAT_EQ(hit.fraction, 1.0f);
}

TEST_F(MeshCollide, RadiusGrowsTheBoxAndFramesMoveTheMesh)
{
    collide_query q = ray({-10, 0, 0}, {20, 0, 0}, 1.0f);
    collide_hit hit{};
    ASSERT_TRUE(k3d_collide(&mesh, &q, &hit, true, 0));
    EXPECT_FLOAT_EQ(hit.fraction, 8.0f / 20);  // one unit earlier than the ray's 9/20
    EXPECT_FLOAT_EQ(hit.hit_point.x, -1.0f);   // the sphere's touching point on the box

    // The mesh turned a quarter about y and moved: the query comes into its frame.
    q = ray({100, 0, 10}, {0, 0, -20});
    q.frame_origin = {100, 0, 0};
    q.frame_orientation = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    ASSERT_TRUE(k3d_collide(&mesh, &q, &hit, true, 0));
    EXPECT_FLOAT_EQ(hit.fraction, 9.0f / 20);

    // Characters report no hit, whatever the query.
    collide_hit none{};
    none.fraction = 0.3f;
    none.mesh_value = 4;
    q = ray({0, 0, 0}, {1, 0, 0});
    EXPECT_FALSE(character_instance_collide(nullptr, &q, &none, true));
    EXPECT_EQ(none.fraction, 1.0f);
    EXPECT_EQ(none.mesh_value, 0);
}

} // namespace
