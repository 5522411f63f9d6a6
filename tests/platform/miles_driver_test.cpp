// The digital driver through OpenAL's loopback device: .wav parsing, pan, gain, loops,
// status, sample memory and the MP3 stream with its end callback.
#include "platform/miles/miles.h"
#include "platform/miles/wav_reader.h"
#include "tools/kit/mp3_writer.h"
#include "tools/kit/wav_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Checks the sound driver by what it renders and reports. Tests on a loopback driver pull the
// output themselves, so sound time moves only when frames are rendered, and level, balance and
// pitch are measured from the returned samples. Two tests open a real output device instead and
// are skipped when there is none. Samples play from a memory block that must stay allocated while
// in use, whereas streams are opened from temporary MP3 files that each test removes at the end.
constexpr int32_t RATE = 44100;

// Root mean square level of each channel, in 16-bit sample units.
struct channel_rms {
    double left;
    double right;
};

// Renders and measures the next stretch of output. Each call moves playback on, so tests also call
// it just to let time pass and drop the result. The frame count must be above zero, since the sums
// are divided by it.
channel_rms render_rms(ail_driver d, int32_t frames)
{
    // Two interleaved channels, left first, so n frames take 2n values.
    std::vector<int16_t> out(size_t(frames) * 2);
    ail_loopback_render(d, out.data(), frames);
    double l = 0, r = 0;
    for (int32_t i = 0; i < frames; ++i) {
        l += double(out[2 * i]) * out[2 * i];
        r += double(out[2 * i + 1]) * out[2 * i + 1];
    }
    return {std::sqrt(l / frames), std::sqrt(r / frames)};
}

// The copy comes from the driver's own allocator, because ail_mem_free_lock is what cuts samples
// off from a block. The caller frees it.
void* locked_copy(const std::vector<uint8_t>& image)
{
    void* block = ail_mem_alloc_lock(uint32_t(image.size()));
    std::memcpy(block, image.data(), image.size());
    return block;
}

// Gives each test a loopback driver, one sample handle and a half-second tone in locked memory.
// TearDown frees the block while the driver is still open; block may be null by then, as the test
// that frees it early leaves it so.
class MilesLoopback : public testing::Test {
protected:
    void SetUp() override
    {
        driver = ail_open_loopback_driver(RATE);
        ASSERT_NE(driver, nullptr);
        sample = ail_allocate_sample_handle(driver);
        ASSERT_NE(sample, nullptr);
        kit_tone tone;
        tone.sample_rate = RATE;
        tone.seconds = 0.5f;
        // Without a fade the level is even from the first frame to the last, so measurements do
        // not depend on where they fall.
        tone.fade_seconds = 0.0f;
        image = kit_wav_tone(tone);
        block = locked_copy(image);
    }
    void TearDown() override
    {
        ail_mem_free_lock(block);
        ail_close_digital_driver(driver);
    }
    // Loads the tone anew and starts it, so it can be called again after the sample has ended. A
    // loop count of 0 means repeat without end. About 1024 frames are already gone when it
    // returns.
    void play(float volume, float pan, bool loop = false)
    {
        ASSERT_EQ(ail_set_sample_file(sample, block, int32_t(image.size())), 1);
        ail_set_sample_volume_pan(sample, volume, pan);
        if (loop)
            ail_set_sample_loop_count(sample, 0);
        ail_start_sample(sample);
        render_rms(driver, 1024);   // let the gain and pan ramps settle
    }
    ail_driver driver = nullptr;
    ail_sample sample = nullptr;
    std::vector<uint8_t> image;
    void* block = nullptr;
};

}  // namespace

TEST(WavReader, AcceptsPcmAndRefusesDamagedImages)
{
    kit_tone tone;
    tone.seconds = 0.01f;
    std::vector<uint8_t> good = kit_wav_tone(tone);
    wav_view v{};
    ASSERT_TRUE(wav_parse(good.data(), good.size(), &v));
    EXPECT_EQ(v.channels, 1);
    EXPECT_EQ(v.bits, 16);
    EXPECT_EQ(v.sample_rate, 22050);
    // The writer puts a plain 44-byte header before the data, and the byte offsets patched below
    // count on that.
    EXPECT_EQ(v.sample_bytes, good.size() - 44);

    // Returns a copy of the good image with some bytes overwritten. The patch must lie inside the
    // image, as nothing here checks it.
    auto with = [&](size_t at, std::vector<uint8_t> bytes) {
        std::vector<uint8_t> img = good;
        std::memcpy(img.data() + at, bytes.data(), bytes.size());
        return img;
    };
    // Each case breaks one thing and leaves the rest valid, so a refusal can be put down to that
    // one check. The data length 0x7FFFFFFF is large enough to expose a bounds sum that overflows
    // 32 bits, and the cut case loses just one 16-bit sample.
    struct bad_case {
        const char* what;
        std::vector<uint8_t> image;
    } cases[] = {
        {"too short for a header", std::vector<uint8_t>(good.begin(), good.begin() + 11)},
        {"not RIFF", with(0, {'R', 'I', 'F', 'X'})},
        {"RIFF length past the block", with(4, {0xFF, 0xFF, 0, 0})},
        {"data chunk past the block", with(40, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"fmt chunk too short", with(16, {8, 0, 0, 0})},
        {"compressed format", with(20, {2, 0})},
        {"three channels", with(22, {3, 0})},
        {"24-bit samples", with(34, {24, 0})},
        {"block align wrong", with(32, {7, 0})},
        {"cut inside the data", std::vector<uint8_t>(good.begin(), good.end() - 2)},
        {"data before fmt", with(12, {'d', 'a', 't', 'a'})},
    };
    for (const bad_case& c : cases)
        EXPECT_FALSE(wav_parse(c.image.data(), c.image.size(), &v)) << c.what;
}

TEST_F(MilesLoopback, PanPutsTheEnergyInOneChannel)
{
    play(1.0f, 1.0f);
    channel_rms right = render_rms(driver, 2048);
    EXPECT_GT(right.right, 5000.0);
    // Pan 1 is fully right and pan 0 fully left; the other channel may keep at most 2 percent.
    EXPECT_LT(right.left, right.right * 0.02);

    ail_set_sample_volume_pan(sample, 1.0f, 0.0f);
    // The change of pan is ramped, so the first frames after it still hold a mix of both sides and
    // are thrown away.
    render_rms(driver, 1024);
    channel_rms left = render_rms(driver, 2048);
    EXPECT_GT(left.left, 5000.0);
    EXPECT_LT(left.right, left.left * 0.02);
}

TEST_F(MilesLoopback, GainScalesLinearly)
{
    play(1.0f, 0.5f);
    channel_rms full = render_rms(driver, 2048);
    ail_set_sample_volume_pan(sample, 0.25f, 0.5f);
    render_rms(driver, 1024);
    channel_rms quarter = render_rms(driver, 2048);
    // Comparing with the full level cancels the tone's own loudness and the share that centre pan
    // gives each side, leaving only the gain.
    EXPECT_NEAR(quarter.left / full.left, 0.25, 0.02);
    EXPECT_NEAR(quarter.right / full.right, 0.25, 0.02);

    ail_set_sample_volume_pan(sample, NAN, NAN);   // non-finite is silence
    render_rms(driver, 2048);
    EXPECT_LT(render_rms(driver, 1024).left, full.left * 0.001);
}

TEST_F(MilesLoopback, OneShotEndsAndLoopKeepsPlaying)
{
    play(1.0f, 0.5f);
    EXPECT_EQ(ail_sample_status(sample), AIL_SMP_PLAYING);
    // 44100 * 6 / 10 is 26460 frames, or 0.6 s, against 22050 frames of sound.
    render_rms(driver, RATE * 6 / 10);   // past its 0.5 s
    EXPECT_EQ(ail_sample_status(sample), AIL_SMP_DONE);

    play(1.0f, 0.5f, true);
    // A full second is twice the length of the tone, so it must have wrapped round to be still
    // playing.
    render_rms(driver, RATE);
    EXPECT_EQ(ail_sample_status(sample), AIL_SMP_PLAYING);
    EXPECT_GT(render_rms(driver, 2048).left, 1000.0);

    // A stopped sample keeps its place and can be resumed, while an ended one counts as done.
    ail_stop_sample(sample);
    EXPECT_EQ(ail_sample_status(sample), AIL_SMP_STOPPED);
    ail_resume_sample(sample);
    EXPECT_EQ(ail_sample_status(sample), AIL_SMP_PLAYING);
    ail_end_sample(sample);
    EXPECT_EQ(ail_sample_status(sample), AIL_SMP_DONE);
}

TEST_F(MilesLoopback, BadImageOrRateNeverStarts)
{
    std::vector<uint8_t> junk(64, 0x41);
    EXPECT_EQ(ail_set_sample_file(sample, junk.data(), int32_t(junk.size())), 0);
    // Starting after a refused image must do nothing; the handle stays done rather than playing
    // something stale.
    ail_start_sample(sample);
    EXPECT_EQ(ail_sample_status(sample), AIL_SMP_DONE);

    ASSERT_EQ(ail_set_sample_file(sample, block, int32_t(image.size())), 1);
    // The image is good this time, so the zero rate alone has to keep the sample from starting.
    ail_set_sample_playback_rate(sample, 0);
    ail_start_sample(sample);
    EXPECT_EQ(ail_sample_status(sample), AIL_SMP_DONE);
}

TEST_F(MilesLoopback, FreeingMemoryDetachesItFromPlayingSamples)
{
    play(1.0f, 0.5f, true);
    ail_mem_free_lock(block);
    EXPECT_EQ(ail_sample_status(sample), AIL_SMP_DONE);
    // Keeps TearDown from freeing the same block twice.
    block = nullptr;
    // Makes the mixer run once more with the block gone, as a sample still tied to it would read
    // freed memory here.
    render_rms(driver, 512);
}

TEST_F(MilesLoopback, PlaybackRateChangesPitch)
{
    // Counts sign changes in the left channel over 4410 frames, a tenth of a second. A tone
    // crosses zero twice per cycle, so the count follows its pitch.
    auto crossings = [&] {
        std::vector<int16_t> out(2 * 4410);
        ail_loopback_render(driver, out.data(), 4410);
        int n = 0;
        for (size_t i = 2; i < out.size(); i += 2)
            n += (out[i - 2] < 0) != (out[i] < 0);
        return n;
    };
    // Looped, because at double rate the half-second tone would last only 0.25 s.
    play(1.0f, 0.5f, true);
    int normal = crossings();
    ail_set_sample_playback_rate(sample, RATE * 2);
    render_rms(driver, 512);
    int doubled = crossings();
    EXPECT_NEAR(double(doubled) / normal, 2.0, 0.1);
}

namespace {

// Atomic because with a real device the callback can come from another thread. Tests share the
// counter and set it to zero before they start a stream.
std::atomic<int> Stream_ends{0};
void count_end(ail_stream) { Stream_ends.fetch_add(1); }

// The process id keeps test programs running side by side from writing the same file.
std::string temp_path(const char* name)
{
    return testing::TempDir() + "zq2_" + std::to_string(getpid()) + "_" + name;
}

}  // namespace

TEST(MilesStream, PlaysToTheEndAndFiresTheCallbackOnce)
{
    ail_driver d = ail_open_loopback_driver(RATE);
    ASSERT_NE(d, nullptr);
    kit_tone tone;
    tone.sample_rate = RATE;
    tone.channels = 2;
    tone.seconds = 0.5f;
    std::string path = temp_path("miles_stream.mp3");
    ASSERT_TRUE(kit_sound_write_file(path, kit_mp3_encode(kit_tone_samples(tone), RATE, 2)));

    ail_stream s = ail_open_stream(d, path.c_str(), 0);
    ASSERT_NE(s, nullptr);
    Stream_ends = 0;
    ail_register_stream_callback(s, count_end);
    ail_start_stream(s);
    ail_set_stream_volume_pan(s, 1.0f, 0.5f);
    EXPECT_EQ(ail_stream_status(s), AIL_SMP_PLAYING);
    double loudest = 0;
    int32_t last_position = -1;
    bool position_grew = true;
    // 40 steps of 2205 frames make 2 s, well past the 0.5 s of sound, so the rest of the loop
    // would catch a second callback. The position must not fall back at the end either.
    for (int i = 0; i < 40; ++i) {
        loudest = std::fmax(loudest, render_rms(d, RATE / 20).left);
        int32_t p = ail_stream_position(s);
        position_grew = position_grew && p >= last_position;
        last_position = p;
    }
    EXPECT_GT(loudest, 3000.0);
    EXPECT_TRUE(position_grew);
    EXPECT_GT(last_position, 0);
    EXPECT_EQ(Stream_ends.load(), 1);
    EXPECT_EQ(ail_stream_status(s), AIL_SMP_DONE);

    // A seek after the end plays again and ends once more.
    ail_set_stream_position(s, 0);
    // Unpausing after the seek is enough to play again; ail_start_stream is not called a second
    // time.
    ail_pause_stream(s, 0);
    EXPECT_EQ(ail_stream_status(s), AIL_SMP_PLAYING);
    for (int i = 0; i < 40; ++i)
        render_rms(d, RATE / 20);
    // The counter was not reset, so 2 means one call for each time through.
    EXPECT_EQ(Stream_ends.load(), 2);

    float volume = 0;
    ail_set_stream_volume_pan(s, 0.3f, 0.5f);
    ail_stream_volume_pan(s, &volume, nullptr);
    EXPECT_FLOAT_EQ(volume, 0.3f);
    ail_close_stream(s);
    ail_close_digital_driver(d);
    std::remove(path.c_str());
}

TEST(MilesStream, PausedStreamIsSilentAndHoldsItsPlace)
{
    ail_driver d = ail_open_loopback_driver(RATE);
    ASSERT_NE(d, nullptr);
    kit_tone tone;
    tone.sample_rate = RATE;
    tone.seconds = 1.0f;
    std::string path = temp_path("miles_pause.mp3");
    ASSERT_TRUE(kit_sound_write_file(path, kit_mp3_encode(kit_tone_samples(tone), RATE, 1)));
    ail_stream s = ail_open_stream(d, path.c_str(), 0);
    ASSERT_NE(s, nullptr);
    ail_start_stream(s);
    render_rms(d, RATE / 5);
    ail_pause_stream(s, 1);
    EXPECT_EQ(ail_stream_status(s), AIL_SMP_STOPPED);
    int32_t held = ail_stream_position(s);
    render_rms(d, 1024);   // the output fades out over a few hundred frames
    EXPECT_LT(render_rms(d, RATE / 5).left, 1.0);
    // 0.2 s and more were rendered during the pause, so an unchanged position shows that the
    // stream itself stood still and was not merely muted.
    EXPECT_EQ(ail_stream_position(s), held);
    ail_pause_stream(s, 0);
    EXPECT_GT(render_rms(d, RATE / 10).left, 1000.0);
    ail_close_stream(s);
    ail_close_digital_driver(d);
    std::remove(path.c_str());
}

TEST(MilesStream, UnreadableFileGivesNoStream)
{
    ail_driver d = ail_open_loopback_driver(RATE);
    ASSERT_NE(d, nullptr);
    std::string path = temp_path("miles_junk.mp3");
    // An MP3 frame begins with an 0xFF byte, and a file filled with 0x5A has none, so no frame can
    // be found. The absent path below tests the other way to fail.
    ASSERT_TRUE(kit_sound_write_file(path, std::vector<uint8_t>(300, 0x5A)));
    EXPECT_EQ(ail_open_stream(d, path.c_str(), 0), nullptr);
    EXPECT_EQ(ail_open_stream(d, (path + ".absent").c_str(), 0), nullptr);
    ail_close_digital_driver(d);
    std::remove(path.c_str());
}

TEST(MilesDriver, NullDeviceOpensAndHands48Samples)
{
    // CI runs with OpenAL's null output; without any output the open fails cleanly.
    ail_driver d = ail_open_digital_driver(22050, 16, 2, 0);
    if (!d)
        GTEST_SKIP() << "no output device";
    std::vector<ail_sample> samples;
    for (int i = 0; i < 48; ++i)
        samples.push_back(ail_allocate_sample_handle(d));
    // All 48 handles are held at once, so each must be non-null with none given back in between,
    // and a new handle reads as done.
    for (ail_sample s : samples) {
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(ail_sample_status(s), AIL_SMP_DONE);
    }
    EXPECT_EQ(ail_digital_handle_release(d), 1);
    EXPECT_EQ(ail_digital_handle_reacquire(d), 1);
    ail_close_digital_driver(d);
}

TEST(MilesStream, ServiceThreadOfTheRealDeviceReportsTheEndOnce)
{
    ail_driver d = ail_open_digital_driver(22050, 16, 2, 0);
    if (!d)
        GTEST_SKIP() << "no output device";
    kit_tone tone;
    tone.sample_rate = RATE;
    tone.seconds = 0.3f;
    std::string path = temp_path("miles_thread.mp3");
    ASSERT_TRUE(kit_sound_write_file(path, kit_mp3_encode(kit_tone_samples(tone), RATE, 1)));
    ail_stream s = ail_open_stream(d, path.c_str(), 0);
    ASSERT_NE(s, nullptr);
    Stream_ends = 0;
    ail_register_stream_callback(s, count_end);
    // Nothing is rendered by hand here, so the stream can only advance through the driver's own
    // thread.
    ail_start_stream(s);
    // The null output plays in real time.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The deadline turns a callback that never comes into a failed check instead of a hang.
    while (Stream_ends.load() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Waits on after the first callback so that a wrong second one would have time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(Stream_ends.load(), 1);
    EXPECT_EQ(ail_stream_status(s), AIL_SMP_DONE);
    ail_close_stream(s);
    ail_close_digital_driver(d);
    std::remove(path.c_str());
}
