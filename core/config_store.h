// The one key/value store of program settings: "zq2_config.ini" at start, paths.ini after it.
// At most 100 entries in the order read; names compare without regard to case, and a key
// given twice answers with the first. A missing key reads as 0, 0.0 or empty text; callers
// that need to tell 0 from absent ask config_has_key. Main thread only; never written back.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int CONFIG_MAX_ENTRIES = 100;
constexpr int CONFIG_TEXT_SIZE = 256; // 255 characters and the terminator

constexpr int32_t CONFIG_TYPE_FLOAT = 0;
constexpr int32_t CONFIG_TYPE_INT = 1;
constexpr int32_t CONFIG_TYPE_TEXT = 2;

struct config_entry {
    union {
        float f;
        int32_t i;
        char text[CONFIG_TEXT_SIZE];
    } value;
    char name[CONFIG_TEXT_SIZE];
    int32_t type;
};

struct config_store {
    int32_t count;
    config_entry entries[CONFIG_MAX_ENTRIES];
};

extern config_store Config_store;

// Reads file_name from the program folder and appends its entries; false when it cannot be opened.
bool config_read_file(config_store* store, const char* file_name);
bool config_parse_line(const char* line, config_entry* out);
int config_find(const config_store* store, const char* name);
bool config_has_key(const config_store* store, const char* name);
float config_get_float(const config_store* store, const char* name);
int32_t config_get_int(const config_store* store, const char* name);
// out always ends up terminated: at most size - 1 characters are copied.
bool config_get_string(const config_store* store, const char* name, char* out, std::size_t size);
void config_clear(config_store* store);
bool config_is_line_end(char c);
const char* config_skip_blanks(const char* text);
