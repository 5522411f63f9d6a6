// What the tests read of the silenced submachine gun beyond its five family functions.
// Main thread only.
#pragma once

struct gun;

// The cosine of a gun's cone for a player's rounds (1 for a gun not of the family), and the
// widest it opens to.
float silenced_smg_spread_cos(const gun* g);
float silenced_smg_widest_cos();
