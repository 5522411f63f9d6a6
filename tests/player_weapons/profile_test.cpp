// The profile image and its defaults, repair of hostile fields, the unlock tests, applying a
// profile to a player, name deduplication and the last-used file.
#include <cmath>
#include <cstring>
#include <limits>

#include "graphics/gr_screen.h"
#include "profile_fixture.h"

namespace {

using Profile = profile_fixture;
using ProfileFile = profile_fixture;

// The writer is given no length, so the buffer must already hold PROFILE_IMAGE_SIZE bytes. What
// comes back is the bare image, which has to pass through kit_plr_seal before the kit's reader of
// match totals takes it.
std::vector<uint8_t> game_image(const player_profile& p)
{
    std::vector<uint8_t> image(PROFILE_IMAGE_SIZE);
    profile_image_write(&p, image.data());
    return image;
}

// Little-endian: the bytes 88 77 66 55 read as 0x55667788. The top byte is widened to uint32_t
// before its shift, because a byte of 0x80 or more shifted by 24 as a plain int would reach the
// sign bit. The caller must keep at + 3 inside the image.
uint32_t u32_at(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The reverse of u32_at: 0x7FC00000 is stored as 00 00 C0 7F. Floats go in as their bit patterns,
// so one helper plants a NaN as easily as an integer.
void put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Sets the game's writer against the kit's. The stamp is checked by itself and then blanked, since
// the kit leaves those eight bytes zero.
TEST_F(ProfileFile, TheGameDefaultEqualsTheKitsButForTheStamp)
{
    player_profile p;
    profile_make_named("Ann", &p);
    p.stamp = 0x1122334455667788ull;
    std::vector<uint8_t> game = game_image(p);
    std::vector<uint8_t> kit = kit_plr_image(kit_options("Ann"));
    ASSERT_EQ(game.size(), kit.size());
    // The stamp is one 64-bit value with its low word first, so the halves of 0x1122334455667788
    // land swapped at 4 and 8.
    EXPECT_EQ(u32_at(game, 4), 0x55667788u);
    EXPECT_EQ(u32_at(game, 8), 0x11223344u);
    std::fill(game.begin() + 4, game.begin() + 12, 0);
    // ASSERT ends the test at the first differing byte; with EXPECT, one shifted field could
    // report thousands of failures.
    for (size_t i = 0; i < game.size(); ++i)
        ASSERT_EQ(game[i], kit[i]) << "byte " << i;
    EXPECT_EQ(kit_plr_file(kit_options("Ann")).size(), 32216u);
}

// Plants distinct values across the profile and finds them again by absolute offset, so a field
// that is inserted or resized shows up here. The settings start at 24 and the 45 level records of
// 616 bytes at 1460; 1460 + 616 * 45 = 29180 is where the lifetime counters begin.
TEST_F(ProfileFile, FieldsSitAtTheirOffsets)
{
    player_profile p;
    profile_make_named("Offsets", &p);
    p.levels[3].unlocked = 1;
    p.levels[3].weapon_type = 17;
    // Level 44 is the last record and this is its last word, at 1460 + 27104 + 612 = 29176,
    // directly in front of the counters.
    p.levels[44].inventory_selected = 9;
    p.lifetime.counters[2][5] = 77;
    p.cheats_unlocked[4] = 1;
    p.cheats_on[12] = 1;
    p.best_difficulty[1] = 2;
    p.completions[44] = 6;
    p.extras[3] = 1;
    p.settings.gamma = 2.0f;
    const std::vector<uint8_t> b = game_image(p);
    EXPECT_EQ(u32_at(b, 0), PROFILE_MAGIC);
    EXPECT_EQ(u32_at(b, 32208), PROFILE_MAGIC);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[12]), "Offsets");
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[24 + 1284]), "Offsets");
    // These are the defaults, one byte per option; the test has not touched them.
    const uint8_t options[13] = {1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0};
    EXPECT_EQ(std::memcmp(&b[24 + 1262], options, 13), 0);
    // Copied out with memcpy because the vector holds bytes, not a float object; reading through a
    // cast pointer would break the aliasing rules.
    float gamma;
    std::memcpy(&gamma, &b[24 + 1412], 4);
    EXPECT_EQ(gamma, 2.0f);
    EXPECT_EQ(b[1460 + 616 * 3], 1);
    // Not set above: the 1 comes from profile_make_named.
    EXPECT_EQ(u32_at(b, 1460 + 616 * 3 + 4), 1u);
    EXPECT_EQ(u32_at(b, 1460 + 616 * 3 + 16), 17u);
    EXPECT_EQ(u32_at(b, 1460 + 616 * 44 + 612), 9u);
    // Counter rows are nine words wide, so row 2, entry 5 is word 23, at byte 29272.
    EXPECT_EQ(u32_at(b, 29180 + 4 * (2 * 9 + 5)), 77u);
    EXPECT_EQ(b[30296 + 4], 1);
    EXPECT_EQ(b[30309 + 12], 1);
    EXPECT_EQ(b[30367 + 1], 2);
    // The neighbour that was left alone still holds -1, a single 0xFF byte, which shows that the
    // entries are one byte apart.
    EXPECT_EQ(b[30367 + 2], 0xFF);
    EXPECT_EQ(b[30512 + 44], 6);
    EXPECT_EQ(b[30560 + 3], 1);
    EXPECT_EQ(b[30564], 0xFF);

    // What is read back writes the same image.
    player_profile back;
    profile_image_read(&back, b.data());
    EXPECT_EQ(game_image(back), b);
}

// Carries totals from the kit's writer through the game's reader, repair and writer, then back to
// the kit's reader. Sanitizing in the middle must leave valid totals alone, or the images would no
// longer match.
TEST_F(ProfileFile, MatchTotalsRoundTripThroughTheKitsWriter)
{
    kit_plr_options o = kit_options("Totals");
    // Pairs of word index and value. Word 17 is the odd one: the game reads it as a float, so 95
    // has to arrive as 95.0f, while the others are integers.
    o.match_totals = {{1, 12}, {5, 3}, {12, 7}, {17, 95}, {18, 4}, {19, 2}, {20, 6}, {21, 1}};
    const std::vector<uint8_t> kit = kit_plr_image(o);
    player_profile p;
    profile_image_read(&p, kit.data());
    profile_sanitize(&p);
    EXPECT_EQ(p.mp_totals.kills, 12);
    EXPECT_EQ(p.mp_totals.deaths, 3);
    EXPECT_EQ(p.mp_totals.best_streak, 7);
    EXPECT_FLOAT_EQ(p.mp_totals.possession_time, 95.0f);
    EXPECT_EQ(p.mp_totals.matches, 4);
    EXPECT_EQ(p.mp_totals.matches_won, 2);
    EXPECT_EQ(p.mp_totals.team_matches, 6);
    EXPECT_EQ(p.mp_totals.team_matches_won, 1);
    // Word 21 sits at 30208 + 84 = 30292 and ends at 30296, exactly where cheats_unlocked begins,
    // so a block one word too long would show here.
    EXPECT_EQ(p.cheats_unlocked[0], 0) << "the block ran into the cheats";
    const std::vector<uint8_t> game = game_image(p);
    EXPECT_EQ(game, kit);
    uint32_t words[KIT_PLR_MATCH_WORDS];
    ASSERT_TRUE(kit_plr_read_match_totals(kit_plr_seal(game), words));
    EXPECT_EQ(words[1], 12u);
    EXPECT_EQ(words[21], 1u);
    // A buffer too short to be a profile has to be refused rather than read past its end.
    EXPECT_FALSE(kit_plr_read_match_totals(std::vector<uint8_t>(100), words));
}

// Best difficulty starts at -1, not 0, because 0 is itself a difficulty a level can be finished
// on; -1 keeps "never finished" apart from it.
TEST_F(Profile, ANewProfileHasOnlyLevelZeroUnlocked)
{
    player_profile p;
    profile_make_named("New", &p);
    EXPECT_EQ(p.levels[0].unlocked, 1);
    for (int s = 1; s < PROFILE_LEVELS; ++s) EXPECT_EQ(p.levels[s].unlocked, 0) << s;
    for (int i = 0; i < PROFILE_LEVELS; ++i) {
        EXPECT_EQ(p.best_difficulty[i], -1);
        EXPECT_EQ(p.completions[i], 0);
        EXPECT_EQ(p.levels[i].difficulty, 1);
    }
    EXPECT_STREQ(p.settings.name, "New");
}

// One hostile field at a time, set in the image; each comes back usable and the profile stays valid.
struct hostile_field {
    const char* what;
    // Byte offset into the unsealed image, as put_u32 takes it.
    size_t at;
    // Raw 32 bits: negative integers and floats are given by their patterns, so 0xFFFFFFFB is -5
    // and 0xC2C80000 is -100.0f.
    uint32_t value;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    bool (*repaired)(const player_profile& p);
};

constexpr size_t LEVEL5 = 1460 + 616 * 5;
// Repairs differ by field. The inventory count is cut to its limit, 200 becoming 44, while a bad
// selection, key or weapon falls back to a default or to an empty value. NaN rows matter because a
// NaN fails ordered comparisons, so a simple "below minimum or above maximum" test would let it
// through.
const hostile_field Hostile[] = {
    {"inventory count 200", LEVEL5 + 608, 200, [](const player_profile& p) { return p.levels[5].inventory_count == 44; }},
    {"selection 99", LEVEL5 + 612, 99, [](const player_profile& p) { return p.levels[5].inventory_selected == 0; }},
    {"item type 77", LEVEL5 + 256, 77, [](const player_profile& p) { return p.levels[5].inventory[0].type == -1; }},
    {"key code 9999", 24 + 60 + 28 * 3, 9999, [](const player_profile& p) { return p.settings.controls.rows[3].keys[0] == 0; }},
    {"mouse button 42", 24 + 60 + 28 * 5 + 16, 42,
     [](const player_profile& p) { return p.settings.controls.rows[5].mouse_button == -1; }},
    {"NaN gamma", 24 + 1412, 0x7FC00000u, [](const player_profile& p) { return p.settings.gamma == 1.5f; }},
    {"infinite volume", 24 + 1396 + 4, 0x7F800000u, [](const player_profile& p) { return p.settings.volumes[1] == 0.5f; }},
    {"weapon order entry 77", 24 + 1316 + 4 * 6, 77,
     [](const player_profile& p) { return p.settings.weapon_order[6] == Player_default_weapon_order[6]; }},
    {"controller 99", 24 + 8, 99, [](const player_profile& p) { return p.settings.controls.controller == -1; }},
    {"stored weapon type 99", LEVEL5 + 16, 99, [](const player_profile& p) { return p.levels[5].weapon_type == 0; }},
    {"NaN life", LEVEL5 + 8, 0x7FC00000u, [](const player_profile& p) { return p.levels[5].life == 0.0f; }},
    {"negative reserve", LEVEL5 + 160 + 8, 0xFFFFFFF0u, [](const player_profile& p) { return p.levels[5].reserve_ammo[2] == 0; }},
    {"NaN possession total", 30208 + 17 * 4, 0x7FC00000u, [](const player_profile& p) { return p.mp_totals.possession_time == 0.0f; }},
    {"negative possession total", 30208 + 17 * 4, 0xC2C80000u, [](const player_profile& p) { return p.mp_totals.possession_time == 0.0f; }},
    {"multiplayer character -5", 24 + 1280, 0xFFFFFFFBu,
     [](const player_profile& p) { return p.settings.multiplayer_character == 0; }},
};

TEST_F(Profile, SanitizeRepairsEveryHostileField)
{
    for (const hostile_field& h : Hostile) {
        // A fresh image per row keeps one bad field from hiding the repair of another.
        std::vector<uint8_t> image = kit_plr_image(kit_options("Hostile"));
        put_u32(image, h.at, h.value);
        player_profile p;
        profile_image_read(&p, image.data());
        profile_sanitize(&p);
        EXPECT_TRUE(h.repaired(p)) << h.what;
        EXPECT_EQ(p.magic, PROFILE_MAGIC) << h.what;
    }
    // Names without terminators are cut.
    std::vector<uint8_t> image = kit_plr_image(kit_options("x"));
    // Fills all 12 bytes up to the settings at 24, leaving no room for a terminator. Repair gives
    // the last byte back to it, hence 11 characters here and 31 of 32 for the settings name.
    std::memset(&image[12], 'n', 12);
    std::memset(&image[24 + 1284], 's', 32);
    player_profile p;
    profile_image_read(&p, image.data());
    profile_sanitize(&p);
    EXPECT_EQ(std::strlen(p.name), 11u);
    EXPECT_EQ(std::strlen(p.settings.name), 31u);
}

// A level counts as unlocked when its best difficulty is at least the one asked for, and likewise
// the objective's when one is named; -1 means no objective. Level 99999 is special: the difficulty
// then picks an entry of extras. Objective 11 fails although level 4 passes, because its best of 0
// is below 1.
TEST_F(Profile, UnlockTestReadsBestDifficultiesObjectivesAndEndings)
{
    player_profile& p = Profile_slots[1];
    p.best_difficulty[4] = 1;
    p.objective_best[10] = 2;
    p.objective_best[11] = 0;
    p.extras[2] = 1;
    struct row {
        int32_t level, difficulty, objective;
        bool expected;
    } rows[] = {
        {99999, 2, -1, true},   // the third extras flag
        {99999, 1, -1, false},
        {99999, 4, -1, false},  // no fifth flag
        {4, 1, -1, true},
        {4, 2, -1, false},
        {4, 1, 10, true},
        {4, 1, 11, false},
        {3, 0, -1, false},  // never finished: -1
        {45, 0, -1, false},
        {-1, 0, -1, false},
        {4, 1, 100, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(profile_test_unlock(1, r.level, r.difficulty, r.objective), r.expected)
            << r.level << " " << r.difficulty << " " << r.objective;
    // The same question succeeds for slot 1, so the refusal comes from the slot number alone.
    EXPECT_FALSE(profile_test_unlock(4, 4, 1, -1));
}

TEST_F(Profile, NewContentFlagThreeComparesTheSectionNumberItself)
{
    bool flags[9];
    // l05s6.zql is section 7: level index 7 is asked, not 6.
    EXPECT_TRUE(profile_new_content_test(7, 0, flags));
    // The return value says that something is new; the array says which check found it.
    EXPECT_TRUE(flags[3]);
    EXPECT_FALSE(profile_new_content_test(6, 0, flags));
    EXPECT_FALSE(profile_new_content_test(7, -1, flags));
    // Once level 7 has a best of 0, finishing it again at 0 brings nothing new.
    Profile_slots[0].best_difficulty[7] = 0;
    EXPECT_FALSE(profile_new_content_test(7, 0, flags));
}

// Display gamma is shared, so only slot 0 may set it, held between 1.0 and 2.5; another player's
// value stays in that player's settings.
TEST_F(Profile, ApplyCopiesTheSettingsAndClampsGammaForTheFirstPlayerOnly)
{
    player* first = player_create(true);
    player* second = player_create(true);
    ASSERT_NE(second, nullptr);
    // Asked for rather than assumed, since the profile slot must match the player's local index.
    const int32_t second_slot = player_get_local_index(second);
    Profile_slots[0].settings.gamma = 3.0f;
    Profile_slots[0].settings.options[PLAYER_OPTION_AUTO_SWITCH] = 0;
    profile_apply_to_player(0);
    EXPECT_FLOAT_EQ(gr_get_gamma(), 2.5f);
    EXPECT_EQ(first->settings.options[PLAYER_OPTION_AUTO_SWITCH], 0);

    Profile_slots[0].settings.gamma = 0.5f;
    profile_apply_to_player(0);
    EXPECT_FLOAT_EQ(gr_get_gamma(), 1.0f);

    Profile_slots[second_slot].settings.gamma = 2.2f;
    profile_apply_to_player(second_slot);
    // Still the 1.0 left by slot 0, not 2.2.
    EXPECT_FLOAT_EQ(gr_get_gamma(), 1.0f);
    EXPECT_FLOAT_EQ(second->settings.gamma, 2.2f);
    player_delete(second);
    player_delete(first);
    // Cleared by hand so that no pointer to a deleted player outlives the test.
    Main_player = nullptr;
}

// Comparison ignores case and the later slot gives way, so slot 0 keeps "Robin" while slot 1 gets
// its own index appended. Both copies of the name must change together.
TEST_F(Profile, DuplicateNamesTakeTheirSlotNumber)
{
    profile_make_named("Robin", &Profile_slots[0]);
    profile_make_named("ROBIN", &Profile_slots[1]);
    profile_make_named("Elevenchars", &Profile_slots[2]);
    profile_make_named("Other", &Profile_slots[3]);
    profile_deduplicate_names();
    EXPECT_STREQ(Profile_slots[1].name, "ROBIN1");
    EXPECT_STREQ(Profile_slots[1].settings.name, "ROBIN1");
    EXPECT_STREQ(Profile_slots[3].name, "Other");

    // Eleven characters already fill the 12-byte name, so the digit replaces the last letter
    // instead of being appended.
    profile_make_named("Elevenchars", &Profile_slots[0]);
    profile_deduplicate_names();
    EXPECT_STREQ(Profile_slots[2].name, "Elevenchar2");
}

// The file is exactly 100 bytes of UTF-16: 37 units of location in bytes 0 to 73, then 13 units of
// name in bytes 74 to 99. Unused room at the end is filled with 0xFF.
TEST_F(ProfileFile, LastUsedProfileLayoutAndRejections)
{
    EXPECT_TRUE(profile_last_used_write(u"HARD DISK", u"Robin"));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(kit_read_file((folder.root / "config" / "last_used_profile.dat").string(), &bytes));
    EXPECT_EQ(bytes, kit_last_used_profile(u"HARD DISK", u"Robin"));
    ASSERT_EQ(bytes.size(), 100u);
    EXPECT_EQ(bytes[0], 'H');
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[74], 'R');
    EXPECT_EQ(bytes[99], 0xFF);

    // One unit longer than the stored fields, leaving space for a terminator the file may lack.
    char16_t location[38], name[14];
    ASSERT_TRUE(profile_last_used_read(location, name));
    EXPECT_EQ(std::u16string(location), u"HARD DISK");
    EXPECT_EQ(std::u16string(name), u"Robin");

    // Fields filled to their ends without terminators are cut there.
    std::vector<uint8_t> full(100, 'a');
    for (size_t i = 1; i < 100; i += 2) full[i] = 0;
    ASSERT_TRUE(kit_write_file((folder.root / "config" / "last_used_profile.dat").string(), full));
    ASSERT_TRUE(profile_last_used_read(location, name));
    EXPECT_EQ(std::u16string(location).size(), 37u);
    EXPECT_EQ(std::u16string(name).size(), 13u);

    // One byte short, one byte over and empty are all rejected; the length must match exactly.
    for (size_t size : {99u, 101u, 0u}) {
        std::vector<uint8_t> odd = kit_last_used_profile(u"HARD DISK", u"Robin");
        odd.resize(size, 0xFF);
        ASSERT_TRUE(kit_write_file((folder.root / "config" / "last_used_profile.dat").string(), odd));
        EXPECT_FALSE(profile_last_used_read(location, name)) << size;
    }

    fs::remove(folder.root / "config" / "last_used_profile.dat");
    EXPECT_FALSE(profile_last_used_exists());
    // Dirtied first, so the empty name must come from the read. A missing file counts as success
    // with no name, unlike a malformed one.
    name[0] = u'x';
    EXPECT_TRUE(profile_last_used_read(location, name));
    EXPECT_EQ(name[0], 0);
}

TEST_F(ProfileFile, SaveFilesCarryARotatingChecksumOverWholeTransfers)
{
    // Each step rotates the sum left by one bit and XORs in the byte: 0x61, then 0xC2 ^ 0x62 =
    // 0xA0, then 0x140 ^ 0x63 = 0x123. The next check shows the top bit wrapping round to bit 0.
    EXPECT_EQ(savefile_checksum("abc", 3), 0x123u);
    EXPECT_EQ(savefile_checksum_step(0x80000000u, 0), 1u);

    save_file* f = savefile_open_now(SAVELOC_HARD_DISK, u"abc.bin", SAVEFILE_CREATE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(savefile_write("abc", 1, 3, f), 3);
    EXPECT_TRUE(savefile_close(f));
    // The sum follows the payload as four little-endian bytes, added without the caller writing
    // them.
    EXPECT_EQ(folder.get("abc.bin"), (std::vector<uint8_t>{'a', 'b', 'c', 0x23, 0x01, 0, 0}));

    char buffer[8];
    f = savefile_open_now(SAVELOC_HARD_DISK, u"abc.bin", SAVEFILE_READ);
    ASSERT_EQ(savefile_read(buffer, 3, 1, f), 1);
    EXPECT_TRUE(savefile_close(f));
    // Closed before the whole payload was read, the check fails.
    f = savefile_open_now(SAVELOC_HARD_DISK, u"abc.bin", SAVEFILE_READ);
    // Only "ab" has been summed, giving 0xA0 where the file records 0x123.
    ASSERT_EQ(savefile_read(buffer, 2, 1, f), 1);
    EXPECT_FALSE(savefile_close(f));
    // A short read counts nothing.
    f = savefile_open_now(SAVELOC_HARD_DISK, u"abc.bin", SAVEFILE_READ);
    EXPECT_EQ(savefile_read(buffer, 8, 1, f), 0);
    EXPECT_FALSE(savefile_close(f));
    EXPECT_EQ(savefile_open_now(SAVELOC_HARD_DISK, u"none.bin", SAVEFILE_READ), nullptr);
    EXPECT_EQ(savefile_open_now(1, u"abc.bin", SAVEFILE_READ), nullptr);

    // Renamed over, and the birth time kept as ticks since 1601 (after 2020).
    EXPECT_TRUE(savefile_replace(SAVELOC_HARD_DISK, u"abc.bin", u"def.bin"));
    EXPECT_FALSE(fs::exists(folder.profiles() / "abc.bin"));
    save_find_data data;
    // Looked up in capitals on purpose: file names match regardless of case.
    ASSERT_TRUE(savefile_exists(SAVELOC_HARD_DISK, u"DEF.BIN", &data));
    // The bound is 13,222,310,400 seconds in ticks of 100 nanoseconds.
    EXPECT_GT(savefile_creation_time(&data), 132223104000000000ull);
    EXPECT_TRUE(savefile_delete(SAVELOC_HARD_DISK, u"def.bin"));
    EXPECT_FALSE(savefile_exists(SAVELOC_HARD_DISK, u"def.bin", nullptr));
}

TEST_F(Profile, StartupStateReportsAFailedLastUsedProfileAndAsksOnce)
{
    profile_startup_enter(2);
    // Flags are set after profile_startup_enter, which prepares the state, and before the frame
    // that reacts to them.
    Profile_startup.last_used_failed = true;
    profile_startup_frame();
    ASSERT_TRUE(popup_query(POPUP_OK));
    EXPECT_STREQ(Popup.title, "ERROR");
    EXPECT_NE(std::string(Popup.text).find("Unable to load previously used profile. Press "), std::string::npos);
    EXPECT_EQ(Profile_startup.next_state, 45);
    // The next frame only runs the popup: the same message stays up.
    profile_startup_frame();
    EXPECT_TRUE(popup_query(POPUP_OK));
    EXPECT_STREQ(Popup.title, "ERROR");

    // No profile loaded on the way into the game: the question is asked once.
    popup_reset();
    profile_startup_enter(2);
    Profile_startup.next_state = 47;
    Profile_startup.load_done = true;
    profile_startup_frame();
    ASSERT_TRUE(popup_query(POPUP_YES_NO));
    EXPECT_STREQ(Popup.title, "PROFILE");
    EXPECT_EQ(Popup.focus, 1) << "the question opens on NO";
    EXPECT_TRUE(Profile_startup.question_asked);
    // Takes the question away without an answer, so only question_asked can keep the next frame
    // from raising it again.
    popup_reset();
    profile_startup_frame();
    EXPECT_FALSE(popup_query(99)) << "asked a second time";

    popup_reset();
    profile_startup_enter(2);
    Profile_startup.load_failed = true;
    // The message quotes the name held in slot 0, so it must be there before the frame builds the
    // text.
    profile_make_named("lost", &Profile_slots[0]);
    profile_startup_frame();
    EXPECT_NE(std::string(Popup.text).find("Unable to load profile. (lost) Press "), std::string::npos)
        << Popup.text;
}

}  // namespace
