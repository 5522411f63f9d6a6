// The debug menu: its pages and items are read from debug_menu.tbl in the platform start;
// items run console lines and show console variables.
#pragma once

void debug_menu_load();
