/*
 * Builds the text of a bot persona table from a list of personas, with each line ended by CR-LF.
 * Texts go through kit_tbl_quote, while numbers are written unchecked.
 */
#include "tools/kit/bot_persona_writer.h"

#include "tools/kit/table_writer.h"

namespace {

void key(std::string* out, const char* name, const std::string& value) { *out += std::string(name) + " " + value + "\r\n"; }

}  // namespace

std::string kit_bot_personas_table_text(const std::vector<kit_bot_persona>& personas)
{
    std::string out = "#Bot Personas\r\n";
    for (const kit_bot_persona& p : personas) {
        key(&out, "$Name:", kit_tbl_quote(p.name));
        // An empty difficulty name falls back to the main name, so a persona with only "Rex" set
        // writes that name four times.
        key(&out, "$EasyName:", kit_tbl_quote(p.easy_name.empty() ? p.name : p.easy_name));
        key(&out, "$MediumName:", kit_tbl_quote(p.medium_name.empty() ? p.name : p.medium_name));
        key(&out, "$HardName:", kit_tbl_quote(p.hard_name.empty() ? p.name : p.hard_name));
        key(&out, "$Skill:", std::to_string(p.skill));
        key(&out, "$Aggression:", std::to_string(p.aggression));
        key(&out, "$Camping:", std::to_string(p.camping));
        key(&out, "$Entity Type:", kit_tbl_quote(p.entity_type));
        key(&out, "$Skin:", kit_tbl_quote(p.skin));
        key(&out, "$Fast Skin:", kit_tbl_quote(p.fast_skin));
        key(&out, "$SndPersona:", kit_tbl_quote(p.voice));
        out += "$Weapon Prefs:\r\n";
        // With no guns the "$Weapon Prefs:" heading still stands, followed directly by the blank
        // line that ends the record.
        for (const std::string& g : p.guns) key(&out, "+gun:", kit_tbl_quote(g));
        out += "\r\n";
    }
    return out + "#End\r\n";
}
