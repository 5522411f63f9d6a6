// levels.tbl: the reader of its eight lists in their fixed order, the unlock clauses with the
// shared objective-name table, and the queries of the level list and the unlock lists.
#include "interface/levels_table.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/console.h"
#include "core/fatal_error.h"
#include "core/localize.h"
#include "core/table_parser.h"
#include "player_weapons/profile.h"

// The readers take a table reference, but levels_find_section and find_objective look in this
// object directly. Rules therefore resolve only if this is the table being filled.
levels_table Levels_list;
bool Debug_unlock_all;

namespace {

constexpr int32_t SCRATCH_SIZE = 1024;
// Twelve characters and the terminator.
constexpr int32_t PACKFILE_READ_SIZE = 13;

// A list that would pass its capacity stops the program rather than write past it.
void check_room(int32_t count, int32_t max, const char* what)
{
    // Call it before taking the slot: with room for 10, a count of 9 passes and takes the last
    // index, and a count of 10 stops.
    if (count >= max) fatal_error("levels.tbl: too many %s (max %d)", what, max);
}

void read_quoted(parse_state* p, const char* keyword, char* out, int32_t size)
{
    parse_required_string(p, keyword);
    parse_string(p, out, size);
}

void read_packfile(parse_state* p, const char* prefix, char* out, int32_t size)
{
    // Read into its own buffer so that the prefix can be put in front: "wep" and "a.b" become
    // "wep/a.b", while a null prefix leaves "a.b".
    char name[PACKFILE_READ_SIZE];
    read_quoted(p, "$Packfile:", name, sizeof name);
    if (prefix)
        std::snprintf(out, static_cast<size_t>(size), "%s/%s", prefix, name);
    else
        std::snprintf(out, static_cast<size_t>(size), "%s", name);
}

void read_optional_placement(parse_state* p, const char* position_key, vector3* position, const char* fov_key,
                             float* fov)
{
    *position = {LEVELS_ABSENT, 0.0f, 0.0f};
    *fov = LEVELS_ABSENT;
    // Both keys are optional, but the position must come before the field of view, because each is
    // tried once and in this order.
    if (parse_optional_string(p, position_key)) parse_vector(p, position);
    if (parse_optional_string(p, fov_key)) *fov = parse_float(p);
}

void read_rule(parse_state* p, unlock_rule* rule)
{
    *rule = {0, -1, -1};
    // The defaults above matter for an ENDING clause, where levels_read_unlock returns without
    // setting the objective.
    levels_read_unlock(p, &rule->section, &rule->threshold, &rule->objective);
}

void read_char_display(parse_state* p, char_display* d, const char* prefix)
{
    *d = {};
    // Callers only peek at this token to decide whether another character follows; it is consumed
    // here.
    parse_required_string(p, "$Char:");
    levels_read_text(p, d->name, sizeof d->name);
    read_packfile(p, prefix, d->packfile, sizeof d->packfile);
    read_quoted(p, "$Type:", d->type, sizeof d->type);
    read_quoted(p, "$Animation:", d->animation, sizeof d->animation);
    // Read to move the parser past a required field; the value is not kept.
    char weapon[23];
    read_quoted(p, "$Weapon:", weapon, sizeof weapon);
    read_quoted(p, "$Skin Name:", d->skin_name, sizeof d->skin_name);
    while (parse_optional_string(p, "$Prop:")) {
        // Checked before the index is raised, so prop_count never passes the size of props.
        check_room(d->prop_count, LEVELS_MAX_PROPS, "props of a character");
        char_display_prop& prop = d->props[d->prop_count++];
        parse_string(p, prop.name, sizeof prop.name);
        parse_string(p, prop.attach_point, sizeof prop.attach_point);
    }
    read_optional_placement(p, "$Position:", &d->position, "$FOV:", &d->fov);
    read_rule(p, &d->unlock);
}

// Sections go into one list across all levels, and each level keeps indices into it. That running
// index is the level index used by the unlock rules and the queries.
void read_levels(parse_state* p, levels_table& t)
{
    parse_required_string(p, "#Levels");
    while (parse_optional_string(p, "$Level:")) {
        check_room(t.level_count, LEVELS_MAX_LEVELS, "levels");
        const int32_t group = t.level_count++;
        levels_level& level = t.levels[group];
        levels_read_text(p, level.name, sizeof level.name);
        // Taken before any section is read, so for a level without sections it equals the index
        // where the next level begins.
        level.first_section = t.section_count;
        while (parse_optional_string(p, "$Section:")) {
            check_room(level.section_count, LEVELS_MAX_LEVEL_SECTIONS, "sections in a level");
            // One slot stays for "THE_END".
            if (t.section_count >= LEVELS_MAX_SECTIONS - 1)
                fatal_error("levels.tbl: too many sections (max %d)", LEVELS_MAX_SECTIONS);
            // The record is not cleared here; levels_reset has already emptied the whole table.
            const int32_t index = t.section_count++;
            levels_section& s = t.sections[index];
            s.group = group;
            levels_read_text(p, s.name, sizeof s.name);
            read_quoted(p, "$Filename:", s.file_name, sizeof s.file_name);
            read_quoted(p, "$Bitmap:", s.bitmap, sizeof s.bitmap);
            parse_required_string(p, "$Description:");
            levels_read_text(p, s.description, sizeof s.description);
            level.sections[level.section_count++] = index;
        }
    }
    // The closing entry is counted like a real section, so levels_find_section("THE_END") returns
    // the last index and a rule may name it. Its group of -1 sets it apart from sections that
    // belong to a level.
    levels_section& end = t.sections[t.section_count++];
    end = {};
    std::snprintf(end.file_name, sizeof end.file_name, "THE_END");
    end.group = -1;
    parse_required_string(p, "#End");
}

void read_menu_chars(parse_state* p, levels_table& t)
{
    parse_required_string(p, "#Main Char Meshes");
    while (parse_peek_string(p, "$Char:")) {
        check_room(t.menu_char_count, LEVELS_MAX_MENU_CHARS, "main menu characters");
        menu_char& c = t.menu_chars[t.menu_char_count++];
        c = {};
        read_char_display(p, &c.display, nullptr);
        // A second placement with its own keys, kept beside the one inside the display record.
        read_optional_placement(p, "$MMPosition:", &c.mm_position, "$MMFOV:", &c.mm_fov);
        read_quoted(p, "$Loading BG:", c.loading_bg[0], sizeof c.loading_bg[0]);
        // The first background is required and the others are optional. The capacity test comes
        // before the parse, so a full list does not swallow the next keyword.
        for (int32_t i = 1; i < LEVELS_MAX_LOADING_BGS && parse_optional_string(p, "$Loading BG:"); ++i)
            parse_string(p, c.loading_bg[i], sizeof c.loading_bg[i]);
        // Each slot of the array must have its text; a shorter block fails on the required key.
        for (auto& text : c.text) {
            parse_required_string(p, "$Text:");
            levels_read_text(p, text, sizeof text);
        }
        while (parse_optional_string(p, "$Idle:")) {
            check_room(c.idle_count, LEVELS_MAX_IDLES, "idle animations of a character");
            parse_string(p, c.idles[c.idle_count], sizeof c.idles[0]);
            ++c.idle_count;
        }
        // Starts out as the animation named in the display record.
        std::snprintf(c.play_animation, sizeof c.play_animation, "%s", c.display.animation);
    }
    parse_required_string(p, "#End");
}

void read_images(parse_state* p, levels_table& t)
{
    parse_required_string(p, "#Mainmenu Images");
    // The position in this array is the kind stored with the image: 0 for vertical, 1 for
    // horizontal. The outer loop runs once per kind, so all vertical images must stand before the
    // horizontal ones.
    static const char* const keys[2] = {"$Vert Bitmap:", "$Horz Bitmap:"};
    for (uint8_t kind = 0; kind < 2; ++kind)
        while (parse_optional_string(p, keys[kind])) {
            check_room(t.image_count, LEVELS_MAX_IMAGES, "main menu images");
            menu_image& image = t.images[t.image_count++];
            image.kind = kind;
            parse_string(p, image.file_name, sizeof image.file_name);
            read_rule(p, &image.unlock);
        }
    parse_required_string(p, "#End");
}

// Fills the enemy and friend lists alike. The count pointer leads into the table, so the total is
// kept there as the loop runs.
void read_characters(parse_state* p, const char* header, char_display* list, int32_t* count, int32_t max,
                     const char* what, const char* prefix, bool first_bare)
{
    parse_required_string(p, header);
    while (parse_peek_string(p, "$Char:")) {
        check_room(*count, max, what);
        // The first enemy names its packfile as it is.
        read_char_display(p, &list[*count], first_bare && *count == 0 ? nullptr : prefix);
        // Raised only after the record is read, because the test for the first entry above relies
        // on the count still being 0.
        ++*count;
    }
    parse_required_string(p, "#End");
}

void read_weapons(parse_state* p, levels_table& t)
{
    parse_required_string(p, "#Extras Weapons");
    while (parse_optional_string(p, "$Name:")) {
        check_room(t.weapon_count, LEVELS_MAX_WEAPONS, "extras weapons");
        extras_weapon& w = t.weapons[t.weapon_count++];
        w = {};
        levels_read_text(p, w.name, sizeof w.name);
        parse_required_string(p, "$Full Name:");
        levels_read_text(p, w.full_name, sizeof w.full_name);
        read_quoted(p, "$Mesh:", w.mesh, sizeof w.mesh);
        // Gives "wep/" and the name from the table.
        read_packfile(p, "wep", w.packfile, sizeof w.packfile);
        read_optional_placement(p, "$Position:", &w.position, "$FOV:", &w.fov);
        read_rule(p, &w.unlock);
    }
    parse_required_string(p, "#End");
}

void read_concepts(parse_state* p, levels_table& t)
{
    parse_required_string(p, "#Extras Concepts");
    // The number of groups is fixed, so each one must be present even if it holds no pictures.
    for (int32_t g = 0; g < LEVELS_CONCEPT_GROUPS; ++g) {
        concept_group& group = t.concept_groups[g];
        parse_required_string(p, "$Group:");
        levels_read_text(p, group.name, sizeof group.name);
        // Pictures of all groups share one array. A group ends where the next one begins, and the
        // last ends at picture_count.
        group.first_picture = t.picture_count;
        int32_t package = -1;  // of this group
        for (;;) {
            // A package applies to the pictures after it until the next package line, so one group
            // may draw on several.
            if (parse_optional_string(p, "$PEG Filename:")) {
                check_room(t.package_count, LEVELS_MAX_PACKAGES, "concept packages");
                package = t.package_count++;
                concept_package& k = t.packages[package];
                parse_string(p, k.peg_file, sizeof k.peg_file);
                read_packfile(p, "cncpt", k.packfile, sizeof k.packfile);
                k.group = g;
            }
            // Neither a package nor a picture follows, so the group is complete.
            if (!parse_peek_string(p, "$Filename:")) break;
            // A picture needs a package of its own group to be shown from.
            if (package < 0) parse_error(p, "\"$PEG Filename:\"");
            parse_required_string(p, "$Filename:");
            check_room(t.picture_count, LEVELS_MAX_PICTURES, "concept pictures");
            concept_picture& picture = t.pictures[t.picture_count++];
            parse_string(p, picture.file_name, sizeof picture.file_name);
            // An index into the shared package list, not a number within the group.
            picture.package = package;
            read_rule(p, &picture.unlock);
        }
    }
    parse_required_string(p, "#End");
}

void read_movies(parse_state* p, levels_table& t)
{
    parse_required_string(p, "#Extras Movies");
    while (parse_optional_string(p, "$Name:")) {
        check_room(t.movie_count, LEVELS_MAX_MOVIES, "movies");
        extras_movie& m = t.movies[t.movie_count++];
        levels_read_text(p, m.name, sizeof m.name);
        parse_required_string(p, "$Filename:");
        // Goes through the language reader, so a movie may name a separate file for each language.
        levels_read_text(p, m.file_name, sizeof m.file_name);
        read_quoted(p, "$Bitmap:", m.bitmap, sizeof m.bitmap);
        read_rule(p, &m.unlock);
    }
    parse_required_string(p, "#End");
}

// Returns the index of the objective, adding it at first sight. The section is part of the key:
// the same name under two sections makes two entries, while a repeat under one section, in any
// case, shares its entry.
int32_t find_objective(const char* name, int32_t section)
{
    levels_table& t = Levels_list;
    for (int32_t i = 0; i < t.objective_count; ++i)
        if (t.objectives[i].section == section && strcasecmp(t.objectives[i].name, name) == 0) return i;
    // Tested only when a new entry is needed, so known names still resolve in a full table.
    check_room(t.objective_count, LEVELS_MAX_OBJECTIVES, "objective names");
    levels_objective& o = t.objectives[t.objective_count];
    std::snprintf(o.name, sizeof o.name, "%s", name);
    o.section = section;
    return t.objective_count++;
}

bool rule_met_by(const unlock_rule& rule, int32_t level_index, int32_t difficulty)
{
    // The threshold is the lowest difficulty that counts: 2 fails at difficulty 1 and passes at 2
    // or above. The objective plays no part here, and ENDING rules never match.
    return rule.section == level_index && rule.section != LEVELS_UNLOCK_ENDING && rule.threshold <= difficulty;
}

// Works for record types that have an unlock member of their own. Menu characters keep theirs
// inside display and need a separate loop.
template <typename T>
bool any_met(const T* list, int32_t count, int32_t level_index, int32_t difficulty)
{
    for (int32_t i = 0; i < count; ++i)
        if (rule_met_by(list[i].unlock, level_index, difficulty)) return true;
    return false;
}

CONSOLE_BOOL(Cmd_unlock_all, "unlock_all", Debug_unlock_all);

}  // namespace

void levels_reset() { Levels_list = {}; }

void levels_read_text(parse_state* p, char* out, int32_t size)
{
    // Text comes either as one string or as three marked ones. This test consumes the "En:"
    // marker, which is why the loop below asks for markers only from the second language on.
    if (!parse_optional_string(p, "En:")) {
        parse_string(p, out, size);
        return;
    }
    static const char* const markers[3] = {"En:", "Gr:", "Fr:"};
    char scratch[SCRATCH_SIZE];
    // Serves as an index into markers. If it is none of 0, 1 or 2, every string goes to scratch
    // and out stays as it was.
    const int32_t keep = lang_current();
    for (int32_t lang = 0; lang < 3; ++lang) {
        if (lang > 0) parse_required_string(p, markers[lang]);
        if (lang == keep)
            parse_string(p, out, size);
        else
            parse_string(p, scratch, sizeof scratch);
    }
}

void levels_read_unlock(parse_state* p, int32_t* section, int32_t* threshold, int32_t* objective)
{
    // Without a clause the rule is section 0, threshold -1 and no objective, which rule_met_by
    // accepts for level index 0 at difficulty 0 and up.
    if (!parse_optional_string(p, "$Unlocked:")) {
        *section = 0;
        *threshold = -1;
        *objective = -1;
        return;
    }
    char name[32];
    parse_string(p, name, sizeof name);
    *threshold = parse_int(p);
    // ENDING stands for no section, so it must be caught before the name is looked up. It takes a
    // threshold but no objective clause.
    if (strcasecmp(name, "ENDING") == 0) {
        *section = LEVELS_UNLOCK_ENDING;
        return;
    }
    *section = levels_find_section(name);
    *objective = -1;
    // The section has to be resolved first, as it is half of the key for the objective.
    if (parse_optional_string(p, "$Obj:")) {
        char objective_name[24];
        parse_string(p, objective_name, sizeof objective_name);
        *objective = find_objective(objective_name, *section);
    }
}

void levels_read_table(parse_state* p)
{
    // The readers append at the current counts, so a second read without this reset would add to
    // the old lists.
    levels_reset();
    levels_table& t = Levels_list;
    // Must come first: the unlock clauses in the later lists turn file names into section indices
    // and would find none in an empty list. The remaining calls follow the order of the lists in
    // the file.
    read_levels(p, t);
    read_menu_chars(p, t);
    read_images(p, t);
    read_characters(p, "#Extras Enemies", t.enemies, &t.enemy_count, LEVELS_MAX_ENEMIES, "extras enemies", "enmy",
                    true);
    read_characters(p, "#Extras Friends", t.friends, &t.friend_count, LEVELS_MAX_FRIENDS, "extras friends", "frnd",
                    false);
    read_weapons(p, t);
    read_concepts(p, t);
    read_movies(p, t);
}

void levels_load_table()
{
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "levels.tbl");
    levels_read_table(&p);
    parse_close(&p);
    parse_destroy(&p);
}

int32_t levels_find_section(const char* file_name)
{
    if (file_name == nullptr) return -1;
    const levels_table& t = Levels_list;
    // A linear search that ignores case. If a file name is listed twice, the first section wins.
    for (int32_t i = 0; i < t.section_count; ++i)
        if (strcasecmp(t.sections[i].file_name, file_name) == 0) return i;
    return -1;
}

// Includes the closing "THE_END" entry, so the last index is not a playable section.
int32_t levels_section_count() { return Levels_list.section_count; }

const char* levels_section_name(int32_t level_index)
{
    // Any index outside the list gives null, so the -1 of a failed levels_find_section may be
    // passed on.
    if (level_index < 0 || level_index >= Levels_list.section_count) return nullptr;
    return Levels_list.sections[level_index].name;
}

// Tells whether at least one item of the chosen list has a rule naming this level index with a
// threshold at or below the difficulty. It compares table data only; the player's profile is
// consulted in levels_rule_passes.
bool levels_unlock_list_test(int32_t list, int32_t level_index, int32_t difficulty)
{
    const levels_table& t = Levels_list;
    switch (list) {
    case LEVELS_LIST_MENU_CHARS:
        // Written out because the rule sits one level deeper, in display.
        for (int32_t i = 0; i < t.menu_char_count; ++i)
            if (rule_met_by(t.menu_chars[i].display.unlock, level_index, difficulty)) return true;
        return false;
    case LEVELS_LIST_IMAGES: return any_met(t.images, t.image_count, level_index, difficulty);
    case LEVELS_LIST_ENEMIES: return any_met(t.enemies, t.enemy_count, level_index, difficulty);
    case LEVELS_LIST_FRIENDS: return any_met(t.friends, t.friend_count, level_index, difficulty);
    case LEVELS_LIST_WEAPONS: return any_met(t.weapons, t.weapon_count, level_index, difficulty);
    case LEVELS_LIST_CONCEPTS: return any_met(t.pictures, t.picture_count, level_index, difficulty);
    case LEVELS_LIST_MOVIES: return any_met(t.movies, t.movie_count, level_index, difficulty);
    // An unknown list number counts as nothing met.
    default: return false;
    }
}

bool levels_rule_passes(int32_t local_index, const unlock_rule& rule)
{
    // The profile keeps the difficulty reached per following section, so a rule naming section s
    // reads the record of level index s; a file not in the list (-1) is never reached.
    return profile_test_unlock(local_index, rule.section, rule.threshold, rule.objective);
}

// The x component alone carries the absent mark, matching read_optional_placement, which sets the
// other two to 0. The exact comparison holds because the same constant was stored. A null record
// counts as having no position, and the three tests below follow the same pattern.
bool levels_has_position(const char_display* display) { return display && display->position.x != LEVELS_ABSENT; }
bool levels_has_fov(const char_display* display) { return display && display->fov != LEVELS_ABSENT; }
bool extras_weapon_has_position(const extras_weapon* weapon) { return weapon && weapon->position.x != LEVELS_ABSENT; }
bool extras_weapon_has_fov(const extras_weapon* weapon) { return weapon && weapon->fov != LEVELS_ABSENT; }
