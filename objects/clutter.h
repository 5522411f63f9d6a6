// Clutter objects (clutter.tbl).
#pragma once

#include <cstdint>

void clutter_init();
