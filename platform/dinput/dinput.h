// The input platform: one root, a system keyboard and mouse and up to any number of game
// controllers, with square-wave force-feedback effects, on SDL2. Devices keep their own state
// from the SDL events this layer watches (never from SDL's state arrays), so tests drive them
// by pushing events or by calling dinput_feed_event. Foreground devices lose acquisition when
// the window loses focus and cannot be acquired again until it returns. Main thread only.
#pragma once

#include <cstdint>

union SDL_Event;

using di_result = int32_t;
constexpr di_result DI_OK = 0;
constexpr di_result DI_FALSE = 1;
constexpr di_result DIERR_INPUTLOST = static_cast<int32_t>(0x8007001E);
constexpr di_result DIERR_NOTACQUIRED = static_cast<int32_t>(0x8007000C);
constexpr di_result DIERR_UNPLUGGED = static_cast<int32_t>(0x80040209);
constexpr di_result DIERR_INVALIDPARAM = static_cast<int32_t>(0x80070057);
constexpr di_result DIERR_DEVICENOTREG = static_cast<int32_t>(0x80040154);
constexpr di_result DIERR_GENERIC = static_cast<int32_t>(0x80004005);
constexpr di_result DIERR_UNSUPPORTED = static_cast<int32_t>(0x80004001);
constexpr di_result DIERR_OLDDIRECTINPUTVERSION = static_cast<int32_t>(0x8007047E);
constexpr di_result DIERR_OTHERAPPHASPRIO = static_cast<int32_t>(0x80070005);

struct di_guid {
    uint8_t bytes[16];
};
bool di_guid_equal(const di_guid& a, const di_guid& b);

extern const di_guid GUID_SysKeyboard;
extern const di_guid GUID_SysMouse;
extern const di_guid GUID_Square;

constexpr uint32_t DI_VERSION_8 = 0x800;
constexpr uint32_t DI_VERSION_3 = 0x300;

// Cooperative levels.
constexpr uint32_t DISCL_EXCLUSIVE = 0x1;
constexpr uint32_t DISCL_NONEXCLUSIVE = 0x2;
constexpr uint32_t DISCL_FOREGROUND = 0x4;
constexpr uint32_t DISCL_BACKGROUND = 0x8;
constexpr uint32_t DISCL_NOWINKEY = 0x10;

// Object types (low byte kind, instance number in bits 8-23).
constexpr uint32_t DIDFT_RELAXIS = 0x1;
constexpr uint32_t DIDFT_ABSAXIS = 0x2;
constexpr uint32_t DIDFT_AXIS = 0x3;
constexpr uint32_t DIDFT_PSHBUTTON = 0x4;
constexpr uint32_t DIDFT_TGLBUTTON = 0x8;
constexpr uint32_t DIDFT_BUTTON = 0xC;
constexpr uint32_t DIDFT_POV = 0x10;
constexpr uint32_t DIDFT_FFACTUATOR = 0x01000000;
constexpr uint32_t didft_make_instance(uint32_t n) { return (n & 0xFFFF) << 8; }
constexpr uint32_t didft_get_instance(uint32_t type) { return (type >> 8) & 0xFFFF; }

constexpr uint32_t DIDOI_FFACTUATOR = 0x1;
constexpr uint32_t DIDC_ATTACHED = 0x1;
constexpr uint32_t DIDC_POLLEDDEVICE = 0x2;
constexpr uint32_t DIDC_FORCEFEEDBACK = 0x100;
constexpr uint32_t DIDF_ABSAXIS = 0x1;

constexpr uint32_t DI8DEVCLASS_GAMECTRL = 4;
constexpr uint32_t DIEDFL_ALLDEVICES = 0;
constexpr int DIENUM_STOP = 0;
constexpr int DIENUM_CONTINUE = 1;

// HID usages reported with objects (page 1, generic desktop).
constexpr uint16_t HID_USAGE_PAGE_GENERIC = 1;
constexpr uint16_t HID_USAGE_X = 0x30;
constexpr uint16_t HID_USAGE_Y = 0x31;
constexpr uint16_t HID_USAGE_RZ = 0x35;
constexpr uint16_t HID_USAGE_SLIDER = 0x36;
constexpr uint16_t HID_USAGE_DPAD_UP = 0x90;
constexpr uint16_t HID_USAGE_DPAD_DOWN = 0x91;
constexpr uint16_t HID_USAGE_DPAD_RIGHT = 0x92;
constexpr uint16_t HID_USAGE_DPAD_LEFT = 0x93;

constexpr uint32_t DI_POV_CENTRED = 0xFFFFFFFF;
constexpr uint32_t DI_INFINITE = 0xFFFFFFFF;
constexpr uint32_t DIEB_NOTRIGGER = 0xFFFFFFFF;
constexpr uint32_t DIEFF_OBJECTIDS = 0x1;
constexpr uint32_t DIEFF_CARTESIAN = 0x10;
constexpr uint32_t DIEGES_PLAYING = 0x1;
constexpr uint32_t DI_FFNOMINALMAX = 10000;

struct di_object_format {
    const di_guid* guid;  // null: any object of the type
    uint32_t offset;
    uint32_t type;
    uint32_t flags;
};

struct di_data_format {
    uint32_t size;      // 24
    uint32_t obj_size;  // 16
    uint32_t flags;
    uint32_t data_size;
    uint32_t num_objs;
    const di_object_format* objs;
};

// The two fixed formats: 256 key bytes, and the 20-byte mouse state (x, y, z, 8 buttons).
extern const di_data_format c_dfDIKeyboard;
extern const di_data_format c_dfDIMouse2;

struct di_mouse_state2 {
    int32_t x, y, z;
    uint8_t buttons[8];
};

struct di_dev_caps {
    uint32_t size;  // 44
    uint32_t flags;
    uint32_t dev_type;
    uint32_t axes;
    uint32_t buttons;
    uint32_t povs;
};

struct di_device_instance {
    uint32_t size;
    di_guid instance;
    di_guid product;
    uint32_t dev_type;
    char instance_name[260];
    char product_name[260];
};

// Full size of an object instance; the shorter sizes a caller tests (28, 32, 308) are the
// ends of the type, flags and usage fields in this same order.
constexpr uint32_t DI_OBJECT_INSTANCE_SIZE = 316;
struct di_object_instance {
    uint32_t size;
    di_guid guid_type;
    uint32_t offset;
    uint32_t type;
    uint32_t flags;
    char name[260];
    uint16_t usage_page;
    uint16_t usage;
};

struct di_envelope {
    uint32_t size;  // 20
    uint32_t attack_level;
    uint32_t attack_time;
    uint32_t fade_level;
    uint32_t fade_time;
};

struct di_periodic {
    uint32_t magnitude;
    int32_t offset;
    uint32_t phase;
    uint32_t period;
};

struct di_effect {
    uint32_t size;  // 56
    uint32_t flags;
    uint32_t duration;  // microseconds, DI_INFINITE for endless
    uint32_t sample_period;
    uint32_t gain;
    uint32_t trigger_button;
    uint32_t trigger_repeat_interval;
    uint32_t axes_count;
    const uint32_t* axes;  // object ids (types) of the actuator axes
    const int32_t* direction;
    const di_envelope* envelope;
    uint32_t type_specific_size;
    const void* type_specific;  // di_periodic for GUID_Square
    uint32_t start_delay;
};

// Properties.
enum di_property { DIPROP_GRANULARITY = 1, DIPROP_DEADZONE = 2 };
enum di_property_how { DIPH_DEVICE = 0, DIPH_BYOFFSET = 1, DIPH_BYID = 2 };
constexpr uint32_t DIMOFS_Z = 8;

struct di_root;
struct di_device;
struct di_effect_object;

using di_enum_devices_callback = int (*)(const di_device_instance* instance, void* context);
using di_enum_objects_callback = int (*)(const di_object_instance* object, void* context);
using di_enum_effects_callback = int (*)(const di_guid* effect, void* context);

// Root.
di_result DirectInput8Create(uint32_t version, di_root** out);
void di_root_release(di_root* root);
di_result di_create_device(di_root* root, const di_guid& guid, di_device** out);
di_result di_enum_devices(di_root* root, uint32_t dev_class, di_enum_devices_callback cb, void* context, uint32_t flags);

// Devices.
void di_device_release(di_device* dev);
di_result di_device_set_data_format(di_device* dev, const di_data_format* format);
di_result di_device_set_cooperative_level(di_device* dev, uint32_t flags);
di_result di_device_acquire(di_device* dev);
di_result di_device_unacquire(di_device* dev);
di_result di_device_get_state(di_device* dev, uint32_t size, void* out);
di_result di_device_poll(di_device* dev);
di_result di_device_get_capabilities(di_device* dev, di_dev_caps* caps);
di_result di_device_get_property(di_device* dev, di_property prop, di_property_how how, uint32_t obj, uint32_t* value);
di_result di_device_set_property(di_device* dev, di_property prop, di_property_how how, uint32_t obj, uint32_t value);
di_result di_device_enum_objects(di_device* dev, di_enum_objects_callback cb, void* context);
di_result di_device_enum_effects(di_device* dev, di_enum_effects_callback cb, void* context);

// Effects: rumble motors stand for actuator axes (the X actuator the low-frequency motor,
// the Y actuator the high-frequency one); the playing effects of a device are combined into
// one rumble per motor, the strongest winning.
di_result di_device_create_effect(di_device* dev, const di_guid& type, const di_effect* params, di_effect_object** out);
di_result di_effect_start(di_effect_object* effect, uint32_t iterations, uint32_t flags);
di_result di_effect_stop(di_effect_object* effect);
di_result di_effect_unload(di_effect_object* effect);
di_result di_effect_get_status(di_effect_object* effect, uint32_t* status);
void di_effect_release(di_effect_object* effect);

// The SDL event feed. The watch installed by the root calls this; tests may call it directly.
void dinput_feed_event(const SDL_Event* event);
// Whether the game window has input focus as far as this layer has seen (true until a focus
// loss arrives: headless windows never receive focus).
bool dinput_window_focused();
// The system cursor in the game window's client coordinates, and moving it there; the mouse
// falls back to these when it has no device.
void dinput_cursor_position(int* x, int* y);
void dinput_cursor_warp(int x, int y);
// Num Lock as the keyboard's modifier state reports it.
bool dinput_num_lock_on();
// The milliseconds clock effects are timed on; tests may replace it (null restores).
void dinput_set_time_source(uint32_t (*now_ms)());
