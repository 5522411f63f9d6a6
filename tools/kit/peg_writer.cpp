// Texture package writer.
#include "tools/kit/peg_writer.h"

#include "tools/kit/byte_writer.h"

#include <cstddef>

namespace {

// Converts RGBA or indexed pixels to the stored texture formats and assembles them into one
// package. The kit_peg_image functions each produce an entry whose data is already in file form,
// and kit_peg checks the entries, writes header and entry table, and appends the data unchanged.
// The image functions do not check their input sizes, so callers have to supply full buffers. The
// last two functions write the text tables that go with the packages.
constexpr size_t SCRATCH_LIMIT = 4194304;

// A power of two has one bit set, which v & (v - 1) clears: 64 & 63 is 0, but 48 & 47 is 32.
bool pow2(int v) { return v > 0 && !(v & (v - 1)); }

// a 0..255 -> 0..128, the package's alpha range.
uint8_t package_alpha(uint8_t a) { return static_cast<uint8_t>((a * 128 + 127) / 255); }

// Keeps the top five bits of each colour, red lowest, and sets the top bit for alpha of 128 or
// more. Opaque red (255, 0, 0, 255) becomes 0x801F.
uint16_t pack_16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[3] >= 128 ? 0x8000 : 0) | (p[2] >> 3) << 10 | (p[1] >> 3) << 5 | (p[0] >> 3));
}

// Swaps bits 3 and 4, so 8 becomes 16, 16 becomes 8 and 24 stays. Applying it twice gives the
// index back.
int palette_order(int i) { return (i & 0xE7) | ((i & 0x08) << 1) | ((i >> 1) & 0x08); }

// Box-filtered half of an RGBA level.
std::vector<uint8_t> halve(const std::vector<uint8_t>& src, int w, int h)
{
    int hw = w / 2, hh = h / 2;
    std::vector<uint8_t> out(static_cast<size_t>(hw) * hh * 4);
    for (int y = 0; y < hh; y++)
        for (int x = 0; x < hw; x++)
            for (int c = 0; c < 4; c++) {
                int s = 0;
                for (int dy = 0; dy < 2; dy++)
                    for (int dx = 0; dx < 2; dx++)
                        s += src[(static_cast<size_t>(2 * y + dy) * w + 2 * x + dx) * 4 + c];
                // The average of the four pixels is rounded down.
                out[(static_cast<size_t>(y) * hw + x) * 4 + c] = static_cast<uint8_t>(s / 4);
            }
    return out;
}

}  // namespace

kit_peg_image kit_peg_image_32(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba, int frames,
                               int rate, bool mips)
{
    kit_peg_image img;
    img.name = name;
    img.width = static_cast<uint16_t>(w);
    img.height = static_cast<uint16_t>(h);
    img.type = 7;
    img.frames = static_cast<uint8_t>(frames);
    img.frame_rate = static_cast<uint8_t>(rate);
    int levels = 1;
    // The chain ends as soon as one side reaches 1, so halve gets even sides: 64x16 gives 32x8,
    // 16x4, 8x2 and 4x1, five levels in all. Sides that are not powers of two get one level, even
    // with mips set.
    if (mips && pow2(w) && pow2(h))
        for (int a = w, b = h; a > 1 && b > 1; a /= 2, b /= 2)
            levels++;
    img.mip_levels = static_cast<uint8_t>(levels);
    size_t frame_bytes = static_cast<size_t>(w) * h * 4;
    for (int f = 0; f < frames; f++) {
        std::vector<uint8_t> level(rgba.begin() + static_cast<std::ptrdiff_t>(f * frame_bytes),
                                   rgba.begin() + static_cast<std::ptrdiff_t>((f + 1) * frame_bytes));
        int lw = w, lh = h;
        for (int l = 0; l < levels; l++) {
            // Alpha is scaled only on output; level keeps 0..255, so the next halving works from
            // unscaled values.
            for (size_t i = 0; i < level.size(); i += 4) {
                img.data.insert(img.data.end(), level.begin() + static_cast<std::ptrdiff_t>(i),
                                level.begin() + static_cast<std::ptrdiff_t>(i + 3));
                img.data.push_back(package_alpha(level[i + 3]));
            }
            if (l + 1 < levels) {
                level = halve(level, lw, lh);
                lw /= 2;
                lh /= 2;
            }
        }
    }
    return img;
}

kit_peg_image kit_peg_image_16(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba)
{
    kit_peg_image img;
    img.name = name;
    img.width = static_cast<uint16_t>(w);
    img.height = static_cast<uint16_t>(h);
    img.type = 3;
    // Stops at w * h pixels or at the end of rgba, so a short buffer gives short data.
    for (size_t i = 0; i + 3 < rgba.size() && i < static_cast<size_t>(w) * h * 4; i += 4) {
        uint16_t v = pack_16(&rgba[i]);
        img.data.push_back(static_cast<uint8_t>(v));
        img.data.push_back(static_cast<uint8_t>(v >> 8));
    }
    return img;
}

kit_peg_image kit_peg_image_paletted(const std::string& name, int w, int h, const std::vector<uint8_t>& palette_rgba,
                                     const std::vector<uint8_t>& indices, int palette_kind)
{
    kit_peg_image img;
    img.name = name;
    img.width = static_cast<uint16_t>(w);
    img.height = static_cast<uint16_t>(h);
    img.type = 4;
    img.palette_kind = static_cast<uint8_t>(palette_kind);
    for (int i = 0; i < 256; i++) {
        // Only the table is reordered; the indices are stored as given. palette_rgba has to hold
        // all 1024 bytes.
        const uint8_t* e = &palette_rgba[static_cast<size_t>(palette_order(i)) * 4];
        if (palette_kind == 1) {
            uint16_t v = pack_16(e);
            img.data.push_back(static_cast<uint8_t>(v));
            img.data.push_back(static_cast<uint8_t>(v >> 8));
        } else {
            img.data.insert(img.data.end(), e, e + 3);
            img.data.push_back(package_alpha(e[3]));
        }
    }
    img.data.insert(img.data.end(), indices.begin(), indices.end());
    return img;
}

// Runs in two passes over the images, entries first and data second. out is assigned only after
// every image has passed its checks, and error may be null.
bool kit_peg(const std::vector<kit_peg_image>& images, std::vector<uint8_t>* out, std::string* error)
{
    kit_bytes b;
    // Stored low byte first, this is 47 45 4B 4B, the letters "GEKK".
    kit_put_u32(&b, 0x4B4B4547u);
    kit_put_u32(&b, 6);
    kit_put_u32(&b, 0);
    kit_put_u32(&b, 0);
    kit_put_u32(&b, static_cast<uint32_t>(images.size()));
    for (int i = 0; i < 3; i++)
        kit_put_u32(&b, 0);
    // Data starts right after the entry table: with three images, at 32 + 64 * 3 = 224.
    uint32_t offset = 32 + 64 * static_cast<uint32_t>(images.size());
    for (const kit_peg_image& img : images) {
        auto fail = [&](const char* why) {
            if (error)
                *error = img.name + ": " + why;
            return false;
        };
        if (img.name.size() >= 48)
            return fail("name of 48 characters or more");
        if (img.mip_levels > 1 && (!pow2(img.width) || !pow2(img.height)))
            return fail("mip levels need power-of-two sides");
        if (img.data.size() > SCRATCH_LIMIT)
            return fail("more than 4 MB of data");
        // The fields add up to the 64 bytes assumed above: 12 up to the name, 48 for the name and
        // 4 for the offset.
        kit_put_u16(&b, img.width);
        kit_put_u16(&b, img.height);
        kit_put_u8(&b, img.type);
        kit_put_u8(&b, img.palette_kind);
        kit_put_u8(&b, 0);
        kit_put_u8(&b, img.frames);
        kit_put_u8(&b, img.frame_rate);
        kit_put_u8(&b, img.mip_levels);
        kit_put_u16(&b, 0);
        // Zero-filled, and at most 47 characters are copied, so the name keeps a terminating zero.
        char name[48] = {};
        img.name.copy(name, 47);
        kit_put_raw(&b, name, sizeof name);
        kit_put_u32(&b, offset);
        // These offsets hold only while the loop below appends the data in the same order without
        // padding.
        offset += static_cast<uint32_t>(img.data.size());
    }
    for (const kit_peg_image& img : images)
        kit_put_raw(&b, img.data.data(), img.data.size());
    *out = std::move(b.data);
    return true;
}

std::string kit_kbm_table_text(const std::vector<kit_kbm_record>& records)
{
    std::string text = "#Start\r\n";
    for (const kit_kbm_record& r : records)
        text += "\"" + r.name + "\" " + std::to_string(r.frames) + " " + std::to_string(r.rate) + "\r\n";
    return text + "#End\r\n";
}

std::string kit_high_res_hud_text(const std::vector<kit_high_res_record>& records)
{
    std::string text;
    for (const kit_high_res_record& r : records)
        text += "$ \"" + r.name + "\" " + std::to_string(r.width) + " " + std::to_string(r.height) + "\r\n";
    // With no records the text is a lone line end instead of an empty string.
    return text.empty() ? "\r\n" : text;
}
