// Level objectives.
#pragma once

#include <cstdint>

void objective_init();
