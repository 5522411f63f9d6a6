// The driver layer: the 48 samples, the sample cache, virtual voices, the device and the
// stream across a channel change.
#include "sound_test_support.h"
#include "tools/kit/mp3_writer.h"

using namespace sound_test;

namespace {

// Exercises the driver layer below the sound core: samples, cached sound data, virtual voices and
// the music stream. Loading puts data in the cache, playing ties it to one of the 48 samples, and
// snddrv_frame does the periodic work of trimming the cache and giving samples to voices or taking
// them away. Tests therefore run a frame before they look at a voice. render() lets samples reach
// their end, while advance() moves the clock that restart delays use.
class SoundDriver : public SoundTest {};

int32_t registered(const char* name) { return snd_find_or_add(name, 1); }

}  // namespace

TEST_F(SoundDriver, FortyEightSamplesThenReuseOnceOneIsDone)
{
    start();
    int32_t loop = registered("loop.wav");
    int32_t shot = registered("shot.wav");
    ASSERT_TRUE(snddrv_load_sample(loop));
    ASSERT_TRUE(snddrv_load_sample(shot));
    int32_t first = snddrv_play_sample(shot, 0, 1, 1882, false, false);
    ASSERT_EQ(first, 0);
    for (int i = 1; i < SNDDRV_SAMPLES; ++i)
        ASSERT_EQ(snddrv_play_sample(loop, 0, 1, 1882, false, true), i);
    EXPECT_EQ(snddrv_play_sample(loop, 0, 1, 1882, false, true), -1);
    // The count follows the samples in use by a sound: 47 loops run beside the one-shot in sample
    // 0.
    EXPECT_EQ(Snd_entries[loop].play_count, SNDDRV_SAMPLES - 1);
    render(150);   // the one-shot has played to its end
    EXPECT_EQ(snddrv_play_sample(loop, 0, 1, 1882, false, true), first);
    // Reusing the sample also took it off the count of the sound that had it before.
    EXPECT_EQ(Snd_entries[shot].play_count, 0);
    EXPECT_EQ(snddrv_play_sample(loop, 0, -0.5f, 1882, false, true), -1);   // negative volume
}

TEST_F(SoundDriver, RateFollowsThePitch)
{
    EXPECT_EQ(snddrv_rate_hz(4096), 48007);
    EXPECT_EQ(snddrv_rate_hz(kit_bank_pitch_for_rate(22050)), 22050);
    EXPECT_LT(snddrv_rate_hz(-100), 0);
}

TEST_F(SoundDriver, CacheTrimFreesLeastRecentlyPlayedButSparesPreloaded)
{
    // Five sounds of about 1 MB; the first one is preloaded.
    std::vector<uint8_t> big = tone_wav(24.0f);   // 22050 Hz x 2 bytes x 24 s
    for (int i = 0; i < 5; ++i)
        add_wav("big" + std::to_string(i) + ".wav", big, i == 0 ? KIT_BANK_PRELOAD : 0);
    start();
    int32_t sounds[5];
    for (int i = 0; i < 5; ++i)
        sounds[i] = registered(("big" + std::to_string(i) + ".wav").c_str());
    snd_preload_bank_sounds();
    EXPECT_TRUE(Snd_entries[sounds[0]].keep);
    // Playing them in turn sets the order of last use, with big1 the oldest. Ending a sample frees
    // the sample but keeps the data cached.
    for (int i = 1; i < 5; ++i) {
        ASSERT_EQ(snd_load_data(sounds[i]), 0);
        int32_t s = snddrv_play_sample(sounds[i], 0, 1, 1882, false, false);
        snddrv_sample_end(s);
    }
    // Loading alone may exceed the limit; the trimming waits for snddrv_frame.
    ASSERT_GT(Snddrv_cache_total, SNDDRV_CACHE_LIMIT);
    // big4 still plays; big1 is the least recently played.
    int32_t playing = snddrv_play_sample(sounds[4], 0, 1, 1882, false, true);
    ASSERT_GE(playing, 0);
    snddrv_frame();
    EXPECT_LE(Snddrv_cache_total, SNDDRV_CACHE_LIMIT);
    EXPECT_NE(Snd_entries[sounds[0]].data, nullptr);
    EXPECT_EQ(Snd_entries[sounds[1]].data, nullptr);
    EXPECT_NE(Snd_entries[sounds[4]].data, nullptr);
    // The freed sound loads again on its next start.
    EXPECT_EQ(snd_load_data(sounds[1]), 0);
    EXPECT_NE(Snd_entries[sounds[1]].data, nullptr);
}

TEST_F(SoundDriver, LoopingVoiceStopsBelowTheThresholdAndComesBack)
{
    start();
    int32_t hum = snd_add_stream_sound("hum.wav");
    int32_t voice = snddrv_voice_alloc(hum, 0, 0.5f, 1882, 200, 0, 0);
    ASSERT_EQ(voice, 0);
    // The voice is only reserved until a frame gives it a driver sample.
    snddrv_frame();
    int32_t sample = Snddrv_voices[voice].sample;
    ASSERT_GE(sample, 0);
    EXPECT_EQ(ail_sample_status(Snddrv_samples[sample].handle), AIL_SMP_PLAYING);
    // At 0.08 the voice is too quiet and loses its sample but stays allocated; 0.09 is enough for
    // a later frame to start it again.
    snd_voice_set(voice, 0, 0.08f);
    snddrv_frame();
    EXPECT_EQ(Snddrv_voices[voice].sample, -1);
    EXPECT_EQ(ail_sample_status(Snddrv_samples[sample].handle), AIL_SMP_DONE);
    snd_voice_set(voice, 0, 0.09f);
    snddrv_frame();
    EXPECT_GE(Snddrv_voices[voice].sample, 0);
    EXPECT_EQ(snddrv_voice_alloc(registered("shot.wav"), 0, 1, 1, 1, 0, 0), -1);   // not ambient
}

TEST_F(SoundDriver, OneShotVoiceWaitsForItsRestartAndDelay)
{
    start();
    int32_t chirp = snd_add_stream_sound("chirp.wav");
    int32_t voice = snddrv_voice_alloc(chirp, 0, 1, 1882, 100, 0, 500);
    snddrv_frame();
    ASSERT_GE(Snddrv_voices[voice].sample, 0);
    // Both steps are needed: rendering brings the 100 ms sample to its end, and advancing moves
    // the clock for the delay.
    render(150);
    advance(150);
    snddrv_frame();   // the sample finished: the voice lets it go and waits
    EXPECT_EQ(Snddrv_voices[voice].sample, -1);
    snddrv_frame();
    EXPECT_EQ(Snddrv_voices[voice].sample, -1);
    // A one-shot voice does not repeat by itself; this call asks for the restart. The 500 ms count
    // from the previous start, so the 150 already passed are included and 350 more are enough.
    snddrv_voice_set(voice, 1882, 100, 0, 500);
    snddrv_frame();
    EXPECT_EQ(Snddrv_voices[voice].sample, -1);   // 150 of 500 ms
    advance(350);
    snddrv_frame();
    EXPECT_GE(Snddrv_voices[voice].sample, 0);
    // One voice is already held, so this takes the rest and the next request must fail.
    for (int i = 0; i < SNDDRV_VOICES - 1; ++i)
        snddrv_voice_alloc(chirp, 0, 1, 1882, 100, 0, 500);
    EXPECT_EQ(snddrv_voice_alloc(chirp, 0, 1, 1882, 100, 0, 500), -1);
}

TEST_F(SoundDriver, ReleaseAndReacquireTheDevice)
{
    start();
    EXPECT_TRUE(snddrv_is_ready());
    snddrv_release_device();
    EXPECT_FALSE(snddrv_is_ready());
    snddrv_reacquire_device();
    EXPECT_TRUE(snddrv_is_ready());
}

TEST_F(SoundDriver, StopAllFreesEverythingButPreloadedData)
{
    // The record must be in the bank before start() writes it out.
    add_wav("keep.wav", tone_wav(0.1f), KIT_BANK_PRELOAD);
    start();
    int32_t keep = registered("keep.wav");
    int32_t shot = registered("shot.wav");
    snd_preload_bank_sounds();
    snd_start(shot, 0, 1, false);
    snddrv_stop_all();
    EXPECT_EQ(Snd_entries[shot].data, nullptr);
    EXPECT_NE(Snd_entries[keep].data, nullptr);
    // The total must equal the one preloaded sound exactly, which shows that the freed data was
    // subtracted.
    EXPECT_EQ(Snddrv_cache_total, Snd_entries[keep].size);
    for (const snddrv_sample_slot& s : Snddrv_samples)
        EXPECT_EQ(s.sound, -1);
}

TEST_F(SoundDriver, MonoRestartKeepsTheStreamPosition)
{
    kit_tone t;
    t.sample_rate = RATE;
    t.seconds = 2.0f;
    // Streams are opened by path, so the file has to exist on disk and not just in memory.
    add_disk_file("theme.mp3", kit_mp3_encode(kit_tone_samples(t), RATE, 1));
    start();
    snddrv_stream_open("theme");
    snddrv_stream_start(0.8f);
    render(500);
    int32_t position = snddrv_stream_position();
    ASSERT_GT(position, 0);
    int32_t channels_before = snddrv_channels();
    // The switch to one channel restarts the output, so the open stream must be brought back with
    // its name and position.
    snddrv_restart_channels(true);
    EXPECT_EQ(snddrv_channels(), 1);
    EXPECT_NE(channels_before, 1);
    ASSERT_TRUE(snddrv_stream_is_open());
    EXPECT_STREQ(snddrv_stream_name(), "theme");
    // Resumed at the frame the position names, give or take a decoder packet.
    EXPECT_NEAR(snddrv_stream_position(), position, 2000);
    auto [left, right] = render(100);
    // Checks that sound is really coming out again, which a restored position alone would not
    // prove.
    EXPECT_GT(left, 1000.0);
    snddrv_restart_channels(false);
}

using SoundDriverDeathTest = SoundDriver;

TEST_F(SoundDriverDeathTest, MissingStreamFileIsFatal)
{
    start();
    // The extension is added before the lookup, so the message names nowhere.mp3 although the
    // caller passed no extension.
    EXPECT_EXIT(snddrv_stream_open("nowhere"), testing::ExitedWithCode(1), "Unable to find music stream nowhere.mp3");
}
