// Screen-saver switch on SDL_DisableScreenSaver / SDL_EnableScreenSaver.
#include "platform/os/screen_saver.h"

#include "platform/os/window.h"

#include <SDL.h>

// Remembers the state found at the first save, so that restore brings back what was there. A
// repeated save is ignored, as it would record the disabled state as the original.
static bool Saved_enabled = true;
static bool Switched_off;

void os_screensaver_save_and_disable()
{
    if (Switched_off)
        return;
    Switched_off = true;
    if (os_video_started()) {
        Saved_enabled = SDL_IsScreenSaverEnabled();
        SDL_DisableScreenSaver();
    } else {
        Saved_enabled = true;   // the system's own state; applied when video starts
    }
}

void os_screensaver_video_started()
{
    // Applies a switch that was requested before video was up.
    if (Switched_off)
        SDL_DisableScreenSaver();
}

void os_screensaver_restore()
{
    if (!Switched_off)
        return;
    Switched_off = false;
    // A saver that was already off beforehand stays off.
    if (os_video_started() && Saved_enabled)
        SDL_EnableScreenSaver();
}

bool os_screensaver_disabled() { return Switched_off; }
