// The level list of the front end (levels.tbl): the single-player sections grouped under level
// names, the menu backdrops, the main-menu characters and the extras, each with its unlock rule.
// Filled once by levels_load_table in the one-time initialisation (state 1) and kept for the run;
// a list past its capacity stops the program naming the list. Main thread only.
#pragma once

#include <cstdint>

#include "core/vector.h"

struct parse_state;

constexpr int32_t LEVELS_MAX_LEVELS = 12;
constexpr int32_t LEVELS_MAX_LEVEL_SECTIONS = 6;
constexpr int32_t LEVELS_MAX_SECTIONS = 45;  // with "THE_END"
constexpr int32_t LEVELS_MAX_IMAGES = 10;
constexpr int32_t LEVELS_MAX_MENU_CHARS = 10;
constexpr int32_t LEVELS_MAX_PROPS = 12;
constexpr int32_t LEVELS_MAX_IDLES = 5;
constexpr int32_t LEVELS_MAX_LOADING_BGS = 3;
constexpr int32_t LEVELS_MAX_ENEMIES = 30;
constexpr int32_t LEVELS_MAX_FRIENDS = 20;
constexpr int32_t LEVELS_MAX_WEAPONS = 30;
constexpr int32_t LEVELS_CONCEPT_GROUPS = 5;
constexpr int32_t LEVELS_MAX_PACKAGES = 120;
constexpr int32_t LEVELS_MAX_PICTURES = 470;
constexpr int32_t LEVELS_MAX_MOVIES = 25;
constexpr int32_t LEVELS_MAX_OBJECTIVES = 100;
constexpr int32_t LEVELS_UNLOCK_ENDING = 99999;
constexpr float LEVELS_ABSENT = -1000.0f;  // a position's first component or a field of view not given

struct unlock_rule {
    int32_t section;    // levels_section index, LEVELS_UNLOCK_ENDING, or -1 for a file not in the list
    int32_t threshold;  // difficulty, or the ending index
    int32_t objective;  // objective-name index or -1
};

struct levels_level {
    char name[39];
    int32_t section_count;
    int32_t first_section;
    int32_t sections[LEVELS_MAX_LEVEL_SECTIONS];
};

struct levels_section {
    char name[39];
    char file_name[23];
    char bitmap[23];
    char description[96];
    int32_t group;  // levels_level index; -1 for "THE_END"
};

struct menu_image {
    char file_name[23];
    uint8_t kind;  // 0 vertical, 1 horizontal
    unlock_rule unlock;
};

struct char_display_prop {
    char name[19];
    char attach_point[23];
};

struct char_display {
    char name[39];
    char packfile[32];  // with its list's prefix
    char type[23];
    char animation[23];
    char skin_name[23];
    char_display_prop props[LEVELS_MAX_PROPS];
    int32_t prop_count;
    vector3 position;
    float fov;
    unlock_rule unlock;
};

struct menu_char {
    char_display display;
    char text[4][39];
    char loading_bg[LEVELS_MAX_LOADING_BGS][23];
    char idles[LEVELS_MAX_IDLES][24];
    char play_animation[24];
    int32_t idle_count;
    vector3 mm_position;
    float mm_fov;
};

struct extras_weapon {
    char name[39];
    char full_name[39];
    char mesh[23];
    char packfile[32];
    vector3 position;
    float fov;
    unlock_rule unlock;
};

struct concept_group {
    char name[39];
    int32_t first_picture;
};

struct concept_package {
    char peg_file[23];
    char packfile[32];
    int32_t group;
};

struct concept_picture {
    char file_name[23];
    int32_t package;
    unlock_rule unlock;
};

struct extras_movie {
    char name[39];
    char file_name[23];
    char bitmap[23];
    unlock_rule unlock;
};

struct levels_objective {
    char name[24];
    int32_t section;
};

struct levels_table {
    levels_level levels[LEVELS_MAX_LEVELS];
    int32_t level_count;
    levels_section sections[LEVELS_MAX_SECTIONS];
    int32_t section_count;
    menu_image images[LEVELS_MAX_IMAGES];
    int32_t image_count;
    menu_char menu_chars[LEVELS_MAX_MENU_CHARS];
    int32_t menu_char_count;
    char_display enemies[LEVELS_MAX_ENEMIES];
    int32_t enemy_count;
    char_display friends[LEVELS_MAX_FRIENDS];
    int32_t friend_count;
    extras_weapon weapons[LEVELS_MAX_WEAPONS];
    int32_t weapon_count;
    concept_group concept_groups[LEVELS_CONCEPT_GROUPS];
    concept_package packages[LEVELS_MAX_PACKAGES];
    int32_t package_count;
    concept_picture pictures[LEVELS_MAX_PICTURES];
    int32_t picture_count;
    extras_movie movies[LEVELS_MAX_MOVIES];
    int32_t movie_count;
    levels_objective objectives[LEVELS_MAX_OBJECTIVES];
    int32_t objective_count;
};

extern levels_table Levels_list;
// Set by `unlock_all`; while it is on every unlock test of a profile passes.
extern bool Debug_unlock_all;

// Reads levels.tbl (missing: fatal) / the same reader over any open parser (tests, the fuzzer).
void levels_load_table();
void levels_read_table(parse_state* p);
// Empties every list and the objective-name table.
void levels_reset();

// A localised text: one quoted string, or "En:", "Gr:", "Fr:" each with a quoted string, of
// which the current language's is kept. size - 1 characters at most (longer: fatal).
void levels_read_text(parse_state* p, char* out, int32_t size);
// The optional "$Unlocked:" clause; without one the rule is (0, -1, -1). "ENDING" leaves the
// objective as it was.
void levels_read_unlock(parse_state* p, int32_t* section, int32_t* threshold, int32_t* objective);

// The section of a level file (case-insensitive; -1 when absent) and the number of sections
// (with "THE_END").
int32_t levels_find_section(const char* file_name);
int32_t levels_section_count();
// The name of a section of the list; null outside it.
const char* levels_section_name(int32_t level_index);

// The unlock lists of the extras and menus, as profile_new_content_test offers a finished level
// to them: whether some entry of the list has a rule that finishing that level at that
// difficulty meets.
enum : int32_t {
    LEVELS_LIST_MENU_CHARS = 0,
    LEVELS_LIST_IMAGES = 1,
    LEVELS_LIST_ENEMIES = 2,
    LEVELS_LIST_FRIENDS = 3,
    LEVELS_LIST_WEAPONS = 4,
    LEVELS_LIST_CONCEPTS = 5,
    LEVELS_LIST_MOVIES = 6,
    LEVELS_LIST_COUNT = 9,  // 7 and 8 hold no entries of levels.tbl
};
bool levels_unlock_list_test(int32_t list, int32_t level_index, int32_t difficulty);
// Whether a rule passes for a local player's profile.
bool levels_rule_passes(int32_t local_index, const unlock_rule& rule);

bool levels_has_position(const char_display* display);
bool levels_has_fov(const char_display* display);
bool extras_weapon_has_position(const extras_weapon* weapon);
bool extras_weapon_has_fov(const extras_weapon* weapon);
