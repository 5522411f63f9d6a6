// The front end's tables, written in the order their readers take the keywords: levels.tbl (all
// eight lists, the three text forms, unlock clauses), tournament.tbl, debug_menu.tbl and
// endgame.tbl.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A localised text: one quoted string, or (with german or french set) the "En:"/"Gr:"/"Fr:" form.
struct kit_text {
    std::string english, german, french;
    bool three_forms = false;
    kit_text() = default;
    kit_text(const char* text) : english(text) {}
    kit_text(std::string text) : english(std::move(text)) {}
    kit_text(std::string en, std::string gr, std::string fr)
        : english(std::move(en)), german(std::move(gr)), french(std::move(fr)), three_forms(true) {}
};

// An optional "$Unlocked:" clause: empty file writes none; "ENDING" takes the ending index.
struct kit_unlock {
    std::string file;
    int32_t threshold = 0;
    std::string objective;  // optional "$Obj:"
};

struct kit_level_section {
    kit_text name;
    std::string file, bitmap;
    kit_text description;
};
struct kit_level {
    kit_text name;
    std::vector<kit_level_section> sections;
};

struct kit_char_display {
    kit_text name;
    std::string packfile, type, animation, weapon, skin;
    std::vector<std::pair<std::string, std::string>> props;  // name, attach point
    bool has_position = false;
    float position[3] = {0, 0, 0};
    bool has_fov = false;
    float fov = 0;
    kit_unlock unlock;
};

struct kit_menu_char {
    kit_char_display display;
    bool has_mm_position = false;
    float mm_position[3] = {0, 0, 0};
    bool has_mm_fov = false;
    float mm_fov = 0;
    std::vector<std::string> loading_bgs{"loading_bg.tga"};  // the first is required
    kit_text text[4] = {"", "", "", ""};
    std::vector<std::string> idles;
};

struct kit_menu_image {
    std::string file;
    bool horizontal = false;
    kit_unlock unlock;
};

struct kit_extras_weapon {
    kit_text name, full_name;
    std::string mesh, packfile;
    bool has_position = false;
    float position[3] = {0, 0, 0};
    bool has_fov = false;
    float fov = 0;
    kit_unlock unlock;
};

struct kit_concept_entry {
    std::string peg, packfile;  // a new package when peg is set
    std::string file;           // empty: the package alone (ends the group)
    kit_unlock unlock;
};
struct kit_concept_group {
    kit_text name;
    std::vector<kit_concept_entry> entries;
};

struct kit_movie {
    kit_text name, file;
    std::string bitmap;
    kit_unlock unlock;
};

struct kit_levels_table {
    std::vector<kit_level> levels;
    std::vector<kit_menu_char> menu_chars;
    std::vector<kit_menu_image> images;  // written vertical ones first, as the reader takes them
    std::vector<kit_char_display> enemies, friends;
    std::vector<kit_extras_weapon> weapons;
    kit_concept_group concepts[5];
    std::vector<kit_movie> movies;
};

std::string kit_levels_table_text(const kit_levels_table& table);

struct kit_tournament_event {
    std::string name, file;
    bool instagib = false, unlimited_ammo = false, reloads = true, no_powerups = false;
    int32_t score_limit = 10, time_limit = 5;
    std::vector<std::string> bots;
};
std::string kit_tournament_table_text(const std::vector<kit_tournament_event>& events);

struct kit_debug_item {
    std::string text;
    std::string command;  // a console line, or
    std::string target;   // the title of the menu a "$Goto:" opens
};
struct kit_debug_menu {
    std::string title;
    std::vector<kit_debug_item> items;
};
std::string kit_debug_menu_table_text(const std::vector<kit_debug_menu>& menus);

struct kit_endgame_entry {
    std::string name;
    std::vector<std::string> english, german, french;  // lines of each block
};
std::string kit_endgame_table_text(const std::vector<kit_endgame_entry>& entries);

// ps2_multi.tbl: the multiplayer levels (each put into the lists of the game types it names:
// "dm", "team dm", "ctf", "bagman", "team bagman", "regime", "arena", "team arean") and the
// characters. Its localised texts are always written in the three-language form.
struct kit_multi_level {
    kit_text name;
    std::string image = "multi_bg.tga";
    std::string level_file;
    kit_text description = "";
    int32_t bots[2] = {1, 4};
    std::vector<std::string> types;
    bool has_lock = false;
    int32_t lock_id = 0;
    std::string locked_image;
    bool no_bots = false;
    kit_unlock unlock;
};
struct kit_multi_character {
    kit_text name;
    std::string bot_image = "multi_bg.tga", icon = "multi_bg.tga";
    std::string entity_type, persona, skin, fast_skin;
    std::string prop;  // empty: none
    bool has_lock = false;
    int32_t lock_id = 0;
    std::string locked_image;
    kit_unlock unlock;
};
struct kit_multi_table {
    std::vector<kit_multi_level> levels;
    std::vector<kit_multi_character> characters;
};
std::string kit_multi_table_text(const kit_multi_table& table);
