// Tone and noise synthesis and the RIFF writer.
#include "tools/kit/wav_writer.h"

#include <cmath>
#include <cstdio>

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void put_u16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put_tag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::vector<int16_t> kit_tone_samples(const kit_tone& tone)
{
    int32_t frames = int32_t(tone.seconds * float(tone.sample_rate));
    std::vector<int16_t> out;
    out.reserve(size_t(frames) * size_t(tone.channels));
    // The fixed seed makes noise repeatable: the same tone description gives the same samples each
    // time.
    uint32_t noise = 12345;
    int32_t fade = int32_t(tone.fade_seconds * float(tone.sample_rate));
    for (int32_t i = 0; i < frames; ++i) {
        float v;
        if (tone.frequency > 0.0f) {
            v = std::sin(6.2831853f * tone.frequency * float(i) / float(tone.sample_rate));
        } else {
            noise = noise * 1664525u + 1013904223u;
            // The upper 16 bits, 0 to 65535, are shifted to -32768 to 32767 and scaled to run from
            // -1 to just under 1.
            v = float(int32_t(noise >> 16) - 32768) / 32768.0f;
        }
        float envelope = 1.0f;
        if (fade > 0 && i < fade)
            envelope = float(i) / float(fade);
        // Counting from the last frame brings the sound to exactly zero at its end. The smaller
        // ramp wins, so in a sound shorter than two fades the ramps meet in the middle without a
        // jump.
        if (fade > 0 && frames - 1 - i < fade)
            envelope = std::fmin(envelope, float(frames - 1 - i) / float(fade));
        // With an amplitude of at most 1 the product stays within -32767 to 32767 and fits the
        // sample.
        auto s = int16_t(std::lround(v * tone.amplitude * envelope * 32767.0f));
        for (int32_t c = 0; c < tone.channels; ++c)
            out.push_back(s);
    }
    return out;
}

std::vector<uint8_t> kit_wav_image(const std::vector<int16_t>& samples, int32_t sample_rate, int32_t channels)
{
    std::vector<uint8_t> out;
    uint32_t data_bytes = uint32_t(samples.size() * 2);
    put_tag(out, "RIFF");
    // The RIFF size leaves out its own 8 leading bytes: the header is 44 bytes, hence 36 plus the
    // data. kit_bank_sound_for_wav reads the rate, byte rate and data size at fixed offsets 24, 28
    // and 40, so no chunk may be put in between.
    put_u32(out, 36 + data_bytes);
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put_u32(out, 16);
    put_u16(out, 1);
    put_u16(out, uint16_t(channels));
    put_u32(out, uint32_t(sample_rate));
    put_u32(out, uint32_t(sample_rate * channels * 2));
    put_u16(out, uint16_t(channels * 2));
    put_u16(out, 16);
    put_tag(out, "data");
    put_u32(out, data_bytes);
    for (int16_t s : samples)
        put_u16(out, uint16_t(s));
    return out;
}

std::vector<uint8_t> kit_wav_tone(const kit_tone& tone)
{
    return kit_wav_image(kit_tone_samples(tone), tone.sample_rate, tone.channels);
}

bool kit_sound_write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write; it can
    // also report a failure to flush buffered data.
    return std::fclose(f) == 0 && ok;
}
