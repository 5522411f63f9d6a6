// Tournament data of the front end.
#pragma once

#include <cstdint>

void menu_tournament_init();
