// Writers of the HUD's tables (hud.tbl, hints.tbl, hud_personas.tbl) and the HUD's bitmaps,
// all drawn by the kit.
#pragma once

#include <string>
#include <vector>

#include "tools/kit/peg_writer.h"

struct kit_hud_position {
    int index, x, y;
};
// "#PS2 NTSC", one "index x y" line each, "#End".
std::string kit_hud_table_text(const std::vector<kit_hud_position>& positions);
// The demo's layout of the 512 x 448 screen.
std::vector<kit_hud_position> kit_hud_demo_positions();

// Numbers 0, 1, 2 ... each with its quoted text.
std::string kit_hints_text(const std::vector<std::string>& hints);

struct kit_hud_persona {
    std::string name, display_name, mesh, skeleton;
    int fov = 30;
    float camera_pos[3] = {0.0f, 0.0f, -1.0f};
    float camera_dir[3] = {0.0f, 0.0f, 1.0f};
};
std::string kit_hud_personas_text(const std::vector<kit_hud_persona>& personas);

// Every bitmap the HUD loads, procedurally drawn.
std::vector<kit_peg_image> kit_hud_images();
