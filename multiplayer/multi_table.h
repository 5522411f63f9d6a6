// ps2_multi.tbl: the levels offered for matches (at most 62, each in the lists of the game types
// it names) and the characters a player or bot can be (at most 52). Read once at start-up by
// multi_init; a missing file, a parser error or a table over its limit stops the program.
#pragma once

#include <cstdint>

#include "multiplayer/match_settings.h"

struct parse_state;

constexpr int32_t MULTI_MAX_LEVELS = 62;
constexpr int32_t MULTI_MAX_CHARACTERS = 52;
constexpr int32_t MULTI_TEXT_SIZE = 1024;

enum : uint32_t { MULTI_LEVEL_NO_BOTS = 0x1 };

struct multi_level {
    int32_t image;         // bitmap handle
    int32_t locked_image;  // -1 none
    uint32_t lock_mask;    // 0 none
    int32_t unlock[3];     // section, threshold, objective
    uint32_t flags;        // MULTI_LEVEL_*
    const char* screen_name;
    const char* description;
    char file_name[32];
    int32_t bots[2];
};
struct multi_character {
    int32_t bot_image;
    int32_t icon;
    int32_t locked_image;  // -1 none
    uint32_t lock_mask;
    int32_t unlock[3];
    int32_t entity_class;  // -1 unknown
    int32_t persona;       // -1 unknown
    const char* screen_name;
    char skin[16];
    char fast_skin[16];
    char prop[24];  // empty: none
};
extern multi_level multi_levels[MULTI_MAX_LEVELS];
extern int32_t Multi_level_count;
extern multi_character multi_characters[MULTI_MAX_CHARACTERS];
extern int32_t Multi_character_count;
// Per game type: indices into multi_levels. Regime and team arena fill none.
extern int32_t Multi_type_levels[MP_GAME_TYPES][MULTI_MAX_LEVELS];
extern int32_t Multi_type_level_counts[MP_GAME_TYPES];

void levels_read_multi_levels(parse_state* p);
void levels_read_multi_level(parse_state* p);
void levels_read_multi_characters(parse_state* p);
// Opens "ps2_multi.tbl" (missing: fatal) and reads both sections; text stands in for the file.
void multi_read_table(const char* text = nullptr);

// What the set-up screens read: counts and screen names by list (null outside the list).
int32_t multi_type_level_count(int32_t game_type);
const char* multi_type_level_name(int32_t game_type, int32_t index);
int32_t multi_character_count();
const char* multi_character_name(int32_t index);
// A character index outside the table becomes 0; null when the table is empty.
const multi_character* multi_character_checked(int32_t index);
// The entity class of a character, 0 for an unknown class or an empty table.
int32_t multi_character_class(int32_t index);
// The skin a player of the character spawns with: the fast skin with small views; null for
// "default" (any case) or an empty table.
const char* multi_character_skin(int32_t character, bool small_view);
