// clutter.tbl, written in the order the reader takes its keywords, and the demo's classes.
#pragma once

#include <string>
#include <vector>

struct kit_clutter_skin {
    std::string name;
    std::string peg;
    std::vector<std::string> textures;
};

struct kit_clutter_class {
    std::string name;
    std::string mesh;            // "$K3D Filename:"
    std::string corpse_class;    // optional
    std::string skeleton;        // optional: an animated clutter
    float life = 100.0f;
    float radius = -1.0f;        // written only when not -1
    std::string use;             // optional "$Use:" word
    float use_radius = 1.0f;
    std::string material = "Rock";
    std::string ambient_sound;   // optional; written with its two numbers
    float ambient_min_distance = 5.0f, ambient_rolloff = 1.0f;
    std::string use_sound;       // optional
    std::string explode_effect;  // optional
    float explode_damage_radius = 0.0f;  // written only when above 0
    float explode_damage = 0.0f;         // written only when above 0
    std::vector<std::string> flags;
    std::vector<kit_clutter_skin> skins;
};

std::string kit_clutter_table_text(const std::vector<kit_clutter_class>& classes);
// The demo's furniture: crate, crate_wall, barrel (breaking into barrel_wreck), barrel_wreck, fan
// (animated) and switch (two skins).
std::vector<kit_clutter_class> kit_demo_clutter_classes();
