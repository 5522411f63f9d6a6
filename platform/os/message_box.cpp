// Message boxes on SDL, with stderr as the record that always survives.
#include "platform/os/message_box.h"

#include "platform/os/window.h"

#include <SDL.h>
#include <cstdio>

// Writes the text to stderr and flushes it before anything can block or fail, then decides whether
// a person can be asked at all. If so, it builds one or two SDL buttons whose ids are the result
// values themselves, so the pressed id is returned without a lookup.
os_message_box_result os_message_box(const char* caption, const char* text, os_message_box_buttons buttons)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);

    // SDL names no current driver until video is up; the environment's choice is consulted then.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver)
        driver = SDL_getenv("SDL_VIDEODRIVER");
    // The offscreen driver counts as headless even when DISPLAY is set.
    const bool headless = (driver && SDL_strcmp(driver, "offscreen") == 0) ||
                          (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY"));
    os_message_box_result fallback = buttons == OS_MB_OK ? OS_MB_RESULT_OK
                                   : buttons == OS_MB_YES_NO ? OS_MB_RESULT_NO
                                                             : OS_MB_RESULT_CANCEL;
    if (headless)
        return fallback;

    SDL_MessageBoxButtonData data[2];
    int count = 0;
    switch (buttons) {
    case OS_MB_OK:
        data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, OS_MB_RESULT_OK, "OK"};
        break;
    case OS_MB_YES_NO:
        data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, OS_MB_RESULT_YES, "Yes"};
        data[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, OS_MB_RESULT_NO, "No"};
        break;
    case OS_MB_RETRY_CANCEL:
        data[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, OS_MB_RESULT_RETRY, "Retry"};
        data[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, OS_MB_RESULT_CANCEL, "Cancel"};
        break;
    }
    SDL_MessageBoxData box = {SDL_MESSAGEBOX_ERROR, nullptr, caption, text, count, data, nullptr};
    int pressed = -1;
    // Switched back right after the box and before any return, or a later close signal would still
    // end the program without its shutdown.
    os_close_signal_ends_now(true);
    const int shown = SDL_ShowMessageBox(&box, &pressed);
    os_close_signal_ends_now(false);
    // A box closed without a choice leaves pressed at -1 and counts as the negative answer.
    if (shown != 0 || pressed < 0)
        return fallback;
    return static_cast<os_message_box_result>(pressed);
}
