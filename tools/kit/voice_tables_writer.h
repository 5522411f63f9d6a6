// entity_sounds.tbl and personas.tbl, written in the order the readers take their keys: the
// sound sets of an entity's body, and the voice personas with their 29 lines.
#pragma once

#include <array>
#include <string>
#include <vector>

struct kit_entity_sound_set {
    std::string name;                     // at most 15 characters
    std::vector<std::string> footsteps;   // sound-set rows, each stored at its row's material
    std::vector<std::string> climb_footsteps;
    std::string crawl_footstep;           // optional
    std::vector<std::string> landings;
    std::string impact_death, jump, squash;  // optional
};
// "#Entity Sounds", the sets, "#End".
std::string kit_entity_sounds_table_text(const std::vector<kit_entity_sound_set>& sets);

constexpr size_t KIT_PERSONA_LINES = 29;
struct kit_persona {
    std::string name;
    std::array<std::string, KIT_PERSONA_LINES> lines;  // sound-set rows by line kind, "" none
    size_t omit_line = KIT_PERSONA_LINES;              // a line whose key is left out (a broken table)
};
// The keys of the line kinds, in order.
extern const char* const Kit_persona_keys[KIT_PERSONA_LINES];
// "#Personas", the personas, "#End".
std::string kit_personas_table_text(const std::vector<kit_persona>& personas);
