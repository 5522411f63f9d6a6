// The kit's mesh and animation text forms, read back by the game's own readers, their error
// reports, the -info describers and the zqkit commands.
#include "tests/core/fs_fixture.h"
#include "tests/models/models_fixture.h"

#include "models/animation.h"

#include <cmath>
#include <cstdlib>

namespace {

// Compiles short texts into mesh and animation bytes in memory, then hands those bytes to the
// loading code, so a disagreement between writer and reader shows up as a wrong field. The
// humanoid text below serves twice: one test parses its bytes directly, and the last test writes
// it to disk and runs the command-line tool on it. The error tests stop at the compiler and match
// fragments of its messages. The sampling test has to start the heaps and the animation module
// itself before it can attach a buffer.
const char* const Humanoid = R"(# a small humanoid
kind character
lods 1 inf
bone pelvis - 0 1 0
bone spine pelvis 0 1.3 0
bone head spine 0 1.7 0
bone arm_r spine -0.3 1.4 0
bone leg_r pelvis -0.15 0.5 0
tag primary_weapon_1 arm_r -0.3 0.9 0.1
sphere chest - 0 1.3 0 0.3
part box torso.tga spine 0 1.3 0 0.2 0.3 0.12
part sphere head.tga head 0 1.75 0 0.13 8
part cylinder limbs.tga arm_r -0.3 1.2 0 0.05 0.6 6
part cylinder limbs.tga leg_r -0.15 0.5 0 0.07 0.9 6
)";

struct KitMeshText : mesh_fixture {};

TEST_F(KitMeshText, AHumanoidReadsBackWithEveryPartOnItsBone)
{
    kit_mesh m;
    std::string error;
    ASSERT_TRUE(kit_mesh_compile(Humanoid, &m, &error)) << error;
    std::vector<uint8_t> bytes = kit_mesh_bytes(m);
    // The parse fills this character along with the mesh, so both bone counts are checked below.
    base_character base{};
    std::snprintf(base.name, sizeof base.name, "humanoid");
    k3d_mesh mesh{};
    ASSERT_TRUE(k3d_parse("humanoid", &mesh, &base, MEM_TYPE_ARENA_2, bytes.data(), static_cast<int32_t>(bytes.size())))
        << Console_text;
    ASSERT_EQ(mesh.bone_count, 5);
    EXPECT_EQ(base.bone_count, 5);
    // Bones are numbered in the order of the text: pelvis 0, spine 1, head 2, arm_r 3, leg_r 4.
    // Moving a bone line in the text shifts the indices used from here on.
    EXPECT_EQ(mesh.bones[4].parent, 0);
    EXPECT_STREQ(mesh.bones[3].name, "arm_r");
    // The rest transform takes a model-space point into the bone's frame.
    EXPECT_FLOAT_EQ(mesh.bones[2].rest.origin.y, -1.7f);
    EXPECT_EQ(mesh.tags[0].bone, 3);
    // The sphere line has "-" where a bone name would stand, which is stored as -1.
    EXPECT_EQ(mesh.spheres[0].bone, -1);

    const k3d_geometry* g = mesh.lods[0].geometry;
    ASSERT_EQ(g->batch_count, 4);
    // Four parts give four batches but only three textures, because the arm and the leg share
    // limbs.tga.
    EXPECT_EQ(g->texture_count, 3);
    EXPECT_FLOAT_EQ(g->sphere_centre.y, 0.0f);
    // The head sphere is centred at 1.75 with radius 0.13, so its top lies near 1.88; the limit of
    // 1.85 leaves some slack.
    EXPECT_GT(g->bbox_max.y, 1.85f);
    // Each batch's vertices hang wholly on its part's bone.
    const int32_t bones[] = {1, 2, 3, 4};
    for (int32_t b = 0; b < g->batch_count; ++b) {
        const k3d_batch& batch = g->batches[b];
        for (int32_t t = 0; t < batch.triangle_count; ++t)
            for (int c = 0; c < 3; ++c) {
                // Weights are reached through the triangles' corner indices, so a vertex that no
                // triangle uses is not checked here.
                const k3d_vertex_weights& w = g->weights[batch.triangles[t].index[c]];
                ASSERT_EQ(w.bone[0], bones[b]);
                ASSERT_FLOAT_EQ(w.weight[0], 1.0f);
            }
    }
}

TEST_F(KitMeshText, LowerLodsHaveFewerTriangles)
{
    kit_mesh m;
    std::string error;
    ASSERT_TRUE(kit_mesh_compile("lods 3 10 20 inf\nsubmesh drum\npart cylinder d.tga - 0 0 0 1 2 32\n"
                                 "submesh lid\npart sphere l.tga - 0 1 0 0.5\n",
                                 &m, &error))
        << error;
    std::vector<uint8_t> bytes = kit_mesh_bytes(m);
    k3d_mesh mesh{};
    ASSERT_TRUE(k3d_parse("drum", &mesh, nullptr, MEM_TYPE_ARENA_2, bytes.data(), static_cast<int32_t>(bytes.size())));
    ASSERT_EQ(mesh.submesh_count, 2);
    // The LOD array is flat, submesh after submesh: with three levels each, entries 0 to 2 belong
    // to the drum and entry 3 is the lid's first.
    EXPECT_STREQ(mesh.lods[3].name, "lid_lod0");
    // The word "inf" must arrive as a real infinity, and the single lods line applies to both
    // submeshes, so the lid has the 20 as well.
    EXPECT_TRUE(std::isinf(mesh.submeshes[0].switch_distance[2]));
    EXPECT_FLOAT_EQ(mesh.submeshes[1].switch_distance[1], 20.0f);
    // Levels 0 and 1, then 1 and 2, are compared strictly, so two levels of equal size would fail.
    // The lid's part line omits the last number, which the drum gives as 32, and still has to
    // shrink.
    for (int s = 0; s < 2; ++s)
        for (int l = 0; l + 1 < 3; ++l)
            EXPECT_GT(mesh.submeshes[s].lods[l]->geometry->vertex_count,
                      mesh.submeshes[s].lods[l + 1]->geometry->vertex_count);
}

TEST(KitMeshTextErrors, NameTheLine)
{
    // Line numbers count from 1. For the bad shape, the missing parts and the missing bone, the
    // fragment holds no line number, so none is checked there.
    struct error_case {
        const char* text;
        const char* message;
    } cases[] = {
        {"kind static\nwobble 1\n", "line 2: unknown statement wobble"},
        {"kind character\nbone arm spine 0 0 0\n", "line 2: bone NAME PARENT"},
        {"lods 4 1 2 3 4\n", "line 1: lods takes a count of 1 to 3"},
        {"part cone a.tga - 0 0 0 1 1 1\n", "part shapes are box, cylinder and sphere"},
        {"kind static\n", "has no parts"},
        {"kind character\npart box a.tga - 0 0 0 1 1 1\n", "a character needs at least one bone"},
    };
    // The mesh and the error string are new for each case, so a message left by an earlier one
    // cannot satisfy a later one.
    for (const error_case& c : cases) {
        kit_mesh m;
        std::string error;
        EXPECT_FALSE(kit_mesh_compile(c.text, &m, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    kit_anim a;
    std::string error;
    // With one bone declared only index 0 exists, so bone 3 is refused.
    EXPECT_FALSE(kit_anim_compile("bones 1\nrot 3 0 0 0 0 1\n", &a, &error));
    EXPECT_NE(error.find("line 2: rot BONE TICK"), std::string::npos) << error;
    // One morph index needs three bytes per key; after the tick 0 this key supplies just 1 and 2.
    EXPECT_FALSE(kit_anim_compile("bones 1\nmorph_index 4\nmorph_key 0 1 2\n", &a, &error));
    EXPECT_NE(error.find("three bytes per morph index"), std::string::npos) << error;
}

// Builds on the plain file fixture rather than the mesh one, so a test that samples an animation
// does its own module set-up.
struct KitAnimText : fs_fixture {
    console_capture console;
};

TEST_F(KitAnimText, TurnsWeightsRampsAndMorphsSampleBack)
{
    kit_anim a;
    std::string error;
    ASSERT_TRUE(kit_anim_compile("bones 2\nticks 0 4800\nramp 480 0\nweight 1 10\nturn 1 y 90 4\n"
                                 "pos 0 0 0 0 0\npos 0 4800 0 2 0\n"
                                 "morph_index 12\nmorph_bounds 0 0 0 1 1 1\nmorph_key 0 0 0 0\nmorph_key 4800 255 255 255\n",
                                 &a, &error))
        << error;
    std::vector<uint8_t> bytes = kit_anim_bytes(a);
    std::string text;
    ASSERT_TRUE(kit_anim_describe(bytes, &text));
    EXPECT_NE(text.find("bone tracks: 2\n"), std::string::npos) << text;
    // A turn in 4 steps writes 5 rotation keys, since both the start and the end get one.
    EXPECT_NE(text.find("bone 1: weight 10 rotations 5 translations 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ramp in: 480\n"), std::string::npos) << text;

    mem_heaps_init();
    // The skeleton table is empty: the animation is registered by name and gets its data from
    // memory, with no skeleton naming it.
    add_loose("skeleton.tbl", {});
    anim_init();
    animation* anim = anim_register("turn.mvf");
    // Registered with an extension and attached without one, the name must still lead to the same
    // animation.
    ASSERT_EQ(anim_attach_buffer("turn", bytes.data(), static_cast<int32_t>(bytes.size()), 1), anim);
    quat q{};
    anim_sample_rotation(anim, &q, 1, 2400);  // half of a quarter turn about y
    EXPECT_NEAR(q.y, std::sin(3.14159265f / 8), 1e-3f);
    vector3 v{};
    anim_sample_translation(anim, &v, 0, 1200);
    // Tick 1200 is a quarter of the way from 0 to 4800, and a quarter of the 2 units in y is 0.5.
    EXPECT_FLOAT_EQ(v.y, 0.5f);
    // The ramp in lasts 480 ticks, so at tick 240 half of the weight 10 applies.
    EXPECT_FLOAT_EQ(anim_bone_weight(anim, 1, 240), 5.0f);
    // The sampler is passed no capacity, so these arrays must hold as many entries as the
    // animation has morph indices, here one.
    vector3 p[1];
    uint16_t idx[1];
    ASSERT_EQ(anim_sample_morph(anim, p, idx, 2400), 1);
    EXPECT_EQ(idx[0], 12);
    // Halfway between the bytes 0 and 255, scaled to bounds of 0 to 1, gives about 0.5.
    EXPECT_NEAR(p[0].x, 0.5f, 1e-5f);
}

TEST_F(KitAnimText, TheCommandsWriteAndDescribeFiles)
{
    write_text("humanoid.txt", Humanoid);
    write_text("wave.txt", "bones 5\nturn 3 z 45 3\n");
    std::string kit = std::string("\"") + ZQKIT_BINARY + "\" ";
    // This opens a quote that is closed after the file name in each command, so a folder with
    // spaces stays a single argument.
    std::string q = "\"" + folder;
    ASSERT_EQ(std::system((kit + "mesh " + q + "humanoid.txt\" " + q + "humanoid.zqc\"").c_str()), 0);
    ASSERT_EQ(std::system((kit + "anim " + q + "wave.txt\" " + q + "wave.zqa\"").c_str()), 0);
    // The describers print to standard output, which the shell redirects into a file for the
    // checks below.
    ASSERT_EQ(std::system((kit + "mesh-info " + q + "humanoid.zqc\" > " + q + "mesh.txt\"").c_str()), 0);
    ASSERT_EQ(std::system((kit + "anim-info " + q + "wave.zqa\" > " + q + "anim.txt\"").c_str()), 0);
    std::vector<uint8_t> mesh_info, anim_info;
    ASSERT_TRUE(kit_read_file(path("mesh.txt"), &mesh_info));
    ASSERT_TRUE(kit_read_file(path("anim.txt"), &anim_info));
    std::string mesh_text(mesh_info.begin(), mesh_info.end()), anim_text(anim_info.begin(), anim_info.end());
    for (const char* line : {"magic: 0x87128712\n", "has bones: 1\n", "bones: 5\n", "bone: leg_r parent 0\n",
                             "tag: primary_weapon_1 bone 3\n", "submeshes: 1\n"})
        EXPECT_NE(mesh_text.find(line), std::string::npos) << mesh_text;
    // Three steps give four rotation keys, and the weight is 1 although the text has no weight
    // line.
    EXPECT_NE(anim_text.find("bone 3: weight 1 rotations 4 translations 0\n"), std::string::npos) << anim_text;

    // A cut file is described as far as it goes and fails.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kit_read_file(path("humanoid.zqc"), &bytes));
    bytes.resize(bytes.size() - 10);
    std::string text;
    EXPECT_FALSE(kit_mesh_describe(bytes, &text));
    // An unknown statement must reach the shell as a non-zero exit status; the error output is
    // discarded to keep the test log quiet.
    write("bad.txt", {'w', 'o', 'b', 'b', 'l', 'e', '\n'});
    EXPECT_NE(std::system((kit + "mesh " + q + "bad.txt\" " + q + "bad.zqm\" 2> /dev/null").c_str()), 0);
}

} // namespace
