// Texture packages (.peg) as the bitmap manager reads them: a 32-byte header ("GEKK", version 6,
// the entry count at offset 16), 64-byte entries, then each entry's data in entry order (frames
// one after another, each with its mip levels from the largest). Images are given as 8-bit
// RGBA and stored as 32-bit (alpha 0..128), 16-bit a1b5g5r5 or palette plus indices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kit_peg_image {
    std::string name;          // "name.tga"; frames > 1 registers as "name.kbm"
    uint16_t width = 0, height = 0;
    uint8_t type = 7;          // 3/12 16-bit, 4 or 11 paletted, 7 32-bit
    uint8_t palette_kind = 0;  // paletted types: 1 (512-byte) or 2 (1024-byte)
    uint8_t frames = 1;
    uint8_t frame_rate = 0;
    uint8_t mip_levels = 1;
    std::vector<uint8_t> data; // the entry's data exactly as stored
};

// frames x width x height RGBA bytes (alpha 255 = opaque); mips builds the halving chain.
kit_peg_image kit_peg_image_32(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba,
                               int frames = 1, int rate = 0, bool mips = false);
kit_peg_image kit_peg_image_16(const std::string& name, int w, int h, const std::vector<uint8_t>& rgba);
// 256 RGBA palette entries (stored in palette order, bits 3 and 4 of the index swapped) and
// w x h indices; palette_kind 2 (32-bit entries) or 1 (16-bit entries).
kit_peg_image kit_peg_image_paletted(const std::string& name, int w, int h, const std::vector<uint8_t>& palette_rgba,
                                     const std::vector<uint8_t>& indices, int palette_kind = 2);

// The package; false with error when an image breaks a rule the loader relies on (mipmapped
// sides not powers of two, data over 4 MB, names of 48 characters or more).
bool kit_peg(const std::vector<kit_peg_image>& images, std::vector<uint8_t>* out, std::string* error);

// The tables beside the packages, as the bitmap manager reads them.
struct kit_kbm_record {
    std::string name;  // "name.kbm"
    int frames, rate;
};
struct kit_high_res_record {
    std::string name;
    int width, height;
};
// "#Start", one quoted name with frame count and rate a line, "#End".
std::string kit_kbm_table_text(const std::vector<kit_kbm_record>& records);
// One "$" entry per record: quoted name, width, height.
std::string kit_high_res_hud_text(const std::vector<kit_high_res_record>& records);
