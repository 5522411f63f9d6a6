// The HUD's CPU work on a 2D layer that records nothing (the device's drawing is not timed): one
// player's full HUD, four split-screen HUDs, queuing a tokened message and the help box's wrap.
// The talking head is drawn on a real device into its target at each of its three sizes.
#include <benchmark/benchmark.h>

#include "multiplayer/match_settings.h"
#include "bench/bench_device.h"
#include "core/game_state.h"
#include "core/memory.h"
#include "graphics/gr_d3d_texture.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "tools/kit/humanoid_writer.h"
#include "world/fast_renderer.h"

#include "core/file_index.h"
#include "core/file_system.h"
#include "entities/entity.h"
#include "gameplay/ingame_frame.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/hud.h"
#include "multiplayer/multi.h"
#include "objects/object.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"
#include "tests/objects/scene.cpp"
#include "tools/kit/byte_writer.h"
#include "tools/kit/font_writer.h"
#include "tools/kit/hud_writer.h"
#include "tools/kit/peg_writer.h"

#include <cstdlib>
#include <string>

namespace {

// Each entry accepts its arguments and returns, so the HUD still does its layout and makes its
// draw calls but no vertices are kept. The lambdas capture nothing, which lets them convert to
// plain function pointers, and their order must follow the fields of gr_screen_bodies.
const gr_screen_bodies NOTHING = {
    [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, bool, bool, gr_mode) {},
    [](int32_t, gr_vertex**, uint32_t, gr_mode) {},
    [](const gr_vertex*, const gr_vertex*, gr_mode) {},
};

// Set once by up() and ends in a slash, so file names are appended to it directly. head_up() adds
// its own files to the same folder.
std::string Folder;
obj_scene* Scene;
// Players[i] and Bodies[i] belong together: up() links them in both directions, and callers must
// pass a pair with the same index.
player* Players[4];
entity* Bodies[4];

// Each token replaces exactly as many letters as it has, 6 for $FIRE$ and 8 for $RELOAD$, so the
// text stays 150 characters long before the tokens are expanded.
const std::string LONG_TEXT = std::string(150, 'w').replace(10, 6, "$FIRE$").replace(80, 8, "$RELOAD$");

// The setup runs on the first call only, inside the initialiser of a static. Later calls return
// the remembered result, so after a failure each HUD benchmark skips instead of trying again on
// half-made state.
bool up()
{
    static bool ok = [] {
        char pattern[] = "/tmp/zq2_bench_hud_XXXXXX";
        if (!mkdtemp(pattern)) return false;
        const std::string folder = Folder = std::string(pattern) + "/";
        kit_font font;
        if (!kit_font_rasterise(KIT_FONT_PATH, 16, 32, 255, "", &font, nullptr)) return false;
        std::vector<uint8_t> peg;
        std::string error;
        if (!kit_peg(kit_hud_images(), &peg, &error)) return false;
        auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
        kit_write_file(folder + "hudPC.kf", kit_font_bytes(font));
        kit_write_file(folder + "smallfont.kf", kit_font_bytes(font));
        kit_write_file(folder + "misc.peg", peg);
        kit_write_file(folder + "high_res_hud.tbl", text("\r\n"));
        kit_write_file(folder + "kbm.tbl", text("#Start\r\n#End\r\n"));
        kit_write_file(folder + "hud.tbl", text(kit_hud_table_text(kit_hud_demo_positions())));
        kit_write_file(folder + "hints.tbl", text(kit_hints_text({"$FIRE$ to shoot."})));
        kit_write_file(folder + "hud_personas.tbl", text(kit_hud_personas_text({})));
        fs_set_program_folder(folder.c_str());
        // The index has to exist before the loop below adds files to it, and the files have to be
        // in it before the font and the HUD are loaded by bare name.
        fileindex_init();
        packfile_table_init();
        osfile_reset_slots();
        for (const char* name : {"hudPC.kf", "smallfont.kf", "misc.peg", "high_res_hud.tbl", "kbm.tbl", "hud.tbl",
                                 "hints.tbl", "hud_personas.tbl"})
            fileindex_add_file(folder.c_str(), name, false);
        bm_init();
        gr_init(640, 480, 32, 0, GR_WINDOW_LEFT_ALONE, nullptr, 0, 0, 0, -1);
        Gr_font_small = gr_load_font("smallfont.kf", -1);
        // Replaced before hud_init, so the HUD already starts on the empty drawing functions.
        Gr_screen_bodies = NOTHING;
        hud_init();
        // Never deleted: the room and the four bodies must outlast every benchmark that draws
        // them.
        Scene = new obj_scene;
        g_room* room = Scene->box_room({-50, -10, -50}, {50, 10, 50});
        for (int i = 0; i < 4; ++i) {
            Players[i] = player_create(true);
            auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, {float(i), 0, 0}, 0.5f, 0, 0.0f, room));
            e->max_life[0] = 100.0f;
            e->head.life = 60.0f;
            e->owner = Players[i];
            // The entity points at its player, while the player holds only the entity's handle.
            // Both sides are needed to get from one to the other.
            Players[i]->entity_handle = e->head.handle;
            Bodies[i] = e;
        }
        Main_player = Players[0];
        return true;
    }();
    return ok;
}

// The ammo and the reticle have calls of their own beside hud_render. The ammo figures are
// constants, so every timed frame is given the same input.
void full_hud(player* p, entity* e)
{
    hud_render(p);
    hud_draw_ammo(e, AT_SMALL_ROUNDS, 12, 7, 5, -1, -1);
    hud_draw_reticle(p);
}

void BM_HudRenderSinglePlayer(benchmark::State& state)
{
    if (!up()) return state.SkipWithError("no HUD");
    player* p = Players[0];
    hud_clear_player_help(p);
    // The text is an A and 190 x's, 191 characters without a space to break a line at. It is
    // queued before the loop, so the timed frames draw the message but do not pay for adding it.
    hud_add_message(std::string(191, 'x').replace(0, 1, "A").c_str(), p, HUD_MSG_STICKY, 0, nullptr);
    Level_countdown = 59.0f;
    p->hud_ammo.box_state = 3;
    p->hud_ammo.from_type = WT_GLOCK;
    p->hud_ammo.to_type = WT_GLOCK_DUAL;
    for (auto _ : state) full_hud(p, Bodies[0]);
    // The countdown is a global that the other HUD benchmarks share, so it is put back before they
    // run.
    Level_countdown = 0.0f;
}
BENCHMARK(BM_HudRenderSinglePlayer);

void BM_HudRenderFourSplitPlayers(benchmark::State& state)
{
    if (!up()) return state.SkipWithError("no HUD");
    Multiplayer_active = 1;
    multi_settings.num_players = 4;
    for (int i = 0; i < 4; ++i) {
        // The powerup times and the hit indicator are set above zero for all four players, so the
        // four HUDs are given the same load.
        Bodies[i]->powerups[0] = Bodies[i]->powerups[1] = 5.0f;
        Players[i]->hit_indicator_times[0] = 0.5f;
    }
    // One iteration draws all four HUDs. Divide the reported time by four to set it beside the
    // single-player figure.
    for (auto _ : state)
        for (int i = 0; i < 4; ++i) full_hud(Players[i], Bodies[i]);
    // These globals return to their single-player values, otherwise a benchmark run afterwards
    // would take the multiplayer paths.
    multi_settings.num_players = 1;
    Multiplayer_active = 0;
}
BENCHMARK(BM_HudRenderFourSplitPlayers);

void BM_HudAddMessageWithTwoTokens(benchmark::State& state)
{
    if (!up()) return state.SkipWithError("no HUD");
    player* p = Players[1];
    for (auto _ : state) {
        // Clearing inside the loop lets each add start from the same state instead of piling up on
        // earlier messages. The figure is therefore for a clear and an add together.
        hud_clear_player_help(p);
        benchmark::DoNotOptimize(hud_add_message(LONG_TEXT.c_str(), p, 0, 0, nullptr));
    }
}
BENCHMARK(BM_HudAddMessageWithTwoTokens);

void BM_HudHelpBoxWrap191(benchmark::State& state)
{
    if (!up()) return state.SkipWithError("no HUD");
    player* p = Players[2];
    hud_clear_player_help(p);
    std::string words;
    while (words.size() < 191) words += "word ";
    // The loop above stops at 195 characters, 39 times the five of "word ", and this cuts the text
    // back to 191. What remains is 38 whole words and a single w, with spaces throughout for the
    // wrap to break at.
    words.resize(191);
    hud_add_message(words.c_str(), p, HUD_MSG_STICKY, 0, nullptr);
    for (auto _ : state) hud_draw_help_box(p);
}
BENCHMARK(BM_HudHelpBoxWrap191);

// The demo's persona on the kit's humanoid, speaking, with a device under the HUD.
bool head_up()
{
    // Like up(), this runs once and remembers its result. It builds on up(), which supplies the
    // folder, the file index and the HUD that the persona is added to.
    static bool ok = [] {
        if (!up()) return false;
        // Writes the file before registering it, so an indexed name has its bytes on disk.
        auto add = [](const std::string& name, const std::vector<uint8_t>& bytes) {
            kit_write_file(Folder + name, bytes);
            fileindex_add_file(Folder.c_str(), name.c_str(), false);
        };
        auto text = [](const std::string& t) { return std::vector<uint8_t>(t.begin(), t.end()); };
        const kit_humanoid guard = kit_humanoid_make("guard", "humanoid");
        add("guard.zqc", kit_mesh_bytes(guard.mesh));
        for (const auto& [name, anim] : guard.anims) add(name + ".zqa", kit_anim_bytes(anim));
        // The head's idle and talk states both use the guard's first animation. The list must not
        // be empty, since front() on an empty vector is undefined.
        const std::string first = guard.anims.front().first;
        const kit_skeleton head{"radio_head",
                                {kit_skeleton_group{"", {{"idle", first + ".mvf", {}}, {"talk", first + ".mvf", {}}}, {}}}};
        add("skeleton.tbl", text(kit_skeleton_table_text({guard.skeleton, head})));
        kit_hud_persona control{"Control", "Control", "guard.zqc", "radio_head"};
        control.camera_pos[1] = 0.6f;
        control.camera_pos[2] = -1.2f;
        // Overwrites the table up() wrote with no personas in it. The hud_load_personas call
        // further down must come after this for Control to be found.
        add("hud_personas.tbl", text(kit_hud_personas_text({control})));
        for (const char* name : {"level_far_clip.tbl", "environment_mapping.tbl"}) add(name, {});
        mem_heaps_init();
        k3d_cache_init();
        if (!bench_open_device()) return false;
        gr_screen.aspect = 1.0f;
        Level_far_clip = 275.0f;
        anim_init();
        for (const auto& [name, anim] : guard.anims) anim_load(name.c_str(), nullptr);
        character_init();
        // The head bitmap was made before there was a device: it gets its texture record now.
        hud_load_personas();
        gr_d3d_create_bitmap_texture(Gr_head_bitmap);
        // Slot 0 becomes GS_IN_GAME and the remaining slots are zero-filled, which puts the game
        // flow in play without running through the earlier states.
        int32_t playing[GAMESTATE_MAX_DEPTH] = {GS_IN_GAME};
        uint16_t params[GAMESTATE_COUNT] = {};
        gamestate_restore(playing, params, 0);
        // Control is the table's only persona, so the setup counts as good only when persona 0 is
        // the one speaking.
        return hud_play_persona_message("Come in.", hud_find_persona("Control"), -1, nullptr) == -1 &&
               hud_speaking_persona() == 0;
    }();
    return ok;
}

// One head drawn every frame (heads animated) at 64, 128 and 256 pixels; the target is read back
// so that the drawing is finished inside the timing.
void BM_HudHeadRender(benchmark::State& state)
{
    if (!head_up()) return state.SkipWithError("no device or no head");
    const uint32_t saved = gr_detail_get(GR_DETAIL_HUD_HEAD_RESOLUTION);
    gr_detail_set(GR_DETAIL_HUD_HEAD_RESOLUTION, static_cast<uint32_t>(state.range(0)));
    // Comes after the new setting, so that the target is made again at the size now asked for
    // instead of keeping the previous run's.
    gr_head_target_reset();
    Gr_head_animate = 1;
    for (auto _ : state) {
        hud_render_persona_head(Bodies[0]);
        d3d_locked_rect locked;
        d3d8_texture* t = gr_d3d_texture_of(Gr_head_bitmap, 0);
        // The tests run from left to right, so a missing texture or a head that was not rendered
        // ends the run before any lock is tried.
        if (t == nullptr || !Gr_head_rendered || d3d8_texture_lock_rect(t, 0, &locked, nullptr, 0) != D3D_OK)
            return state.SkipWithError("the head was not drawn");
        benchmark::DoNotOptimize(static_cast<const uint32_t*>(locked.bits)[0]);
        d3d8_texture_unlock_rect(t, 0);
    }
    // How much of the target the face covers, so that a head out of view does not pass unseen.
    int32_t covered = 0;
    d3d_locked_rect locked;
    const int32_t n = Gr_head_target_size;
    if (d3d8_texture_lock_rect(gr_d3d_texture_of(Gr_head_bitmap, 0), 0, &locked, nullptr, 0) == D3D_OK) {
        // The pitch is in bytes and the pixels are 32 bits wide, so pitch / 4 steps one row even
        // where rows are padded. The mask drops the top byte, so a black pixel does not count as
        // covered whatever that byte holds.
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
                covered += (static_cast<const uint32_t*>(locked.bits)[y * (locked.pitch / 4) + x] & 0xFFFFFFu) != 0;
        d3d8_texture_unlock_rect(gr_d3d_texture_of(Gr_head_bitmap, 0), 0);
    }
    // Whole-number division rounds down: 1,024 covered pixels of a 64 x 64 target give 25%. At 256
    // x 256 the product is at most 6,553,600, well within 32 bits.
    state.SetLabel(std::to_string(n) + " px, face on " + std::to_string(100 * covered / (n * n)) + "%");
    gr_detail_set(GR_DETAIL_HUD_HEAD_RESOLUTION, saved);
}
// The arguments are resolution settings, not pixels: 0, 1 and 2 stand for the three target sizes.
BENCHMARK(BM_HudHeadRender)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
