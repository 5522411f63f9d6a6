// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "multiplayer/match_settings.h"
#include "multiplayer/multi.h"

