// Music streams (MP3 through FFmpeg) as the sound layer plays them: opened on OpenAL's
// loopback device, started, rendered for a moment, moved and closed.
#include "tests/fuzz/fuzz_target.h"

#include <cstdlib>

#include "platform/miles/miles.h"
#include "tools/kit/mp3_writer.h"
#include "tools/kit/wav_writer.h"

namespace {

ail_driver Driver;

void setup()
{
    Driver = ail_open_loopback_driver(22050);
    if (Driver == nullptr)
        std::abort();
    std::atexit([] { ail_close_digital_driver(Driver); });
}

void one(const uint8_t* data, size_t size)
{
    fuzz_reset_files();
    fuzz_put_file("fuzz.mp3", data, size);
    ail_stream stream = ail_open_stream(Driver, (fuzz_game_folder() + "fuzz.mp3").c_str(), 0);
    if (stream == nullptr)
        return;
    ail_start_stream(stream);
    int16_t mix[2 * 1024];
    ail_loopback_render(Driver, mix, 1024);
    ail_set_stream_position(stream, static_cast<int32_t>(size / 2));
    ail_pause_stream(stream, 0);
    ail_loopback_render(Driver, mix, 1024);
    ail_close_stream(stream);
}

void seeds(fuzz_corpus* out)
{
    kit_tone tone;
    tone.sample_rate = 22050;
    tone.channels = 2;
    tone.seconds = 0.2f;
    out->push_back({"tone.mp3", kit_mp3_encode(kit_tone_samples(tone), 22050, 2)});
    out->push_back({"menu_theme.mp3", fuzz_demo_file("menu_theme.mp3")});
}

} // namespace

FUZZ_TARGET(music_stream, setup, seeds, one);
