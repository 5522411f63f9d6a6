/*
 * Turns item descriptions into the text of an items table and builds the demo's own list of them.
 * kit_items_table_text walks the records once and appends each as a block of keyword lines between
 * an opening and a closing mark, while kit_demo_item_types fills the same struct from constants,
 * so its result can go straight to the writer. Neither keeps state between calls. The order of the
 * appended lines matters, because the reader takes its keywords in that order.
 */
#include "tools/kit/item_table_writer.h"

#include <cstdio>

#include "tools/kit/table_writer.h"

namespace {
// At most six significant digits and no trailing zeros: 0.45f gives 0.45 and 40.0f gives 40. Such
// text fits the 32 characters for any float.
std::string num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}
std::string q(const std::string& s) { return kit_tbl_quote(s); }
}  // namespace

std::string kit_items_table_text(const std::vector<kit_item_type>& types)
{
    std::string t = "#Items\n\n";
    for (const kit_item_type& i : types) {
        t += "$Class Name: " + q(i.name) + "\n";
        // An optional keyword is left out altogether when its string is empty, not written with an
        // empty value.
        if (!i.mesh.empty()) t += "$K3D Filename: " + q(i.mesh) + "\n";
        if (!i.effect.empty()) t += "$VFX Filename: " + q(i.effect) + "\n";
        if (!i.skeleton.empty()) t += "$Skeleton: " + q(i.skeleton) + "\n";
        if (!i.icon.empty()) t += "$Icon Bitmap: " + q(i.icon) + "\n";
        // Written for every record: without a HUD name the class name takes its place.
        t += "$HUD Msg Name: " + kit_tbl_xstr(-1, i.hud_name.empty() ? i.name : i.hud_name) + "\n";
        if (!i.pickup_single.empty()) t += "$Pickup Msg Single: " + kit_tbl_xstr(-1, i.pickup_single) + "\n";
        if (!i.pickup_multi.empty()) t += "$Pickup Msg Multi: " + kit_tbl_xstr(-1, i.pickup_multi) + "\n";
        t += "$Count: " + std::to_string(i.count) + "\n";
        // Zero is a real limit and is written; the default of -1 leaves the keyword out.
        if (i.max_inventory >= 0) t += "$Max Inventory: " + std::to_string(i.max_inventory) + "\n";
        t += "$Respawn Time: " + std::to_string(i.respawn_seconds) + "\n";
        if (!i.ammo.empty()) t += "$Ammo: " + q(i.ammo) + "\n";
        if (!i.weapon.empty()) t += "$Gives Weapon: " + q(i.weapon) + "\n";
        if (i.physics)
            t += "$Physics Properties:\n+Radius: " + num(i.radius) + "\n+Mass: " + num(i.mass) +
                 "\n+Elasticity: " + num(i.elasticity) + "\n+Friction: " + num(i.friction) + "\n";
        if (i.no_draw_distance >= 0.0f) t += "$No Draw Distance: " + num(i.no_draw_distance) + "\n";
        if (!i.omit_flags) {
            // Each flag brings its own leading blank, so an empty list still writes the keyword,
            // as ( ).
            t += "$Flags: (";
            for (const std::string& f : i.flags) t += " " + q(f);
            t += " )\n";
        }
        t += "\n";
    }
    return t + "#End\n";
}

std::vector<kit_item_type> kit_demo_item_types()
{
    std::vector<kit_item_type> v;
    // Adds one carried item whose pickup text starts out the same as its HUD name. The returned
    // pointer is into v and holds only until the next push_back, which may move the records, so
    // the health kit is finished before the next call.
    auto carried = [&v](const char* name, const char* hud, int32_t max, std::vector<std::string> flags) {
        kit_item_type t;
        t.name = name;
        t.hud_name = hud;
        t.pickup_single = hud;
        t.max_inventory = max;
        t.flags = std::move(flags);
        v.push_back(t);
        return &v.back();
    };
    kit_item_type* kit = carried("inven_HealthKit", "Health Kit", 5, {"inventory", "category_health"});
    kit->mesh = "medkit.k3d";
    kit->pickup_single = "$USE$ to heal.";  // the help box names the key bound to use
    carried("inven_FragGrenade", "Frag Grenade", 50, {"inventory", "is_grenade"});
    carried("inven_SatchelCharge", "Satchel Charge", 50, {"inventory", "is_grenade"});
    carried("inven_IncinGrenade", "Incendiary Grenade", 50, {"inventory", "is_grenade"});
    carried("inven_EMP_Grenade", "EMP Grenade", 50, {"inventory", "is_grenade"});
    carried("inven_Explosives", "Explosives", 10, {"inventory", "show_use_msg"});
    carried("inven_NightVisionGoggles", "Night Vision Goggles", 1, {"inventory"});

    kit_item_type ammo;
    ammo.name = "ammo_glock";
    ammo.mesh = "ammo_small.k3d";
    ammo.hud_name = "Pistol Rounds";
    ammo.pickup_single = "Pistol Round";
    ammo.pickup_multi = "%d Pistol Rounds";
    ammo.count = 24;
    ammo.respawn_seconds = 20;
    ammo.ammo = "small rounds";
    ammo.flags = {"category_ammo", "spins_in_multi", "bobs_in_multi"};
    v.push_back(ammo);
    // The same record is reused for the second ammunition: what isn't set again, here the respawn
    // time of 20 and the three flags, carries over.
    ammo.name = "ammo_grenade_launcher";
    ammo.mesh = "ammo_grenades.k3d";
    ammo.hud_name = "Launcher Grenades";
    ammo.pickup_single = "Launcher Grenade";
    ammo.pickup_multi = "%d Launcher Grenades";
    ammo.count = 6;
    ammo.ammo = "grenades";
    v.push_back(ammo);

    // The pistol's record comes from its description (demo/weapons/glock.txt).
    kit_item_type weapon;
    weapon.name = "weapon_grenade_launcher";
    weapon.mesh = "wep_launcher.k3d";
    weapon.hud_name = "Grenade Launcher";
    weapon.pickup_single = "Grenade Launcher";
    weapon.count = 6;
    weapon.respawn_seconds = 30;
    weapon.weapon = "grenade launcher";
    weapon.flags = {"category_weapon", "spins_in_multi", "bobs_in_multi"};
    v.push_back(weapon);

    kit_item_type box;
    box.name = "box_FragGrenade";
    box.mesh = "ammo_grenades.k3d";
    box.hud_name = "Frag Grenades";
    box.pickup_single = "Frag Grenades";
    box.respawn_seconds = 30;
    box.flags = {"is_grenade", "category_ammo"};
    v.push_back(box);

    kit_item_type mine;
    mine.name = "homing_mine";
    mine.mesh = "homing_mine.k3d";
    mine.hud_name = "Homing Mine";
    mine.physics = true;
    mine.radius = 0.45f;
    mine.mass = 40.0f;
    mine.flags = {"homing_mine", "physics"};
    v.push_back(mine);

    // The flags of capture the flag: taken by touch, never used up, standing still at their bases.
    for (const char* team : {"Red", "Blue"}) {
        // A fresh record for each team, so the rest keeps its defaults: count 1, no inventory
        // limit and no flags. Red gives powerup_FlagRed with flag_red.k3d.
        kit_item_type flag;
        flag.name = std::string("powerup_Flag") + team;
        flag.mesh = std::string("flag_") + (team[0] == 'R' ? "red" : "blue") + ".k3d";
        flag.hud_name = std::string(team) + " Flag";
        v.push_back(flag);
    }
    return v;
}
