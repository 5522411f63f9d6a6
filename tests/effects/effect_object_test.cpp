// Effect objects in a small level: the end of a pass by mode with particles outliving it, stops,
// the pass fraction kept within [0, 1] whatever the step, mode or duration, hosts lost, hidden,
// not collidable or in another room, effects_off freezing and resuming, and the ambient loop.
#include "tests/audio_input/sound_test_support.h"
#include "tests/effects/effect_files.h"
#include "tests/models/models_fixture.h"
#include "tests/objects/scene.h"

#include "core/console.h"
#include "core/memory.h"
#include "core/timer.h"
#include "effects/effect.h"
#include "effects/particles.h"
#include "gameplay/gameplay.h"
#include "objects/object_pool.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Plays effects built from an emitter_file in one of two adjoining rooms and steps them by calling
// effect_frame directly, with Frametime fixed at 0.1 s so that frame counts can be worked out by
// hand. make adds a pool entry, creates the effect and starts it in a mode; the tests then read
// its flags, time and live particles. The entry points into the emitter_file, which must therefore
// outlive the effect. Frametime and Effects_disabled are globals, so TearDown puts them back for
// the tests that follow. EffectAmbient does the same on top of the sound fixture, for the ambient
// loop.
struct EffectObject : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;
    g_room* next_room = nullptr;
    // Taken when the fixture is constructed, before SetUp changes the global.
    float saved_frametime = Frametime;
    vector3 at{5, 5, 5};
    matrix3 identity;

    void SetUp() override
    {
        mem_heaps_init();
        particle_pool_init();
        vfx_pool_init();
        effect_system_reset();
        g_room* pair[2];
        scene.room_pair({0, 0, 0}, pair);
        room = pair[0];
        next_room = pair[1];
        matrix_identity(&identity);
        Frametime = 0.1f;
        Effects_disabled = false;
    }
    void TearDown() override
    {
        Frametime = saved_frametime;
        Effects_disabled = false;
    }
    effect_object* make(emitter_file& f, int32_t mode, const char* name = "puff.zqe")
    {
        // Creating an effect does not start it; without effect_play it would stay still.
        effect_object* e = effect_create_from_vfx(pool_entry(name, f), OBJ_HANDLE_NONE, room, &at, &identity, 1.0f, true);
        if (e != nullptr) effect_play(e, mode);
        return e;
    }
    static int32_t live(const effect_object* e) { return e->emitters[0] != nullptr ? e->emitters[0]->live_count : 0; }
};

// A pass of 0.5 s spawning 20 a second of particles that live 0.35 s: the pass ends at 0.5 s but
// the last particles die only later.
void short_pass(emitter_file& f)
{
    // At 0.1 s a frame the pass takes five frames and spawns two particles in each.
    f.data.duration = 0.5f;
    f.emitter.life = 0.35f;
    f.rate_point.value = 20.0f;
}

TEST_F(EffectObject, APassEndsByItsModeOnlyOnceTheLastParticleHasDied)
{
    const struct {
        int32_t mode;
        bool exists, playing, visible;
    } cases[] = {
        {EFFECT_MODE_STOP, true, false, false},
        {EFFECT_MODE_ONE_SHOT, false, false, false},
        {EFFECT_MODE_HOLD, true, false, true},
        {EFFECT_MODE_LOOP, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // Declared before the effect and destroyed after it, since the effect's data points here.
        emitter_file f;
        short_pass(f);
        effect_object* e = make(f, c.mode);
        ASSERT_NE(e, nullptr);
        // The one-shot effect is destroyed during the loop, so from then on its existence can be
        // asked only through the handle, not through the pointer.
        const object_handle handle = e->head.handle;
        EXPECT_EQ(effect_list_count(), 1);
        int32_t frames = 0, last_live = 0;
        // The handle is tested before the flags, so the flags of a destroyed effect are not read.
        // The limit of 30 frames is what ends the looping case, which never stops playing.
        while (frames < 30 && obj_from_handle(handle) == &e->head && (e->flags & EFFECT_PLAYING)) {
            // Read before the frame runs, because after the last frame a one-shot effect has no
            // emitters left to ask.
            last_live = live(e);
            effect_frame(e);
            ++frames;
            // The pass is over after frame 5, so frames 5 to 7 show the effect kept playing only
            // by its particles.
            if (obj_from_handle(handle) == &e->head && frames < 8) {
                EXPECT_TRUE(e->flags & EFFECT_PLAYING) << "frame " << frames << ": particles still live";
            }
        }
        EXPECT_EQ(obj_from_handle(handle) != nullptr, c.exists);
        // The last spawn comes in frame 4 and lives 0.35 s: it dies in frame 8.
        if (c.mode != EFFECT_MODE_LOOP) {
            EXPECT_EQ(frames, 8);
        }
        if (!c.exists) {
            EXPECT_GT(last_live, 0) << "destroyed in the frame its last particle died";
            EXPECT_EQ(effect_list_count(), 0);
            continue;
        }
        EXPECT_EQ((e->flags & EFFECT_PLAYING) != 0, c.playing);
        EXPECT_EQ((e->flags & EFFECT_VISIBLE) != 0, c.visible);
        if (c.mode != EFFECT_MODE_LOOP) {
            // The time waits at the end of the pass while the particles die; it does not run on to
            // 0.8.
            EXPECT_FLOAT_EQ(e->time, 0.5f);
            EXPECT_EQ(live(e), 0);
        }
        // Empties the list again, as the next case expects to find a count of 1 after its own
        // make.
        obj_destroy(&e->head);
        EXPECT_EQ(effect_list_count(), 0);
    }
}

TEST_F(EffectObject, ALoopStoppedNotAtOnceFinishesItsPassAndParticlesThenHides)
{
    emitter_file f;
    short_pass(f);
    effect_object* e = make(f, EFFECT_MODE_LOOP);
    for (int i = 0; i < 8; ++i) effect_frame(e);  // into its second pass
    // After 0.8 s the loop is 0.3 s into its second pass. The soft stop only changes the mode to
    // EFFECT_MODE_STOP, so the effect is not idle yet.
    effect_stop(e, false);
    EXPECT_EQ(e->mode, EFFECT_MODE_STOP);
    EXPECT_FALSE(effect_is_idle(e));
    int32_t frames = 0;
    while (!effect_is_idle(e) && frames < 30) {
        effect_frame(e);
        ++frames;
    }
    // Two frames cover the 0.2 s left of the pass, and particles living 0.35 s need at least three
    // more.
    EXPECT_GE(frames, 2 + 3) << "the rest of the pass, then the particles";
    EXPECT_EQ(live(e), 0);
    EXPECT_EQ(obj_from_handle(e->head.handle), &e->head);

    effect_play(e, EFFECT_MODE_LOOP);
    effect_stop(e, true);
    EXPECT_TRUE(effect_is_idle(e));
    // No effect counts as idle, so a caller may ask without checking for null.
    EXPECT_TRUE(effect_is_idle(nullptr));
}

TEST_F(EffectObject, TheFractionStaysWithinTheUnitRangeWhateverTheStepModeOrDuration)
{
    // The loop cases take off the duration: 0.95 + 0.1 - 1.0 = 0.05, and 0.1 + 0.25 - 0.2 = 0.15.
    // The stopping cases hold at the duration instead.
    const struct {
        const char* what;
        float duration, start, step;
        int32_t mode;
        float time;      // after one frame
        bool playing;
    } cases[] = {
        {"a loop wraps by one duration", 1.0f, 0.95f, 0.1f, EFFECT_MODE_LOOP, 0.05f, true},
        {"a long step wraps within the pass", 0.2f, 0.1f, 0.25f, EFFECT_MODE_LOOP, 0.15f, true},
        {"a long step holds a stop at the end", 0.2f, 0.1f, 0.25f, EFFECT_MODE_STOP, 0.2f, false},
        {"an unknown mode ends as mode 0", 0.2f, 0.1f, 0.25f, 7, 0.2f, false},
        {"a file of no length has ended", 0.0f, 0.0f, 0.1f, EFFECT_MODE_STOP, 0.0f, false},
        {"a loop of no length spawns nothing", 0.0f, 0.0f, 0.1f, EFFECT_MODE_LOOP, 0.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        particle_pool_init();
        emitter_file f;
        f.data.duration = c.duration;
        f.emitter.life = 0.01f;
        f.rate_point.value = 10.0f;
        effect_object* e = make(f, c.mode);
        // Set directly, so that a single frame from a known time gives the result in the table.
        e->time = c.start;
        Frametime = c.step;
        effect_frame(e);
        EXPECT_NEAR(e->time, c.time, 1e-5f);
        // A fraction that is not a number, as 0 / 0 would give for a file of no length, fails both
        // comparisons.
        EXPECT_GE(e->emitters[0]->fraction, 0.0f);
        EXPECT_LE(e->emitters[0]->fraction, 1.0f);
        if (c.duration <= 0.0f) {
            EXPECT_EQ(live(e), 0);
        }
        EXPECT_EQ((e->flags & EFFECT_PLAYING) != 0, c.playing);
        obj_destroy(&e->head);
    }
}

TEST_F(EffectObject, AnEffectDiesWithItsHostAndFollowsItIntoAnotherRoom)
{
    enum host_change { LOST, HIDDEN, NOT_COLLIDABLE, MOVED };
    // A lost host is tried with a looping effect. A host that is hidden or no longer collidable
    // ends the effect in the finite modes tried here and leaves the looping one in place.
    const struct {
        const char* what;
        host_change change;
        int32_t mode;
        bool deleted;
    } cases[] = {
        {"lost host, looping", LOST, EFFECT_MODE_LOOP, true},
        {"hidden host, one-shot", HIDDEN, EFFECT_MODE_ONE_SHOT, true},
        {"hidden host, looping: silenced only", HIDDEN, EFFECT_MODE_LOOP, false},
        {"entity no longer collidable, mode 0", NOT_COLLIDABLE, EFFECT_MODE_STOP, true},
        {"entity no longer collidable, looping", NOT_COLLIDABLE, EFFECT_MODE_LOOP, false},
        {"host in the next room", MOVED, EFFECT_MODE_LOOP, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        game_object* host = obj_scene::body(OBJ_ENTITY, at, 0.5f, 0, 0.0f, room);
        ASSERT_NE(host, nullptr);
        host->flags |= OF_COLLIDABLE;
        emitter_file f;
        effect_object* e = make(f, c.mode);
        // The host is attached by handle after creation, which is why the effect can outlast the
        // object.
        e->head.host = host->handle;
        // One frame with a sound host first, so that a deletion in the next frame can come only
        // from the change.
        effect_frame(e);
        ASSERT_FALSE(e->head.flags & OF_DELETED);
        // Compared after the change: for a host out of play the frame must end before time is
        // advanced, even when the effect is not deleted.
        const float time = e->time;
        switch (c.change) {
        case LOST: obj_destroy(host); break;
        case HIDDEN: host->flags |= OF_HIDDEN; break;
        case NOT_COLLIDABLE: host->flags &= ~OF_COLLIDABLE; break;
        case MOVED: obj_set_room(host, next_room); break;
        }
        effect_frame(e);
        EXPECT_EQ((e->head.flags & OF_DELETED) != 0, c.deleted);
        if (c.change == MOVED) {
            EXPECT_EQ(e->head.room, next_room);
            EXPECT_GT(e->time, time);
        } else {
            EXPECT_FLOAT_EQ(e->time, time) << "a host out of play stops the effect's time";
        }
        obj_destroy(&e->head);
        // The lost host was already destroyed in the switch and must not be destroyed twice.
        if (c.change != LOST) obj_destroy(host);
    }
}

TEST_F(EffectObject, EffectsOffFreezesEveryEffectWhereItIsAndTimeGoesOnFromThere)
{
    emitter_file f;
    effect_object* e = make(f, EFFECT_MODE_LOOP);
    effect_frame(e);
    effect_frame(e);
    // State after two frames, to compare with once the effect is frozen.
    const float time = e->time;
    const int32_t particles = live(e);
    ASSERT_GT(particles, 0);
    const vector3 first = e->emitters[0]->live.next->position;
    // The command is a toggle: this call disables effects and the same command further down
    // enables them again.
    ASSERT_EQ(console_execute("effects_off"), 0);
    ASSERT_TRUE(Effects_disabled);
    for (int i = 0; i < 5; ++i) effect_frame(e);
    EXPECT_FLOAT_EQ(e->time, time);
    EXPECT_EQ(live(e), particles);
    EXPECT_FLOAT_EQ(e->emitters[0]->live.next->position.y, first.y);
    ASSERT_EQ(console_execute("effects_off"), 0);
    effect_frame(e);
    // Just one frame further on. The five frozen frames are not made up for.
    EXPECT_FLOAT_EQ(e->time, time + 0.1f);
}

TEST_F(EffectObject, DropEffectReportsAFileThatCannotBeLoaded)
{
    console_capture console;
    // The command returns 0 although the file is missing; the failure shows only in the console
    // text and in the empty list.
    ASSERT_EQ(console_execute("drop_effect nosuch.zqe"), 0);
    EXPECT_NE(Console_text.find("Could not load effect file."), std::string::npos) << Console_text;
    EXPECT_EQ(effect_list_count(), 0);
}

TEST_F(EffectObject, ReattachMovesOnlyAnEffectOfTheOldHost)
{
    emitter_file f;
    effect_object* e = make(f, EFFECT_MODE_LOOP);
    // Made-up handles will do, because no frame runs here that would look the host up.
    e->head.host = 77;
    e->head.host_tag = 2;
    // The second argument must match the present host. 78 is not 77, so neither host nor tag
    // changes.
    effect_reattach(e->head.handle, 78, 90, 5);
    EXPECT_EQ(e->head.host, 77);
    // The old host matches, so the effect moves to 90, and a tag of -1 means that the present tag
    // is kept.
    effect_reattach(e->head.handle, 77, 90, -1);
    EXPECT_EQ(e->head.host, 90);
    EXPECT_EQ(e->head.host_tag, 2);
    effect_reattach(e->head.handle, 90, 91, 4);
    EXPECT_EQ(e->head.host_tag, 4);
}

// The ambient loop of a row with a resolved sound, on the sound system's loopback device.
struct EffectAmbient : sound_test::SoundTest {
    obj_scene scene;
    g_room* room = nullptr;
    float saved_frametime = Frametime;

    void SetUp() override
    {
        // The sound fixture is set up before the rest and torn down last.
        sound_test::SoundTest::SetUp();
        mem_heaps_init();
        particle_pool_init();
        vfx_pool_init();
        effect_system_reset();
        room = scene.box_room({0, 0, 0}, {10, 10, 10});
        Frametime = 0.1f;
    }
    void TearDown() override
    {
        Frametime = saved_frametime;
        sound_test::SoundTest::TearDown();
    }
};

TEST_F(EffectAmbient, AnAmbientEffectKeepsOneLoopAtItsPlaceSilencedWhileStoppedHiddenOrPaused)
{
    start();
    snd_level_begin();
    effect_tbl_load_text("#Start\n$Effect Name: \"Vent\" $VFX: \"vent.vfx\" +Ambient: \"hum.wav\" 4 1\n#End\n",
                         "effects.tbl");
    const int32_t row = effect_tbl_find("vent");
    ASSERT_EQ(row, 0);
    // Loading the table only records the sound's name. The row holds -1 until
    // effect_tbl_resolve_ambient is called, so that must come before the effect is played.
    EXPECT_EQ(effect_tbl_row(row)->ambient_sound, -1);
    ASSERT_GE(effect_tbl_resolve_ambient(row), 0);

    emitter_file f;
    const vector3 at{2, 3, 4};
    matrix3 identity;
    matrix_identity(&identity);
    effect_object* e = effect_create_from_vfx(pool_entry("vent.zqe", f, row), OBJ_HANDLE_NONE, room, &at, &identity,
                                              1.0f, true);
    ASSERT_NE(e, nullptr);
    // The row and the ambient flag are set by hand here, and the frame takes the loop's sound from
    // them.
    e->row = effect_tbl_row(row);
    e->flags |= EFFECT_AMBIENT;
    effect_frame(e);
    EXPECT_EQ(e->ambient_emitter, -1) << "not playing yet";
    effect_play(e, EFFECT_MODE_LOOP);
    effect_frame(e);
    const int32_t emitter = e->ambient_emitter;
    ASSERT_GE(emitter, 0);
    EXPECT_FLOAT_EQ(Snd_emitters[emitter].position.z, 4.0f);
    EXPECT_FLOAT_EQ(Snd_emitters[emitter].volume, 1.0f);

    // Runs a frame before reading, because the volume follows the effect's state only when
    // effect_frame is called. It also checks that the same emitter is reused, so silencing sets
    // the volume to 0 and does not stop and restart the loop.
    auto volume_after_frame = [&] {
        effect_frame(e);
        EXPECT_EQ(e->ambient_emitter, emitter) << "one loop for the effect's life";
        return Snd_emitters[emitter].volume;
    };
    gameplay_pause(1);
    EXPECT_FLOAT_EQ(volume_after_frame(), 0.0f);
    gameplay_unpause(true);
    EXPECT_FLOAT_EQ(volume_after_frame(), 1.0f);
    e->head.flags |= OF_HIDDEN;
    EXPECT_FLOAT_EQ(volume_after_frame(), 0.0f);
    e->head.flags &= ~OF_HIDDEN;
    EXPECT_FLOAT_EQ(volume_after_frame(), 1.0f);
    effect_stop(e, true);
    EXPECT_FLOAT_EQ(volume_after_frame(), 0.0f);
    effect_play(e, EFFECT_MODE_LOOP);
    EXPECT_FLOAT_EQ(volume_after_frame(), 1.0f);
    // No frame runs after this, so the destruction itself has to silence the loop.
    obj_destroy(&e->head);
    EXPECT_FLOAT_EQ(Snd_emitters[emitter].volume, 0.0f) << "a destroyed effect leaves no loop sounding";

    effect_tbl_clear_sounds();
    EXPECT_EQ(effect_tbl_row(row)->ambient_sound, -1);
    snd_level_end();
    // The effect table is not part of the fixture, so an empty one is loaded to leave no Vent row
    // behind for other tests.
    effect_tbl_load_text("#Start\n#End\n", "effects.tbl");
}

}  // namespace
