// What the tests and tools read of the glock's family beyond its five family functions.
#pragma once

#include <cstdint>

// Guns taken from the glock's pool.
int32_t glock_pool_used();
