/*
 * Builds first-person models by composing a text description of bones, boxes and tags, which
 * kit_mesh_compile turns into a mesh, and by generating matching animations and a skeleton record.
 * Each public function picks sizes from the kind, writes the text, then calls motions or
 * vehicle_motions, which return the clips and fill the skeleton's states and actions. The clips go
 * through keyed, which expects bone 0 to be "root" and bone 1 to be "kick", so each description
 * must declare them in that order. Hand-held models rest at the grip point, vehicle models at the
 * origin.
 */
#include "tools/kit/fp_model_writer.h"

#include <cstdio>

namespace {

constexpr float PI = 3.14159265358979f;
// Key times are whole ticks, so fractions such as TICKS / 4 (1200, a quarter second) are integer
// divisions.
constexpr int32_t TICKS = 4800;  // one second

// Gives at most six significant digits, without trailing zeros, for the numbers in the mesh
// description.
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
kit_anim keyed(const std::vector<key>& keys, int32_t end_tick, vector3 rest = GRIP)
{
    kit_anim a;
    a.end_tick = end_tick;
    a.tracks.resize(2);
    for (const key& k : keys) {
        const vector3 at{rest.x + k.move.x, rest.y + k.move.y, rest.z + k.move.z};
        a.tracks[0].translations.push_back({k.tick, at});
        // Degrees become radians and the sign flips, because muzzle up is a negative turn here: 30
        // degrees is passed as about -0.52.
        a.tracks[0].rotations.push_back({k.tick, kit_axis_turn(0, -k.pitch * PI / 180.0f)});
    }
    const vector3 zero{0, 0, 0};
    // The still bone gets a key at both ends, so its track spans the same time as the root's.
    a.tracks[1].translations = {{0, zero}, {end_tick, zero}};
    a.tracks[1].rotations = {{0, quat{0, 0, 0, 1}}, {end_tick, quat{0, 0, 0, 1}}};
    return a;
}

// Makes the shared hand-held clips and registers them in the skeleton, replacing the groups it
// had. The returned names carry the prefix, while the skeleton keeps the short names and points to
// the prefixed files. Loops begin and end on the same pose so that they repeat without a jump.
std::vector<std::pair<std::string, kit_anim>> motions(const std::string& prefix, kit_skeleton* skeleton,
                                                      bool with_throws, vector3 rest = GRIP)
{
    // Passes the caller's rest point to each clip, so that a mirrored gun moves about its own
    // grip.
    const auto at_rest = [&](const std::vector<key>& keys, int32_t end) { return keyed(keys, end, rest); };
    std::vector<std::pair<std::string, kit_anim>> out = {
        {"idle", at_rest({{0, {0, 0, 0}, 0}, {TICKS, {0, -0.01f, 0}, 0}, {2 * TICKS, {0, 0, 0}, 0}}, 2 * TICKS)},
        {"run", at_rest({{0, {0, 0, 0}, 0}, {TICKS / 4, {0.02f, -0.03f, 0}, 2}, {TICKS / 2, {0, 0, 0}, 0}}, TICKS / 2)},
        {"loop_fire", at_rest({{0, {0, 0, 0}, 0}, {TICKS / 20, {0, 0.03f, -0.08f}, 12}, {TICKS / 10, {0, 0, 0}, 0}},
                            TICKS / 10)},
        // The recoil: back and up at once, then home in a quarter second.
        {"fire", at_rest({{0, {0, 0, 0}, 0}, {TICKS / 30, {0, 0.06f, -0.14f}, 25}, {TICKS / 4, {0, 0, 0}, 0}}, TICKS / 4)},
        {"draw", at_rest({{0, {0, -0.3f, 0}, -40}, {TICKS / 3, {0, 0, 0}, 0}}, TICKS / 3)},
        {"holster", at_rest({{0, {0, 0, 0}, 0}, {TICKS / 3, {0, -0.3f, 0}, -40}}, TICKS / 3)},
        {"reload", at_rest({{0, {0, 0, 0}, 0}, {TICKS / 2, {-0.05f, -0.1f, 0}, -30}, {TICKS, {0, 0, 0}, 0}}, TICKS)},
        {"jump", at_rest({{0, {0, 0, 0}, 0}, {TICKS / 6, {0, -0.05f, 0}, -5}, {TICKS / 3, {0, 0, 0}, 0}}, TICKS / 3)},
    };
    if (with_throws) {
        out.push_back({"throw", at_rest({{0, {0, 0, 0}, 0}, {TICKS / 4, {0, 0.15f, 0.1f}, 30}, {TICKS / 2, {0, 0, 0}, 0}},
                                      TICKS / 2)});
        out.push_back({"toss", at_rest({{0, {0, 0, 0}, 0}, {TICKS / 4, {0, -0.05f, 0.15f}, -10}, {TICKS / 2, {0, 0, 0}, 0}},
                                     TICKS / 2)});
    }
    skeleton->groups = {kit_skeleton_group{}};
    kit_skeleton_group& g = skeleton->groups[0];
    for (auto& [name, anim] : out) {
        const std::string file = prefix + "_" + name;
        // These three become states; the rest become actions with a length in seconds, for example
        // 1200 ticks for "fire" gives 0.25.
        const bool loop = name == "idle" || name == "run" || name == "loop_fire";
        if (loop) g.states.push_back({name, file + ".mvf", {}});
        else g.actions.push_back({name, file + ".mvf", static_cast<float>(anim.end_tick) / TICKS, ""});
        // Must come last in the loop: the tests and skeleton records above need the short name,
        // which this overwrites through the reference.
        name = file;
    }
    return out;
}

// A vehicle gun's set: no run or reload, the idle variations and the off-hand wait, and the four
// barrel triggers spread over the looping fire state.
std::vector<std::pair<std::string, kit_anim>> vehicle_motions(const std::string& prefix, kit_skeleton* skeleton)
{
    constexpr int32_t LOOP_FRAMES = 8;
    // A frame is 160 ticks, a thirtieth of a second, so the loop lasts 1280 ticks.
    const int32_t loop_ticks = LOOP_FRAMES * 160;
    std::vector<std::pair<std::string, kit_anim>> out = {
        {"idle", keyed({{0, {0, 0, 0}, 0}, {TICKS, {0, -0.005f, 0}, 0}, {2 * TICKS, {0, 0, 0}, 0}}, 2 * TICKS, {0, 0, 0})},
        {"loop_fire", keyed({{0, {0, 0, 0}, 0}, {loop_ticks / 2, {0, 0.01f, -0.03f}, 2}, {loop_ticks, {0, 0, 0}, 0}},
                            loop_ticks, {0, 0, 0})},
        {"fire", keyed({{0, {0, 0, 0}, 0}, {TICKS / 30, {0, 0.02f, -0.2f}, 4}, {TICKS / 2, {0, 0, 0}, 0}}, TICKS / 2, {0, 0, 0})},
        {"draw", keyed({{0, {0, -0.2f, 0}, -10}, {TICKS / 3, {0, 0, 0}, 0}}, TICKS / 3, {0, 0, 0})},
        {"holster", keyed({{0, {0, 0, 0}, 0}, {TICKS / 3, {0, -0.2f, 0}, -10}}, TICKS / 3, {0, 0, 0})},
        {"offhand_wait", keyed({{0, {0, 0, 0}, 0}, {TICKS / 2, {0, 0, 0}, 0}}, TICKS / 2, {0, 0, 0})},
    };
    // Each variation slides further to the right: 0.005, 0.01 and 0.015.
    for (int i = 1; i <= 3; ++i)
        out.push_back({"idle_" + std::to_string(i),
                       keyed({{0, {0, 0, 0}, 0}, {TICKS / 2, {0.005f * i, 0, 0}, 1}, {TICKS, {0, 0, 0}, 0}}, TICKS, {0, 0, 0})});
    skeleton->groups = {kit_skeleton_group{}};
    kit_skeleton_group& g = skeleton->groups[0];
    for (auto& [name, anim] : out) {
        const std::string file = prefix + "_" + name;
        if (name == "idle") {
            g.states.push_back({name, file + ".mvf", {}});
        } else if (name == "loop_fire") {
            std::vector<kit_skeleton_trigger> triggers;
            // Spaces the four triggers evenly over the eight frames: k = 0..3 gives frames 1, 3, 5
            // and 7. The names count from 1, like the muzzle tags.
            for (int k = 0; k < 4; ++k)
                triggers.push_back({"fire_barrel_" + std::to_string(k + 1), 1 + k * LOOP_FRAMES / 4});
            g.states.push_back({name, file + ".mvf", triggers});
        } else {
            g.actions.push_back({name, file + ".mvf", static_cast<float>(anim.end_tick) / TICKS, ""});
        }
        name = file;
    }
    return out;
}

// Starts a hand-held description with the two bones that the animation tracks expect. The "kick"
// bone stands 0.1 ahead of the grip, and tags on it subtract that 0.1 again.
std::string header(vector3 grip = GRIP)
{
    return "kind character\nlods 1 inf\nbone root - " + f(grip.x) + " " + f(grip.y) + " " + f(grip.z) +
           "\nbone kick root " + f(grip.x) + " " + f(grip.y) + " " + f(grip.z + 0.1f) + "\n";
}

// Takes the box's centre and half sizes, so a half length of 0.08 makes a box 0.16 long. Centres
// are in model space, not relative to the bone.
std::string box(const std::string& texture, const char* bone, vector3 c, vector3 half)
{
    return "part box " + texture + " " + bone + " " + f(c.x) + " " + f(c.y) + " " + f(c.z) + " " + f(half.x) + " " +
           f(half.y) + " " + f(half.z) + "\n";
}

}  // namespace

// A kind other than "launcher" gets the pistol's sizes.
kit_fp_model kit_fp_gun_make(const std::string& name, const std::string& skeleton, const std::string& kind)
{
    const std::string metal = name + "_metal.tga", grip = name + "_grip.tga";
    const bool launcher = kind == "launcher";
    const float length = launcher ? 0.14f : 0.08f, width = launcher ? 0.035f : 0.018f;
    std::string t = header();
    t += box(grip, "root", {GRIP.x, GRIP.y - 0.02f, GRIP.z}, {0.014f, 0.04f, 0.02f});
    t += box(metal, "kick", {GRIP.x, GRIP.y + 0.03f, GRIP.z + length - 0.03f}, {width, width, length});
    // Distance from the grip to the barrel's front: the box centre lies at length - 0.03 and
    // reaches length further. A pistol gives 0.13 and a launcher 0.25; less the bone's 0.1, the
    // tags sit at 0.03 and 0.15.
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

namespace {

// A one-shot's motion over its length, chosen by its name so that a player sees which one runs.
kit_anim one_shot(const std::string& name, int32_t t, vector3 rest = GRIP)
{
    const auto at_rest = [&](const std::vector<key>& keys, int32_t end) { return keyed(keys, end, rest); };
    // The early key falls at an eighth and the middle key at half: 4800 ticks give 600 and 2400.
    // The lower limits keep very short clips from putting these keys on tick 0 or on each other: t
    // = 3 gives 1 and 2.
    const int32_t a = t / 8 > 0 ? t / 8 : 1, half = t / 2 > a ? t / 2 : a + 1;
    const auto is = [&](const char* n) { return name == n; };
    if (is("fire") || is("alt_fire") || is("fire_fail"))
        return at_rest({{0, {0, 0, 0}, 0}, {a, {0, 0.06f, -0.14f}, 25}, {t, {0, 0, 0}, 0}}, t);
    if (is("draw")) return at_rest({{0, {0, -0.3f, 0}, -40}, {t, {0, 0, 0}, 0}}, t);
    if (is("holster")) return at_rest({{0, {0, 0, 0}, 0}, {t, {0, -0.3f, 0}, -40}}, t);
    if (is("reload") || is("alt_reload"))
        return at_rest({{0, {0, 0, 0}, 0}, {half, {-0.05f, -0.1f, 0}, -30}, {t, {0, 0, 0}, 0}}, t);
    if (is("bitchslap"))  // the butt swung forward and across
        return at_rest({{0, {0, 0, 0}, 0}, {half, {-0.08f, 0.03f, 0.14f}, -20}, {t, {0, 0, 0}, 0}}, t);
    // Holds the lowered pose from a to t - a, so moving down and coming back each take an eighth
    // of the clip.
    if (is("offhand_wait"))  // lowered out of the way of the other hand
        return at_rest({{0, {0, 0, 0}, 0}, {a, {0.04f, -0.15f, 0}, -15}, {t - a, {0.04f, -0.15f, 0}, -15}, {t, {0, 0, 0}, 0}},
                     t);
    if (name.rfind("idle_", 0) == 0) {
        // Reads only the last character as a digit, so "idle_3" moves by 0.03 and pitches 9
        // degrees.
        const float n = static_cast<float>(name.back() - '0');
        return at_rest({{0, {0, 0, 0}, 0}, {half, {0.01f * n, 0.01f, 0}, 3.0f * n}, {t, {0, 0, 0}, 0}}, t);
    }
    return at_rest({{0, {0, 0, 0}, 0}, {half, {0, -0.05f, 0}, -5}, {t, {0, 0, 0}, 0}}, t);
}

// Places a tag by the start of its name, relative to its bone. length and width must be the half
// sizes used for the barrel box, or the tags drift off the body.
std::string tag_line(const std::string& tag, float length, float width)
{
    const float muzzle = 2.0f * length - 0.03f;
    if (tag.rfind("muzzle_", 0) == 0) {
        // Higher muzzle numbers sit lower, 0.02 per step: "muzzle_3" drops 0.04, to a height of
        // -0.01. A last character outside 2..9 gives no drop.
        const float drop = 0.02f * static_cast<float>(tag.back() > '1' && tag.back() <= '9' ? tag.back() - '1' : 0);
        return "tag " + tag + " kick 0 " + f(0.03f - drop) + " " + f(muzzle - 0.1f) + "\n";
    }
    if (tag.rfind("shell_eject", 0) == 0)
        return "tag " + tag + " kick " + f(width) + " 0.03 " + f(length * 0.5f - 0.1f) + "\n";
    if (tag.rfind("pivot", 0) == 0 || tag.rfind("grip", 0) == 0) return "tag " + tag + " root 0 0 0\n";
    // A digit display on top of the body: "ammo_digit_1" and "_2" side by side, and a second
    // row ("ammo_digit_01A", "_02A") in front of them.
    if (tag.rfind("ammo_digit_", 0) == 0 && tag.size() > 11) {
        const std::string id = tag.substr(11);
        const bool second_row = id.size() > 1;
        // Ids "2" and "02A" go in the right column and others in the left, 0.021 either side of
        // the middle. An id longer than one character counts as the second row, 0.08 further
        // forward.
        const float column = (id == "2" || id == "02A") ? 0.5f : -0.5f;
        return "tag " + tag + " kick " + f(column * 0.042f) + " " + f(0.045f + width) + " " +
               f(length * 0.2f + (second_row ? 0.08f : 0.0f)) + "\n";
    }
    // The top face of the barrel box lies at 0.03 + width, so other tags rest on it.
    return "tag " + tag + " kick 0 " + f(0.03f + width) + " " + f(length - 0.1f) + "\n";
}

}  // namespace

kit_fp_model kit_fp_gun_build(const kit_fp_gun_spec& spec)
{
    const std::string metal = spec.name + "_metal.tga", grip = spec.name + "_grip.tga";
    const bool launcher = spec.kind == "launcher", rifle = spec.kind == "rifle";
    // Half sizes; an unknown kind falls back to the pistol's.
    const float length = launcher ? 0.14f : rifle ? 0.2f : 0.08f, width = launcher ? 0.035f : rifle ? 0.022f : 0.018f;
    // A left-hand gun is held on the left: the grip mirrored across the view.
    const vector3 at = spec.left ? vector3{-GRIP.x, GRIP.y, GRIP.z} : GRIP;
    std::string t = header(at);
    // Extra bones hang from "kick", at the height of the barrel's axis, and come after the two
    // bones that the tracks address.
    for (const std::string& bone : spec.bones)
        t += "bone " + bone + " kick " + f(at.x) + " " + f(at.y + 0.03f) + " " + f(at.z + length) + "\n";
    t += box(grip, "root", {at.x, at.y - 0.02f, at.z}, {0.014f, 0.04f, 0.02f});
    t += box(metal, "kick", {at.x, at.y + 0.03f, at.z + length - 0.03f}, {width, width, length});
    for (const std::string& tag : spec.tags) t += tag_line(tag, length, width);
    kit_fp_model m;
    std::string error;
    kit_mesh_compile(t, &m.mesh, &error);
    m.skeleton.name = spec.skeleton;
    m.skeleton.groups = {kit_skeleton_group{}};
    kit_skeleton_group& g = m.skeleton.groups[0];
    std::vector<std::pair<std::string, kit_anim>> loops = motions(spec.name, &m.skeleton, false, at);
    // Only the loop states of the shared set: the one-shots are the description's.
    g.actions.clear();
    // The entries already carry their prefixed file names, so the comparison needs the prefix too.
    for (auto& [file, anim] : loops)
        if (file == spec.name + "_idle" || file == spec.name + "_run" || file == spec.name + "_loop_fire")
            m.anims.push_back({file, anim});
    for (const auto& [name, seconds] : spec.one_shots) {
        // Rounds to the nearest tick: 0.5 s gives 2400. The clip gets at least two ticks, so that
        // its last key comes after its first, while the action keeps the seconds as given.
        const int32_t ticks = static_cast<int32_t>(seconds * TICKS + 0.5f);
        const std::string file = spec.name + "_" + name;
        m.anims.push_back({file, one_shot(name, ticks > 1 ? ticks : 2, at)});
        g.actions.push_back({name, file + ".mvf", seconds, ""});
    }
    return m;
}

// Both boxes hang on "root", so nothing visible follows "kick"; the bone is still declared because
// each clip has a track for it. The arms share the guns' grip and key times, so both move together
// in the clips they have in common.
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

// Both bones stand at the origin, so tag positions here equal model positions and need no offset,
// unlike those of hand-held guns. Every kind gets the same clips and the four barrel triggers,
// even with a single muzzle.
kit_fp_model kit_fp_vehicle_make(const std::string& name, const std::string& skeleton, const std::string& kind)
{
    const std::string metal = name + "_metal.tga", dark = name + "_dark.tga";
    std::string t = "kind character\nlods 1 inf\nbone root - 0 0 0\nbone kick root 0 0 0\n";
    if (kind == "tank_mg") {
        // A machine gun on the turret roof, right of the cannon, in the hull's frame.
        t += box(dark, "root", {0.45f, 1.2f, 0.2f}, {0.08f, 0.06f, 0.15f});
        t += box(metal, "kick", {0.45f, 1.25f, 0.8f}, {0.025f, 0.025f, 0.5f});
        // The muzzle is the barrel's front face: centre 0.8 plus half length 0.5 gives 1.3.
        t += "tag muzzle_1 kick 0.45 1.25 1.3\ntag shell_eject_1 root 0.5 1.25 0.3\n";
    } else if (kind == "tank_cannon") {
        // The turret block and the long barrel, below the eye.
        t += box(dark, "root", {0.0f, 0.9f, 0.0f}, {0.7f, 0.25f, 0.8f});
        t += box(metal, "kick", {0.0f, 1.0f, 2.0f}, {0.08f, 0.08f, 1.3f});
        // Centre 2.0 plus half length 1.3.
        t += "tag muzzle_1 kick 0 1 3.3\n";
    } else {
        // Four barrels in a square ahead of the gunner, the pivot at the breech.
        const bool pods = kind == "chopper";
        const float gap = 0.09f, z = 0.55f;
        t += box(dark, "root", {0, -0.12f, 0.1f}, {0.18f, 0.14f, 0.18f});
        // The order is upper left, lower right, upper right, lower left, so barrels numbered in
        // turn jump across the square. The tag numbers follow this order.
        const vector3 barrels[4] = {{-gap, gap, 0}, {gap, -gap, 0}, {gap, gap, 0}, {-gap, -gap, 0}};
        for (int i = 0; i < 4; ++i) {
            t += box(metal, "kick", {barrels[i].x, barrels[i].y, z}, {0.03f, 0.03f, 0.45f});
            t += "tag muzzle_" + std::to_string(i + 1) + " kick " + f(barrels[i].x) + " " + f(barrels[i].y) + " " +
                 f(z + 0.45f) + "\n";
        }
        t += "tag pivot_1 root 0 0 0\n";
        if (pods) {
            t += "tag shell_eject_1 root 0.2 0 0.2\n";
            t += box(dark, "root", {-0.55f, -0.2f, 0.4f}, {0.1f, 0.1f, 0.3f});
            t += box(dark, "root", {0.55f, -0.2f, 0.4f}, {0.1f, 0.1f, 0.3f});
            for (int n = 1; n <= 6; ++n) {
                // Makes two columns of three: rockets 1 to 3 have dx 0 and 4 to 6 have 0.02, while
                // n % 3 sets the height, so 1, 2 and 3 lie at -0.23, -0.21 and -0.25. The right
                // pod mirrors dx, and 0.7 is the pods' front face (0.4 + 0.3).
                const float dy = -0.25f + 0.02f * static_cast<float>(n % 3), dx = 0.02f * static_cast<float>(n / 4);
                t += "tag rocket_0" + std::to_string(n) + "_left root " + f(-0.55f + dx) + " " + f(dy) + " 0.7\n";
                t += "tag rocket_0" + std::to_string(n) + "_right root " + f(0.55f - dx) + " " + f(dy) + " 0.7\n";
            }
        }
    }
    kit_fp_model m;
    std::string error;
    kit_mesh_compile(t, &m.mesh, &error);
    m.skeleton.name = skeleton;
    m.anims = vehicle_motions(name, &m.skeleton);
    return m;
}
