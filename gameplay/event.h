// Level events.
#pragma once

#include <cstdint>

void event_init();
