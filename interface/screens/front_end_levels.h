// What the front-end screens read of the level list (levels.tbl): the backdrop pictures and the
// main-menu characters with their loading pictures and lines, each behind its unlock rule for a
// local player. Read-only views, valid for the run. Main thread only.
#pragma once

#include "core/vector.h"

#include <cstdint>

constexpr float FRONT_END_ABSENT = -1000.0f;  // a position's first component or a field of view not given

struct front_end_image {
    char file_name[23];
    uint8_t kind;  // 0 vertical, 1 horizontal
};

struct front_end_char {
    char name[39];           // also names the loading pack "interface-<name>.peg"
    char type[23];           // entity class
    char animation[23];      // played at weight 1 on the menu
    vector3 mm_position;     // FRONT_END_ABSENT in x: the Mainmenu_ default
    float mm_fov;            // FRONT_END_ABSENT: the Mainmenu_ default
    char loading_bg[3][23];  // loading pictures; empty names are skipped
    char text[4][39];        // the loading screen's four lines
};

int32_t front_end_image_count();
const front_end_image* front_end_image_get(int32_t index);
bool front_end_image_unlocked(int32_t index, int32_t local_index);
int32_t front_end_char_count();
const front_end_char* front_end_char_get(int32_t index);
// The unlock rule of the character for a local player (section and threshold only).
bool front_end_char_unlocked(int32_t index, int32_t local_index);

// Until the level list offers these lists, the stand-ins answer from this record; it starts with
// the demo's entries and tests fill their own.
struct front_end_levels_stand_in_record {
    front_end_image images[10];
    int32_t image_count;
    bool image_locked[10];
    front_end_char chars[10];
    int32_t char_count;
    bool char_locked[10];
};
extern front_end_levels_stand_in_record Front_end_levels_stand_in;
