// Entity personas (personas.tbl).
#pragma once

#include <cstdint>

void personas_load();
