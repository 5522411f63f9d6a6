#include "tools/kit/fp_model_writer.h"

#include <cstdio>

namespace {

constexpr float PI = 3.14159265358979f;
constexpr int32_t TICKS = 4800;  // one second

std::string f(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// Both bones rest at the grip: "root" carries everything, "kick" the moving front part.
const vector3 GRIP{0.13f, -0.15f, 0.42f};

struct key {
    int32_t tick;
    vector3 move;   // from the rest offset
    float pitch;    // degrees, muzzle up positive
};

// One track per bone: root follows the keys, kick stays at rest.
kit_anim keyed(const std::vector<key>& keys, int32_t end_tick)
{
    kit_anim a;
    a.end_tick = end_tick;
    a.tracks.resize(2);
    for (const key& k : keys) {
        const vector3 at{GRIP.x + k.move.x, GRIP.y + k.move.y, GRIP.z + k.move.z};
        a.tracks[0].translations.push_back({k.tick, at});
        a.tracks[0].rotations.push_back({k.tick, kit_axis_turn(0, -k.pitch * PI / 180.0f)});
    }
    const vector3 zero{0, 0, 0};
    a.tracks[1].translations = {{0, zero}, {end_tick, zero}};
    a.tracks[1].rotations = {{0, quat{0, 0, 0, 1}}, {end_tick, quat{0, 0, 0, 1}}};
    return a;
}

std::vector<std::pair<std::string, kit_anim>> motions(const std::string& prefix, kit_skeleton* skeleton,
                                                      bool with_throws)
{
    std::vector<std::pair<std::string, kit_anim>> out = {
        {"idle", keyed({{0, {0, 0, 0}, 0}, {TICKS, {0, -0.01f, 0}, 0}, {2 * TICKS, {0, 0, 0}, 0}}, 2 * TICKS)},
        {"run", keyed({{0, {0, 0, 0}, 0}, {TICKS / 4, {0.02f, -0.03f, 0}, 2}, {TICKS / 2, {0, 0, 0}, 0}}, TICKS / 2)},
        {"loop_fire", keyed({{0, {0, 0, 0}, 0}, {TICKS / 20, {0, 0.03f, -0.08f}, 12}, {TICKS / 10, {0, 0, 0}, 0}},
                            TICKS / 10)},
        // The recoil: back and up at once, then home in a quarter second.
        {"fire", keyed({{0, {0, 0, 0}, 0}, {TICKS / 30, {0, 0.06f, -0.14f}, 25}, {TICKS / 4, {0, 0, 0}, 0}}, TICKS / 4)},
        {"draw", keyed({{0, {0, -0.3f, 0}, -40}, {TICKS / 3, {0, 0, 0}, 0}}, TICKS / 3)},
        {"holster", keyed({{0, {0, 0, 0}, 0}, {TICKS / 3, {0, -0.3f, 0}, -40}}, TICKS / 3)},
        {"reload", keyed({{0, {0, 0, 0}, 0}, {TICKS / 2, {-0.05f, -0.1f, 0}, -30}, {TICKS, {0, 0, 0}, 0}}, TICKS)},
        {"jump", keyed({{0, {0, 0, 0}, 0}, {TICKS / 6, {0, -0.05f, 0}, -5}, {TICKS / 3, {0, 0, 0}, 0}}, TICKS / 3)},
    };
    if (with_throws) {
        out.push_back({"throw", keyed({{0, {0, 0, 0}, 0}, {TICKS / 4, {0, 0.15f, 0.1f}, 30}, {TICKS / 2, {0, 0, 0}, 0}},
                                      TICKS / 2)});
        out.push_back({"toss", keyed({{0, {0, 0, 0}, 0}, {TICKS / 4, {0, -0.05f, 0.15f}, -10}, {TICKS / 2, {0, 0, 0}, 0}},
                                     TICKS / 2)});
    }
    skeleton->groups = {kit_skeleton_group{}};
    kit_skeleton_group& g = skeleton->groups[0];
    for (auto& [name, anim] : out) {
        const std::string file = prefix + "_" + name;
        const bool loop = name == "idle" || name == "run" || name == "loop_fire";
        if (loop) g.states.push_back({name, file + ".mvf", {}});
        else g.actions.push_back({name, file + ".mvf", static_cast<float>(anim.end_tick) / TICKS, ""});
        name = file;
    }
    return out;
}

std::string header()
{
    return "kind character\nlods 1 inf\nbone root - " + f(GRIP.x) + " " + f(GRIP.y) + " " + f(GRIP.z) +
           "\nbone kick root " + f(GRIP.x) + " " + f(GRIP.y) + " " + f(GRIP.z + 0.1f) + "\n";
}

std::string box(const std::string& texture, const char* bone, vector3 c, vector3 half)
{
    return "part box " + texture + " " + bone + " " + f(c.x) + " " + f(c.y) + " " + f(c.z) + " " + f(half.x) + " " +
           f(half.y) + " " + f(half.z) + "\n";
}

}  // namespace

kit_fp_model kit_fp_gun_make(const std::string& name, const std::string& skeleton, const std::string& kind)
{
    const std::string metal = name + "_metal.tga", grip = name + "_grip.tga";
    const bool launcher = kind == "launcher";
    const float length = launcher ? 0.14f : 0.08f, width = launcher ? 0.035f : 0.018f;
    std::string t = header();
    t += box(grip, "root", {GRIP.x, GRIP.y - 0.02f, GRIP.z}, {0.014f, 0.04f, 0.02f});
    t += box(metal, "kick", {GRIP.x, GRIP.y + 0.03f, GRIP.z + length - 0.03f}, {width, width, length});
    const float muzzle = 2.0f * length - 0.03f;
    t += "tag muzzle_1 kick 0 0.03 " + f(muzzle - 0.1f) + "\n";
    t += "tag grip_1 root 0 0 0\n";
    kit_fp_model m;
    std::string error;
    kit_mesh_compile(t, &m.mesh, &error);
    m.skeleton.name = skeleton;
    m.anims = motions(name, &m.skeleton, false);
    return m;
}

kit_fp_model kit_fp_arms_make(const std::string& name, const std::string& skeleton)
{
    const std::string skin = name + "_skin.tga", sleeve = name + "_sleeve.tga";
    std::string t = header();
    // The hand round the grip, the forearm running back and down out of the view.
    t += box(skin, "root", {GRIP.x, GRIP.y - 0.025f, GRIP.z - 0.005f}, {0.026f, 0.024f, 0.026f});
    t += box(sleeve, "root", {GRIP.x + 0.03f, GRIP.y - 0.07f, GRIP.z - 0.1f}, {0.03f, 0.03f, 0.09f});
    t += "tag grip_01 root 0 0 0\n";
    kit_fp_model m;
    std::string error;
    kit_mesh_compile(t, &m.mesh, &error);
    m.skeleton.name = skeleton;
    m.anims = motions(name, &m.skeleton, true);
    return m;
}
