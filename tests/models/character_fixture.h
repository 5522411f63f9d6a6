// A game folder with a three-bone chain character, its skeleton "chain" and the animations
// the character tests play; the character system started over it.
#pragma once

#include "tests/core/fs_fixture.h"
#include "tests/models/models_fixture.h"

#include "models/animation.h"
#include "models/character.h"
#include "models/skeleton.h"

#include <cmath>

// Builds a small game folder and starts the animation and character systems over it, so that tests
// run against known ticks, turns and translations. SetUp writes the skeleton table and the
// animations before anim_init and character_init, then loads twelve animations up front; the
// "late" ones stay unloaded for tests of pending requests. Both keys of a track are equal, so a
// sample does not depend on its tick. instance() puts a new instance over the "chain" record, and
// channel_names turns its channels back into names that tests can compare.
constexpr float CHAR_PI = 3.14159265f;

// One constant key per bone: a turn about y by (bone + 1) * degrees and a translation.
inline kit_anim constant_anim(int32_t end_tick, float degrees, vector3 move, std::vector<float> weights = {1, 1, 1})
{
    // With 10 degrees and a move of {1, 0, 0}, bones 0 to 2 turn by 10, 20 and 30 degrees and move
    // by 1, 2 and 3 along x; y and z are not scaled. weights needs three entries, one per bone.
    kit_anim a;
    a.end_tick = end_tick;
    a.tracks.resize(3);
    for (int32_t b = 0; b < 3; ++b) {
        a.tracks[b].weight = weights[b];
        quat q = kit_axis_turn(1, (b + 1) * degrees * CHAR_PI / 180.0f);
        a.tracks[b].rotations = {{0, q}, {end_tick, q}};
        vector3 t{move.x * (b + 1), move.y, move.z};
        a.tracks[b].translations = {{0, t}, {end_tick, t}};
    }
    return a;
}

// Morph data is what sends a played action to morph_channel rather than action_channel.
inline kit_anim with_morph(kit_anim a)
{
    a.morph_indices = {0};
    a.morph_ticks = {0};
    a.morph_frames = {{0, 0, 0}};
    a.morph_max = {1, 1, 1};
    return a;
}

// pelvis -> spine -> head, a tag on the spine and a sphere on no bone.
inline kit_mesh chain_character() { return kit_small_character(); }

struct character_fixture : mesh_fixture {
    void SetUp() override
    {
        mesh_fixture::SetUp();
        kit_skeleton s{"chain", {kit_skeleton_group{}}};
        kit_skeleton_group& g = s.groups[0];
        // Trigger times count 160 ticks each: the trigger test meets step at 15 x 160 = 2400 and
        // end at 30 x 160 = 4800, idle's last tick.
        g.states = {{"idle", "idle.mvf", {{"step", 15}, {"loop", 0}, {"end", 30}}},
                    {"walk", "walk.mvf", {}},
                    {"run", "run.mvf", {}}};
        for (int i = 3; i < 7; ++i)
            g.states.push_back({"s" + std::to_string(i), "s" + std::to_string(i) + ".mvf", {}});
        for (int i = 0; i < 7; ++i)
            g.states.push_back({"late" + std::to_string(i), "late" + std::to_string(i) + ".mvf", {}});
        // No animation file is added for lost, so a request for it waits in a pending slot and
        // then fails to load.
        g.actions = {{"wave", "wave.mvf", 1.0f, ""}, {"nod", "nod.mvf", 1.0f, ""},
                     {"talk", "talk.mvf", 1.0f, ""}, {"chat", "chat.mvf", 1.0f, ""},
                     {"die", "die.mvf", 2.5f, ""},   {"lost", "lost.mvf", 1.0f, ""}};
        // The same action name leads to another file here, so a lookup that took this group before
        // the first would show nod.
        kit_skeleton_group upper{"upper", {}, {{"wave", "nod.mvf", 1.0f, ""}}};
        s.groups.push_back(upper);
        std::string text = kit_skeleton_table_text({s});
        add_loose("skeleton.tbl", std::vector<uint8_t>(text.begin(), text.end()));

        add_anim("idle", constant_anim(4800, 10, {1, 0, 0}));
        add_anim("walk", constant_anim(9600, 40, {0, 2, 0}));
        add_anim("run", constant_anim(4800, 80, {0, 0, 3}));
        for (int i = 3; i < 7; ++i)
            add_anim("s" + std::to_string(i), constant_anim(4800, 1, {}));
        for (int i = 0; i < 7; ++i)
            add_anim("late" + std::to_string(i), constant_anim(4800, 1, {}));
        add_anim("wave", constant_anim(4800, 60, {0, 1, 0}, {10, 5, 0}));
        add_anim("nod", constant_anim(4800, 5, {}));
        add_anim("talk", with_morph(constant_anim(4800, 5, {})));
        add_anim("chat", with_morph(constant_anim(4800, 5, {})));
        add_anim("die", constant_anim(4800, 90, {}));
        anim_init();
        for (const char* n : {"idle", "walk", "run", "s3", "s4", "s5", "s6", "wave", "nod", "talk", "chat", "die"})
            anim_load(n, nullptr);
        character_init();
        add_loose("chain.zqc", kit_mesh_bytes(chain_character()));
    }

    void add_anim(const std::string& name, const kit_anim& a) { add_loose(name + ".zqa", kit_anim_bytes(a)); }

    character_instance* instance()
    {
        base_character* b = character_load("chain.zqc", 1, -1, MEM_TYPE_ARENA_2);
        character_set_skeleton(b, "chain");
        return character_instance_alloc(b);
    }

    static std::string channel_name(character_instance* ci, int32_t c)
    {
        const char* n = skeleton_anim_name(ci->base->skel, anim_by_index(ci->channels[c].anim));
        return n ? n : "?";
    }

    static std::vector<std::string> channel_names(character_instance* ci)
    {
        std::vector<std::string> out;
        for (int32_t c = 0; c < ci->channel_count; ++c)
            out.push_back(channel_name(ci, c));
        return out;
    }
};
