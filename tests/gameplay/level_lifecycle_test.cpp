// The level lifecycle's rules: bounded pending names, the failure paths of a load, the autosave
// outcome codes, the per-level cases and the sky rotation.
#include "gameplay/level.h"
#include "gameplay/level_lifecycle.h"
#include "tests/models/models_fixture.h"

#include "core/console.h"
#include "core/fs_fixture.h"
#include "core/cfile.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/memory.h"
#include "core/toc.h"
#include "tests/world/level_test_support.h"
#include "world/level_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>

namespace {

// Covers what happens around a level: naming the next one, loading, failing to load and unloading,
// plus small decision rules for autosaves, weapon preloads and the sky. Console text reaches
// Printed through the capture hook, so tests that look for a message, or for its absence, clear
// the string first and remove the hook when done. The file-based tests write loose files, load
// them by name and then inspect the arenas, the release callbacks or the mesh cache. The rule
// tests call a function once per table row and compare its answer.
std::string Printed;
// Appends rather than replaces, so a message printed in several pieces can still be found whole.
void capture(const char* text) { Printed += text; }

// A refused name must leave the pending one as it was, so the test checks the old name again after
// the refusal.
TEST(LevelLifecycleTest, APendingNameIsBoundedAndATooLongOneIsRefusedWithAMessage)
{
    console_set_output_hook(capture);
    Printed.clear();
    const std::string longest(LEVEL_PENDING_NAME_MAX, 'a');
    ASSERT_TRUE(level_set_next(longest.c_str()));
    EXPECT_EQ(std::string(Next_level_name), longest);
    // MAX - 3 letters plus the four characters of ".zql" make MAX + 1, one more than fits.
    const std::string too_long = std::string(LEVEL_PENDING_NAME_MAX - 3, 'b') + ".zql";
    EXPECT_FALSE(level_set_next(too_long.c_str()));
    EXPECT_EQ(std::string(Next_level_name), longest);   // unchanged
    EXPECT_NE(Printed.find("Level name too long"), std::string::npos) << Printed;
    EXPECT_FALSE(level_set_next(nullptr));
    ASSERT_TRUE(level_set_next("l01s1.zql"));
    EXPECT_STREQ(Next_level_name, "l01s1.zql");
    // Empties the pending name, so that later tests do not find a level waiting.
    level_set_next("");
    console_set_output_hook(nullptr);
}

class LevelLifecycleFiles : public fs_fixture {};

// Both failures return -1 and leave no level loaded; the difference is the message, which appears
// once a file was found but could not be read as a level.
TEST_F(LevelLifecycleFiles, ALevelThatCannotBeOpenedFailsSilentlyAndABadOneSaysSo)
{
    console_set_output_hook(capture);
    Printed.clear();
    EXPECT_EQ(level_load("nosuch.zql"), -1);
    EXPECT_EQ(Printed.find("Failed to load level"), std::string::npos) << Printed;
    EXPECT_FALSE(level_is_loaded());
    const std::string junk = "not a level file at all";
    // The file exists and opens, so the failure has to come from its content.
    add_loose("broken.zql", std::vector<uint8_t>(junk.begin(), junk.end()));
    EXPECT_EQ(level_load("broken.zql"), -1);
    EXPECT_NE(Printed.find("Failed to load level broken.zql\n"), std::string::npos) << Printed;
    EXPECT_FALSE(level_is_loaded());
    console_set_output_hook(nullptr);
}

// Indexed by arena number; the test registers callbacks for 1, 2 and 3.
int Arena_releases[4];
// The callback learns its arena from the registered pointer, which therefore has to stay valid for
// as long as the registration does.
void count_release(void* type) { ++Arena_releases[*static_cast<int32_t*>(type)]; }

// Arenas 2 and 3 hold one level at a time: a level whose resource list names an animation of
// three fifths of arena 2 loads again and again, a megabyte of level data taken after each load
// never adds up to an overflow, the level's release callbacks run at its unload, and arena 1's
// (the run's own meshes and effects) do not.
TEST_F(LevelLifecycleFiles, TheLevelArenasHoldOneLevelAtATime)
{
    // Static, so that repeating the test in one process does not set up the heaps again.
    static const bool heaps = mem_heaps_init() != 0;
    ASSERT_TRUE(heaps);
    console_set_output_hook(capture);
    // Three fifths of the arena puts its size near 5 MiB, so two levels kept at once would need 6
    // MiB for this animation alone and the second pass would already fail.
    constexpr int32_t BIG = 3 * 1024 * 1024;
    add_loose("big.zqa", std::vector<uint8_t>(BIG, 7));
    kit_bytes animations;
    kit_put_level_resources(&animations, LEVEL_SECTION_RES_ANIMATIONS, {"big"});
    kit_level_solid solid = level_one_room({-1, -1, -1}, {3, 1, 3}, true);
    add_loose("big.zql", level_make(295, {{LEVEL_SECTION_RES_ANIMATIONS, animations},
                                          {LEVEL_SECTION_STATIC_SOLID, level_body_solid(solid, 295)}}));
    // Static because the arena 1 callback is not run by the unloads and keeps its pointer past the
    // loop.
    static int32_t types[4] = {0, 1, 2, 3};
    std::memset(Arena_releases, 0, sizeof Arena_releases);
    mem_on_release(count_release, &types[1], MEM_TYPE_ARENA_1);
    int32_t first_use = -1;
    for (int pass = 0; pass < 8; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_EQ(level_load("big.zql"), 0) << Printed;
        // The first load sets the mark; an equal value on later passes shows that nothing is left
        // behind from the level before.
        if (pass == 0) first_use = Mem_arena_2.used;
        EXPECT_EQ(Mem_arena_2.used, first_use);
        // The animation is taken from the upper end, so top must have moved down by at least its
        // size, while used counts from the lower end.
        EXPECT_LE(Mem_arena_2.top, mem_arena_size(&Mem_arena_2) - BIG);
        ASSERT_NE(mem_arena_alloc(&Mem_arena_2, 1024 * 1024), nullptr);
        ASSERT_NE(mem_arena_alloc(&Mem_arena_3, 64 * 1024), nullptr);
        // Registered anew on each pass, because an unload uses the callbacks up: if old ones
        // stayed, the count would grow by more than one per pass.
        mem_on_release(count_release, &types[2], MEM_TYPE_ARENA_2);
        mem_on_release(count_release, &types[3], MEM_TYPE_ARENA_3);
        level_unload(true);
        EXPECT_EQ(Mem_arena_2.used, 0);
        // An empty arena has top at its last byte, hence size - 1.
        EXPECT_EQ(Mem_arena_2.top, mem_arena_size(&Mem_arena_2) - 1);
        EXPECT_EQ(Mem_arena_3.used, 0);
        EXPECT_EQ(Arena_releases[2], pass + 1);
        EXPECT_EQ(Arena_releases[3], pass + 1);
    }
    EXPECT_EQ(Arena_releases[1], 0);
    console_set_output_hook(nullptr);
}

// Code 1 is the success, with all four conditions met. Each other row clears one condition and
// names the one that stopped the save: 0 for no name, 2 for not selected, 3 for not tested, 4 for
// not written.
TEST(LevelLifecycleTest, AutosaveOutcomeCodes)
{
    struct row {
        bool named, selected, tested, written;
        int32_t code;
    } rows[] = {
        {false, true, true, true, 0}, {true, false, true, true, 2}, {true, true, false, true, 3},
        {true, true, true, true, 1},  {true, true, true, false, 4},
    };
    for (const row& r : rows)
        EXPECT_EQ(gameplay_autosave_outcome(r.named, r.selected, r.tested, r.written), r.code)
            << r.named << r.selected << r.tested << r.written;
}

// The training test ignores case and accepts null as no training level, whereas the preload rule
// compares the level name exactly.
TEST(LevelLifecycleTest, TrainingLevelsAndTheFirstPersonPreloadCases)
{
    EXPECT_TRUE(level_is_training("TRAIN01.zql"));
    EXPECT_TRUE(level_is_training("train02.zql"));
    EXPECT_FALSE(level_is_training("train03.zql"));
    EXPECT_FALSE(level_is_training(nullptr));

    // The order of choice is the held gun, then the level's own case, then the best gun. For
    // l04s2.zql with nothing held, 24 replaces the best gun 3; with 7 held, 7 stays.
    struct row {
        const char* level;
        int32_t held, best, type;
    } rows[] = {
        {"l00s1.zql", -1, 3, 14}, {"l04s2.zql", -1, 3, 24}, {"l09s4.zql", -1, 3, 26},
        {"L04S2.zql", -1, 3, 3},   // the name test is case-sensitive
        {"l04s2.zql", 7, 3, 7},    // a held gun wins
        {"demo.zql", -1, -1, -1},
    };
    for (const row& r : rows) EXPECT_EQ(level_fp_preload_type(r.level, r.held, r.best), r.type) << r.level;

    // At most two names come back, and the returned count says how many entries are filled.
    const char* names[2];
    EXPECT_EQ(level_fp_weapon_models(2, names), 2);
    EXPECT_STREQ(names[1], "12mm handgun left");
    EXPECT_EQ(level_fp_weapon_models(24, names), 2);
    EXPECT_STREQ(names[0], "Tank_mg");
    EXPECT_EQ(level_fp_weapon_models(10, names), 1);
    EXPECT_STREQ(names[0], "Rail_Driver");
    // -1 has to be accepted, since the preload rule above answers it when there is no gun.
    for (int32_t none : {20, 21, 23, 27, 40, -1}) EXPECT_EQ(level_fp_weapon_models(none, names), 0) << none;
}

TEST(LevelLifecycleTest, TheSkyTurnsAboutItsAxisAndAnUnknownLetterLeavesIt)
{
    // Half a second at 60 degrees a second is 30 degrees, turned into radians by 0.017453292: c is
    // about 0.866 and s is 0.5.
    const float c = std::cos(0.5f * 0.017453292f * 60.0f), s = std::sin(0.5f * 0.017453292f * 60.0f);
    struct row {
        char axis;
        vector3 right, up, forward;
    } rows[] = {
        {'x', {1, 0, 0}, {0, c, -s}, {0, s, c}},
        {'Y', {c, 0, s}, {0, 1, 0}, {-s, 0, c}},
        {'z', {c, -s, 0}, {s, c, 0}, {0, 0, 1}},
        {'q', {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    };
    for (const row& r : rows) {
        // The angle builds up from step to step, so each row starts from the defaults, which are
        // checked on the way.
        level_set_property_defaults();
        EXPECT_EQ(Level_sky_rotation.rate, 0.0f);
        EXPECT_EQ(Level_sky_rotation.axis, 'x');
        Level_sky_rotation.rate = 60.0f;
        Level_sky_rotation.axis = r.axis;
        level_sky_rotation_step(0.5f);
        // The angle advances for the unknown letter too; it is the orientation that stays the
        // identity.
        EXPECT_FLOAT_EQ(Level_sky_rotation.angle, 30.0f);
        const matrix3& m = Level_sky_rotation.orientation;
        for (int i = 0; i < 3; ++i) {
            const vector3& got = i == 0 ? m.right : i == 1 ? m.up : m.forward;
            const vector3& want = i == 0 ? r.right : i == 1 ? r.up : r.forward;
            EXPECT_NEAR(got.x, want.x, 1e-5f) << r.axis << " row " << i;
            EXPECT_NEAR(got.y, want.y, 1e-5f) << r.axis << " row " << i;
            EXPECT_NEAR(got.z, want.z, 1e-5f) << r.axis << " row " << i;
        }
    }
    level_set_property_defaults();
}

}  // namespace

// The start-up's permanent meshes (the carve rocks among them) outlive a level; the level's own go.
struct LevelUnloadMeshes : mesh_fixture {};

// The arena given at load time decides a mesh's fate: the rock in arena 1 survives the unload, the
// crate in arena 2 does not.
TEST_F(LevelUnloadMeshes, PermanentMeshesStayAndTheLevelsOwnAreReleased)
{
    // The files carry the extension .zqm while the loads ask for .k3d; the loader finds one by the
    // other.
    add_loose("rock.zqm", kit_mesh_bytes(kit_two_by_two()));
    add_loose("crate.zqm", kit_mesh_bytes(kit_two_by_two()));
    k3d_mesh* rock = k3d_load("rock.k3d", MEM_TYPE_ARENA_1, nullptr, 0, 0);
    k3d_mesh* crate = k3d_load("crate.k3d", MEM_TYPE_ARENA_2, nullptr, 0, 0);
    ASSERT_TRUE(rock != nullptr && crate != nullptr);
    level_unload(true);
    EXPECT_TRUE(k3d_is_cached(rock));
    EXPECT_GT(rock->lod_count, 0) << "its geometry is kept";
    // crate is a stale pointer by now: it is looked up in the cache but must not be dereferenced.
    EXPECT_FALSE(k3d_is_cached(crate));
    EXPECT_EQ(k3d_load("rock.k3d", MEM_TYPE_ARENA_1, nullptr, 0, 0), rock) << "no second read";
}
