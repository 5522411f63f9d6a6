// Trail types (trails.tbl).
#pragma once

#include <cstdint>

void trail_tbl_load();
