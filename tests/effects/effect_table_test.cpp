// The effects table read from text: every key of a row, tuning records and their levels, entries
// out of order, the limits that stop the program, effect_tbl_play, and the level file's effect
// records made into effect objects through the rows.
#include "tests/effects/effect_files.h"
#include "tests/objects/scene.h"

#include "core/memory.h"
#include "effects/effect.h"
#include "effects/fx_tune.h"
#include "effects/particles.h"
#include "gameplay/foley.h"
#include "world/level_scripting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Wraps the rows in the #Start and #End marks that the loader expects and passes the whole text
// in. The file name given here is what shows up in the loader's messages. An empty string yields a
// table without rows, which TearDown relies on.
void read(const std::string& rows) { effect_tbl_load_text(("#Start\n" + rows + "#End\n").c_str(), "effects.tbl"); }

struct EffectTable : ::testing::Test {
    void SetUp() override
    {
        fxtune_init();
        // "Boom" has to be in the foley table before rows are read, because +Sound is looked up by
        // name during the read.
        foley_load_table_text("#Start\n$Name: \"Boom\" $Sound: \"boom.wav\" 5 1 1\n#End\n", "foley.tbl");
    }
    void TearDown() override
    {
        // The effect table and the tuning records outlive a test, so both are emptied here.
        // Otherwise the next test would start with these rows.
        read("");
        fxtune_init();
    }
};

TEST_F(EffectTable, RowsKeepTheirKeysAndTheEffectFileAlwaysEndsInZqe)
{
    // Only the last extension is swapped for .zqe: "splash.vfx" becomes "splash.zqe", "a.b.tga"
    // becomes "a.b.zqe", and "Plain" simply gains one. An empty or absent $VFX stays empty, so the
    // code can still tell that a row has no file.
    read("$Effect Name: \"Small Splash\" $VFX: \"splash.vfx\" $Radius: 0.5\n"
         "$Effect Name: \"plain\" $VFX: \"Plain\"\n"
         "$Effect Name: \"dots\" $VFX: \"a.b.tga\" +Sound: \"Boom\" +Flags: (\"is_body_impact\")\n"
         "$Effect Name: \"hiss\" $VFX: \"\" +Sound: \"nosuch\" +Ambient: \"hiss.wav\" 6.9 2.5\n"
         "$Effect Name: \"quiet\" $Radius: 3 +Ambient: \"\"\n");
    ASSERT_EQ(effect_tbl_count(), 5);
    const struct {
        // The names are spelled here in a different case from the table in two rows, since the
        // lookup ignores case.
        const char* find;
        const char* vfx;
        float radius;
        bool sound;
        int32_t flags;
    } rows[] = {
        {"small splash", "splash.zqe", 0.5f, false, 0},
        {"PLAIN", "Plain.zqe", 1.0f, false, 0},
        {"dots", "a.b.zqe", 1.0f, true, EFFECT_TBL_IS_BODY_IMPACT},
        {"hiss", "", 1.0f, false, 0},
        {"quiet", "", 3.0f, false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.find);
        const int32_t row = effect_tbl_find(r.find);
        ASSERT_GE(row, 0);
        EXPECT_STREQ(effect_tbl_vfx_name(row), r.vfx);
        EXPECT_FLOAT_EQ(effect_tbl_radius(row), r.radius);
        // An unknown sound such as "nosuch" leaves a negative set in the row and the read goes on.
        EXPECT_EQ(effect_tbl_row(row)->sound_set >= 0, r.sound);
        EXPECT_EQ(effect_tbl_row(row)->flags, r.flags);
        // Reading leaves the ambient sound at -1 even for "hiss", which names a file. At this
        // point the row holds just the name and the two numbers.
        EXPECT_EQ(effect_tbl_row(row)->ambient_sound, -1);
        EXPECT_EQ(effect_tbl_tuning(row), -1);
    }
    const named_effect* hiss = effect_tbl_row(effect_tbl_find("hiss"));
    EXPECT_STREQ(hiss->ambient_name, "hiss.wav");
    // The ambient numbers are written as floats but kept as ints with the fraction cut off: 6.9
    // gives 6 and 2.5 gives 2.
    EXPECT_EQ(hiss->ambient_min_distance, 6);
    EXPECT_EQ(hiss->ambient_rolloff, 2);
    EXPECT_EQ(effect_tbl_find("nosuch"), -1);
    // Five rows make 4 the last valid index. A row outside the table gives a radius of -1 and a
    // null file name, so callers can test for either.
    EXPECT_FLOAT_EQ(effect_tbl_radius(5), -1.0f);
    EXPECT_EQ(effect_tbl_vfx_name(-1), nullptr);
}

TEST_F(EffectTable, AnEntryOutOfOrderIsPassedOver)
{
    // Keys are taken in a fixed order. Once $Radius has been read, a $VFX behind it is skipped, so
    // the file stays empty while the radius of 2 is kept. The +Sound behind +Flags is lost the
    // same way.
    read("$Effect Name: \"late\" $Radius: 2 $VFX: \"late.vfx\" +Flags: (\"is_body_impact\") +Sound: \"Boom\"\n"
         "$Effect Name: \"next\" $VFX: \"next.vfx\"\n");
    ASSERT_EQ(effect_tbl_count(), 2);
    EXPECT_STREQ(effect_tbl_vfx_name(0), "");
    EXPECT_FLOAT_EQ(effect_tbl_radius(0), 2.0f);
    EXPECT_EQ(effect_tbl_row(0)->sound_set, -1);
    // Skipping ends at the next $Effect Name, so a misplaced key costs its own row an entry and
    // leaves the following row whole.
    EXPECT_STREQ(effect_tbl_vfx_name(1), "next.zqe");
}

TEST_F(EffectTable, TuningKeysMakeARecordActiveInItsLevelsOrInEveryLevelWithoutNames)
{
    // One tuning key is enough to give a row a record. "untuned" has none, so its tuning index is
    // -1. Each $PartLevels line adds one more level name to the same record.
    read("$Effect Name: \"everywhere\" $PartSkip: 2\n"
         "$Effect Name: \"two levels\" $PartAlphaScale: 0.5 $MaxPartsPerEmitter: 12 $PartSkip: -3 "
         "$PartLevels: \"demo.zql\" $PartLevels: \"L02S1.zql\"\n"
         "$Effect Name: \"untuned\" $VFX: \"x.vfx\"\n");
    const int32_t everywhere = effect_tbl_tuning(0), two = effect_tbl_tuning(1);
    ASSERT_GE(everywhere, 0);
    ASSERT_GE(two, 0);
    EXPECT_EQ(effect_tbl_tuning(2), -1);
    fxtune_record r;
    ASSERT_TRUE(fxtune_get(two, &r));
    EXPECT_FLOAT_EQ(r.alpha_scale, 0.5f);
    EXPECT_EQ(r.max_parts, 12);
    EXPECT_EQ(r.part_skip, -3);
    ASSERT_EQ(r.level_name_count, 2);
    EXPECT_STREQ(r.level_names[1], "L02S1.zql");
    ASSERT_TRUE(fxtune_get(everywhere, &r));
    EXPECT_EQ(r.level_name_count, 0);
    // A key left out keeps its default. For the part maximum that is -1, meaning no cap, whereas 0
    // would let no part through.
    EXPECT_EQ(r.max_parts, -1);

    const struct {
        const char* level;
        bool everywhere, two;
    } levels[] = {{"l02s1.zql", true, true}, {"demo.zql", true, true}, {"other.zql", true, false}};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.level);
        // Selecting a level sets the active mark of the records as a whole. The struct r belongs
        // to the test, so it is filled again after the select to see the new mark.
        fxtune_select(l.level);
        ASSERT_TRUE(fxtune_get(everywhere, &r));
        EXPECT_EQ(r.active != 0, l.everywhere);
        ASSERT_TRUE(fxtune_get(two, &r));
        EXPECT_EQ(r.active != 0, l.two);
    }
}

TEST_F(EffectTable, AmbientNumbersBeyondAnIntAreCutToItsRange)
{
    // Converting a float outside the int range is undefined in C++, so the reader has to limit the
    // value first: 1000000000000 becomes INT32_MAX and -500000000000 becomes INT32_MIN.
    read("$Effect Name: \"far\" +Ambient: \"hum.wav\" 1000000000000.0 -500000000000.0\n"
         "$Effect Name: \"near\" +Ambient: \"hum.wav\" 6.9 -2.5\n");
    const named_effect* far = effect_tbl_row(effect_tbl_find("far"));
    const named_effect* near = effect_tbl_row(effect_tbl_find("near"));
    ASSERT_NE(far, nullptr);
    ASSERT_NE(near, nullptr);
    EXPECT_EQ(far->ambient_min_distance, INT32_MAX);
    EXPECT_EQ(far->ambient_rolloff, INT32_MIN);
    EXPECT_EQ(near->ambient_min_distance, 6);
    // The cut goes toward zero, so -2.5 gives -2 and not -3.
    EXPECT_EQ(near->ambient_rolloff, -2);
}

TEST_F(EffectTable, ASecondReadStartsTheTuningRecordsOver)
{
    read("$Effect Name: \"a\" $PartSkip: 2 $PartLevels: \"one.zql\"\n$Effect Name: \"b\" $PartSkip: 3\n");
    ASSERT_EQ(fxtune_count(), 2);
    read("$Effect Name: \"c\" $MaxPartsPerEmitter: 4 $PartLevels: \"two.zql\"\n");
    ASSERT_EQ(fxtune_count(), 1) << "the first read's records, with their freed level names, are gone";
    fxtune_select("two.zql");
    fxtune_record r;
    // Rows and records must start over together, because a row refers to its record by index. Row
    // 0 is now "c", and its index has to lead to the new record with 4 parts, not to the old one
    // of "a".
    ASSERT_TRUE(fxtune_get(effect_tbl_tuning(0), &r));
    EXPECT_EQ(r.max_parts, 4);
    EXPECT_TRUE(r.active);
    ASSERT_EQ(r.level_name_count, 1);
    EXPECT_STREQ(r.level_names[0], "two.zql");
}

using EffectTableDeathTest = EffectTable;

// The DeathTest suffix makes GoogleTest run this suite ahead of the ordinary ones. Each
// EXPECT_EXIT runs its statement in a child process, so the exit leaves the table of the test
// itself as it was.
TEST_F(EffectTableDeathTest, PassingTheTablesLimitsStopsTheProgramWithTheLimit)
{
    std::string rows;
    // Exactly 300 rows must load without complaint. The same text with one more row then has to
    // end the program, which pins the limit from both sides.
    for (int i = 0; i < 300; ++i) rows += "$Effect Name: \"e" + std::to_string(i) + "\"\n";
    read(rows);
    EXPECT_EQ(effect_tbl_count(), 300);
    EXPECT_EXIT(read(rows + "$Effect Name: \"one more\"\n"), testing::ExitedWithCode(1),
                "effects.tbl holds more than 300 effects");

    std::string levels;
    // The level limit counts names within one effect: "l0.zql" to "l99.zql" are accepted, and
    // "last.zql" is number 101.
    for (int i = 0; i < 100; ++i) levels += "$PartLevels: \"l" + std::to_string(i) + ".zql\"\n";
    read("$Effect Name: \"many\" $PartSkip: 2\n" + levels);
    fxtune_record r;
    ASSERT_TRUE(fxtune_get(effect_tbl_tuning(0), &r));
    EXPECT_EQ(r.level_name_count, 100);
    EXPECT_EXIT(read("$Effect Name: \"many\" $PartSkip: 2\n" + levels + "$PartLevels: \"last.zql\"\n"),
                testing::ExitedWithCode(1), "effects.tbl: effect \"many\" names more than 100 levels");

    // A name must be shorter than its storage: 64 characters are too many for an effect name and
    // 32 for a sound name. The program stops instead of cutting the name short.
    EXPECT_EXIT(read("$Effect Name: \"" + std::string(64, 'x') + "\"\n"), testing::ExitedWithCode(1),
                "Not enough storage provided \\(64\\)");
    EXPECT_EXIT(read("$Effect Name: \"short\" +Sound: \"" + std::string(32, 's') + "\"\n"), testing::ExitedWithCode(1),
                "Not enough storage provided \\(32\\)");
}

// Playing rows and the level's effect records, in a small level.
struct EffectTablePlay : EffectTable {
    obj_scene scene;
    g_room* room = nullptr;
    emitter_file file;
    vector3 at{5, 5, 5};
    matrix3 identity;

    void SetUp() override
    {
        // The base SetUp comes first because it loads the foley table, and the rows read below
        // look up "Boom" in it.
        EffectTable::SetUp();
        mem_heaps_init();
        particle_pool_init();
        vfx_pool_init();
        effect_system_reset();
        room = scene.box_room({0, 0, 0}, {10, 10, 10});
        matrix_identity(&identity);
        // Each row stands for one case: "Puff" has a file and a sound, "Bang" has no file,
        // "Missing" names a file that is not in the pool, and "Vent" shares the file of "Puff" and
        // adds an ambient sound.
        read("$Effect Name: \"Puff\" $VFX: \"puff.vfx\" $Radius: 2 +Sound: \"Boom\"\n"
             "$Effect Name: \"Bang\" +Sound: \"Boom\"\n"
             "$Effect Name: \"Missing\" $VFX: \"missing.vfx\"\n"
             "$Effect Name: \"Vent\" $VFX: \"puff.vfx\" +Ambient: \"hiss.wav\" 4 1\n");
        // The entry is registered as puff.zqe because that is what the table makes of "puff.vfx".
        pool_entry("puff.zqe", file);
    }
};

TEST_F(EffectTablePlay, APlayedRowMakesItsEffectOrNothingWhenItHasNoLoadedFile)
{
    EXPECT_EQ(effect_tbl_play(effect_tbl_find("Bang"), room, &at, &identity, false, -1, -1, -1), OBJ_HANDLE_NONE);
    EXPECT_EQ(effect_tbl_play(effect_tbl_find("Missing"), room, &at, &identity, false, -1, -1, -1), OBJ_HANDLE_NONE);
    EXPECT_EQ(effect_tbl_play(-1, room, &at, &identity, false, -1, -1, -1), OBJ_HANDLE_NONE);
    // A refused play must leave nothing behind, so the list is still empty after the three
    // failures.
    EXPECT_EQ(effect_list_count(), 0);

    game_object* host = obj_scene::body(OBJ_ITEM, at, 0.5f, 0, 0.0f, room);
    // The first case plays once without a host. The second loops on a host and passes an owner,
    // whose handle must arrive unchanged as the parent.
    const struct {
        bool loop;
        object_handle host, owner;
        int32_t mode;
    } cases[] = {{false, -1, -1, EFFECT_MODE_ONE_SHOT}, {true, host->handle, 1234, EFFECT_MODE_LOOP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loop);
        const int32_t row = effect_tbl_find("Puff");
        const object_handle h = effect_tbl_play(row, room, &at, &identity, c.loop, c.host, 3, c.owner);
        effect_object* e = effect_from_handle(h);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->row, effect_tbl_row(row));
        EXPECT_EQ(e->mode, c.mode);
        EXPECT_TRUE(e->flags & EFFECT_PLAYING);
        EXPECT_FLOAT_EQ(e->head.radius, 2.0f);
        EXPECT_EQ(e->head.host, c.host);
        EXPECT_EQ(e->head.parent, c.owner);
        if (c.host != -1) {
            EXPECT_EQ(e->head.host_tag, 3);
            // The host stands at the very point where the effect is played, so the offset kept
            // relative to it is zero.
            EXPECT_FLOAT_EQ(e->head.host_offset_position.x, 0.0f);
            EXPECT_FLOAT_EQ(e->head.host_offset_orientation.forward.z, 1.0f);
        }
        ASSERT_NE(e->emitters[0], nullptr);
        EXPECT_FALSE(e->emitters[0]->flags & PARTICLE_EMITTER_ARENA) << "played rows use the static store";
    }
}

TEST_F(EffectTablePlay, TheLevelsEffectRecordsBecomeEffectsWithTheirUidModeAndAmbientSwitch)
{
    // This fills the call table that level scripting goes through. The test then uses the entries
    // of that table instead of the functions behind them.
    effect_tbl_install_level_calls();
    const level_scripting_calls& calls = Level_scripting_calls;
    char name[32];
    float radius = 0;
    // Besides returning the row, this call copies the file name and radius into the caller's
    // variables. Unlike the plain lookup, it answers -1 for a row that exists but has no file.
    EXPECT_EQ(calls.effect_tbl_find("vent", name, sizeof name, &radius), effect_tbl_find("Vent"));
    EXPECT_STREQ(name, "puff.zqe");
    EXPECT_EQ(calls.effect_tbl_find("Bang", name, sizeof name, &radius), -1) << "a row with no file";

    const struct {
        bool playing, sound;
        int32_t mode;
    } cases[] = {{true, true, EFFECT_MODE_LOOP}, {false, false, EFFECT_MODE_HOLD}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playing);
        level_effect_record r{};
        // The two records need different uids, because each effect is looked up by its uid
        // afterwards and both stay alive for the final count.
        r.uid = c.playing ? 41 : 42;
        r.position = at;
        r.orientation = identity;
        std::snprintf(r.file, sizeof r.file, "puff.zqe");
        r.radius = 1.5f;
        r.named_row = effect_tbl_find("Vent");
        r.start_playing = c.playing;
        r.play_mode = c.mode;
        r.with_sound = c.sound;
        calls.effect_create(&r);
        // The cast relies on the object head being at the start of effect_object.
        effect_object* e = reinterpret_cast<effect_object*>(obj_find_by_uid(r.uid));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->mode, c.mode);
        EXPECT_EQ((e->flags & EFFECT_PLAYING) != 0, c.playing);
        EXPECT_EQ((e->flags & EFFECT_AMBIENT) != 0, c.sound);
        // Both records name the "Vent" row, but the effect keeps a link to it only when the sound
        // is wanted. Code that uses the row of an effect must therefore expect null.
        EXPECT_EQ(e->row != nullptr, c.sound);
        // The record sets no room. It is found from the position, and (5, 5, 5) lies inside the
        // box from 0 to 10.
        EXPECT_EQ(e->head.room, room);
        ASSERT_NE(e->emitters[0], nullptr);
        EXPECT_TRUE(e->emitters[0]->flags & PARTICLE_EMITTER_ARENA) << "level effects use the level arena";
    }
    level_effect_record missing{};
    std::snprintf(missing.file, sizeof missing.file, "nosuch.zqe");
    missing.named_row = -1;
    calls.effect_create(&missing);
    // The record with the unknown file adds no effect, so the count stays at the two made in the
    // loop.
    EXPECT_EQ(effect_list_count(), 2);
}

}  // namespace
