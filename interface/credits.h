// The credits screen (credits.tbl).
#pragma once

#include <cstdint>

void menu_credits_load_table();
