// Level lists for tests: the named section files, six to a level, written as a levels.tbl by the
// kit and read by the game's own reader (which appends "THE_END").
#pragma once

#include <string>
#include <vector>

#include "core/table_parser.h"
#include "interface/levels_table.h"
#include "tools/kit/frontend_tables_writer.h"

inline kit_levels_table test_levels_with_sections(const std::vector<std::string>& files)
{
    kit_levels_table t;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i % 6 == 0) t.levels.push_back({"level " + std::to_string(i / 6), {}});
        t.levels.back().sections.push_back({"section " + files[i], files[i], "bitmap.tga", "about " + files[i]});
    }
    return t;
}

inline void test_read_levels(const std::string& text)
{
    parse_state p;
    parse_init(&p);
    parse_open_copy(&p, text.c_str());
    levels_read_table(&p);
    parse_close(&p);
    parse_destroy(&p);
}

inline void test_use_level_files(const std::vector<std::string>& files)
{
    test_read_levels(kit_levels_table_text(test_levels_with_sections(files)));
}

// Sections l00.zql ... l43.zql (and "THE_END" as section 44).
inline std::vector<std::string> test_numbered_level_files(int count = 44)
{
    std::vector<std::string> files;
    char name[16];
    for (int i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "l%02d.zql", i);
        files.push_back(name);
    }
    return files;
}
