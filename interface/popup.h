// Popups and the on-screen keyboard; their bitmaps are loaded once in game init and stay
// for the whole run.
#pragma once

void popup_load_bitmaps();
