// The controls menu as the input layer sees it: the display text of every keyboard scan code.
#pragma once

// Filled with localised texts when the controls screen is set up; null entries show nothing.
extern const char* controls_key_names[256];
