// The demo's fan, compiled from its text sources and the demo skeleton.tbl: both LODs load
// into one base character, and an instance on skeleton "fan" spins through "idle" and its
// trigger.
#include "tests/models/models_fixture.h"
#include "tests/core/fs_fixture.h"

#include "models/animation.h"
#include "models/character.h"
#include "models/skeleton.h"

#include <fstream>
#include <sstream>

namespace {

std::string demo_text(const std::string& relative)
{
    std::ifstream in(std::string(ZQ2_SOURCE_DIR) + "/demo/" + relative, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct DemoFan : mesh_fixture {
    void SetUp() override
    {
        mesh_fixture::SetUp();
        std::string table = demo_text("tables/skeleton.tbl");
        add_loose("skeleton.tbl", std::vector<uint8_t>(table.begin(), table.end()));
        for (const char* n : {"fan", "fan_b"}) {
            kit_mesh m;
            std::string error;
            ASSERT_TRUE(kit_mesh_compile(demo_text(std::string("models/") + n + ".txt"), &m, &error)) << error;
            ASSERT_TRUE(m.character);
            add_loose(std::string(n) + ".zqc", kit_mesh_bytes(m));
        }
        for (const char* n : {"fan_spin", "fan_sway"}) {
            kit_anim a;
            std::string error;
            ASSERT_TRUE(kit_anim_compile(demo_text(std::string("models/") + n + ".anim.txt"), &a, &error)) << error;
            add_loose(std::string(n) + ".zqa", kit_anim_bytes(a));
        }
        anim_init();
        character_init();
    }
};

TEST_F(DemoFan, LoadsBothLodsAndSpinsThroughItsTrigger)
{
    // As the permanent preload reads perm_file_list.txt.
    base_character* fan = character_load("fan.zqc", 1, -1, MEM_TYPE_ARENA_1);
    ASSERT_NE(fan, nullptr);
    EXPECT_EQ(character_load("fan_b.zqc", 1, -1, MEM_TYPE_ARENA_1), fan);
    EXPECT_EQ(fan->lod_count, 2);
    EXPECT_EQ(fan->bone_count, 3);
    EXPECT_EQ(character_find_bone_containing(fan, "blades"), 2);
    EXPECT_EQ(Console_text.find("refused"), std::string::npos) << Console_text;

    character_set_skeleton(fan, "fan");
    character_instance* ci = character_instance_alloc(fan);
    ASSERT_NE(ci, nullptr);
    EXPECT_EQ(character_instance_sphere_count(ci), 1);
    anim_load("fan_spin.mvf", nullptr);
    character_instance_set_weight(ci, "idle", 1.0f, nullptr);
    ASSERT_EQ(ci->channel_count, 1);
    bool fired = false;
    matrix43 quarter{};
    for (int frame = 0; frame < 30 && !fired; ++frame) {  // 30 frames of 1/60 s: half a turn
        character_instance_process_anims(ci, 1.0f / 60);
        fired = character_instance_trigger_fired(ci, "blade");
        if (frame == 14)
            character_instance_compute_bone(ci, &quarter, 2);
    }
    EXPECT_TRUE(fired);
    EXPECT_FALSE(character_instance_trigger_fired(ci, "blade"));
    // A quarter second in, the blades have turned a quarter about the hub and stay on it.
    EXPECT_NEAR(quarter.rot.right.x, 0.0f, 0.05f);
    EXPECT_NEAR(quarter.origin.y, 1.0f, 1e-4f);
    EXPECT_NEAR(quarter.origin.z, 0.16f, 1e-4f);
    matrix43 stand;
    character_instance_compute_bone(ci, &stand, 0);
    EXPECT_NEAR(stand.rot.right.x, 1.0f, 1e-5f);
}

} // namespace
