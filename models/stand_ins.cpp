// Least stand-ins for what other folders call before the model layer builds it; each is replaced
// in place by the real function when that work lands.
#include "models/character.h"

// Until the character renderer draws the nano shimmer, a pulse asked for shows nothing.
void character_nano_shimmer(character_instance*, uint8_t, float, float) {}
