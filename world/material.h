// Level materials (materials.tbl).
#pragma once

#include <cstdint>

void material_read_table();
