// db_debris.tbl as the game's parser reads it: "#DB_Debris", one record per debris id with its
// mesh lines in order, "#End". A record without meshes writes no "$Debris Mesh:" line (a damaged
// table for tests); more than four write them all, as a careless modder would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kit_db_debris {
    std::string name;
    int32_t id = 0;
    std::vector<std::string> meshes;
};

std::string kit_db_debris_table_text(const std::vector<kit_db_debris>& entries);
