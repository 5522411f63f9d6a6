/*
 * Builds the text of two game tables from plain records and returns it as strings; nothing here
 * touches a file. Small helpers format numbers, vectors, quoted words, flag lists and spheres, and
 * the two table builders append their results to one growing string in a fixed keyword order.
 * Optional lines are dropped when a field still holds its marker value, so the output leans on the
 * defaults in the record types. The ready-made movement modes are plain data meant for the second
 * builder.
 */
#include "tools/kit/entity_table_writer.h"

#include <cstdio>

#include "tools/kit/table_writer.h"

namespace {
// %g keeps six significant digits and drops trailing zeros, so 0.35f prints as 0.35 and 80.0f as
// 80. From a million up it turns to exponent form, as in 1e+06. The longest result is far shorter
// than the buffer.
std::string num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}
std::string vec(const std::array<float, 3>& v) { return "<" + num(v[0]) + ", " + num(v[1]) + ", " + num(v[2]) + ">"; }
std::string q(const std::string& s) { return kit_tbl_quote(s); }

// Each flag brings its own leading space, so an empty list still gives a well-formed "$Flags: (
// )".
void flags_line(std::string& t, const std::vector<std::string>& flags)
{
    t += "$Flags: (";
    for (const std::string& f : flags) t += " " + q(f);
    t += " )\n";
}

// The caller's keyword carries its own colon, which lets standing and crouching spheres share this
// code. The "+" lines belong to the sphere line above them and must follow it directly.
void spheres(std::string& t, const char* keyword, const std::vector<kit_entity_sphere>& list)
{
    for (const kit_entity_sphere& s : list) {
        t += std::string(keyword) + " " + vec(s.centre) + "\n+radius: " + num(s.radius) + "\n";
        // Exact float comparison is enough here, because the value being tested for is the
        // untouched default and not a computed result.
        if (s.damage_factor != 1.0f) t += "+damage_factor: " + num(s.damage_factor) + "\n";
        if (s.spring != -1.0f) t += "+spring constant: " + num(s.spring) + "\n";
    }
}
}  // namespace

// Classes come out in the order given, and fields without a condition are written even when empty.
// A null mp leaves out the whole multiplayer section.
std::string kit_entity_table_text(const std::vector<kit_entity_class>& classes, const kit_entity_mp_override* mp)
{
    std::string t = "#Entity Classes\n\n";
    for (const kit_entity_class& c : classes) {
        t += "$Name: " + q(c.name) + "\n";
        if (!c.stinger_name.empty()) t += "$Stinger Name: " + q(c.stinger_name) + "\n";
        t += "$K3D Filename: " + q(c.mesh) + "\n";
        t += "$Box Max: " + vec(c.box_max) + "\n$Box Min: " + vec(c.box_min) + "\n";
        t += "$Skeleton: " + q(c.skeleton) + "\n$Anim Scale: " + num(c.anim_scale) + "\n";
        // An empty list drops the line; distances 10 and 25 give "{ 10 25 }".
        if (!c.lod_distances.empty()) {
            t += "$LOD Distances: {";
            for (float d : c.lod_distances) t += " " + num(d);
            t += " }\n";
        }
        if (!c.corpse_mesh.empty()) t += "$Corpse K3D Filename: " + q(c.corpse_mesh) + "\n";
        t += "$Movemode: " + q(c.movemode) + "\n$Mass: " + num(c.mass) + "\n$Material: " + q(c.material) + "\n";
        flags_line(t, c.flags);
        t += "$Collision Radius: " + num(c.collision_radius) + "\n";
        t += "$Collision Damage Given: " + num(c.collision_damage) + "\n";
        // Zero is a real radius and gets written; only negative values mean absent.
        if (c.movement_radius >= 0.0f) t += "$Movement Radius: " + num(c.movement_radius) + "\n";
        t += "$FOV: " + num(c.fov) + "\n$Envirosuit: " + num(c.envirosuit) + "\n$Life: " + num(c.life) + "\n";
        // One switch governs both limits, so they appear as a pair or not at all.
        if (c.eye_limits)
            t += "$Min Relative Eye PHB: " + vec(c.min_eye) + "\n$Max Relative Eye PHB: " + vec(c.max_eye) + "\n";
        t += "$Max Vel: " + num(c.max_vel) + "\n";
        if (c.slow_factor != 1.0f) t += "+slow factor: " + num(c.slow_factor) + "\n";
        if (c.fast_factor != 1.0f) t += "+fast factor: " + num(c.fast_factor) + "\n";
        t += "$Acceleration: " + num(c.acceleration) + "\n$Max Rot Vel: " + num(c.max_rot_vel) + "\n";
        t += "$Rot Acceleration: " + num(c.rot_acceleration) + "\n$Default Gun: " + q(c.default_gun) + "\n";
        // The keywords count from 1 while the vector counts from 0: effects[0] becomes "$Effect
        // 1". Coronas follow the same rule.
        for (size_t i = 0; i < c.effects.size(); ++i) t += "$Effect " + std::to_string(i + 1) + ": " + q(c.effects[i]) + "\n";
        for (size_t i = 0; i < c.coronas.size(); ++i) t += "$Corona " + std::to_string(i + 1) + ": " + q(c.coronas[i]) + "\n";
        t += "$Attack Style: " + q(c.attack_style) + "\n";
        t += "$Blind Pursuit Time: " + num(c.blind_pursuit_time) + "\n";
        if (!c.persona.empty()) t += "$Persona: " + q(c.persona) + "\n";
        // This line is left open on purpose. Range and volume join it only when a sound is named,
        // and the newline that ends it is the first character of the "$Min FlySnd Volume" append,
        // so those statements must stay together.
        t += "$FlySnd: " + q(c.fly_sound);
        if (!c.fly_sound.empty()) t += " " + num(c.fly_range) + " " + num(c.fly_volume);
        t += "\n$Min FlySnd Volume: " + num(c.min_fly_volume) + "\n";
        t += "$Entity Sounds: " + q(c.entity_sounds) + "\n";
        if (!c.use.empty()) t += "$Use: " + q(c.use) + "\n+radius: " + num(c.use_radius) + "\n";
        spheres(t, "$Collision Sphere:", c.spheres);
        spheres(t, "$Collision Sphere Crouch:", c.crouch_spheres);
        // A num_skins of 0 or more is written as it stands, even if it disagrees with the list: 5
        // with two skins writes 5 and then two "$Skin" entries.
        t += "$Num Skins: " + std::to_string(c.num_skins >= 0 ? c.num_skins : static_cast<int>(c.skins.size())) + "\n";
        for (const kit_entity_skin& s : c.skins) {
            t += "$Skin: " + q(s.name) + "\n+Peg filename: " + q(s.peg) + "\n";
            for (const std::string& tex : s.textures) t += "+Tex: " + q(tex) + "\n";
        }
        t += "\n";
    }
    t += "#End\n";
    // This section comes after the class list's own "#End" and closes with another.
    if (mp != nullptr) {
        t += "\n#Generic Multiplayer Entity\n";
        flags_line(t, mp->flags);
        t += "$Envirosuit: " + num(mp->envirosuit) + "\n$Life: " + num(mp->life) + "\n$Max Vel: " + num(mp->max_vel) + "\n";
        // Both factors are written even when they are 1, unlike in the class entries above.
        t += "+slow factor: " + num(mp->slow_factor) + "\n+fast factor: " + num(mp->fast_factor) + "\n";
        t += "$Acceleration: " + num(mp->acceleration) + "\n$Max Rot Vel: " + num(mp->max_rot_vel) + "\n";
        t += "$Rot Acceleration: " + num(mp->rot_acceleration) + "\n#End\n";
    }
    return t;
}

std::string kit_movemodes_table_text(const std::vector<kit_movemode>& modes)
{
    std::string t = "#movement modes\n\n";
    // Indexed by the same i as move and rot, so element 0 goes with x, 1 with y and 2 with z.
    static const char* const axes = "xyz";
    for (const kit_movemode& m : modes) {
        t += "$name: " + q(m.name) + "\n";
        for (int i = 0; i < 3; ++i) t += std::string("$move ") + axes[i] + " ref: " + q(m.move[i]) + "\n";
        for (int i = 0; i < 3; ++i) t += std::string("$rot ") + axes[i] + " ref: " + q(m.rot[i]) + "\n";
        t += "\n";
    }
    return t + "#end\n";
}

std::vector<kit_movemode> kit_default_movemodes()
{
    // The braces fill name, move and rot in declaration order. The name stays empty because this
    // record is only a template: run and fall copy it and differ in name alone.
    kit_movemode ground{"", {"body", "none", "body"}, {"eye-obj", "body-world", "none"}};
    kit_movemode run = ground, fall = ground;
    run.name = "run";
    fall.name = "fall";
    kit_movemode eye{"", {"eye", "eye", "eye"}, {"eye-obj", "body-world", "none"}};
    // Both take the eye template for movement and rotation, so a change to it reaches swim and
    // freelookcam together.
    kit_movemode swim = eye, freelook = eye;
    swim.name = "swim";
    freelook.name = "freelookcam";
    kit_movemode climb{"climb", {"parent", "parent", "parent"}, {"eye-obj", "body-world", "none"}};
    kit_movemode dead{"deadcam", {"none", "none", "none"}, {"eye-obj", "eye-obj", "none"}};
    kit_movemode turret{"turret", {"none", "none", "none"}, {"eye-obj", "eye-obj", "none"}};
    return {run, fall, climb, swim, freelook, dead, turret};
}
