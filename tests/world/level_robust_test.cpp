#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/console.h"
#include "geom_check.h"
#include "graphics/bitmap.h"
#include "level_test_support.h"
#include "tests/core/fs_fixture.h"
#include "tools/kit/level_sections_writer.h"
#include "tools/kit/fast_geometry_writer.h"
#include "tools/kit/peg_writer.h"
#include "core/cfile.h"
#include "world/fast_renderer.h"
#include "tools/kit/demo_build.h"
#include "tools/kit/level_compiler.h"
#include "world/ray_test.h"

namespace {

std::string* Console_capture;

// The fixed names every level takes, made known so that a test counts only what its level names.
void know_fixed_bitmaps() { level_fixed_bitmap_names(true, [](const char* name, void*) { bm_load(name); }, nullptr); }

const char* const Three_rooms =
    "level \"Robust\"\n"
    "carve_texture \"rck_carve01.tga\" ; ambient 96 96 96 ; fog 40 40 48 50 400\n"
    "texture wall \"rck_wall01.tga\" ; texture floor \"flr_tile01.tga\"\n"
    "room hall  -8 0 -8   8 4 8   walls=wall floor=floor ceiling=wall\n"
    "room side   8 0 -3  16 3 3   walls=wall floor=floor\n"
    "room end   -2 0  8   2 3 14  walls=wall\n"
    "portal hall side  8 0 -1.5  8 2.5 1.5   # on the plane x = 8\n"
    "portal hall end  -2 0 8  2 3 8          # the whole end wall of the corridor\n"
    "block hall slab -6 0 4  -3 3 6.5 tex=wall carvable grid=1\n"
    "light 0 3.5 0 radius 12 255 230 200\n"
    "start 0 0.1 -6 heading 90\n";

std::vector<uint8_t> compile(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(kit_level_compile(text, &bytes, &error)) << error;
    return bytes;
}

class KitLevel : public ::testing::Test {
protected:
    level_pools baseline = level_pools::now();
    void TearDown() override {
        level_unload_for_test();
        EXPECT_EQ(level_pools::now(), baseline);
    }
};

class LevelRobust : public KitLevel {
protected:
    void SetUp() override { console_set_output_hook([](const char*) {}); }
    void TearDown() override {
        console_set_output_hook(nullptr);
        KitLevel::TearDown();
    }
    // A load ends in success or a clean failure, and nothing of it stays in the pools.
    void load_and_release(const std::vector<uint8_t>& bytes, const char* what, size_t n) {
        int32_t result = level_load_memory(bytes);
        EXPECT_TRUE(result == 0 || result == -1) << what << " " << n;
        level_unload_for_test();
        ASSERT_EQ(level_pools::now(), baseline) << what << " " << n;
    }
};

}  // namespace

TEST_F(KitLevel, CompiledRoomsAreClosedAndFindable) {
    std::vector<uint8_t> bytes = compile(Three_rooms);
    ASSERT_EQ(level_load_memory(bytes, "robust.zql"), 0);
    g_solid* solid = Level_state.static_solid;
    ASSERT_NE(solid, nullptr);
    EXPECT_STREQ(Level_state.name, "Robust");
    EXPECT_EQ(Level_state.fog_far, 400);
    EXPECT_EQ(solid->room_count, 4);
    EXPECT_EQ(solid->portal_count, 2);
    EXPECT_EQ(geom_check(solid, true), "");
    // The block: a carvable detail room listed under the hall, its faces looking out of it.
    g_room* hall = g_solid_room_by_id(solid, 0);
    g_room* slab = g_solid_room_by_id(solid, 3);
    ASSERT_EQ(solid->detail_rooms, slab);
    EXPECT_EQ(slab->flags, G_ROOM_DETAIL | G_ROOM_CARVABLE);
    EXPECT_EQ(g_room_list_get(&hall->child_rooms, 0), slab);
    EXPECT_EQ(slab->parent_room, hall);
    EXPECT_EQ(slab->face_count, 2 * (3 * 3 + 3 * 3 + 3 * 3));  // 3 x 3 x 2.5 cells of 1
    for (const g_face* f = slab->faces; f != nullptr; f = f->next) {
        vector3 middle;
        g_face_centroid(f, &middle);
        vector3 from_centre = {middle.x + 4.5f, middle.y - 1.5f, middle.z - 5.25f};
        EXPECT_GT(vector_dot(&f->plane.normal, &from_centre), 0);
    }
    for (g_room* room = solid->regular_rooms; room != nullptr; room = room->next_regular) {
        SCOPED_TRACE(room->uid);
        EXPECT_EQ(room->uid, room->index + 1);
        vector3 centre = {(room->bbox_min.x + room->bbox_max.x) / 2, (room->bbox_min.y + room->bbox_max.y) / 2,
                          (room->bbox_min.z + room->bbox_max.z) / 2};
        EXPECT_EQ(g_solid_room_at_point(solid, &centre), room);
        int32_t portal_faces = 0;
        for (const g_face* f = room->faces; f != nullptr; f = f->next) portal_faces += f->portal_id >= 2;
        EXPECT_EQ(portal_faces, room->portal_count);
    }
    vector3 outside = {30, 1, 0};
    EXPECT_EQ(g_solid_room_at_point(solid, &outside), nullptr);
    vector3 in_wall_gap = {0, 1, 11};  // inside the corridor, not the hall
    EXPECT_EQ(g_solid_room_at_point(solid, &in_wall_gap), g_solid_room_by_id(solid, 2));
}

// Corners near the light are lit above the bake ambient (0.5 of neutral 128); far ones are not.
TEST_F(KitLevel, BakedCornerLight) {
    ASSERT_EQ(level_load_memory(compile(Three_rooms)), 0);
    int32_t lit = 0, dark = 0;
    for (g_room* room = Level_state.static_solid->rooms; room != nullptr; room = room->next) {
        for (const g_face* f = room->faces; f != nullptr; f = f->next) {
            const g_face_vertex* c = f->ring;
            do {
                float dx = c->vertex->position.x, dy = c->vertex->position.y - 3.5f, dz = c->vertex->position.z;
                if (dx * dx + dy * dy + dz * dz > 144) {
                    EXPECT_EQ(c->r, 64);
                    ++dark;
                } else if (c->r > 64) {
                    EXPECT_GE(c->r, c->b);  // a warm light
                    lit += c->r > c->b;
                }
                c = c->next;
            } while (c != f->ring);
        }
    }
    EXPECT_GT(lit, 0);
    EXPECT_GT(dark, 0);
}

TEST(KitLevelSource, ErrorsNameTheLine) {
    struct bad {
        const char* text;
        const char* error;
    } cases[] = {
        {"room a 0 0 0 1 1 1\nfrobnicate\n", "line 2: unknown statement \"frobnicate\""},
        {"room a 0 0 0 1 1 1 ; room b 1 0 0 2 1 1 ; portal a b 1 0 0 1 1 2", "line 1: the portal reaches beyond"},
        {"room a 0 0 0 1 1 1\nroom b 2 0 0 3 1 1\nportal a b 1 0 0 1 1 1", "line 3: the portal does not lie"},
        {"room a 1 0 0 0 1 1", "line 1: room a needs its minimum corner below"},
        {"room a 0 0 0 1 1 1 walls=nothing", "line 1: unknown texture"},
        {"room a 0 0 0 1 1 1\nstart 5 5 5", "the player start lies in no room"},
        {"room a 0 0 0 1 1 1\nitem \"kit\" 0 0", "line 2: item \"CLASS\" X Y Z [heading DEGREES]"},
        {"room a 0 0 0 1 1 1\nitem \"kit\" 0 0 0 facing 9", "line 2: item \"CLASS\" X Y Z [heading DEGREES]"},
        {"level \"x\"", "a level needs at least one room"},
        {"room a 0 0 0 4 4 4 ; room b 4 0 0 8 4 4\nportal a b 4 0 0 4 2 2\nportal a b 4 1 1 4 3 3",
         "line 3: two portals overlap"},
        {"room a 0 0 0 1 1 1 ; light 0 0 0 radius x 1 1 1", "line 1: expected a number, not \"x\""},
        {"room a 0 0 0 4 4 4 ; node n 1 1 1 radius 1 height 2\npath p n m", "line 2: path p names no node m"},
        {"room a 0 0 0 4 4 4 ; node n 1 1 1 radius 1 height 2 wait -1", "line 1: a node's wait is 0"},
        {"room a 0 0 0 4 4 4 ; node n 1 1 1 radius 1 height 2 flags 0xE008", "line 1: a directional node (flag 0x8) needs its facing"},
        {"room a 0 0 0 4 4 4 ; node n 1 1 1 radius 1 height 2 cone 90", "line 1: a node's cone needs its facing"},
        {"room a 0 0 0 4 4 4 ; node n 1 1 1 radius 1 height 2 facing 0 cone 0", "line 1: a node's cone is above 0"},
        {"room a 0 0 0 4 4 4\nentity \"guard\" 1 0 1 path nowhere loop", "line 2: entity path nowhere is not given"},
        {"room a 0 0 0 4 4 4 ; node n 1 1 1 radius 1 height 2 ; path p n n\nentity \"guard\" 1 0 1 path p sideways",
         "line 2: entity \"CLASS\""},
        {"room a 0 0 0 4 4 4\nentity \"guard\" 1 0 1 name g alarm bell\nevent bell Delay 1 1 1",
         "entity g: no Alarm event named bell"},
        {"texture g \"g.tga\"\nroom a 0 0 0 4 4 4\npane a w 1 1 1 2 2 1.1 tex=g glass 0", "line 3: a glass pane's life"},
        {"texture g \"g.tga\"\nroom a 0 0 0 4 4 4\npane a w 1 1 1 2 2 1.1 tex=g glass", "line 3: pane ROOM NAME"},
    };
    for (const bad& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(kit_level_compile(c.text, &bytes, &error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    // A room keeps 16 portals: a 17th would silently not be entered.
    std::string many = "room hall -100 0 0 100 4 10\n";
    for (int i = 0; i < 17; ++i) {
        int x = -100 + 10 * i;
        many += "room r" + std::to_string(i) + " " + std::to_string(x) + " 0 10 " + std::to_string(x + 5) + " 4 15\n";
        many += "portal hall r" + std::to_string(i) + " " + std::to_string(x + 1) + " 0 10 " + std::to_string(x + 3) +
                " 2 10\n";
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(kit_level_compile(many, &bytes, &error));
    EXPECT_EQ(error, "room hall is joined by more than 16 portals");
}

TEST(KitLevelSource, DescribeListsTheChunks) {
    std::vector<uint8_t> bytes = compile(Three_rooms);
    std::string text;
    ASSERT_TRUE(kit_level_describe(bytes, &text));
    EXPECT_EQ(text.rfind("version 295\n", 0), 0u);
    EXPECT_NE(text.find("name \"Robust\"\n0x900 "), std::string::npos);
    for (const char* id : {"\n0x100 ", "\n0x1000001 9\n", "\n0x70000 48\nend\n"}) EXPECT_NE(text.find(id), std::string::npos) << id;
    bytes.resize(bytes.size() - 10);
    EXPECT_FALSE(kit_level_describe(bytes, &text));
    EXPECT_NE(text.find("damaged: chunk 0x70000 runs past the end of the file"), std::string::npos);
}

TEST_F(LevelRobust, CutAtEveryOffset) {
    std::vector<uint8_t> bytes = compile(Three_rooms);
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        load_and_release(cut, "cut at", n);
        if (HasFatalFailure()) return;
    }
}

TEST_F(LevelRobust, FlippedBytes) {
    std::vector<uint8_t> bytes = compile(Three_rooms);
    std::mt19937 random(20261219);
    std::uniform_int_distribution<size_t> where(0, bytes.size() - 1);
    std::uniform_int_distribution<int> flips(1, 4), bit(0, 7);
    int loaded = 0;
    for (size_t round = 0; round < 3000; ++round) {
        std::vector<uint8_t> damaged = bytes;
        for (int k = flips(random); k > 0; --k) damaged[where(random)] ^= static_cast<uint8_t>(1u << bit(random));
        loaded += level_load_memory(damaged) == 0;
        level_unload_for_test();
        ASSERT_EQ(level_pools::now(), baseline) << "round " << round;
    }
    EXPECT_GT(loaded, 0);  // most flips land in data that is not checked, such as colours
}

// Counts and indexes of a whole compiled level patched to bad values at their offsets.
TEST_F(LevelRobust, BadCountsInACompiledLevel) {
    std::vector<uint8_t> bytes = compile(Three_rooms);
    // The solid body starts after the header, the properties chunk and the solid's chunk header.
    size_t header = 30 + 6;  // "Robust"
    size_t props = header + 8 + (bytes[header + 4] | bytes[header + 5] << 8);
    size_t body = props + 8;
    size_t name = 2 + (bytes[body] | bytes[body + 1] << 8);
    size_t texture_count = body + name + 4;
    const uint32_t values[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x80000000u, 3000, 2};
    for (uint32_t v : values) {
        std::vector<uint8_t> patched = bytes;
        for (int i = 0; i < 4; ++i) patched[texture_count + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        load_and_release(patched, "texture count", v);
    }
    // Every aligned word of the solid body in turn, set to a value that is out of every range.
    uint32_t solid_size = bytes[props + 4] | bytes[props + 5] << 8 | bytes[props + 6] << 16;
    for (size_t at = body; at + 4 <= body + solid_size; at += 4) {
        for (uint32_t v : {0xFFFFFFFFu, 0x01000000u}) {
            std::vector<uint8_t> patched = bytes;
            for (int i = 0; i < 4; ++i) patched[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
            load_and_release(patched, "word at", at);
            if (HasFatalFailure()) return;
        }
    }
}

// The demo game folder's level, found through the file index and read through the file object.
class LevelDemo : public fs_fixture {};

TEST_F(LevelDemo, DemoLevelLoadsFromTheGameFolder) {
    std::string game = folder + "Game Folder";
    std::string error;
    ASSERT_TRUE(kit_build_demo(std::string(ZQ2_SOURCE_DIR) + "/demo", game, &error)) << error;
    fs_set_program_folder(game.c_str());
    ASSERT_TRUE(loadgroup_open_all());
    level_pools before = level_pools::now();
    cfile f;
    file_init(&f);
    ASSERT_EQ(file_open(&f, "DEMO.ZQL", FILE_READ), 0);
    stream_reader s;
    stream_attach_file(&s, &f);
    level_heaps_ready();
    ASSERT_EQ(level_file_load(&s), 0);
    file_destroy(&f);
    g_solid* solid = Level_state.static_solid;
    ASSERT_NE(solid, nullptr);
    EXPECT_STREQ(Level_state.name, "Demo Hall");
    // A wall mirror stands in a hole of its room's wall, and a liquid surface is a single face.
    auto open_by_design = [](const g_room* r) {
        return r->mirror_face_count > 0 || (r->faces != nullptr && (r->faces->flags & G_FACE_LIQUID));
    };
    EXPECT_EQ(geom_check(solid, true, open_by_design), "");
    // Six rooms; the carvable slab, the window pane, the breakable panel, the gallery's belt,
    // mirror and pool surface, the side room's flood water and the barracks' partition.
    EXPECT_EQ(solid->room_count, 14);
    EXPECT_EQ(solid->detail_count, 8);
    EXPECT_EQ(solid->portal_count, 5);
    // The window is breakable glass: the glass marks, its life, faces of four corners.
    int32_t windows = 0;
    for (g_room* room = solid->detail_rooms; room != nullptr; room = room->next_detail) {
        if (!(room->flags & G_ROOM_GLASS)) continue;
        ++windows;
        EXPECT_EQ(room->flags & (0x80000000u | G_ROOM_LIFE_GONE | 0x80000u), 0x80000000u);
        EXPECT_FLOAT_EQ(room->life, 10.0f);
        EXPECT_EQ(room->face_count, 6);
        for (const g_face* f = room->faces; f != nullptr; f = f->next) {
            EXPECT_EQ(f->corner_count, 4);
            EXPECT_TRUE(g_face_is_glass(f));
        }
    }
    EXPECT_EQ(windows, 1);
    for (g_room* room = solid->regular_rooms; room != nullptr; room = room->next_regular) {
        vector3 centre = {(room->bbox_min.x + room->bbox_max.x) / 2, (room->bbox_min.y + room->bbox_max.y) / 2,
                          (room->bbox_min.z + room->bbox_max.z) / 2};
        EXPECT_EQ(g_solid_room_at_point(solid, &centre), room) << room->uid;
    }
    level_unload_for_test();
    EXPECT_EQ(level_pools::now(), before);
}

// The same cuts through the file object, whose reads past the end fail for good.
TEST_F(LevelDemo, CutFilesThroughTheFileObject) {
    console_set_output_hook([](const char*) {});
    std::vector<uint8_t> bytes = compile(Three_rooms);
    level_pools before = level_pools::now();
    for (size_t n = 0; n < bytes.size(); n += 13) {
        std::string name = "cut" + std::to_string(n) + ".zql";
        add_loose(name, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
        cfile f;
        file_init(&f);
        ASSERT_EQ(file_open(&f, name.c_str(), FILE_READ), 0);
        stream_reader s;
        stream_attach_file(&s, &f);
        level_heaps_ready();
        int32_t result = level_file_load(&s);
        EXPECT_TRUE(result == 0 || result == -1) << n;
        EXPECT_FALSE(file_is_open(&f));
        file_destroy(&f);
        level_unload_for_test();
        ASSERT_EQ(level_pools::now(), before) << n;
    }
    console_set_output_hook(nullptr);
}

// A level naming more new textures than the bitmap pools can still take is refused cleanly,
// naming the level and the count; names already known, or repeated, take nothing.
TEST_F(LevelRobust, TooManyTexturesAreRefusedBeforeThePoolsFill) {
    std::string said;
    console_set_output_hook([](const char* text) { *static_cast<std::string*>(Console_capture) += text; });
    Console_capture = &said;
    know_fixed_bitmaps();
    for (int32_t i = 0; bm_next_handle() < BM_MAX_SLOTS - 10; ++i) bm_load(("f" + std::to_string(i)).c_str());
    auto level_naming = [](const std::vector<std::string>& names) {
        kit_level_solid solid;
        solid.textures = names;
        return level_make(LEVEL_VERSION_MAX, {{LEVEL_SECTION_STATIC_SOLID, level_body_solid(solid, LEVEL_VERSION_MAX)}});
    };
    std::vector<std::string> eleven, ten_and_repeats, known;
    for (int32_t i = 0; i < 11; ++i) eleven.push_back("wall" + std::to_string(i) + ".tga");
    for (int32_t i = 0; i < 30; ++i) ten_and_repeats.push_back(i % 3 ? "Wall" + std::to_string(i % 10) + ".TGA" : "");
    for (int32_t i = 0; i < 40; ++i) known.push_back("F" + std::to_string(i));

    int32_t handles = bm_next_handle();
    EXPECT_EQ(level_load_memory(level_naming(eleven), "crowded.zql"), -1);
    EXPECT_NE(said.find("Level crowded.zql names 11 textures, more new ones than the bitmap pools can still take (10 slots"), std::string::npos) << said;
    EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
    EXPECT_EQ(bm_next_handle(), handles);
    level_unload_for_test();

    // Ten distinct names (any case) and ten empty ones need twenty slots: one too many.
    said.clear();
    EXPECT_EQ(level_load_memory(level_naming(ten_and_repeats), "crowded.zql"), -1);
    EXPECT_NE(said.find("names 30 textures, more new ones"), std::string::npos) << said;
    level_unload_for_test();
    ten_and_repeats.erase(std::remove(ten_and_repeats.begin(), ten_and_repeats.end(), ""), ten_and_repeats.end());
    EXPECT_EQ(level_load_memory(level_naming(ten_and_repeats), "fits.zql"), 0);
    EXPECT_EQ(bm_next_handle(), BM_MAX_SLOTS);
    level_unload_for_test();
    EXPECT_EQ(level_load_memory(level_naming(known), "known.zql"), 0);
    level_unload_for_test();
    bm_shutdown();
}

// The pools' room is counted over everything the level names, before the first is loaded: a
// solid that exactly fills them with a decal of one more new bitmap is refused whole, where the
// decal used to end the game with the pools' fatal error.
TEST_F(LevelRobust, ADecalBeyondTheBitmapPoolsRefusesTheLevel) {
    std::string said;
    console_set_output_hook([](const char* text) { *static_cast<std::string*>(Console_capture) += text; });
    Console_capture = &said;
    know_fixed_bitmaps();
    for (int32_t i = 0; bm_next_handle() < BM_MAX_SLOTS - 10; ++i) bm_load(("f" + std::to_string(i)).c_str());
    auto level_with_decal = [](const std::string& decal_bitmap) {
        kit_level_solid solid;
        for (int32_t i = 0; i < 10; ++i) solid.textures.push_back("wall" + std::to_string(i) + ".tga");
        kit_level_decal decal;
        decal.bitmap = decal_bitmap;
        kit_bytes decals;
        kit_put_level_decals(&decals, {decal}, LEVEL_VERSION_MAX);
        return level_make(LEVEL_VERSION_MAX, {{LEVEL_SECTION_STATIC_SOLID, level_body_solid(solid, LEVEL_VERSION_MAX)},
                                              {LEVEL_SECTION_DECALS, decals}});
    };
    int32_t handles = bm_next_handle();
    EXPECT_EQ(level_load_memory(level_with_decal("scorch.tga"), "decal.zql"), -1);
    EXPECT_NE(said.find("Level decal.zql names 11 textures, more new ones than the bitmap pools can still take (10 "
                        "slots"),
              std::string::npos)
        << said;
    EXPECT_EQ(bm_next_handle(), handles);   // nothing of it was taken
    level_unload_for_test();

    // A decal of one of the solid's own bitmaps takes nothing more.
    EXPECT_EQ(level_load_memory(level_with_decal("WALL3.tga"), "fits.zql"), 0);
    EXPECT_EQ(bm_next_handle(), BM_MAX_SLOTS);
    level_unload_for_test();
    bm_shutdown();
}

// Everything the level will load into the bitmap pools is counted before it loads: its solid's
// list, its render geometry's list, its own package's entries and the fixed names that the
// geometry and the level start take. A level whose names exactly fill the pools loads and takes
// the last slot; one more name anywhere, or fixed names not yet known, refuses it whole.
class LevelBitmapEdge : public fs_fixture {};

TEST_F(LevelBitmapEdge, EverythingTheLevelNamesIsCountedBeforeItLoads) {
    std::string said;
    console_set_output_hook([](const char* text) { *static_cast<std::string*>(Console_capture) += text; });
    Console_capture = &said;
    const std::vector<uint8_t> pixel(4 * 4 * 4, 0x80);
    // Solid: 3 new names; geometry: 2 new and one of the solid's; package: 2 new and one of each.
    auto write_level = [&](const char* name, int32_t extra_entries) {
        kit_level_solid solid = level_one_room({-1, -1, -1}, {3, 1, 3}, true);
        solid.textures = {"sa.tga", "sb.tga", "sc.tga"};
        kit_fast_geometry geometry = kit_fast_geometry_from_solid(solid);
        geometry.textures.insert(geometry.textures.end(), {"ga.tga", "gb.tga", "SB.tga"});
        kit_bytes fast;
        kit_put_fast_geometry(&fast, geometry);
        std::vector<kit_peg_image> images;
        for (const char* entry : {"pa.tga", "pb.tga", "sa.tga", "ga.tga"}) images.push_back(kit_peg_image_32(entry, 4, 4, pixel));
        for (int32_t i = 0; i < extra_entries; ++i) images.push_back(kit_peg_image_32("px" + std::to_string(i) + ".tga", 4, 4, pixel));
        std::vector<uint8_t> peg;
        std::string error;
        ASSERT_TRUE(kit_peg(images, &peg, &error)) << error;
        const std::string base = std::string(name).substr(0, std::string(name).find('.'));
        add_loose(base + ".peg", peg);
        add_loose(name, level_make(LEVEL_VERSION_MAX, {{LEVEL_SECTION_STATIC_SOLID, level_body_solid(solid, LEVEL_VERSION_MAX)},
                                                       {LEVEL_SECTION_FAST_GEOMETRY, fast}}));
    };
    write_level("edge.zql", 0);
    write_level("over.zql", 1);
    auto load = [](const char* name) {
        std::vector<uint8_t> bytes;
        cfile f;
        file_init(&f);
        if (file_open(&f, name, FILE_READ) < 0) return -2;
        bytes.resize(static_cast<size_t>(f.size));
        file_read(&f, bytes.data(), f.size);
        file_destroy(&f);
        return level_load_memory(bytes, name);
    };
    auto fill_to = [](int32_t free_slots) {
        for (int32_t i = 0; bm_next_handle() < BM_MAX_SLOTS - free_slots; ++i) bm_load(("f" + std::to_string(i)).c_str());
    };
    constexpr int32_t LEVEL_NAMES = 3 + 2 + 2;

    // The fixed names not yet known: they need room of their own.
    fill_to(LEVEL_NAMES);
    EXPECT_EQ(load("edge.zql"), -1);
    EXPECT_NE(said.find("Level edge.zql names"), std::string::npos) << said;
    EXPECT_EQ(bm_next_handle(), BM_MAX_SLOTS - LEVEL_NAMES);
    level_unload_for_test();
    bm_shutdown();

    know_fixed_bitmaps();
    fill_to(LEVEL_NAMES);
    said.clear();
    EXPECT_EQ(load("over.zql"), -1);
    EXPECT_NE(said.find("Level over.zql names"), std::string::npos) << said;
    EXPECT_EQ(bm_next_handle(), BM_MAX_SLOTS - LEVEL_NAMES);   // nothing of it was taken
    level_unload_for_test();

    ASSERT_EQ(load("edge.zql"), 0) << said;
    EXPECT_TRUE(Fast_geometry_loaded);
    EXPECT_GE(peg_find("edge.peg", -1), 0);
    EXPECT_EQ(bm_next_handle(), BM_MAX_SLOTS);
    level_unload_for_test();
    peg_unload("edge.peg", -1);
    bm_shutdown();
    console_set_output_hook(nullptr);
}

// Loading the demo level again and again, each time released as a level end releases it
// (its package and the unowned ones unloaded, the solid freed, the reader reset), leaves the
// bitmap pools where the first load left them and the geometry pools at their baseline.
TEST_F(LevelDemo, RepeatedLoadsKeepThePoolsAtTheirBaseline) {
    std::string game = folder + "Game Folder";
    std::string error;
    ASSERT_TRUE(kit_build_demo(std::string(ZQ2_SOURCE_DIR) + "/demo", game, &error)) << error;
    fs_set_program_folder(game.c_str());
    ASSERT_TRUE(loadgroup_open_all());
    level_pools before = level_pools::now();
    int32_t slots_after_first = -1, bytes_after_first = -1;
    for (int32_t load = 0; load < 25; ++load) {
        SCOPED_TRACE(load);
        cfile f;
        file_init(&f);
        ASSERT_EQ(file_open(&f, "demo.zql", FILE_READ), 0);
        stream_reader s;
        stream_attach_file(&s, &f);
        level_heaps_ready();
        ASSERT_EQ(level_file_load(&s), 0);
        file_destroy(&f);
        ASSERT_GT(level_solid_texture_count(), 0);
        peg_unload("demo.peg", PEG_OWNER_CALLER);
        peg_unload_unowned();
        level_unload_for_test();
        ASSERT_EQ(level_pools::now(), before);
        int32_t slots = 0, bytes = 0;
        bm_named_room(&slots, &bytes);
        if (load == 0) {
            slots_after_first = slots;
            bytes_after_first = bytes;
        }
        ASSERT_EQ(slots, slots_after_first);
        ASSERT_EQ(bytes, bytes_after_first);
    }
    bm_shutdown();
}
