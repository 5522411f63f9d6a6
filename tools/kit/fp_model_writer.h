// The kit's first-person models: a gun held at the lower right of the view and the arms that
// hold it, built in view space (x right, y up, z forward from the eye), each on a skeleton with
// the loop states "idle", "run" and "loop_fire" and the one-shots the player code plays.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/kit/mesh_writer.h"

struct kit_fp_model {
    kit_mesh mesh;                                        // written as "<name>.zqc"
    std::vector<std::pair<std::string, kit_anim>> anims;  // file name without extension, animation
    kit_skeleton skeleton;                                // the skeleton.tbl record
};

// A gun: "pistol" (a short barrel) or "launcher" (a long, wide tube). Its textures are
// "<name>_metal.tga" and "<name>_grip.tga"; tags "muzzle_1" and "grip_1".
kit_fp_model kit_fp_gun_make(const std::string& name, const std::string& skeleton, const std::string& kind);
// A gun as a weapon description asks for it: the shape of kit_fp_gun_make ("pistol", "launcher"
// or "rifle"), the named tags (placed by their name: "muzzle_N" at the muzzle, "shell_eject..." at
// the slide's right side, "pivot..." and "grip..." at the grip, any other on top of the barrel),
// extra bones on the moving part, and the loop states "idle", "run" and "loop_fire" with the
// one-shots listed (name, seconds).
struct kit_fp_gun_spec {
    std::string name, skeleton, kind = "pistol";
    std::vector<std::string> tags{"muzzle_1", "grip_1"};
    std::vector<std::string> bones;
    std::vector<std::pair<std::string, float>> one_shots;
    bool left = false;  // held in the left hand: built left of the view's centre
};
kit_fp_model kit_fp_gun_build(const kit_fp_gun_spec& spec);
// The arms: a forearm and hand in "<name>_skin.tga" and a sleeve in "<name>_sleeve.tga"; tag
// "grip_01" in the hand; also the one-shots "throw" and "toss".
kit_fp_model kit_fp_arms_make(const std::string& name, const std::string& skeleton);
// A vehicle gun's model: "tank_mg" (tags "muzzle_1", "shell_eject_1") and "tank_cannon"
// ("muzzle_1"), placed in the hull's frame; "ground" (four barrels, "muzzle_1".."muzzle_4",
// "pivot_1") and "chopper" (those, "shell_eject_1" and the pods' "rocket_0N_left/right", N = 1-6),
// placed in view space. Loop states "idle" and "loop_fire" (triggers "fire_barrel_1".."4"), the
// one-shots "fire", "draw", "holster", "idle_1".."idle_3" and "offhand_wait".
kit_fp_model kit_fp_vehicle_make(const std::string& name, const std::string& skeleton, const std::string& kind);
