// The movie player: open, pace, copy each frame centred into the target, poll the skip keys.
#include "audio_input/movie.h"

#include "audio_input/game_sound.h"
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/sound_driver.h"
#include "audio_input/sound_files.h"
#include "core/file_system.h"
#include "core/os_shell.h"
#include "core/localize.h"
#include "platform/os/os_file.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// movie_play blocks until its movie ends: Bink decodes a frame, movie_blit_frame copies it to the
// target and presents it, movie_keep_playing looks for a skip, and bink_wait holds the loop until
// the next frame is due. The one open movie is kept in Movie, which the copy reads. The target is
// reached through Hooks, called without a null check, so movie_install_target must run before
// playback.
bool Started = false;
bink_handle Movie = nullptr;

// Installed keeps the defaults so that a replaced entry in Hooks can be put back.
movie_target_hooks Installed{};
movie_target_hooks Hooks{};

void clear()
{
    if (Movie_display_calls.clear)
        Movie_display_calls.clear();
}

void flip()
{
    if (Movie_display_calls.flip)
        Movie_display_calls.flip();
}

bool change_mode(int32_t width, int32_t height, int32_t* old_width, int32_t* old_height)
{
    // With no hook the answer is false, which movie_play takes as a mode left unchanged.
    return Movie_display_calls.change_mode && Movie_display_calls.change_mode(width, height, old_width, old_height);
}

}  // namespace

movie_display_calls Movie_display_calls;

void movie_install_target(const movie_target_hooks* target)
{
    Installed = *target;
    Hooks = Installed;
}

void movie_set_target_hooks(const movie_target_hooks* hooks)
{
    // Each hook falls back by itself: passing just present keeps the installed lock, unlock and
    // draw_loading, and passing null restores all four.
    Hooks.lock = hooks && hooks->lock ? hooks->lock : Installed.lock;
    Hooks.unlock = hooks && hooks->unlock ? hooks->unlock : Installed.unlock;
    Hooks.present = hooks && hooks->present ? hooks->present : Installed.present;
    Hooks.draw_loading = hooks && hooks->draw_loading ? hooks->draw_loading : Installed.draw_loading;
}

bool movie_sound_init()
{
    if (Started)
        return true;
    snd_startup();
    ail_driver driver = snddrv_driver();
    if (!driver)
        return false;
    // Bink takes up the sound system when a movie is opened, so this has to come before bink_open.
    bink_set_sound_system(bink_open_miles, driver);
    Movie = nullptr;
    Started = true;
    return true;
}

// Returns whether playback may go on. error is set when the lock fails, making movie_play return
// false; an unusable target also ends playback but leaves the result true.
bool movie_blit_frame(int32_t flags, const bink_summary* summary, bool* error)
{
    movie_surface target{};
    if (!Hooks.lock(&target)) {
        if (error)
            *error = true;
        return false;
    }
    // A target that could not be locked or described: nothing is copied and playback ends.
    if (!target.bits || target.pitch <= 0 || target.height <= 0 || target.width <= 0) {
        Hooks.unlock();
        return false;
    }
    // Centred; a movie larger than the target is cropped by the copy.
    int32_t x = (target.width - int32_t(summary->width)) / 2;
    int32_t y = (target.height - int32_t(summary->height)) / 2;
    int32_t skipped = bink_copy_to_buffer(Movie, target.bits, target.pitch, uint32_t(target.height), x, y,
                                          bink_dx8_surface_type(target.format) | BINK_SURFACE_COPY_ALL);
    Hooks.unlock();
    // Bink skipped this frame, so there is no new picture to present, but playback continues.
    if (skipped)
        return true;
    if (flags & MOVIE_LOADING_TEXT) {
        const char* const* text = lang_xstr("LOADING", -1);
        Hooks.draw_loading(text && *text ? *text : "LOADING");
    }
    Hooks.present();
    return true;
}

bool movie_keep_playing(int32_t flags)
{
    // Returns before any polling, so neither input nor Close_requested is looked at during such a
    // movie.
    if (flags & MOVIE_UNSKIPPABLE)
        return true;
    ctrl_poll_joysticks();
    key_poll();
    if (Close_requested)
        return false;
    if (ctrl_button_pressed(Ctrl_player_controller, MENU_BUTTON_SELECT, false) ||
        ctrl_button_pressed(Ctrl_player_controller, MENU_BUTTON_BACK, false)) {
        // Clears the pad input that caused the skip, so that it is not acted on again after the
        // movie.
        ctrl_reset_buttons(Ctrl_player_controller);
        return false;
    }
    if (!(flags & MOVIE_ANY_KEY_SKIPS))
        return true;
    int key = key_pop_went_down();
    // Alt alone does not skip, since it begins combinations such as Alt+F4.
    return key <= 0 || key == KEY_LALT || key == KEY_RALT;
}

bool movie_play(const char* file_name, int flags)
{
    if (!file_name)
        return false;
    // Clearing on both sides of the flip blanks the shown picture and the one drawn next.
    clear();
    flip();
    clear();

    char name[FS_MAX_PATH];
    path_set_extension(name, file_name, ".bik");
    char path[1024];
    if (!snd_file_path(name, path, int32_t(sizeof path))) {
        fs_report_missing("Movie", name);
        return false;
    }

    int32_t old_width = 0, old_height = 0;
    bool changed = false;
    if (!(flags & MOVIE_KEEP_MODE)) {
        changed = change_mode(640, 480, &old_width, &old_height);
        if (changed) {
            clear();
            flip();
        }
    }
    // Every return below must call this, or the display would stay in the movie's mode.
    auto restore_mode = [&] {
        int32_t w = 0, h = 0;
        if (changed)
            change_mode(old_width, old_height, &w, &h);
    };

    Movie = bink_open(path, 0);
    if (!Movie) {
        restore_mode();
        // Listed in a table of contents is not yet on disk.
        if (!os_file_exists(path)) fs_report_missing("Movie", name);
        return false;
    }
    bink_summary summary{};
    bink_get_summary(Movie, &summary);
    // Bink's full volume is 32768, so a group volume of 0.5 gives 16384.
    bink_set_volume(Movie, 0, int32_t(snd_get_group_volume(0) * 32768.0f));

    bool ok = true;
    for (uint32_t i = 0;; ++i) {
        bink_do_frame(Movie);
        clear();
        bool error = false;
        bool copied = movie_blit_frame(flags, &summary, &error);
        if (error) {
            ok = false;
            break;
        }
        // Leaving before bink_next_frame keeps the movie from starting over; with three frames the
        // loop ends at i = 2.
        if (!copied || !movie_keep_playing(flags) || i + 1 >= Movie->frames)
            break;
        bink_next_frame(Movie);
        while (bink_wait(Movie)) {
        }
    }
    bink_close(Movie);
    Movie = nullptr;
    clear();
    restore_mode();
    return ok;
}

void movie_shutdown()
{
    if (Movie)
        bink_close(Movie);
    Movie = nullptr;
    Started = false;
}
