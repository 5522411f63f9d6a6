// RIFF WAVE parsing for sample data held in memory.
#include "platform/miles/wav_reader.h"

namespace {

// Checks a RIFF WAVE image in memory and describes its samples without copying them. wav_parse
// walks the chunks in file order, takes the layout from "fmt " and finishes at the first "data"
// chunk. The small readers do no bounds checks, so each use follows a length test.
uint32_t read_u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t read_u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool tag_is(const uint8_t* p, const char* tag)
{
    return p[0] == tag[0] && p[1] == tag[1] && p[2] == tag[2] && p[3] == tag[3];
}

}  // namespace

bool wav_parse(const void* data, size_t size, wav_view* out)
{
    if (!data || size < 12)
        return false;
    const uint8_t* base = static_cast<const uint8_t*>(data);
    if (!tag_is(base, "RIFF") || !tag_is(base + 8, "WAVE"))
        return false;
    // The RIFF length may claim less than the block holds (padding) but never more.
    uint64_t riff_end = uint64_t(read_u32(base + 4)) + 8;
    if (riff_end > size)
        return false;

    bool have_format = false;
    wav_view v{};
    uint32_t block_align = 0;
    size_t at = 12;
    // Goes on only while a whole 8-byte chunk header fits.
    while (at + 8 <= riff_end) {
        const uint8_t* chunk = base + at;
        uint64_t length = read_u32(chunk + 4);
        // Compared by subtraction, which cannot go below zero after the loop test.
        if (length > riff_end - at - 8)
            return false;
        const uint8_t* body = chunk + 8;
        if (tag_is(chunk, "fmt ")) {
            if (length < 16)
                return false;
            uint16_t format = read_u16(body);
            v.channels = read_u16(body + 2);
            v.sample_rate = int32_t(read_u32(body + 4));
            block_align = read_u16(body + 12);
            v.bits = read_u16(body + 14);
            if (format != 1 || (v.channels != 1 && v.channels != 2) || (v.bits != 8 && v.bits != 16))
                return false;
            if (v.sample_rate <= 0 || v.sample_rate > 384000)
                return false;
            // This also makes block_align nonzero for the division below.
            if (block_align != uint32_t(v.channels * v.bits / 8))
                return false;
            have_format = true;
        } else if (tag_is(chunk, "data")) {
            if (!have_format)
                return false;
            v.samples = body;
            // Drops a partial last frame: 10 bytes of 16-bit stereo, with 4-byte frames, become 8.
            v.sample_bytes = uint32_t(length - length % block_align);
            *out = v;
            return true;
        }
        // A chunk of 5 bytes advances by 14: header, body and one pad byte.
        at += 8 + length + (length & 1);  // chunks are padded to even sizes
    }
    return false;
}
