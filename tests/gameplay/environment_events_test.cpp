// Sound, music, effect and environment events on a small kit-made level read in process, with the
// sound system on OpenAL's loopback device; the world after each signal, stepped at 1/60 s.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_input/sound_core.h"
#include "core/console.h"
#include "core/timer.h"
#include "effects/bolt.h"
#include "effects/glare.h"
#include "gameplay/event.h"
#include "gameplay/events/environment_events.h"
#include "gameplay/level_lifecycle.h"
#include "gameplay/trigger.h"
#include "objects/mover.h"
#include "objects/object_pool.h"
#include "tests/audio_input/sound_test_support.h"
#include "tests/gameplay/event_level.h"
#include "tests/world/level_test_support.h"
#include "tools/kit/level_compiler.h"
#include "world/level_file.h"
#include "world/level_scripting.h"

namespace {

// Compiles this level text in memory, loads it with the sound system running, then signals its
// events and reads the sounds, fog, drops, time scale, sky, bolts and glares they act on. The
// tests find an event by its position among the event lines, and the bolt and the glare by the
// uids 8600 and 8500 that the raw links carry. Time moves only through step_frames, or through a
// time handed straight to drip_generator_fall.
const char* const Environment_level = R"(level "Environment events"
texture w "w.tga" color 100 100 100
room hall -8 0 -8 8 4 8 walls=w floor=w ceiling=w
start 0 0.1 -6 heading 0
bolt arc 2 3.5 2 to 0 -2 0 width 0.1 points 8 every 0.2 0.4 life 0.1 0.2 color 200 200 255 255 off
event e_3d Play_Sound 1 1 1 str1 loop.wav float1 10 float2 2
event e_2d Play_Sound 1 1 1 str1 shot.wav float1 0 float2 0
event e_fog Fog_State 0 1 0
event e_drip Drip_Generator 0 3 0 str1 drop.tga float1 0.1 float2 1 float3 2
event e_abyss Drip_Generator 0 3 400 str1 drop.tga float1 0.1 float2 0.5 float3 0
event e_slow Slow_Mo 0 1 0 float1 2
event e_stop Slow_Mo 0 1 0 float1 0
event e_sky Skybox_State 0 1 0 str1 y float1 12
event e_song Music_Start 0 1 0 str1 theme.mp3. bool2 1
event e_bolt Bolt_State 0 1 0 links 8600 raw
glare lamp 3 3.5 7.8 heading 180 color 255 226 170 corona "glare_lamp.tga" 140 1 0.5 1.2 0
event e_glare Kill_Glare 0 1 0 links 8500 raw
)";

// Indices for ev, in the order of the event lines above; the bolt and glare lines between them do
// not count. An event added, removed or moved in the text needs the same change here and in the
// count checked by SetUp.
enum { E_3D, E_2D, E_FOG, E_DRIP, E_ABYSS, E_SLOW, E_STOP, E_SKY, E_SONG, E_BOLT, E_GLARE };

struct EnvironmentEvents : sound_test::SoundTest {
    void SetUp() override {
        SoundTest::SetUp();
        start();
        const vector3 ear = {0, 1, 0};
        const matrix3 facing = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        snd_set_listeners(&ear, &facing, 1);
        // The level's glares as the glare module reads them: a type of their own, named by uid.
        glare_tbl_load_text("#Glares\n$Name: \"Lamp\"\n$Light Color: {1, 2, 3}\n#End\n");
        glare_level_reset();
        // These calls must be in place before the level is loaded, because the load makes its
        // glares through them.
        Level_scripting_calls.glare_type_alloc = glare_type_alloc;
        Level_scripting_calls.glare_create = [](const vector3* p, const vector3* f, int32_t type, int32_t uid, bool sky,
                                                const bool flags[3]) {
            // Stamps the level's uid on the type before the glare is made, so that link 8500 of
            // the glare event can name it. The range check keeps an index outside the table from
            // being written.
            if (type >= 0 && type < Glare_type_count) Glare_types[type].level_uid = uid;
            glare_create(p, f, type, uid, sky, flags[0], flags[1], flags[2]);
        };
        event_level_load(Environment_level, "environment.zql");
        // An ASSERT that fails inside event_level_load returns only from that function, so the
        // failure has to be tested here to stop SetUp too.
        if (HasFatalFailure()) return;
        ASSERT_EQ(event_count(), 11);
    }
    // Puts back the global state the tests change. The time scale is reset here as well, so a test
    // that stops early with time slowed does not pass that on to the next one.
    void TearDown() override {
        Level_scripting_calls = saved;
        bolts_level_unload();
        glare_level_reset();
        frametime_set_scale(1.0f);
        obj_destroy_all();
        level_unload_for_test();
        event_clear_all();
        SoundTest::TearDown();
    }
    // The cast is unchecked: T must be the type of the event that the level text has at index i.
    template <typename T = event_base>
    static T* ev(int32_t i) { return static_cast<T*>(event_from_index(i)); }
    static void on(event_base* e) { event_activate(e, -1, -1, -1, 1); }
    static void off(event_base* e) { event_activate(e, -1, -1, -1, 0); }
    // Advances time by 16 ms before each event step, so n steps make 16n ms; 125 steps are 2 s.
    static void step_frames(int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            sound_test::advance(16);
            event_process_all();
        }
    }
    // The low eight bits of an instance number pick its slot, so 0x0105 would be slot 5. A
    // negative number must be ruled out first, as the tests do, since -1 would read slot 255.
    static const sound_instance& played(int32_t instance) { return Snd_instances[instance & 0xFF]; }
    // Copied when the fixture is constructed, before SetUp replaces the glare calls, so TearDown
    // can restore the table as it was.
    level_scripting_calls saved = Level_scripting_calls;
};

TEST_F(EnvironmentEvents, PlaySoundIsPositionalOrPlainAndKeepsItsDuration) {
    auto* placed = ev<play_sound_event>(E_3D);
    auto* plain = ev<play_sound_event>(E_2D);
    ASSERT_GE(placed->sound, 0) << "registered at creation";
    on(placed);
    on(plain);
    ASSERT_GE(placed->instance, 0);
    ASSERT_GE(plain->instance, 0);
    EXPECT_TRUE(played(placed->instance).positioned);
    EXPECT_FALSE(played(plain->instance).positioned);
    placed->position = {3, 1, 1};
    step_frames(1);
    EXPECT_FLOAT_EQ(played(placed->instance).position.x, 3.0f) << "the sound follows its event";

    // With the step above this makes 119 steps, or 1904 ms, just short of the 2 s duration. The 8
    // steps that follow bring it to 2032 ms.
    step_frames(118);  // 1.9 s: the loop still plays
    EXPECT_TRUE(placed->playing);
    EXPECT_TRUE(snd_is_playing(placed->instance));
    // Kept because the event sets its own instance to -1 when it ends, and the old number is still
    // needed to ask whether the sound stopped.
    const int32_t loop = placed->instance;
    step_frames(8);    // past 2 s
    EXPECT_FALSE(placed->playing);
    EXPECT_EQ(placed->instance, -1);
    EXPECT_FALSE(snd_is_playing(loop));
    EXPECT_TRUE(plain->playing) << "no duration: it stays playing after its sound ends, until turned off";
    off(plain);
    EXPECT_FALSE(plain->playing);
}

TEST_F(EnvironmentEvents, FogStateRemembersTheLevelsDistanceOnce) {
    Level_state.fog_far = 50.0f;
    Level_state.fog_far_default = 80.0f;
    event_base* fog = ev(E_FOG);
    off(fog);
    EXPECT_EQ(Level_state.fog_far, -1.0f);
    // The distance is already -1 here. Saving it again would replace the remembered 50 with -1,
    // and the on signal below would have nothing to restore.
    off(fog);
    EXPECT_EQ(Level_state.fog_far_default, 50.0f) << "a second off keeps what the first remembered";
    on(fog);
    EXPECT_EQ(Level_state.fog_far, 50.0f);
}

TEST_F(EnvironmentEvents, DripsFallThreeAtMostAndSplashOnTheFloor) {
    auto* drip = ev<drip_generator_event>(E_DRIP);
    auto* abyss = ev<drip_generator_event>(E_ABYSS);
    // This generator sits at z 400, far beyond the hall that ends at z 8, while the other hangs 3
    // above the hall's floor at 0.
    EXPECT_NEAR(drip->floor_height, 0.0f, 1e-3f);
    EXPECT_EQ(abyss->floor_height, DRIP_NO_FLOOR) << "nothing below it";
    EXPECT_EQ(drip->drop_mesh, nullptr);

    // A drop falls 9.8 t^2 from the event.
    drip->drop_count = 1;
    // Started at 1000 ms and evaluated at 2000 ms, the drop has fallen for 1 s, from 3 to -6.8,
    // which is under the floor.
    drip->drop_start_ms[0] = 1000;
    drip_generator_fall(drip, 2000);
    EXPECT_NEAR(drip->drop_heights[0], 3.0f - 9.8f, 1e-4f);
    step_frames(1);
    EXPECT_EQ(drip->drop_count, 0) << "below the floor it splashes";

    // Mean 1, spread 2: each wait lies in 0..3 s. The floor is put above the drops so each
    // splashes in the step it starts; the waits are the gaps between those steps.
    drip->floor_height = 10.0f;
    on(drip);
    std::vector<int32_t> starts;
    int32_t now = 0;
    // 3600 steps are 57.6 s. Even if each wait were the longest, 3 s, about 18 drops would start,
    // so the ten asked for below do not depend on the random numbers.
    for (int32_t i = 0; i < 60 * 60; ++i) {
        step_frames(1);
        now += 16;
        EXPECT_EQ(drip->drop_count, 0);
        if (!timestamp_valid(drip->drop_timer)) starts.push_back(now);  // a drop took the timer
    }
    ASSERT_GE(starts.size(), 10u);
    for (size_t i = 1; i < starts.size(); ++i) {
        // A wait is seen to begin and end only on a step, hence two steps of slack above 3000 ms.
        // The least gap is one step, since a step records at most one start.
        EXPECT_LE(starts[i] - starts[i - 1], 3000 + 2 * 16) << i;
        EXPECT_GE(starts[i] - starts[i - 1], 16) << i;
    }
    off(drip);
    const size_t made = starts.size();
    step_frames(300);
    EXPECT_EQ(starts.size(), made);
    EXPECT_EQ(drip->drop_count, 0);

    // Over the abyss the drops never splash, and no more than three fall.
    on(abyss);
    for (int32_t i = 0; i < 60 * 10; ++i) {
        step_frames(1);
        // Evaluating the fall 100 s ahead puts the drops some 98000 units down, far enough for the
        // last check to compare them with the no-floor mark.
        drip_generator_fall(abyss, timer_get(1000) + 100000);  // long fallen
        ASSERT_LE(abyss->drop_count, DRIP_MAX_DROPS);
    }
    EXPECT_EQ(abyss->drop_count, DRIP_MAX_DROPS);
    EXPECT_LT(abyss->drop_heights[0], DRIP_NO_FLOOR) << "fallen past the bottom, unsplashed";
}

TEST_F(EnvironmentEvents, SlowMotionSkyMusicBoltsAndGlares) {
    on(ev(E_SLOW));
    EXPECT_FLOAT_EQ(frametime_get_scale(), 2.0f) << "the frame time is halved";
    on(ev(E_STOP));
    EXPECT_FLOAT_EQ(frametime_get_scale(), 2.0f) << "a factor of 0 is ignored";
    off(ev(E_SLOW));
    EXPECT_FLOAT_EQ(frametime_get_scale(), 1.0f);

    on(ev(E_SKY));
    EXPECT_EQ(Level_sky_rotation.axis, 'y');
    EXPECT_FLOAT_EQ(Level_sky_rotation.rate, 12.0f);

    auto* song = ev<music_start_event>(E_SONG);
    EXPECT_STREQ(song->song, "theme") << "without its extension and the dot after it";
    EXPECT_EQ(song->effects_volume, 1);

    event_base* bolt_state = ev(E_BOLT);
    // The raw link is neither an object nor an event, so it stays a plain uid, which the test
    // follows from the level's emitter to the bolt made for it.
    ASSERT_EQ(bolt_state->links[0].kind, EVENT_LINK_OTHER_UID);
    level_bolt_emitter* emitter = level_find_bolt_by_uid(8600);
    ASSERT_NE(emitter, nullptr);
    bolt* b = bolt_of_emitter(emitter);
    ASSERT_NE(b, nullptr);
    on(bolt_state);
    EXPECT_TRUE(b->enabled);
    EXPECT_TRUE(b->constructed);
    // Set by hand so that the reset to 0 on the off signal can be seen.
    b->arcs[0].life = 0.5f;
    off(bolt_state);
    EXPECT_FALSE(b->enabled);
    EXPECT_EQ(b->arcs[0].life, 0.0f) << "its arcs reset";

    glare* lamp = glare_type_get(8500);
    ASSERT_NE(lamp, nullptr);
    // The glare must be lit beforehand, or the check after the signal would prove nothing. Here an
    // on signal is what puts the glare out.
    ASSERT_TRUE(lamp->flags & GLARE_ON);
    on(ev(E_GLARE));
    EXPECT_FALSE(lamp->flags & GLARE_ON) << "the glare of the type its link names";
}

}  // namespace
