// Player profiles for fixtures and modders: the .plr file (the 32212-byte image with its
// rotate-xor checksum trailer) with the defaults a new profile has, and its reader; and the
// 100-byte last_used_profile.dat.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A saved bot in the profile's five slots of 328 bytes: the persona record, then accuracy, damage
// multiplier, points to distribute and its slot index. Life 0 leaves the slot free.
struct kit_plr_bot {
    int32_t slot = 0;  // 0..4
    std::string name;
    std::string skin = "default", fast_skin = "default";
    std::vector<int32_t> weapons;  // up to 28; the count is written as given unless set below
    int32_t weapon_count = -1;     // -1: the list's size
    int32_t skill = 1, entity_class = 0, voice_persona = 0;
    int32_t life = 50, agility = 0, aggression = 0, camping = 0, accuracy = 0, damage_multiplier = 0;
    int32_t points = 100;
    int32_t slot_index = -2;  // -2: the slot itself
    int32_t setup[22] = {};   // the bot's match totals
};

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
    std::vector<kit_plr_bot> bots;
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

// The saved bot of a slot as the file holds it; false for a file shorter than an image or a slot
// outside 0..4. Names are read up to their field's end.
bool kit_plr_read_bot(const std::vector<uint8_t>& file, int32_t slot, kit_plr_bot* bot);
// A new bot of that name as the bot manager makes one (17 weapons, 100 points) in the next slot.
kit_plr_bot kit_plr_new_bot(const std::string& name, int32_t slot);

constexpr size_t KIT_PLR_MATCH_WORDS = 22;
constexpr size_t KIT_PLR_POSSESSION_WORD = 17;
// The 22 words of the multiplayer totals (the possession time as its float's bits); false when
// the file is shorter than an image.
bool kit_plr_read_match_totals(const std::vector<uint8_t>& file, uint32_t words[KIT_PLR_MATCH_WORDS]);

// The options of "zqkit plr-new": "--levels K,..." (sections available), "--limit K:D" (level
// index K's difficulty byte, repeatable), "--kills T:N" (enemy kills with weapon type T,
// repeatable), "--total W:V" (word W of the multiplayer totals, repeatable), "--bot NAME" (a new saved bot in
// the next slot, up to five), "--bad-magic". False with a message on a bad option.
bool kit_plr_parse_options(int argc, char** argv, kit_plr_options* options, std::string* error);

std::vector<uint8_t> kit_last_used_profile(const std::u16string& location, const std::u16string& profile);
