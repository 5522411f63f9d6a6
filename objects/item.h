// Items and powerups (items.tbl).
#pragma once

#include <cstdint>

void item_init();
