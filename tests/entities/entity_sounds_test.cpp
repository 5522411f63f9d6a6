// Entity sounds and voices, counted through the sound API's instances on OpenAL's loopback
// device: the tables (sound-set rows by material, the 63-persona limit), the chatter gate,
// death cries and the fall scream, the pain throttles of "processed" bodies, first-person steps
// by step length and throttle, and an empty vehicle's engine.
#include "tests/entities/humanoid_scene.h"

#include "tests/audio_input/sound_test_support.h"

#include "core/cfile.h"
#include "entities/ai_seams.h"
#include "entities/entity_sounds.h"
#include "entities/persona.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "player_weapons/player.h"
#include "tools/kit/sound_set_writer.h"
#include "tools/kit/voice_tables_writer.h"

namespace {

const char* const Rows[][2] = {
    {"Alert A", "alert.wav"}, {"Pain A", "pain.wav"}, {"Death A", "death.wav"}, {"Scream A", "scream.wav"},
    {"Step Tile", "step.wav"}, {"Step Wade", "wade.wav"}, {"Step Other", "step2.wav"}, {"Crawl", "crawl.wav"},
    {"Engine", "engine.wav"}, {"Mech Damage Low", "low.wav"}, {"Mech Damage Hi", "hi.wav"},
    {"Mech Damage Critical", "critical.wav"},
};

struct EntitySounds : humanoid_scene {
    std::vector<kit_bank_sound> bank;
    game_table saved_table = Game_table;

    void SetUp() override
    {
        humanoid_scene::SetUp();
        sound_test::Files() = sound_test::memory_files{};
        snd_set_file_source(&sound_test::Memory_source);
        snddrv_set_open_hook(sound_test::open_loopback);
        for (const auto& r : Rows) {
            const bool loop = std::string(r[1]) == "engine.wav";
            auto wav = sound_test::tone_wav(loop ? 1.0f : 0.5f);
            sound_test::add_file(r[1], wav);
            bank.push_back(kit_bank_sound_for_wav(r[1], wav, loop ? KIT_BANK_LOOPING : 0));
        }
        for (const char* file : {"greyfinch.btz", "greyfinch_german.btz", "greyfinch_french.btz"})
            sound_test::add_file(file, kit_sound_bank(bank));
        snd_startup();
        ASSERT_TRUE(snd_is_started());
        vector3 at{0, 1, 0};
        matrix3 facing;
        matrix_identity(&facing);
        snd_set_listeners(&at, &facing, 1);
        foley_reset();
        std::vector<kit_sound_set> sets;
        for (const auto& r : Rows) {
            const std::string name = r[0];
            const char* material = name == "Step Tile" || name == "Step Other" ? "rock" : name == "Step Wade" ? "water" : "";
            sets.push_back({name, material, false, {{r[1]}}});
        }
        foley_load_table_text(kit_sound_set_table_text(sets).c_str(), "foley.tbl");
        kit_entity_sound_set human;
        human.name = "human";
        human.footsteps = {"Step Other", "No Such Row", "Step Tile", "Step Wade"};
        human.crawl_footstep = "Crawl";
        write("entity_sounds.tbl", kit_entity_sounds_table_text({human}));
        entity_sounds_load();
        kit_persona guard;
        guard.name = "guard";
        guard.lines[PERSONA_ALERT] = "Alert A";
        guard.lines[PERSONA_PAIN] = "Pain A";
        guard.lines[PERSONA_DEATH] = "Death A";
        guard.lines[PERSONA_FALL_SCREAM] = "Scream A";
        write("personas.tbl", kit_personas_table_text({guard}));
        personas_load();
        kit_entity_class soldier = kit_guard_class();
        soldier.persona = "guard";
        kit_entity_class worker = soldier;
        worker.name = "worker";
        worker.flags.push_back("processed");
        load({soldier, worker});
        personas_reset_timers();
        entity_footsteps_reset();
    }
    void TearDown() override
    {
        Game_table = saved_table;
        snd_reset_module();
        snddrv_set_open_hook(nullptr);
        snd_set_file_source(nullptr);
        foley_reset();
        humanoid_scene::TearDown();
    }
    // Standing, the guard's feet mark two steps.
    void adjust(kit_humanoid* h) override
    {
        h->skeleton.groups[0].states[0].triggers = {{"footstep_left", 5}, {"footstep_right", 15}};
    }
    void write(const char* name, const std::string& text) { add_loose(name, std::vector<uint8_t>(text.begin(), text.end())); }
    // Instances of the row's sound now playing.
    static int playing(const char* row)
    {
        const int32_t handle = foley_get_sound(foley_find(row), 0);
        int n = 0;
        for (int32_t slot = 0; slot < SND_MAX_INSTANCES; ++slot)
            if (Snd_instances[slot].handle == handle && snd_slot_is_playing(slot)) ++n;
        return n;
    }
    // Every play so far, over all slots.
    static uint32_t plays()
    {
        uint32_t n = 0;
        for (const sound_instance& s : Snd_instances) n += s.sequence & SND_SEQUENCE_MASK;
        return n;
    }
};

}  // namespace

TEST_F(EntitySounds, SoundSetRowsGoByMaterialAndUnknownRowsAreSkipped)
{
    ASSERT_EQ(Entity_sound_set_count, 1);
    const entity_sound_set& s = Entity_sound_sets[0];
    EXPECT_EQ(entity_sounds_find("HUMAN"), 0);
    EXPECT_EQ(entity_sounds_find("robot"), -1);
    // "Step Other" and "Step Tile" share the material: the second one stays.
    EXPECT_EQ(s.footsteps[FOLEY_MATERIAL_ROCK], foley_find("Step Tile"));
    EXPECT_EQ(s.footsteps[FOLEY_MATERIAL_WATER], foley_find("Step Wade"));
    EXPECT_EQ(s.footsteps[FOLEY_MATERIAL_DEFAULT], -1);
    EXPECT_EQ(s.crawl_footstep, foley_find("Crawl"));
    EXPECT_EQ(s.jump, -1);
    EXPECT_EQ(s.landings[0], -1);
    entity* e = create(0);
    EXPECT_EQ(e->sound_set, &Entity_sound_sets[0]);
    EXPECT_EQ(e->persona, persona_find("guard"));
}

TEST_F(EntitySounds, ATableOfSeventyPersonasKeepsSixtyThree)
{
    std::vector<kit_persona> many(70);
    for (size_t i = 0; i < many.size(); ++i) many[i].name = "p" + std::to_string(i);
    many[5].lines[PERSONA_PAIN] = "Pain A";
    write("personas.tbl", kit_personas_table_text(many));
    personas_load();
    EXPECT_EQ(Persona_count, PERSONA_MAX);
    EXPECT_EQ(persona_find("p62"), 62);
    EXPECT_EQ(persona_find("p63"), -1);
    EXPECT_EQ(Personas[5].lines[PERSONA_PAIN], foley_find("Pain A"));
    EXPECT_EQ(Personas[5].lines[PERSONA_ALERT], -1);
}

TEST_F(EntitySounds, OnlyTheFirstOfTwoAlertsWithinTwoSecondsIsHeardAndPainAlwaysPasses)
{
    entity* a = create(0);
    entity* b = create(0, {3, 1, 0});
    const int32_t alert = foley_find("Alert A");
    EXPECT_EQ(entity_say_row(a, entity_persona_line(a, PERSONA_ALERT), true) >= 0, true);
    EXPECT_EQ(entity_persona_line(b, PERSONA_ALERT), -1);
    EXPECT_EQ(entity_persona_line(b, PERSONA_PAIN), foley_find("Pain A")) << "pain is not chatty";
    EXPECT_EQ(playing("Alert A"), 1);
    EXPECT_TRUE(entity_is_speaking(a));
    sound_test::advance(4001);
    EXPECT_EQ(entity_persona_line(b, PERSONA_ALERT), alert);
    // A held line keeps chatty ones back for its length.
    persona_hold_speech(foley_get_sound(alert, 0));
    EXPECT_EQ(entity_persona_line(a, PERSONA_ALERT), -1);
    sound_test::advance(510);
    EXPECT_EQ(entity_persona_line(a, PERSONA_ALERT), alert);
    entity_stop_speech(a);
    EXPECT_FALSE(entity_is_speaking(a));
}

TEST_F(EntitySounds, AGibbedBodyMakesNoDeathCryButAFallingOneScreams)
{
    entity* gibbed = create(0);
    gibbed->head.life = 0.0f;
    gibbed->entity_flags |= EF_GIB_ON_DEATH;
    entity_voice_hurt(gibbed);
    EXPECT_EQ(playing("Death A"), 0);
    EXPECT_TRUE(gibbed->entity_flags & EF_DEATH_CRY);
    entity* faller = create(0, {2, 1, 0});
    faller->head.life = -5.0f;
    faller->entity_flags |= EF_GIB_ON_DEATH;
    faller->entity_flags4 |= EF4_FALL_SCREAM;
    entity_voice_hurt(faller);
    EXPECT_EQ(playing("Scream A"), 1);
    EXPECT_FALSE(faller->entity_flags4 & EF4_FALL_SCREAM);
    entity* dying = create(0, {4, 1, 0});
    dying->head.life = 0.0f;
    entity_voice_hurt(dying);
    entity_voice_hurt(dying);
    EXPECT_EQ(playing("Death A"), 1) << "once only";
}

TEST_F(EntitySounds, ProcessedBodiesShareTheirPainThrottle)
{
    entity* first = create(1);
    entity* second = create(1, {2, 1, 0});
    entity_voice_hurt(first);
    EXPECT_EQ(playing("Pain A"), 1);
    sound_test::advance(2500);  // the shared 2 s are over, the own 4 s are not
    entity_voice_hurt(first);
    EXPECT_EQ(playing("Pain A"), 0);
    sound_test::advance(1600);
    entity_voice_hurt(first);
    EXPECT_EQ(playing("Pain A"), 1) << "4 s after the first cry";
    sound_test::advance(1000);
    entity_voice_hurt(second);
    EXPECT_EQ(playing("Pain A"), 0) << "within 2 s of the first body's cry";
    // An ordinary body cries again after 2 s.
    entity* soldier = create(0, {-2, 1, 0});
    entity_voice_hurt(soldier);
    sound_test::advance(2001);
    entity_voice_hurt(soldier);
    EXPECT_EQ(playing("Pain A"), 1);
}

TEST_F(EntitySounds, FirstPersonStepsFollowTheStepLengthAndTheThrottle)
{
    Game_table.player_step_distance = 1.8f;
    Game_table.player_footstep_pan = 0.5f;
    entity_footsteps_reset();
    entity* body = create(0);
    body->ground_material = FOLEY_MATERIAL_ROCK;
    Frametime = 1.0f / 60.0f;
    auto walk = [&](float speed, int frames) {
        body->head.physics.velocity = {0, 0, speed};
        const uint32_t before = plays();
        for (int i = 0; i < frames; ++i) {
            entity_first_person_footsteps(body);
            sound_test::advance(16);
        }
        return plays() - before;
    };
    // 6 units a second, 0.1 a frame: a step once more than 1.8 units are walked, each 18 frames.
    EXPECT_EQ(walk(6.0f, 180), 9u);
    // 15 units a second: a step each 0.12 s, but at most one per 250 ms.
    const uint32_t fast = walk(15.0f, 180);
    EXPECT_GE(fast, 9u);
    EXPECT_LE(fast, 12u);
    EXPECT_EQ(playing("Step Tile") + playing("Step Other"), playing("Step Tile"));
    // Wading takes the water row; the dead make no steps.
    body->entity_flags |= EF_IN_LIQUID;
    walk(6.0f, 40);
    EXPECT_GE(playing("Step Wade"), 1);
    body->entity_flags |= EF_DEAD;
    EXPECT_EQ(walk(6.0f, 60), 0u);
}

TEST_F(EntitySounds, AnEmptyVehiclesEngineIsSilentAndAStillTurretIsNoNumberFault)
{
    entity* e = create(0);
    e->cls->move_sound = foley_get_sound(foley_find("Engine"), 0);
    e->move_sound = snd_play_3d(e->cls->move_sound, &e->head.position, 1.0f, 0, 0);
    ASSERT_TRUE(snd_is_playing(e->move_sound));
    auto volume = [&]() { return Snd_instances[e->move_sound & 0xFF].volume; };
    e->max_speed = 4.0f;
    e->head.physics.velocity = {0, 0, 2};
    entity_update_engine_sound(e);
    EXPECT_FLOAT_EQ(volume(), 0.0f) << "nobody in it";
    e->entity_flags |= EF_OCCUPIED;
    entity_update_engine_sound(e);
    EXPECT_FLOAT_EQ(volume(), 0.5f);
    e->head.physics.velocity = {0, 0, 9};
    entity_update_engine_sound(e);
    EXPECT_FLOAT_EQ(volume(), 1.0f);
    // A body that cannot move: its speed counts nothing.
    e->max_speed = 0.0f;
    e->head.physics.rot_velocity = {0, 0, 0};
    entity_update_engine_sound(e);
    EXPECT_FLOAT_EQ(volume(), 0.0f);
    e->cls->move_sound = -1;
}

// Out of first person the character's step triggers play the ground material's footstep on the
// body, the first footstep for a material without one.
TEST_F(EntitySounds, AnimationStepTriggersPlayTheGroundsFootstep)
{
    entity* e = create(0, {0, 1, 3});
    character_instance* ci = e->head.character;
    ASSERT_GE(ci->heaviest_state, 0);
    const struct {
        int32_t material;
        int trigger;
        const char* row;
    } cases[] = {{FOLEY_MATERIAL_ROCK, 0, "Step Tile"}, {FOLEY_MATERIAL_WATER, 1, "Step Wade"}};
    for (const auto& k : cases) {
        e->ground_material = k.material;
        const int before = playing(k.row);
        ci->trigger_fired[k.trigger] = 1;
        entity_footsteps(e);
        EXPECT_EQ(playing(k.row), before + 1) << k.row;
    }
    // No row for the material and none in the first slot: nothing plays.
    e->ground_material = FOLEY_MATERIAL_WOOD;
    const uint32_t before = plays();
    ci->trigger_fired[0] = 1;
    entity_footsteps(e);
    EXPECT_EQ(plays(), before);
    // Without a fired trigger no step.
    e->ground_material = FOLEY_MATERIAL_ROCK;
    entity_footsteps(e);
    EXPECT_EQ(plays(), before);
}

// The class move sound runs on the body and starts again in the entity frame once it has stopped.
TEST_F(EntitySounds, TheMoveSoundStartsAgainWhenItStops)
{
    entity* e = create(0);
    e->cls->move_sound = foley_find("Engine");
    e->move_sound = -1;
    entity_frame(e);
    ASSERT_TRUE(snd_is_playing(e->move_sound));
    EXPECT_EQ(playing("Engine"), 1);
    entity_frame(e);
    EXPECT_EQ(playing("Engine"), 1) << "not started twice while it plays";
    const uint32_t before = plays();
    snd_stop(e->move_sound);
    entity_frame(e);
    EXPECT_TRUE(snd_is_playing(e->move_sound));
    EXPECT_EQ(plays(), before + 1);
    e->cls->move_sound = -1;
}

// An occupied vehicle that sets off from standing revs once with its forward or back row.
TEST_F(EntitySounds, AVehicleSettingOffRevsItsRowByItsHeading)
{
    // Rows in another order than the bank's sounds, so that no row number is its sound's handle.
    foley_reset();
    foley_load_table_text(
        kit_sound_set_table_text({{"Engine", "", false, {{"engine.wav"}}}, {"Crawl", "", false, {{"crawl.wav"}}}}).c_str(),
        "foley.tbl");
    ASSERT_NE(foley_get_sound(foley_find("Engine"), 0), foley_find("Engine"));
    entity* e = create(0);
    e->cls->engine_fwd_sound = foley_find("Engine");
    e->cls->engine_back_sound = foley_find("Crawl");
    e->entity_flags |= EF_OCCUPIED;
    for (const auto& [speed, row] : {std::pair{3.0f, "Engine"}, std::pair{-3.0f, "Crawl"}}) {
        snd_stop(e->rev_sound);
        e->head.physics.velocity = {0, 0, 0};
        entity_update_engine_rev(e);
        EXPECT_TRUE(e->entity_flags & EF_ENGINE_IDLE);
        const int before = playing(row);
        e->head.physics.velocity = {e->head.orientation.forward.x * speed, e->head.orientation.forward.y * speed,
                                    e->head.orientation.forward.z * speed};
        entity_update_engine_rev(e);
        entity_update_engine_rev(e);
        EXPECT_EQ(playing(row), before + 1) << row;
        EXPECT_FALSE(e->entity_flags & EF_ENGINE_IDLE);
    }
    e->cls->engine_fwd_sound = e->cls->engine_back_sound = -1;
}

// The mech's three low-life warnings, each its own 2D row.
TEST_F(EntitySounds, MechWarningsPlayTheirRows)
{
    entity* e = create(0);
    const char* const rows[] = {"Mech Damage Low", "Mech Damage Hi", "Mech Damage Critical"};
    for (int32_t level = 0; level < 3; ++level) {
        const int before = playing(rows[level]);
        mech_play_warning(e, level);
        EXPECT_EQ(playing(rows[level]), before + 1) << rows[level];
    }
    const uint32_t before = plays();
    mech_play_warning(e, 3);
    EXPECT_EQ(plays(), before);
}

// A spoken row is as long as its sound, so a line holds its speaker for that long.
TEST_F(EntitySounds, ASpokenRowIsAsLongAsItsSound)
{
    EXPECT_NEAR(entity_say_length(foley_find("Alert A")), 0.5f, 0.02f);
    EXPECT_NEAR(entity_say_length(foley_find("Engine")), 1.0f, 0.02f);
    EXPECT_FLOAT_EQ(entity_say_length(-1), 0.0f);
    EXPECT_FLOAT_EQ(entity_say_length(Foley_row_count), 0.0f);
}
