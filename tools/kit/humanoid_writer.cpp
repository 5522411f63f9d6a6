#include "tools/kit/humanoid_writer.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr float PI = 3.14159265358979f;

// Bones in parent-first order, at their model-space rest positions.
struct bone_place {
    const char* name;
    int32_t parent;
    vector3 at;
};
constexpr bone_place BONES[] = {
    {"pelvis", -1, {0.0f, 0.0f, 0.0f}},           {"spine_lower", 0, {0.0f, 0.15f, 0.0f}},
    {"spine_upper", 1, {0.0f, 0.4f, 0.0f}},       {"head", 2, {0.0f, 0.55f, 0.0f}},
    {"left_thigh", 0, {-0.12f, -0.05f, 0.0f}},    {"left_shin", 4, {-0.12f, -0.5f, 0.0f}},
    {"right_thigh", 0, {0.12f, -0.05f, 0.0f}},    {"right_shin", 6, {0.12f, -0.5f, 0.0f}},
    {"left_arm", 2, {-0.25f, 0.45f, 0.0f}},       {"right_arm", 2, {0.25f, 0.45f, 0.0f}},
};
constexpr int32_t BONE_COUNT = sizeof BONES / sizeof BONES[0];

std::string f(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}
std::string xyz(const vector3& v) { return f(v.x) + " " + f(v.y) + " " + f(v.z); }

std::string mesh_source(const std::string& name, int32_t head_segments, bool second_hand, bool back_tag)
{
    const std::string cloth = name + "_uniform.tga", skin = name + "_skin.tga";
    std::string t = "kind character\nlods 1 inf\n";
    for (const bone_place& b : BONES)
        t += std::string("bone ") + b.name + " " + (b.parent < 0 ? "-" : BONES[b.parent].name) + " " + xyz(b.at) + "\n";
    // Tags and spheres are stored relative to their bones; placed here in model space.
    auto on = [](const char* kind, const char* what, int32_t bone, vector3 at, const char* tail) {
        if (bone >= 0) at = {at.x - BONES[bone].at.x, at.y - BONES[bone].at.y, at.z - BONES[bone].at.z};
        return std::string(kind) + " " + what + " " + (bone < 0 ? "-" : BONES[bone].name) + " " + xyz(at) + tail + "\n";
    };
    // The legs stay where they stand; the torso and the skull follow the spine and the head.
    t += on("sphere", "legs", -1, {0, -0.55f, 0}, " 0.4");
    t += on("sphere", "torso", 1, {0, 0.05f, 0}, " 0.4");
    t += on("sphere", "skull", 3, {0, 0.62f, 0}, " 0.22");
    t += on("tag", "eye", 3, {0, 0.68f, 0.12f}, "");
    t += on("tag", "mouth", 3, {0, 0.55f, 0.15f}, "");
    t += on("tag", "Head", 3, {0, 0.62f, 0}, "");
    t += on("tag", "Chest", 2, {0, 0.3f, 0.15f}, "");
    t += on("tag", "Lower_Left_Leg", 5, {-0.12f, -0.7f, 0}, "");
    t += on("tag", "Lower_Right_Leg", 7, {0.12f, -0.7f, 0}, "");
    t += on("tag", "Left_Hand", 8, {-0.3f, 0, 0.3f}, "");
    t += on("tag", "Right_Hand", 9, {0.3f, 0, 0.3f}, "");
    t += on("tag", "primary_weapon_1", 9, {0.3f, 0, 0.4f}, "");
    if (second_hand) t += on("tag", "primary_weapon_2", 8, {-0.3f, 0, 0.4f}, "");
    if (back_tag) t += on("tag", "Back", 2, {0, 0.3f, -0.15f}, "");
    t += "part box " + cloth + " left_thigh -0.12 -0.28 0 0.09 0.22 0.1\n";
    t += "part box " + cloth + " left_shin -0.12 -0.72 0 0.08 0.22 0.09\n";
    t += "part box " + cloth + " right_thigh 0.12 -0.28 0 0.09 0.22 0.1\n";
    t += "part box " + cloth + " right_shin 0.12 -0.72 0 0.08 0.22 0.09\n";
    t += "part box " + cloth + " spine_lower 0 0.15 0 0.22 0.18 0.13\n";
    t += "part box " + cloth + " spine_upper 0 0.38 0 0.24 0.12 0.14\n";
    t += "part box " + cloth + " left_arm -0.3 0.2 0 0.06 0.25 0.06\n";
    t += "part box " + cloth + " right_arm 0.3 0.2 0 0.06 0.25 0.06\n";
    t += "part sphere " + skin + " head 0 0.66 0 0.16 " + std::to_string(head_segments) + "\n";
    return t;
}

// Every bone at its rest offset from its parent, the lower spine rolled about the forward axis
// (a positive roll leans to the right) and the pelvis dropped.
kit_anim pose(float pelvis_drop, float spine_roll_degrees)
{
    kit_anim a;
    a.end_tick = 4800;
    a.tracks.resize(BONE_COUNT);
    for (int32_t i = 0; i < BONE_COUNT; ++i) {
        vector3 local = BONES[i].at;
        if (BONES[i].parent >= 0) {
            const vector3& p = BONES[BONES[i].parent].at;
            local = {local.x - p.x, local.y - p.y, local.z - p.z};
        }
        if (i == 0) local.y -= pelvis_drop;
        // Crouching folds the legs under the lowered body: the shins keep the feet on the floor.
        if (pelvis_drop != 0.0f && (i == 5 || i == 7)) local.y += pelvis_drop;
        a.tracks[i].translations = {{0, local}, {4800, local}};
        quat q = i == 1 ? kit_axis_turn(2, spine_roll_degrees * PI / 180.0f) : quat{0, 0, 0, 1};
        a.tracks[i].rotations = {{0, q}, {4800, q}};
    }
    return a;
}

// A pose whose thighs swing by the angle and back over one second, for the walks and runs.
kit_anim stride(float pelvis_drop, float swing_degrees)
{
    kit_anim a = pose(pelvis_drop, 0.0f);
    const float r = swing_degrees * PI / 180.0f;
    for (int32_t leg : {4, 6}) {
        const float s = leg == 4 ? r : -r;
        a.tracks[leg].rotations = {{0, kit_axis_turn(0, s)}, {2400, kit_axis_turn(0, -s)}, {4800, kit_axis_turn(0, s)}};
    }
    return a;
}

// A one-shot of the given length: the spine bends forward by the angle and comes back.
kit_anim gesture(float seconds, float bend_degrees, float pelvis_drop)
{
    kit_anim a = pose(pelvis_drop, 0.0f);
    const int32_t end = static_cast<int32_t>(seconds * 4800.0f);
    a.end_tick = end;
    for (kit_anim_track& t : a.tracks) {
        for (auto& key : t.rotations) key.first = key.first == 0 ? 0 : end;
        for (auto& key : t.translations) key.first = key.first == 0 ? 0 : end;
    }
    const quat bent = kit_axis_turn(0, bend_degrees * PI / 180.0f);
    a.tracks[1].rotations = {{0, {0, 0, 0, 1}}, {end / 2, bent}, {end, {0, 0, 0, 1}}};
    return a;
}

// A fall of the given length: the whole body tips about the axis (0 pitch, 2 roll) by the angle
// from the pelvis as it drops, and stays down at the end.
kit_anim fall(float seconds, int32_t axis, float degrees)
{
    kit_anim a = gesture(seconds, 0.0f, 0.0f);
    const int32_t end = a.end_tick;
    vector3 rest = a.tracks[0].translations[0].second, down = rest;
    down.y -= 0.75f;
    a.tracks[0].translations = {{0, rest}, {end, down}};
    a.tracks[0].rotations = {{0, {0, 0, 0, 1}}, {end, kit_axis_turn(axis, degrees * PI / 180.0f)}};
    return a;
}

// The guard's fighting states and actions: stances with the gun raised, walks and runs with
// footstep triggers, firing, reloading, flinches, deaths, idle fidgets and speaking.
void add_motion_set(kit_humanoid& h, const std::string& prefix)
{
    kit_skeleton_group& root = h.skeleton.groups[0];
    struct state_row {
        const char* name;
        kit_anim anim;
        bool steps;
    };
    const state_row states[] = {
        {"attack_stand", pose(0.0f, 0.0f), false},   {"walk", stride(0.0f, 20.0f), true},
        {"attack_walk", stride(0.0f, 15.0f), true},  {"run", stride(0.05f, 35.0f), true},
        {"attack_run", stride(0.05f, 30.0f), true},  {"attack_crouch", pose(0.4f, 0.0f), false},
        {"attack_crouch_walk", stride(0.4f, 12.0f), true}, {"cower", pose(0.5f, 10.0f), false},
        {"freefall", stride(0.0f, 8.0f), false},
    };
    for (const state_row& st : states) {
        h.anims.push_back({prefix + st.name, st.anim});
        kit_skeleton_state row{st.name, prefix + st.name + ".mvf", {}};
        if (st.steps) row.triggers = {{"footstep_left", 7}, {"footstep_right", 22}};
        root.states.push_back(row);
    }
    struct action_row {
        std::string name;
        float seconds, bend, drop;
        const char* sound;
    };
    std::vector<action_row> actions = {{"fire_stand", 0.2f, 4.0f, 0.0f, "Glock Fire"}, {"reload", 1.0f, 15.0f, 0.0f, ""},
                                       {"speak", 0.5f, 2.0f, 0.0f, ""}};
    for (int i = 1; i <= 4; ++i) actions.push_back({"flinch" + std::to_string(i), 0.4f, -10.0f - 3.0f * i, 0.0f, ""});
    for (int i = 1; i <= 7; ++i) actions.push_back({"death" + std::to_string(i), 1.2f, 30.0f + 5.0f * i, 0.6f, ""});
    for (int i = 1; i <= 4; ++i) actions.push_back({"idle_" + std::to_string(i), 2.0f, 6.0f * i, 0.0f, ""});
    for (const action_row& ac : actions) {
        h.anims.push_back({prefix + ac.name, gesture(ac.seconds, ac.bend, ac.drop)});
        root.actions.push_back({ac.name, prefix + ac.name + ".mvf", ac.seconds, ac.sound});
    }
    // Thrown down by a blast, away from it: forward, backward, to the right and to the left.
    const struct {
        const char* name;
        int32_t axis;
        float degrees;
    } falls[] = {{"death_blast_forward", 0, -80.0f},
                 {"death_blast_backward", 0, 80.0f},
                 {"death_blast_right", 2, 80.0f},
                 {"death_blast_left", 2, -80.0f}};
    for (const auto& f : falls) {
        h.anims.push_back({prefix + f.name, fall(0.8f, f.axis, f.degrees)});
        root.actions.push_back({f.name, prefix + f.name + ".mvf", 0.8f, ""});
    }
}

}  // namespace

kit_humanoid kit_humanoid_make(const std::string& name, const std::string& skeleton, bool second_hand, bool back_tag)
{
    kit_humanoid h;
    std::string error;
    kit_mesh_compile(mesh_source(name, 12, second_hand, back_tag), &h.mesh, &error);
    kit_mesh_compile(mesh_source(name, 6, second_hand, back_tag), &h.far_mesh, &error);
    const std::string prefix = name + "_";
    h.anims = {{prefix + "stand", pose(0.0f, 0.0f)},
               {prefix + "crouch", pose(0.4f, 0.0f)},
               {prefix + "lean_left", pose(0.0f, -20.0f)},
               {prefix + "lean_right", pose(0.0f, 20.0f)}};
    h.skeleton.name = skeleton;
    kit_skeleton_group root;
    for (const char* state : {"stand", "crouch", "lean_left", "lean_right"})
        root.states.push_back({state, prefix + state + ".mvf", {}});
    h.skeleton.groups = {root};
    add_motion_set(h, prefix);
    return h;
}
