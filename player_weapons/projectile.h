// Projectile classes.
#pragma once

#include <cstdint>

void proj_init();
