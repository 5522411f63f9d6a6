// credits.tbl: one section of plain lines per language, each opened by its heading and closed
// by "#End"; empty lines are empty credits lines.
#pragma once

#include <string>
#include <vector>

struct kit_credits {
    std::vector<std::string> english, german, french;
    // The rest of each heading's line (the reader takes it as the section's first line).
    std::string english_heading_rest;
};

std::string kit_credits_table_text(const kit_credits& credits);
