/*
 * Builds the text of two tables in memory, one of body sound sets and one of voice personas, and
 * leaves writing them to the caller. Both builders open with a section header, write a name and
 * its keys per entry, and close with "#End". They share one helper that quotes a value after its
 * key. Optional body sounds are left out when empty, whereas a persona's lines are written even
 * when empty.
 */
#include "tools/kit/voice_tables_writer.h"

#include "tools/kit/table_writer.h"

// The position here is the index into a persona's lines, so reordering one without the other would
// attach sounds to the wrong key.
const char* const Kit_persona_keys[KIT_PERSONA_LINES] = {
    "$Alert:", "$Cower:", "$Flee:", "$Use Good:", "$Use Bad:", "$Timeout:", "$AI Solo VS Player Solo:",
    "$AI Group VS Player Solo:", "$AI Solo VS Player Group:", "$AI Group VS Player Group:", "$Flush Out Target:",
    "$React To Friendly Death:", "$Congratulate:", "$Panic:", "$Bomb:", "$Pain:", "$Death:", "$Fall Scream:",
    "$Alert Above:", "$Alert Below:", "$Alert Right:", "$Alert Left:", "$Teammate Advance:", "$Teammate Retreat:",
    "$Team Advance:", "$Team Retreat:", "$Acknowledge:", "$Throw Grenade:", "$Grenade Alert:",
};

namespace {

void key(std::string* out, const char* name, const std::string& value)
{
    *out += std::string(name) + " " + kit_tbl_quote(value) + "\r\n";
}

}  // namespace

std::string kit_entity_sounds_table_text(const std::vector<kit_entity_sound_set>& sets)
{
    std::string out = "#Entity Sounds\r\n";
    for (const kit_entity_sound_set& s : sets) {
        key(&out, "$Name:", s.name);
        for (const std::string& row : s.footsteps) key(&out, "$Footstep Sound:", row);
        for (const std::string& row : s.climb_footsteps) key(&out, "$Climb Footstep Sounds:", row);
        if (!s.crawl_footstep.empty()) key(&out, "$Crawl Footstep Sound:", s.crawl_footstep);
        for (const std::string& row : s.landings) key(&out, "$LandSnd:", row);
        if (!s.impact_death.empty()) key(&out, "$Impact Death Sound:", s.impact_death);
        if (!s.jump.empty()) key(&out, "$JumpSnd:", s.jump);
        if (!s.squash.empty()) key(&out, "$Squash Sounds:", s.squash);
        out += "\r\n";
    }
    return out + "#End\r\n";
}

std::string kit_personas_table_text(const std::vector<kit_persona>& personas)
{
    std::string out = "#Personas\r\n";
    for (const kit_persona& p : personas) {
        key(&out, "$Name:", p.name);
        // The default omit_line equals the line count and matches no index. Setting it to 15 would
        // drop "$Pain:" alone.
        for (size_t k = 0; k < KIT_PERSONA_LINES; ++k)
            if (k != p.omit_line) key(&out, Kit_persona_keys[k], p.lines[k]);
        out += "\r\n";
    }
    return out + "#End\r\n";
}
