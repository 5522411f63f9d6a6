// The level compiler's glare and bolt lines as the game reads them: a glare's own type with its
// corona and beam and its flags, in the room it stands in; a bolt aimed at a placed barrel; and the
// errors of bad lines. (The demo's own arc, ending on its barrel, is seen from outside.)
#include "tests/world/level_test_support.h"

#include "core/console.h"
#include "effects/bolt.h"
#include "effects/glare.h"
#include "tools/kit/level_compiler.h"
#include "world/level_scripting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compiles level sources with glare and bolt lines, loads them and inspects the global glare and
// bolt state that results. SetUp points the scripting table at the real glare and bolt functions,
// so the load fills Glare_types, the glare lists and Bolts directly. The tests then follow those
// globals from type to glare to room, or from bolt to end object. TearDown empties them again,
// because they outlive a single test.
const char* const ROOM = "room hall -8 0 -8 8 4 8\nstart 0 1 0\n";

struct LevelLightSource : ::testing::Test {
    level_scripting_calls saved = Level_scripting_calls;

    void SetUp() override
    {
        console_set_output_hook([](const char*) {});
        obj_init();
        // The table holds one type, so types brought by level lines start at index 1.
        glare_tbl_load_text("#Glares\n$Name: \"Lamp\"\n$Light Color: {1, 2, 3}\n#End\n");
        glare_level_reset();
        Level_scripting_calls.glare_type_alloc = glare_type_alloc;
        // Adapts the table's call to glare_create: the three flags arrive as an array and leave as
        // separate arguments.
        Level_scripting_calls.glare_create = [](const vector3* p, const vector3* f, int32_t type, int32_t uid, bool sky,
                                                const bool flags[3]) {
            // Ties the type to the glare made from it, which lets the test go from
            // Glare_types[1].level_uid back to the lamp. The range check keeps a type index
            // outside the table from being written through.
            if (type >= 0 && type < Glare_type_count) Glare_types[type].level_uid = uid;
            glare_create(p, f, type, uid, sky, flags[0], flags[1], flags[2]);
        };
        Level_scripting_calls.bolt_emitter_retarget = bolt_emitter_retarget;
    }
    void TearDown() override
    {
        Level_scripting_calls = saved;
        bolts_level_unload();
        glare_level_reset();
        obj_destroy_all();
        level_unload_for_test();
        console_set_output_hook(nullptr);
    }
};

TEST_F(LevelLightSource, AGlareLineBringsItsOwnTypeAndStandsInItsRoom)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(kit_level_compile(std::string(ROOM) +
                                      "glare lamp 1 3 7 heading 180 pitch 30 color 250 200 100 corona \"c.tga\" 120 "
                                      "0.9 0.5 1.5 0.25 beam \"b.tga\" 0.8 2.5 0.6 noblind\n"
                                      "glare star 0 3 0 color 9 9 9 sky unoccluded\n",
                                  &bytes, &error))
        << error;
    ASSERT_EQ(level_load_memory(bytes, "glares.zql"), 0);
    // One type from the table plus one for each of the two glare lines.
    ASSERT_EQ(Glare_type_count, 3);
    const glare_type& t = Glare_types[1];
    EXPECT_EQ(t.light_color.r, 250);
    EXPECT_EQ(t.light_color.b, 100);
    // The line gives the full cone of 120 degrees; the type keeps half of it.
    EXPECT_FLOAT_EQ(t.half_cone, 60.0f);
    EXPECT_FLOAT_EQ(t.intensity, 0.9f);
    EXPECT_FLOAT_EQ(t.radius_distance, 0.5f);
    EXPECT_FLOAT_EQ(t.radius_scale, 1.5f);
    EXPECT_FLOAT_EQ(t.diminish, 0.25f);
    EXPECT_FLOAT_EQ(t.volumetric_height, 0.8f);
    EXPECT_FLOAT_EQ(t.volumetric_length, 2.5f);
    EXPECT_FLOAT_EQ(t.volumetric_alpha_scale, 0.6f);
    EXPECT_NE(t.level_uid, -1);
    glare* lamp = glare_world_first();
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->flags, GLARE_ON | GLARE_NO_BLIND);
    // Heading 180 and 30 degrees down: back toward -z, tipped toward the floor.
    EXPECT_NEAR(lamp->direction.z, -0.866f, 1e-3f);
    // A pitch of 30 is downward: y is -sin 30 = -0.5, and z is cos 180 times cos 30 = -0.866.
    EXPECT_NEAR(lamp->direction.y, -0.5f, 1e-3f);
    EXPECT_EQ(glare_type_get(t.level_uid), lamp);
    // The sky word puts the star in a list of its own, yet it is still counted in the room below.
    glare* star = glare_sky_first();
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->flags, GLARE_ON | GLARE_UNOCCLUDED);
    // Both stand in the hall, newest first.
    g_room* hall = g_solid_find_room(Level_state.static_solid, nullptr, &lamp->position, &lamp->position);
    ASSERT_NE(hall, nullptr);
    EXPECT_EQ(glare_room_count(hall), 2);
    EXPECT_EQ(glare_room_first(hall), star);
    // The next level starts from the table's types again.
    glare_level_reset();
    EXPECT_EQ(Glare_type_count, 1);
}

TEST_F(LevelLightSource, ABoltLineAimsAtItsPlacedEndObject)
{
    std::vector<uint8_t> bytes;
    std::string error;
    // The bolt's "end pylon" refers to the name given on the clutter line, not to the clutter's
    // class "barrel". The second bolt has no end object, so its end is a plain point in the level.
    ASSERT_TRUE(kit_level_compile(std::string(ROOM) +
                                      "clutter \"barrel\" 2 0.6 2 name pylon\n"
                                      "bolt arc 2 3.5 2 to 0 0.6 0 end pylon width 0.2 jitter 0.05 spread 0.4 points "
                                      "6 every 0.5 1.5 life 0.1 0.3 color 10 20 30 40 flags 4\n"
                                      "bolt free -2 3 -2 to -2 0 -2 off bitmap \"\"\n",
                                  &bytes, &error))
        << error;
    ASSERT_EQ(level_load_memory(bytes, "bolts.zql"), 0);
    ASSERT_EQ(Level_bolt_emitter_count, 2);
    const bolt& arc = Bolts[0];
    ASSERT_TRUE(arc.constructed);
    EXPECT_TRUE(arc.enabled);
    EXPECT_FLOAT_EQ(arc.width, 0.2f);
    EXPECT_FLOAT_EQ(arc.point_jitter, 0.05f);
    EXPECT_NEAR(arc.start_jitter_length, 0.4f, 1e-5f);
    // The 6 points of the line read back as a point_count of 5.
    EXPECT_EQ(arc.arcs[0].point_count, 5);
    EXPECT_NEAR(arc.interval_min, 0.5f, 1e-5f);
    EXPECT_NEAR(arc.interval_max, 1.5f, 1e-5f);
    EXPECT_NEAR(arc.life_max, 0.3f, 1e-5f);
    EXPECT_EQ(arc.colour.g, 20);
    EXPECT_EQ(arc.flags, BOLT_FLAG_ADDITIVE);
    // The end point is the barrel's top in the barrel's own frame.
    EXPECT_NEAR(arc.end_point.y, 0.6f, 1e-5f);
    // No clutter classes here, so the barrel is never made: the bolt waits for it, unstruck.
    EXPECT_EQ(arc.end_object_uid, 4000);
    // The uid of the end object is known from the level, but no object with it exists, so the
    // handle stays -1.
    EXPECT_EQ(arc.end_object, -1);
    // A strike on a bolt whose end object is missing must start no arc, so each arc's life stays
    // at or below zero.
    bolt_strike(&Bolts[0]);
    for (const bolt_arc& a : arc.arcs) EXPECT_LE(a.life, 0.0f);
    EXPECT_NE(arc.room, nullptr);
    const bolt& loose = Bolts[1];
    EXPECT_FALSE(loose.enabled);
    EXPECT_EQ(loose.end_object_uid, -1);
    EXPECT_NEAR(loose.end_point.y, 0.0f, 1e-4f);
    EXPECT_EQ(loose.bitmap, -1);
}

TEST_F(LevelLightSource, BadGlareAndBoltLinesNameTheirFault)
{
    // The glare lines lack a colour, give a corona two of its five numbers, or end in an unknown
    // word. The bolt lines lack "to", start and end at the same point, name an end that was never
    // placed, or give an interval whose least, 2, exceeds its most, 1.
    const struct {
        const char* line;
        const char* fault;
    } cases[] = {
        {"glare g 0 1 0\n", "glare NAME X Y Z"},
        {"glare g 0 1 0 color 1 2 3 corona \"c.tga\" 1 2\n", "glare NAME X Y Z"},
        {"glare g 0 1 0 color 1 2 3 shiny\n", "glare NAME X Y Z"},
        {"bolt b 0 1 0 0 2 0\n", "bolt NAME X Y Z to"},
        {"bolt b 0 1 0 to 0 1 0\n", "two different points"},
        {"bolt b 0 1 0 to 0 2 0 end nobody\n", "no placed thing named nobody"},
        {"bolt b 0 1 0 to 0 2 0 every 2 1\n", "least to its most"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(kit_level_compile(std::string(ROOM) + c.line, &bytes, &error)) << c.line;
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.line << ": " << error;
    }
}

}  // namespace
