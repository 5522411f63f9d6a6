// The demo game folder pipeline behind "zqkit build DEMO_SOURCE GAME_FOLDER": a list of steps
// run in order over one kit_demo, each adding files to load groups or writing loose files;
// a last step always writes every group (loose files or packfile), its table of contents and
// "pc.toc_master". To add content, add a step to the list in demo_build.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/kit/packfile_writer.h"
#include "tools/kit/weapon_kit.h"

struct kit_demo_group {
    std::string name;
    int32_t flags;             // KIT_GROUP_* bits
    int32_t packfile_id;       // packed groups
    std::string packfile_name; // packed groups, relative to the game folder
    std::vector<kit_blob> files;
};

struct kit_demo {
    std::string source; // demo/ text sources
    std::string out;    // the game folder
    std::vector<kit_demo_group> groups; // in master-table order
    std::string error;  // why a step failed
    std::vector<kit_weapon> weapons;  // demo/weapons/*.txt, read before the tables
};

using kit_demo_step_fn = bool (*)(kit_demo* demo);

struct kit_demo_step {
    const char* name;
    kit_demo_step_fn run;
};

// The steps in the order they run (the tables-of-contents step is not among them: it runs last).
const std::vector<kit_demo_step>& kit_demo_steps();

bool kit_build_demo(const std::string& source, const std::string& out, std::string* error);

kit_demo_group* kit_demo_find_group(kit_demo* demo, const std::string& name);
// Adds or replaces a file of a group declared in the manifest; false (with demo->error) otherwise.
bool kit_demo_add_file(kit_demo* demo, const std::string& group, const std::string& name,
                       const std::vector<uint8_t>& bytes);
// Same, for text: line ends become CR-LF.
bool kit_demo_add_text(kit_demo* demo, const std::string& group, const std::string& name, const std::string& text);
// Reads a source file under demo/ (false with demo->error when missing).
bool kit_demo_read_source(kit_demo* demo, const std::string& relative, std::vector<uint8_t>* bytes);
// The last step: writes every group (loose files or packfile), its table and "pc.toc_master".
bool kit_demo_write_tables_of_contents(kit_demo* demo);
// Parses the load-group manifest text into demo->groups, copying listed files from demo/.
bool kit_demo_parse_manifest(kit_demo* demo, const std::string& text);
