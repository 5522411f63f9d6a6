/*
 * Formats clutter classes as table text and supplies the demo's own set of them. A class becomes
 * one block of keys in a fixed order, with optional keys left out when their field is empty or
 * holds its "not set" value. Lines end in a bare LF here, unlike the writers that put CR-LF
 * themselves, so a caller that needs CR-LF has to convert the text.
 */
#include "tools/kit/clutter_table_writer.h"

#include <cstdio>

#include "tools/kit/table_writer.h"

namespace {
// "%g" drops trailing zeros and keeps six significant digits: 60.0f gives "60" and 1.5f gives
// "1.5", while a million turns into "1e+06".
std::string num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}
std::string q(const std::string& s) { return kit_tbl_quote(s); }
}  // namespace

std::string kit_clutter_table_text(const std::vector<kit_clutter_class>& classes)
{
    std::string t;
    for (const kit_clutter_class& c : classes) {
        t += "$Class Name: " + q(c.name) + "\n$K3D Filename: " + q(c.mesh) + "\n";
        if (!c.corpse_class.empty()) t += "$Corpse Class Name: " + q(c.corpse_class) + "\n";
        if (!c.skeleton.empty()) t += "$Skeleton: " + q(c.skeleton) + "\n";
        t += "$Life: " + num(c.life) + "\n";
        // The exact comparison works because -1 is the field's default and a float holds it
        // exactly. Other values are written, 0 included.
        if (c.radius != -1.0f) t += "$Radius: " + num(c.radius) + "\n";
        // The use radius depends on the use word: without one, a changed use_radius never reaches
        // the table.
        if (!c.use.empty()) t += "$Use: " + q(c.use) + "\n+radius: " + num(c.use_radius) + "\n";
        t += "$Material: " + q(c.material) + "\n";
        // The two numbers share the line of the sound name, parted by spaces, and are written even
        // when they still hold their defaults.
        if (!c.ambient_sound.empty())
            t += "$Ambient Sound: " + q(c.ambient_sound) + " " + num(c.ambient_min_distance) + " " +
                 num(c.ambient_rolloff) + "\n";
        if (!c.use_sound.empty()) t += "$Use Sound: " + q(c.use_sound) + "\n";
        if (!c.explode_effect.empty()) t += "$Explode Effect: " + q(c.explode_effect) + "\n";
        // Radius and damage are tested apart, so a class may write one without the other; the
        // barrel below writes 4 and 50.
        if (c.explode_damage_radius > 0.0f) t += "$Explode Damage Radius: " + num(c.explode_damage_radius) + "\n";
        if (c.explode_damage > 0.0f) t += "$Explode Damage: " + num(c.explode_damage) + "\n";
        // The brackets are written even without flags, as "$Flags: ( )".
        t += "$Flags: (";
        for (const std::string& f : c.flags) t += " " + q(f);
        t += " )\n";
        // The "+Peg filename:" and "+Tex:" lines belong to the "$Skin:" line above them, so the
        // textures must follow their own skin before the next one starts.
        for (const kit_clutter_skin& s : c.skins) {
            t += "$Skin: " + q(s.name) + "\n+Peg filename: " + q(s.peg) + "\n";
            for (const std::string& tex : s.textures) t += "+Tex: " + q(tex) + "\n";
        }
        t += "\n";
    }
    return t + "#End\n";
}

std::vector<kit_clutter_class> kit_demo_clutter_classes()
{
    std::vector<kit_clutter_class> v;
    kit_clutter_class crate;
    crate.name = "crate";
    crate.mesh = "crate.k3d";
    crate.life = 60.0f;
    crate.material = "Panel";
    crate.flags = {"collide_object"};
    v.push_back(crate);

    // Too big for sphere contact: thrown things meet its mesh.
    kit_clutter_class wall = crate;
    // wall starts as a copy of crate, so material and flags carry over; a change to crate above
    // reaches it too.
    wall.name = "crate_wall";
    wall.mesh = "crate_wall.k3d";
    wall.life = 80.0f;
    v.push_back(wall);

    kit_clutter_class barrel;
    barrel.name = "barrel";
    barrel.mesh = "barrel.k3d";
    // Must match the name given to the wreck class below, since the link between the two is by
    // name only.
    barrel.corpse_class = "barrel_wreck";
    barrel.life = 30.0f;
    barrel.material = "Panel";
    barrel.explode_effect = "big_boom";
    barrel.explode_damage_radius = 4.0f;
    barrel.explode_damage = 50.0f;
    barrel.flags = {"collide_object", "can_be_targeted_with_stinger"};
    v.push_back(barrel);

    kit_clutter_class wreck;
    wreck.name = "barrel_wreck";
    wreck.mesh = "barrel_wreck.k3d";
    wreck.life = -1.0f;
    wreck.material = "Panel";
    wreck.flags = {"collide_object"};
    v.push_back(wreck);

    kit_clutter_class fan;
    fan.name = "fan";
    fan.mesh = "fan.kcm";
    fan.skeleton = "fan";
    fan.life = -1.0f;
    fan.material = "Panel";
    fan.flags = {"collide_object", "no_bullet_damage"};
    v.push_back(fan);

    kit_clutter_class lever;
    lever.name = "switch";
    lever.mesh = "switch.k3d";
    lever.life = -1.0f;
    lever.use = "switch";
    lever.use_radius = 1.5f;
    lever.material = "Panel";
    lever.flags = {"is_switch", "no_bullet_damage"};
    // Both skins share the peg and the first texture; only the second texture tells "on" from
    // "off".
    lever.skins = {{"off", "switch.peg", {"switch_plate.tga", "switch_lever.tga"}},
                   {"on", "switch.peg", {"switch_plate.tga", "switch_lever_on.tga"}}};
    v.push_back(lever);

    // The hulls of the vehicle guns: their life is the vehicle's health (7500 reads 100 %).
    kit_clutter_class tank;
    tank.name = "FP_Tank";
    tank.mesh = "tank_hull.k3d";
    tank.life = 7500.0f;
    tank.material = "Panel";
    tank.flags = {"collide_object"};
    v.push_back(tank);
    // Copied from tank, so it keeps the life of 7500, the material and the flags, and only name
    // and mesh differ.
    kit_clutter_class chopper = tank;
    chopper.name = "FP_Chopper";
    chopper.mesh = "chopper_hull.k3d";
    v.push_back(chopper);

    kit_clutter_class mount;
    mount.name = "turret_mount";
    mount.mesh = "turret_mount.k3d";
    mount.life = -1.0f;
    mount.material = "Panel";
    mount.flags = {"collide_object", "no_bullet_damage"};
    v.push_back(mount);
    return v;
}
