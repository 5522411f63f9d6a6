// The static mesh cache: sharing by name, persistence, the 768-record limit, group release,
// and the tag, sphere and bound queries.
#include "tests/models/models_fixture.h"

#include <cmath>
#include <limits>

namespace {

// Writes small generated meshes as loose files, loads them through a cache keyed by name, and
// checks when a record and its graphics buffers appear, are shared and go away. A record can leave
// by a single release, by the release of the non-persistent ones, or with its memory group;
// buffers go with the group or with the arena's callbacks. Handles are therefore copied out of a
// mesh before its memory is released. The exact counts rely on an empty cache at the start of a
// test. The last test leaves lifetimes aside and queries tags and spheres.
struct MeshCache : mesh_fixture {
    void add_mesh(const std::string& name, const kit_mesh& m = kit_two_by_two()) { add_loose(name, kit_mesh_bytes(m)); }
};

TEST_F(MeshCache, OneRecordPerNameWithOrWithoutExtension)
{
    add_mesh("crate.zqm");
    float radius = 0.0f;
    k3d_mesh* a = k3d_load("crate.k3d", MEM_TYPE_ARENA_2, &radius, 0, 0);
    ASSERT_NE(a, nullptr);
    // The record carries the name of the file found, not the extension asked for, which lets the
    // different spellings below meet in one record.
    EXPECT_STREQ(a->name, "crate.zqm");
    EXPECT_EQ(k3d_submesh_count(a), 2);
    EXPECT_GT(radius, 0.0f);

    // The second load reads no file: it works with the file gone, and still gives the radius.
    std::filesystem::remove(path("crate.zqm"));
    float again = 0.0f;
    // The lookup ignores case as well as the extension.
    EXPECT_EQ(k3d_load("CRATE", MEM_TYPE_ARENA_2, &again, 0, 0), a);
    // A caller that does not need the radius may pass null.
    EXPECT_EQ(k3d_load("crate.zqm", MEM_TYPE_ARENA_2, nullptr, 0, 0), a);
    EXPECT_FLOAT_EQ(again, radius);
    EXPECT_EQ(k3d_loaded_count(), 1);
}

TEST_F(MeshCache, RadiusHoldsTheWholeMeshAboutTheOrigin)
{
    kit_mesh m = kit_two_by_two();
    add_mesh("box.zqm", m);
    float radius = 0.0f;
    k3d_mesh* mesh = k3d_load("box", MEM_TYPE_ARENA_2, &radius, 0, 0);
    ASSERT_NE(mesh, nullptr);
    vector3 centre{};
    float r = 0.0f;
    k3d_get_bsphere(mesh, &centre, &r);
    // Quads at heights 0..2 spanning x, z in -1..1 around a zero LOD centre.
    EXPECT_NEAR(centre.y, 1.0f, 1e-5f);
    // The radius is measured from the origin, not from the sphere's centre, so the centre's
    // distance is added: with the centre at height 1 it is 1 + r.
    EXPECT_NEAR(radius, vector_length(&centre) + r, 1e-5f);
    vector3 lo{}, hi{};
    // Index -1 asks for the box round the whole mesh, here heights 0 to 2. A submesh index gives
    // that submesh's own box, which for submesh 1 is flat at height 1.
    k3d_get_bbox(mesh, &lo, &hi, -1);
    EXPECT_FLOAT_EQ(lo.y, 0.0f);
    EXPECT_FLOAT_EQ(hi.y, 2.0f);
    k3d_get_bbox(mesh, &lo, &hi, 1);
    EXPECT_FLOAT_EQ(lo.y, 1.0f);
    EXPECT_FLOAT_EQ(hi.y, 1.0f);
}

TEST_F(MeshCache, BoxesAtNegativeCoordinatesGiveANegativeMaximum)
{
    kit_mesh m = kit_two_by_two();
    // Moving everything by -10 takes x from -1..1 to -11..-9 and y from 0..2 to -10..-8. A maximum
    // that started at zero would never come down to these values.
    for (kit_mesh_lod& lod : m.lods) {
        for (vector3& p : lod.batches[0].positions)
            p = {p.x - 10, p.y - 10, p.z - 10};
        // The bounds are stored apart from the positions and do not follow them, so they are
        // fitted again before the mesh is written.
        kit_mesh_fit_bounds(&lod);
    }
    add_mesh("low.zqm", m);
    k3d_mesh* mesh = k3d_load("low", MEM_TYPE_ARENA_2, nullptr, 0, 0);
    ASSERT_NE(mesh, nullptr);
    vector3 lo{}, hi{};
    k3d_get_bbox(mesh, &lo, &hi, -1);
    EXPECT_FLOAT_EQ(hi.x, -9.0f);
    EXPECT_FLOAT_EQ(hi.y, -8.0f);
    EXPECT_FLOAT_EQ(lo.z, -11.0f);
}

TEST_F(MeshCache, PersistentMeshesSurviveUnforcedReleases)
{
    add_mesh("perm.zqm");
    add_mesh("level.zqm");
    // The last argument marks the record persistent; the two loads differ in it and in their
    // arena.
    k3d_mesh* perm = k3d_load("perm", MEM_TYPE_ARENA_1, nullptr, 0, 1);
    k3d_mesh* level = k3d_load("level", MEM_TYPE_ARENA_2, nullptr, 0, 0);
    ASSERT_TRUE(perm && level);
    EXPECT_EQ(perm->persistent, 1);
    // Without the force flag, releasing a persistent record changes nothing.
    k3d_release(perm, false);
    EXPECT_TRUE(k3d_is_cached(perm));
    k3d_release_non_persistent();
    EXPECT_TRUE(k3d_is_cached(perm));
    EXPECT_FALSE(k3d_is_cached(level));
    k3d_release(perm, true);
    // After the forced release the pointer serves only to ask whether it is cached; the test no
    // longer reads through it.
    EXPECT_FALSE(k3d_is_cached(perm));
    EXPECT_EQ(k3d_loaded_count(), 0);
}

TEST_F(MeshCache, MissingAndBrokenFilesLeaveNoRecord)
{
    std::vector<uint8_t> bytes = kit_mesh_bytes(kit_two_by_two());
    bytes.resize(bytes.size() / 2);
    add_loose("broken.zqm", bytes);
    // The first name has no file at all, while the second opens and then fails to parse. Neither
    // may keep a slot, or bad names would use up the fixed number of records.
    EXPECT_EQ(k3d_load("missing", MEM_TYPE_ARENA_2, nullptr, 0, 0), nullptr);
    EXPECT_EQ(k3d_load("broken", MEM_TYPE_ARENA_2, nullptr, 0, 0), nullptr);
    EXPECT_EQ(k3d_loaded_count(), 0);
    EXPECT_NE(Console_text.find("Mesh broken.zqm refused"), std::string::npos) << Console_text;
}

TEST_F(MeshCache, The769thMeshIsRefusedWithAWarning)
{
    kit_mesh m = kit_two_by_two();
    // One submesh with one LOD keeps the many files and loads small.
    m.lods_per_submesh = 1;
    m.lods.resize(1);
    std::vector<uint8_t> bytes = kit_mesh_bytes(m);
    // The bound is inclusive: this writes m0 to m768, one file more than the cache has records,
    // and the next loop loads all but the last.
    for (int i = 0; i <= K3D_CACHE_SIZE; ++i)
        add_loose("m" + std::to_string(i) + ".zqm", bytes);
    for (int i = 0; i < K3D_CACHE_SIZE; ++i)
        ASSERT_NE(k3d_load(("m" + std::to_string(i)).c_str(), MEM_TYPE_ARENA_2, nullptr, 0, 0), nullptr) << i;
    // Cleared so that the exact comparison below sees the output of the refused load alone.
    Console_text.clear();
    EXPECT_EQ(k3d_load("m768", MEM_TYPE_ARENA_2, nullptr, 0, 0), nullptr);
    EXPECT_EQ(Console_text, "\nWarning: not enough K3Ds to meet demands!\n");
    EXPECT_EQ(k3d_loaded_count(), K3D_CACHE_SIZE);
    k3d_release_non_persistent();
    // The refusal leaves nothing behind: once records are free, the same name loads.
    EXPECT_NE(k3d_load("m768", MEM_TYPE_ARENA_2, nullptr, 0, 0), nullptr);
}

TEST_F(MeshCache, AGroupReleaseTakesTheBuffersAndTheRecord)
{
    add_mesh("menu.zqm");
    mem_group group{};
    // A load of the group type goes to the current group, so it is set just before the load and
    // cleared right after, keeping later allocations out of it.
    mem_group_set_current(&group);
    k3d_mesh* mesh = k3d_load("menu", MEM_TYPE_GROUP, nullptr, 0, 0);
    mem_group_set_current(nullptr);
    ASSERT_NE(mesh, nullptr);
    // The handle is copied now because the mesh lives in the group and cannot be read after the
    // release.
    int32_t vb = mesh->lods[0].geometry->vertex_buffer;
    ASSERT_NE(gr_d3d_buffer_record(vb), nullptr);
    mem_group_release(&group);
    EXPECT_FALSE(k3d_is_cached(mesh));
    EXPECT_EQ(gr_d3d_buffer_record(vb), nullptr);
    // Loaded again, it is read afresh.
    k3d_mesh* again = k3d_load("menu", MEM_TYPE_ARENA_2, nullptr, 0, 0);
    ASSERT_NE(again, nullptr);
    // The new record takes the arena of this load, with nothing carried over from the group.
    EXPECT_EQ(again->arena, MEM_TYPE_ARENA_2);
}

TEST_F(MeshCache, ArenaReleaseTakesTheBuffers)
{
    add_mesh("crate.zqm");
    k3d_mesh* mesh = k3d_load("crate", MEM_TYPE_ARENA_2, nullptr, 0, 0);
    ASSERT_NE(mesh, nullptr);
    // Entry 3 is the last of the mesh's four LODs, two submeshes with two levels each.
    int32_t ib = mesh->lods[3].geometry->index_buffer;
    ASSERT_NE(gr_d3d_buffer_record(ib), nullptr);
    k3d_release_non_persistent();
    // The records are dropped first, then the arena's callbacks run; the buffer is looked up only
    // after both steps.
    mem_release_arena_callbacks(MEM_TYPE_ARENA_2);
    EXPECT_EQ(gr_d3d_buffer_record(ib), nullptr);
}

// A module's level mesh is loaded once into its slot and the slot is emptied with the arena, so
// the next level loads it afresh instead of drawing from a reset arena.
TEST_F(MeshCache, ALevelSlotIsEmptiedWithItsArena)
{
    add_mesh("crate.zqm");
    // The loader is given the slot's address, and the arena reset later empties the slot, so the
    // variable has to outlive this call; static storage ensures that.
    static k3d_mesh* slot = nullptr;
    k3d_mesh* first = k3d_load_for_level(&slot, "crate.zqm");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(slot, first);
    EXPECT_FALSE(first->persistent);
    EXPECT_EQ(k3d_load_for_level(&slot, "crate.zqm"), first);
    // Records go before the arena is reset, so that the cache holds no record pointing into memory
    // about to be reused.
    k3d_release_non_persistent();
    mem_arena_reset(&Mem_arena_2);
    EXPECT_EQ(slot, nullptr);
    EXPECT_NE(k3d_load_for_level(&slot, "crate.zqm"), nullptr);
    EXPECT_TRUE(k3d_is_cached(slot));
    EXPECT_EQ(k3d_load_for_level(&slot, "missing.zqm"), slot) << "a full slot is not loaded again";
}

TEST_F(MeshCache, TagsAndSpheresByPrefixAndIndex)
{
    kit_mesh m = kit_two_by_two();
    float nan = std::numeric_limits<float>::quiet_NaN();
    // Joins the two tags the mesh already has, as index 2.
    m.tags.push_back({"broken", -1, {nan, 1, 2}, {0, 0, 0, 1}});
    add_mesh("tagged.zqm", m);
    k3d_mesh* mesh = k3d_load("tagged", MEM_TYPE_ARENA_2, nullptr, 0, 0);
    ASSERT_NE(mesh, nullptr);
    // Names match by prefix without regard to case, and the first match wins: "MUZ" gives 0, while
    // the longer "muzzle_" fits only tag 1.
    EXPECT_EQ(k3d_find_tag(mesh, "MUZ"), 0);
    EXPECT_EQ(k3d_find_tag(mesh, "muzzle_"), 1);
    // The text asked for must be a prefix of the tag's name; one that goes beyond a name does not
    // match it.
    EXPECT_EQ(k3d_find_tag(mesh, "muzzle_bx"), -1);
    EXPECT_EQ(k3d_find_tag(mesh, nullptr), -1);
    EXPECT_EQ(k3d_find_sphere(mesh, "he"), 1);
    EXPECT_EQ(k3d_sphere_count(mesh), 2);
    vector3 c{};
    float r = 0;
    EXPECT_TRUE(k3d_get_sphere(mesh, 0, &c, &r));
    EXPECT_FLOAT_EQ(r, 1.5f);
    // With two spheres the valid indices are 0 and 1, so an index equal to the count is refused.
    EXPECT_FALSE(k3d_get_sphere(mesh, 2, &c, &r));

    // Values no tag has, so that an untouched output can be told from a written one.
    vector3 p{7, 7, 7};
    matrix3 o{};
    k3d_get_tag(mesh, 3, &p, &o);
    EXPECT_FLOAT_EQ(p.x, 7.0f);  // out of range: untouched
    k3d_get_tag(mesh, 2, &p, &o);
    EXPECT_FLOAT_EQ(p.x, 0.0f);  // NaN scrubbed
    EXPECT_FLOAT_EQ(p.z, 2.0f);

    // The muzzle turns 90 degrees about z; the object turns 90 degrees about y and stands at (10, 0, 0).
    matrix3 object{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
    vector3 at{10, 0, 0};
    matrix3 world{};
    vector3 wp{};
    k3d_get_tag_world(mesh, 0, &object, &at, &world, &wp);
    // The tag sits at (1, 2, 3) in the object. Taking 1 right + 2 up + 3 forward gives (3, 2, -1),
    // and adding the object's position gives (13, 2, -1).
    EXPECT_NEAR(wp.x, 10.0f + 3.0f, 1e-5f);
    EXPECT_NEAR(wp.y, 2.0f, 1e-5f);
    EXPECT_NEAR(wp.z, -1.0f, 1e-5f);
    matrix3 tag{};
    // The position may be null when only the orientation is wanted.
    k3d_get_tag(mesh, 0, nullptr, &tag);
    // Each world row is the tag row expressed in the object's rows.
    EXPECT_NEAR(world.right.x, tag.right.x * object.right.x + tag.right.y * object.up.x + tag.right.z * object.forward.x,
                1e-5f);
    EXPECT_NEAR(world.up.z, tag.up.x * object.right.z + tag.up.y * object.up.z + tag.up.z * object.forward.z, 1e-5f);
}

} // namespace
