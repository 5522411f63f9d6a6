// Level lights.
#pragma once

#include <cstdint>

void light_init();
