// Entry point, game main, main loop, platform start, one frame and shutdown.
#include "spine/game_main.h"

#include "player_weapons/player_rumble.h"
#include "audio_input/joystick.h"
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "audio_input/movie.h"
#include "audio_input/sound.h"
#include "core/async_read.h"
#include "core/config_store.h"
#include "core/fatal_error.h"
#include "core/file_system.h"
#include "spine/game_init.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "core/memory.h"
#include "core/os_shell.h"
#include "core/timer.h"
#include "core/toc.h"
#include "effects/effect_pool.h"
#include "effects/particles.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_d3d_buffers.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "interface/debug_menu.h"
#include "interface/front_end.h"
#include "interface/popup.h"
#include "core/save_storage.h"
#include "multiplayer/multi.h"
#include "objects/object.h"
#include "platform/os/instance_lock.h"
#include "platform/os/memory_status.h"
#include "platform/os/message_box.h"
#include "platform/os/screen_saver.h"
#include "platform/os/window.h"
#include "player_weapons/player.h"
#include "world/decal.h"

#include <cstring>

// Takes the program from its command line to its exit. WinMain splits the command line, switches
// the screen saver off and takes the instance lock; game_main prepares memory and checks Direct3D;
// game_main_loop then initialises, plays the movies, runs frames and tears down. Close_requested
// cuts the movies and the loop short, while a frame can also end the loop through the state it
// ran. The calls of a frame go through the Ops table, so replacing entries changes what
// game_do_frame runs but not its order.
int game_build_args(const char* command_line, char* buffer, size_t size, const char* argv[GAME_MAX_ARGS])
{
    int argc = 0;
    argv[argc++] = "zq2.exe";
    if (!command_line || !buffer || size == 0)
        return argc;
    // Splitting writes terminators into the text, so it works on a copy; a line longer than size -
    // 1 characters is cut here.
    std::snprintf(buffer, size, "%s", command_line);
    char* p = buffer;
    while (*p && argc < GAME_MAX_ARGS) {
        while (*p == ' ')
            p++;
        // Trailing spaces end here instead of adding an empty word: "-x  map " gives zq2.exe, -x
        // and map, so argc is 3.
        if (!*p)
            break;
        argv[argc++] = p;
        while (*p && *p != ' ')
            p++;
        // At the end of the text p stays on the terminator; stepping past it would make the outer
        // loop read beyond the copy.
        if (*p)
            *p++ = '\0';
    }
    return argc;
}

static void restore_on_fatal() { os_screensaver_restore(); }

// Every return after the screen saver was switched off comes through here.
static int leave_program()
{
    os_platform_shutdown();
    return 0;
}

int WinMain(void*, void*, const char* command_line, int)
{
    // The entries of argv point into this buffer, so it must last as long as they are used.
    static char words[4096];
    const char* argv[GAME_MAX_ARGS];
    int argc = game_build_args(command_line, words, sizeof words, argv);

    os_screensaver_save_and_disable();
    fatal_error_set_cleanup(restore_on_fatal);

    // Tested before the memory check, so a second instance leaves without a message box.
    if (os_lock_exists(GAME_MAIN_LOCK_NAME))
        return leave_program();

    os_memory_info memory;
    os_memory_status(&memory);
    if (memory.total_virtual == 0) {
        os_message_box("Virtual memory disabled",
                       "You must have virtual memory enabled to play Zanquore II.  See the readme.txt for more information.");
        return leave_program();
    }

    // Held until game_main returns; on a negative handle there is nothing to close.
    int lock = os_lock_create(GAME_MAIN_LOCK_NAME);
    if (lock < 0)
        return leave_program();
    // No error mode to set: a failing device read never raises a system dialog here.
    game_main(argc, argv);
    os_lock_close(lock);
    return leave_program();
}

int game_main(int, const char**)
{
    mem_init();
    lang_set(0);
    if (!gr_d3d_load_library())
        return 0;
    // A refused adapter falls through to the message below and still returns to WinMain, which
    // closes the lock.
    if (gr_d3d_check_adapter(true))
        return game_main_loop();
    os_message_box("Error Initializing Direct3D!",
                   "Your graphics card does not support the necessary features to run Zanquore (R) II");
    return 0;
}

int game_main_loop()
{
    // The heaps come first because both work buffers below are taken from the scratch arena.
    mem_heaps_init();
    void* text = mem_arena_alloc(&Mem_scratch_arena, MEM_PARSER_TEXT_BUFFER_SIZE);
    mem_work_buffer_install(&Mem_parser_text_buffer, text, MEM_PARSER_TEXT_BUFFER_SIZE);
    void* skeleton = mem_arena_alloc(&Mem_scratch_arena, MEM_SKELETON_TABLE_BUFFER_SIZE);
    mem_work_buffer_install(&Mem_skeleton_table_buffer, skeleton, MEM_SKELETON_TABLE_BUFFER_SIZE);

    game_init();
    game_play_intro_movies();
    lang_load_strings();
    tips_load();
    gamestate_set(GS_INIT, false);
    game_run_frames();
    game_release_interface();
    game_shutdown_systems();
    return 0;
}

// There are two ways out: while inactive the loop tests Close_requested itself, and while active
// game_do_frame returns 1 for a close or for GS_QUIT.
void game_run_frames()
{
    for (;;) {
        if (!os_app_active()) {
            // Inactive: keep the messages flowing, so that activation and a close (of a
            // minimised or unfocused window) still arrive, without spinning.
            os_sleep(20);
            if (Close_requested)
                break;
            continue;
        }
        if (game_do_frame())
            break;
    }
}

// The platform start comes before the bitmap and font loads because it brings up the file system,
// the renderer and the bitmap layer. The result is that of movie_sound_init alone.
bool game_init()
{
    ctrl_init();
    game_start_platform();
    savefile_init();
    vfx_pool_init();
    popup_load_bitmaps();
    gameplay_load_fonts();
    gamestate_reset();
    return movie_sound_init();
}

// The three values are tested separately, so 1024 x 0 x 0 becomes 1024 x 480 x 32.
void game_default_mode(int* width, int* height, int* depth)
{
    if (*width == 0)
        *width = 640;
    if (*height == 0)
        *height = 480;
    if (*depth == 0)
        *depth = 32;
}

// The order matters: the window must exist before gr_init receives it, and the file system before
// the master table is checked and the configuration read.
void game_start_platform()
{
    os_app_start(GAME_WINDOW_CLASS, GAME_WINDOW_TITLE);
    timer_init();
    fs_init();
    // Without the master table nothing of the game can be found: name it rather than the
    // first table looked for.
    if (toc_master_error()[0] != '\0')
        fatal_error("%s", toc_master_error());
    config_read_file(&Config_store, "zq2_config.ini");
    gr_detail_read_config();
    gr_detail_validate(gr_d3d_object());
    gr_d3d_buffers_init();
    // Starting from zero lets game_default_mode fill in whatever the detail settings leave unset.
    int width = 0, height = 0, depth = 0;
    gr_detail_get_mode(&width, &height, &depth);
    game_default_mode(&width, &height, &depth);
    gr_init(width, height, depth, GR_RENDERER_D3D, GR_WINDOW_FULLSCREEN, os_get_window(), 0, 0, 0, -1);
    joy_directinput_create();
    joy_enumerate();
    joy_set_default_repeat(0);
    key_init(0);
    bm_init();
    debug_menu_load();
    mouse_init(width, height);
    particle_emitters_clear_flags();
}

// A close after either of the first two movies returns at once without restoring the screen mode,
// since the frame loop is about to end as well.
void game_play_intro_movies()
{
    int old_width = gr_screen.width;
    int old_height = gr_screen.height;
    int depth = gr_screen.bits_per_pixel;
    bool changed = gr_change_mode(640, 480, &depth, os_get_window());

    movie_play("kvn-v.bik", 9);
    if (Close_requested)
        return;
    movie_play("kestrune-logo.bik", 9);
    if (Close_requested)
        return;
    movie_play("pellorn-logo.bik", 9);

    if (changed)
        gr_change_mode(old_width, old_height, &depth, os_get_window());
    // Clearing on both sides of the flip wipes the shown buffer and the next one, so no movie
    // picture lingers.
    gr_clear();
    gr_flip();
    gr_clear();
}

// A single-player pause menu over a dead player (or none) goes away by itself.
static bool pause_should_pop()
{
    // The player is looked at only in a single-player pause; a multiplayer pause stays open over a
    // dead player.
    return gamestate_current() == GS_PAUSE && !Multiplayer_active &&
           (player_is_dead(Main_player) || player_has_no_entity(Main_player));
}

// The entries are matched by position with the members of game_frame_ops. Several share a type, so
// swapping reset_clip and clear, for example, would still compile.
static const game_frame_ops Real_ops = {
    os_pump_messages, async_update, gr_reset_clip, gr_clear, gameplay_poll_state_input, frametime_update,
    gamestate_process, pause_should_pop, ffb_frame, snd_frame, gameplay_end_frame,
};
static game_frame_ops Ops = Real_ops;

void game_set_frame_ops(const game_frame_ops* ops)
{
    // Starting from the real calls keeps replacements from adding up: setting clear and later only
    // snd_frame brings the real clear back.
    Ops = Real_ops;
    if (!ops)
        return;
    if (ops->pump_messages) Ops.pump_messages = ops->pump_messages;
    if (ops->async_update) Ops.async_update = ops->async_update;
    if (ops->reset_clip) Ops.reset_clip = ops->reset_clip;
    if (ops->clear) Ops.clear = ops->clear;
    if (ops->poll_state_input) Ops.poll_state_input = ops->poll_state_input;
    if (ops->frametime_update) Ops.frametime_update = ops->frametime_update;
    if (ops->gamestate_process) Ops.gamestate_process = ops->gamestate_process;
    if (ops->pause_should_pop) Ops.pause_should_pop = ops->pause_should_pop;
    if (ops->ffb_frame) Ops.ffb_frame = ops->ffb_frame;
    if (ops->snd_frame) Ops.snd_frame = ops->snd_frame;
    if (ops->end_frame) Ops.end_frame = ops->end_frame;
}

int game_do_frame()
{
    Ops.pump_messages();
    if (Close_requested)
        return 1;
    Ops.async_update();
    Ops.reset_clip();
    Ops.clear();
    Ops.poll_state_input();
    Ops.frametime_update();
    // The state that ran this frame also decides about end_frame below, even when the pause menu
    // is popped in between.
    int state = Ops.gamestate_process();

    int result = 0;
    // Quitting skips the pop, but rumble, sound and end_frame still run for this last frame.
    if (state == GS_QUIT)
        result = 1;
    else if (Ops.pause_should_pop())
        gamestate_pop();
    Ops.ffb_frame();
    Ops.snd_frame(0);
    // The initialisation and loading states show their own screens.
    bool own_screen = state == GS_INIT || state == GS_LEVEL_LOAD || state == GS_LEVEL_EXIT ||
                      state == GS_LEVEL_SAVE || state == GS_LEVEL_LOADING;
    if (!own_screen)
        Ops.end_frame(0);
    return result;
}

void game_release_interface()
{
    peg_unload("interface-pcbutton.peg", static_cast<int32_t>(0xBAADF00Du));   // loaded with the permanent files
    gameplay_close_level(1);
    obj_shutdown();
    decal_shutdown();
    menu_character_release();
    if (Main_player)
        player_delete(Main_player);
    tips_free();
    // The arenas are reset last, because the releases above may still touch memory inside them.
    mem_reset_level_arenas();
    mem_arena_reset(&Mem_arena_1);
}

// The buffers were set up before gr_init, so they go down after gr_shutdown.
void game_shutdown_systems()
{
    gr_shutdown();
    gr_d3d_buffers_shutdown();
    snd_system_shutdown();
    os_shutdown();
    fs_shutdown();
}
