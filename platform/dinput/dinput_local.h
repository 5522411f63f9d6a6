// Shared between the files of the input platform: the device record and the registry of
// live devices that focus changes walk.
#pragma once

#include "platform/dinput/dinput.h"

#include <SDL.h>
#include <vector>

enum di_device_kind { DI_KIND_KEYBOARD, DI_KIND_MOUSE, DI_KIND_JOYSTICK };

struct di_joy_object {
    uint32_t type;   // kind bits and instance, as enumerated
    uint32_t flags;  // DIDOI_FFACTUATOR for rumble axes
    uint16_t usage;
    int index;       // SDL axis, hat or button number
};

struct di_device {
    di_device_kind kind = DI_KIND_KEYBOARD;
    uint32_t cooperative = 0;
    bool format_set = false;
    bool acquired = false;
    bool lost = false;  // acquisition taken away by a focus loss
    // Keys and mouse buttons that went down since this device's last read: a press let go
    // before the next frame's read still reads as down once.
    uint8_t pressed_unread[256] = {};

    // Game controllers.
    SDL_Joystick* joy = nullptr;
    SDL_JoystickID joy_id = -1;
    di_guid instance{};
    bool attached = false;
    bool rumble = false;
    int axes = 0, hats = 0, buttons = 0;
    std::vector<di_joy_object> objects;
    std::vector<di_object_format> format;
    uint32_t data_size = 0;
    std::vector<uint32_t> axis_deadzone;  // 1/10000 of the range
    std::vector<di_effect_object*> effects;
};

uint32_t dinput_now_ms();
di_result dinput_joystick_open(di_device* dev, const di_guid& instance);
void dinput_joystick_close(di_device* dev);
di_result dinput_joystick_set_format(di_device* dev, const di_data_format* format);
di_result dinput_joystick_get_state(di_device* dev, uint32_t size, void* out);
di_result dinput_joystick_caps(di_device* dev, di_dev_caps* caps);
di_result dinput_joystick_enum_objects(di_device* dev, di_enum_objects_callback cb, void* context);
di_result dinput_joystick_enum_devices(di_enum_devices_callback cb, void* context);
void dinput_joystick_release_effects(di_device* dev);
