// Player profiles for fixtures and modders: the .plr file (the 32212-byte image with its
// rotate-xor checksum trailer) with the defaults a new profile has, and its reader; and the
// 100-byte last_used_profile.dat.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct kit_plr_options {
    std::string name;
    uint64_t stamp = 0;
    float volumes[3] = {0.5f, 0.5f, 0.5f};
    uint8_t stereo = 1;
    float gamma = 1.5f;
    std::vector<int32_t> unlocked_sections;  // besides section 0
    // Difficulty bytes by level index (the best difficulty reached, -1 never): (index, value).
    std::vector<std::pair<int32_t, int8_t>> difficulty_limits;
    std::vector<std::pair<int32_t, int32_t>> enemy_kills;  // (weapon type, kills) of the lifetime totals
    bool bad_magic = false;  // the first magic word damaged
    uint8_t cheats_unlocked[13] = {};
    uint8_t cheats_on[13] = {};
    // The multiplayer totals at 30208: (word 0..21, value); word 17, the possession time, is a
    // float of value seconds.
    std::vector<std::pair<int32_t, int32_t>> match_totals;
};

constexpr size_t KIT_PLR_IMAGE_SIZE = 32212;
constexpr uint32_t KIT_PLR_MAGIC = 0x2001E;

std::vector<uint8_t> kit_plr_image(const kit_plr_options& options);
// The image followed by its trailer.
std::vector<uint8_t> kit_plr_file(const kit_plr_options& options);
uint32_t kit_plr_checksum(const uint8_t* data, size_t size);
// A changed image given its trailer again (for fixtures with hostile fields).
std::vector<uint8_t> kit_plr_seal(const std::vector<uint8_t>& image);

struct kit_plr_info {
    uint32_t magic = 0;
    uint32_t magic_end = 0;
    std::string name;
    uint64_t stamp = 0;
    bool checksum_valid = false;  // the trailer matches and ends the file
};
// False when the file is shorter than an image.
bool kit_plr_read(const std::vector<uint8_t>& file, kit_plr_info* info);
// Both magic words and the checksum hold.
bool kit_plr_valid(const kit_plr_info& info);

constexpr size_t KIT_PLR_MATCH_WORDS = 22;
constexpr size_t KIT_PLR_POSSESSION_WORD = 17;
// The 22 words of the multiplayer totals (the possession time as its float's bits); false when
// the file is shorter than an image.
bool kit_plr_read_match_totals(const std::vector<uint8_t>& file, uint32_t words[KIT_PLR_MATCH_WORDS]);

// The options of "zqkit plr-new": "--levels K,..." (sections available), "--limit K:D" (level
// index K's difficulty byte, repeatable), "--kills T:N" (enemy kills with weapon type T,
// repeatable), "--total W:V" (word W of the multiplayer totals, repeatable), "--bad-magic". False with a message on a bad option.
bool kit_plr_parse_options(int argc, char** argv, kit_plr_options* options, std::string* error);

std::vector<uint8_t> kit_last_used_profile(const std::u16string& location, const std::u16string& profile);
