// The level compiler's gallery pieces read back through the level reader: a wall mirror matched
// with its room, a water surface named by its room, a texture's scroll record on its chunks; and
// the statements' mistakes named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level_test_support.h"
#include "tools/kit/level_compiler.h"
#include "world/face.h"
#include "world/fast_renderer.h"
#include "world/mirror.h"
#include "world/level_scripting.h"
#include "world/room.h"

namespace {

// Each source in these tests starts with this text, so the lines under test can rely on a hall
// spanning 10 by 3 by 10 from the origin and on textures named wall, belt and water.
const std::string Room =
    "texture wall \"w.tga\" color 90 110 120\n"
    "texture belt \"b.tga\" color 230 60 200 stripes scroll 0 1.5\n"
    "texture water \"l.tga\"\n"
    "room hall 0 0 0  10 3 10  walls=wall floor=wall ceiling=wall\n";

struct LevelCompilerFeatures : ::testing::Test {
    void TearDown() override {
        // Mirrors hold pointers to rooms of the loaded solid, so the mirror table is emptied while
        // that solid still exists.
        mirror_level_unload();
        level_unload_for_test();
    }
};

TEST_F(LevelCompilerFeatures, AMirrorAPoolAndAScrollingBeltReadBack) {
    const std::string source = Room +
                               "block hall belt 9.7 0.5 4  10 2.5 6  tex=belt\n"
                               "mirror hall looking 0 0.5 3  0.1 2.5 7  reflect 100 tex=wall\n"
                               "water hall pool 2 2 5 5 0.4 tex=water color 30 60 120 far 9\n";
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(kit_level_compile(source, &bytes, &error)) << error;
    ASSERT_EQ(level_load_memory(bytes), 0);

    ASSERT_EQ(Mirror_count, 1);
    ASSERT_NE(Mirrors[0].room, nullptr);
    EXPECT_TRUE(Mirrors[0].room->flags & G_ROOM_MIRROR);
    // The mirror box spans x 0 to 0.1 against the wall at x = 0, so it reflects on its far side.
    // With normal (1, 0, 0), a point there gives 1 * 0.1 + distance = 0, hence -0.1.
    EXPECT_FLOAT_EQ(Mirrors[0].normal.x, 1.0f);
    EXPECT_FLOAT_EQ(Mirrors[0].distance, -0.1f);
    EXPECT_EQ(Level_mirror_face_count, 1) << "the reflecting face only";

    const g_room* hall = nullptr;
    // The source declares one room, so the last entry of the regular list, where the loop leaves
    // hall, is the one wanted.
    for (const g_room* r = Level_state.static_solid->regular_rooms; r != nullptr; r = r->next_regular) hall = r;
    ASSERT_NE(hall, nullptr);
    ASSERT_NE(hall->liquid_room, nullptr);
    const g_face* surface = hall->liquid_room->faces;
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(surface->flags & G_FACE_LIQUID);
    EXPECT_FLOAT_EQ(surface->plane.normal.y, 1.0f);
    // The surface faces up at y = 0.4, so 1 * 0.4 + d = 0 makes d -0.4. The sign is turned to
    // compare it with the height in the source.
    EXPECT_FLOAT_EQ(-surface->plane.d, 0.4f);
    EXPECT_EQ(hall->liquid_room->liquid_fog_color[2], 120);

    ASSERT_EQ(Texture_scroll_file_count, 1);
    // Records from the file stand behind the built-in ones in Texture_scrolls. A chunk counts from
    // the file's first record instead, which is why the loop below looks for 0.
    EXPECT_FLOAT_EQ(Texture_scrolls[FAST_SCROLL_BUILT_IN].v_period, 1.5f);
    int32_t scrolled = 0;
    for (int32_t m = 0; m < fast_geometry_mesh_count(); ++m) {
        const fast_mesh* mesh = fast_geometry_mesh(m);
        for (int32_t c = 0; c < mesh->chunk_count; ++c) scrolled += mesh->chunks[c].scroll == 0;
    }
    EXPECT_EQ(scrolled, 1) << "the belt's one chunk";
}

TEST(LevelCompilerFeatureErrors, TheMistakesAreNamed) {
    struct row {
        const char* lines;
        const char* error;
    } rows[] = {
        {"mirror hall m 4 0.5 3  4.1 2.5 7  reflect 100\n", "mirror m stands on no wall of room hall"},
        {"mirror hall m 0 0.5 3  1 2.5 7  reflect 100\n", "a mirror is at most 0.25 thick along x or z"},
        {"mirror hall m 0 0.5 3  0.1 2.5 7  reflect 300\n", "a mirror's reflect is 0 to 255"},
        {"water hall p 2 2 12 5 0.4 tex=water\n", "water p lies out of room hall"},
        {"water hall p 2 2 5 5 0.4 tex=water\nwater hall q 6 6 8 8 0.4 tex=water\n", "room hall holds one water"},
        {"lift up 4 0 4  5 0.3 5  rise 1 time 1 event nowhere\n", "lift up: no event named nowhere"},
        {"texture odd \"o.tga\" sparkle\n", "texture KEY \"name.tga\" [color R G B] [stripes] [scroll U V]"},
    };
    // The expected text is searched for inside the message, so the words around it may change. In
    // the first row, the mirror at x 4 to 4.1 touches neither the wall at 0 nor the one at 10.
    for (const row& r : rows) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(kit_level_compile(Room + r.lines, &bytes, &error)) << r.lines;
        EXPECT_NE(error.find(r.error), std::string::npos) << error;
    }
}

}  // namespace

namespace {

// The defaults differ from the values the test asks for, so an option that does not arrive shows
// up as a mismatch.
struct heard_ambient {
    float min_distance = 0, volume = 0, rolloff = 0;
    int32_t delay = -1;
};
// Kept at namespace scope because the replacement callback captures nothing and still has to write
// here.
heard_ambient Heard;

}  // namespace

// Each option's value goes to its own key: a key read after its value was taken for the value.
TEST_F(LevelCompilerFeatures, AnAmbientSoundKeepsEachOptionItNames) {
    const auto saved = Level_scripting_calls.ambient_create;
    Level_scripting_calls.ambient_create = [](int32_t, const char*, const vector3*, float a, float b, float c,
                                              int32_t value) { Heard = {a, b, c, value}; };
    std::vector<uint8_t> bytes;
    std::string error;
    const bool compiled =
        kit_level_compile(Room + "ambient hum \"hum.wav\" 2 1 2 min 3 volume 0.6 rolloff 2 delay 1500\n", &bytes, &error);
    const int loaded = compiled ? level_load_memory(bytes) : -1;
    // The real callback goes back before the first ASSERT: a failed ASSERT returns from the test
    // at once and would leave the fake in place.
    Level_scripting_calls.ambient_create = saved;
    ASSERT_TRUE(compiled) << error;
    ASSERT_EQ(loaded, 0);
    EXPECT_FLOAT_EQ(Heard.min_distance, 3.0f);
    EXPECT_FLOAT_EQ(Heard.volume, 0.6f);
    EXPECT_FLOAT_EQ(Heard.rolloff, 2.0f);
    EXPECT_EQ(Heard.delay, 1500);
}
