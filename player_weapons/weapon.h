// The weapon families and their start-up.
#pragma once

#include <cstdint>

void weapon_init();
