// The demo game folder pipeline and its first steps: settings files and the load groups.
#include "tools/kit/demo_build.h"
#include "tools/kit/demo_match.h"
#include "tools/kit/effect_writer.h"

#include "tools/kit/byte_writer.h"
#include "tools/kit/demo_graphics.h"
#include "tools/kit/demo_menu.h"
#include "tools/kit/demo_front_end.h"
#include "tools/kit/demo_models.h"
#include "tools/kit/demo_sound.h"
#include "tools/kit/config_writer.h"
#include "tools/kit/demo_tables.h"
#include "tools/kit/level_compiler.h"
#include "tools/kit/patch_writer.h"
#include "tools/kit/toc_writer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>

// Compares names without regard to ASCII case and returns the group itself, so callers change it
// in place. The sizes are compared first because std::equal reads as many characters from name as
// g.name has. The casts matter because std::tolower is undefined for negative char values.
kit_demo_group* kit_demo_find_group(kit_demo* demo, const std::string& name)
{
    for (kit_demo_group& g : demo->groups) {
        if (g.name.size() == name.size() &&
            std::equal(g.name.begin(), g.name.end(), name.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                   std::tolower(static_cast<unsigned char>(b)); }))
            return &g;
    }
    return nullptr;
}

bool kit_demo_add_file(kit_demo* demo, const std::string& group, const std::string& name,
                       const std::vector<uint8_t>& bytes)
{
    // Groups are never created here, so the manifest must have been parsed before a step adds
    // files.
    kit_demo_group* g = kit_demo_find_group(demo, group);
    if (g == nullptr) {
        demo->error = "no load group \"" + group + "\" in the manifest for " + name;
        return false;
    }
    // A file already in the group under the same name gets new bytes and keeps its place, so a
    // later step can replace what the manifest loaded. This match respects case, unlike the group
    // lookup: "A.tbl" and "a.tbl" stay two files.
    for (kit_blob& f : g->files) {
        if (f.name == name) {
            f.bytes = bytes;
            return true;
        }
    }
    g->files.push_back({name, bytes});
    return true;
}

bool kit_demo_add_text(kit_demo* demo, const std::string& group, const std::string& name, const std::string& text)
{
    std::string crlf = kit_crlf(text);
    return kit_demo_add_file(demo, group, name, std::vector<uint8_t>(crlf.begin(), crlf.end()));
}

bool kit_demo_read_source(kit_demo* demo, const std::string& relative, std::vector<uint8_t>* bytes)
{
    if (!kit_read_file(demo->source + "/" + relative, bytes)) {
        demo->error = "cannot read " + demo->source + "/" + relative;
        return false;
    }
    return true;
}

// Looks only at the end of the lower-cased name, so "Notes.TXT" counts as text and "notes.txt.bak"
// does not.
static bool is_text_name(const std::string& name)
{
    static const char* const text_extensions[] = {".tbl", ".txt", ".ini", ".ver", ".arr", ".cfg"};
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* ext : text_extensions) {
        std::string e(ext);
        if (lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0)
            return true;
    }
    return false;
}

// A manifest name becomes a path under the output folder, and a source one under the source
// folder: no absolute path, no ".." step (either separator, as the game reads both) and no
// control characters.
static bool stays_in_output(const std::string& name)
{
    // Besides a leading separator this refuses a drive prefix such as "C:", with or without a
    // separator after it. An empty name is refused too.
    if (name.empty() || name[0] == '/' || name[0] == '\\' ||
        (name.size() > 1 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':'))
        return false;
    size_t start = 0;
    // Runs one step past the last character so that the final part is compared as well; without it
    // "maps/.." would pass. The tests of i against the size keep name[i] within the text.
    for (size_t i = 0; i <= name.size(); ++i) {
        if (i < name.size() && static_cast<unsigned char>(name[i]) < 0x20)
            return false;
        if (i == name.size() || name[i] == '/' || name[i] == '\\') {
            // Only a part that is exactly ".." is refused: in "a/../b" the second part starts at 2
            // and is two long, while "a..b" is a single part and passes.
            if (name.compare(start, i - start, "..") == 0)
                return false;
            start = i + 1;
        }
    }
    return true;
}

// Manifest lines:
//   group <Name> loose [resident] [disc]
//   group <Name> packed <id> <packfile name> [resident] [disc]
//   file <name> [<source under demo/>]     (a file of the group above; source defaults to name)
// ';' or '#' starts a comment line.
bool kit_demo_parse_manifest(kit_demo* demo, const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    kit_demo_group* current = nullptr;
    while (std::getline(lines, line)) {
        // Counts blank and comment lines too, so that the number in an error message matches the
        // line in an editor.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::istringstream words(line);
        std::string word;
        // A successful read never gives an empty word, so word[0] exists when it is tested.
        if (!(words >> word) || word[0] == ';' || word[0] == '#')
            continue;
        std::string where = "load_groups.txt line " + std::to_string(number) + ": ";
        if (word == "group") {
            kit_demo_group g{"", 0, -1, "", {}};
            std::string kind;
            if (!(words >> g.name >> kind)) {
                demo->error = where + "expected: group <name> loose|packed ...";
                return false;
            }
            if (kind == "packed") {
                g.flags |= KIT_GROUP_PACKED;
                // The range is tested only after both reads succeed. A missing or non-numeric id
                // gives the same message as one out of range, such as 120.
                if (!(words >> g.packfile_id >> g.packfile_name) || g.packfile_id < 0 || g.packfile_id > 119) {
                    demo->error = where + "expected: packed <id 0..119> <packfile name>";
                    return false;
                }
            } else if (kind != "loose") {
                demo->error = where + "a group is loose or packed, not " + kind;
                return false;
            }
            // Options may come in any order, and repeating one changes nothing, as it only sets
            // its flag again.
            while (words >> word) {
                if (word == "resident")
                    g.flags |= KIT_GROUP_RESIDENT;
                else if (word == "disc")
                    g.flags |= KIT_GROUP_ON_DISC;
                else {
                    demo->error = where + "unknown group option " + word;
                    return false;
                }
            }
            // Both names become part of a path when the groups are written. A loose group has no
            // packfile name, which is why an empty one is let through.
            for (const std::string* n : {&g.name, &g.packfile_name}) {
                if (!n->empty() && !stays_in_output(*n)) {
                    demo->error = where + "\"" + *n + "\" would be written outside the game folder";
                    return false;
                }
            }
            // The lookup ignores case, so "Maps" after "maps" is refused as well. Were both kept,
            // adding files by name would reach only the first.
            if (kit_demo_find_group(demo, g.name) != nullptr) {
                demo->error = where + "group " + g.name + " declared twice";
                return false;
            }
            demo->groups.push_back(g);
            // Fetched again after each push_back, which may move the groups and leave an older
            // pointer dangling. File lines add no groups, so it holds until the next group line.
            current = &demo->groups.back();
        } else if (word == "file") {
            std::string name, source;
            if (current == nullptr || !(words >> name)) {
                demo->error = where + "a file line needs a name and a group above it";
                return false;
            }
            if (!stays_in_output(name)) {
                demo->error = where + "\"" + name + "\" would be written outside the game folder";
                return false;
            }
            if (!(words >> source))
                source = name;
            else if (!stays_in_output(source)) {
                demo->error = where + "\"" + source + "\" would be read from outside the source folder";
                return false;
            }
            std::vector<uint8_t> bytes;
            if (!kit_demo_read_source(demo, source, &bytes))
                return false;
            // The name in the game folder decides, not the source: "notes.txt" taken from
            // "notes.dat" still gets CR-LF line ends. Other files keep their bytes exactly.
            if (is_text_name(name)) {
                std::string crlf = kit_crlf(std::string(bytes.begin(), bytes.end()));
                bytes.assign(crlf.begin(), crlf.end());
            }
            // Goes through the shared add function, so a second file line with the same name in a
            // group replaces the first.
            if (!kit_demo_add_file(demo, current->name, name, bytes))
                return false;
        } else {
            demo->error = where + "unknown line kind " + word;
            return false;
        }
    }
    return true;
}

// These two files are copied straight into the output folder and belong to no load group, so this
// step does not need the manifest.
static bool step_settings(kit_demo* demo)
{
    for (const char* name : {"zq2_config.ini", "paths.ini"}) {
        if (!kit_copy_text_crlf(demo->source + "/" + name, demo->out + "/" + name)) {
            demo->error = std::string("cannot copy ") + name;
            return false;
        }
    }
    return true;
}

// Fills demo->groups from the manifest. Steps that add files by group name depend on it having
// run.
static bool step_load_groups(kit_demo* demo)
{
    std::vector<uint8_t> bytes;
    if (!kit_demo_read_source(demo, "load_groups.txt", &bytes))
        return false;
    return kit_demo_parse_manifest(demo, std::string(bytes.begin(), bytes.end()));
}

// Loose files go under a folder named after their group, in the case the manifest gives.
bool kit_demo_write_tables_of_contents(kit_demo* demo)
{
    // Gathers one record per group, in manifest order, from the writers below. The master file is
    // written last, so a group that fails stops the work before a new master lists it.
    std::vector<kit_master_record> master;
    for (const kit_demo_group& g : demo->groups) {
        kit_master_record record;
        // A packed group is written under its packfile id and name; a loose one passes its own
        // name a second time, as its folder.
        bool ok = (g.flags & KIT_GROUP_PACKED)
                      ? kit_write_packed_group(demo->out, g.name, g.flags, g.packfile_id, g.packfile_name, g.files, &record)
                      : kit_write_loose_group(demo->out, g.name, g.flags, g.name, g.files, &record);
        if (!ok) {
            demo->error = "cannot write load group " + g.name;
            return false;
        }
        master.push_back(record);
    }
    if (!kit_write_master_toc(demo->out + "/pc.toc_master", master)) {
        demo->error = "cannot write pc.toc_master";
        return false;
    }
    return true;
}

const std::vector<kit_demo_step>& kit_demo_steps()
{
    // The order is part of the build: kit_build_demo runs the list from top to bottom, and "load
    // groups" must stay ahead of whatever adds files to groups. The list is made once, on the
    // first call.
    static const std::vector<kit_demo_step> steps = {
        {"settings", step_settings},
        {"load groups", step_load_groups},
        {"weapon descriptions", kit_demo_read_weapons},
        {"tables", kit_demo_step_tables},
        {"graphics", kit_demo_step_graphics},
        {"menu graphics", kit_demo_add_menu_graphics},
        {"front-end pictures", kit_demo_add_front_end_pictures},
        {"match graphics", kit_demo_add_match_graphics},
        {"models", kit_demo_step_models},
        {"sound", kit_demo_step_sound},
        {"effects", kit_demo_step_effects},
        {"levels", kit_demo_step_levels},
        {"installer files", kit_demo_step_patch_files},
    };
    return steps;
}

// Runs the steps in order on one kit_demo, which carries the gathered groups and the error text
// between them. The first failure ends the build, and what was already written stays in the output
// folder. error may be null when the caller needs only the result.
bool kit_build_demo(const std::string& source, const std::string& out, std::string* error)
{
    kit_demo demo;
    demo.source = source;
    demo.out = out;
    std::error_code ec;
    // Checked before anything is written, so a wrong path leaves no empty game folder.
    if (!std::filesystem::is_directory(source, ec)) {
        if (error)
            *error = "no demo sources at " + source + " (not a folder)";
        return false;
    }
    // An output folder that already exists is no error, so a build can be repeated into the same
    // place.
    std::filesystem::create_directories(out, ec);
    if (ec) {
        if (error)
            *error = "cannot create " + out + ": " + ec.message();
        return false;
    }
    for (const kit_demo_step& step : kit_demo_steps()) {
        if (!step.run(&demo)) {
            if (error)
                *error = std::string(step.name) + ": " + demo.error;
            return false;
        }
    }
    // Must come after the last step, since it writes the files gathered in the groups; one added
    // later would not reach the disk.
    if (!kit_demo_write_tables_of_contents(&demo)) {
        if (error)
            *error = "tables of contents: " + demo.error;
        return false;
    }
    return true;
}
