// Player cameras (4 slots).
#pragma once

#include <cstdint>

void camera_init_all();
