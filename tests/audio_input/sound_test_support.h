// Shared fixture of the sound tests: files served from memory (or from a temporary folder for
// the decoders that open paths), the sound system started on OpenAL's loopback device, and
// helpers that advance the game's clocks and render the output.
#pragma once

#include "audio_input/game_sound.h"
#include "audio_input/music.h"
#include "audio_input/sound_core.h"
#include "audio_input/sound_driver.h"
#include "audio_input/sound_files.h"
#include "core/localize.h"
#include "core/timer.h"
#include "tools/kit/sound_bank_writer.h"
#include "tools/kit/wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <string>
#include <vector>

namespace sound_test {

constexpr int32_t RATE = 44100;

inline std::string lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct memory_files {
    std::map<std::string, std::vector<uint8_t>> files;
    std::map<std::string, std::string> paths;   // name -> file on disk
    std::map<std::string, int32_t> short_reads; // name -> bytes a read returns
    std::vector<std::string> asked;             // names asked for a path
};

inline memory_files& Files()
{
    static memory_files f;
    return f;
}

inline int32_t mem_size(const char* name)
{
    auto it = Files().files.find(lower(name));
    return it == Files().files.end() ? -1 : int32_t(it->second.size());
}

inline int32_t mem_read(const char* name, void* out, int32_t bytes)
{
    auto it = Files().files.find(lower(name));
    if (it == Files().files.end())
        return 0;
    int32_t n = std::min<int32_t>(bytes, int32_t(it->second.size()));
    auto s = Files().short_reads.find(lower(name));
    if (s != Files().short_reads.end())
        n = std::min(n, s->second);
    std::copy(it->second.begin(), it->second.begin() + n, static_cast<uint8_t*>(out));
    return n;
}

inline bool mem_path(const char* name, char* out, int32_t size)
{
    Files().asked.push_back(lower(name));
    auto it = Files().paths.find(lower(name));
    if (it == Files().paths.end())
        return false;
    std::snprintf(out, size_t(size), "%s", it->second.c_str());
    return true;
}

inline const snd_file_source Memory_source = {mem_size, mem_read, mem_path};

// Per process, so test programs run side by side never share a file.
inline std::string temp_prefix() { return testing::TempDir() + "zq2_" + std::to_string(getpid()) + "_"; }

inline void add_file(const std::string& name, std::vector<uint8_t> bytes) { Files().files[lower(name)] = std::move(bytes); }

// Writes bytes to the temporary folder and serves the file by path.
inline std::string add_disk_file(const std::string& name, const std::vector<uint8_t>& bytes)
{
    std::string path = temp_prefix() + name;
    kit_sound_write_file(path, bytes);
    Files().paths[lower(name)] = path;
    add_file(name, bytes);
    return path;
}

inline ail_driver open_loopback(int32_t) { return ail_open_loopback_driver(RATE); }

inline std::vector<uint8_t> tone_wav(float seconds, int32_t rate = 22050, float frequency = 440.0f)
{
    kit_tone t;
    t.sample_rate = rate;
    t.seconds = seconds;
    t.frequency = frequency;
    t.fade_seconds = 0.0f;
    return kit_wav_tone(t);
}

// Renders ms of output and returns the RMS of each channel.
inline std::pair<double, double> render(int32_t ms)
{
    int32_t frames = RATE * ms / 1000;
    std::vector<int16_t> out(size_t(frames) * 2);
    ail_loopback_render(snddrv_driver(), out.data(), frames);
    double l = 0, r = 0;
    for (int32_t i = 0; i < frames; ++i) {
        l += double(out[2 * i]) * out[2 * i];
        r += double(out[2 * i + 1]) * out[2 * i + 1];
    }
    return {std::sqrt(l / std::max(frames, 1)), std::sqrt(r / std::max(frames, 1))};
}

// Moves the game, unscaled and unpaused clocks on.
inline void advance(int32_t ms) { timestamp_advance_clocks(ms, ms); }

class SoundTest : public testing::Test {
protected:
    // The bank every test starts with; a test may add records before calling start().
    std::vector<kit_bank_sound> bank;

    void SetUp() override
    {
        Files() = memory_files{};
        snd_set_file_source(&Memory_source);
        snddrv_set_open_hook(open_loopback);
        lang_set(0);
        timestamp_reset_clocks();
        add_wav("shot.wav", tone_wav(0.1f), 0);
        add_wav("loop.wav", tone_wav(0.2f), KIT_BANK_LOOPING);
        add_wav("hum.wav", tone_wav(0.2f), KIT_BANK_AMBIENT | KIT_BANK_LOOPING);
        add_wav("chirp.wav", tone_wav(0.1f), KIT_BANK_AMBIENT);
        add_wav("radio.wav", tone_wav(0.1f), KIT_BANK_GROUP_2);
    }

    void TearDown() override
    {
        snd_reset_module();
        snddrv_set_open_hook(nullptr);
        snd_set_file_source(nullptr);
    }

    void add_wav(const std::string& name, const std::vector<uint8_t>& wav, uint32_t flags)
    {
        add_file(name, wav);
        bank.push_back(kit_bank_sound_for_wav(name, wav, flags));
    }

    void start()
    {
        for (const char* file : {"greyfinch.btz", "greyfinch_german.btz", "greyfinch_french.btz"})
            add_file(file, kit_sound_bank(bank));
        snd_startup();
        ASSERT_TRUE(snd_is_started());
    }
};

}  // namespace sound_test
