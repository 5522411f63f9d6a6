// Mesh files: the first byte picks the form, the rest is the file. Even: a static .zqm loaded
// by name through the mesh cache (file index, reader, vertex and index buffers on an offscreen
// device), then its tags, spheres and boxes asked for. Odd: a character LOD file (.zqc) parsed
// for a character record, skinned buffers and the bone take-over included. Each input's arena
// is released afterwards.
#include "tests/fuzz/fuzz_target.h"

#include <cstring>

#include "core/memory.h"
#include "graphics/bitmap.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/mesh_writer.h"

namespace {

// Turns each input into a mesh by one of two routes and queries whatever loads. Both routes
// allocate from this one arena, which is released before and after every input, so no mesh may be
// kept from one input to the next. Files and bitmaps are also set up afresh each time, before the
// form is chosen. The seeds are built with the kit's mesh writer and compiler, and each gets the
// form byte put in front.
constexpr int32_t ARENA = MEM_TYPE_ARENA_2;

void setup()
{
    fuzz_offscreen_device();
    mem_heaps_init();
}

// The callbacks run first, while the arena's contents are still intact, because a reset would wipe
// what they may need. The cache is started again even when the reset is skipped. The test is
// strict: an arena exactly half used is kept.
void release_arena()
{
    mem_release_arena_callbacks(ARENA);
    mem_arena* arena = mem_arena_of_type(ARENA);
    // The reset wipes the whole arena: only when it fills, not for every input.
    if (mem_arena_used(arena) > mem_arena_size(arena) / 2)
        mem_arena_reset(arena);
    k3d_cache_init();
}

// The loops take their limits from the mesh's own counts, so they ask only for entries the mesh
// claims to have. The answers are dropped; the point is that reading them must not fault.
void ask(k3d_mesh* mesh)
{
    vector3 centre, position, min, max;
    matrix3 orientation;
    float radius;
    for (int32_t i = 0; i < mesh->tag_count; ++i)
        k3d_get_tag(mesh, i, &position, &orientation);
    for (int32_t i = 0; i < k3d_sphere_count(mesh); ++i)
        k3d_get_sphere(mesh, i, &centre, &radius);
    k3d_get_bsphere(mesh, &centre, &radius);
    for (int32_t i = 0; i < k3d_submesh_count(mesh); ++i)
        k3d_get_bbox(mesh, &min, &max, i);
    k3d_touch_materials(mesh);
}

void one(const uint8_t* data, size_t size)
{
    // An empty input has no form byte to read, and size - 1 below would wrap round to a huge
    // length.
    if (size == 0)
        return;
    release_arena();
    bm_shutdown();
    fuzz_reset_files();
    // Has to come after the file reset and before bm_init, so that the table is in place when the
    // bitmap manager starts.
    fuzz_put_file("kbm.tbl", fuzz_bytes("#Start\r\n#End\r\n"));
    bm_init();
    // Only the lowest bit counts: 0, 2 and 254 take the static route, 1, 3 and 255 the character
    // one.
    if ((data[0] & 1) == 0) {
        fuzz_put_file("fuzz.zqm", data + 1, size - 1);
        float radius = 0.0f;
        if (k3d_mesh* mesh = k3d_load("fuzz", ARENA, &radius, 0, 0)) {
            ask(mesh);
            k3d_release(mesh, true);
        }
    } else {
        static base_character base;
        // The record is static and outlives the call, so it is cleared by assignment; otherwise
        // fields from the previous input would remain. The mesh below is cleared for the same
        // reason.
        base = base_character{};
        std::strcpy(base.name, "fuzz");
        base.color_cycle = -1;
        base.owner = -1;
        static k3d_mesh mesh;
        mesh = k3d_mesh{};
        // The mesh record belongs to this function and does not come from the cache, so there is
        // no k3d_release on this route; the arena release at the end covers it.
        if (k3d_parse("fuzz", &mesh, &base, ARENA, data + 1, static_cast<int32_t>(size - 1)))
            ask(&mesh);
    }
    release_arena();
}

// Two triangles share the diagonal from corner 0 to corner 2. Each triangle lists its corner
// indexes, then their u values, then their v values, so corner 2 has u 1 and v 1 in both.
kit_mesh_batch quad(float y, int32_t texture)
{
    kit_mesh_batch b;
    b.positions = {{-1, y, -1}, {1, y, -1}, {1, y, 1}, {-1, y, 1}};
    b.normals.assign(4, vector3{0, 1, 0});
    b.triangles = {{{0, 1, 2}, {0, 1, 1}, {0, 0, 1}}, {{0, 2, 3}, {0, 1, 0}, {0, 1, 1}}};
    b.texture = texture;
    return b;
}

kit_mesh two_by_two()
{
    kit_mesh m;
    m.lods_per_submesh = 2;
    m.switch_distances = {{10.0f, 1e9f}, {20.0f, 1e9f}};
    m.spheres = {{"body", -1, {0, 1, 0}, 1.5f}, {"head", -1, {0, 2, 0}, 0.5f}};
    // The last four numbers are a unit quaternion: 0.7071 squared twice adds up to 1.
    m.tags = {{"muzzle", -1, {1, 2, 3}, {0, 0, 0.70710678f, 0.70710678f}}};
    for (int s = 0; s < 2; ++s)
        for (int l = 0; l < 2; ++l) {
            // Levels of detail are stored submesh by submesh: sub0_lod0, sub0_lod1, sub1_lod0,
            // sub1_lod1. The first quad's height is s + l, giving 0, 1, 1 and 2, so the bounds
            // differ.
            kit_mesh_lod lod;
            lod.name = "sub" + std::to_string(s) + "_lod" + std::to_string(l);
            lod.textures = {"t.tga", "u.tga"};
            lod.materials = {kit_mesh_material{}, kit_mesh_material{true, "chrome.tga"}};
            lod.batches = {quad(static_cast<float>(s + l), 0), quad(1.0f, 1)};
            lod.batches[1].material = 1;
            kit_mesh_fit_bounds(&lod);
            m.lods.push_back(lod);
        }
    return m;
}

kit_mesh small_character()
{
    kit_mesh m;
    m.character = true;
    // The second value is the parent's index, with -1 for the root, so the three bones form one
    // chain.
    m.bones = {{"pelvis", -1, {}}, {"spine", 0, {}}, {"head", 1, {}}};
    m.tags = {{"primary_weapon_1", 1, {0.1f, 0.2f, 0.3f}}};
    m.spheres = {{"chest", 2, {0, 1, 0}, 0.4f}};
    kit_mesh_lod lod;
    lod.name = "char_lod0";
    lod.textures = {"skin.tga", "face.tga"};
    lod.morph_flag = 1;
    for (int i = 0; i < 6; ++i) {
        kit_mesh_vertex v;
        v.position = {static_cast<float>(i), 0, 0};
        v.normal = {0, 1, 0};
        v.morph = static_cast<uint16_t>(i * 10);
        // Each vertex hangs on two neighbouring bones, wrapping at three: vertex 2 uses bones 2
        // and 0. The weights 0.75 and 0.25 add up to 1.
        v.bone[0] = i % 3;
        v.bone[1] = (i + 1) % 3;
        v.weight[0] = 0.75f;
        v.weight[1] = 0.25f;
        lod.vertices.push_back(v);
    }
    kit_mesh_batch a, b;
    a.triangles = {{{0, 1, 2}, {0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}}};
    // Both batches index the vertex list shared by the whole level of detail, so vertices 2, 3 and
    // 5 can be used again here.
    b.triangles = {{{3, 4, 5}, {0.7f, 0.8f, 0.9f}, {0.1f, 0.2f, 0.3f}}, {{2, 3, 5}, {0.5f, 0.5f, 0.5f}, {0, 0, 0}}};
    b.texture = 1;
    lod.batches = {a, b};
    kit_mesh_fit_bounds(&lod);
    m.lods.push_back(lod);
    return m;
}

void add(fuzz_corpus* out, const char* name, uint8_t form, const std::vector<uint8_t>& file)
{
    std::vector<uint8_t> input(1, form);
    input.insert(input.end(), file.begin(), file.end());
    out->push_back({name, input});
}

void seeds(fuzz_corpus* out)
{
    add(out, "two-by-two.zqm", 0, kit_mesh_bytes(two_by_two()));
    add(out, "character.zqc", 1, kit_mesh_bytes(small_character()));
    // A character file read as a static one and the other way round.
    add(out, "character-as-static.zqm", 0, kit_mesh_bytes(small_character()));
    add(out, "static-as-character.zqc", 1, kit_mesh_bytes(two_by_two()));
    const char* text = "kind static\nlods 2 8 inf\ntag muzzle - 0 1 0\nsphere body - 0 0 0 1\n"
                       "part box crate.tga - 0 0 0 1 1 1\nsubmesh lid\npart cylinder lid.tga - 0 1 0 1 0.2 6\n";
    kit_mesh compiled;
    std::string error;
    if (!kit_mesh_compile(text, &compiled, &error)) {
        std::fprintf(stderr, "fuzz mesh: seed does not compile: %s\n", error.c_str());
        std::abort();
    }
    add(out, "compiled.zqm", 0, kit_mesh_bytes(compiled));
    // Demo models are optional: one that cannot be read or compiled is passed over, whereas the
    // inline text above must compile.
    for (const char* name : {"crate", "barrel", "switch"}) {
        std::vector<uint8_t> source;
        kit_mesh demo;
        if (kit_read_file(std::string(ZQ2_SOURCE_DIR) + "/demo/models/" + name + ".txt", &source) &&
            kit_mesh_compile(std::string(source.begin(), source.end()), &demo, &error))
            add(out, name, demo.character ? 1 : 0, kit_mesh_bytes(demo));
    }
}

} // namespace

FUZZ_TARGET(mesh, setup, seeds, one, "Pool exceeded: %s", "Add %s to kbm.tbl\n", FUZZ_TABLE_FATALS);
