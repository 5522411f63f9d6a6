// Writer of controller configuration (.cfg) text for fixtures: the layout the game itself
// writes for a controller (axis functions with dead zones, hat directions and buttons with
// action names), built from a plain description so tests need no controller to make one.
#pragma once

#include <string>
#include <vector>

struct kit_cfg_axis {
    std::string name;
    std::string function;  // "" writes "unused"
    int deadzone = 0;      // 1/10000 of the range; written when above 0
    bool trackball = false;
    std::string extra;     // appended inside the brackets as written (", sensitivity=0.5")
};

struct kit_cfg_hat {
    std::string name;
    std::string actions[4];  // up, right, down, left; "" writes "unused"
};

struct kit_cfg_button {
    std::string name;
    std::string action;  // "" writes "unused"
};

struct kit_controller_cfg {
    std::string product;
    std::vector<kit_cfg_axis> axes;
    std::vector<kit_cfg_hat> hats;
    std::vector<kit_cfg_button> buttons;
};

std::string kit_controller_cfg_text(const kit_controller_cfg& cfg);
// The file name for a controller's instance name: ASCII letters and digits kept, the rest "_".
std::string kit_controller_cfg_file_name(const std::string& instance_name);
bool kit_write_controller_cfg(const std::string& path, const kit_controller_cfg& cfg);
