// Movers and mover keyframes.
#pragma once

#include <cstdint>

void mover_init();
