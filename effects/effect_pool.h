// The effect pool: the free ring of effect entries, built once in game init.
#pragma once

#include <cstdint>

void vfx_pool_init();

struct vfx_file;
vfx_file* vfx_load_file(const char* name, int32_t reference, int32_t memory_kind, uint32_t owner_tag);
// A loaded effect file of that name and owner tag, or null.
vfx_file* vfx_find(const char* name, uint32_t owner_tag);
