// The profile store on a real folder: listing, loading with the trailer check, the cache and its
// eviction, assignment, deletion, the stamp check, and the stepped and synchronous saves.
#include <algorithm>
#include <csignal>
#include <cstring>
#include <set>
#include <unistd.h>

#include "core/console.h"
#include "platform/os/os_file.h"
#include "profile_fixture.h"

namespace {

using ProfileStore = profile_fixture;
using ProfileSave = profile_fixture;

// Collects the names at location 0 and sorts them, because a folder is listed in no fixed order.
std::vector<std::string> listed(profile_store* store)
{
    std::vector<std::string> names;
    const int32_t n = profile_store_file_count(store, 0);
    for (int32_t i = 0; i < n; ++i) names.push_back(profile_store_file_entry(store, 0, i));
    std::sort(names.begin(), names.end());
    return names;
}

// The limit is eight profiles. The text file does not count towards it, and with ten profiles the
// count stays at eight while the flag turns on. Location 1 lists nothing.
TEST_F(ProfileStore, ListsEightAndFlagsMoreOnlyWhenANinthFollows)
{
    for (int i = 0; i < 8; ++i) folder.put("p" + std::to_string(i) + ".plr", kit_plr_file(kit_options("p")));
    folder.put("notes.txt", {1, 2, 3});
    profile_store_init(&Profile_store);
    EXPECT_EQ(profile_store_file_count(&Profile_store, 0), 8);
    EXPECT_FALSE(profile_store_more_files(&Profile_store, 0));

    folder.put("p8.plr", kit_plr_file(kit_options("p")));
    folder.put("p9.plr", kit_plr_file(kit_options("p")));
    // The store is initialised again so that its listing includes the files added since.
    profile_store_init(&Profile_store);
    EXPECT_EQ(profile_store_file_count(&Profile_store, 0), 8);
    EXPECT_TRUE(profile_store_more_files(&Profile_store, 0));
    EXPECT_EQ(profile_store_file_count(&Profile_store, 1), 0);
}

// Of six files three are listed. The twelve-character stem, the .tmp file and the name without a
// dot are skipped, while the extension matches in either case.
TEST_F(ProfileStore, HostileNamesAreSkippedOrMadeSafe)
{
    const std::vector<uint8_t> bytes = kit_plr_file(kit_options("x"));
    folder.put("verylongname.plr", bytes);
    folder.put("abc.PLR", bytes);
    folder.put("caf\xC3\xA9.plr", bytes);
    folder.put("half.plr.tmp", bytes);
    folder.put(".plr", bytes);
    folder.put("plr", bytes);
    profile_store_init(&Profile_store);
    const std::vector<std::string> names = listed(&Profile_store);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "");  // ".plr" has an empty stem
    EXPECT_EQ(names[1], "abc");
    // The accented letter is two bytes in UTF-8, and each becomes 0x7F, so one letter turns into
    // two characters.
    EXPECT_EQ(names[2], "caf\x7F\x7F");
    EXPECT_EQ(profile_store_find_file(&Profile_store, 0, u"ABC"), profile_store_find_file(&Profile_store, 0, u"abc"));
    // The comparison above would also hold if both lookups failed with -1; this line rules that
    // out.
    EXPECT_GE(profile_store_find_file(&Profile_store, 0, u"abc"), 0);
    EXPECT_EQ(profile_store_find_file(&Profile_store, 0, u"nobody"), -1);
}

// A name inside the file becomes the next save's file name: one that leaves the save folder is
// replaced by the file's own name, with a console line, and a save never writes outside.
TEST_F(ProfileStore, ANameThatIsNoFileNameKeepsTheFilesName)
{
    // Static, so the hook can use it without a capture.
    static std::string console;
    console.clear();
    console_set_output_hook([](const char* text) { console += text; });
    for (const char* inside : {"../../../x", "..", "a/b", "a\\..\\b"}) {
        SCOPED_TRACE(inside);
        std::error_code ec;
        // The folder is emptied for each name, so file 0 is the one just written.
        fs::remove_all(folder.profiles(), ec);
        fs::create_directories(folder.profiles());
        folder.put("evil.plr", kit_plr_file(kit_options(inside)));
        player_profile* p = load(0);
        ASSERT_NE(p, nullptr);
        // A bad name does not make the profile invalid; its contents are kept and just the name is
        // replaced.
        EXPECT_FALSE(profile_cached_is_invalid(0, 0));
        EXPECT_STREQ(p->name, "evil");
        EXPECT_NE(console.find("evil.plr"), std::string::npos) << console;
        // The save takes its file name from the profile, so it must land on evil.plr again and
        // store the new name inside it.
        EXPECT_TRUE(profile_save_now(SAVELOC_HARD_DISK, p));
        kit_plr_info info;
        ASSERT_TRUE(kit_plr_read(folder.get("evil.plr"), &info));
        EXPECT_EQ(info.name, "evil");
    }
    console_set_output_hook(nullptr);

    // Whatever the caller names, the save layer keeps to its folder.
    player_profile stray;
    // This name is set in memory and never passes through a load, so the save layer has to refuse
    // it by itself. Opening and deleting are tried with such names as well.
    profile_make_named("../../x", &stray);
    EXPECT_FALSE(profile_save_now(SAVELOC_HARD_DISK, &stray));
    EXPECT_EQ(savefile_open_now(SAVELOC_HARD_DISK, u"../x.plr", SAVEFILE_CREATE), nullptr);
    EXPECT_FALSE(savefile_delete(SAVELOC_HARD_DISK, u".."));
    // Searches the whole temporary folder for a stray file, then the two places outside the save
    // folder where the relative names could have led.
    for (const auto& f : fs::recursive_directory_iterator(folder.root))
        EXPECT_EQ(f.path().filename().string().find("x.plr"), std::string::npos) << f.path();
    EXPECT_FALSE(fs::exists(folder.root.parent_path() / "x.plr"));
    EXPECT_FALSE(fs::exists(folder.root / "x.plr"));
}

// Each damaged file breaks one thing: a flipped bit, a byte too many, a cut end or a wrong magic.
// A failed load still gives a profile, so the caller has to ask whether it is invalid.
TEST_F(ProfileStore, LoadsAValidFileAndKeepsDamagedOnesAsInvalid)
{
    kit_plr_options o = kit_options("good");
    o.cheats_on[3] = 1;
    o.cheats_unlocked[3] = 1;
    const std::vector<uint8_t> good = kit_plr_file(o);
    std::vector<uint8_t> flipped = good;
    flipped[20000] ^= 0x10;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    std::vector<uint8_t> shorter = good;
    shorter.resize(30000);
    std::vector<uint8_t> bad_magic = kit_plr_image(o);
    bad_magic[32208] = 0;
    // Sealed again after the edit, so the trailer fits the changed image and the magic alone is
    // wrong.
    bad_magic = kit_plr_seal(bad_magic);

    struct row {
        const char* name;
        const std::vector<uint8_t>* bytes;
        bool valid;
    } rows[] = {{"good", &good, true},       {"flipped", &flipped, false},     {"longer", &longer, false},
                {"shorter", &shorter, false}, {"badmagic", &bad_magic, false}};
    for (const row& r : rows) {
        std::error_code ec;
        fs::remove_all(folder.profiles(), ec);
        fs::create_directories(folder.profiles());
        folder.put(std::string(r.name) + ".plr", *r.bytes);
        player_profile* p = load(0);
        ASSERT_NE(p, nullptr) << r.name;
        EXPECT_EQ(profile_cached_is_invalid(0, 0), !r.valid) << r.name;
        // A file that fails its check keeps only its file's name.
        EXPECT_STREQ(p->name, r.valid || r.bytes == &bad_magic ? "good" : r.name);
        if (r.valid) {
            // A cheat that was on in the file is loaded switched off, but it stays unlocked.
            EXPECT_EQ(p->cheats_on[3], 0);
            EXPECT_EQ(p->cheats_unlocked[3], 1);
        } else if (r.bytes != &bad_magic) {
            // Both magics are overwritten with the damaged mark, at the start and at the end of
            // the profile.
            EXPECT_EQ(p->magic, PROFILE_MAGIC_DAMAGED) << r.name;
            EXPECT_EQ(p->magic_end, PROFILE_MAGIC_DAMAGED) << r.name;
        }
    }
}

// Stamps order the cache by age: 1 is the oldest entry and 32 the newest.
TEST_F(ProfileStore, TheThirtyThirdLoadEvictsTheOldestAndRenumbers)
{
    for (int i = 0; i < 8; ++i) folder.put("p" + std::to_string(i) + ".plr", kit_plr_file(kit_options("p")));
    profile_store_init(&Profile_store);
    ASSERT_EQ(profile_store_file_count(&Profile_store, 0), 8);
    // Eight files loaded four times each fill 32 entries, because a load takes a new entry even
    // when the file is already cached.
    for (int i = 0; i < 32; ++i) profile_store_load(&Profile_store, 0, i % 8);
    EXPECT_EQ(profile_store_cached_count(&Profile_store), 32);
    EXPECT_EQ(Profile_store.cache[0].use_stamp, 1);
    EXPECT_EQ(Profile_store.cache[31].use_stamp, 32);

    // The cache is full, so entry 0 with stamp 1 gives way. The others move down by one and the
    // new load gets 32, which keeps the stamps within 1 to 32.
    profile_store_load(&Profile_store, 0, 3);
    EXPECT_EQ(Profile_store.cache[0].use_stamp, 32);
    EXPECT_EQ(Profile_store.cache[0].file, 3);
    std::set<int32_t> stamps;
    for (const profile_cache_entry& e : Profile_store.cache) stamps.insert(e.use_stamp);
    // 32 different values with a lowest of 1 and a highest of 32 leave no gap and no duplicate.
    EXPECT_EQ(stamps.size(), 32u);
    EXPECT_EQ(*stamps.begin(), 1);
    EXPECT_EQ(*stamps.rbegin(), 32);
    // File 3 has several copies in the cache; its listing points at the one loaded last.
    EXPECT_EQ(Profile_store.location.files[3].cache_index, 0);
}

TEST_F(ProfileStore, APendingReadCompletesOnRefreshAndEvictionAbandonsIt)
{
    folder.put("slow.plr", kit_plr_file(kit_options("slow")));
    profile_store_init(&Profile_store);
    ASSERT_EQ(profile_store_file_count(&Profile_store, 0), 1);
    Profile_store.last_refresh_ms -= 1000;  // not refreshed lately: the read waits for the next frame
    // A null here means the read is still pending, and until it completes the cached entry counts
    // as invalid.
    EXPECT_EQ(profile_store_get(&Profile_store, 0, 0), nullptr);
    EXPECT_TRUE(profile_cached_is_invalid(0, 0));
    profile_store_refresh(&Profile_store);
    ASSERT_NE(profile_store_get(&Profile_store, 0, 0), nullptr);
    EXPECT_FALSE(profile_cached_is_invalid(0, 0));

    // Throws out the loaded copy so that the next get has to start a read again.
    profile_store_evict(&Profile_store, Profile_store.location.files[0].cache_index);
    Profile_store.last_refresh_ms -= 1000;
    EXPECT_EQ(profile_store_get(&Profile_store, 0, 0), nullptr);
    ASSERT_TRUE(Profile_store.pending_busy);
    // Evicting an entry whose read is still pending must also end that read, or it would complete
    // into an entry that no longer belongs to the file.
    profile_store_evict(&Profile_store, Profile_store.location.files[0].cache_index);
    EXPECT_FALSE(Profile_store.pending_busy);
    EXPECT_EQ(Profile_store.location.files[0].cache_index, -1);
    EXPECT_EQ(profile_store_cached_count(&Profile_store), 0);
}

TEST_F(ProfileStore, AssignCopiesIntoTheSlotAndSwitchesCheatsOff)
{
    folder.put("robin.plr", kit_plr_file(kit_options("robin")));
    std::vector<uint8_t> broken = kit_plr_file(kit_options("broken"));
    broken[100] ^= 1;
    folder.put("broken.plr", broken);
    profile_store_init(&Profile_store);
    // The index of a file depends on the order of the folder, so both are looked up by name.
    const int32_t robin = profile_store_find_file(&Profile_store, 0, u"robin");
    const int32_t bad = profile_store_find_file(&Profile_store, 0, u"broken");
    // The profiles are loaded before they are assigned. The broken one also gives a pointer, and
    // it is the assignment that turns it down.
    ASSERT_NE(profile_store_get(&Profile_store, 0, robin), nullptr);
    ASSERT_NE(profile_store_get(&Profile_store, 0, bad), nullptr);

    // Switched on so that its state shows which assignment went through: a refused one leaves it
    // on, a successful one clears it.
    Cheats[CHEAT_SUPER_HEALTH]->active = 1;
    const profile_assign_request refused{0, bad, 0, false};
    EXPECT_FALSE(profile_assign_to_player(&refused));
    EXPECT_EQ(Cheats[CHEAT_SUPER_HEALTH]->active, 1);
    EXPECT_TRUE(profile_is_unnamed());

    const profile_assign_request request{0, robin, 0, false};
    EXPECT_TRUE(profile_assign_to_player(&request));
    EXPECT_STREQ(Profile_slots[0].name, "robin");
    EXPECT_FALSE(profile_is_unnamed());
    EXPECT_EQ(Profile_slot_location[0], SAVELOC_HARD_DISK);
    EXPECT_STREQ(Profile_slot_location_name[0], "HARD DISK");
    EXPECT_EQ(Cheats[CHEAT_SUPER_HEALTH]->active, 0);
}

// The status keeps the result of the last delete: 1 after a success, 2 after a failure.
TEST_F(ProfileStore, DeleteRemovesTheFileAndRemembersAFailure)
{
    folder.put("gone.plr", kit_plr_file(kit_options("gone")));
    profile_store_init(&Profile_store);
    ASSERT_EQ(profile_store_file_count(&Profile_store, 0), 1);
    ASSERT_NE(profile_store_get(&Profile_store, 0, 0), nullptr);
    const profile_file_ref ref{0, 0};
    EXPECT_TRUE(profile_delete_file(&ref));
    EXPECT_EQ(profile_delete_status(), 1);
    EXPECT_FALSE(fs::exists(folder.profiles() / "gone.plr"));
    // The rescan brings the listing in line with the folder, and the deleted profile's cache entry
    // is gone too.
    profile_store_rescan(&Profile_store, 0);
    EXPECT_EQ(profile_store_file_count(&Profile_store, 0), 0);
    EXPECT_EQ(profile_store_cached_count(&Profile_store), 0);

    // The listing still names a file that someone else removed.
    folder.put("twice.plr", kit_plr_file(kit_options("twice")));
    profile_store_init(&Profile_store);
    ASSERT_EQ(profile_store_file_count(&Profile_store, 0), 1);
    fs::remove(folder.profiles() / "twice.plr");
    EXPECT_FALSE(profile_delete_file(&ref));
    EXPECT_EQ(profile_delete_status(), 2);
    // Location 1 holds no files, so the reference is refused.
    const profile_file_ref elsewhere{1, 0};
    EXPECT_FALSE(profile_delete_file(&elsewhere));
}

// The answers are 0 for no file of that name, 1 for a file with the same stamp and 2 for one with
// a different stamp.
TEST_F(ProfileStore, StampCheckTellsNoFileThisProfileOrAnother)
{
    player_profile p;
    profile_make_named("stamped", &p);
    p.stamp = 1234;
    EXPECT_EQ(profile_file_stamp_check(SAVELOC_HARD_DISK, &p), 0);
    kit_plr_options o = kit_options("stamped");
    o.stamp = 1234;
    folder.put("stamped.plr", kit_plr_file(o));
    EXPECT_EQ(profile_file_stamp_check(SAVELOC_HARD_DISK, &p), 1);
    p.stamp = 99;
    EXPECT_EQ(profile_file_stamp_check(SAVELOC_HARD_DISK, &p), 2);
}

// Steps the save until it reports, collecting every answer.
std::vector<int32_t> run_save(player_profile* source, const char16_t* name)
{
    profile_set_working(source);
    profile_save_set_name(name);
    std::vector<int32_t> answers;
    // Nine steps are more than a save needs: a good one reports at the seventh, and the two after
    // it show that the answer is given once and then falls back to 0.
    for (int i = 0; i < 9; ++i) answers.push_back(profile_save_step(SAVELOC_HARD_DISK));
    return answers;
}

TEST_F(ProfileSave, StepsAnswerBusyThenDoneAndTheFirstSaveSetsTheStamp)
{
    player_profile source;
    profile_make_named("saver", &source);
    const std::vector<int32_t> answers = run_save(&source, u"saver.plr");
    EXPECT_EQ(answers, (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 1, 0, 0}));
    // The stamp is written back to the source as well as to the save buffer; without that the next
    // save would not carry the same one.
    EXPECT_NE(source.stamp, 0u);
    EXPECT_EQ(Profile_save_buffer.stamp, source.stamp);
    // The temporary file must be gone once the save is done.
    EXPECT_FALSE(fs::exists(folder.profiles() / "saver.plr.tmp"));

    kit_plr_info info;
    ASSERT_TRUE(kit_plr_read(folder.get("saver.plr"), &info));
    EXPECT_TRUE(kit_plr_valid(info));
    EXPECT_EQ(info.name, "saver");
    EXPECT_EQ(info.stamp, source.stamp);
    EXPECT_EQ(profile_file_stamp_check(SAVELOC_HARD_DISK, &source), 1);

    // Saved again, the file is made anew but the stamp stays.
    const uint64_t first = source.stamp;
    source.completions[2] = 5;
    EXPECT_EQ(run_save(&source, u"saver.plr")[6], 1);
    EXPECT_EQ(source.stamp, first);
    ASSERT_TRUE(kit_plr_read(folder.get("saver.plr"), &info));
    EXPECT_EQ(info.stamp, first);
    // The completion counts start at byte 30512 of the file, so the count at index 2 is found two
    // bytes further on.
    EXPECT_EQ(folder.get("saver.plr")[30512 + 2], 5);
}

// The bytes that may still be written, shared by successive writes until a test sets it again.
int32_t Write_budget;
// Acts like a disk that fills up. With 1000 left, a larger request writes 1000 bytes and returns
// 1000, and the next one returns 0 without touching the file.
int32_t limited_write(int32_t handle, const void* buffer, int32_t bytes)
{
    const int32_t n = std::min(bytes, Write_budget);
    Write_budget -= n;
    return n > 0 ? static_cast<int32_t>(::write(handle, buffer, static_cast<size_t>(n))) : 0;
}
// The replacement table holds a read as well as a write, so reading needs a version that passes
// straight through.
int32_t plain_read(int32_t handle, void* buffer, int32_t bytes)
{
    return static_cast<int32_t>(::read(handle, buffer, static_cast<size_t>(bytes)));
}

// Whatever the point of failure, the old file must stay the same byte for byte and no temporary
// file may remain.
TEST_F(ProfileSave, AShortWriteFailsAndKeepsTheOldFile)
{
    const std::vector<uint8_t> old = kit_plr_file(kit_options("keeper"));
    folder.put("keeper.plr", old);
    player_profile source;
    profile_make_named("keeper", &source);
    source.completions[0] = 9;
    const os_file_io io{plain_read, limited_write};
    // The image cut short, then its trailer; the stepped save also writes the empty file's trailer.
    for (int32_t budget : {1000, PROFILE_IMAGE_SIZE + 2}) {
        // The stepped save first spends four bytes on the empty file's trailer, so it gets four
        // more to fail at the same point as the direct save. A budget of the image size plus 2
        // lets the image through and cuts its trailer in half.
        Write_budget = budget + 4;
        os_file_set_io(&io);
        std::vector<int32_t> answers = run_save(&source, u"keeper.plr");
        // Null puts the normal file functions back before the results are examined.
        os_file_set_io(nullptr);
        // Some step must answer 2 for the failure, and none may answer 1 for done.
        EXPECT_NE(std::find(answers.begin(), answers.end(), 2), answers.end()) << budget;
        EXPECT_EQ(std::find(answers.begin(), answers.end(), 1), answers.end()) << budget;
        EXPECT_EQ(folder.get("keeper.plr"), old) << budget;
        EXPECT_FALSE(fs::exists(folder.profiles() / "keeper.plr.tmp")) << budget;

        // The direct save writes no empty file first, so the plain budget is enough.
        Write_budget = budget;
        os_file_set_io(&io);
        EXPECT_FALSE(profile_save_now(SAVELOC_HARD_DISK, &source)) << budget;
        os_file_set_io(nullptr);
        EXPECT_EQ(folder.get("keeper.plr"), old) << budget;
        EXPECT_FALSE(fs::exists(folder.profiles() / "keeper.plr.tmp")) << budget;
    }
    // A folder that cannot be written: the create fails.
    fs::remove_all(folder.profiles());
    // With the folder gone the failure comes at the third step, before any of the image is
    // written.
    EXPECT_EQ(run_save(&source, u"keeper.plr")[2], 2);
    EXPECT_FALSE(profile_save_now(SAVELOC_HARD_DISK, &source));
}

// Goes through the whole path: load, assign to slot 0, change the slot, then save without naming a
// file. The bytes must arrive in robin.plr, the file the profile came from.
TEST_F(ProfileSave, TheAutosaveWritesTheCurrentProfile)
{
    EXPECT_FALSE(profile_current_is_named());
    folder.put("robin.plr", kit_plr_file(kit_options("robin")));
    profile_store_init(&Profile_store);
    ASSERT_NE(profile_store_get(&Profile_store, 0, 0), nullptr);
    const profile_assign_request request{0, 0, 0, false};
    ASSERT_TRUE(profile_assign_to_player(&request));
    EXPECT_TRUE(profile_current_is_named());
    Profile_slots[0].completions[10] = 3;
    EXPECT_TRUE(profile_select_save_device());
    EXPECT_TRUE(profile_test_save_device());
    EXPECT_TRUE(profile_write_current());
    const std::vector<uint8_t> saved = folder.get("robin.plr");
    kit_plr_info info;
    ASSERT_TRUE(kit_plr_read(saved, &info));
    EXPECT_TRUE(kit_plr_valid(info));
    EXPECT_EQ(saved[30512 + 10], 3);

    // Device -1 can be selected, but it does not count as usable.
    EXPECT_TRUE(profile_select_device(-1));
    EXPECT_FALSE(profile_device_usable(-1));
}

TEST_F(ProfileSave, ListingStepsOneFileAtATime)
{
    folder.put("a.plr", kit_plr_file(kit_options("a")));
    folder.put("b.PLR", kit_plr_file(kit_options("b")));
    folder.put("c.txt", {1});
    profile_select_device(SAVELOC_HARD_DISK);
    int32_t count = -1, newest = -2;
    // The pointer is kept after this call: the steps receive just newest, yet count goes from 0 to
    // 2 while they run.
    profile_list_start(&count);
    EXPECT_EQ(count, 0);
    // Starts at 1 because the call that ends the loop is not counted inside it; the limit of 20
    // stops a listing that never finishes.
    int steps = 1;
    while (!profile_list_step(&newest) && steps < 20) ++steps;
    EXPECT_EQ(count, 2);
    // An index into the listed names, so 0 or 1; which of the two is newest is left open, as they
    // are written right after each other.
    EXPECT_GE(newest, 0);
    EXPECT_LT(newest, 2);
    EXPECT_GE(steps, 3);  // a, b, c.txt, and the entries of the folder itself
    std::vector<std::string> names = {Profile_list_names[0], Profile_list_names[1]};
    std::sort(names.begin(), names.end());
    // This list keeps the extension and its case, unlike the store's listing, which gives the bare
    // stem.
    EXPECT_EQ(names, (std::vector<std::string>{"a.plr", "b.PLR"}));
}

}  // namespace
