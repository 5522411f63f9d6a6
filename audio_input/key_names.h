// The display text of every keyboard scan code, as the controls menu and the prompts show it.
#pragma once

#include <cstdint>

// One scan code's name: a strings.tbl id (-1 none) or a fixed text.
struct key_name_entry {
    int16_t string_id;
    const char* fixed;
};
extern const key_name_entry* const key_names;  // 256 entries
// The name shown for a scan code in the current language; "" for a code without one.
const char* key_name_text(int32_t code);
