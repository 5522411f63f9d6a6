// Base characters and their instances: the 128 instance records and the loader of
// base characters (.zqc level-of-detail files).
#pragma once

#include <cstdint>

struct base_character;
void character_init(int32_t instance);
base_character* character_load(const char* name, int32_t mode, int32_t owner, int32_t a, int32_t b, int32_t c);
