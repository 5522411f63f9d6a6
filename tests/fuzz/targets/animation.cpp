// Animations (.zqa): the bytes loaded by name from the game folder through anim_load, as the
// game's loads and background reads hand them to the pool, then validated; an accepted file is
// sampled as the character code does (every bone's weight, rotation and translation, and the
// morph frame, at ticks inside and outside its range) and unloaded.
#include "tests/fuzz/fuzz_target.h"

#include <algorithm>
#include <climits>

#include "core/memory.h"
#include "models/animation.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/mesh_writer.h"

namespace {

void setup()
{
    mem_heaps_init();
    fuzz_reset_files();
    // The skeleton's walk animation is fuzz.zqa, the same name one() writes, loads and looks up,
    // so the three uses must stay in step.
    fuzz_put_file("skeleton.tbl", fuzz_bytes(kit_skeleton_table_text(
                                      {{"walker", {{"", {{"walk", "fuzz.zqa", {{"step", 2}}}}, {}}}}})));
    anim_init();
}

void one(const uint8_t* data, size_t size)
{
    // The unload at the end is skipped when an input stops in a fatal error, so whatever that
    // input left loaded has to go before the new bytes take the same name.
    anim_unload_all(true);
    fuzz_put_file("fuzz.zqa", data, size);
    anim_load("fuzz.zqa", nullptr);
    animation* anim = anim_find("fuzz.zqa");
    // A file the loader turned down ends here; everything below relies on loaded data.
    if (anim_is_loaded(anim)) {
        int32_t tracks = 0;
        const char* reason = nullptr;
        // Validation runs again on the bytes as the pool holds them, and also gives the track
        // count that bounds the bone loop.
        if (!anim_validate(anim->data, anim->size, &reason, &tracks))
            std::abort(); // a loaded animation is a valid one
        int64_t start = anim_start_tick(anim), end = anim_end_tick(anim);
        static vector3 positions[ANIM_MAX_MORPH];
        static uint16_t indices[ANIM_MAX_MORPH];
        // Five probes: just before the range, its start, middle and end, and 160 ticks past it. A
        // range of 0 to 4800 gives -1, 0, 2400, 4800 and 4960. The sums are done in 64 bits
        // because a file may put its range at the edge of int32_t: a start of INT32_MIN yields one
        // less, which the clamp brings back to INT32_MIN.
        for (int64_t at : {start - 1, start, start + (end - start) / 2, end, end + 160}) {
            int32_t tick = static_cast<int32_t>(std::clamp<int64_t>(at, INT32_MIN, INT32_MAX));
            for (int32_t bone = 0; bone < tracks; ++bone) {
                quat q;
                vector3 v;
                anim_bone_weight(anim, bone, tick);
                anim_sample_rotation(anim, &q, bone, tick);
                anim_sample_translation(anim, &v, bone, tick);
            }
            if (anim_has_morph(anim))
                anim_sample_morph(anim, positions, indices, tick);
        }
    }
    anim_unload_all(true);
}

void seeds(fuzz_corpus* out)
{
    kit_anim turn;
    turn.ramp_in = 320;
    turn.ramp_out = 160;
    for (int bone = 0; bone < 3; ++bone) {
        kit_anim_track t;
        t.weight = bone == 2 ? 0.5f : 1.0f;
        // Five keys at ticks 0, 1200, 2400, 3600 and 4800, turning from 0 to 1.6; the last one
        // falls on the same tick as the second translation key.
        for (int k = 0; k <= 4; ++k)
            t.rotations.push_back({k * 1200, kit_axis_turn(bone, 0.4f * static_cast<float>(k))});
        t.translations = {{0, {0, 0, 0}}, {4800, {0, 1, 2}}};
        turn.tracks.push_back(t);
    }
    out->push_back({"turn.zqa", kit_anim_bytes(turn)});

    kit_anim morph;
    morph.end_tick = 960;
    morph.tracks.push_back(kit_anim_track{});
    morph.morph_indices = {0, 3, 7};
    morph.morph_min = {-1, -1, -1};
    morph.morph_max = {1, 1, 1};
    morph.morph_ticks = {0, 480, 960};
    // One frame for each of the ticks 0, 480 and 960, each with nine values: three for each of the
    // three morph indices.
    morph.morph_frames = {{0, 0, 0, 1, 2, 3, 4, 5, 6}, {9, 9, 9, 9, 9, 9, 9, 9, 9}, {255, 128, 0, 1, 1, 1, 2, 2, 2}};
    out->push_back({"morph.zqa", kit_anim_bytes(morph)});

    const char* text = "bones 2\nticks 0 2400\nramp 160 160\nweight 1 0.25\nturn 0 y 90 4\npos 1 0 0 0 0\n"
                       "pos 1 2400 0 1 0\n";
    kit_anim compiled;
    std::string error;
    // This text is fixed, so a failure to compile means the kit or the seed is broken and stops
    // the run. The demo sources below are optional: one that can't be read or compiled is just
    // left out.
    if (!kit_anim_compile(text, &compiled, &error)) {
        std::fprintf(stderr, "fuzz animation: seed does not compile: %s\n", error.c_str());
        std::abort();
    }
    out->push_back({"compiled.zqa", kit_anim_bytes(compiled)});
    for (const char* name : {"fan_spin", "fan_sway"}) {
        std::vector<uint8_t> source;
        kit_anim demo;
        if (kit_read_file(std::string(ZQ2_SOURCE_DIR) + "/demo/models/" + name + ".anim.txt", &source) &&
            kit_anim_compile(std::string(source.begin(), source.end()), &demo, &error))
            out->push_back({name, kit_anim_bytes(demo)});
    }
}

} // namespace

FUZZ_TARGET(animation, setup, seeds, one, "Pool exceeded: %s");
