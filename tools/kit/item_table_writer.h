// items.tbl, written in the order the reader takes its keywords, and the demo's item types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kit_item_type {
    std::string name;            // "$Class Name:"
    std::string mesh;            // optional "$K3D Filename:"
    std::string effect;          // optional "$VFX Filename:"
    std::string skeleton;        // optional
    std::string icon;            // optional "$Icon Bitmap:"
    std::string hud_name;        // "$HUD Msg Name:" as XSTR(-1, ...)
    std::string pickup_single;   // optional
    std::string pickup_multi;    // optional; a format taking the count
    int32_t count = 1;
    int32_t max_inventory = -1;  // written only when 0 or more
    int32_t respawn_seconds = 0;
    std::string ammo;            // optional ammunition name
    std::string weapon;          // optional weapon name
    bool physics = false;        // writes "$Physics Properties:" with the four values below
    float radius = 0.3f, mass = 10.0f, elasticity = 0.3f, friction = 0.4f;
    float no_draw_distance = -1.0f;  // written only when 0 or more
    std::vector<std::string> flags;
    bool omit_flags = false;     // a broken record for tests: no "$Flags:"
};

// "#Items", the records, "#End".
std::string kit_items_table_text(const std::vector<kit_item_type>& types);
// The demo's pick-ups: the health kit and the carried grenades, explosives and goggles, glock and
// grenade-launcher ammunition and weapons, a grenade box and a homing mine.
std::vector<kit_item_type> kit_demo_item_types();
