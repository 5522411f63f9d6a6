// The bitmap manager and texture packages: bitmaps found by name in loaded packages.
#pragma once

#include <cstdint>

void bm_init();
void peg_unload(const char* name, int32_t owner);

int32_t peg_load(const char* name, void* buffer, int32_t buffer_size, int32_t owner, int32_t flag, int32_t memory_type);
int32_t bm_load(const char* name);
// Reads high_res_hud.tbl (at device set-up).
void bm_read_high_res_hud_table();
