// What "zqkit zql-info" tells of a level file: its header and chunk list, then what the game's
// own level reader and the geometry checker make of it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The report; false when the file is damaged (the report's last line says why).
bool kit_level_info(const std::vector<uint8_t>& bytes, const std::string& name, std::string* out);
