// The mesh reader: kit round trips of static and character files, batch reordering, the
// buffers it builds, the environment-map override, and refusal of malformed files.
#include "tests/models/models_fixture.h"

#include "graphics/bitmap.h"
#include "graphics/gr_envmap.h"
#include "core/stream_reader.h"

#include <cctype>
#include <cstring>
#include <functional>

namespace {

// Builds mesh files in memory from kit descriptions, feeds the bytes to the parser and compares
// the resulting mesh with the description. A test alters a kit mesh, serialises it with
// kit_mesh_bytes and hands it to parse, which fills the shared mesh member. Buffer contents are
// then read back through indices and vertices, using the handles stored in the geometry. Refusal
// tests take the same path with a spoiled or shortened file, and the last test calls the header
// reader directly. Since parse clears mesh first, pointers and counts taken from it describe the
// latest call.
struct MeshFile : mesh_fixture {
    k3d_mesh mesh{};

    bool parse(const std::vector<uint8_t>& bytes, base_character* base = nullptr, int32_t arena = MEM_TYPE_ARENA_2)
    {
        mesh = k3d_mesh{};
        return k3d_parse("fixture", &mesh, base, arena, bytes.data(), static_cast<int32_t>(bytes.size()));
    }

    // Copies count 16-bit indices out of the locked buffer, so the result stays usable after the
    // unlock. The count is not checked against the buffer's size; callers pass three per triangle,
    // such as 12 for two quads.
    std::vector<uint16_t> indices(int32_t handle, int32_t count)
    {
        uint8_t* p = nullptr;
        gr_d3d_ib_lock(handle, 0, 0, &p, 0);
        std::vector<uint16_t> out(static_cast<size_t>(count));
        std::memcpy(out.data(), p, out.size() * 2);
        gr_d3d_ib_unlock(handle);
        return out;
    }

    // Reads eight floats (32 bytes) per vertex, so component c of vertex v is element v * 8 + c.
    // The tests rely on the position starting at component 0 and the texture coordinates being
    // components 6 and 7.
    std::vector<float> vertices(int32_t handle, int32_t count)
    {
        uint8_t* p = nullptr;
        gr_d3d_vb_lock(handle, 0, 0, &p, 0);
        std::vector<float> out(static_cast<size_t>(count) * 8);
        std::memcpy(out.data(), p, out.size() * 4);
        gr_d3d_vb_unlock(handle);
        return out;
    }
};

TEST_F(MeshFile, StaticRoundTripKeepsOrderNamesCutToTheirFieldsAndBounds)
{
    // The three names are made longer than their fields. The sphere name keeps 23 of 30 characters
    // and the tag name 63 of 76, while the LOD name keeps a full 64 of 80, so its terminator must
    // lie beyond the 64th character.
    kit_mesh m = kit_two_by_two();
    m.spheres[0].name = std::string(30, 's');
    m.tags[0].name = "muzzle" + std::string(70, 'x');
    m.lods[3].name = std::string(80, 'L');
    ASSERT_TRUE(parse(kit_mesh_bytes(m)));

    EXPECT_STREQ(mesh.name, "fixture.zqm");
    EXPECT_EQ(mesh.sphere_count, 2);
    EXPECT_EQ(mesh.tag_count, 2);
    EXPECT_EQ(mesh.bone_count, 0);
    EXPECT_EQ(mesh.bones, nullptr);
    EXPECT_EQ(mesh.submesh_count, 2);
    EXPECT_EQ(mesh.lod_count, 4);
    EXPECT_EQ(std::string(mesh.spheres[0].name), std::string(23, 's'));
    EXPECT_EQ(std::strlen(mesh.tags[0].name), 63u);
    EXPECT_EQ(std::string(mesh.lods[3].name), std::string(64, 'L'));
    EXPECT_STREQ(mesh.lods[1].name, "sub0_lod1");
    EXPECT_STREQ(mesh.lods[2].name, "sub1_lod0");
    EXPECT_STREQ(mesh.lods[0].second_name, "second");
    EXPECT_FLOAT_EQ(mesh.tags[0].orientation.z, 0.70710678f);
    EXPECT_FLOAT_EQ(mesh.tags[0].position.z, 3.0f);
    EXPECT_FLOAT_EQ(mesh.spheres[1].radius, 0.5f);

    // Submesh s, level l is LOD record s * 2 + l; the switch distances stay per submesh.
    EXPECT_EQ(mesh.submeshes[1].lods[0], &mesh.lods[2]);
    EXPECT_EQ(mesh.submeshes[1].lods[1], &mesh.lods[3]);
    EXPECT_FLOAT_EQ(mesh.submeshes[0].switch_distance[0], 10.0f);
    EXPECT_FLOAT_EQ(mesh.submeshes[1].switch_distance[0], 20.0f);

    // Record 3 is submesh 1, level 1. The kit puts its quad at height s + l = 2 and gives it
    // texture t1.tga, which is where the expected name and bounds come from.
    const k3d_geometry* g = mesh.lods[3].geometry;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(bitmap_name(g->textures[0]), "t1.tga");
    EXPECT_EQ(g->vertex_count, 4);
    EXPECT_FLOAT_EQ(g->bbox_min.y, 2.0f);
    EXPECT_FLOAT_EQ(g->bbox_max.x, 1.0f);
    // The corner (1, 2, 1) lies sqrt(1 + 4 + 1) from the origin, which gives the expected radius.
    EXPECT_NEAR(g->sphere_radius, std::sqrt(6.0f), 1e-5f);
    // The static temporaries went once the buffers were built.
    EXPECT_EQ(g->batches[0].positions, nullptr);
    EXPECT_EQ(g->batches[0].triangles, nullptr);
    EXPECT_GE(g->vertex_buffer, 0);
}

// Static batches number their vertices from 0 in the file, and the shared buffer needs them
// shifted by the batch's first vertex. With four vertices in batch 0, corner 0 of batch 1 becomes
// index 4. A vertex that no triangle names still takes a place in the buffer.
TEST_F(MeshFile, StaticBuffersIndexFromTheBatchAndTakeTheLastCornersUv)
{
    kit_mesh m = kit_two_by_two();
    m.lods_per_submesh = 1;
    m.lods.resize(1);
    kit_mesh_batch second = kit_quad_batch(5.0f);
    second.positions.push_back({9, 9, 9});  // named by no corner
    // Positions and normals are parallel arrays, so the extra vertex needs an entry in both.
    second.normals.push_back({0, 1, 0});
    m.lods[0].batches.push_back(second);
    ASSERT_TRUE(parse(kit_mesh_bytes(m)));
    const k3d_geometry* g = mesh.lods[0].geometry;
    ASSERT_EQ(g->batch_count, 2);
    EXPECT_EQ(g->batches[1].first_vertex, 4);
    EXPECT_EQ(g->batches[1].first_index, 6);
    EXPECT_EQ(g->batches[1].last_vertex, 8);
    EXPECT_EQ(indices(g->index_buffer, 12), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    std::vector<float> v = vertices(g->vertex_buffer, 9);
    // Vertex 2 is named by corner 2 of triangle 0 (1, 1) and corner 1 of triangle 1 (1, 1);
    // vertex 0 last by triangle 1's first corner (0, 0).
    EXPECT_FLOAT_EQ(v[2 * 8 + 6], 1.0f);
    EXPECT_FLOAT_EQ(v[2 * 8 + 7], 1.0f);
    EXPECT_FLOAT_EQ(v[3 * 8 + 6], 0.0f);
    EXPECT_FLOAT_EQ(v[3 * 8 + 7], 1.0f);
    // Buffer vertex 5 is vertex 1 of the second batch, whose quad lies at height 5.
    EXPECT_FLOAT_EQ(v[5 * 8 + 1], 5.0f);
    // No corner gives vertex 8 a texture coordinate, so its u is expected to be -1, while its
    // position is still copied.
    EXPECT_FLOAT_EQ(v[8 * 8 + 6], -1.0f);
    EXPECT_FLOAT_EQ(v[8 * 8 + 0], 9.0f);
}

// Character batches share one vertex array, so their indices go into the buffer unshifted, unlike
// those of static batches. With base.lod_count at 0, the parsed bones are also handed to the base
// character.
TEST_F(MeshFile, CharacterRoundTripTakesBonesWeightsMorphsAndUv)
{
    base_character base{};
    std::snprintf(base.name, sizeof base.name, "fixture");
    ASSERT_TRUE(parse(kit_mesh_bytes(kit_small_character()), &base));
    EXPECT_STREQ(mesh.name, "fixture.zqc");
    ASSERT_EQ(mesh.bone_count, 3);
    EXPECT_EQ(base.bone_count, 3);
    EXPECT_EQ(base.bones, mesh.bones);
    EXPECT_STREQ(mesh.bones[2].name, "head");
    EXPECT_EQ(mesh.bones[2].parent, 1);
    // Stored column by column: m00 m10 m20 = 1 2 3 fill the first column.
    const matrix43& r = mesh.bones[1].rest;
    EXPECT_FLOAT_EQ(r.rot.right.x, 1.0f);
    EXPECT_FLOAT_EQ(r.rot.right.y, 2.0f);
    EXPECT_FLOAT_EQ(r.rot.up.x, 4.0f);
    EXPECT_FLOAT_EQ(r.rot.forward.z, 9.0f);
    EXPECT_FLOAT_EQ(r.origin.y, 11.0f);
    EXPECT_EQ(mesh.tags[0].bone, 1);

    const k3d_geometry* g = mesh.lods[0].geometry;
    ASSERT_EQ(g->vertex_count, 6);
    EXPECT_EQ(g->morph_flag, 1);
    // The kit gives vertex i the morph index i * 10, and bones i % 3 and (i + 1) % 3. Vertex 5
    // therefore has 50, and vertex 4 has bones 1 and 2.
    EXPECT_EQ(g->morph_indices[5], 50);
    EXPECT_EQ(g->weights[4].bone[0], 1);
    EXPECT_EQ(g->weights[4].bone[1], 2);
    EXPECT_FLOAT_EQ(g->weights[4].weight[1], 0.25f);
    // Vertex 3 is named last by the second triangle of batch 1.
    EXPECT_FLOAT_EQ(g->uv[3 * 2], 0.5f);
    EXPECT_FLOAT_EQ(g->uv[3 * 2 + 1], 0.0f);
    EXPECT_FLOAT_EQ(g->uv[1 * 2], 0.2f);
    EXPECT_EQ(g->batches[1].first_index, 3);
    // The range spans the lowest and highest index used by both triangles of the batch, {3, 4, 5}
    // and {2, 3, 5}. It starts at 2, inside the vertices that batch 0 also uses.
    EXPECT_EQ(g->batches[1].first_vertex, 2);
    EXPECT_EQ(g->batches[1].last_vertex, 5);
    EXPECT_EQ(indices(g->index_buffer, 9), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 2, 3, 5}));
    EXPECT_FALSE(base.flags & BASE_CHARACTER_ENVIRONMENT_MAPPED);

    // A later LOD file keeps its bones to itself.
    base.lod_count = 1;
    // The second parse replaces mesh, so the first bone array has to be remembered here to show
    // that base still points to it.
    k3d_bone* first = base.bones;
    ASSERT_TRUE(parse(kit_mesh_bytes(kit_small_character()), &base));
    EXPECT_EQ(base.bones, first);
}

TEST_F(MeshFile, EnvironmentEntryOverridesEveryBatchAndGivesChromeToBareMaterials)
{
    add_loose("environment_mapping.tbl", [] {
        std::string t = "$Mesh_Name \"shiny\" $Reflection_Amount 0.6\r\n";
        return std::vector<uint8_t>(t.begin(), t.end());
    }());
    // The table has to be loaded before the parse, which looks up the override while it reads the
    // mesh.
    gr_envmap_load_table();
    kit_mesh m = kit_small_character();
    m.lods[0].batches[0].reflection = 0.1f;
    m.lods[0].materials = {kit_mesh_material{false, ""}, kit_mesh_material{true, "own.tga"}};
    base_character base{};
    // The parse name stays "fixture", so it is the base character's name that matches the table
    // entry.
    std::snprintf(base.name, sizeof base.name, "shiny");
    ASSERT_TRUE(parse(kit_mesh_bytes(m), &base));
    EXPECT_TRUE(base.flags & BASE_CHARACTER_ENVIRONMENT_MAPPED);
    const k3d_lod& lod = mesh.lods[0];
    EXPECT_FLOAT_EQ(lod.geometry->batches[0].reflection, 0.6f);
    EXPECT_FLOAT_EQ(lod.geometry->batches[1].reflection, 0.6f);
    EXPECT_EQ(bitmap_name(lod.materials[0].reflection_bitmap), "Chrome.tga");
    EXPECT_EQ(bitmap_name(lod.materials[1].reflection_bitmap), "own.tga");
    EXPECT_EQ(lod.materials[1].translucent, 1);
}

TEST_F(MeshFile, ChopperBatchesMoveToTheEnd)
{
    struct reorder_case {
        std::vector<std::string> textures;   // one batch per texture
        std::vector<std::string> expected;
    } cases[] = {
        {{"chopper07.tga"}, {"chopper07.tga"}},
        {{"chopper07.tga", "b.tga"}, {"b.tga", "chopper07.tga"}},
        {{"a.tga", "b.tga"}, {"a.tga", "b.tga"}},
        // Batch 0 swaps with the last, then batch 1 (a match) takes the last place in turn.
        {{"pchopper07.tga", "mschopperx07.tga", "c.tga"}, {"c.tga", "pchopper07.tga", "mschopperx07.tga"}},
    };
    for (const reorder_case& c : cases) {
        kit_mesh m = kit_two_by_two();
        m.lods_per_submesh = 1;
        m.lods.resize(1);
        m.lods[0].textures = c.textures;
        m.lods[0].batches.clear();
        // Batch i uses texture i, so reading the names through the batches' texture indices shows
        // the order the batches ended in.
        for (size_t i = 0; i < c.textures.size(); ++i)
            m.lods[0].batches.push_back(kit_quad_batch(0, static_cast<int32_t>(i)));
        ASSERT_TRUE(parse(kit_mesh_bytes(m)));
        const k3d_geometry* g = mesh.lods[0].geometry;
        // Bitmap names match without regard to case: an earlier load may have given the spelling.
        std::vector<std::string> got, want;
        auto lower = [](std::string t) {
            for (char& ch : t)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return t;
        };
        for (int32_t i = 0; i < g->batch_count; ++i)
            got.push_back(lower(bitmap_name(g->textures[g->batches[i].texture])));
        for (const std::string& e : c.expected)
            want.push_back(lower(e));
        EXPECT_EQ(got, want);
    }
}

// An LOD without batches is valid: the parse succeeds, both handles are -1, and the other LODs
// still get their buffers.
TEST_F(MeshFile, EmptyLodGetsNoBuffers)
{
    kit_mesh m = kit_two_by_two();
    m.lods[1].batches.clear();
    ASSERT_TRUE(parse(kit_mesh_bytes(m)));
    EXPECT_EQ(mesh.lods[1].geometry->vertex_buffer, -1);
    EXPECT_EQ(mesh.lods[1].geometry->index_buffer, -1);
    EXPECT_GE(mesh.lods[0].geometry->vertex_buffer, 0);
}

TEST_F(MeshFile, MalformedFilesAreRefusedByName)
{
    // A case pairs a fragment of the expected console message with the change that provokes it;
    // character selects which kit mesh is spoiled.
    struct bad_case {
        const char* check;
        std::function<void(kit_mesh*)> spoil;
        bool character;
    } cases[] = {
        {"bad magic", [](kit_mesh* m) { m->magic = 0x12345678; }, false},
        {"bad version", [](kit_mesh* m) { m->version = 275; }, false},
        {"LODs per submesh outside 1..3", [](kit_mesh* m) { m->lods_per_submesh = 4; }, false},
        {"submesh LOD count differs", [](kit_mesh* m) { m->submesh_lod_count = 1; }, false},
        {"texture index outside", [](kit_mesh* m) { m->lods[0].batches[0].texture = 1; }, false},
        {"material index outside", [](kit_mesh* m) { m->lods[2].batches[0].material = -1; }, false},
        {"vertex index outside its batch", [](kit_mesh* m) { m->lods[1].batches[0].triangles[1].index[2] = 4; },
         false},
        {"vertex index outside the shared", [](kit_mesh* m) { m->lods[0].batches[1].triangles[0].index[0] = 6; },
         true},
        {"bone parent not stored before", [](kit_mesh* m) { m->bones[1].parent = 2; }, true},
        {"bone count outside 0..24", [](kit_mesh* m) { m->bones.resize(25, m->bones[0]); }, true},
        {"morph index of 2048", [](kit_mesh* m) { m->lods[0].vertices[2].morph = 2048; }, true},
        {"vertex bone index outside", [](kit_mesh* m) { m->lods[0].vertices[1].bone[3] = 3, m->lods[0].vertices[1].weight[3] = 0.1f; },
         true},
        {"tag bone outside", [](kit_mesh* m) { m->tags[0].bone = 3; }, true},
        {"more than 65536 vertices",
         [](kit_mesh* m) {
             // One vertex more than 16-bit indices can address (0 to 65535). The normals grow too,
             // so that the arrays stay equal in length and the count is the one thing wrong.
             m->lods[0].batches[0].positions.resize(65537);
             m->lods[0].batches[0].normals.resize(65537);
         },
         false},
    };
    // Several cases sit just past the limit: vertex index 4 in a batch of four, shared index 6 of
    // six, bone 3 of three, 25 bones where 24 are allowed.
    for (const bad_case& c : cases) {
        kit_mesh m = c.character ? kit_small_character() : kit_two_by_two();
        c.spoil(&m);
        // The hook appends to this string, so without clearing it a message from an earlier case
        // could satisfy the searches below.
        Console_text.clear();
        EXPECT_FALSE(parse(kit_mesh_bytes(m), nullptr, MEM_TYPE_GENERAL)) << c.check;
        // The text stops at ".z" because static meshes are named .zqm and characters .zqc.
        EXPECT_NE(Console_text.find("Mesh fixture.z"), std::string::npos) << Console_text;
        EXPECT_NE(Console_text.find(c.check), std::string::npos) << Console_text;
        EXPECT_EQ(mesh.lod_count, 0);
    }
}

// Tries each prefix from zero bytes up to one byte short of the whole file, then the whole file,
// which must parse. A reader that ignored its final bytes would accept the longest prefix and fail
// here.
TEST_F(MeshFile, EveryCutOffsetIsRefusedCleanly)
{
    for (const kit_mesh& m : {kit_two_by_two(), kit_small_character()}) {
        std::vector<uint8_t> bytes = kit_mesh_bytes(m);
        base_character base{};
        for (size_t n = 0; n < bytes.size(); ++n) {
            // The prefix is copied into a vector of its own, so a read past its end leaves the
            // array instead of landing on the rest of the file. At n = 0 data() may be null.
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
            // Reset for each cut, so that bones or counts set by one attempt cannot influence the
            // next.
            base = base_character{};
            EXPECT_FALSE(parse(cut, m.character ? &base : nullptr, MEM_TYPE_GENERAL)) << "cut at " << n;
        }
        EXPECT_TRUE(parse(bytes, m.character ? &base : nullptr));
    }
}

// The reader derives the mesh name before it fails: "nowhere.k3d" becomes "nowhere.zqm" although
// no file is found, and the sphere pointer stays null.
TEST_F(MeshFile, MissingFileFailsQuietly)
{
    stream_reader s;
    stream_init(&s);
    cfile f;
    file_init(&f);
    k3d_mesh m{};
    EXPECT_FALSE(k3d_read_header(&s, &f, "nowhere.k3d", &m, nullptr, MEM_TYPE_ARENA_2, nullptr, 0));
    EXPECT_STREQ(m.name, "nowhere.zqm");
    EXPECT_EQ(m.spheres, nullptr);
    file_destroy(&f);
}

} // namespace
