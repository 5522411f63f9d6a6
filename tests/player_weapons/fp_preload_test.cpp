/*
 * Checks the set of file names gathered for loading: fp_file_list_add stores each name with a
 * kind, and the tests read the result back through the list's hash table. They cover repeated,
 * null and differently cased names, the hash value, the slot taken first and what a full set does.
 */
#include <gtest/gtest.h>

#include <string>

#include "player_weapons/fpgun.h"

namespace {

const fp_file_entry* entry(fp_file_list& list, const char* name) { return hash_table_get(&list.set, name); }

TEST(FpPreload, ANameListedTwiceKeepsOneEntryWithTheLaterKind)
{
    fp_file_list list;
    std::string name = "fp_arm_2.zqc";
    fp_file_list_add(&list, name.c_str(), FP_FILE_PEG);
    fp_file_list_add(&list, name.c_str(), FP_FILE_CHARACTER);
    name = "overwritten";  // the list keeps its own copy
    ASSERT_NE(entry(list, "fp_arm_2.zqc"), nullptr);
    EXPECT_EQ(entry(list, "fp_arm_2.zqc")->kind, FP_FILE_CHARACTER);
    EXPECT_EQ(hash_table_count(&list.set), 1);
    fp_file_list_add(&list, "FP_ARM_2.zqc", FP_FILE_CHARACTER);
    EXPECT_EQ(hash_table_count(&list.set), 2) << "case matters";
    fp_file_list_add(&list, nullptr, FP_FILE_CHARACTER);
    fp_file_list_add(&list, "muzzleflash01.tga", FP_FILE_BITMAP);
    // The null name added nothing, so only the bitmap raises the count from 2 to 3.
    EXPECT_EQ(hash_table_count(&list.set), 3);
    EXPECT_EQ(list.set.bucket_count, 389);
}

TEST(FpPreload, TheHashTakesSignedBytes)
{
    EXPECT_EQ(fp_file_key::hash("ab"), 5u * 'a' + 'b');
    // As a signed byte 0xE9 is 233 - 256 = -23; read as unsigned it would hash to 233 instead.
    const char high[] = {static_cast<char>(0xE9), 0};
    EXPECT_EQ(fp_file_key::hash(high), static_cast<uint32_t>(-23));
}

TEST(FpPreload, EntriesAreTakenFromTheTopOfTheFreeStack)
{
    fp_file_list list;
    fp_file_list_add(&list, "first.zqe", FP_FILE_EFFECT);
    // With 200 entries, the top of the stack is index 199, so slot 0 is handed out last.
    EXPECT_EQ(list.set.in_use[199], 1);
    EXPECT_EQ(list.set.in_use[0], 0);
}

TEST(FpPreload, AFullSetLoadsTheNextNameAtOnce)
{
    fp_file_list list;
    for (int i = 0; i < FP_FILE_LIST_CAPACITY; ++i) fp_file_list_add(&list, ("n" + std::to_string(i)).c_str(), FP_FILE_BITMAP);
    EXPECT_EQ(hash_table_count(&list.set), 200);
    fp_file_list_add(&list, "two_hundred_first.tga", FP_FILE_BITMAP);
    EXPECT_EQ(hash_table_count(&list.set), 200);
    EXPECT_EQ(entry(list, "two_hundred_first.tga"), nullptr);
    // Renewing the kind of a listed name needs no free entry, so it works even when the set is
    // full.
    fp_file_list_add(&list, "n7", FP_FILE_EFFECT);
    EXPECT_EQ(entry(list, "n7")->kind, FP_FILE_EFFECT) << "a listed name still takes the later kind";
}

}  // namespace
