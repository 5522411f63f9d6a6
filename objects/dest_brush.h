// Destructible brushes and their debris (db_debris.tbl).
#pragma once

#include <cstdint>

void db_debris_read_table();
