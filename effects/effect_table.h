// The effects table (effects.tbl, or the table the graphics detail option VFX_setting names):
// up to 300 named effects read once at start-up, each an effect file, a radius, a one-shot
// sound set, an optional looping ambient sound, flags and optional performance tuning.
// effect_tbl_play is how every module starts a named effect. Main thread only.
#pragma once

#include <cstdint>

#include "objects/object.h"

constexpr int32_t EFFECT_TBL_MAX_ROWS = 300;
constexpr int32_t EFFECT_TBL_MAX_LEVEL_NAMES = 100;
constexpr int32_t EFFECT_TBL_NAME_SIZE = 64;

enum : int32_t { EFFECT_TBL_IS_BODY_IMPACT = 0x1 };

struct named_effect {
    char name[EFFECT_TBL_NAME_SIZE];
    char vfx_name[EFFECT_TBL_NAME_SIZE];      // with the ".zqe" extension; empty when none
    char ambient_name[EFFECT_TBL_NAME_SIZE];  // empty when none
    int32_t ambient_sound;                    // -1 until a level effect resolves it
    int32_t ambient_min_distance;
    int32_t ambient_rolloff;
    int32_t sound_set;                        // -1 none
    float radius;
    int32_t flags;                            // EFFECT_TBL_*
    int32_t tuning;                           // fxtune record, -1 none
};

// The "Small Splash" and "Big Splash" rows, -1 when absent.
extern int32_t Effect_tbl_small_splash;
extern int32_t Effect_tbl_big_splash;

void effect_tbl_init();
// The level file's effect section finds rows and makes its effects through these.
void effect_tbl_install_level_calls();
void effect_tbl_load();
// Reads a table from memory under the given name (tests and tools).
void effect_tbl_load_text(const char* text, const char* name);
int32_t effect_tbl_count();
const named_effect* effect_tbl_row(int32_t row);
int32_t effect_tbl_find(const char* name);
float effect_tbl_radius(int32_t row);
const char* effect_tbl_vfx_name(int32_t row);
int32_t effect_tbl_tuning(int32_t row);
void effect_tbl_clear_sounds();
// Resolves the row's ambient sound as a streamed sound on first use; the handle, -1 none.
int32_t effect_tbl_resolve_ambient(int32_t row);
object_handle effect_tbl_play(int32_t row, g_room* room, const vector3* position, const matrix3* orientation,
                              bool loop, object_handle host, int32_t host_point, object_handle owner);
