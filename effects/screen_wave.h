// Screen waves (16 slots).
#pragma once

#include <cstdint>

void screenwave_clear_all();
