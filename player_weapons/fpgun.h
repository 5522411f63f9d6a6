// The first-person gun class.
#pragma once

#include <cstdint>

void fpgun_preload_all();
