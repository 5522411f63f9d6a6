// Writers of the front end's tables.
#include "tools/kit/frontend_tables_writer.h"

#include <cstdio>

#include "tools/kit/table_writer.h"

namespace {

const char* const EOL = "\r\n";

// Writes one quoted string, or the three language forms on one line when the text has them. An
// empty German or French form is still written, without falling back to English.
std::string text(const kit_text& t)
{
    if (!t.three_forms) return kit_tbl_quote(t.english);
    return "En: " + kit_tbl_quote(t.english) + " Gr: " + kit_tbl_quote(t.german) + " Fr: " + kit_tbl_quote(t.french);
}

// Uses the shortest of the usual forms, up to six significant digits, so 1.0 is written as "1".
std::string number(float v)
{
    char out[32];
    std::snprintf(out, sizeof out, "%g", v);
    return out;
}

std::string vector_text(const float v[3]) { return "<" + number(v[0]) + ", " + number(v[1]) + ", " + number(v[2]) + ">"; }

// Puts one space between key and value and ends the line. Markers that stand alone add EOL
// themselves, to avoid a trailing space.
std::string line(const std::string& key, const std::string& value) { return key + " " + value + EOL; }

// The file decides whether there is a lock at all: without it the threshold and objective are left
// out too, and the empty result lets callers append it unconditionally.
std::string unlock(const kit_unlock& u)
{
    if (u.file.empty()) return "";
    std::string out = line("$Unlocked:", kit_tbl_quote(u.file) + " " + std::to_string(u.threshold));
    if (!u.objective.empty()) out += line("$Obj:", kit_tbl_quote(u.objective));
    return out;
}

// Writes the fields shared by the main menu characters and the extras lists. Position and field of
// view depend on their flags rather than their values, so a zero can be written. The unlock comes
// last.
std::string char_display(const kit_char_display& d)
{
    std::string out = line("$Char:", text(d.name));
    out += line("$Packfile:", kit_tbl_quote(d.packfile));
    out += line("$Type:", kit_tbl_quote(d.type));
    out += line("$Animation:", kit_tbl_quote(d.animation));
    out += line("$Weapon:", kit_tbl_quote(d.weapon));
    out += line("$Skin Name:", kit_tbl_quote(d.skin));
    for (const auto& [name, attach] : d.props) out += line("$Prop:", kit_tbl_quote(name) + " " + kit_tbl_quote(attach));
    if (d.has_position) out += line("$Position:", vector_text(d.position));
    if (d.has_fov) out += line("$FOV:", number(d.fov));
    return out + unlock(d.unlock);
}

// Wraps a list in its header and "#End"; an empty list still leaves a complete, empty section.
std::string characters(const char* header, const std::vector<kit_char_display>& list)
{
    std::string out = std::string(header) + EOL;
    for (const kit_char_display& d : list) out += char_display(d);
    return out + "#End" + EOL + EOL;
}

}  // namespace

// Writes eight sections in a fixed order, each closed by "#End" even when it has no entries.
// Optional fields are skipped whole, key included.
std::string kit_levels_table_text(const kit_levels_table& t)
{
    std::string out = std::string("#Levels") + EOL;
    for (const kit_level& level : t.levels) {
        out += line("$Level:", text(level.name));
        for (const kit_level_section& s : level.sections) {
            out += line("$Section:", text(s.name));
            out += line("$Filename:", kit_tbl_quote(s.file));
            out += line("$Bitmap:", kit_tbl_quote(s.bitmap));
            out += line("$Description:", text(s.description));
        }
    }
    out += std::string("#End") + EOL + EOL + "#Main Char Meshes" + EOL;
    for (const kit_menu_char& c : t.menu_chars) {
        // The shared fields come first, with any unlock lines, and the fields only a menu
        // character has follow them.
        out += char_display(c.display);
        if (c.has_mm_position) out += line("$MMPosition:", vector_text(c.mm_position));
        if (c.has_mm_fov) out += line("$MMFOV:", number(c.mm_fov));
        for (const std::string& bg : c.loading_bgs) out += line("$Loading BG:", kit_tbl_quote(bg));
        for (const kit_text& t4 : c.text) out += line("$Text:", text(t4));
        for (const std::string& idle : c.idles) out += line("$Idle:", kit_tbl_quote(idle));
    }
    out += std::string("#End") + EOL + EOL + "#Mainmenu Images" + EOL;
    // Two passes over the same list group the images, vertical ones first and then horizontal, and
    // keep the given order within each group. Each unlock stays directly after its image.
    for (bool horizontal : {false, true})
        for (const kit_menu_image& image : t.images)
            if (image.horizontal == horizontal)
                out += line(horizontal ? "$Horz Bitmap:" : "$Vert Bitmap:", kit_tbl_quote(image.file)) + unlock(image.unlock);
    out += std::string("#End") + EOL + EOL;
    out += characters("#Extras Enemies", t.enemies);
    out += characters("#Extras Friends", t.friends);
    out += std::string("#Extras Weapons") + EOL;
    for (const kit_extras_weapon& w : t.weapons) {
        out += line("$Name:", text(w.name));
        out += line("$Full Name:", text(w.full_name));
        out += line("$Mesh:", kit_tbl_quote(w.mesh));
        out += line("$Packfile:", kit_tbl_quote(w.packfile));
        if (w.has_position) out += line("$Position:", vector_text(w.position));
        if (w.has_fov) out += line("$FOV:", number(w.fov));
        out += unlock(w.unlock);
    }
    out += std::string("#End") + EOL + EOL + "#Extras Concepts" + EOL;
    for (const kit_concept_group& g : t.concepts) {
        out += line("$Group:", text(g.name));
        for (const kit_concept_entry& e : g.entries) {
            // The two halves are independent: an entry can write the PEG with its packfile, the
            // file with its unlock, or both in this order. The unlock belongs to the file line and
            // is written only with it.
            if (!e.peg.empty()) out += line("$PEG Filename:", kit_tbl_quote(e.peg)) + line("$Packfile:", kit_tbl_quote(e.packfile));
            if (!e.file.empty()) out += line("$Filename:", kit_tbl_quote(e.file)) + unlock(e.unlock);
        }
    }
    out += std::string("#End") + EOL + EOL + "#Extras Movies" + EOL;
    for (const kit_movie& m : t.movies) {
        out += line("$Name:", text(m.name));
        // A movie's file name is a text of its own, so it can differ by language, unlike the
        // bitmap.
        out += line("$Filename:", text(m.file));
        out += line("$Bitmap:", kit_tbl_quote(m.bitmap));
        out += unlock(m.unlock);
    }
    return out + "#End" + EOL;
}

// Switches are written as the words true and false, and limits as plain whole numbers. Every field
// appears for each event, whatever its value.
std::string kit_tournament_table_text(const std::vector<kit_tournament_event>& events)
{
    std::string out = std::string("#Tournament") + EOL;
    for (const kit_tournament_event& e : events) {
        out += line("$Event Name:", kit_tbl_quote(e.name));
        out += line("$Filename:", kit_tbl_quote(e.file));
        out += line("$Instagib:", e.instagib ? "true" : "false");
        out += line("$Unlimited Ammo:", e.unlimited_ammo ? "true" : "false");
        out += line("$Reloads:", e.reloads ? "true" : "false");
        out += line("$No Powerups:", e.no_powerups ? "true" : "false");
        out += line("$Score Limit:", std::to_string(e.score_limit));
        out += line("$Time Limit:", std::to_string(e.time_limit));
        // Stands alone on its line; the bots follow one per line, and an event without bots keeps
        // the bare heading.
        out += std::string("$Opponents:") + EOL;
        for (const std::string& bot : e.bots) out += line("+bot:", kit_tbl_quote(bot));
    }
    return out + "#End" + EOL;
}

// Has no section markers: a menu runs until the next "$Menu:" line or the end of the text.
std::string kit_debug_menu_table_text(const std::vector<kit_debug_menu>& menus)
{
    std::string out;
    for (const kit_debug_menu& m : menus) {
        out += line("$Menu:", kit_tbl_quote(m.title));
        for (const kit_debug_item& item : m.items) {
            out += line("$Item:", kit_tbl_quote(item.text));
            // A target makes the item a jump to another menu and wins over a command if both are
            // set. Otherwise the command is written without a key, indented by two spaces.
            out += item.target.empty() ? std::string("  ") + kit_tbl_quote(item.command) + EOL
                                       : line("  $Goto:", kit_tbl_quote(item.target));
        }
    }
    return out;
}

// Writes all three language blocks for each entry, even empty ones, so that their order stays
// fixed.
std::string kit_endgame_table_text(const std::vector<kit_endgame_entry>& entries)
{
    std::string out;
    for (const kit_endgame_entry& e : entries) {
        out += line("$Name:", kit_tbl_quote(e.name));
        const std::pair<const char*, const std::vector<std::string>*> blocks[3] = {
            {"En:", &e.english}, {"Gr:", &e.german}, {"Fr:", &e.french}};
        for (const auto& [marker, lines] : blocks) {
            out += std::string(marker) + EOL;
            // Text lines go out as they are, without quotes, and the block ends with a lower-case
            // "#end", unlike the "#End" of the other tables.
            for (const std::string& l : *lines) out += l + EOL;
            out += std::string("#end") + EOL;
        }
    }
    return out;
}

namespace {

// The multiplayer table takes names in three languages without exception, so a text with a single
// form repeats its English in the German and French places.
std::string three_forms(const kit_text& t)
{
    if (t.three_forms) return text(t);
    return "En: " + kit_tbl_quote(t.english) + " Gr: " + kit_tbl_quote(t.english) + " Fr: " + kit_tbl_quote(t.english);
}

// Writes both lines or neither. The flag decides, not the number, so a lock with id 0 is still
// written.
std::string lock(bool has_lock, int32_t id, const std::string& image)
{
    if (!has_lock) return "";
    return line("$LockID:", std::to_string(id)) + line("$LockedImageName:", kit_tbl_quote(image));
}

// Each name brings its own leading space, so an empty list becomes "( )".
std::string flag_list(const std::vector<std::string>& names)
{
    std::string out = "(";
    for (const std::string& n : names) out += " " + kit_tbl_quote(n);
    return out + " )";
}

}  // namespace

// Writes the levels and then the characters, closing each entry with a blank line. Names and level
// descriptions go through three_forms, while file and type names are single quoted strings.
std::string kit_multi_table_text(const kit_multi_table& t)
{
    std::string out = std::string("#Levels") + EOL;
    for (const kit_multi_level& l : t.levels) {
        out += line("$ScreenName:", three_forms(l.name));
        out += line("$ImageName:", kit_tbl_quote(l.image));
        out += line("$LevelName:", kit_tbl_quote(l.level_file));
        out += line("$Description:", three_forms(l.description));
        // Both bot numbers share one line, in array order.
        out += line("$Num bots:", std::to_string(l.bots[0]) + " " + std::to_string(l.bots[1]));
        out += line("$Type:", flag_list(l.types));
        out += lock(l.has_lock, l.lock_id, l.locked_image);
        if (l.no_bots) out += line("$Flags:", flag_list({"no_bots"}));
        // The EOL is added even when there is no unlock, which keeps the blank line between
        // entries.
        out += unlock(l.unlock) + EOL;
    }
    out += std::string("#End") + EOL + EOL + "#Characters" + EOL;
    for (const kit_multi_character& c : t.characters) {
        out += line("$ScreenName:", three_forms(c.name));
        out += line("$BotImageName:", kit_tbl_quote(c.bot_image));
        out += line("$IconName:", kit_tbl_quote(c.icon));
        out += line("$EntityType:", kit_tbl_quote(c.entity_type));
        out += line("$SndPersona:", kit_tbl_quote(c.persona));
        out += line("$SkinName:", kit_tbl_quote(c.skin));
        out += line("$FastSkinName:", kit_tbl_quote(c.fast_skin));
        if (!c.prop.empty()) out += line("$Prop:", kit_tbl_quote(c.prop));
        out += lock(c.has_lock, c.lock_id, c.locked_image);
        out += unlock(c.unlock) + EOL;
    }
    return out + "#End" + EOL;
}
