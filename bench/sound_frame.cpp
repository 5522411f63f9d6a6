// The per-frame sound work of a busy level: listeners moved every frame (every playing
// instance and emitter is re-panned and re-attenuated), then the sound step with its voices.
#include "audio_input/game_sound.h"
#include "audio_input/sound_core.h"
#include "audio_input/sound_driver.h"
#include "audio_input/sound_files.h"
#include "tools/kit/sound_bank_writer.h"
#include "tools/kit/wav_writer.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// Serves the sound code from memory: a map from names to bytes stands behind the size and read
// callbacks, and a hook opens a loopback driver in place of a real output. The set-up puts two
// tones and a bank describing them into the map, starts the sound code, and sets instances and
// emitters playing. Each timed pass then moves two listeners and runs one sound frame.
std::map<std::string, std::vector<uint8_t>> Files;

// Returns -1 for an unknown name, so a missing file can be told from an empty one, which gives 0.
int32_t file_size(const char* name)
{
    auto it = Files.find(name);
    return it == Files.end() ? -1 : int32_t(it->second.size());
}

int32_t file_read(const char* name, void* out, int32_t bytes)
{
    auto it = Files.find(name);
    if (it == Files.end())
        return 0;
    // The copy stops at the shorter of request and file: asking for 100 bytes of a 40-byte file
    // copies and returns 40.
    int32_t n = std::min<int32_t>(bytes, int32_t(it->second.size()));
    std::memcpy(out, it->second.data(), size_t(n));
    return n;
}

// The files exist only in the map, so there is no path on disk to give out.
bool file_path(const char*, char*, int32_t) { return false; }

const snd_file_source Source = {file_size, file_read, file_path};

ail_driver open_loopback(int32_t) { return ail_open_loopback_driver(44100); }

void start_busy_level(int instances, int emitters)
{
    kit_tone tone;
    tone.seconds = 0.5f;
    std::vector<uint8_t> wav = kit_wav_tone(tone);
    Files["loop.wav"] = wav;
    Files["wind.wav"] = wav;
    Files["greyfinch.btz"] = kit_sound_bank({kit_bank_sound_for_wav("loop.wav", wav, KIT_BANK_LOOPING),
                                             kit_bank_sound_for_wav("wind.wav", wav, KIT_BANK_AMBIENT | KIT_BANK_LOOPING)});
    // The source and the hook must be in place before snd_startup, which would otherwise start
    // without the in-memory files and the loopback driver.
    snd_set_file_source(&Source);
    snddrv_set_open_hook(open_loopback);
    snd_startup();
    int32_t loop = snd_register("loop.wav", 2, 1, 1, false, 1);
    int32_t wind = snd_register_stream("wind.wav", 4, 1);
    vector3 origin{0, 0, 0};
    matrix3 facing{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    snd_set_listeners(&origin, &facing, 1);
    for (int i = 0; i < instances; ++i) {
        // Rows of 12, 3 units apart: instance 13 lands at (-15, 0, 3).
        vector3 at{float(i % 12) * 3.0f - 18.0f, 0.0f, float(i / 12) * 3.0f};
        snd_play_3d(loop, &at, 1.0f, 0, 0);
    }
    for (int i = 0; i < emitters; ++i) {
        vector3 at{float(i % 8) * 6.0f - 24.0f, 1.0f, float(i / 8) * 6.0f - 24.0f};
        snd_emitter_start(wind, &at, 1.0f);
    }
}

void BM_SoundFrame(benchmark::State& state)
{
    start_busy_level(int(state.range(0)), int(state.range(1)));
    matrix3 facing{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float t = 0.0f;
    for (auto _ : state) {
        vector3 listener[2] = {{t, 0, 0}, {-t, 0, 5}};
        matrix3 orientations[2] = {facing, facing};
        snd_set_listeners(listener, orientations, 2);
        snd_frame(0);
        // Past 30 the position jumps back to -30, so the listeners are never in the same place two
        // frames running.
        t = t > 30.0f ? -30.0f : t + 0.25f;
    }
    state.SetItemsProcessed(state.iterations() * (state.range(0) + state.range(1)));
    // The module is reset first, while its file source and driver hook are still set, and only
    // then are those withdrawn.
    snd_reset_module();
    snddrv_set_open_hook(nullptr);
    snd_set_file_source(nullptr);
}

}  // namespace

BENCHMARK(BM_SoundFrame)->Args({16, 16})->Args({48, 64});
