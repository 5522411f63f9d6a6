// skeleton.tbl: groups and their fallback to "root", registration of the animation files,
// triggers, and the table's limits as fatal table errors.
#include "tests/core/fs_fixture.h"
#include "tests/models/models_fixture.h"

#include "models/animation.h"
#include "models/skeleton.h"

namespace {

// Feeds skeleton tables to the animation loader and checks what the lookups then give back. A
// table goes in as a loose skeleton.tbl, built from kit structures by load() or passed as raw text
// to load_text(), and both end in anim_init(), which reads it. Lookups by skeleton, group, state
// or file name therefore come after a load. The limit test generates tables just within and just
// beyond each bound and expects the second kind to end the process.
struct Skeleton : fs_fixture {
    console_capture console;

    void SetUp() override
    {
        fs_fixture::SetUp();
        mem_heaps_init();
    }

    void load(const std::vector<kit_skeleton>& skeletons)
    {
        std::string text = kit_skeleton_table_text(skeletons);
        add_loose("skeleton.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        anim_init();
    }

    void load_text(const std::string& text)
    {
        add_loose("skeleton.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        anim_init();
    }
};

kit_skeleton fan()
{
    kit_skeleton s{"fan", {}};
    kit_skeleton_group root;
    root.states = {{"idle", "fan_spin.mvf", {{"blade", 15}, {"b", 1}, {"c", 2}, {"d", 3}, {"fifth", 4}}}};
    root.actions = {{"sway", "fan_sway.mvf", 1.5f, ""}};
    // This group has its own idle but no sway, so it shows both the override and the fallback to
    // root.
    kit_skeleton_group fast{"fast", {{"idle", "fan_fast.mvf", {}}}, {}};
    s.groups = {root, fast};
    return s;
}

TEST_F(Skeleton, GroupsFallBackToRootAndTriggersCountInFrames)
{
    kit_skeleton plain{"a_skeleton_with_a_long_name", {kit_skeleton_group{}}};
    // The same file as fan's idle, in another case and without triggers, so it has to join the
    // existing record and not make a second one.
    plain.groups[0].states = {{"stand", "Fan_Spin.MVF", {}}};
    load({fan(), plain});
    ASSERT_EQ(skeleton_count(), 2);
    skeleton* s = skeleton_find("FAN");
    ASSERT_NE(s, nullptr);
    // Ids run one ahead of indices: fan comes first in the table and has id 1, while index 1 is
    // the second skeleton.
    EXPECT_EQ(s->id, 1);
    EXPECT_EQ(s->group_count, 2);
    EXPECT_STREQ(s->group_names[0], "root");
    EXPECT_STREQ(s->group_names[1], "fast");
    EXPECT_STREQ(skeleton_by_index(1)->name, "a_skeleton_with_a_long_");  // cut to 23
    EXPECT_EQ(skeleton_by_index(1)->group_count, 1);

    animation* idle = skeleton_find_anim(s, "IDLE", nullptr);
    ASSERT_NE(idle, nullptr);
    EXPECT_STREQ(idle->file_name, "fan_spin.mvf");
    // The extension plays no part in a file lookup: .zqa, .mvf and the bare name all reach the
    // record.
    EXPECT_EQ(skeleton_find_anim(s, "idle", "Fast"), anim_find("fan_fast.zqa"));
    // A group without the name gives root's.
    EXPECT_EQ(skeleton_find_anim(s, "sway", "fast"), anim_find("fan_sway"));
    EXPECT_EQ(skeleton_find_anim(s, "missing", "fast"), nullptr);
    EXPECT_STREQ(skeleton_anim_name(s, anim_find("fan_sway")), "sway");
    EXPECT_EQ(skeleton_anim_name(s, nullptr), nullptr);

    // One record for the file named twice, whatever its case.
    EXPECT_EQ(anim_find("FAN_SPIN.zqa"), idle);
    EXPECT_EQ(idle->registrations, 2);
    EXPECT_EQ(std::string(idle->triggers[0].name), "blade");
    // A trigger's frame becomes ticks at 160 per frame, so 15 gives 2400. The triggers come from
    // fan's entry and outlast the second registration, which has none.
    EXPECT_EQ(idle->triggers[0].tick, 2400);
    EXPECT_EQ(idle->triggers[3].tick, 3 * 160);
    EXPECT_TRUE(anim_is_state(idle));
    animation* sway = anim_find("fan_sway.mvf");
    EXPECT_FALSE(anim_is_state(sway));
    EXPECT_FLOAT_EQ(sway->duration, 1.5f);
    EXPECT_EQ(sway->sound_set, -1);
}

// The later registration decides the kind and duration of a shared record, so the order of a and b
// in load() matters. The state name "walk" still leads to that record.
TEST_F(Skeleton, AFileGivenAsStateThenActionEndsAsTheAction)
{
    kit_skeleton a{"a", {kit_skeleton_group{}}}, b{"b", {kit_skeleton_group{}}};
    a.groups[0].states = {{"walk", "shared.mvf", {}}};
    b.groups[0].actions = {{"wave", "shared.mvf", 2.25f, "Wave"}};
    load({a, b});
    animation* shared = anim_find("shared");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->registrations, 2);
    EXPECT_FALSE(anim_is_state(shared));
    EXPECT_FLOAT_EQ(shared->duration, 2.25f);
    EXPECT_EQ(skeleton_find_anim(skeleton_find("a"), "walk", nullptr), shared);
}

TEST_F(Skeleton, AnEmptyTableHoldsNoSkeletons)
{
    load_text("");
    EXPECT_EQ(skeleton_count(), 0);
    EXPECT_EQ(skeleton_find("fan"), nullptr);
}

// Builds a table that pushes one limit while staying inside the others. The opening "big" skeleton
// counts too, so 73 further names make 74. For "files" a new group opens at every 100th entry,
// because 800 states in one group would hit the limit of 128 animations first.
std::string many(const char* what, int count)
{
    std::string text = "$Name: \"big\"\r\n";
    for (int i = 0; i < count; ++i) {
        char line[96];
        if (std::string(what) == "groups")
            std::snprintf(line, sizeof line, "$Group: \"g%d\"\r\n", i);
        else if (std::string(what) == "anims")
            std::snprintf(line, sizeof line, "+State: \"s%d\" \"a%d.mvf\"\r\n", i, i);
        else if (std::string(what) == "files")
            std::snprintf(line, sizeof line, "%s+State: \"s\" \"f%d.mvf\"\r\n", i % 100 == 0 ? "$Group: \"g\"\r\n" : "",
                          i);
        else
            std::snprintf(line, sizeof line, "$Name: \"s%d\"\r\n", i);
        text += line;
    }
    return text;
}

TEST_F(Skeleton, LimitsAreFatalAndNameTheTable)
{
    struct limit_case {
        const char* what;
        // The 31 groups that still fit match a limit of 32, since root takes the first slot of a
        // skeleton.
        int within, beyond;
        const char* message;
    } cases[] = {
        {"skeletons", 73, 74, "skeleton.tbl holds at most 74 skeletons"},
        {"groups", 31, 32, "skeleton.tbl holds at most 32 groups per skeleton"},
        {"anims", 128, 129, "skeleton.tbl holds at most 128 animations per group"},
        {"files", 800, 801, "skeleton.tbl names at most 800 animation files"},
    };
    for (const limit_case& c : cases) {
        load_text(many(c.what, c.within));
        EXPECT_GT(skeleton_count(), 0) << c.what;
        std::string text = many(c.what, c.beyond);
        // The failing load runs in the death test's child process, so its exit with code 1 leaves
        // this process and its tables alone.
        EXPECT_EXIT(load_text(text), ::testing::ExitedWithCode(1), c.message) << c.what;
    }
}

TEST_F(Skeleton, AMissingTableIsFatal)
{
    EXPECT_EXIT(anim_init(), ::testing::ExitedWithCode(1), "skeleton.tbl");
}

} // namespace
