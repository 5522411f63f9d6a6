// The gallery menu (state 51): concept art (the browser in concept mode) and the four kinds of
// the model viewer, with the choice remembered for the whole run. Main thread only.
#pragma once

#include "interface/screens/extras.h"

constexpr int32_t GALLERY_ITEMS = 5;

extern extras_list Gallery_menu;
// The last item chosen, EXTRAS_LIST_BACK for back, -1 at start.
extern int32_t Gallery_choice;
