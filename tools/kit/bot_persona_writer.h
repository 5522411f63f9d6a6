// bot_personas.tbl: the match bots' personas in the order the reader takes their keys. Values are
// written as given, so a test can write one that breaks a limit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kit_bot_persona {
    std::string name, easy_name, medium_name, hard_name;  // at most 11 characters each
    int32_t skill = 1, aggression = 50, camping = 20;
    std::string entity_type = "mp_soldier";
    std::string skin = "red", fast_skin = "fast_red";  // at most 15 characters each
    std::string voice = "guard";
    std::vector<std::string> guns;  // weapon names, most preferred first
};
// "#Bot Personas", the personas, "#End".
std::string kit_bot_personas_table_text(const std::vector<kit_bot_persona>& personas);
