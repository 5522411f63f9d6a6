// The profiles screen's costs: the rescan and load of a location holding eight kit profiles
// (the listing, eight reads with their checksums and the cache), and a frame of the screen's
// menu scene on the device at 640 x 480, the kit's humanoid holding a weapon, in frames per
// second, and the model viewer stepping between two weapons (release and load).
#include <benchmark/benchmark.h>

#include "bench/bench_device.h"
#include "core/memory.h"
#include "core/save_storage.h"
#include "entities/entity_class.h"
#include "graphics/gr_view.h"
#include "core/game_state.h"
#include "interface/levels_table.h"
#include "interface/menu_screens.h"
#include "interface/screens/menu_character.h"
#include "interface/screens/viewer.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "player_weapons/profile.h"
#include "tools/kit/byte_writer.h"
#include "tools/kit/humanoid_writer.h"
#include "tools/kit/mesh_writer.h"
#include "tools/kit/plr_writer.h"
#include "world/light.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Measures three costs of the profile and viewer menus: rescanning and loading eight profiles,
// drawing a character with a weapon in hand, and swapping one viewer weapon for another. Two
// set-up functions each run their work once and remember the outcome. This string holds the
// profile folder's path, while the scene's files go to a separate temporary folder. Both device
// benchmarks share the content scene_up loads, and all three skip when their set-up fails.
std::string Folder;

bool profiles_folder()
{
    static bool ok = [] {
        char pattern[] = "/tmp/zq2_bench_profiles_XXXXXX";
        if (!mkdtemp(pattern)) return false;
        Folder = std::string(pattern) + "/";
        std::system(("mkdir -p '" + Folder + "profiles'").c_str());
        for (int i = 0; i < 8; ++i) {
            kit_plr_options o;
            o.name = "P" + std::to_string(i);
            // The profile's name is also its file name, P0.plr to P7.plr.
            if (!kit_write_file(Folder + "profiles/" + o.name + ".plr", kit_plr_file(o))) return false;
        }
        // The program folder is set before the save storage starts, so that the storage comes up
        // with the new path in place.
        fs_set_program_folder(Folder.c_str());
        savefile_init();
        return true;
    }();
    return ok;
}

void BM_RescanAndLoadEightProfiles(benchmark::State& state)
{
    if (!profiles_folder()) return state.SkipWithError("no profiles folder");
    profile_store_init(&Profile_store);
    for (auto _ : state) {
        // Raised again before each rescan, so a pass does not depend on what the last one left in
        // the flag.
        Profile_store.location.rescan_requested = true;
        profile_store_rescan(&Profile_store, 0);
        bool present = false;
        int polls = 0;
        // Polling comes before refreshing, so a load that is already finished needs no refresh.
        // The limit of 100 refreshes ends the wait if completion is never reported.
        while (!profile_store_poll_loaded(&Profile_store, &present) && polls < 100) {
            profile_store_refresh(&Profile_store);
            ++polls;
        }
        benchmark::DoNotOptimize(present);
    }
    // Checked after the loop to keep it out of the timing; it catches a run that was quick because
    // profiles were missing.
    if (profile_store_cached_count(&Profile_store) != 8) state.SkipWithError("not all eight were cached");
    profile_store_init(&Profile_store);
}
BENCHMARK(BM_RescanAndLoadEightProfiles)->Unit(benchmark::kMillisecond);

// Plain pointers to content that scene_up keeps for the whole run; copies share it, and the
// benchmarks must not free it.
struct scene_content {
    base_character* base = nullptr;
    character_instance* instance = nullptr;
    k3d_mesh* weapon = nullptr;
};

// The output is written even when set-up fails, and its pointers may then be null, so test the
// result before using them.
bool scene_up(scene_content* out)
{
    static scene_content content;
    static bool ok = [] {
        char pattern[] = "/tmp/zq2_bench_menu_scene_XXXXXX";
        if (!mkdtemp(pattern)) return false;
        const std::string folder = std::string(pattern) + "/";
        if (!bench_device_folder(folder)) return false;
        const kit_humanoid body = kit_humanoid_make("menuguy", "humanoid");
        std::string table = kit_skeleton_table_text({body.skeleton});
        kit_write_file(folder + "skeleton.tbl", std::vector<uint8_t>(table.begin(), table.end()));
        kit_write_file(folder + "menuguy.zqc", kit_mesh_bytes(body.mesh));
        // Only files named in this list are indexed further down, so anything new written to the
        // folder has to be added here too.
        std::vector<std::string> files = {"skeleton.tbl", "menuguy.zqc"};
        for (const auto& [name, anim] : body.anims) {
            kit_write_file(folder + name + ".zqa", kit_anim_bytes(anim));
            files.push_back(name + ".zqa");
        }
        kit_mesh gun;
        std::string error;
        // The grip_1 tag is looked up by name when the weapon is placed in the hand; renaming it
        // here breaks that lookup.
        if (!kit_mesh_compile("kind static\nlods 1 inf\ntag grip_1 - 0 -0.06 -0.1\n"
                              "part box metal.tga - 0 0.03 0 0.04 0.04 0.18\n",
                              &gun, &error))
            return false;
        kit_write_file(folder + "gun.zqm", kit_mesh_bytes(gun));
        files.push_back("gun.zqm");
        // The model viewer's two weapons.
        for (const char* name : {"viewer_a", "viewer_b"}) {
            // Both names hold the same mesh bytes, so a step costs the same work in either
            // direction.
            kit_write_file(folder + name + ".zqm", kit_mesh_bytes(gun));
            files.push_back(std::string(name) + ".zqm");
        }
        // Indexing has to precede the character and weapon loads below, which ask for this content
        // by name.
        for (const std::string& f : files) fileindex_add_file(folder.c_str(), f.c_str(), false);
        if (!bench_open_device()) return false;
        mem_heaps_init();
        k3d_cache_init();
        anim_init();
        character_init();
        light_init();
        // Takes the next free class slot and clears it before filling. The class name has to match
        // record.type below, and the skeleton name the one given to kit_humanoid_make.
        entity_class& c = Entity_classes[Entity_class_count++];
        c = entity_class{};
        std::snprintf(c.name, sizeof c.name, "%s", "menuguy");
        std::snprintf(c.mesh_file, sizeof c.mesh_file, "%s", "menuguy.zqc");
        std::snprintf(c.skeleton, sizeof c.skeleton, "%s", "humanoid");
        c.anim_scale = 1.0f;
        char_display record{};
        std::snprintf(record.type, sizeof record.type, "%s", "menuguy");
        std::snprintf(record.animation, sizeof record.animation, "%s", "stand");
        // Zero means success here, unlike the bool results around it.
        if (menu_character_load(&record, &content.base, &content.instance, nullptr, true) != 0) return false;
        content.weapon = menu_mesh_load("gun", nullptr, true);
        return content.weapon != nullptr;
    }();
    *out = content;
    return ok;
}

void BM_ProfilesSceneWithCharacterAndWeapon(benchmark::State& state)
{
    scene_content c;
    if (!scene_up(&c)) return state.SkipWithError("no device or content");
    menu_scene s{};
    s.camera_dir = {0, 0, -1};
    s.camera_pos = {0, 0, 8};
    s.fov = 30;
    // The camera at z = 8 looks down negative z, so the model at z = 3 stands 5 units in front of
    // it.
    s.model_pos = {-0.5f, -0.1f, 3};
    matrix_identity(&s.model_orient);
    s.ambient[0] = s.ambient[1] = s.ambient[2] = 0.3f;
    s.light_count = 2;
    s.light_pos[0] = s.light_pos[1] = {-0.5f, 1.5f, 6};
    s.light_color[0] = s.light_color[1] = {128, 128, 128, 255};
    s.brightness = 1;
    // Tag indices and the grip's pose are fetched once, outside the timed loop; only the hand's
    // world pose is asked for per frame.
    const int32_t hand = character_instance_find_tag(c.instance, "primary_weapon_1");
    const int32_t grip = k3d_find_tag(c.weapon, "grip_1");
    vector3 grip_at;
    matrix3 grip_orient;
    k3d_get_tag(c.weapon, grip, &grip_at, &grip_orient);
    for (auto _ : state) {
        gr_clear();
        menu_character_render(&s);
        menu_model_draw(&s, c.instance, nullptr);
        // The copy keeps the camera and lights but takes its own pose, leaving the character's
        // pose in s unchanged for the next frame.
        menu_scene held = s;
        vector3 tag_at;
        // This fills held.model_orient, which the next call reads to work out the weapon's
        // position from the grip and hand points, so the order matters.
        character_instance_get_tag_world(c.instance, hand, &s.model_orient, &s.model_pos, &held.model_orient, &tag_at);
        menu_attach_pose(grip_at, tag_at, held.model_orient, &held.model_pos);
        menu_model_draw(&held, nullptr, c.weapon);
        menu_scene_end(&s);
        // A fixed step of 1/60 second advances the animation equally per frame, however fast the
        // frames are drawn.
        character_instance_process_anims(c.instance, 1.0f / 60);
        gr_flip();
    }
    // A rate counter divides by elapsed time, which UseRealTime makes wall time: 300 frames in 2
    // seconds report 150.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ProfilesSceneWithCharacterAndWeapon)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each step releases the shown weapon (its package, mesh and memory group) and loads the other.
void BM_ViewerStepBetweenTwoWeapons(benchmark::State& state)
{
    scene_content c;
    if (!scene_up(&c)) return state.SkipWithError("no device or content");
    Levels_list.weapon_count = 2;
    std::snprintf(Levels_list.weapons[0].mesh, sizeof Levels_list.weapons[0].mesh, "viewer_a");
    std::snprintf(Levels_list.weapons[1].mesh, sizeof Levels_list.weapons[1].mesh, "viewer_b");
    Viewer_kind = VIEWER_WEAPONS;
    // Weapon list and viewer kind are set before entering, and the first mesh is loaded untimed so
    // that the loop has something to release.
    menu_viewer_enter(GS_GALLERY);
    menu_viewer_load_mesh();
    if (!Viewer.mesh) return state.SkipWithError("the weapon mesh did not load");
    for (auto _ : state) {
        menu_viewer_release_model();
        // Flips between 0 and 1, the two entries filled above. The release comes first, while the
        // selection still names the weapon being shown.
        Viewer.selection = 1 - Viewer.selection;
        menu_viewer_load_mesh();
    }
    if (!Viewer.mesh) state.SkipWithError("a step loaded nothing");
    // The loop ends with a weapon loaded, so one last release balances it.
    menu_viewer_release_model();
}
BENCHMARK(BM_ViewerStepBetweenTwoWeapons);

} // namespace
