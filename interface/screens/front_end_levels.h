// What the front-end screens read of the level list (levels.tbl): the backdrop pictures and the
// main-menu characters with their loading pictures and lines, each behind its unlock rule for a
// local player. Read-only views of Levels_list, valid for the run. Main thread only.
#pragma once

#include "interface/levels_table.h"

#include <cstdint>

using front_end_image = menu_image;
using front_end_char = menu_char;

int32_t front_end_image_count();
const front_end_image* front_end_image_get(int32_t index);
bool front_end_image_unlocked(int32_t index, int32_t local_index);
int32_t front_end_char_count();
const front_end_char* front_end_char_get(int32_t index);
// The unlock rule of the character for a local player (section and threshold only).
bool front_end_char_unlocked(int32_t index, int32_t local_index);
