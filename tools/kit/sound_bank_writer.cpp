// Sound-bank table images: count, 36-byte records, then the names.
#include "tools/kit/sound_bank_writer.h"

#include <cmath>
#include <cstring>

namespace {

void put_u32(std::vector<uint8_t>& out, uint32_t v)
{
    // The low byte goes out first whatever the host's byte order, so 0x10000 becomes 00 00 01 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

void put_f32(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    put_u32(out, bits);
}

uint32_t get_u32(const std::vector<uint8_t>& b, size_t at)
{
    // The fourth byte is widened before its shift, since 0x80 or more shifted by 24 would not fit
    // an int. The caller must ensure that at + 3 lies inside the buffer.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

}  // namespace

int32_t kit_bank_pitch_for_rate(int32_t sample_rate)
{
    // At 44100 Hz this is 3763.2 - 0.6 = 3762.6, which rounds to 3763.
    return int32_t(std::lround(double(sample_rate) / 11.71875 - 0.6));
}

kit_bank_sound kit_bank_sound_for_wav(const std::string& name, const std::vector<uint8_t>& wav, uint32_t flags,
                                      int32_t variation_cents)
{
    kit_bank_sound s;
    s.name = name;
    // The kit's own images: fmt at 12, data at 36.
    if (wav.size() >= 44) {
        uint32_t rate = get_u32(wav, 24);
        uint32_t bytes_per_second = get_u32(wav, 28);
        uint32_t data = get_u32(wav, 40);
        // The product needs 64 bits once data passes 4294967 bytes. The division truncates, and a
        // byte rate of zero gives length 0.
        s.length_ms = bytes_per_second ? int32_t(uint64_t(data) * 1000 / bytes_per_second) : 0;
        s.pitch_flags = uint32_t(kit_bank_pitch_for_rate(int32_t(rate))) & 0xFFFF;
    }
    s.pitch_flags |= flags | (uint32_t(variation_cents) << 20);
    return s;
}

std::vector<uint8_t> kit_sound_bank(const std::vector<kit_bank_sound>& sounds)
{
    std::vector<uint8_t> out;
    put_u32(out, uint32_t(sounds.size()));
    // Offsets count from the start of the image. With two sounds the first name is at 4 + 72 = 76;
    // "gun01.wav" takes 10 bytes with its terminator, so the second is at 86.
    uint32_t name_at = uint32_t(4 + 36 * sounds.size());
    for (const kit_bank_sound& s : sounds) {
        put_u32(out, name_at);
        name_at += uint32_t(s.name.size() + 1);
        put_u32(out, uint32_t(s.length_ms));
        put_u32(out, uint32_t(s.second_word));
        put_u32(out, s.envelope);
        put_u32(out, 0);
        put_u32(out, 0);
        put_u32(out, s.pitch_flags);
        put_f32(out, s.repeat_delay);
        put_f32(out, s.random_delay);
    }
    // The names must follow in the order of the records, because the offsets above were summed in
    // that order.
    for (const kit_bank_sound& s : sounds)
        out.insert(out.end(), s.name.c_str(), s.name.c_str() + s.name.size() + 1);
    return out;
}
