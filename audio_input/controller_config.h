// Controller configuration files: one text file per game controller in the game folder's
// "config" folder, naming the axis function (with dead zone and trackball) of every axis and
// the control action of every hat direction and button; and the default bindings a controller
// gets when it has no file. The reader bounds every field and skips what it cannot match.
#pragma once

#include <cstddef>

struct joy_device;

// "Gamepad (X) 2" becomes "Gamepad__X__2.cfg": ASCII letters and digits kept, all else "_".
void joy_config_build_name(const char* instance_name, char* out, size_t size);
// Name of an action as the files write it: rows 0-41, "unused" for anything else.
const char* joy_action_name(int action);
// Name of an axis function 0-3 ("look horizontal" ...), null outside.
const char* joy_axis_function_name(int function);

void joy_config_write(joy_device* dev, const char* name);
bool joy_config_read(joy_device* dev, const char* name);
// Reads configuration text already in memory (the file reader's second half; tests).
void joy_config_parse(joy_device* dev, const char* text, size_t length);
void joy_device_default_bindings(joy_device* dev);
