// The game sound API: distances, attenuation and pan, handles and instances, volume groups,
// emitters and listeners; and the output it gives on the loopback device.
#include "sound_test_support.h"

using namespace sound_test;

namespace {

// Checks the game sound API from its distance formula up to the levels rendered on the loopback
// device. Registering a file gives a sound handle, and playing that gives an instance handle whose
// low byte is the slot in Snd_instances and whose upper bits are a sequence number. Tests call
// start themselves, so one of them can add to the bank first, and those that need a listener place
// it afterwards. Several read the instance, emitter and driver tables directly, to see which slot
// or sample a handle really reaches.
class SoundApi : public SoundTest {
protected:
    void listen_at_origin()
    {
        vector3 at{0, 0, 0};
        matrix3 facing{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        snd_set_listeners(&at, &facing, 1);
    }
};

}  // namespace

TEST(SoundApiMaths, MaxDistanceForItsMinAndRolloff)
{
    // The result is the distance at which the level has fallen to one fiftieth: 2 * (1 + 49 / 1) =
    // 100. A rolloff of 0 gives 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(snd_max_distance_for(2, 1, 1), 100.0f);
    EXPECT_FLOAT_EQ(snd_max_distance_for(2, 0, 1), 0.0f);
    EXPECT_FLOAT_EQ(snd_max_distance_for(4, 0.5f, 1), 4.0f * (1 + 49 / 0.5f));
}

TEST_F(SoundApi, AttenuationFollowsDistance)
{
    start();
    listen_at_origin();
    int32_t h = snd_register("shot.wav", 2.0f, 1.0f, 1.0f, false, 1);
    ASSERT_GE(h, 0);
    // With a min distance of 2 the level stays at 0.9 up to 2, then falls as 2 / distance: at 6 it
    // is 0.9 * 2 / 6 = 0.3. At 100 it is still 0.9 / 50, and just beyond that it is cut to
    // silence.
    struct {
        float x;
        float volume;
    } cases[] = {{1.0f, 0.9f}, {2.0f, 0.9f}, {6.0f, 0.3f}, {100.0f, 0.9f / 50}, {100.01f, 0.0f}};
    for (const auto& c : cases) {
        float pan = 0, volume = 0;
        vector3 at{c.x, 0, 0};
        snd_calc_3d(h, &at, &pan, &volume, 0.9f);
        EXPECT_NEAR(volume, c.volume, 1e-5f) << c.x;
    }
}

TEST_F(SoundApi, PanFollowsTheNearestListenersRightAxisAndMonoCentres)
{
    start();
    int32_t h = snd_register("shot.wav", 1.0f, 1.0f, 1.0f, false, 1);
    vector3 at[2] = {{0, 0, 0}, {100, 0, 0}};
    // The first row of each matrix is the right axis. The second listener's points to -x, so a
    // sound at 97, which is -3 from it, lies on its right.
    matrix3 facing[2] = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    snd_set_listeners(at, facing, 2);
    float pan = 0, volume = 0;
    vector3 right_of_first{3, 0, 0};
    snd_calc_3d(h, &right_of_first, &pan, &volume, 1);
    EXPECT_FLOAT_EQ(pan, 1.0f);
    vector3 near_second{97, 0, 0};   // on the second listener's right
    snd_calc_3d(h, &near_second, &pan, &volume, 1);
    EXPECT_FLOAT_EQ(pan, 1.0f);
    vector3 left_of_first{-3, 0, 0};
    snd_calc_3d(h, &left_of_first, &pan, &volume, 1);
    EXPECT_FLOAT_EQ(pan, -1.0f);
    // A sound at the listener's own position has no direction, so it is centred at full volume.
    vector3 on_top{0, 0, 0};
    snd_calc_3d(h, &on_top, &pan, &volume, 1);
    EXPECT_FLOAT_EQ(pan, 0.0f);
    EXPECT_FLOAT_EQ(volume, 1.0f);
    snd_set_mono(true);
    snd_calc_3d(h, &right_of_first, &pan, &volume, 1);
    EXPECT_FLOAT_EQ(pan, 0.0f);
    snd_set_mono(false);
}

TEST_F(SoundApi, ListenersAreClampedAndNonFiniteOnesIgnored)
{
    start();
    int32_t h = snd_register("shot.wav", 1.0f, 1.0f, 1.0f, false, 1);
    vector3 at[6] = {{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    matrix3 facing[6];
    for (matrix3& m : facing)
        m = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    snd_set_listeners(at, facing, 6);
    EXPECT_EQ(snd_listener_count(), SND_MAX_LISTENERS);
    float pan = 0, volume = 0;
    vector3 origin{0, 0, 0};
    snd_calc_3d(h, &origin, &pan, &volume, 1);
    // The last two listeners sit on the sound itself and would have given 1.0. The nearest one
    // kept is 10 away.
    EXPECT_NEAR(volume, 1.0f / 10.0f, 1e-5f);   // listeners 5 and 6 were dropped
    at[0] = {NAN, 0, 0};
    snd_set_listeners(at, facing, 1);
    snd_calc_3d(h, &origin, &pan, &volume, 1);
    EXPECT_TRUE(std::isfinite(volume));
    EXPECT_TRUE(std::isfinite(pan));
    // A min distance of 0 never divides by zero.
    int32_t point = snd_register("shot.wav", 0.0f, 1.0f, 1.0f, false, 1);
    snd_calc_3d(point, &at[1], &pan, &volume, 1);
    EXPECT_TRUE(std::isfinite(volume));
}

TEST_F(SoundApi, RegistrationSharesOnlyMatchingRecords)
{
    start();
    int32_t a = snd_register("shot.wav", 2.0f, 1.0f, 1.0f, true, 1);
    // A different third argument still shares the record, while a different min distance or fifth
    // argument makes a new one.
    EXPECT_EQ(snd_register("shot.wav", 2.0f, 0.5f, 1.0f, true, 1), a);
    EXPECT_NE(snd_register("shot.wav", 3.0f, 1.0f, 1.0f, true, 1), a);
    EXPECT_NE(snd_register("shot.wav", 2.0f, 1.0f, 1.0f, false, 1), a);
    EXPECT_EQ(snd_register("", 1, 1, 1, false, 1), -1);
    EXPECT_EQ(snd_register(nullptr, 1, 1, 1, false, 1), -1);
    EXPECT_EQ(snd_register("nothing.wav", 1, 1, 1, false, 1), -1);
    EXPECT_FLOAT_EQ(snd_length(a), 0.1f);
    EXPECT_FLOAT_EQ(snd_length(-1), -1.0f);
    EXPECT_FLOAT_EQ(snd_max_distance(a), 100.0f);
    EXPECT_EQ(snd_register_stream("shot.wav", 1, 1), -1);   // not ambient
    EXPECT_GE(snd_register_stream("hum.wav", 1, 1), 0);
}

TEST_F(SoundApi, InstanceWhoseSampleEndedEarlyNeverReachesTheSoundThatReusedIt)
{
    // The bank says 5 s, the data lasts 50 ms (as with a raised pitch): the instance is live
    // for 5 s while its driver sample is done and goes to the next sound.
    kit_bank_sound longer = kit_bank_sound_for_wav("short.wav", tone_wav(0.05f), 0);
    longer.length_ms = 5000;
    add_file("short.wav", tone_wav(0.05f));
    bank.push_back(longer);
    start();
    int32_t early = snd_register("short.wav", 1, 1, 1, false, 1);
    int32_t later = snd_register("loop.wav", 1, 1, 1, false, 1);
    int32_t first = snd_play(early, 0, 0, 1);
    ASSERT_GE(first, 0);
    // 200 ms outlasts the 50 ms of data, so the driver sample is finished and can be reused while
    // the instance still counts as playing.
    render(200);
    snd_frame(0);
    int32_t second = snd_play(later, 0, 0, 1);
    ASSERT_GE(second, 0);
    int32_t sample = Snd_instances[second & 0xFF].sample;
    ASSERT_EQ(sample, 0);   // the sample the first one played
    EXPECT_TRUE(snd_is_playing(first));
    // Both calls are valid for the first instance, but neither may touch sample 0, which now
    // belongs to the second sound.
    snd_set_pan_volume(first, 0.0f, 0.0f);
    snd_stop(first);
    EXPECT_EQ(ail_sample_status(Snddrv_samples[sample].handle), AIL_SMP_PLAYING);
    EXPECT_TRUE(snd_is_playing(second));
    EXPECT_GT(render(50).first, 100.0);
}

TEST_F(SoundApi, HandlesStayLiveWhenTheSequenceReachesTheTopBit)
{
    start();
    int32_t h = snd_register("loop.wav", 1, 1, 1, false, 1);
    // The next sequence is 0x800000, which shifted left by 8 gives 0x80000000, a negative handle.
    // Only -1 means failure, so callers must not test for handles below zero.
    Snd_instances[0].sequence = 0x7FFFFF;
    int32_t instance = snd_play(h, 0, 0, 1);
    ASSERT_EQ(instance & 0xFF, 0);
    EXPECT_LT(instance, -1);
    EXPECT_TRUE(snd_is_playing(instance));
    snd_stop(instance);
    EXPECT_FALSE(Snd_instances[0].busy);
}

TEST_F(SoundApi, StaleInstanceHandlesAreIgnored)
{
    start();
    int32_t h = snd_register("shot.wav", 1, 1, 1, false, 1);
    int32_t first = snd_play(h, 0, 0, 1);
    ASSERT_GE(first, 0);
    EXPECT_TRUE(snd_is_playing(first));
    snd_stop(first);
    EXPECT_FALSE(snd_is_playing(first));
    int32_t second = snd_play(h, 0, 0, 1);
    // The slot is reused, so only the sequence in the upper bits tells the two handles apart.
    ASSERT_EQ(second & 0xFF, first & 0xFF);   // the same slot again
    EXPECT_NE(second, first);
    snd_stop(first);                           // stale: does nothing
    EXPECT_TRUE(snd_is_playing(second));
    snd_set_pan_volume(first, 0, 0);
    EXPECT_FLOAT_EQ(Snd_instances[second & 0xFF].volume, 1.0f);
    // The low bytes are 255, 255 and 200, so the slot number taken from a bad handle has to be
    // checked as well as its sequence.
    for (int32_t bad : {-1, 0x7FFFFFFF, 200})
        EXPECT_FALSE(snd_is_playing(bad));
    EXPECT_EQ(snd_play(h, 4, 0, 1), -1);
    EXPECT_EQ(snd_play(-1, 0, 0, 1), -1);
    // The position is borrowed from a slot just to have a valid vector; the missing listener is
    // what makes the call fail.
    EXPECT_EQ(snd_play_3d(h, &Snd_instances[0].position, 1, 0, 0), -1);   // no listeners yet
}

TEST_F(SoundApi, GroupVolumesScaleAndBit19FollowsGroupTwo)
{
    start();
    int32_t radio = snd_register("radio.wav", 1, 1, 1, false, 1);
    EXPECT_TRUE(snd_uses_group2(radio));
    int32_t i = snd_play(radio, 0, 0, 1);
    ASSERT_GE(i, 0);
    // The sound was played with 0 as the second argument, yet it lands in group 2: the sound's own
    // flag decides.
    EXPECT_EQ(Snd_instances[i & 0xFF].group, 2);
    int32_t shot = snd_register("shot.wav", 1, 0.5f, 1, false, 1);
    EXPECT_FALSE(snd_uses_group2(shot));
    EXPECT_FLOAT_EQ(snd_get_group_volume(1), 0.5f);
    snd_set_group_volume(1, 0.25f);
    EXPECT_FLOAT_EQ(snd_get_group_volume(1), 0.25f);
    snd_set_group_volume(7, 1.0f);   // ignored
}

TEST_F(SoundApi, EmitterAtVolumeZeroKeepsItsSlotUntilTheLevelEnds)
{
    start();
    listen_at_origin();
    snd_level_begin();
    int32_t hum = snd_register_stream("hum.wav", 5, 1);
    vector3 at{1, 0, 0};
    int32_t e = snd_emitter_start(hum, &at, 1.0f);
    ASSERT_GE(e, 0);
    snd_update_emitter(e);
    snd_frame(0);
    EXPECT_TRUE(Snd_emitters[e].audible);
    // An emitter and its driver voice share the same index.
    EXPECT_GE(Snddrv_voices[e].sample, 0);
    snd_emitter_set_volume(e, 0.0f);
    snd_frame(0);
    EXPECT_FALSE(Snd_emitters[e].audible);
    // Silence gives the driver sample back for other sounds, while the emitter stays reserved.
    EXPECT_EQ(Snddrv_voices[e].sample, -1);
    EXPECT_TRUE(Snd_emitters[e].busy);
    snd_level_end();
    EXPECT_FALSE(Snd_emitters[e].busy);
    EXPECT_EQ(snd_emitter_start(snd_register("shot.wav", 1, 1, 1, false, 1), &at, 1), -1);   // not ambient
}

TEST_F(SoundApi, LevelEndFreesHandlesOfSoundsRegisteredInTheLevel)
{
    start();
    int32_t early = snd_register("shot.wav", 1, 1, 1, false, 1);
    snd_level_begin();
    int32_t during = snd_register("loop.wav", 1, 1, 1, false, 1);
    EXPECT_GE(snd_play(during, 0, 0, 1), 0);
    snd_level_end();
    // The handle is dead although its sound was still playing when the level ended. The one
    // registered before snd_level_begin survives.
    EXPECT_FLOAT_EQ(snd_length(during), -1.0f);
    EXPECT_FLOAT_EQ(snd_length(early), 0.1f);
    EXPECT_EQ(snd_play(during, 0, 0, 1), -1);
}

TEST_F(SoundApi, SoundOffRefusesPlaybackButKeepsRegistering)
{
    start();
    Snd_sound_off = true;
    EXPECT_TRUE(snd_is_off());
    int32_t h = snd_register("shot.wav", 1, 1, 1, false, 1);
    EXPECT_GE(h, 0);
    EXPECT_EQ(snd_play(h, 0, 0, 1), -1);
    // With sound off the length is reported as 1 second, not the 0.1 seconds of the file.
    EXPECT_FLOAT_EQ(snd_length(h), 1.0f);
    Snd_sound_off = false;
    // The handle registered while sound was off plays without being registered again.
    EXPECT_GE(snd_play(h, 0, 0, 1), 0);
}

TEST_F(SoundApi, PlayedPanAndVolumeReachTheOutput)
{
    start();
    int32_t h = snd_register("loop.wav", 1, 1, 1, false, 1);
    // Full group volume, so that only pan and instance volume shape the measured levels.
    snd_set_group_volume(0, 1.0f);
    int32_t i = snd_play(h, 0, 1.0f, 1.0f);
    ASSERT_GE(i, 0);
    // This first block is thrown away so that the measured one holds only the settled level.
    render(50);
    auto [left, right] = render(50);
    EXPECT_GT(right, 3000.0);
    EXPECT_LT(left, right * 0.02);
    // Despite its name this takes volume before pan, the reverse of snd_play. Half volume, fully
    // left, should give half the level the right side had.
    snd_set_pan_volume(i, 0.5f, -1.0f);
    render(50);
    auto [left2, right2] = render(50);
    EXPECT_NEAR(left2 / right, 0.5, 0.05);
    EXPECT_LT(right2, left2 * 0.02);
}
