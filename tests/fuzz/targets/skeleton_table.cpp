// skeleton.tbl through the animation start-up that reads it (anim_init), every skeleton then
// looked up by name and each of its animations found by group, as the character code asks.
#include "tests/fuzz/fuzz_target.h"

#include "core/memory.h"
#include "models/animation.h"
#include "models/skeleton.h"
#include "tools/kit/mesh_writer.h"

namespace {

void setup() { mem_heaps_init(); }

void one(const uint8_t* data, size_t size)
{
    // The table lives in the permanent arena; each reading starts it over.
    mem_arena_reset(mem_arena_of_type(MEM_TYPE_ARENA_1));
    fuzz_reset_files();
    fuzz_put_file("skeleton.tbl", data, size);
    anim_init();
    for (int32_t i = 0; i < skeleton_count(); ++i) {
        skeleton* s = skeleton_by_index(i);
        if (!s || skeleton_find(s->name) == nullptr)
            std::abort();
        for (int32_t g = 0; g < s->group_count; ++g)
            for (int32_t k = 0; k < s->anim_counts[g]; ++k) {
                animation* a = skeleton_find_anim(s, s->anim_names[g][k], s->group_names[g]);
                skeleton_anim_name(s, a);
            }
    }
}

void seeds(fuzz_corpus* out)
{
    std::vector<kit_skeleton> skeletons = {
        {"walker",
         {{"", {{"idle", "walker_idle.zqa", {}}, {"walk", "walker_walk.zqa", {{"left_foot", 3}, {"right_foot", 9}}}},
           {{"wave", "walker_wave.zqa", 1.5f, "wave_sound"}}},
          {"crouched", {{"idle", "walker_crouch.zqa", {}}}, {{"reload", "walker_reload.zqa", 0.75f, ""}}}}},
        {"runner", {{"", {{"run", "runner_run.zqa", {}}}, {}}}}};
    out->push_back({"two-skeletons.tbl", fuzz_bytes(kit_skeleton_table_text(skeletons))});
    out->push_back({"demo-skeleton.tbl", fuzz_demo_file("skeleton.tbl")});
}

} // namespace

FUZZ_TARGET(skeleton_table, setup, seeds, one, FUZZ_TABLE_FATALS, "Pool exceeded: %s");
