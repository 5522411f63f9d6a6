// debug_menu.tbl through its start-up reader (opened by name from the game folder), then every
// menu's items and their drawn lines checked against the pools.
#include "tests/fuzz/fuzz_target.h"

#include <cstdlib>
#include <cstring>

#include "interface/debug_menu.h"
#include "tools/kit/frontend_tables_writer.h"

namespace {

// Every input runs against cleared files and a reset menu pool, so menus from an earlier table
// cannot satisfy the checks. The menu count is tested before it bounds the outer loop and each
// item count before it bounds the inner one. A broken rule ends in abort.
void one(const uint8_t* data, size_t size)
{
    fuzz_reset_files();
    fuzz_put_file("debug_menu.tbl", data, size);
    debug_menu_reset();
    debug_menu_load();
    if (Debug_menu_count < 0 || Debug_menu_count > DEBUG_MENU_MAX_MENUS) std::abort();
    char line[DEBUG_MENU_TEXT + 64];
    for (int32_t m = 0; m < Debug_menu_count; ++m) {
        const debug_menu& menu = Debug_menus[m];
        if (menu.item_count < 0 || menu.item_count > DEBUG_MENU_MAX_ITEMS) std::abort();
        for (int32_t i = 0; i < menu.item_count; ++i) {
            // An item stores its own place in its menu, so the fourth item must hold index 3.
            if (menu.items[i]->index != i) std::abort();
            debug_menu_item_line(menu.items[i], line, sizeof line);
            if (std::strlen(line) >= sizeof line) std::abort();
        }
    }
}

void seeds(fuzz_corpus* out)
{
    out->push_back({"demo-debug_menu.tbl", fuzz_demo_file("debug_menu.tbl")});
    // The menus link to each other in lower case, so A names B before B has been read.
    out->push_back({"two-menus.tbl",
                    fuzz_bytes(kit_debug_menu_table_text({{"A", {{"to B", "", "b"}, {"fps", "hide_fpgun 1", ""}}},
                                                          {"B", {{"to A", "", "a"}, {"Quit", "quit", ""}}}}))});
}

}  // namespace

FUZZ_TARGET(debug_menu_table, nullptr, seeds, one, FUZZ_TABLE_FATALS);
