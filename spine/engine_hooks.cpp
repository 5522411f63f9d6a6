// The game's answers to what the engine floors ask of the floors above them, installed before
// main runs so that every program linking the game (the tests too) sees the same engine.
#include <cstdlib>

#include "audio_input/mouse.h"
#include "audio_input/music.h"
#include "audio_input/sound_driver.h"
#include "core/curves.h"
#include "core/file_system.h"
#include "core/os_shell.h"
#include "effects/glass_shards.h"
#include "effects/shadow.h"
#include "effects/glare.h"
#include "effects/effect_table.h"
#include "gameplay/cutscene.h"
#include "effects/effect_pool.h"
#include "effects/fx_tune.h"
#include "gameplay/event.h"
#include "gameplay/level.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_d3d_texture.h"
#include "interface/front_end.h"
#include "interface/hud.h"
#include "interface/hud/hud_head_draw.h"
#include "interface/menu_screens.h"
#include "interface/screens/loading_screen.h"
#include "interface/screens/main_menu.h"
#include "platform/os/window.h"
#include "spine/game_init.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "multiplayer/multi.h"
#include "multiplayer/netgame.h"
#include "objects/clutter.h"
#include "objects/item.h"
#include "objects/mover_brush.h"
#include "objects/object.h"
#include "player_weapons/weapon.h"
#include "player_weapons/player.h"
#include "spine/game_main.h"
#include "world/dynamic_chunk.h"
#include "world/fast_renderer.h"
#include "world/level_file.h"
#include "world/level_objects.h"
#include "world/level_scripting.h"
#include "world/light.h"
#include "world/world_game_calls.h"

// Connects the lower engine layers to the game by storing function addresses in hook tables they
// call through. The small functions here adapt game state and calls to the signatures those tables
// want, and install fills the tables in one pass. Initialising Installed is what runs install. The
// adapters read the game's state afresh on each call, so a hook answers for the moment it is
// called, not for the moment it was installed.
static bool device_ready() { return gr_d3d_device.ready; }

static void close_while_lost()
{
    // The interface is released while the systems below it are still up; quit_during_load keeps
    // the same order.
    game_release_interface();
    game_shutdown_systems();
}

static bool fog_clear_wanted()
{
    // Every condition must hold, and the order counts: the dead test is reached only for a player
    // who has an entity.
    return Level_switch_fog_clear && !cutscene_is_playing() && !loading_screen_shown &&
           !player_has_no_entity(Main_player) && !player_is_dead(Main_player);
}

static void fog_clear_setup() { gameplay_setup_fog(Level_switch_fog_clear, 0, 0, 1.0f); }

static void show_song(const char* text)
{
    // With no main player there is nobody to show the message to, so the text is dropped.
    if (Main_player)
        hud_add_message(text, Main_player, 0, 0, nullptr);
}

// This reads multi_game_flag, whereas multiplayer_active further down reads Multiplayer_active.
// They are separate variables serving separate hook tables, so don't fold one into the other.
static bool multiplayer() { return multi_game_flag != 0; }
static int32_t view_frame() { return view_frame_count; }

static game_object* make_mover_brush(int32_t uid, g_solid* solid, const vector3* position, const matrix3* orientation,
                                     float life)
{
    // The caller gets the address of the head inside the brush, not a separate object. Null is
    // tested first because no member address may be formed from a null brush.
    mover_brush_object* brush = mover_brush_create(uid, solid, position, orientation, life);
    return brush != nullptr ? &brush->head : nullptr;
}

// Quitting while a load runs: the loading screen's callback ends the program from inside it.
static void quit_during_load()
{
    // The platform goes last, after everything that was shut down above it. std::exit does not
    // return, so the interrupted load never resumes; it also doesn't unwind the stack, so
    // destructors of the loader's locals don't run.
    game_release_interface();
    game_shutdown_systems();
    os_platform_shutdown();
    std::exit(0);
}

static bool loading_screen_up() { return loading_screen_shown != 0; }

static bool view_letterboxed(player* p)
{
    // A multiplayer game never gets the bars. Otherwise a missing entity, a dead player or a
    // running cutscene is each enough, and player_is_dead is asked only when there is an entity.
    return !multi_game_active() && (player_has_no_entity(p) || player_is_dead(p) || cutscene_is_playing());
}

// The level's resource list: characters and meshes into the second arena, effects shared.
constexpr int32_t SHARED_EFFECT_OWNER = static_cast<int32_t>(0xbaadf00du);

// Level characters go in with 2 and arena 2, where the permanent file list passes 1 and arena 1.
static void level_character_load(const char* file) { character_load(file, 2, -1, MEM_TYPE_ARENA_2); }
// The final 0 marks the difference from the permanent preload, which attaches its buffers with 1.
static void level_animation_attach(const char* file, void* block, int32_t size) { anim_attach_buffer(file, block, size, 0); }

static bool level_mesh_load(const char* file)
{
    k3d_mesh* mesh = k3d_load(file, 2, nullptr, 0, 0);
    if (mesh == nullptr)
        return false;
    // Materials are touched only once the mesh has loaded; a failed load has already returned
    // false to the level reader.
    k3d_touch_materials(mesh);
    return true;
}

static void level_effect_load(const char* file)
{
    // The lookup uses the same owner value under which the permanent file list loads its effects,
    // so an effect already found there is not loaded a second time.
    if (vfx_find(file, SHARED_EFFECT_OWNER) == nullptr)
        vfx_load_file(file, 0, 2, -1);
}

static void level_start_bitmap_names(void (*add)(const char* bitmap, void* context), void* context)
{
    // The context pointer is handed back untouched; it means something only to the caller's add
    // function.
    add(GLASS_SHARD_BITMAP, context);
}

static void level_night_vision_off()
{
    for (player* p : Local_players)
        player_night_vision_off(p);
}

static bool multiplayer_active() { return Multiplayer_active != 0; }

static bool event_handle_of_uid(int32_t uid, int32_t* handle)
{
    // The handle is written only on success, so after false the caller's variable still holds its
    // old value.
    const event_base* e = event_find_by_uid(uid);
    if (e == nullptr)
        return false;
    *handle = event_get_handle(e);
    return true;
}

static bool object_handle_of_uid(int32_t uid, int32_t* handle)
{
    // Same contract as the event lookup: false leaves the handle untouched.
    const game_object* obj = obj_find_by_uid(uid);
    if (obj == nullptr)
        return false;
    *handle = obj->handle;
    return true;
}

static void draw_before_sorted_faces(g_room** visible, int32_t count)
{
    // Shadows are rendered before the glass, and only outside multiplayer. The glass follows the
    // order of the visible list; a count of 0 draws no glass but still renders the shadows.
    if (!Multiplayer_active)
        shadow_render_frame();
    for (int32_t v = 0; v < count; ++v)
        glass_render_attached(visible[v]);
}

// Runs during static initialisation, whose order across source files is not fixed. Keep it to
// storing addresses: a call into another module here could meet globals that are not constructed
// yet.
static bool install()
{
    Os_activation_calls = {mouse_acquire, gr_restore_gamma, snddrv_reacquire_device, snddrv_release_device,
                           gameplay_is_paused};
    Fs_device_ready = device_ready;
    Curve_draw_line = gr_3d_line;
    Gr_d3d_close_while_lost = close_while_lost;
    Gr_head_calls = {hud_speaking_persona, hud_head_exists, hud_head_draw};
    Music_game_calls = {cutscene_is_playing, show_song};
    Models_game_calls = {multiplayer, view_frame, foley_find};
    // These entries bind to fields by position. event_handle_of_uid and object_handle_of_uid share
    // a signature, for example, so swapping them would still compile and give wrong answers.
    World_game_calls = {effect_tbl_find, ammo_type_from_name, loading_screen_up, loading_record_ambient,
                        item_is_path_goal, player_get_view_camera, view_letterboxed, multiplayer_active,
                        event_handle_of_uid, object_handle_of_uid, gameplay_choose_render_mode,
                        mover_brush_room_list, mover_brush_world_of_uid, draw_before_sorted_faces,
                        flash_render_glares, mesh_queue_begin, mesh_queue_draw};

    // The level reader's answers from the game; the owners install the rest as they start.
    level_object_calls& objects = Level_object_calls;
    // Set field by field, because assigning a whole braced list would reset the entries that other
    // owners install.
    objects.mover_brush_create = make_mover_brush;
    objects.obj_find_by_uid = obj_find_by_uid;
    objects.multi_game_active = multi_game_active;
    objects.multi_game_type = multi_game_type;
    objects.clutter_create = clutter_create_from_level;
    Level_scripting_calls.event_type_from_name = event_type_from_name;
    // version_get reports 0.0 build 0 until version_read has run.
    Netgame_version_source = version_get;
    Level_scripting_calls.menu_go_to_main = menu_go_to_main;
    // legal_screen_watch is hooked in here so that the legal screen can still time out or be
    // skipped while start-up loads are running.
    Loading_screen_calls = {legal_screen_watch, quit_during_load, tips_pick_random, tips_draw};
    level_file_hooks& load = Level_file_hooks;
    // As with the object calls, only the named fields are written and the others in the table keep
    // their values.
    load.character_load = level_character_load;
    load.animation_attach = level_animation_attach;
    load.animation_forget_level = anim_forget_level_buffers;
    load.mesh_load = level_mesh_load;
    load.effect_load = level_effect_load;
    load.go_to_main = menu_go_to_main;
    load.set_current_name = level_set_current_name;
    load.clear_last_name = level_clear_last_name;
    load.night_vision_off = level_night_vision_off;
    load.start_bitmap_names = level_start_bitmap_names;
    load.effect_tuning_select = fxtune_select;
    Gr_device_calls = {shadow_create_target, shadow_target_exists, shadow_release_target, level_far_clip_read_table,
                       dynamic_chunk_vb_cache_on_reset, light_list_clear, fog_clear_wanted, fog_clear_setup};
    // The result carries no information; it exists so that the call can initialise a variable.
    return true;
}

// Nothing reads this variable, but removing it would remove the only call to install and leave the
// hooks unset.
[[maybe_unused]] static const bool Installed = install();
