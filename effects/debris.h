// Rock debris and gibs.
#pragma once

#include <cstdint>

void gib_init();
void debris_init();
