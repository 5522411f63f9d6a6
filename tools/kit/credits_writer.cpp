// credits.tbl writer.
#include "tools/kit/credits_writer.h"

namespace {

// heading and rest are joined with nothing between them, so rest must bring its own leading space
// if one is wanted.
void section(std::string* out, const char* heading, const std::string& rest, const std::vector<std::string>& lines)
{
    *out += heading;
    *out += rest + "\r\n";
    for (const std::string& line : lines) *out += line + "\r\n";
    *out += "#End\r\n";
}

} // namespace

std::string kit_credits_table_text(const kit_credits& c)
{
    std::string out;
    // The three sections always appear in this order; a language without lines still gets its
    // heading and "#End".
    section(&out, "#English", c.english_heading_rest, c.english);
    section(&out, "#German", "", c.german);
    section(&out, "#French", "", c.french);
    return out;
}
