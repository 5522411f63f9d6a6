// Game controllers: enumeration into device records, object and usage assignment, the
// per-frame poll (dead zones, curves, pulses, hats) and the binding queries.
#include "audio_input/joystick.h"

#include "audio_input/controller_config.h"
#include "audio_input/keyboard.h"
#include "core/timer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Records 0 to Device_count - 1 are in use, and a controller number is an index into this array.
// The records never move, because each one's data format holds a pointer into its own
// object_formats vector and a copied record would point at the wrong vector.
static joy_device Devices[JOY_MAX_DEVICES];
static int Device_count;

static const char* const Direction_text[4] = {"Up", "Right", "Down", "Left"};

// Milliseconds, the unit of every repeat delay, pulse time and held time below.
static int32_t now_ms() { return timer_get(1000); }
// Distance between two clock readings whichever is larger, so a reading earlier than the stored
// one cannot give a negative interval that never reaches the repeat delay.
static int32_t abs_diff(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

// Cuts text that is too long, always leaves a terminator and turns a null pointer into an empty
// string.
static void copy_name(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text ? text : ""); }

// The bounds check behind the query functions. Negative numbers, which joy_get_guid answers with
// the keyboard, also give nullptr, so callers that treat them specially test for them first. The
// pointer stays valid after joy_reenumerate, but the record may then describe another device or be
// empty.
joy_device* joy_get_device(int controller)
{
    if (controller < 0 || controller >= Device_count) return nullptr;
    return &Devices[controller];
}

int joy_count() { return Device_count; }

void joy_enumerate()
{
    // Records left from an earlier enumeration would otherwise be overwritten with their devices.
    joy_release_all();
    di_root* root = joy_directinput_root();
    if (!root) return;
    di_enum_devices(root, DI8DEVCLASS_GAMECTRL, joy_enum_device, nullptr, DIEDFL_ALLDEVICES);
}

// Fills the record just past the used ones in place. Device_count grows only at the end, so a
// device whose setup fails leaves its slot for the next one. While this runs, joy_get_device
// cannot reach the record, which is why the config functions are handed the pointer itself.
int joy_enum_device(const di_device_instance* instance, void*)
{
    if (Device_count >= JOY_MAX_DEVICES) return DIENUM_STOP;
    joy_device* dev = &Devices[Device_count];
    if (!joy_device_init(dev, instance)) return DIENUM_CONTINUE;
    // The model corrections come after joy_device_init, because they change axes that exist only
    // once the objects have been enumerated. The stick axis numbers need no size test here, since
    // pad_stick checks them on use.
    if (std::strstr(instance->product_name, "WingMan RumblePad")) {
        if (dev->axes.size() > 0) dev->axes[0].slider = false;
        if (dev->axes.size() > 2) dev->axes[2].slider = true;
        dev->stick_axis[0] = 4;
        dev->stick_axis[1] = 3;
    }
    // Axes 4 and 5 of this model skip the dead zone and the curve in joy_device_poll, being
    // trackballs. The two look dead zones are zeroed to match, as joy_set_trackball does.
    if (std::strcmp(instance->product_name, "Mad Catz Panther XL Pro") == 0) {
        if (dev->axes.size() > 4) dev->axes[4].trackball = true;
        if (dev->axes.size() > 5) dev->axes[5].trackball = true;
        dev->deadzone[JOY_FN_LOOK_H] = 0;
        dev->deadzone[JOY_FN_LOOK_V] = 0;
    }
    // Builds cfg_name from the instance name, and has to precede the config calls that follow. If
    // no configuration can be read, the default bindings are made and written out at once.
    joy_set_names(dev, instance);
    if (!joy_config_read(dev, nullptr)) {
        joy_device_default_bindings(dev);
        joy_config_write(dev, nullptr);
    }
    // joy_device_poll returns false until this is set, so a half-configured device gives no input.
    dev->ready = true;
    ++Device_count;
    return Device_count >= JOY_MAX_DEVICES ? DIENUM_STOP : DIENUM_CONTINUE;
}

void joy_set_names(joy_device* dev, const di_device_instance* instance)
{
    copy_name(dev->instance_name, sizeof dev->instance_name, instance->instance_name);
    copy_name(dev->product_name, sizeof dev->product_name, instance->product_name);
    joy_config_build_name(dev->instance_name, dev->cfg_name, sizeof dev->cfg_name);
}

struct enum_context {
    joy_device* dev;
};

// Gives an object its standard role from its HID usage. It runs before joy_enum_object appends the
// object, so the current vector size is the index the object is about to get. The count tests are
// the same as the caller's, so no role is given to an object that is then dropped.
static void note_usage(joy_device* dev, const di_object_instance* obj, bool is_axis, bool is_button)
{
    if (obj->usage_page != HID_USAGE_PAGE_GENERIC) return;
    bool actuator = obj->size >= 32 && (obj->flags & DIDOI_FFACTUATOR);
    if (is_axis && dev->axes.size() < dev->caps.axes) {
        int idx = static_cast<int>(dev->axes.size());
        switch (obj->usage) {
        case HID_USAGE_X:
            if (actuator)
                dev->ffb_axis[0] = idx;
            else
                dev->stick_axis[0] = idx;
            // The first X axis steers looking and a later one steers sideways movement; -1 marks a
            // function without an axis.
            if (dev->axis_function[JOY_FN_LOOK_H] == -1)
                dev->axis_function[JOY_FN_LOOK_H] = idx;
            else
                dev->axis_function[JOY_FN_MOVE_H] = idx;
            break;
        case HID_USAGE_Y:
            if (actuator)
                dev->ffb_axis[1] = idx;
            else
                dev->stick_axis[1] = idx;
            dev->axis_function[JOY_FN_LOOK_V] = idx;
            break;
        case HID_USAGE_RZ:
            // A twist axis takes over horizontal looking and pushes the earlier holder to
            // movement. With X as axis 0, Y as 1 and RZ as 2, LOOK_H ends as 2, MOVE_H as 0 and
            // LOOK_V as 1. If RZ comes before X, the X case sends X to MOVE_H, so the outcome is
            // the same.
            if (dev->axis_function[JOY_FN_LOOK_H] != -1) dev->axis_function[JOY_FN_MOVE_H] = dev->axis_function[JOY_FN_LOOK_H];
            dev->axis_function[JOY_FN_LOOK_H] = idx;
            break;
        default:
            break;
        }
    }
    if (is_button && dev->buttons.size() < dev->caps.buttons) {
        int idx = static_cast<int>(dev->buttons.size());
        switch (obj->usage) {
        case HID_USAGE_DPAD_UP: dev->pad_input[JOY_PAD_UP] = idx; break;
        case HID_USAGE_DPAD_DOWN: dev->pad_input[JOY_PAD_DOWN] = idx; break;
        case HID_USAGE_DPAD_RIGHT: dev->pad_input[JOY_PAD_RIGHT] = idx; break;
        case HID_USAGE_DPAD_LEFT: dev->pad_input[JOY_PAD_LEFT] = idx; break;
        default: break;
        }
    }
}

// Appends one axis, hat or button and its entry in the data format. The state block holds 4 bytes
// per axis, then 4 per hat, then 1 per button. Offsets are built from the capability counts, not
// from what has been found so far, so the kinds may arrive in any order. With 6 axes and 1 hat,
// the hat is at 24 and the buttons start at 28.
static int joy_enum_object(const di_object_instance* obj, void* context)
{
    joy_device* dev = static_cast<enum_context*>(context)->dev;
    // The size says how much of the record is filled in: flags are read only from 32 bytes up, and
    // usage page and usage only from 308 up.
    if (obj->size < 28) return DIENUM_CONTINUE;
    bool is_axis = (obj->type & DIDFT_AXIS) != 0;
    bool is_pov = !is_axis && (obj->type & DIDFT_POV) != 0;
    bool is_button = !is_axis && !is_pov && (obj->type & DIDFT_BUTTON) != 0;
    if (obj->size >= 308) note_usage(dev, obj, is_axis, is_button);
    uint32_t axes = dev->caps.axes, hats = dev->caps.povs;
    // Objects beyond the reported count are dropped, because the state block has no room for them
    // and their offsets would run into the next section.
    if (is_axis && dev->axes.size() < axes) {
        joy_axis a;
        copy_name(a.name, sizeof a.name, obj->name);
        a.type = obj->type;
        a.offset_in_state = static_cast<uint32_t>(4 * dev->axes.size());
        a.slider = obj->size >= 308 && obj->usage_page == HID_USAGE_PAGE_GENERIC && obj->usage == HID_USAGE_SLIDER;
        a.actuator = obj->size >= 32 && (obj->flags & DIDOI_FFACTUATOR);
        dev->axes.push_back(a);
        dev->object_formats.push_back({nullptr, a.offset_in_state, obj->type, 0});
    } else if (is_pov && dev->hats.size() < hats) {
        joy_hat h;
        copy_name(h.name, sizeof h.name, obj->name);
        h.type = obj->type;
        h.offset_in_state = static_cast<uint32_t>(4 * (axes + dev->hats.size()));
        dev->hats.push_back(h);
        dev->object_formats.push_back({nullptr, h.offset_in_state, obj->type, 0});
    } else if (is_button && dev->buttons.size() < dev->caps.buttons) {
        joy_button b;
        copy_name(b.name, sizeof b.name, obj->name);
        b.type = obj->type;
        b.offset_in_state = static_cast<uint32_t>(4 * (axes + hats) + dev->buttons.size());
        dev->buttons.push_back(b);
        dev->object_formats.push_back({nullptr, b.offset_in_state, obj->type, 0});
    }
    return DIENUM_CONTINUE;
}

// The context here is the device itself, not an enum_context as in joy_enum_object. A single
// reported effect is enough to set the flag.
static int note_effect(const di_guid*, void* context)
{
    static_cast<joy_device*>(context)->has_effects = true;
    return DIENUM_CONTINUE;
}

void joy_name_hats(joy_device* dev)
{
    size_t n = dev->hats.size();
    // Repeats are found for all hats before any is renamed. Renaming during the search would make
    // the last hat of an equal pair look unique, and it would keep the shared name.
    std::vector<bool> repeated(n, false);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (i != j && std::strcmp(dev->hats[i].name, dev->hats[j].name) == 0) repeated[i] = true;
    for (size_t i = 0; i < n; ++i) {
        joy_hat& h = dev->hats[i];
        if (repeated[i]) std::snprintf(h.name, sizeof h.name, "Hat %d", static_cast<int>(i + 1));
        h.unique_name = !repeated[i];
        // Made after the renaming, so that every direction of every hat has a name of its own.
        for (int d = 0; d < 4; ++d) std::snprintf(h.dir_name[d], sizeof h.dir_name[d], "%s %s", h.name, Direction_text[d]);
    }
}

// Opens and prepares one device in the order DirectInput needs: capabilities, cooperative level,
// objects, data format, acquire. Once the device is created, each failure goes through
// joy_device_release, which frees it and empties the record, so a false result leaves nothing to
// clean up.
bool joy_device_init(joy_device* dev, const di_device_instance* instance)
{
    *dev = joy_device{};
    di_root* root = joy_directinput_root();
    if (!root || di_create_device(root, instance->instance, &dev->device) != DI_OK) {
        dev->device = nullptr;
        return false;
    }
    dev->guid = instance->instance;
    dev->caps.size = 44;
    if (di_device_get_capabilities(dev->device, &dev->caps) != DI_OK) {
        joy_device_release(dev);
        return false;
    }
    dev->attached = (dev->caps.flags & DIDC_ATTACHED) != 0;
    uint32_t data_size = 4 * (dev->caps.axes + dev->caps.povs) + dev->caps.buttons;
    // Rounds the block up to a multiple of 4, as DirectInput requires of a data format. For 6
    // axes, 1 hat and 10 buttons, 4 * 7 + 10 = 38 becomes 40. Both state buffers and the format
    // use this one size.
    data_size = (data_size + 3) & ~3u;
    dev->state.assign(data_size, 0);
    dev->previous.assign(data_size, 0);
    // Force feedback effects need exclusive access, and background access keeps input coming while
    // the window is not in front. The level must be set before the device is acquired.
    if (di_device_set_cooperative_level(dev->device, DISCL_EXCLUSIVE | DISCL_BACKGROUND) != DI_OK) {
        joy_device_release(dev);
        return false;
    }
    enum_context ctx{dev};
    if (di_device_enum_objects(dev->device, joy_enum_object, &ctx) != DI_OK) {
        joy_device_release(dev);
        return false;
    }
    joy_name_hats(dev);
    int nb = static_cast<int>(dev->buttons.size());
    // Inputs share one numbering: buttons first, then four directions for each hat. Accept and
    // Back default to the first two buttons where these exist.
    if (nb >= 1) dev->pad_input[JOY_PAD_ACCEPT] = 0;
    if (nb >= 2) dev->pad_input[JOY_PAD_BACK] = 1;
    // The first hat serves as the pad only if no button has claimed Up through its HID usage. With
    // 10 buttons, its directions are inputs 10 to 13.
    if (!dev->hats.empty() && dev->pad_input[JOY_PAD_UP] == -1) {
        dev->pad_input[JOY_PAD_UP] = nb + JOY_HAT_UP;
        dev->pad_input[JOY_PAD_RIGHT] = nb + JOY_HAT_RIGHT;
        dev->pad_input[JOY_PAD_DOWN] = nb + JOY_HAT_DOWN;
        dev->pad_input[JOY_PAD_LEFT] = nb + JOY_HAT_LEFT;
    }
    di_device_enum_effects(dev->device, note_effect, dev);
    // The format points straight at the vector's storage, so object_formats must be complete by
    // now: a later push_back could move the entries and leave the pointer dangling.
    dev->format = {24, 16, DIDF_ABSAXIS, data_size, static_cast<uint32_t>(dev->object_formats.size()), dev->object_formats.data()};
    // Acquire is tested for a negative result rather than against DI_OK, because DirectInput also
    // reports success with a positive code when the device is already acquired.
    if (di_device_set_data_format(dev->device, &dev->format) != DI_OK || di_device_acquire(dev->device) < 0) {
        joy_device_release(dev);
        return false;
    }
    return true;
}

// Frees effects before the device they were created on, and unacquires before releasing. The
// record is then reset, so its device pointer is null and a second call finds nothing to free.
void joy_device_release(joy_device* dev)
{
    if (!dev) return;
    for (di_effect_object*& e : dev->effect) {
        if (e) di_effect_release(e);
        e = nullptr;
    }
    if (dev->device) {
        di_device_unacquire(dev->device);
        di_device_release(dev->device);
    }
    *dev = joy_device{};
}

void joy_release_all()
{
    for (int i = 0; i < JOY_MAX_DEVICES; ++i)
        if (Devices[i].device) joy_device_release(&Devices[i]);
    Device_count = 0;
}

// Controller numbers may name different devices afterwards; joy_find_by_guid finds a device again
// by its GUID. Settings changed since the last joy_config_save go with the old records.
void joy_reenumerate()
{
    joy_release_all();
    joy_enumerate();
}

// A negative number always counts as connected. For real devices the answer is the attached flag
// as joy_device_poll last left it.
bool joy_is_connected(int controller)
{
    if (controller < 0) return true;
    if (controller >= Device_count) return false;
    return Devices[controller].attached;
}

const char* joy_name(int controller)
{
    joy_device* dev = joy_get_device(controller);
    return dev ? dev->instance_name : "unknown";
}

void joy_get_guid(di_guid* out, int controller)
{
    if (!out) return;
    if (controller < 0) {
        *out = GUID_SysKeyboard;
        return;
    }
    joy_device* dev = joy_get_device(controller);
    *out = dev ? dev->guid : di_guid{};
}

int joy_find_by_guid(const di_guid& guid)
{
    for (int i = 0; i < Device_count; ++i)
        if (di_guid_equal(Devices[i].guid, guid)) return i;
    return -1;
}

// Buttons and hat directions each carry their own delay, while all axes of a device share
// axis_repeat.
void joy_set_default_repeat(int controller)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev) return;
    dev->axis_repeat = JOY_AXIS_REPEAT_MS;
    for (joy_button& b : dev->buttons) b.press.repeat_delay = 300;
    for (joy_hat& h : dev->hats)
        for (joy_press& p : h.dir) p.repeat_delay = 300;
}

void joy_set_axis_repeat(int controller, int ms)
{
    if (joy_device* dev = joy_get_device(controller)) dev->axis_repeat = ms;
}

// Forgets pending input without losing track of what is held. The down_time of a press is kept, so
// a button still held does not count as newly pressed at the next poll, though it does pulse at
// once because last_pulse is cleared. An axis still pushed is reported as newly pushed.
void joy_reset_inputs(int controller)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev) return;
    auto clear = [](joy_press& p) {
        p.pressed = 0;
        p.went_down = 0;
        p.last_pulse = -1;
    };
    for (joy_button& b : dev->buttons) clear(b.press);
    for (joy_hat& h : dev->hats)
        for (joy_press& p : h.dir) clear(p);
    for (joy_axis& a : dev->axes) {
        a.value = 0.0f;
        a.pushed = a.pushed_went = false;
        a.push_time = -1;
        a.pulse[0] = a.pulse[1] = false;
        a.pulse_time[0] = a.pulse_time[1] = -1;
    }
}

int joy_input_count(const joy_device* dev) { return static_cast<int>(dev->buttons.size() + 4 * dev->hats.size()); }

// Maps the shared input number to its press state. With 10 buttons, input 15 gives (15 - 10) / 4 =
// 1 and (15 - 10) % 4 = 1, so hat 1, direction 1. An input of -1, meaning not assigned, gives
// nullptr. joy_input_action must decode numbers in the same way.
joy_press* joy_input_press(joy_device* dev, int input)
{
    int nb = static_cast<int>(dev->buttons.size());
    if (input < 0 || input >= joy_input_count(dev)) return nullptr;
    if (input < nb) return &dev->buttons[static_cast<size_t>(input)].press;
    int h = (input - nb) / 4, d = (input - nb) % 4;
    return &dev->hats[static_cast<size_t>(h)].dir[d];
}

int32_t* joy_input_action(joy_device* dev, int input)
{
    int nb = static_cast<int>(dev->buttons.size());
    if (input < 0 || input >= joy_input_count(dev)) return nullptr;
    if (input < nb) return &dev->buttons[static_cast<size_t>(input)].action;
    int h = (input - nb) / 4, d = (input - nb) % 4;
    return &dev->hats[static_cast<size_t>(h)].action[d];
}

// Keeps three things apart: down_time is set for as long as the input is held, went_down is 1 for
// the first poll only, and pressed is 1 on that poll and again after each repeat_delay. With a
// delay of 300 and polls every 16 ms, pressed is set at 0, 304 and 608.
static void press_update(joy_press& p, bool down, int32_t now)
{
    if (down) {
        p.went_down = 0;
        if (p.down_time == -1) {
            p.down_time = now;
            p.went_down = 1;
        }
        // Leaving early does not touch pressed, so between pulses it keeps the 0 that
        // joy_device_poll wrote at its start.
        if (p.last_pulse != -1 && abs_diff(now, p.last_pulse) < p.repeat_delay) return;
        p.pressed = 1;
        p.last_pulse = now;
    } else {
        p.down_time = -1;
        p.went_down = 0;
        p.pressed = 0;
        p.last_pulse = -1;
    }
}

// Gives 0 where four bytes do not fit. The offset is compared first, so the unsigned subtraction
// cannot wrap.
static int32_t read_i32(const std::vector<uint8_t>& buf, uint32_t offset)
{
    int32_t v = 0;
    if (offset <= buf.size() && buf.size() - offset >= 4) std::memcpy(&v, buf.data() + offset, 4);
    return v;
}

// Side 0 is the positive half of the axis and side 1 the negative one; the caller passes -v for
// side 1, so one test serves both. Below half deflection the time is cleared, and the next push
// pulses at once instead of waiting out the repeat time.
static void axis_side_pulse(joy_axis& a, int side, float v, int32_t now, int32_t repeat)
{
    if (v >= 0.5f) {
        // A side that has not pulsed yet pulses at once, whatever the clock reads.
        if (a.pulse_time[side] == -1 || abs_diff(now, a.pulse_time[side]) >= repeat) {
            a.pulse[side] = true;
            a.pulse_time[side] = now;
        }
    } else {
        a.pulse_time[side] = -1;
    }
}

// Reads one device and derives everything the query functions report. Values and pulses are zeroed
// first, so a missing or failing device shows no movement and no presses. After the read, the
// order matters: scaling, dead zone, pulses and push detection, then the curve. False means no new
// data were processed.
bool joy_device_poll(joy_device* dev)
{
    if (!dev) return false;
    for (joy_axis& a : dev->axes) a.value = 0.0f, a.pulse[0] = a.pulse[1] = false;
    for (joy_button& b : dev->buttons) b.press.pressed = 0;
    for (joy_hat& h : dev->hats)
        for (joy_press& p : h.dir) p.pressed = 0;
    if (!dev->device) return false;
    bool polled = (dev->caps.flags & DIDC_POLLEDDEVICE) != 0;
    if (!dev->attached) {
        if (polled) di_device_poll(dev->device);
        // A detached device is asked again on every poll, so plugging it back in is noticed
        // without a new enumeration. The answer goes into a local copy, leaving the counts in
        // dev->caps that the offsets were built from.
        di_dev_caps caps{};
        caps.size = 44;
        if (di_device_get_capabilities(dev->device, &caps) == DI_OK) dev->attached = (caps.flags & DIDC_ATTACHED) != 0;
    }
    if (!dev->ready || !dev->attached) return false;

    di_result r = polled ? di_device_poll(dev->device) : DI_OK;
    // Saved before the buffer is cleared, so that a failed read can put the last good state back.
    dev->previous = dev->state;
    if (r >= 0) {
        std::fill(dev->state.begin(), dev->state.end(), 0);
        r = di_device_get_state(dev->device, static_cast<uint32_t>(dev->state.size()), dev->state.data());
    }
    if (r < 0) dev->state = dev->previous;
    if (r == DIERR_UNPLUGGED) {
        // Tolerates a short run of failures. The first unplugged result sets the counter to 10 and
        // the next ten count it down, so the device is marked detached on the eleventh.
        if (dev->lost_counter == 0) {
            dev->lost_counter = 10;
        } else if (--dev->lost_counter == 0) {
            dev->attached = false;
        }
        return false;
    }
    // After a lost acquisition, this poll goes on with the restored old state, so held buttons
    // stay held; fresh data arrive with the next poll.
    if (r == DIERR_INPUTLOST || r == DIERR_NOTACQUIRED) {
        input_wait_while_inactive();
        di_device_acquire(dev->device);
    } else {
        dev->lost_counter = 0;
    }

    int32_t now = now_ms();
    for (joy_axis& a : dev->axes) a.value = (static_cast<float>(read_i32(dev->state, a.offset_in_state)) + a.offset) * a.scale;
    // Dead zones belong to functions, not axes, so an axis without a function gets none.
    for (int f = 0; f < JOY_FN_COUNT; ++f) {
        int ax = dev->axis_function[f];
        if (ax < 0 || ax >= static_cast<int>(dev->axes.size())) continue;
        joy_axis& a = dev->axes[static_cast<size_t>(ax)];
        if (a.trackball) continue;
        // The setting is in hundredths of a percent, so 2500 gives d = 0.25. What remains is
        // stretched to start at 0 and still reach 1: 0.625 becomes (0.625 - 0.25) / 0.75 = 0.5. A
        // dead zone of 1 is handled apart, as it would divide by zero.
        float d = static_cast<float>(dev->deadzone[f]) * 0.0001f;
        if (d >= 1.0f) {
            a.value = 0.0f;
        } else if (a.value > d) {
            a.value = (a.value - d) / (1.0f - d);
        } else if (a.value < -d) {
            a.value = (a.value + d) / (1.0f - d);
        } else {
            a.value = 0.0f;
        }
    }
    for (joy_axis& a : dev->axes) {
        // Pulses and push detection use the value before the curve, so changing the curve does not
        // shift their thresholds.
        float v = a.value;
        axis_side_pulse(a, 0, v, now, dev->axis_repeat);
        axis_side_pulse(a, 1, -v, now, dev->axis_repeat);
        // The release limit lies below the push limit, so a value wavering around one of them does
        // not register repeated pushes. Between 0.1 and 0.2 a normal axis keeps whichever state it
        // had. Note that pushed_went stays true until release, unlike went_down of a button.
        float release = a.trackball ? 0.02f : a.slider ? 0.4f : 0.1f;
        float push = a.trackball ? 0.05f : a.slider ? 0.5f : 0.2f;
        if (a.pushed) {
            if (std::fabs(v) < release) {
                a.pushed = false;
                a.pushed_went = false;
            }
        } else if (std::fabs(v) > push) {
            a.pushed = true;
            a.pushed_went = true;
            a.push_time = now;
        }
        if (!a.trackball) {
            // Two straight lines that meet at half deflection, where the output equals c. With c =
            // 0.25, 0.4 becomes 0.2, 0.5 becomes 0.25, 0.75 becomes 0.625 and 1 stays 1. With c =
            // 0.5 the value is unchanged.
            float c = a.curve;
            if (std::fabs(v) < 0.5f)
                a.value = v * 2.0f * c;
            else if (v > 0.0f)
                a.value = ((1.0f - c) * v + c) * 2.0f - 1.0f;
            else
                a.value = ((1.0f - c) * v - c) * 2.0f + 1.0f;
        }
    }
    for (joy_hat& h : dev->hats) {
        // The angle is in hundredths of a degree, clockwise from up. A centred hat reports -1,
        // which as an unsigned number lies above every range and leaves dir at -1. Each direction
        // covers 90 degrees, and an exact diagonal goes to its clockwise neighbour: 4500 is Right,
        // not Up.
        uint32_t angle = static_cast<uint32_t>(read_i32(dev->state, h.offset_in_state));
        int dir = -1;
        if (angle < 4500 || (angle >= 31500 && angle < 36000))
            dir = JOY_HAT_UP;
        else if (angle < 13500)
            dir = JOY_HAT_RIGHT;
        else if (angle < 22500)
            dir = JOY_HAT_DOWN;
        else if (angle < 31500)
            dir = JOY_HAT_LEFT;
        for (int d = 0; d < 4; ++d) press_update(h.dir[d], d == dir, now);
    }
    // DirectInput sets the high bit of a button's byte while it is down.
    for (joy_button& b : dev->buttons)
        press_update(b.press, b.offset_in_state < dev->state.size() && (dev->state[b.offset_in_state] & 0x80), now);
    return true;
}

// Searches buttons before hats and returns the first match, so an action held by two inputs is
// answered by the lower one. If there is none, the -1 becomes nullptr in joy_input_press.
static int input_of_action(joy_device* dev, int action)
{
    int n = joy_input_count(dev);
    for (int i = 0; i < n; ++i)
        if (*joy_input_action(dev, i) == action) return i;
    return -1;
}

static joy_press* press_of_action(int controller, int action)
{
    joy_device* dev = joy_get_device(controller);
    // Without this test, a negative action would match any input whose stored action is the same
    // negative number.
    if (!dev || action < 0) return nullptr;
    return joy_input_press(dev, input_of_action(dev, action));
}

// True for as long as the input is held. joy_action_pressed follows the repeat pulses instead, and
// joy_action_went_down is true only for the poll in which the press began.
bool joy_action_down(int controller, int action)
{
    joy_press* p = press_of_action(controller, action);
    return p && p->down_time != -1;
}

bool joy_action_pressed(int controller, int action)
{
    joy_press* p = press_of_action(controller, action);
    return p && p->pressed;
}

bool joy_action_went_down(int controller, int action)
{
    joy_press* p = press_of_action(controller, action);
    return p && p->went_down;
}

// Changes the repeat delay of the input bound to the action; the binding itself stays as it is.
void joy_set_input_action(int controller, int action, int ms)
{
    if (joy_press* p = press_of_action(controller, action)) p->repeat_delay = ms;
}

int joy_action_repeat(int controller, int action)
{
    joy_press* p = press_of_action(controller, action);
    return p ? p->repeat_delay : 0;
}

// Measured against the current clock, not the last poll, so it grows between polls too.
int joy_action_held_ms(int controller, int action)
{
    joy_press* p = press_of_action(controller, action);
    return p && p->down_time != -1 ? now_ms() - p->down_time : 0;
}

// The stick side standing in for a pad direction: (axis slot, side) or none.
static const joy_axis* pad_stick(joy_device* dev, int pad, int* side)
{
    // Slot 0 is the horizontal stick axis and slot 1 the vertical one. Positive values point right
    // and down, which is why Down reads side 0 and Up side 1. Accept and Back have no stick
    // equivalent.
    int slot = -1;
    switch (pad) {
    case JOY_PAD_UP: slot = 1, *side = 1; break;
    case JOY_PAD_RIGHT: slot = 0, *side = 0; break;
    case JOY_PAD_DOWN: slot = 1, *side = 0; break;
    case JOY_PAD_LEFT: slot = 0, *side = 1; break;
    default: return nullptr;
    }
    int ax = dev->stick_axis[slot];
    if (ax < 0 || ax >= static_cast<int>(dev->axes.size())) return nullptr;
    return &dev->axes[static_cast<size_t>(ax)];
}

// Follows the repeat pulses, not the held state, so it turns true at intervals while a direction
// is held. The assigned input is tried first, then the stick.
bool joy_button_down(int controller, int pad)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || pad < 0 || pad >= JOY_PAD_COUNT) return false;
    joy_press* p = joy_input_press(dev, dev->pad_input[pad]);
    if (p && p->pressed) return true;
    int side = 0;
    const joy_axis* a = pad_stick(dev, pad, &side);
    return a && a->pulse[side];
}

// A button or hat counts only on the poll in which it goes down, but a stick answers with its
// pulse, so this repeats every axis_repeat while the stick is held over.
bool joy_button_went_down(int controller, int pad)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || pad < 0 || pad >= JOY_PAD_COUNT) return false;
    joy_press* p = joy_input_press(dev, dev->pad_input[pad]);
    if (p && p->went_down) return true;
    int side = 0;
    const joy_axis* a = pad_stick(dev, pad, &side);
    return a && a->pulse[side];
}

int joy_button_held_ms(int controller, int pad)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || pad < 0 || pad >= JOY_PAD_COUNT) return 0;
    joy_press* p = joy_input_press(dev, dev->pad_input[pad]);
    if (p && p->down_time != -1) return now_ms() - p->down_time;
    int side = 0;
    const joy_axis* a = pad_stick(dev, pad, &side);
    if (a && a->pushed) return now_ms() - a->push_time;
    return 0;
}

void joy_set_pad_repeat(int controller, int pad, int ms)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || pad < 0 || pad >= JOY_PAD_COUNT) return;
    if (joy_press* p = joy_input_press(dev, dev->pad_input[pad])) p->repeat_delay = ms;
}

static joy_axis* function_axis(int controller, int function)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || function < 0 || function >= JOY_FN_COUNT) return nullptr;
    int ax = dev->axis_function[function];
    if (ax < 0 || ax >= static_cast<int>(dev->axes.size())) return nullptr;
    return &dev->axes[static_cast<size_t>(ax)];
}

float joy_axis_value_of(int controller, int function)
{
    joy_axis* a = function_axis(controller, function);
    return a ? a->value : 0.0f;
}

// A negative controller number answers true without looking for a device.
bool joy_axis_is_trackball(int controller, int function)
{
    if (controller < 0) return true;
    joy_axis* a = function_axis(controller, function);
    return a && a->trackball;
}

float joy_get_sensitivity(int controller, int function)
{
    joy_device* dev = joy_get_device(controller);
    return dev && function >= 0 && function < JOY_FN_COUNT ? dev->sensitivity[function] : 0.0f;
}

// Values that are not finite are ignored, keeping the old setting. Like the inverted flag,
// sensitivity is only stored: joy_device_poll does not apply either, so joy_axis_value_of returns
// values without them.
void joy_set_sensitivity(int controller, int function, float value)
{
    joy_device* dev = joy_get_device(controller);
    if (dev && function >= 0 && function < JOY_FN_COUNT && std::isfinite(value)) dev->sensitivity[function] = value;
}

float joy_axis_value(int controller, int axis)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || axis < 0 || axis >= static_cast<int>(dev->axes.size())) return 0.0f;
    return dev->axes[static_cast<size_t>(axis)].value;
}

// In percent, from the stored hundredths: 2500 gives 25. It is 0 when the function has no axis,
// even if a dead zone is stored for it.
float joy_get_deadzone(int controller, int function)
{
    joy_device* dev = joy_get_device(controller);
    if (!function_axis(controller, function)) return 0.0f;
    return static_cast<float>(dev->deadzone[function]) * 0.01f;
}

void joy_set_deadzone(int controller, int function, float value)
{
    joy_device* dev = joy_get_device(controller);
    // Not-a-number would pass the clamp below unchanged, and converting it to an integer is
    // undefined.
    if (!dev || function < 0 || function >= JOY_FN_COUNT || !std::isfinite(value)) return;
    value = value < 0.0f ? 0.0f : value > 100.0f ? 100.0f : value;
    // 12.5 percent is stored as 1250. DirectInput's own dead zone runs from 0 to 10000 as well, so
    // the number is passed on unchanged. A function without an axis still keeps the setting.
    dev->deadzone[function] = static_cast<int32_t>(value * 100.0f);
    if (joy_axis* a = function_axis(controller, function))
        di_device_set_property(dev->device, DIPROP_DEADZONE, DIPH_BYID, a->type, static_cast<uint32_t>(dev->deadzone[function]));
}

// The flag belongs to the axis and the dead zone to the function. Clearing the flag does not bring
// the earlier dead zone back.
void joy_set_trackball(int controller, int function, bool flag)
{
    joy_device* dev = joy_get_device(controller);
    joy_axis* a = function_axis(controller, function);
    if (!a) return;
    a->trackball = flag;
    if (flag) dev->deadzone[function] = 0;
}

bool joy_get_inverted(int controller, int function)
{
    joy_device* dev = joy_get_device(controller);
    return dev && function >= 0 && function < JOY_FN_COUNT && dev->inverted[function];
}

void joy_set_inverted(int controller, int function, bool flag)
{
    joy_device* dev = joy_get_device(controller);
    if (dev && function >= 0 && function < JOY_FN_COUNT) dev->inverted[function] = flag ? 1 : 0;
}

// went_down lasts for a single poll, so a caller waiting for a button has to ask after each one.
int joy_first_pressed_button(int controller)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev) return -1;
    for (size_t i = 0; i < dev->buttons.size(); ++i)
        if (dev->buttons[i].press.went_down) return static_cast<int>(i);
    return -1;
}

int joy_first_pressed_hat(int controller, int* direction)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev) return -1;
    for (size_t h = 0; h < dev->hats.size(); ++h)
        for (int d = 0; d < 4; ++d)
            if (dev->hats[h].dir[d].went_down) {
                if (direction) *direction = d;
                return static_cast<int>(h);
            }
    return -1;
}

// Reports an axis for as long as it stays pushed, since pushed_went is cleared only on release or
// by joy_reset_inputs.
int joy_first_moved_axis(int controller)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev) return -1;
    for (size_t i = 0; i < dev->axes.size(); ++i)
        if (dev->axes[i].pushed_went) return static_cast<int>(i);
    return -1;
}

const char* joy_button_name(int controller, int button)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || button < 0 || button >= static_cast<int>(dev->buttons.size())) return "";
    return dev->buttons[static_cast<size_t>(button)].name;
}

const char* joy_hat_name(int controller, int hat)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || hat < 0 || hat >= static_cast<int>(dev->hats.size())) return "";
    return dev->hats[static_cast<size_t>(hat)].name;
}

const char* joy_hat_direction_name(int controller, int hat, int direction)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || hat < 0 || hat >= static_cast<int>(dev->hats.size()) || direction < 0 || direction > 3) return "";
    return dev->hats[static_cast<size_t>(hat)].dir_name[direction];
}

const char* joy_axis_name(int controller, int axis)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || axis < 0 || axis >= static_cast<int>(dev->axes.size())) return "";
    return dev->axes[static_cast<size_t>(axis)].name;
}

int joy_button_of_action(int controller, int action)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || action < 0) return -1;
    int input = input_of_action(dev, action);
    return input >= 0 && input < static_cast<int>(dev->buttons.size()) ? input : -1;
}

int joy_hat_of_action(int controller, int action, int* direction)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || action < 0) return -1;
    int nb = static_cast<int>(dev->buttons.size());
    int input = input_of_action(dev, action);
    // Also catches the -1 of an unbound action, since nb is never below 0.
    if (input < nb) return -1;
    if (direction) *direction = (input - nb) % 4;
    return (input - nb) / 4;
}

// The input that had the action takes this input's previous action.
static void bind_input(joy_device* dev, int input, int action)
{
    int32_t* slot = joy_input_action(dev, input);
    if (!slot) return;
    // Looked up before the slot is overwritten, as the search could otherwise stop at this very
    // input. If input 2 has action 7 and input 5 has action 9, binding 9 to input 2 leaves input 5
    // with 7.
    int other = input_of_action(dev, action);
    if (other >= 0 && other != input) *joy_input_action(dev, other) = *slot;
    *slot = action;
}

void joy_bind_button(int controller, int button, int action)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || button < 0 || button >= static_cast<int>(dev->buttons.size())) return;
    bind_input(dev, button, action);
}

void joy_bind_hat(int controller, int hat, int direction, int action)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev || hat < 0 || hat >= static_cast<int>(dev->hats.size()) || direction < 0 || direction > 3) return;
    bind_input(dev, static_cast<int>(dev->buttons.size()) + 4 * hat + direction, action);
}

// Two actions share each function, because one axis serves both opposite directions.
int joy_axis_function_of_action(int action)
{
    switch (action) {
    case 9:
    case 10: return JOY_FN_MOVE_V;
    case 11:
    case 12: return JOY_FN_MOVE_H;
    case 15:
    case 16: return JOY_FN_LOOK_V;
    case 17:
    case 18: return JOY_FN_LOOK_H;
    default: return -1;
    }
}

int joy_axis_of_action(int controller, int action)
{
    joy_device* dev = joy_get_device(controller);
    int f = joy_axis_function_of_action(action);
    if (!dev || f < 0) return -1;
    return dev->axis_function[f];
}

// Takes the axis away from whichever function had it, then assigns it, so that one axis drives one
// function and gets one dead zone per poll. Nothing is swapped, unlike bind_input: moving axis 2
// from LOOK_H to MOVE_H leaves LOOK_H at -1.
void joy_bind_axis(int controller, int axis, int action)
{
    joy_device* dev = joy_get_device(controller);
    int f = joy_axis_function_of_action(action);
    if (!dev || f < 0 || axis < 0 || axis >= static_cast<int>(dev->axes.size())) return;
    for (int32_t& fn : dev->axis_function)
        if (fn == axis) fn = -1;
    dev->axis_function[f] = axis;
}

void joy_unbind_axis(int controller, int action)
{
    joy_device* dev = joy_get_device(controller);
    int f = joy_axis_function_of_action(action);
    if (dev && f >= 0) dev->axis_function[f] = -1;
}

bool joy_config_load(int controller, const char* name)
{
    joy_device* dev = joy_get_device(controller);
    return dev && joy_config_read(dev, name);
}

void joy_config_save(int controller, const char* name)
{
    if (joy_device* dev = joy_get_device(controller)) joy_config_write(dev, name);
}
