// The match settings as the screens address them, the running-match predicates, the item rules
// the level reader asks, and ps2_multi.tbl through its reader (fixtures from the kit's writer).
#include "core/localize.h"
#include "entities/entity.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"
#include "multiplayer/multi_table.h"
#include "player_weapons/player.h"
#include "objects/item.h"
#include "tools/kit/frontend_tables_writer.h"
#include "tools/kit/item_table_writer.h"
#include "world/level_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

// Clears the running flags and the settings around each test.
struct match_state_fixture : ::testing::Test {
    // Every test starts from cleared state even if an earlier test in the same program, using some
    // other fixture, left a match flagged as running.
    void SetUp() override { reset(); }
    void TearDown() override
    {
        reset();
        // The language is a global that reset() leaves alone, so it is put back here for the tests
        // that follow. A test that switches languages needs no cleanup of its own.
        lang_set(LANG_ENGLISH);
    }
    // Shared by SetUp and TearDown. It covers the settings and the globals assigned here; anything
    // else a test changes, such as Local_players, Level_object_calls or the item table, the test
    // has to restore itself.
    static void reset()
    {
        multi_settings_defaults();
        Multiplayer_active = Multi_start_pending = Multi_match_over = 0;
        Multi_game_type = 0;
        // -1 stands for nobody carrying the bag and no bag item, which is the state in which
        // bagman_bag_is_free() answers true.
        Bagman_carrier = Bagman_bag_item = -1;
    }
};

using MatchSettings = match_state_fixture;

// Copies four bytes out instead of casting the pointer, so the read is valid at any offset and
// breaks no aliasing rule. The value comes back in the machine's own byte order.
int32_t read_i32(const uint8_t* base, size_t at)
{
    int32_t v;
    std::memcpy(&v, base + at, 4);
    return v;
}

// The screens read the record by offset: every default at the offset and width they use.
TEST_F(MatchSettings, DefaultsSitAtTheScreensOffsets)
{
    // SetUp has already applied the defaults, so these fields are dirtied first. Otherwise the
    // second multi_settings_defaults() call could skip them and the checks below would still pass.
    multi_settings.game_type = 6;
    std::snprintf(multi_settings.level_name, sizeof multi_settings.level_name, "x.zql");
    multi_settings.weapon_disabled[27] = 1;
    std::strcpy(multi_player_setups[2].name, "someone");
    multi_player_setups[2].character = 5;
    multi_settings_defaults();
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&multi_settings);
    // Four-byte fields, compared through read_i32. The offsets are written as plain numbers rather
    // than taken from the struct, so moving a member in the header makes this test fail.
    struct int_field {
        size_t at;
        int32_t value;
    } ints[] = {{0, 0}, {4, 1}, {72, 4}, {76, 30}, {80, 100}, {84, 15}, {96, 1}, {128, 0}, {136, 5}, {144, 7}, {148, 19}};
    for (const int_field& f : ints) EXPECT_EQ(read_i32(b, f.at), f.value) << "offset " << f.at;
    // One-byte fields. Offsets 88 to 92 are neighbours holding 1, 0, 1, 0, 0, so widening one of
    // them to four bytes would overlap or shift the others and show up here.
    struct byte_field {
        size_t at;
        uint8_t value;
    } bytes[] = {{8, 0}, {88, 1}, {89, 0}, {90, 1}, {91, 0}, {92, 0}, {100, 0}, {127, 0},
                 {132, 1}, {140, 0}, {141, 0}, {152, 0}};
    for (const byte_field& f : bytes) EXPECT_EQ(b[f.at], f.value) << "offset " << f.at;
    // Default names count from one while the array counts from zero: index 2 gives "PLR 3".
    EXPECT_STREQ(multi_player_setups[2].name, "PLR 3");
    EXPECT_EQ(multi_player_setups[2].character, 0);
    EXPECT_STREQ(multi_player_setups[0].name, "PLR 1");
}

TEST_F(MatchSettings, DefaultsPutTheLocalPlayersOnTeamZero)
{
    player p{};
    p.team = 1;
    // Local_players is global and p lives on this test's stack, so the old pointer is kept and put
    // back before p goes out of scope. Leaving &p in the array would give later tests a dangling
    // pointer.
    player* kept = Local_players[1];
    Local_players[1] = &p;
    multi_settings_defaults();
    Local_players[1] = kept;
    EXPECT_EQ(p.team, 0);
}

// The predicates by running type and flags, and those that read the settings.
TEST_F(MatchSettings, PredicatesFollowTheRunningTypeAndFlags)
{
    // Here running goes into Multi_game_type and setup into multi_settings.game_type. The first
    // five answers follow the running type; setup_team follows the settings. The row with running
    // 0 and setup 4 tells them apart: team is false there while setup_team is true.
    struct predicate_case {
        int32_t running, setup;
        bool active, pending;
        bool team, bag, ctf, arena, deathmatch, setup_team;
    } cases[] = {
        // Outside a match only the team question answers, from the running type.
        {1, 0, false, false, true, false, false, false, false, false},
        {3, 3, false, false, false, false, false, false, false, false},
        {6, 6, false, false, false, false, false, false, false, false},
        {0, 0, true, false, false, false, false, false, true, false},
        {1, 1, true, false, true, false, false, false, true, true},
        {2, 2, false, true, true, false, true, false, false, true},
        {4, 4, true, false, true, true, false, false, false, true},
        {5, 5, false, true, false, true, false, false, false, false},
        {7, 7, true, false, true, false, false, true, false, true},
        // A tournament runs deathmatch whatever the settings hold.
        {0, 4, true, false, false, false, false, false, true, true},
        {8, 8, true, false, false, false, false, false, false, false},
    };
    // All four inputs are overwritten on each pass, so no row depends on the one before it and
    // rows can be added or reordered freely.
    for (const predicate_case& c : cases) {
        Multi_game_type = c.running;
        multi_settings.game_type = c.setup;
        Multiplayer_active = c.active;
        Multi_start_pending = c.pending;
        // Names the row in a failure message, for example "running 2 setup 2 pending", since the
        // loop carries on after a failed expectation.
        const std::string what = "running " + std::to_string(c.running) + " setup " + std::to_string(c.setup) +
                                 (c.active ? " active" : "") + (c.pending ? " pending" : "");
        EXPECT_EQ(multi_is_team_game(), c.team) << what;
        EXPECT_EQ(multi_is_bag_game(), c.bag) << what;
        EXPECT_EQ(multi_is_ctf(), c.ctf) << what;
        EXPECT_EQ(multi_is_arena(), c.arena) << what;
        EXPECT_EQ(multi_is_deathmatch(), c.deathmatch) << what;
        EXPECT_EQ(multi_setup_is_team_game(), c.setup_team) << what;
        // A match counts as active from the moment it is pending, so either flag is enough. The
        // rows with only pending set give the same kind of answers as those with only active set.
        EXPECT_EQ(multi_game_active(), c.active || c.pending) << what;
    }
}

TEST_F(MatchSettings, SettingQueriesAndTheBagCarrier)
{
    multi_settings.num_players = 3;
    multi_settings.num_bots = 2;
    // Three players are already configured here, yet the answer is false until Multiplayer_active
    // is set, so the settings alone do not decide it.
    EXPECT_FALSE(multi_over_two_local_players()) << "only in a match";
    Multiplayer_active = 1;
    EXPECT_TRUE(multi_over_two_local_players());
    EXPECT_EQ(multi_local_player_count(), 3);
    EXPECT_EQ(multi_configured_bot_count(), 2);
    // Joined with || so that one switch being on by default fails the line; after all three are
    // set, the && below fails if one of them is not read.
    EXPECT_FALSE(multi_friendly_fire() || multi_instagib_on() || multi_full_stacks());
    multi_settings.team_damage = multi_settings.instagib = multi_settings.unlimited_ammo = 1;
    EXPECT_TRUE(multi_friendly_fire() && multi_instagib_on() && multi_full_stacks());
    EXPECT_FALSE(multi_match_over());
    Multi_match_over = 1;
    EXPECT_TRUE(multi_match_over());

    // With Bagman_carrier at -1 from reset(), a null entity must not be taken for the carrier. The
    // same question is asked again below with a real carrier set.
    EXPECT_FALSE(bagman_is_carrier(nullptr));
    EXPECT_TRUE(bagman_bag_is_free());
    entity e{};
    // The carrier is matched by entity handle, not by pointer or slot, so giving this local entity
    // the handle 12 is enough to make it the carrier.
    e.head.handle = 12;
    Bagman_carrier = 12;
    EXPECT_TRUE(bagman_is_carrier(&e));
    EXPECT_FALSE(bagman_is_carrier(nullptr));
    EXPECT_FALSE(bagman_bag_is_free());
    EXPECT_EQ(bagman_get_carrier(), 12);
}

TEST_F(MatchSettings, TheLevelReaderGetsItsMatchHooks)
{
    // The hook table is global and reset() does not touch it. It is copied, then emptied, so that
    // a pointer found afterwards must come from multi_level_calls_install() and not from an
    // earlier setup.
    const level_object_calls kept = Level_object_calls;
    Level_object_calls = {};
    multi_level_calls_install();
    EXPECT_NE(Level_object_calls.multi_add_respawn_point, nullptr);
    EXPECT_EQ(Level_object_calls.item_allowed_in_match, multi_item_allowed_in_match);
    EXPECT_EQ(Level_object_calls.weapon_is_disabled, multi_weapon_is_disabled);
    // An ASSERT rather than an EXPECT, because the hook is called through this pointer a few lines
    // further on.
    ASSERT_NE(Level_object_calls.multi_game_active, nullptr);
    // Items are read before the match is active: a starting match counts.
    Multi_start_pending = 1;
    EXPECT_TRUE(Level_object_calls.multi_game_active());
    Level_object_calls = kept;

    multi_settings.weapon_disabled[7] = 1;
    EXPECT_TRUE(multi_weapon_is_disabled(7));
    EXPECT_FALSE(multi_weapon_is_disabled(6));
    // -1 and MULTI_WEAPON_TYPES lie just outside the two ends of weapon_disabled. Such indexes
    // must answer false, not read beyond the array.
    EXPECT_FALSE(multi_weapon_is_disabled(-1));
    EXPECT_FALSE(multi_weapon_is_disabled(MULTI_WEAPON_TYPES));
}

// Which of a level's items a match places, by game type and match options.
TEST_F(MatchSettings, ItemRulesOfAMatch)
{
    std::vector<kit_item_type> types;
    // Appends one type to the list the kit writer turns into table text. The flags and the weapon
    // name are what differ between items; the weapon stays empty for types that are not weapons.
    auto add = [&](const char* name, std::vector<std::string> flags, const char* weapon = "") {
        kit_item_type t;
        t.name = name;
        t.hud_name = name;
        t.flags = std::move(flags);
        t.weapon = weapon;
        types.push_back(t);
    };
    add("inven_HealthKit", {"category_health"});
    add("powerup_FlagRed", {});
    add("powerup_FlagBlue", {});
    add("powerup_BagmanBag", {});
    add("powerup_DamageAmp", {"category_powerup"});
    add("weapon_glock", {"category_weapon"}, "glock");
    add("inven_FragGrenade", {"inventory", "is_grenade"});
    // Goes through the real item reader, so the rules below are asked about types found by name,
    // with flags parsed from text. This replaces the global item table.
    item_init(kit_items_table_text(types).c_str());
    const int32_t kit = item_find_type("inven_HealthKit"), red = item_find_type("powerup_FlagRed"),
                  blue = item_find_type("powerup_FlagBlue"), bag = item_find_type("powerup_BagmanBag"),
                  amp = item_find_type("powerup_DamageAmp"), glock = item_find_type("weapon_glock"),
                  frag = item_find_type("inven_FragGrenade");
    ASSERT_TRUE(kit >= 0 && red >= 0 && blue >= 0 && bag >= 0 && amp >= 0 && glock >= 0 && frag >= 0);
    // Guards the powerup rows: if the flag did not make this type a powerup, they would be testing
    // a different rule from the one they name.
    ASSERT_TRUE(item_type_is_powerup(amp));
    // The options member is a plain function pointer, which the lambdas below convert to because
    // they capture nothing. A null pointer means the row runs on the default settings.
    struct rule_case {
        const char* what;
        int32_t type, game_type;
        void (*options)();
        bool allowed;
    } cases[] = {
        {"flags in capture the flag", red, MP_GAME_CTF, nullptr, true},
        {"flags nowhere else", blue, MP_GAME_TDM, nullptr, false},
        {"the bag in bagman", bag, MP_GAME_BAGMAN, nullptr, true},
        {"the bag in regime", bag, MP_GAME_REGIME, nullptr, true},
        {"no bag in deathmatch", bag, MP_GAME_DM, nullptr, false},
        {"arena keeps powerups", amp, MP_GAME_ARENA, nullptr, true},
        {"arena keeps health kits", kit, MP_GAME_TEAM_ARENA, nullptr, true},
        {"arena drops weapons", glock, MP_GAME_ARENA, nullptr, false},
        {"weapons in deathmatch", glock, MP_GAME_DM, nullptr, true},
        {"instagib drops weapon items", glock, MP_GAME_DM, [] { multi_settings.instagib = 1; }, false},
        {"no powerups", amp, MP_GAME_DM, [] { multi_settings.no_powerups = 1; }, false},
        {"grenades on by default", frag, MP_GAME_DM, nullptr, true},
        {"grenades off", frag, MP_GAME_DM, [] { multi_settings.grenades = 0; }, false},
        {"no type", -1, MP_GAME_CTF, nullptr, false},
    };
    for (const rule_case& c : cases) {
        // Settings go back to defaults before each row's option is applied. Without this, instagib
        // and no_powerups from earlier rows would still be on when "grenades on by default" is
        // checked.
        multi_settings_defaults();
        if (c.options) c.options();
        EXPECT_EQ(multi_item_allowed_in_match(c.type, c.game_type), c.allowed) << c.what;
    }
    // The item table outlives the fixture, so it is replaced with an empty one to keep these seven
    // types out of later tests.
    item_init("#Items\n#End\n");
}

// ps2_multi.tbl.
struct MultiTable : match_state_fixture {
    // Builds the English, German and French texts from the file name, so that each is distinct and
    // traceable: "a.zql" gives "Name a.zql", "Name Gr a.zql" and "Name Fr a.zql".
    static kit_multi_level level(const std::string& file, std::vector<std::string> types)
    {
        kit_multi_level l;
        l.name = kit_text("Name " + file, "Name Gr " + file, "Name Fr " + file);
        l.description = kit_text("About " + file, "Ueber " + file, "Sur " + file);
        l.level_file = file;
        l.types = std::move(types);
        return l;
    }
    static kit_multi_character character(const std::string& skin)
    {
        kit_multi_character c;
        c.name = kit_text("Char " + skin, "Figur " + skin, "Perso " + skin);
        // Deliberately unknown class and persona names, so these tests need no entity or persona
        // tables loaded. The reader must accept them and store -1.
        c.entity_type = "no_such_class";
        c.persona = "no_such_persona";
        c.skin = skin;
        c.fast_skin = "fast_" + skin;
        return c;
    }
    // Writes the table as text and parses it, so tests describe tables as structs but still
    // exercise the real reader. The temporary string lives until the call returns.
    static void read(const kit_multi_table& t) { multi_read_table(kit_multi_table_text(t).c_str()); }
};
using MultiTableDeathTest = MultiTable;

TEST_F(MultiTable, TypesFillTheirListsAndRegimeAndTeamArenaNone)
{
    kit_multi_table t;
    t.levels = {level("a.zql", {"regime", "team arean"}), level("b.zql", {"dm", "ctf"}),
                level("c.zql", {"team dm", "bagman", "team bagman", "arena"})};
    read(t);
    ASSERT_EQ(Multi_level_count, 3);
    // Level b.zql supplies one entry each for "dm" and "ctf", and c.zql one each for its four
    // types, which gives six ones. The two types named by a.zql add to no list, hence the zeros,
    // although a.zql is still stored as level 0.
    const int32_t expected[MP_GAME_TYPES] = {1, 1, 1, 1, 1, 0, 1, 0};
    for (int32_t type = 0; type < MP_GAME_TYPES; ++type)
        EXPECT_EQ(multi_type_level_count(type), expected[type]) << type;
    // The lists hold indexes into multi_levels, in table order: b.zql is 1 and c.zql is 2.
    EXPECT_EQ(Multi_type_levels[MP_GAME_DM][0], 1);
    EXPECT_EQ(Multi_type_levels[MP_GAME_CTF][0], 1);
    EXPECT_EQ(Multi_type_levels[MP_GAME_ARENA][0], 2);
    EXPECT_STREQ(multi_type_level_name(MP_GAME_TDM, 0), "Name c.zql");
    EXPECT_EQ(multi_type_level_name(MP_GAME_REGIME, 0), nullptr);
    EXPECT_STREQ(multi_levels[0].file_name, "a.zql");
    EXPECT_STREQ(multi_levels[1].description, "About b.zql");
    // Reading again starts the lists afresh.
    read(t);
    // Still 1 after the second read; if the reader appended to the old lists, it would be 2.
    EXPECT_EQ(multi_type_level_count(MP_GAME_DM), 1);
}

TEST_F(MultiTable, LocksFlagsBotsAndProps)
{
    kit_multi_table t;
    t.levels = {level("free.zql", {"dm"}), level("locked.zql", {"dm"})};
    t.levels[0].bots[0] = 2;
    t.levels[0].bots[1] = 5;
    t.levels[1].has_lock = true;
    t.levels[1].lock_id = 3;
    t.levels[1].locked_image = "multi_bg.tga";
    t.levels[1].no_bots = true;
    t.characters = {character("red"), character("blue")};
    t.characters[1].has_lock = true;
    t.characters[1].lock_id = 35;  // only its low five bits count
    t.characters[1].locked_image = "multi_bg.tga";
    t.characters[1].prop = "hat.zqm";
    read(t);
    // No lock gives an empty mask and -1 for the image, so a free level can be told from one
    // locked with id 0, whose mask would be 1.
    EXPECT_EQ(multi_levels[0].lock_mask, 0u);
    EXPECT_EQ(multi_levels[0].locked_image, -1);
    EXPECT_EQ(multi_levels[0].bots[0], 2);
    EXPECT_EQ(multi_levels[0].bots[1], 5);
    EXPECT_EQ(multi_levels[0].flags, 0u);
    EXPECT_EQ(multi_levels[0].unlock[1], -1) << "no unlock rule";
    // The mask is one bit shifted by the lock id: 1 << 3 is 8.
    EXPECT_EQ(multi_levels[1].lock_mask, 8u);
    EXPECT_EQ(multi_levels[1].flags, MULTI_LEVEL_NO_BOTS);
    ASSERT_EQ(Multi_character_count, 2);
    EXPECT_EQ(multi_characters[0].lock_mask, 0u);
    EXPECT_EQ(multi_characters[0].locked_image, -1);
    EXPECT_STREQ(multi_characters[0].prop, "");
    // Lock id 35 is 32 + 3, so its low five bits are 3 and the mask is 1 << 3 = 8, the same as for
    // lock id 3.
    EXPECT_EQ(multi_characters[1].lock_mask, 8u);
    EXPECT_STREQ(multi_characters[1].prop, "hat.zqm");
    EXPECT_STREQ(multi_characters[1].skin, "blue");
    EXPECT_STREQ(multi_characters[1].fast_skin, "fast_blue");
    // Unknown names stay in the table as -1; play uses class 0 for them.
    EXPECT_EQ(multi_characters[0].entity_class, -1);
    EXPECT_EQ(multi_characters[0].persona, -1);
    EXPECT_EQ(multi_character_class(0), 0);
}

TEST_F(MultiTable, TheCurrentLanguagesTextsAreKept)
{
    kit_multi_table t;
    t.levels = {level("a.zql", {"dm"})};
    t.characters = {character("red")};
    // The table is read again after each lang_set(), because the reader keeps one language's text
    // per entry. The expected arrays are indexed by the language constant, so their order must
    // match English, German, French.
    for (int32_t lang : {LANG_GERMAN, LANG_FRENCH, LANG_ENGLISH}) {
        lang_set(lang);
        read(t);
        const char* const names[3] = {"Name a.zql", "Name Gr a.zql", "Name Fr a.zql"};
        const char* const about[3] = {"About a.zql", "Ueber a.zql", "Sur a.zql"};
        const char* const chars[3] = {"Char red", "Figur red", "Perso red"};
        EXPECT_STREQ(multi_levels[0].screen_name, names[lang]);
        EXPECT_STREQ(multi_levels[0].description, about[lang]);
        EXPECT_STREQ(multi_character_name(0), chars[lang]);
    }
}

TEST_F(MultiTable, SkinsByViewSizeAndBadIndexes)
{
    kit_multi_table t;
    t.characters = {character("red"), character("DEFAULT")};
    read(t);
    // Covers three rules: the small view takes the fast skin, a skin called "default" gives null
    // in the large view but keeps its fast skin in the small one, and the out-of-range indexes -1
    // and 2 fall back to character 0.
    struct skin_case {
        int32_t character;
        bool small;
        const char* skin;
    } cases[] = {{0, false, "red"}, {0, true, "fast_red"}, {1, false, nullptr},  // "default" in any case
                 {1, true, "fast_DEFAULT"}, {-1, false, "red"}, {2, true, "fast_red"}};
    for (const skin_case& c : cases) {
        const char* skin = multi_character_skin(c.character, c.small);
        EXPECT_STREQ(skin ? skin : "(none)", c.skin ? c.skin : "(none)") << c.character << " " << c.small;
    }
    // Unlike the skin, the name has no fallback: index 2 is one past the last of two characters
    // and gives null.
    EXPECT_EQ(multi_character_name(2), nullptr);
    // With no characters there is no entry 0 to fall back on, so the lookups give null and the
    // class still answers 0.
    t.characters.clear();
    read(t);
    EXPECT_EQ(multi_character_checked(0), nullptr);
    EXPECT_EQ(multi_character_skin(0, false), nullptr);
    EXPECT_EQ(multi_character_class(3), 0);
}

TEST_F(MultiTable, SixtyTwoLevelsAndFiftyTwoCharactersFit)
{
    kit_multi_table t;
    for (int32_t i = 0; i < MULTI_MAX_LEVELS; ++i) t.levels.push_back(level("l" + std::to_string(i) + ".zql", {"dm"}));
    for (int32_t i = 0; i < MULTI_MAX_CHARACTERS; ++i) t.characters.push_back(character("s" + std::to_string(i)));
    read(t);
    // Written as numbers, not as the constants used to fill the table, so a change to either limit
    // is noticed here. These tables are exactly full; the death test below goes one over.
    EXPECT_EQ(Multi_level_count, 62);
    EXPECT_EQ(multi_type_level_count(MP_GAME_DM), 62);
    EXPECT_EQ(Multi_character_count, 52);
    EXPECT_STREQ(multi_characters[51].skin, "s51");
}

TEST_F(MultiTableDeathTest, OverLongAndBrokenTablesStopWithTheirMessage)
{
    // Must be set before the first EXPECT_EXIT. In this style the child process runs the test
    // again from the start instead of continuing from a fork, which holds up better when threads
    // exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kit_multi_table levels;
    // The <= makes one entry too many: 63 levels here, and 53 characters further down. Each read
    // runs in a child process, so its exit does not end the test program.
    for (int32_t i = 0; i <= MULTI_MAX_LEVELS; ++i) levels.levels.push_back(level("l.zql", {"dm"}));
    EXPECT_EXIT(read(levels), testing::ExitedWithCode(1), "Too many levels in ps2_multi.tbl \\(at most 62\\)");
    kit_multi_table characters;
    for (int32_t i = 0; i <= MULTI_MAX_CHARACTERS; ++i) characters.characters.push_back(character("s"));
    EXPECT_EXIT(read(characters), testing::ExitedWithCode(1), "Too many characters in ps2_multi.tbl \\(at most 52\\)");

    kit_multi_table t;
    t.levels = {level("a.zql", {"dm"})};
    t.levels[0].has_lock = true;
    t.levels[0].lock_id = 1;
    std::string text = kit_multi_table_text(t);
    // Renames one required key in otherwise valid text. The level is locked so that the text has
    // this line, and the ASSERT stops the test if the writer did not produce it. 17 is the length
    // of "$LockedImageName:".
    const size_t at = text.find("$LockedImageName:");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 17, "$LockedPicture:");
    EXPECT_EXIT(multi_read_table(text.c_str()), testing::ExitedWithCode(1), "Expected \"\\$LockedImageName:\"");

    // The skin is exactly 16 characters long, so with its terminating zero it needs 17 bytes and
    // does not fit in storage of 16.
    t.characters = {character("sixteen_letters_")};
    EXPECT_EXIT(read(t), testing::ExitedWithCode(1), "Not enough storage provided \\(16\\)");
}

// The demo's table offers its match level first for every game type, the other match levels
// where they suit, and a character per skin.
TEST_F(MultiTable, TheDemoTableOffersItsMatchLevelEverywhere)
{
    // The path is built from the source directory, so the test finds the demo table whatever
    // directory it is run from.
    std::ifstream in(ZQ2_SOURCE_DIR "/demo/tables/ps2_multi.tbl", std::ios::binary);
    // The file reader drops comment lines; a memory text is read as it stands.
    std::string text, line;
    // rfind with position 0 tests whether the line starts with "//". Indented comments and those
    // after other text are kept as they are.
    while (std::getline(in, line))
        if (line.rfind("//", 0) != 0) text += line + "\n";
    multi_read_table(text.c_str());
    ASSERT_EQ(Multi_level_count, 4);
    EXPECT_STREQ(multi_levels[0].file_name, "demo_mp.zql");
    const int32_t expected[MP_GAME_TYPES] = {2, 2, 2, 2, 2, 0, 2, 0};
    for (int32_t type = 0; type < MP_GAME_TYPES; ++type) {
        EXPECT_EQ(multi_type_level_count(type), expected[type]);
        // Types with no levels are skipped, as their first list entry names no level. For the
        // rest, entry 0 must be level 0, demo_mp.zql, which puts it first in each list.
        if (expected[type] > 0) {
            EXPECT_EQ(Multi_type_levels[type][0], 0) << type;
        }
    }
    ASSERT_EQ(Multi_character_count, 2);
    EXPECT_STREQ(multi_character_skin(0, false), "red");
    EXPECT_STREQ(multi_character_skin(1, false), "blue");
    EXPECT_STREQ(multi_character_skin(1, true), "fast_blue");
}

}  // namespace
