// Tournament data of the front end.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void menu_tournament_init();
