// Player profiles and the profile store.
#pragma once

#include <cstdint>

void profile_system_init();
