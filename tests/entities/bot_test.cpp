// Match bots: the persona table and its limits, the values a bot plays with, spawning from the
// match slots, the weapon choice, and the walk to items over a hand-made nav graph.
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/random.h"
#include "core/timer.h"
#include "entities/ai.h"
#include "entities/bot.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/persona.h"
#include "multiplayer/match_core.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/respawn_points.h"
#include "objects/item.h"
#include "player_weapons/gun.h"
#include "player_weapons/player_settings.h"
#include "player_weapons/weapon_core.h"
#include "tests/core/fs_fixture.h"
#include "tests/player_weapons/player_fixture.h"
#include "tools/kit/bot_persona_writer.h"
#include "tools/kit/item_table_writer.h"
#include "world/path_node.h"
#include "world/world_game_calls.h"

namespace {

// A gun that reports what a test sets and remembers a refill.
struct test_gun : gun {
    // By default there are rounds in the gun and half the reserve is left, so a test gun is
    // neither empty nor short of ammunition until a test makes it so.
    int32_t ammo = 10, reserve = 50, max_reserve = 100;
    // No refill writes a negative fraction, so a clip_fraction still at -1 shows that the gun was
    // not refilled.
    float splash = 0.0f, clip_fraction = -1.0f;
    // Answers for the splash bit alone; each other class flag reads as unset.
    bool gun_class_has_flag(int32_t bit) const override { return bit == GUN_CLASS_SPLASH && splash > 0.0f; }
    float gun_get_splash_radius() const override { return splash; }
    int32_t gun_get_total_ammo() const override { return ammo; }
    int32_t gun_get_reserve() const override { return reserve; }
    int32_t gun_get_max_reserve() const override { return max_reserve; }
    void gun_set_clip_fraction(float f) override { clip_fraction = f; }
};

// The remaining fields keep the writer's defaults. Two guns matter to the pickup tests: a bot with
// two preferences looks for no weapons on the ground.
kit_bot_persona persona(const std::string& name, std::vector<std::string> guns = {"shotgun", "glock"})
{
    kit_bot_persona p;
    p.name = name;
    p.guns = std::move(guns);
    return p;
}

// Follows the path a match takes: load() writes a table as a loose file and parses it, configure()
// copies personas into the slots, bot_spawn() builds an entity from a slot, and bot_entity() finds
// it through the slot's handle. Tests change a slot between these steps, and what they change must
// be in place before the spawn that reads it.
struct bot_world : player_fixture_on<fs_fixture> {
    test_gun test_guns[3];  // outlive every entity that holds them

    void SetUp() override
    {
        player_fixture_on<fs_fixture>::SetUp();
        entity_ring_reset();
        // A fixed seed makes the random timers and picks of a spawn the same on each run.
        zq2::srand(88);
        // One class and one voice persona exist, so index 0 is the right answer for both wherever
        // a test checks them.
        Entity_class_count = 1;
        entity_class& c = Entity_classes[0];
        c = entity_class{};
        std::strcpy(c.name, "mp_soldier");
        c.mass = 80.0f;
        c.flags = ECF_WALK | ECF_HUMANOID | ECF_SENTIENT | ECF_HOLDS_WEAPONS;
        c.life.current = 100.0f;
        c.weapon_point_count = 1;
        c.skin_count = 4;
        const char* skins[] = {"red", "blue", "fast_red", "fast_blue"};
        for (int32_t i = 0; i < 4; ++i) std::strcpy(c.skins[i].name, skins[i]);
        Persona_count = 1;
        std::strcpy(Personas[0].name, "guard");
        multi_settings_defaults();
        for (multi_bot_slot& b : multi_bot_slots) {
            b = {};
            // An empty slot would otherwise hold handle 0; -1 is what makes bot_entity() return
            // null before a spawn.
            b.entity_handle = -1;
        }
        Multi_bots_in_play = 0;
        // The running match and the settings each keep a game type, and the tests that change it
        // write both.
        Multi_game_type = multi_settings.game_type = MP_GAME_DM;
        Multi_match = {};
        Multiplayer_active = 1;
        multi_reset_respawn_points();
        const vector3 at = {0, 1, 0};
        // The one place where bots can appear, at the origin.
        ASSERT_EQ(multi_add_respawn_point("bots", 0, &at, nullptr, true, true, true), 0);
    }
    void TearDown() override
    {
        // The test guns are members of this fixture, so each pointer to them is taken out of the
        // entities first. The base teardown then finds no gun it does not own.
        for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
            for (gun*& g : e->guns)
                if (is_test_gun(g)) g = nullptr;
            if (is_test_gun(e->current_gun)) e->current_gun = nullptr;
        }
        multi_reset_respawn_points();
        Multi_bots_in_play = 0;
        Persona_count = Bot_persona_count = 0;
        player_fixture_on<fs_fixture>::TearDown();
        Entity_class_count = 0;
    }
    // May be called again within a test: the new table replaces the one before, and the persona
    // count starts over.
    void load_table(const std::string& text)
    {
        add_loose("bot_personas.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        bot_personas_load();
    }
    void load(const std::vector<kit_bot_persona>& personas) { load_table(kit_bot_personas_table_text(personas)); }
    // n slots filled from the table's first personas, as the match set-up fills them.
    void configure(int32_t n)
    {
        multi_settings.num_bots = n;
        for (int32_t j = 0; j < n; ++j) {
            // Wraps round a short table: six slots from A and B become A, B, A, B, A, B. A table
            // must be loaded first, since a count of 0 would divide by zero.
            ASSERT_TRUE(bot_persona_fill_slot(j % Bot_persona_count, &multi_bot_slots[j]));
            // The order is health, accuracy, agility and damage, then a fifth value. A nonzero
            // trait in the persona goes before its entry here.
            const int32_t tuning[5] = {125, 50, 50, 50, 50};
            std::memcpy(multi_bot_slots[j].tuning, tuning, sizeof tuning);
        }
    }
    // Tells the fixture's guns by address, so it also answers false for null and for guns made by
    // a spawn.
    bool is_test_gun(const gun* g) const { return g >= &test_guns[0] && g < &test_guns[3]; }
    static entity* bot_entity(int32_t j) { return entity_from_handle(multi_bot_slots[j].entity_handle); }
};

// The first lines of the parser's fatal report, as a pattern.
std::string parser_report(int32_t line, const std::string& expected)
{
    const std::string text = "Parsing file \"bot_personas.tbl\", at line #" + std::to_string(line) + "\nExpected " +
                             expected + " but found this text:";
    // The text is used as a pattern, so its special characters get a backslash: "$MediumName:"
    // becomes "\$MediumName:". Left bare, the dollar sign and the brackets would not match
    // themselves.
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The line (1-based) of the n-th occurrence of the needle.
int32_t line_of(const std::string& text, const std::string& needle, int32_t nth = 1)
{
    size_t at = std::string::npos;
    // The first search starts at 0 and later ones a character past the last hit, so the same hit
    // is not counted twice.
    for (int32_t i = 0; i < nth; ++i) at = text.find(needle, at == std::string::npos ? 0 : at + 1);
    int32_t line = 1;
    for (size_t i = 0; i < at; ++i) line += text[i] == '\n';
    return line;
}

using BotPersona = bot_world;

TEST_F(BotPersona, TheTableFillsEveryFieldInItsOrder)
{
    kit_bot_persona p = persona("Vesna", {"assault", "mp", "glock"});
    p.easy_name = "Ves";
    p.hard_name = "Vesna!";
    p.skill = 2;
    p.aggression = 70;
    p.camping = 15;
    p.skin = "default";
    p.fast_skin = "fast_blue";
    load({persona("First"), p});
    // The persona under test comes second, so reading it at index 1 also shows that the first
    // entry was closed at the right place.
    ASSERT_EQ(bot_persona_count(), 2);
    const bot_persona& r = Bot_personas[1];
    EXPECT_STREQ(r.name, "Vesna");
    EXPECT_STREQ(r.easy_name, "Ves");
    // No medium name was set, so the writer falls back to the plain name, while easy and hard keep
    // their own.
    EXPECT_STREQ(r.medium_name, "Vesna");
    EXPECT_STREQ(r.hard_name, "Vesna!");
    EXPECT_EQ(r.skill, 2);
    EXPECT_EQ(r.aggression, 70);
    EXPECT_EQ(r.camping, 15);
    EXPECT_EQ(r.entity_class, 0);
    // The word is stored as it stands in the table; what "default" means is settled only at the
    // spawn.
    EXPECT_STREQ(r.skin, "default");
    EXPECT_STREQ(r.fast_skin, "fast_blue");
    EXPECT_EQ(r.voice_persona, 0);
    ASSERT_EQ(r.weapon_pref_count, 3);
    EXPECT_EQ(r.weapon_prefs[0], WT_ASSAULT);
    EXPECT_EQ(r.weapon_prefs[1], WT_MP);
    EXPECT_EQ(r.weapon_prefs[2], WT_GLOCK);
    EXPECT_EQ(r.life, 0) << "the set-up fills life and reaction";
    EXPECT_EQ(r.reaction, 0);
    for (int32_t w : r.setup) EXPECT_EQ(w, 0);
}

TEST_F(BotPersona, FindTakesTheFirstOfAnExactName)
{
    kit_bot_persona twin = persona("Ace");
    twin.skill = 0;
    // Case counts, so "ace" is a persona of its own. The twin at index 2 cannot be found by name,
    // because the search stops at index 0.
    load({persona("Ace"), persona("ace"), twin});
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {{"Ace", 0}, {"ace", 1}, {"ACE", -1}, {"Ac", -1}, {"Nobody", -1}};
    for (const auto& c : cases) EXPECT_EQ(bot_persona_find(c.name), c.index) << c.name;
    EXPECT_EQ(bot_persona_find(nullptr), -1);
}

TEST_F(BotPersona, TablesAtTheirLimitsLoad)
{
    // The same weapon 28 times over: the list is kept as written, with repeats.
    kit_bot_persona guns = persona("Guns", std::vector<std::string>(28, "railgun"));
    kit_bot_persona edges = persona("Edges", {});
    edges.skill = 2;
    edges.aggression = 100;
    edges.camping = 100;
    kit_bot_persona low = persona("Low");
    low.skill = low.aggression = low.camping = 0;
    load({guns, edges, low});
    ASSERT_EQ(bot_persona_count(), 3);
    EXPECT_EQ(Bot_personas[0].weapon_pref_count, 28);
    EXPECT_EQ(Bot_personas[0].weapon_prefs[27], WT_RAILGUN);
    EXPECT_EQ(Bot_personas[1].weapon_pref_count, 0);
    EXPECT_EQ(Bot_personas[1].skill, 2);

    std::vector<kit_bot_persona> many;
    for (int32_t i = 0; i < 99; ++i) many.push_back(persona("p" + std::to_string(i), {}));
    // A second load in the same test, so the 99 entries also show that the three before them are
    // gone.
    load(many);
    EXPECT_EQ(bot_persona_count(), 99);
    EXPECT_STREQ(Bot_personas[98].name, "p98");
}

using BotPersonaDeath = BotPersona;

TEST_F(BotPersonaDeath, ATableBreakingALimitStopsWithTheParsersReport)
{
    struct refused {
        const char* what;
        kit_bot_persona p;
        // The expected line is worked out from this text, so it must not occur earlier in the
        // table. A bare "3" works only while nothing before the wrong skill contains that digit.
        std::string needle;  // where the report points
        int32_t nth;
        std::string expected;
    };
    kit_bot_persona skill3 = persona("S"), skill_low = persona("S"), aggressive = persona("A"), camper = persona("C");
    skill3.skill = 3;
    skill_low.skill = -1;
    aggressive.aggression = 101;
    camper.camping = -1;
    kit_bot_persona cls = persona("K"), voice = persona("V"), guns = persona("G", std::vector<std::string>(29, "mp"));
    cls.entity_type = "tank";
    voice.voice = "nobody";
    kit_bot_persona weapon = persona("W", {"glock", "peashooter"});
    const refused cases[] = {
        {"skill 3", skill3, "3", 1, "a skill of 0 to 2"},
        {"skill -1", skill_low, "-1", 1, "a skill of 0 to 2"},
        {"aggression 101", aggressive, "101", 1, "an aggression of 0 to 100"},
        {"camping -1", camper, "-1", 1, "a camping value of 0 to 100"},
        {"an unknown class", cls, "\"tank\"", 1, "the name of an entity class"},
        {"an unknown voice", voice, "\"nobody\"", 1, "the name of a voice persona"},
        {"an unknown weapon", weapon, "\"peashooter\"", 1, "the name of a weapon"},
        {"29 guns", guns, "+gun:", 29, "at most 28 \"+gun:\" lines"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = kit_bot_personas_table_text({persona("Fine"), c.p});
        // "Fine" stands first and brings two guns of its own, so the 29th gun of the refused
        // persona is the 31st in the text.
        const int32_t line = line_of(text, c.needle, c.nth + (c.needle == "+gun:" ? 2 : 0));
        // EXPECT_EXIT runs the load in a child process, so the parser's exit does not end the test
        // and this process keeps its own tables.
        EXPECT_EXIT(load_table(text), ::testing::ExitedWithCode(1), parser_report(line, c.expected));
    }

    std::vector<kit_bot_persona> many;
    for (int32_t i = 0; i < 100; ++i) many.push_back(persona("p" + std::to_string(i), {}));
    const std::string text = kit_bot_personas_table_text(many);
    EXPECT_EXIT(load_table(text), ::testing::ExitedWithCode(1),
                parser_report(line_of(text, "$Name:", 100), "#End (bot_personas.tbl holds at most 99 personas)"));
    EXPECT_EXIT(load_table("#Bot Personas\r\n$Name: \"x\"\r\n$EasyName: \"x\"\r\n#End\r\n"),
                ::testing::ExitedWithCode(1), parser_report(4, "\"$MediumName:\""));
    EXPECT_EXIT(load_table("#Personas\r\n#End\r\n"), ::testing::ExitedWithCode(1),
                parser_report(1, "\"#Bot Personas\""));
}

TEST_F(BotPersona, PlayedValuesComeFromThePersonaElseTheSlot)
{
    load({persona("Vesna", {"mp", "shotgun", "glock"})});
    configure(1);
    ASSERT_EQ(bot_spawn(0, false), 0);
    entity* e = bot_entity(0);
    ASSERT_NE(e, nullptr);
    multi_bot_slot& b = multi_bot_slots[0];
    struct values_case {
        const char* what;
        int32_t accuracy, reaction, damage;  // the persona copy's
        // Of the five values, the second stands in for accuracy, the third for agility and the
        // fourth for damage. A trait of 0 in the persona counts as not set, and if the tuning is 0
        // too the value is 50.
        int32_t tuning[5];
        int32_t want_accuracy, want_agility, want_damage;
    } cases[] = {
        {"the set-up's tuning", 0, 0, 0, {125, 50, 50, 50, 50}, 50, 50, 50},
        {"the persona's own traits", 90, 20, 100, {125, 50, 50, 50, 50}, 90, 20, 100},
        {"tuning alone", 0, 0, 0, {125, 10, 80, 30, 50}, 10, 80, 30},
        {"nothing set: the medium bot", 0, 0, 0, {0, 0, 0, 0, 0}, 50, 50, 50},
    };
    for (const values_case& c : cases) {
        SCOPED_TRACE(c.what);
        b.persona.accuracy = c.accuracy;
        b.persona.reaction = c.reaction;
        b.persona.damage_multiplier = c.damage;
        std::memcpy(b.tuning, c.tuning, sizeof b.tuning);
        EXPECT_EQ(bot_accuracy_percent(e), c.want_accuracy);
        EXPECT_EQ(bot_turn_value(e), c.want_agility);
        // Speed and turning come from the same agility value, here read as a float.
        EXPECT_FLOAT_EQ(entity_bot_speed_value(e), static_cast<float>(c.want_agility));
        EXPECT_EQ(bot_skill_percent(e), c.want_damage);
    }
    EXPECT_STREQ(bot_name(e), "Vesna");
    multi_custom_bot saved = {"Saved", "blue", 0};
    b.custom = &saved;
    EXPECT_STREQ(bot_name(e), "Saved");
    // The saved bot is a local variable, so the slot must let go of it before the test ends.
    b.custom = nullptr;
    EXPECT_EQ(bot_stats(e), &b.level_stats);
    EXPECT_EQ(bot_persona_weapon_count(e), 3);
    // The answer is the place in the persona's list, from 0; a weapon not in the list gives -1.
    EXPECT_EQ(bot_weapon_preference(e, WT_SHOTGUN), 1);
    EXPECT_EQ(bot_weapon_preference(e, WT_RAILGUN), -1);
    // A table persona pointed at wins over the slot's copy.
    b.persona_ptr = &Bot_personas[0];
    // The slot's copy has accuracy 0 after the last row, so 70 can only come from the table entry.
    Bot_personas[0].accuracy = 70;
    EXPECT_EQ(bot_accuracy_percent(e), 70);
    Bot_personas[0].accuracy = 0;

    entity* other = body({5, 1, 0});
    EXPECT_EQ(bot_get_persona(other), nullptr);
    EXPECT_EQ(bot_stats(other), nullptr);
    EXPECT_EQ(bot_persona_weapon_count(other), 0);
    EXPECT_FALSE(bot_persona_fill_slot(1, &b)) << "no second persona";
    EXPECT_FALSE(bot_persona_fill_slot(-1, &b));
}

using BotSpawn = bot_world;

TEST_F(BotSpawn, SixPlayAndASeventhOrAnIndexOutsideTheSlotsIsRefused)
{
    load({persona("A"), persona("B")});
    // Fills six slots from two personas, so each persona plays three times.
    configure(6);
    bots_level_init();
    bots_spawn_all();
    EXPECT_EQ(Multi_bots_in_play, 6);
    for (int32_t j = 0; j < 6; ++j) EXPECT_NE(bot_entity(j), nullptr) << j;
    const int32_t handle = multi_bot_slots[0].entity_handle;
    EXPECT_EQ(bot_spawn(0, true), -1);
    EXPECT_EQ(multi_bot_slots[0].entity_handle, handle) << "a refused spawn changes nothing";
    // Lifts the limit on bots in play, so the two refusals below can only be due to the index.
    Multi_bots_in_play = 0;
    EXPECT_EQ(bot_spawn(MULTI_MAX_BOTS, false), -1);
    EXPECT_EQ(bot_spawn(-1, false), -1);
}

TEST_F(BotSpawn, ADisabledSlotIsSkippedAndTheRestStillCome)
{
    load({persona("A"), persona("B"), persona("C")});
    configure(3);
    multi_bot_slots[1].flags |= MULTI_BOT_DISABLED;
    bots_level_init();
    bots_spawn_all();
    EXPECT_EQ(Multi_bots_in_play, 2);
    EXPECT_NE(bot_entity(0), nullptr);
    EXPECT_EQ(bot_entity(1), nullptr);
    ASSERT_NE(bot_entity(2), nullptr);
    // The third slot keeps its own persona: skipping a slot does not move the later ones up.
    EXPECT_STREQ(bot_entity(2)->name, "C");
}

TEST_F(BotSpawn, ABotEntityTakesItsSlotsFieldsAndTimers)
{
    load({persona("Vesna")});
    configure(1);
    multi_bot_slots[0].persona.skill = 2;
    multi_settings.start_weapon = WT_SHOTGUN;
    ASSERT_EQ(bot_spawn(0, false), 0);
    entity* e = bot_entity(0);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(entity_is_bot(e));
    EXPECT_EQ(e->bot, &multi_bot_slots[0]);
    EXPECT_STREQ(e->name, "Vesna");
    EXPECT_EQ(e->head.team, 3);
    EXPECT_EQ(e->ai.combat_style, 3);
    EXPECT_EQ(e->ai.skill, 2);
    EXPECT_EQ(e->ai_mode, AI_BOT);
    EXPECT_EQ(e->view_cone, -1.0f);
    EXPECT_TRUE(e->entity_flags2 & EF2_ALWAYS_SIMULATE);
    EXPECT_EQ(e->persona, 0);
    EXPECT_EQ(e->death_drop, item_health_kit_type());
    // A fresh spawn, with false as its second argument, ties the statistics to the new entity. The
    // respawn further down passes true.
    EXPECT_EQ(multi_bot_slots[0].level_stats.owner, e->head.handle) << "statistics bound at a fresh spawn";
    const bot_brain& brain = multi_bot_slots[0].brain;
    EXPECT_EQ(brain.goal_node, -1);
    // The persona has no reaction of its own, so 0.5 comes from the slot's agility of 50.
    EXPECT_EQ(timestamp_time_left(brain.weapon_switch_timer), 1875) << "(1 - 0.5) x 1250 + 1250";
    // The pickup and camp timers start at a random point, so only their upper ends can be checked.
    EXPECT_LE(timestamp_time_left(brain.pickup_timer), 999);
    EXPECT_LE(timestamp_time_left(brain.camp_timer), 4999);
    EXPECT_EQ(timestamp_time_left(e->ai.bot_fire_timer), 1000);
    ASSERT_NE(e->current_gun, nullptr);
    EXPECT_EQ(e->current_gun->weapon_type, WT_SHOTGUN);
    EXPECT_TRUE(e->ai_flags & AIF_WEAPON_READY);
    EXPECT_FALSE(entity_is_bot(nullptr));

    // A respawn keeps the statistics and takes its reaction from the persona.
    multi_bot_slots[0].persona.reaction = 100;
    multi_bot_slots[0].stats.kills = 4;
    obj_destroy(&e->head);
    ASSERT_EQ(bot_spawn(0, true), 0);
    EXPECT_EQ(multi_bot_slots[0].stats.kills, 4);
    // A reaction of 100 leaves nothing of the first part: (1 - 1) x 1250 + 1250 = 1250.
    EXPECT_EQ(timestamp_time_left(multi_bot_slots[0].brain.weapon_switch_timer), 1250);
}

TEST_F(BotSpawn, SkinsByViewCountAndTeam)
{
    kit_bot_persona own = persona("Own");
    own.skin = own.fast_skin = "default";
    load({persona("Red"), own});
    struct skin_case {
        const char* what;
        // From three views on, the persona's fast skin takes the place of the normal one. In a
        // team game the class's skin for the bot's team goes before both.
        int32_t players, persona;
        bool team_game;
        const char* want;  // null: the class's own
    } cases[] = {
        {"one view", 1, 0, false, "red"},
        {"two views", 2, 0, false, "red"},
        {"three views: fast", 3, 0, false, "fast_red"},
        {"four views: fast", 4, 0, false, "fast_red"},
        {"default", 1, 1, false, nullptr},
        {"the class's team skin", 1, 0, true, "blue"},
    };
    std::strcpy(Entity_classes[0].blue_team_skin, "blue");
    for (const skin_case& c : cases) {
        SCOPED_TRACE(c.what);
        multi_settings.num_players = c.players;
        Multi_game_type = multi_settings.game_type = c.team_game ? MP_GAME_TDM : MP_GAME_DM;
        ASSERT_TRUE(bot_persona_fill_slot(c.persona, &multi_bot_slots[0]));
        // Team 1 is the blue side, but it matters only in the row that plays a team game.
        multi_bot_slots[0].team = 1;
        ASSERT_EQ(bot_spawn(0, false), 0);
        entity* e = bot_entity(0);
        ASSERT_NE(e, nullptr);
        const int32_t skin = e->skin;
        // A negative skin index means that the class's own look is kept. It is turned into null
        // here, and EXPECT_STREQ takes two nulls as equal.
        EXPECT_STREQ(skin >= 0 ? Entity_classes[0].skins[skin].name : nullptr, c.want);
        obj_destroy(&e->head);
    }
}

TEST_F(BotSpawn, LifeFromThePersonaElseTheSlotElseTheClass)
{
    load({persona("Vesna")});
    // Life is looked for in order: the table persona if one is pointed at, the slot's copy, the
    // slot's tuning, the class. A 0 passes the question on, so a table life of 0 with 60 in the
    // copy gives 60.
    struct life_case {
        const char* what;
        bool pointer;
        int32_t table_life, copy_life, tuning_health;
        float want;
    } cases[] = {
        {"the persona's", false, 0, 80, 125, 80.0f},
        {"the slot's tuning", false, 0, 0, 125, 125.0f},
        {"the class's", false, 0, 0, 0, 100.0f},
        {"a table persona pointed at: the slot's copy", true, 0, 60, 125, 60.0f},
        {"a table persona with life of its own", true, 140, 60, 125, 140.0f},
    };
    for (const life_case& c : cases) {
        SCOPED_TRACE(c.what);
        multi_bot_slot& b = multi_bot_slots[0];
        ASSERT_TRUE(bot_persona_fill_slot(0, &b));
        Bot_personas[0].life = c.table_life;
        b.persona_ptr = c.pointer ? &Bot_personas[0] : nullptr;
        b.persona.life = c.copy_life;
        b.tuning[0] = c.tuning_health;
        ASSERT_EQ(bot_spawn(0, false), 0);
        entity* e = bot_entity(0);
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(e->head.life, c.want);
        // The maximum follows the same value; otherwise a bot with 140 life would count as
        // overfull and one with 60 as hurt.
        EXPECT_FLOAT_EQ(entity_max_life(e), c.want);
        obj_destroy(&e->head);
    }
}

TEST_F(BotSpawn, WeaponsByTheMatchSettings)
{
    load({persona("Vesna")});
    configure(1);
    struct arms_case {
        const char* what;
        int32_t type;
        uint8_t instagib;
        int32_t want;
    } cases[] = {
        {"the start weapon", MP_GAME_DM, 0, WT_SHOTGUN},
        {"instagib", MP_GAME_DM, 1, WT_INSTAGIB},
        {"the arena's weapon of the round", MP_GAME_ARENA, 0, Player_default_weapon_order[2]},
    };
    for (const arms_case& c : cases) {
        SCOPED_TRACE(c.what);
        Multi_game_type = multi_settings.game_type = c.type;
        multi_settings.instagib = c.instagib;
        multi_settings.start_weapon = WT_SHOTGUN;
        // The index is set for each row but read only in the arena, where it picks from the
        // default weapon order. Instagib goes before the start weapon.
        multi_settings.arena_weapon = 2;
        ASSERT_EQ(bot_spawn(0, false), 0);
        entity* e = bot_entity(0);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->current_gun, nullptr);
        EXPECT_EQ(e->current_gun->weapon_type, c.want);
        int32_t held = 0;
        for (gun* g : e->guns) held += g != nullptr;
        // Exactly one gun: the special modes replace the start weapon and do not add to it.
        EXPECT_EQ(held, 1);
        obj_destroy(&e->head);
    }
}

TEST_F(BotSpawn, TheChoiceKeepsASplashWeaponOffANearTarget)
{
    load({persona("Rocketeer", {"stinger", "mp", "glock"})});
    configure(1);
    ASSERT_EQ(bot_spawn(0, false), 0);
    entity* e = bot_entity(0);
    ASSERT_NE(e, nullptr);
    // The guns from the spawn must go before the slots are overwritten, since afterwards nothing
    // would point to them.
    entity_free_weapons(e);
    test_gun& rocket = test_guns[0];
    test_gun& mp = test_guns[1];
    test_gun& glock = test_guns[2];
    rocket.weapon_type = WT_STINGER;
    rocket.splash = 4.0f;
    mp.weapon_type = WT_MP;
    glock.weapon_type = WT_GLOCK;
    // The guns sit in the reverse order of the persona's list, so a choice by position would give
    // another result than one by preference.
    e->guns[0] = &glock;
    e->guns[1] = &mp;
    e->guns[2] = &rocket;
    entity* target = body({0, 1, 0});
    // A splash of 4 keeps the rocket off targets nearer than 8 units: 7 x 7 = 49 is below 64, 9 x
    // 9 = 81 is not. Without a target the distance counts as very long, so the rocket is free to
    // use.
    struct choice_case {
        const char* what;
        float distance;  // along x; 0: no target
        int32_t rocket_ammo, mp_ammo;
        gun* want;
    } cases[] = {
        {"7 units: 49 < 64, the rocket stays away", 7.0f, 10, 10, &mp},
        {"9 units: the rocket", 9.0f, 10, 10, &rocket},
        {"no target: as far as 1000 squared", 0.0f, 10, 10, &rocket},
        {"an empty rocket is passed over", 9.0f, 0, 10, &mp},
        {"nothing with rounds: no switch", 9.0f, 0, 0, &glock},
    };
    for (const choice_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts with the empty glock in hand, so keeping it means that no other gun had
        // rounds.
        e->current_gun = &glock;
        glock.ammo = 0;
        rocket.ammo = c.rocket_ammo;
        mp.ammo = c.mp_ammo;
        target->head.position = {e->head.position.x + c.distance, e->head.position.y, e->head.position.z};
        e->ai_target = c.distance > 0.0f ? target->head.handle : -1;
        EXPECT_EQ(bot_choose_weapon(e), c.want != &glock);
        EXPECT_EQ(e->current_gun, c.want);
    }
    e->current_gun = &rocket;
    EXPECT_FALSE(bot_choose_weapon(e)) << "already in hand";
    e->current_gun = &glock;
    // The last row left the rocket empty. It needs rounds again, or there would be no switch to
    // time.
    rocket.ammo = 10;
    multi_bot_slots[0].persona.reaction = 20;
    ASSERT_TRUE(bot_choose_weapon(e));
    // A switch adds 750 where the spawn adds 1250: 0.8 x 1250 = 1000, plus 750.
    EXPECT_EQ(timestamp_time_left(multi_bot_slots[0].brain.weapon_switch_timer), 1750) << "(1 - 0.2) x 1250 + 750";
    Multiplayer_active = 0;
    e->current_gun = &glock;
    EXPECT_FALSE(bot_choose_weapon(e)) << "only in a match";
}

// A straight line of nav nodes along +x from the origin, one at each distance, with items
// placed on some of them.
struct BotPickup : bot_world {
    // The hook lives in a global table, so the old one is kept here and put back in TearDown for
    // the tests that follow.
    bool (*kept_goal)(const path_request*, const g_path_node*) = nullptr;
    entity* e = nullptr;
    test_gun& held = test_guns[0];

    void SetUp() override
    {
        bot_world::SetUp();
        kept_goal = World_game_calls.item_is_path_goal;
        World_game_calls.item_is_path_goal = item_is_path_goal;
        kit_item_type health, weapon, power;
        health.name = "health";
        health.flags = {"category_health"};
        weapon.name = "weapon_shotgun";
        weapon.weapon = "shotgun";
        weapon.flags = {"category_weapon"};
        power.name = "power";
        power.flags = {"category_powerup"};
        // The order here gives the type numbers that item_at() takes: 0 health, 1 the shotgun, 2
        // the powerup.
        item_init(kit_items_table_text({health, weapon, power}).c_str());
        path_node_level_reset(&Path_node_table);
    }
    void TearDown() override
    {
        path_node_level_reset(&Path_node_table);
        World_game_calls.item_is_path_goal = kept_goal;
        bot_world::TearDown();
    }
    // Each node is joined both ways to the one before, so the path length between two nodes is the
    // difference of their x.
    g_path_node* node_at(float x)
    {
        g_path_node* n = g_path_node_alloc();
        *n = {};
        n->position = n->search_position = {x, 1, 0};
        n->radius = 1.5f;
        n->pass_radius = 1.0f;
        n->height = 2.0f;
        n->flags = NAV_TYPE_ALL;
        n->item_handle = -1;
        n->object_uid = -1;
        // Taken before the count goes up, so the uid equals the node's index in the table.
        n->uid = Path_node_table.count;
        matrix_identity(&n->orientation);
        if (Path_node_table.count > 0) {
            g_path_node* last = Path_node_table.nodes[Path_node_table.count - 1];
            last->neighbours[last->neighbour_count++] = n;
            n->neighbours[n->neighbour_count++] = last;
        }
        Path_node_table.nodes[Path_node_table.count++] = n;
        return n;
    }
    item_object* item_at(g_path_node* n, int32_t type)
    {
        matrix3 m;
        matrix_identity(&m);
        item_object* item = item_create(type, "", 1, -1, &n->position, &m, -1, true, true);
        // The node has to name its item: the health test moves an item by changing this handle
        // together with its position.
        n->item_handle = item->head.handle;
        return item;
    }
    // A bot at the first node of a line with nodes at the distances; items by node index.
    void line(const std::vector<float>& xs, std::vector<kit_bot_persona> personas = {persona("Picker")})
    {
        load(personas);
        configure(1);
        multi_bot_slots[0].persona.aggression = 0;  // r0 = 10
        for (float x : xs) node_at(x);
        ASSERT_EQ(bot_spawn(0, false), 0);
        e = bot_entity(0);
        ASSERT_NE(e, nullptr);
        // The bot is put on node 0 by hand, so all distances in the tests count from the start of
        // the line.
        e->ai.nav_node = 0;
        e->ai.nav_node2 = -1;
        e->ai_submode = 2;
        held.weapon_type = WT_GLOCK;
        entity_free_weapons(e);
        e->guns[0] = &held;
        e->current_gun = &held;
        // A timer of 0 is already due, so the first check searches at once.
        timestamp_set(multi_bot_slots[0].brain.pickup_timer, 0);
    }
    // The goal item alone would not do, as check_now() leaves the old one in place. Submode 12 and
    // a route of two or more points show that this check chose it.
    bool walking_to(const item_object* item) const
    {
        return e->ai_submode == 12 && e->ai.route_length >= 2 && multi_bot_slots[0].brain.goal_item == item->head.handle;
    }
    // Puts back what a former check leaves behind: a running timer or submode 12 would make the
    // next one return without a search, and an old route could pass for a new one.
    void check_now()
    {
        timestamp_set(multi_bot_slots[0].brain.pickup_timer, 0);
        e->ai_submode = 2;
        ai_clear_path(e);
        bot_pickup_check(e);
    }
};

TEST_F(BotPickup, AHurtBotSeeksHealthFartherTheWorseItIs)
{
    line({0, 30, 90, 150});
    item_object* at30 = item_at(Path_node_table.nodes[1], 0);
    // The search radius is 10 divided by the share of life left, and the share counts as at least
    // 0.1. At 5 % that gives 100 and not 10 / 0.05 = 200: the item at 90 is sought and the one at
    // 150 is not.
    struct health_case {
        const char* what;
        float life;  // share of the maximum, percent
        int32_t item_node;
        bool sought;
    } cases[] = {
        {"30 %: within 10 / 0.3 = 33", 30.0f, 1, true},
        {"40 %: within 25 only", 40.0f, 1, false},
        {"5 %: within 10 / 0.1 = 100, not 200", 5.0f, 3, false},
        {"5 %: 90 is inside", 5.0f, 2, true},
        {"80 %: not hurt enough to look", 80.0f, 1, false},
    };
    for (const health_case& c : cases) {
        SCOPED_TRACE(c.what);
        // One item serves all the rows. It must be taken off its old node, or the search would
        // find it in two places.
        for (int32_t i = 0; i < Path_node_table.count; ++i) Path_node_table.nodes[i]->item_handle = -1;
        g_path_node* n = Path_node_table.nodes[c.item_node];
        n->item_handle = at30->head.handle;
        at30->head.position = n->position;
        e->head.life = c.life / 100.0f * entity_max_life(e);
        check_now();
        EXPECT_EQ(walking_to(at30), c.sought);
        if (c.sought) EXPECT_EQ(multi_bot_slots[0].brain.goal_node, c.item_node);
    }
}

TEST_F(BotPickup, FewerThanThreePreferencesNeverSeekWeapons)
{
    // With two preferences the radius is 10 x (1 - 1/1) = 0. With four it is 10 x (1 - 1/3), about
    // 6.7, and the item lies 3 units away.
    struct prefs_case {
        const char* what;
        std::vector<std::string> guns;
        bool sought;
    } cases[] = {
        {"none", {}, false},
        {"one: no distance to scale", {"glock"}, false},
        {"two: a radius of 0", {"glock", "mp"}, false},
        {"four: within 10 x (1 - 1/3)", {"glock", "mp", "assault", "hmg"}, true},
    };
    for (const prefs_case& c : cases) {
        SCOPED_TRACE(c.what);
        line({0, 3}, {persona("Picker", c.guns)});
        item_object* gun_item = item_at(Path_node_table.nodes[1], 1);
        check_now();
        EXPECT_EQ(walking_to(gun_item), c.sought);
        // line() spawns a new bot and adds nodes for each row. Without this clearing, the new
        // nodes would be joined to the end of the old line.
        obj_destroy(&e->head);
        obj_destroy(&gun_item->head);
        path_node_level_reset(&Path_node_table);
    }
}

TEST_F(BotPickup, PowerupsComeBeforeWeaponsAndACarrierTakesNoWeapon)
{
    line({0, 3, 6}, {persona("Picker", {"glock", "mp", "assault", "hmg"})});
    item_object* gun_item = item_at(Path_node_table.nodes[1], 1);
    // The powerup lies farther off than the weapon, so the choice cannot be put down to distance.
    item_object* power = item_at(Path_node_table.nodes[2], 2);
    check_now();
    EXPECT_TRUE(walking_to(power));
    // With the powerup hidden the weapon is the one item left, so the carrier's refusal is about
    // the weapon itself.
    obj_hide(&power->head);
    Bagman_carrier = e->head.handle;
    check_now();
    EXPECT_NE(e->ai_submode, 12) << "the bag carrier leaves the weapon";
    Bagman_carrier = -1;
    // The same check again with nobody carrying the bag shows that carrying was all that held the
    // bot back.
    check_now();
    EXPECT_TRUE(walking_to(gun_item));
}

TEST_F(BotPickup, TheCheckWaitsHalfToOneSecondAndNotWhileBusy)
{
    line({0, 3});
    item_object* health = item_at(Path_node_table.nodes[1], 0);
    // 20 of the slot's 125 is 16 %, which reaches about 62 units, so the item at 3 is well inside.
    e->head.life = 20.0f;
    bot_pickup_check(e);
    ASSERT_TRUE(walking_to(health));
    // Stepped at 1/60 s, the next search comes between 0.5 and 1 s on.
    e->ai_submode = 2;
    ai_clear_path(e);
    int32_t ms = 0;
    // Stops at 2000 ms, so a timer that never runs out fails the limits below and does not hang
    // the test.
    while (ms < 2000 && e->ai_submode != 12) {
        advance(16);
        ms += 16;
        bot_pickup_check(e);
    }
    EXPECT_GE(ms, 500);
    // The clock moves in steps of 16 ms, so a wait of a full second may be seen one step late.
    EXPECT_LE(ms, 1000 + 16);
    // In these submodes the bot has something to finish, so the check may set neither a route nor
    // a goal, though the health item is still there.
    for (int32_t submode : {12, 14, 17, 22, 23, 24}) {
        SCOPED_TRACE(submode);
        ai_clear_path(e);
        multi_bot_slots[0].brain.goal_item = -1;
        timestamp_set(multi_bot_slots[0].brain.pickup_timer, 0);
        e->ai_submode = submode;
        bot_pickup_check(e);
        EXPECT_EQ(e->ai.route_length, 0);
        EXPECT_EQ(multi_bot_slots[0].brain.goal_item, -1);
        EXPECT_GE(timestamp_time_left(multi_bot_slots[0].brain.pickup_timer), 500) << "the timer restarts all the same";
    }
}

TEST_F(BotPickup, AnEmptyGunIsSwappedOrRefilled)
{
    line({0}, {persona("Picker", {"mp", "glock"})});
    held.ammo = 0;
    check_now();
    EXPECT_FLOAT_EQ(held.clip_fraction, 1.0f) << "nothing else to take";
    test_gun& mp = test_guns[1];
    mp.weapon_type = WT_MP;
    e->guns[1] = &mp;
    // Back to the mark for no refill, so that a refill beside the switch would show.
    held.clip_fraction = -1.0f;
    check_now();
    // The mp has the 10 rounds of a new test gun, so changing to it comes before refilling the
    // empty one.
    EXPECT_EQ(e->current_gun, &mp);
    EXPECT_FLOAT_EQ(held.clip_fraction, -1.0f);
}

TEST_F(BotPickup, TheGoalIsDroppedWhenTheItemGoesOrIsReached)
{
    line({0, 3, 6});
    item_object* health = item_at(Path_node_table.nodes[2], 0);
    e->head.life = 20.0f;
    // Starts each case from a live goal. A goal already dropped by the case before would let the
    // next one pass for nothing.
    const auto walk = [&] {
        check_now();
        ASSERT_TRUE(walking_to(health));
    };
    walk();
    bot_pickup_goal_check(e);
    EXPECT_EQ(multi_bot_slots[0].brain.goal_item, health->head.handle) << "still on its way";
    obj_hide(&health->head);
    bot_pickup_goal_check(e);
    EXPECT_EQ(multi_bot_slots[0].brain.goal_item, -1) << "hidden";
    EXPECT_EQ(multi_bot_slots[0].brain.goal_node, -1);
    obj_unhide(&health->head);
    walk();
    // An index equal to the length means that the last point has been passed; the bot itself has
    // not moved.
    e->ai.route_index = e->ai.route_length;
    bot_pickup_goal_check(e);
    EXPECT_EQ(multi_bot_slots[0].brain.goal_item, -1) << "reached";
    walk();
    // The slot still holds the handle of the destroyed item, and the check must cope with one that
    // leads to nothing.
    obj_destroy(&health->head);
    bot_pickup_goal_check(e);
    EXPECT_EQ(multi_bot_slots[0].brain.goal_item, -1) << "gone";
}

TEST_F(BotPickup, AmmunitionIsNeededAtThreeTenthsOfTheReserve)
{
    line({0});
    // The limit counts as needed: 30 of 100 is short, 31 is not. Unlimited ammunition and instagib
    // go before the count, even with nothing left.
    struct ammo_case {
        const char* what;
        int32_t reserve;
        uint8_t unlimited, instagib;
        bool needed;
    } cases[] = {
        {"30 of 100", 30, 0, 0, true},   {"31 of 100", 31, 0, 0, false}, {"none left", 0, 0, 0, true},
        {"unlimited ammunition", 0, 1, 0, false}, {"instagib", 0, 0, 1, false},
    };
    for (const ammo_case& c : cases) {
        SCOPED_TRACE(c.what);
        held.reserve = c.reserve;
        multi_settings.unlimited_ammo = c.unlimited;
        multi_settings.instagib = c.instagib;
        EXPECT_EQ(bot_needs_ammo(e), c.needed);
    }
    e->current_gun = nullptr;
    // Cleared so that the answer comes from the missing gun and not from the last row's instagib.
    multi_settings.unlimited_ammo = multi_settings.instagib = 0;
    EXPECT_FALSE(bot_needs_ammo(e));
}

}  // namespace
