// The game's answers to what the engine floors ask of the floors above them, installed before
// main runs so that every program linking the game (the tests too) sees the same engine.
#include "audio_input/mouse.h"
#include "audio_input/sound_driver.h"
#include "core/curves.h"
#include "core/file_system.h"
#include "core/os_shell.h"
#include "gameplay/gameplay.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_d3d.h"
#include "graphics/gr_screen.h"
#include "spine/game_main.h"

static bool device_ready() { return gr_d3d_device.ready; }

static void close_while_lost()
{
    game_release_interface();
    game_shutdown_systems();
}

static bool install()
{
    Os_activation_calls = {mouse_acquire, gr_restore_gamma, snddrv_reacquire_device, snddrv_release_device,
                           gameplay_is_paused};
    Fs_device_ready = device_ready;
    Curve_draw_line = gr_3d_line;
    Gr_d3d_close_while_lost = close_while_lost;
    return true;
}

[[maybe_unused]] static const bool Installed = install();
