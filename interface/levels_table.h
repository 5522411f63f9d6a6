// The level list of the front end (levels.tbl).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void levels_load_table();

// The level list: the section of a level file (case-insensitive; -1 when absent) and the number
// of sections (with "THE_END"). The nine unlock lists of the extras: whether the level index at
// that difficulty unlocks something of the list.
int32_t levels_find_section(const char* file_name);
int32_t levels_section_count();
bool levels_unlock_list_test(int32_t list, int32_t level_index, int32_t difficulty);
// The name of a level of the list; null outside it.
const char* levels_section_name(int32_t level_index);
// Until levels.tbl is read, the section files the stand-ins answer from (tests fill them).
struct levels_stand_in_record {
    char files[45][23];
    int32_t count;
};
extern levels_stand_in_record Levels_stand_in;
