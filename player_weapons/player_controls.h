// The player controls as the input layer sees them.
#pragma once

#include "player_weapons/controls.h"
