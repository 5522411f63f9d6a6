// The kit's humanoid: a character of ten bones standing about its pelvis (feet 0.95 below the
// origin, head top 0.85 above), with the tags an entity class looks up ("eye",
// "primary_weapon_1", "mouth" and body points), three collision spheres and the stance states
// "stand", "crouch", "lean_left" and "lean_right" of its skeleton.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/kit/mesh_writer.h"

struct kit_humanoid {
    kit_mesh mesh;                                        // written as "<name>.zqc"
    kit_mesh far_mesh;                                    // the lower detail, "<name>_b.zqc"
    std::vector<std::pair<std::string, kit_anim>> anims;  // file name without extension, animation
    kit_skeleton skeleton;                                // the skeleton.tbl record
};

// The character of the name on a skeleton of the given name; its textures are
// "<name>_uniform.tga" and "<name>_skin.tga" (in "<name>_kcm.peg"). With second_hand its left
// hand has the tag "primary_weapon_2" too, for a second gun (an entity class counts its
// weapon points by these tags, so only characters meant to hold two get it). With back_tag the
// spine carries a "Back" tag, where a match character wears what it carries.
kit_humanoid kit_humanoid_make(const std::string& name = "guard", const std::string& skeleton = "humanoid",
                               bool second_hand = false, bool back_tag = false);
