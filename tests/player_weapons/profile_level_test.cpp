// A level's end recorded into the current profile and the next level continued from it.
#include <cstring>

#include "gameplay/game_flow_commands.h"
#include "gameplay/objective.h"
#include "interface/hud.h"
#include "fp_fixture.h"
#include "profile_fixture.h"

namespace {

// Guns restored on a continue make their first-person models, so the fixture has them.
struct ProfileLevels : fp_fixture {
    // Constructed before SetUp and destroyed after TearDown, so the program folder points at the
    // temporary one for the whole test.
    profile_folder folder;
    entity* e = nullptr;
    player* p = nullptr;

    void SetUp() override
    {
        fp_fixture::SetUp();
        Player_settings_defaults = {{0.5f, 0.5f, 0.5f}, 1, 1.5f};
        Profile_slots[0].name[0] = '\0';
        profile_make_named("runner", &Profile_slots[0]);
        test_use_level_files(test_numbered_level_files());
        e = body({0, 0, 0}, 80.0f);
        p = main_with(e);
        // An empty inventory lets the tests compare exact item counts after a restore.
        player_clear_inventory(p);
        Hud_unlock_notice = 0;
        gameplay_set_difficulty(2);
    }
    void TearDown() override
    {
        // Bytes of 0xFF read as -1 in a signed integer of any width, which clears the objectives a
        // test has set.
        std::memset(Level_objective_record, -1, sizeof Level_objective_record);
        levels_reset();
        // The guns hang on the entity, so they are freed while it still exists, before the base
        // fixture is torn down.
        free_guns(e);
        fp_fixture::TearDown();
    }
    // Serialises the slot and returns the bytes from the unlocked cheats up to the bots, so a test
    // can compare that whole stretch at once.
    std::vector<uint8_t> progress() const
    {
        std::vector<uint8_t> image(PROFILE_IMAGE_SIZE);
        profile_image_write(&Profile_slots[0], image.data());
        return {image.begin() + PROFILE_AT_CHEATS_UNLOCKED, image.begin() + PROFILE_AT_BOTS};
    }
};

// Section 3 counts at index 2 in best_difficulty and completions but at index 3 in levels. The
// capital L in the first name shows that case does not matter.
TEST_F(ProfileLevels, AnEndRaisesTheBestDifficultyAndTheCompletionCount)
{
    Level_objective_record[5] = 2;
    profile_record_level_end(p, "L03.zql");
    const player_profile& prof = Profile_slots[0];
    EXPECT_EQ(prof.best_difficulty[2], 2);
    EXPECT_EQ(prof.completions[2], 1);
    EXPECT_EQ(prof.objective_best[5], 2);
    EXPECT_EQ(prof.levels[3].difficulty, 2);
    EXPECT_EQ(prof.levels[3].played, 1);
    EXPECT_EQ(prof.levels[3].unlocked, 1);

    // A second, easier run: the bests keep their 2, the completion count still rises, and the
    // level's own record takes the latest difficulty, 1.
    gameplay_set_difficulty(1);
    Level_objective_record[5] = 1;
    profile_record_level_end(p, "l03.zql");
    EXPECT_EQ(prof.best_difficulty[2], 2);
    EXPECT_EQ(prof.completions[2], 2);
    EXPECT_EQ(prof.objective_best[5], 2);
    EXPECT_EQ(prof.levels[3].difficulty, 1);
    EXPECT_EQ(profile_last_played_level(&prof), &prof.levels[3]);
}

// Section 0 has no place in the arrays that are indexed by section minus one, so those must stay
// as they were.
TEST_F(ProfileLevels, SectionZeroOnlyTouchesItsRecordAndUnknownLevelsNothing)
{
    const std::vector<uint8_t> before = progress();
    profile_record_level_end(p, "l00.zql");
    EXPECT_EQ(progress(), before);
    EXPECT_EQ(Profile_slots[0].levels[0].played, 1);

    // Here the full image is compared, since an unknown name may not change even a level record.
    std::vector<uint8_t> image(PROFILE_IMAGE_SIZE), after(PROFILE_IMAGE_SIZE);
    profile_image_write(&Profile_slots[0], image.data());
    profile_record_level_end(p, "elsewhere.zql");
    EXPECT_EQ(profile_level_state("elsewhere.zql"), -1);
    profile_image_write(&Profile_slots[0], after.data());
    EXPECT_EQ(image, after);
    EXPECT_EQ(profile_level_state("l09.zql"), 0);  // never reached
}

TEST_F(ProfileLevels, AContinueRestoresTheCarriedState)
{
    player_add_item(p, FRAG, 4, true);
    player_add_item(p, HEALTH_KIT, 2, true);
    p->items_collected[3] = 1;
    p->karma = 6000;
    e->ammo[2] = 77;
    ASSERT_TRUE(player_give_gun(p, 3, 20, 0));
    ASSERT_TRUE(player_give_gun(p, 8, 5, 0));
    entity_select_weapon(e, 8);
    profile_record_level_end(p, "l04.zql");
    const profile_level_record& r = Profile_slots[0].levels[4];
    EXPECT_EQ(r.weapon_owned[3], 1);
    EXPECT_EQ(r.weapon_owned[8], 1);
    EXPECT_EQ(r.weapon_owned[5], 0);
    EXPECT_EQ(r.weapon_type, 8);
    EXPECT_FLOAT_EQ(r.life, 80.0f);
    EXPECT_EQ(r.reserve_ammo[2], 77);

    // The next level starts from scratch, then continues.
    free_guns(e);
    player_clear_inventory(p);
    std::memset(p->items_collected, 0, sizeof p->items_collected);
    p->karma = 0;
    e->ammo[2] = 0;
    e->head.life = 5.0f;
    // The call does the restoring itself and answers 1; the other answers are 0 for a level never
    // reached and -1 for an unknown one.
    EXPECT_EQ(profile_level_state("l04.zql"), 1);
    EXPECT_FLOAT_EQ(e->head.life, 80.0f);
    EXPECT_EQ(p->karma, 6000);
    EXPECT_EQ(player_get_item_count(p, FRAG), 4);
    EXPECT_EQ(player_get_item_count(p, HEALTH_KIT), 2);
    EXPECT_EQ(p->items_collected[3], 1);
    EXPECT_EQ(e->ammo[2], 77);
    int32_t guns = 0;
    // Counts guns of either type, so a missing gun or a duplicate would both miss the total of 2.
    for (gun* g : e->guns) guns += g != nullptr && (g->weapon_type == 3 || g->weapon_type == 8);
    EXPECT_EQ(guns, 2);
}

TEST_F(ProfileLevels, ANewUnlockRaisesTheNoticeOnce)
{
    std::vector<std::string> files = test_numbered_level_files();
    files[7] = "l05s6.zql";
    test_use_level_files(files);
    // Finishing section 8 asks about level index 7, the section number of l05s6.zql.
    profile_record_level_end(p, "l08.zql");
    EXPECT_EQ(Hud_unlock_notice, 1);
    EXPECT_EQ(Profile_slots[0].unlock_notice[8], 1);
    Hud_unlock_notice = 0;
    // Makes the section look unfinished again, so the mark in unlock_notice[8] is what keeps the
    // notice from coming back.
    Profile_slots[0].best_difficulty[7] = -1;
    profile_record_level_end(p, "l08.zql");
    EXPECT_EQ(Hud_unlock_notice, 0);
}

TEST_F(ProfileLevels, LevelStatsAddIntoTheLifetimeTotals)
{
    p->level_stats.counters[4][0] = 10;
    p->level_stats.damage_dealt = 2.5f;
    profile_add_level_stats(p);
    // The second call adds the same numbers again: 10 + 10 and 2.5 + 2.5. Adding does not clear
    // the level's stats.
    profile_add_level_stats(p);
    EXPECT_EQ(Profile_slots[0].lifetime.counters[4][0], 20);
    EXPECT_FLOAT_EQ(Profile_slots[0].lifetime.damage_dealt, 5.0f);
    EXPECT_EQ(profile_lifetime_stats(&Profile_slots[0]), &Profile_slots[0].lifetime);
    EXPECT_EQ(profile_lifetime_stats(nullptr), nullptr);
}

}  // namespace
