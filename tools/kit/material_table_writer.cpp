// materials.tbl writer.
#include "tools/kit/material_table_writer.h"

#include <cstdio>

#include "tools/kit/table_writer.h"

namespace {

// "%g" keeps six significant digits and drops trailing zeros: 0.5 gives "0.5" and 1.0 gives "1".
std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

}  // namespace

std::string kit_materials_table_text(const std::vector<kit_material>& materials) {
    std::string out = "#Materials\r\n";
    for (const kit_material& m : materials) {
        out += "\r\n$name: " + kit_tbl_quote(m.name) + "\r\n";
        // A material may have several prefixes, each on its own line and all before the physics
        // values.
        for (const std::string& p : m.prefixes) out += "$bitmap prefix: " + kit_tbl_quote(p) + "\r\n";
        out += "$elasticity: " + number(m.elasticity) + "\r\n";
        if (!m.omit_friction) out += "$friction: " + number(m.friction) + "\r\n";
        out += "$density: " + number(m.density) + "\r\n";
        out += "$traction: " + number(m.traction) + "\r\n";
        out += "$reflectance: " + number(m.reflectance) + "\r\n";
        // Each ammunition entry is three lines, and the decal's size shares the line of its name.
        // The decal line is written even when the name is empty, so the size still has its place.
        for (const kit_material_ammo& a : m.ammo) {
            out += "$Ammo type: " + kit_tbl_quote(a.ammo_type) + "\r\n";
            out += "+Hit Effect: " + kit_tbl_quote(a.hit_effect) + "\r\n";
            out += "+Hit Decal: " + kit_tbl_quote(a.hit_decal) + " " + number(a.decal_size) + "\r\n";
        }
    }
    out += "\r\n#End\r\n";
    return out;
}
