// Level triggers.
#pragma once

#include <cstdint>

void trigger_init();
