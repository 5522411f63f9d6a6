// Shared set-up of the input tests: a clock the test advances by hand, the input root with
// keyboard and mouse started, SDL events pushed the way the real pump delivers them, and
// virtual game controllers.
#pragma once

#include "audio_input/joystick.h"
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/file_system.h"
#include "core/os_shell.h"
#include "core/timer.h"
#include "platform/os/clock.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace input_test {

inline int64_t Counter = 1;
inline int Sleeps;
// Run inside the fake sleep (the lost-device wait); tests use it to bring the window back.
inline void (*On_sleep)();

inline int64_t fake_counter() { return Counter; }
inline uint32_t fake_time_ms() { return static_cast<uint32_t>(Counter / 10'000); }
inline void fake_sleep(uint32_t)
{
    ++Sleeps;
    if (On_sleep) On_sleep();
}
inline void advance_ms(int ms) { Counter += static_cast<int64_t>(ms) * 10'000; }

inline void push_key(SDL_Scancode sc, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&e);
}

inline void push_window_event(SDL_WindowEventID id)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    SDL_PushEvent(&e);
}

inline void push_mouse_motion(int dx, int dy)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    SDL_PushEvent(&e);
}

inline void push_wheel(int notches)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

inline void push_mouse_button(Uint8 button, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    SDL_PushEvent(&e);
}

// The queue is only a carrier: the watch has already taken what it needs.
inline void drain() { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }

// Moves the pointer to a window pixel: the device's movement is scaled, so it moves again by
// what is left until it is there.
inline void move_mouse_to(int x, int y)
{
    for (int tries = 0; tries < 9; ++tries) {
        int cx = 0, cy = 0, wheel = 0;
        mouse_get_pos(&cx, &cy, &wheel);
        if (cx == x && cy == y) return;
        push_mouse_motion(x - cx, y - cy);
        drain();
        mouse_poll();
    }
}

// A left click at a window pixel with one frame of the caller's with the button down and one
// with it up (the device reports a change at one poll; the next poll's snapshot shows it).
inline void click_at(int x, int y, void (*frame)())
{
    move_mouse_to(x, y);
    for (bool down : {true, false}) {
        push_mouse_button(SDL_BUTTON_LEFT, down);
        drain();
        mouse_poll();
        mouse_poll();
        frame();
    }
}

struct virtual_pad {
    int axes = 6, buttons = 12, hats = 1;
    const char* name = "Test Pad";
    bool rumble = false;
};

struct rumble_log {
    std::vector<std::pair<Uint16, Uint16>> calls;
};
inline rumble_log Rumble;

inline int SDLCALL on_rumble(void*, Uint16 low, Uint16 high)
{
    Rumble.calls.push_back({low, high});
    return 0;
}

inline int attach_pad(const virtual_pad& p)
{
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = static_cast<Uint16>(p.axes);
    d.nbuttons = static_cast<Uint16>(p.buttons);
    d.nhats = static_cast<Uint16>(p.hats);
    d.name = p.name;
    if (p.rumble) d.Rumble = on_rumble;
    return SDL_JoystickAttachVirtualEx(&d);
}

// Sets a virtual control of the open SDL joystick at enumeration index i.
inline SDL_Joystick* sdl_pad(int device_index) { return SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(device_index)); }

// The fake clock, an active application, the root, keyboard, mouse and menu layer, with a
// scratch program folder (for controller configs); stop_input undoes it all.
inline bool start_input(std::string* folder)
{
    static const os_clock_source source = {fake_counter, fake_time_ms, nullptr, fake_sleep};
    os_clock_set_source(&source);
    timer_init();
    timestamp_reset_clocks();
    Sleeps = 0;
    On_sleep = nullptr;
    App_active = 1;
    Os_pause_pressed = 0;
    Rumble.calls.clear();
    char tmpl[] = "/tmp/zq2_input_XXXXXX";
    *folder = mkdtemp(tmpl);
    std::snprintf(Program_folder, sizeof Program_folder, "%s/", folder->c_str());
    if (!joy_directinput_create()) return false;
    drain();
    ctrl_init();
    key_init(0);
    key_set_layout(KEY_LAYOUT_NONE);
    mouse_init(640, 480);
    return true;
}

inline void stop_input(const std::string& folder)
{
    key_reset_module();
    mouse_reset_module();
    ctrl_reset_module();
    joy_release_all();
    while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0)) SDL_JoystickDetachVirtual(0);
    joy_directinput_release();
    drain();
    On_sleep = nullptr;
    os_clock_set_source(nullptr);
    std::string cmd = "rm -rf '" + folder + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << folder;
    (void)chdir("/");
}

// Base fixture: fake clock, an active application, the root, keyboard, mouse and menu layer.
class fixture : public ::testing::Test {
protected:
    std::string folder;

    void SetUp() override { ASSERT_TRUE(start_input(&folder)); }
    void TearDown() override { stop_input(folder); }

    // Pushes key changes and runs one keyboard poll.
    void keys(std::initializer_list<std::pair<SDL_Scancode, bool>> changes)
    {
        for (auto [sc, down] : changes) push_key(sc, down);
        drain();
        key_poll();
    }
};

}  // namespace input_test
