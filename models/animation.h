// Animation records (at most 800) and their data; skeleton.tbl is read by anim_init.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

struct animation;
void anim_init();
animation* anim_find(const char* name);
// Whether the record's data is already loaded.
bool anim_is_loaded(const animation* anim);
void anim_attach_buffer(const char* name, void* buffer, int32_t size, int32_t ready);
