// Level files (.zql) through the file index and the file object, as the level load opens them:
// every section id the reader knows, each load released and the geometry pools checked. An input
// may carry, after "\n--8<--\n" cuts, the level's own texture package (fuzz.peg) and an
// animation its resource list may name (fuzz.zqa).
#include "tests/fuzz/fuzz_target.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "core/cfile.h"
#include "core/console.h"
#include "core/memory.h"
#include "core/stream_reader.h"
#include "graphics/bitmap.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/fast_geometry_writer.h"
#include "tools/kit/level_compiler.h"
#include "tools/kit/level_sections_writer.h"
#include "tools/kit/level_writer.h"
#include "tools/kit/mesh_writer.h"
#include "tools/kit/peg_writer.h"
#include "world/bbox_tree.h"
#include "world/collide.h"
#include "world/face.h"
#include "world/level_file.h"
#include "world/level_objects.h"
#include "world/level_solid.h"
#include "world/room.h"
#include "world/solid.h"
#include "world/vertex.h"

namespace {

int32_t pools_in_use()
{
    return g_face_pool_in_use() + g_face_vertex_pool_in_use() + g_vertex_pool_in_use() + g_bbox_pool_in_use() +
           g_room_pool_in_use() + g_room_sub_list_pool_in_use() + g_portal_pool_in_use() + g_solid_pool_in_use();
}

void release_level()
{
    // The level arenas' reset hands back what the level's sections keep there (the fast
    // renderer's meshes among them) and empties them, as a level unload does.
    mem_reset_level_arenas();
    // The level's mover brushes own solids of their own; their keyframes go back with them.
    while (mover_brush_object* b = mover_brush_list_first())
        obj_destroy(&b->head);
    mover_keyframe_pool_reset();
    if (Level_state.static_solid != nullptr)
        g_solid_free(Level_state.static_solid);
    Level_state = level_state{};
    level_file_reset();
    level_solid_reset_mirror_faces();
    level_file_set_chunk_end(INT64_MAX);
    g_room_uid_reset();
}

// The arenas the level keeps its memory in, as the main loop makes them.
void setup() { mem_heaps_init(); }

void one(const uint8_t* data, size_t size)
{
    release_level();
    bm_shutdown();
    fuzz_reset_files();
    int32_t baseline = pools_in_use();
    const std::vector<std::vector<uint8_t>> parts = fuzz_split(data, size, 3);
    fuzz_put_file("fuzz.zql", parts[0]);
    if (!parts[1].empty()) fuzz_put_file("fuzz.peg", parts[1]);
    if (!parts[2].empty()) fuzz_put_file("fuzz.zqa", parts[2]);
    cfile f;
    file_init(&f);
    if (file_open(&f, "fuzz.zql", FILE_READ) == 0) {
        stream_reader s;
        stream_attach_file(&s, &f);
        int32_t result = level_file_load(&s);
        if (result != 0 && result != -1)
            std::abort();
        // A sweep through the middle of the level reaches the rooms' box trees.
        if (result == 0 && Level_state.static_solid != nullptr) {
            collide_query q = {};
            matrix_identity(&q.frame_orientation);
            q.movement = {3, -2, 1};
            q.radius = 0.5f;
            collide_result hit = {};
            collide_sphere_level(Level_state.static_solid, &q, &hit, true);
        }
    }
    file_destroy(&f);
    release_level();
    if (pools_in_use() != baseline) {
        std::fprintf(stderr, "fuzz level_file: the geometry pools hold %d records after the level was released\n",
                     pools_in_use() - baseline);
        std::abort();
    }
}

std::vector<uint8_t> compiled(const std::string& text)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!kit_level_compile(text, &bytes, &error)) {
        std::fprintf(stderr, "fuzz level_file: seed does not compile: %s\n", error.c_str());
        std::abort();
    }
    return bytes;
}

kit_level_solid small_solid()
{
    kit_level_solid solid;
    solid.textures = {"wall.tga", "floor.tga"};
    kit_level_room room;
    room.uid = 1;
    room.max = {4, 3, 4};
    solid.rooms.push_back(room);
    solid.vertices = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}};
    kit_level_face face;
    face.normal = {0, 1, 0};
    face.texture = 0;
    face.room = 0;
    face.corners = {{0, 0, 0, {255, 255, 255, 255}}, {1, 1, 0, {255, 255, 255, 255}}, {2, 1, 1, {255, 255, 255, 255}}};
    solid.faces.push_back(face);
    return solid;
}

void put_solid(kit_bytes* file, const kit_level_solid& solid, int32_t version)
{
    kit_bytes body;
    kit_put_level_solid(&body, solid, version);
    kit_put_level_chunk(file, LEVEL_SECTION_STATIC_SOLID, body);
}

// A level with one of every section the reader knows, each with a small body, at a version.
std::vector<uint8_t> every_section(int32_t version)
{
    kit_bytes file;
    kit_level_header header;
    header.version = version;
    header.name = "Every section";
    kit_put_level_header(&file, header);
    put_solid(&file, small_solid(), version);
    kit_bytes properties;
    kit_level_properties p;
    p.carve_texture = "carve.tga";
    kit_put_level_properties(&properties, p, version);
    kit_put_level_chunk(&file, LEVEL_SECTION_PROPERTIES, properties);
    for (uint32_t id : {LEVEL_SECTION_RES_CHARACTERS, LEVEL_SECTION_RES_ANIMATIONS, LEVEL_SECTION_RES_MESHES,
                        LEVEL_SECTION_RES_EFFECTS, LEVEL_SECTION_RES_PACKAGES}) {
        kit_bytes list;
        kit_put_level_resources(&list, id, {"thing"});
        kit_put_level_chunk(&file, id, list);
    }
    const uint32_t skipped[] = {0x0400, 0x0500, 0x0600, 0x0700, 0x0D00, 0x0E00, 0x0F00, 0x1000, 0x1100, 0x2000,
                                0x3000, 0x4000, LEVEL_SECTION_NOTHING, LEVEL_SECTION_ONE_INT, 0x7677, 0x7678,
                                0x7679, 0x7680, 0x7681, 0x7777, 0x7779, LEVEL_SECTION_FAST_GEOMETRY_CHECK, 0x10000,
                                0x20000, 0x30000, 0x40000, 0x50000, 0x60000};
    for (uint32_t id : skipped) {
        kit_bytes small;
        kit_put_i32(&small, id == LEVEL_SECTION_FAST_GEOMETRY_CHECK ? 0 : 1);
        kit_put_level_chunk(&file, id, small);
    }
    matrix3 orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    kit_bytes start;
    kit_put_level_player_start(&start, {1, 0.1f, 1}, orientation);
    kit_put_level_chunk(&file, LEVEL_SECTION_PLAYER_START, start);
    kit_bytes options;
    kit_put_level_options(&options, kit_level_options{4096, true}, version);
    kit_put_level_chunk(&file, LEVEL_SECTION_EXTRA_INFO, options);
    kit_put_level_end(&file);
    return file.data;
}

// The sections read into the navigation graph, the placed volumes and the fast renderer, with
// real bodies: nav points (0x20000), climb regions (0x0D00), decals (0x1000), regions (0x1100)
// and fast geometry made from the level's own solid (0x7900), at a version.
std::vector<uint8_t> newer_sections(int32_t version)
{
    kit_bytes file;
    kit_level_header header;
    header.version = version;
    header.name = "Newer sections";
    kit_put_level_header(&file, header);
    kit_level_solid solid = small_solid();
    put_solid(&file, solid, version);

    kit_nav_point a, b, c;
    a.uid = 10;
    a.neighbours = {1, 2};
    a.event_uids = {5, 6};
    b.uid = 11;
    b.position = {2, 0, 0};
    b.flags = 0xE008;
    b.neighbours = {0};
    c.uid = 12;
    c.position = {2, 0, 2};
    c.object_uid = 7;
    c.neighbours = {0, 1};
    kit_bytes nav;
    kit_put_nav_points(&nav, {a, b, c}, version);
    kit_put_level_chunk(&file, 0x20000, nav);

    kit_bytes climb;
    kit_put_climb_regions(&climb, {kit_climb_region{}, kit_climb_region{1, {1, 1, 1}}});
    kit_put_level_chunk(&file, 0x0D00, climb);

    kit_level_decal decal;
    decal.bitmap = "scorch.tga";
    decal.tiling = 1;
    decal.blend = 1;
    kit_level_decal plain;
    plain.bitmap = "poster.tga";
    plain.keep_color = true;
    plain.editor_only = true;
    kit_bytes decals;
    kit_put_level_decals(&decals, {decal, plain}, version);
    kit_put_level_chunk(&file, 0x1000, decals);

    kit_region sphere, box, oriented;
    sphere.kind = 1;
    sphere.uid = 20;
    box.uid = 21;
    oriented.kind = 3;
    oriented.uid = 22;
    oriented.flags = 3;
    kit_bytes regions;
    kit_put_regions(&regions, {sphere, box, oriented});
    kit_put_level_chunk(&file, 0x1100, regions);

    kit_fast_geometry fast = kit_fast_geometry_from_solid(solid);
    fast.scrolls = {{2.0f, 4.0f}};
    kit_bytes geometry;
    kit_put_fast_geometry(&geometry, fast);
    kit_put_level_chunk(&file, LEVEL_SECTION_FAST_GEOMETRY, geometry);
    kit_bytes check;
    kit_put_i32(&check, 0);
    kit_put_level_chunk(&file, LEVEL_SECTION_FAST_GEOMETRY_CHECK, check);

    matrix3 orientation = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    kit_bytes start;
    kit_put_level_player_start(&start, {1, 0.1f, 1}, orientation);
    kit_put_level_chunk(&file, LEVEL_SECTION_PLAYER_START, start);
    kit_put_level_end(&file);
    return file.data;
}

// A level with render geometry, an animation in its resource list and its own texture package,
// the two files after the cuts: the bitmap count reads the package's entry table and the
// geometry's names, the animation is read into the level arena's top.
std::vector<uint8_t> with_companions()
{
    kit_bytes file;
    kit_level_header header;
    header.version = 295;
    header.name = "Companions";
    kit_put_level_header(&file, header);
    kit_bytes animations;
    kit_put_level_resources(&animations, LEVEL_SECTION_RES_ANIMATIONS, {"fuzz"});
    kit_put_level_chunk(&file, LEVEL_SECTION_RES_ANIMATIONS, animations);
    kit_level_solid solid = small_solid();
    put_solid(&file, solid, 295);
    kit_fast_geometry geometry = kit_fast_geometry_from_solid(solid);
    geometry.textures.push_back("extra.tga");
    kit_bytes fast;
    kit_put_fast_geometry(&fast, geometry);
    kit_put_level_chunk(&file, LEVEL_SECTION_FAST_GEOMETRY, fast);
    kit_put_level_end(&file);

    const std::vector<uint8_t> pixels(4 * 4 * 4, 0x80);
    std::vector<uint8_t> package;
    std::string error;
    if (!kit_peg({kit_peg_image_32("wall.tga", 4, 4, pixels), kit_peg_image_32("own.tga", 4, 4, pixels)}, &package,
                 &error)) {
        std::fprintf(stderr, "fuzz level_file: seed package: %s\n", error.c_str());
        std::abort();
    }
    kit_anim anim;
    anim.tracks.push_back({1.0f, {{0, kit_axis_turn(1, 0.0f)}, {4800, kit_axis_turn(1, 1.0f)}}, {}});
    return fuzz_join({file.data, package, kit_anim_bytes(anim)});
}

void seeds(fuzz_corpus* out)
{
    std::vector<uint8_t> demo;
    if (kit_read_file(std::string(ZQ2_SOURCE_DIR) + "/demo/levels/demo.txt", &demo))
        out->push_back({"demo.zql", compiled(std::string(demo.begin(), demo.end()))});
    out->push_back({"two-rooms.zql", compiled("level \"Two\"\n"
                                              "texture wall \"w.tga\" ; texture floor \"f.tga\"\n"
                                              "room a -4 0 -4  4 3 4  walls=wall floor=floor ceiling=wall\n"
                                              "room b  4 0 -2  8 3 2  walls=wall floor=floor\n"
                                              "portal a b  4 0 -1  4 2 1\n"
                                              "block a slab -3 0 2  -1 2 3 tex=wall carvable grid=1\n"
                                              "start 0 0.1 0 heading 0\n")});
    for (int32_t version : {201, 211, 212, 233, 234, 251, 285, 294, 295})
        out->push_back({"every-section-" + std::to_string(version) + ".zql", every_section(version)});
    for (int32_t version : {201, 212, 214, 261, 265, 277, 280, 294, 295})
        out->push_back({"newer-sections-" + std::to_string(version) + ".zql", newer_sections(version)});
    out->push_back({"with-companions.zql", with_companions()});
}

} // namespace

FUZZ_TARGET(level_file, setup, seeds, one, "Pool exceeded: %s", "too many links (max %d) from nav uid: %d");
