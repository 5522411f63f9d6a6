// game.tbl: the 24 gameplay constants, written token by token so fixtures can reorder, drop
// or lengthen one.
#pragma once

#include <string>
#include <vector>

struct kit_game_table_entry {
    std::string token;   // such as "$Lava Damage Per Second:"
    std::string value;   // written as given: a number, or a quoted text (kit_tbl_quote)
};

// The 24 tokens in their required order with the demo's values (first level "demo.zql").
std::vector<kit_game_table_entry> kit_game_table_defaults();
std::string kit_game_table_text(const std::vector<kit_game_table_entry>& entries);
