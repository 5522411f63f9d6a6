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
// The arms: a forearm and hand in "<name>_skin.tga" and a sleeve in "<name>_sleeve.tga"; tag
// "grip_01" in the hand; also the one-shots "throw" and "toss".
kit_fp_model kit_fp_arms_make(const std::string& name, const std::string& skeleton);
