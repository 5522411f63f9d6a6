// levels.tbl through the kit's writer and the game's reader: the lists and their texts in the
// current language, the packfile prefixes, "THE_END", each capacity, the unlock clauses and the
// unlock test they feed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/console.h"
#include "core/localize.h"
#include "player_weapons/profile.h"
#include "tests/support/levels_fixture.h"

namespace {

// Writes sample level tables as text, reads them with the game's reader and checks the global
// Levels_list that results. One well-filled sample serves nearly all the tests: they compare its
// lists, enlarge or damage one part to reach a fatal error, or use its unlock clauses against
// profile slot 0. The expected indices follow from the sample's order, so adding or moving an
// entry there shifts numbers in several tests. The list, the language and the profile are global,
// and the fixtures reset them after each test.
kit_char_display character(const std::string& name, const std::string& packfile)
{
    kit_char_display d;
    d.name = name;
    d.packfile = packfile;
    d.type = "humanoid";
    d.animation = "stand";
    d.weapon = "glock";
    d.skin = name + "_skin";
    return d;
}

kit_levels_table full_table()
{
    // The files become sections 0, 1 and 2 of a single level, despite their names, and the reader
    // adds "THE_END" as section 3. Unlock clauses below name these files and are turned into those
    // numbers.
    kit_levels_table t = test_levels_with_sections({"l1s1.zql", "l1s2.zql", "l2s1.zql"});
    t.levels[0].name = kit_text("Docks", "Hafen", "Quais");
    t.levels[0].sections[0].description = kit_text("Go in", "Geh rein", "Entre");
    kit_menu_char hero;
    hero.display = character("hero", "hero.kpp");
    hero.display.props = {{"cap", "head"}, {"gun", "hand_r"}};
    hero.display.has_fov = true;
    hero.display.fov = 55.0f;
    hero.has_mm_position = true;
    hero.mm_position[0] = 1.5f;
    hero.loading_bgs = {"bg1.tga", "bg2.tga"};
    hero.text[0] = kit_text("Agent", "Agentin", "Agente");
    hero.idles = {"idle_a", "idle_b"};
    t.menu_chars.push_back(hero);
    // The horizontal image stands between two vertical ones on purpose: the reader moves it last,
    // so v2.tga ends at index 1 and h1.tga at index 2.
    t.images = {{"v1.tga", false, {}}, {"h1.tga", true, {"l1s2.zql", 1, ""}}, {"v2.tga", false, {"ENDING", 2, ""}}};
    t.enemies = {character("grunt", "grunt.kpp"), character("boss", "boss.kpp")};
    t.friends = {character("pal", "pal.kpp")};
    kit_extras_weapon rifle;
    rifle.name = "Rifle";
    rifle.full_name = kit_text("Long rifle", "Langes Gewehr", "Fusil long");
    rifle.mesh = "rifle.k3d";
    rifle.packfile = "rifle.kpp";
    rifle.has_position = true;
    // A clause holds a level file, a difficulty threshold and an optional objective. This one
    // becomes section 0, threshold 2 and the objective "secret".
    rifle.unlock = {"l1s1.zql", 2, "secret"};
    t.weapons.push_back(rifle);
    // An entry with an empty first name opens no package of its own and joins the one before it,
    // so a2.tga belongs to the package of art.peg.
    t.concepts[1].entries = {{"art.peg", "art.kpp", "a1.tga", {}}, {"", "", "a2.tga", {"l2s1.zql", 0, "secret"}}};
    t.concepts[3].entries = {{"more.peg", "more.kpp", "m1.tga", {"l1s1.zql", 2, "secret"}}};
    t.movies.push_back({kit_text("Intro", "Vorspann", "Intro"), "intro.bik", "intro.tga", {"l2s1.zql", 1, ""}});
    return t;
}

struct LevelsTable : testing::Test {
    void TearDown() override
    {
        levels_reset();
        lang_set(LANG_ENGLISH);
    }
};

TEST_F(LevelsTable, ReadsEveryListInTheCurrentLanguage)
{
    // The language must be set before reading, because the list keeps just the text chosen at that
    // time.
    lang_set(LANG_GERMAN);
    test_read_levels(kit_levels_table_text(full_table()));
    const levels_table& t = Levels_list;
    ASSERT_EQ(t.level_count, 1);
    EXPECT_STREQ(t.levels[0].name, "Hafen");
    EXPECT_EQ(t.levels[0].section_count, 3);
    // Four, though the level has three sections: the added "THE_END" counts in the whole list but
    // not in the level.
    ASSERT_EQ(t.section_count, 4);
    EXPECT_STREQ(t.sections[0].description, "Geh rein");
    EXPECT_STREQ(t.sections[3].file_name, "THE_END");
    // File names are matched without regard to case, and an unknown name gives -1.
    EXPECT_EQ(levels_find_section("L1S2.ZQL"), 1);
    EXPECT_EQ(levels_find_section("the_end"), 3);
    EXPECT_EQ(levels_find_section("nowhere.zql"), -1);

    ASSERT_EQ(t.menu_char_count, 1);
    const menu_char& hero = t.menu_chars[0];
    EXPECT_STREQ(hero.display.packfile, "hero.kpp");
    EXPECT_EQ(hero.display.prop_count, 2);
    EXPECT_STREQ(hero.display.props[1].attach_point, "hand_r");
    EXPECT_FALSE(levels_has_position(&hero.display));
    EXPECT_TRUE(levels_has_fov(&hero.display));
    EXPECT_FLOAT_EQ(hero.mm_position.x, 1.5f);
    // The sample gives this character a menu position but no menu field of view, and a value left
    // out is stored as LEVELS_ABSENT.
    EXPECT_EQ(hero.mm_fov, LEVELS_ABSENT);
    EXPECT_STREQ(hero.loading_bg[1], "bg2.tga");
    EXPECT_STREQ(hero.loading_bg[2], "");
    EXPECT_STREQ(hero.text[0], "Agentin");
    EXPECT_EQ(hero.idle_count, 2);
    // The sample sets no play animation for this character; the value expected is the display's
    // own animation.
    EXPECT_STREQ(hero.play_animation, "stand");

    ASSERT_EQ(t.image_count, 3);  // vertical ones first
    EXPECT_STREQ(t.images[1].file_name, "v2.tga");
    EXPECT_EQ(t.images[2].kind, 1);
    ASSERT_EQ(t.enemy_count, 2);
    // The first enemy keeps its bare packfile name while the second gets a folder prefix. The
    // friend, the weapon and the second concept package are prefixed too.
    EXPECT_STREQ(t.enemies[0].packfile, "grunt.kpp");
    EXPECT_STREQ(t.enemies[1].packfile, "enmy/boss.kpp");
    EXPECT_STREQ(t.friends[0].packfile, "frnd/pal.kpp");
    ASSERT_EQ(t.weapon_count, 1);
    EXPECT_STREQ(t.weapons[0].full_name, "Langes Gewehr");
    EXPECT_STREQ(t.weapons[0].packfile, "wep/rifle.kpp");
    EXPECT_TRUE(extras_weapon_has_position(&t.weapons[0]));
    EXPECT_FALSE(extras_weapon_has_fov(&t.weapons[0]));

    EXPECT_EQ(t.package_count, 2);
    EXPECT_STREQ(t.packages[1].packfile, "cncpt/more.kpp");
    EXPECT_EQ(t.packages[1].group, 3);
    ASSERT_EQ(t.picture_count, 3);
    EXPECT_EQ(t.pictures[1].package, 0);  // the package read last
    // Group 2 is empty, so it starts at the same picture as group 3: the two pictures of group 1
    // come before both.
    EXPECT_EQ(t.concept_groups[2].first_picture, 2);
    EXPECT_EQ(t.concept_groups[3].first_picture, 2);
    ASSERT_EQ(t.movie_count, 1);
    EXPECT_STREQ(t.movies[0].name, "Vorspann");
}

TEST_F(LevelsTable, UnlockClausesShareObjectiveNames)
{
    test_read_levels(kit_levels_table_text(full_table()));
    const levels_table& t = Levels_list;
    const unlock_rule none = t.images[0].unlock;
    // Section 0 is also a real section, so the two -1 values are what set an empty clause apart
    // from a rule on the first level.
    EXPECT_EQ(none.section, 0);
    EXPECT_EQ(none.threshold, -1);
    EXPECT_EQ(none.objective, -1);
    // For an ending the threshold is the ending's index and no difficulty: 2 means the third one.
    EXPECT_EQ(t.images[1].unlock.section, LEVELS_UNLOCK_ENDING);
    EXPECT_EQ(t.images[1].unlock.threshold, 2);
    EXPECT_EQ(t.images[2].unlock.section, 1);
    // "secret" of l1s1 twice shares one entry; "secret" of l2s1 is another.
    EXPECT_EQ(t.objective_count, 2);
    // Objectives are numbered as they are first read, and weapons come before concept art, so the
    // rifle's "secret" takes 0. An entry is matched by section and name together.
    EXPECT_EQ(t.weapons[0].unlock.objective, 0);
    EXPECT_EQ(t.pictures[2].unlock.objective, 0);
    EXPECT_EQ(t.pictures[1].unlock.objective, 1);
    EXPECT_EQ(t.objectives[1].section, 2);
}

TEST_F(LevelsTable, FortyFourSectionsFillTheList)
{
    // 44 files and the added "THE_END" make 45, exactly the capacity. Valid indices end at 44, and
    // asking for the name of 45 gives null.
    test_use_level_files(test_numbered_level_files(44));
    EXPECT_EQ(levels_section_count(), 45);
    EXPECT_EQ(levels_find_section("THE_END"), 44);
    EXPECT_STREQ(levels_section_name(0), "section l00.zql");
    EXPECT_EQ(levels_section_name(45), nullptr);
}

// Each list one past its capacity stops the program naming the list.
TEST_F(LevelsTable, EachCapacityIsFatalWhenPassed)
{
    struct row {
        // Matched as a regular expression, hence the escaped brackets.
        const char* message;
        std::function<void(kit_levels_table&)> grow;
    };
    auto many_chars = [](int n) { return std::vector<kit_char_display>(n, character("c", "c.kpp")); };
    const row rows[] = {
        {"too many sections \\(max 45\\)", [](kit_levels_table& t) { t = test_levels_with_sections(test_numbered_level_files(45)); }},
        {"too many levels \\(max 12\\)", [](kit_levels_table& t) { t.levels.resize(13, {"x", {}}); }},
        {"too many sections in a level \\(max 6\\)",
         [](kit_levels_table& t) { t.levels[0].sections.resize(7, t.levels[0].sections[0]); }},
        {"too many main menu characters \\(max 10\\)", [](kit_levels_table& t) { t.menu_chars.resize(11, t.menu_chars[0]); }},
        {"too many props of a character \\(max 12\\)",
         [](kit_levels_table& t) { t.menu_chars[0].display.props.resize(13, {"p", "q"}); }},
        {"too many idle animations of a character \\(max 5\\)",
         [](kit_levels_table& t) { t.menu_chars[0].idles.resize(6, "i"); }},
        {"too many main menu images \\(max 10\\)", [](kit_levels_table& t) { t.images.resize(11, {"v.tga", false, {}}); }},
        {"too many extras enemies \\(max 30\\)", [&](kit_levels_table& t) { t.enemies = many_chars(31); }},
        {"too many extras friends \\(max 20\\)", [&](kit_levels_table& t) { t.friends = many_chars(21); }},
        {"too many extras weapons \\(max 30\\)", [](kit_levels_table& t) { t.weapons.resize(31, t.weapons[0]); }},
        {"too many concept packages \\(max 120\\)",
         [](kit_levels_table& t) { t.concepts[0].entries.resize(121, {"p.peg", "p.kpp", "a.tga", {}}); }},
        {"too many concept pictures \\(max 470\\)",
         [](kit_levels_table& t) {
             // Only the first entry opens a package. If all 471 did, the limit of 120 packages
             // would be passed before the limit of 470 pictures was reached.
             t.concepts[0].entries.assign(471, {"", "", "a.tga", {}});
             t.concepts[0].entries[0] = {"p.peg", "p.kpp", "a.tga", {}};
         }},
        {"too many movies \\(max 25\\)", [](kit_levels_table& t) { t.movies.resize(26, t.movies[0]); }},
        {"too many objective names \\(max 100\\)",
         [](kit_levels_table& t) {
             // The names must differ, as equal ones in a section share an entry. The two "secret"
             // entries are already held, so o0 to o97 fill the list to 100 and o98 is the one that
             // stops the program.
             for (int i = 0; i < 101; ++i)
                 t.concepts[2].entries.push_back({i ? "" : "o.peg", "o.kpp", "o.tga", {"l1s1.zql", 0, "o" + std::to_string(i)}});
         }},
    };
    for (const row& r : rows) {
        // Each row starts from a fresh sample so that one limit is passed at a time. The text is
        // built outside the death test, leaving just the reading to run in the child process.
        kit_levels_table t = full_table();
        r.grow(t);
        const std::string text = kit_levels_table_text(t);
        EXPECT_DEATH(test_read_levels(text), std::string("levels.tbl: ") + r.message) << r.message;
    }
}

TEST_F(LevelsTable, BadFilesStopWithTheParserMessage)
{
    kit_levels_table early = full_table();
    // A group's first entry has no earlier package to join, so the reader insists on a package
    // name there.
    early.concepts[0].entries = {{"", "", "orphan.tga", {}}};
    EXPECT_DEATH(test_read_levels(kit_levels_table_text(early)), "Expected \"\\$PEG Filename:\"");
    kit_levels_table longer = full_table();
    // The terminating null needs a place too: with storage for 23, a name may have at most 22
    // characters.
    longer.levels[0].sections[0].file = std::string(23, 'x');
    EXPECT_DEATH(test_read_levels(kit_levels_table_text(longer)),
                 "Not enough storage provided \\(23\\) for parsed C string \\(len=23\\)");
    std::string text = kit_levels_table_text(full_table());
    // 15 is the length of the heading itself, so the entries stay behind without it.
    text.erase(text.find("#Extras Friends"), 15);
    EXPECT_DEATH(test_read_levels(text), "Expected \"#Extras Friends\"");
}

// The unlock test of a profile, for rules read from a file.
struct Unlocks : LevelsTable {
    void SetUp() override
    {
        test_read_levels(kit_levels_table_text(full_table()));
        profile_init(&Profile_slots[0]);
    }
    void TearDown() override
    {
        // The switch and the profile slot are global and would change the outcome of later tests
        // if left as they are.
        Debug_unlock_all = false;
        profile_init(&Profile_slots[0]);
        LevelsTable::TearDown();
    }
};

TEST_F(Unlocks, RulesPassAsTheProfileProgresses)
{
    player_profile& prof = Profile_slots[0];
    const levels_table& t = Levels_list;
    struct row {
        const char* what;
        unlock_rule rule;
        // Run only after the profile has been reset, so a row must set up everything its rule
        // needs and cannot rely on an earlier row.
        std::function<void()> progress;
        bool passes;
    };
    // A level passes when its best difficulty reaches the threshold. With an objective, that
    // objective's own best must reach it as well: 2 for the level but 1 for the objective still
    // fails. Section -1 fails even when the levels are all finished on 2.
    const row rows[] = {
        {"no clause", t.images[0].unlock, [] {}, true},
        {"third ending unseen", t.images[1].unlock, [&] { prof.extras[1] = 1; }, false},
        {"third ending seen", t.images[1].unlock, [&] { prof.extras[2] = 1; }, true},
        {"level below the threshold", t.images[2].unlock, [&] { prof.best_difficulty[1] = 0; }, false},
        {"level at the threshold", t.images[2].unlock, [&] { prof.best_difficulty[1] = 1; }, true},
        {"objective missing", t.weapons[0].unlock, [&] { prof.best_difficulty[0] = 2; }, false},
        {"objective too easy", t.weapons[0].unlock, [&] { prof.best_difficulty[0] = 2; prof.objective_best[0] = 1; }, false},
        {"objective reached", t.weapons[0].unlock, [&] { prof.best_difficulty[0] = 2; prof.objective_best[0] = 2; }, true},
        {"file not in the list", unlock_rule{-1, 0, -1}, [&] { std::memset(prof.best_difficulty, 2, sizeof prof.best_difficulty); }, false},
    };
    for (const row& r : rows) {
        profile_init(&prof);
        r.progress();
        EXPECT_EQ(levels_rule_passes(0, r.rule), r.passes) << r.what;
    }
}

TEST_F(Unlocks, UnlockAllMakesEveryRulePass)
{
    // The rule itself is not altered by the command. The switch is looked at when a rule is
    // tested, so turning it off makes the same rule fail again.
    const unlock_rule never{-1, 0, -1};
    EXPECT_FALSE(levels_rule_passes(0, never));
    console_execute("unlock_all");
    EXPECT_TRUE(Debug_unlock_all);
    EXPECT_TRUE(levels_rule_passes(0, never));
    console_execute("unlock_all false");
    EXPECT_FALSE(levels_rule_passes(0, never));
}

TEST_F(Unlocks, ListsReportWhatAFinishedLevelUnlocks)
{
    // l2s1 (section 2) at difficulty 1 unlocks the movie and, at 0 already, a concept picture.
    EXPECT_TRUE(levels_unlock_list_test(LEVELS_LIST_MOVIES, 2, 1));
    EXPECT_FALSE(levels_unlock_list_test(LEVELS_LIST_MOVIES, 2, 0));
    EXPECT_TRUE(levels_unlock_list_test(LEVELS_LIST_CONCEPTS, 2, 0));
    EXPECT_TRUE(levels_unlock_list_test(LEVELS_LIST_WEAPONS, 0, 2));
    EXPECT_FALSE(levels_unlock_list_test(LEVELS_LIST_WEAPONS, 1, 2));
    // An image in the sample does have an ending clause with threshold 2, but endings are not
    // reported through this test, even at 5. A list number it does not know also gives false.
    EXPECT_FALSE(levels_unlock_list_test(LEVELS_LIST_IMAGES, LEVELS_UNLOCK_ENDING, 5));
    EXPECT_FALSE(levels_unlock_list_test(8, 0, 2));
}

}  // namespace
