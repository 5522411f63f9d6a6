// Reading entity.tbl with the full 64 classes; creating and destroying 127 guards (the kit's
// humanoid) in one large room, and the frame of 127 guards: the entity steps alone and the whole
// object frame. Run with SDL_VIDEODRIVER=offscreen where there is no display.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_device.h"
#include "core/cfile.h"
#include "core/file_index.h"
#include "core/file_system.h"
#include "core/toc.h"
#include "platform/os/os_file.h"
#include "entities/entity_class.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/entity_table_writer.h"
#include "tools/kit/table_writer.h"

#include <SDL.h>
#include <unistd.h>

#include "core/memory.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "entities/movemode.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "objects/object_frame.h"
#include "objects/object_pool.h"
#include "tests/objects/scene.h"
#include "tests/objects/scene.cpp"
#include "tools/kit/humanoid_writer.h"
#include "tools/kit/mesh_writer.h"
#include "entities/ai_seams.h"
#include "entities/entity_render.h"
#include "graphics/gr_view.h"
#include "models/mesh_queue.h"

namespace {

// Times entity work at three levels: loading the class table, creating and destroying guards, and
// running their per-frame steps, from the whole object frame down to drawing and bending. The
// table benchmark builds and removes its own folder and file index. The others share one lazily
// built scene, fill it with guards, run their loop and empty it again, so that the next run starts
// without leftovers. They find the guards through the entity ring rather than through a list of
// their own.
void BM_EntityClassesLoad64(benchmark::State& state)
{
    // mkdtemp replaces the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zq2_bench_entities_XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string folder = std::string(pattern) + "/";
    std::vector<kit_entity_class> classes(64);
    for (size_t i = 0; i < classes.size(); ++i) {
        kit_entity_class& c = classes[i];
        // The index keeps the 64 names distinct, class_0 to class_63.
        c.name = "class_" + std::to_string(i);
        c.mesh = "guard.zqc";
        c.skeleton = "humanoid";
        c.flags = {"walk", "crouch", "holds_weapons", "sentient", "humanoid", "collide_player", "collide_entity"};
        c.default_gun = "glock";
        c.lod_distances = {10, 20, 40};
        c.spheres = {{{0, 0.5f, 0}, 0.5f}, {{0, 1.3f, 0}, 0.4f}};
        c.crouch_spheres = {{{0, 0.5f, 0}, 0.5f}};
    }
    kit_write_text(folder + "entity.tbl", kit_entity_table_text(classes));
    fs_set_program_folder(folder.c_str());
    Disc_root[0] = '\0';
    fileindex_init();
    packfile_table_init();
    osfile_reset_slots();
    fileindex_add_file(Program_folder, "entity.tbl", false);
    // Each pass reads the table again from the start, so the time includes finding and parsing the
    // file, while writing it stays outside the loop.
    for (auto _ : state) {
        entity_classes_load();
        benchmark::DoNotOptimize(Entity_class_count);
    }
    state.SetItemsProcessed(state.iterations() * 64);
    // The index goes before the folder it lists. The guard scene later builds a new index over its
    // own folder.
    fileindex_free();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_EntityClassesLoad64)->Unit(benchmark::kMicrosecond);

constexpr int32_t GUARDS = 127;

std::string Guard_folder;

// Writes the file first and then registers it, so the index never names a file that this helper
// has not yet tried to write. Guard_folder must already be set and end in a slash, because the
// name is simply appended.
void add_file(const std::string& name, const std::vector<uint8_t>& bytes)
{
    kit_write_file(Guard_folder + name, bytes);
    fileindex_add_file(Guard_folder.c_str(), name.c_str(), false);
}

// Runs at exit. The error_code overload keeps a failed removal from throwing there, and
// Guard_folder is still alive because it was constructed before this handler was registered.
void remove_guard_folder()
{
    std::error_code ignored;
    std::filesystem::remove_all(Guard_folder, ignored);
}

// A device, the guard's class and character, and a 60 x 60 room, once for the run.
obj_scene* guard_scene()
{
    // Built on the first call and kept for the process. A null result is kept too, so after one
    // failure the guard benchmarks all skip instead of trying again.
    static obj_scene* scene = []() -> obj_scene* {
        char pattern[] = "/tmp/zq2_bench_guards_XXXXXX";
        if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) return nullptr;
        Guard_folder = std::string(pattern) + "/";
        std::atexit(remove_guard_folder);
        fs_set_program_folder(Guard_folder.c_str());
        Disc_root[0] = '\0';
        fileindex_init();
        packfile_table_init();
        osfile_reset_slots();
        // The device set-up reads these tables, so they are written and indexed before the device
        // is opened; empty ones are enough.
        for (const char* name : {"high_res_hud.tbl", "level_far_clip.tbl", "environment_mapping.tbl"}) add_file(name, {});
        mem_heaps_init();
        k3d_cache_init();
        if (!bench_open_device()) return nullptr;
        // The class refers to its mesh and skeleton by name, so "guard.zqc" and "humanoid" must
        // match the files and tables written here. All of them are in place before the loaders
        // below run.
        kit_humanoid h = kit_humanoid_make();
        add_file("guard.zqc", kit_mesh_bytes(h.mesh));
        for (const auto& [name, anim] : h.anims) add_file(name + ".zqa", kit_anim_bytes(anim));
        std::string text = kit_skeleton_table_text({h.skeleton});
        add_file("skeleton.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        text = kit_movemodes_table_text(kit_default_movemodes());
        add_file("movemodes.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        kit_entity_class guard;
        guard.name = "guard";
        guard.mesh = "guard.zqc";
        guard.skeleton = "humanoid";
        guard.flags = {"walk", "crouch", "holds_weapons", "sentient", "humanoid", "collide_player", "collide_entity"};
        guard.default_gun = "glock";
        text = kit_entity_table_text({guard});
        add_file("entity.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        anim_init();
        character_init();
        movemodes_load();
        // Never deleted: the room has to outlast every benchmark that puts guards in it.
        auto* made = new obj_scene;
        made->box_room({-30, 0, -30}, {30, 6, 30});
        entity_classes_load();
        entity_ring_reset();
        return made;
    }();
    return scene;
}

// 127 guards on a grid two units apart, facing their own ways.
int32_t create_guards()
{
    int32_t made = 0;
    for (int32_t i = 0; i < GUARDS; ++i) {
        // Twelve guards to a row. Guard 0 stands at x -22, z -22; guard 126 is column 6 of row 10,
        // at x -10, z -2. The whole grid lies inside the room's -30 to 30.
        vector3 at = {-22.0f + 2.0f * static_cast<float>(i % 12), 1.5f, -22.0f + 2.0f * static_cast<float>(i / 12)};
        matrix3 m;
        // The last angle grows by 0.05 a guard, from 0 to 6.3 for guard 126.
        matrix_from_angles(&m, 0.0f, 0.0f, 0.05f * static_cast<float>(i));
        // The comparison adds 1 or 0, so a refused guard lowers the returned count and the callers
        // can tell by comparing it with GUARDS.
        made += entity_create(0, "guard", OBJ_HANDLE_NONE, &at, &m, nullptr, 0, nullptr) != nullptr;
    }
    return made;
}

// Takes the head of the ring afresh each time instead of following a link out of a destroyed
// entity. The loop ends only because obj_destroy takes the entity out of the ring; it also copes
// with a partly filled or empty one.
void destroy_guards()
{
    while (entity* e = entity_ring_first()) obj_destroy(&e->head);
}

void BM_EntityCreateDestroy127(benchmark::State& state)
{
    if (guard_scene() == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    // Both halves are timed, so an item is one guard created and destroyed.
    for (auto _ : state) {
        if (create_guards() != GUARDS) {
            state.SkipWithError("a guard was not created");
            break;
        }
        destroy_guards();
    }
    state.SetItemsProcessed(state.iterations() * GUARDS);
}
BENCHMARK(BM_EntityCreateDestroy127)->Unit(benchmark::kMicrosecond);

// The entity steps of one frame for 127 guards: the ground pass and every entity's frame.
void BM_EntityFrame127(benchmark::State& state)
{
    // The order matters: without a scene, create_guards is not called. If only some guards were
    // made, the branch below removes them before skipping.
    if (guard_scene() == nullptr || create_guards() != GUARDS) {
        state.SkipWithError("no guards");
        destroy_guards();
        return;
    }
    Frametime = 1.0f / 60.0f;
    for (auto _ : state) {
        // The clocks move 16 a pass, close to the 1/60 second in Frametime, so timers that read
        // them keep running during the measurement.
        timestamp_advance_clocks(16, 16);
        entity_frame_all();
        for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) entity_frame(e);
    }
    state.SetItemsProcessed(state.iterations() * GUARDS);
    destroy_guards();
}
BENCHMARK(BM_EntityFrame127)->Unit(benchmark::kMicrosecond);

// The whole object frame with 127 guards standing in the room.
void BM_ObjectFrame127Guards(benchmark::State& state)
{
    if (guard_scene() == nullptr || create_guards() != GUARDS) {
        state.SkipWithError("no guards");
        destroy_guards();
        return;
    }
    Frametime = 1.0f / 60.0f;
    for (auto _ : state) {
        timestamp_advance_clocks(16, 16);
        obj_do_frame();
    }
    // Items are guard frames: divide the rate by 127 for whole object frames per second.
    state.SetItemsProcessed(state.iterations() * GUARDS);
    destroy_guards();
}
BENCHMARK(BM_ObjectFrame127Guards)->Unit(benchmark::kMicrosecond);

// Entity drawing of 127 guards in view: culling, parameters, the body queued and both flushes
// of each, through to the device's draw calls.
void BM_EntityRender127(benchmark::State& state)
{
    if (guard_scene() == nullptr || create_guards() != GUARDS) {
        state.SkipWithError("no guards");
        destroy_guards();
        return;
    }
    // The view is set by hand, once and outside the timing. The eye is at z -40 and the guards
    // between z -22 and -2, so they are 18 to 38 units further along z, far short of the 400 far
    // distance.
    gr_screen.clip_w = 640;
    gr_screen.clip_h = 480;
    gr_screen.aspect = 1.0f;
    gr_view.far_distance = 400.0f;
    gr_view.depth_constant = 1.0f;
    matrix3 m;
    matrix_identity(&m);
    const vector3 eye = {0, 8, -40};
    gr_soft_setup_view(&m, &eye, 90.0f, nullptr, true);
    for (auto _ : state) {
        // Rendering the entities fills the mesh queue, so it has to be begun before the walk and
        // drawn after it, in every pass.
        mesh_queue_begin();
        for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) entity_render(e);
        mesh_queue_draw();
    }
    state.SetItemsProcessed(state.iterations() * GUARDS);
    destroy_guards();
}
BENCHMARK(BM_EntityRender127)->Unit(benchmark::kMicrosecond);

// The eye and spine bending of 127 guards aiming at a foe, each frame.
void BM_EyeAndBending127(benchmark::State& state)
{
    if (guard_scene() == nullptr || create_guards() != GUARDS) {
        state.SkipWithError("no guards");
        destroy_guards();
        return;
    }
    // The first guard is everybody's target, its own included. The ring cannot be empty here,
    // since all 127 guards were created.
    const object_handle foe = entity_ring_first()->head.handle;
    int32_t i = 0;
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e), ++i) {
        e->ai_mode = 3;
        e->ai_target = foe;
        // The angles repeat every 40 guards: guard 39 gets -0.78 and guard 40 is back at 0, which
        // gives the bending a spread of pitches to work on.
        matrix_from_angles(&e->eye_orientation, -0.02f * static_cast<float>(i % 40), 0.0f, 0.0f);
    }
    for (auto _ : state) {
        timestamp_advance_clocks(16, 16);
        for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
            entity_update_eye(e, false);
            entity_update_bending(e);
        }
    }
    state.SetItemsProcessed(state.iterations() * GUARDS);
    destroy_guards();
}
BENCHMARK(BM_EyeAndBending127)->Unit(benchmark::kMicrosecond);

}  // namespace
