// Game controllers on SDL's joystick API (raw axes, hats and buttons in SDL's order), their
// stable instance identities, unplug and replug, and square-wave effects on rumble motors.
#include "platform/dinput/dinput_local.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Finds controllers through SDL, opens one by its instance identity and describes its controls as
// a list of objects. Enumeration reports that list, a data format is checked against it, and state
// reads use it to place SDL values in the caller's buffer, so the device must be opened first and
// given a format second. An unplug noticed by a state read or caps query closes the SDL handle but
// keeps the list, format and effects, and a caps query can attach the device again. Starting,
// stopping, polling or releasing an effect recomputes the output of both motors from the device's
// effect list.
struct di_effect_object {
    di_device* dev;
    int motor;           // 0 low-frequency (X actuator), 1 high-frequency (Y actuator)
    uint32_t magnitude;  // 0..10000
    uint32_t duration_us;
    uint32_t start_ms;
    bool playing;
};

// 32-bit FNV-1a, relying on unsigned wraparound. The bytes are read as unsigned char because a
// sign-extended byte above 127 would give another hash, and so another identity for the same path.
static uint32_t fnv1a(const char* text)
{
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) h = (h ^ *p) * 16777619u;
    return h;
}

// SDL's model GUID with its last four bytes made from the device path, or, where there is no
// path (virtual devices), from the position among devices of the same model: stable across runs
// and stored in player profiles.
static di_guid instance_guid_for_index(int device_index)
{
    di_guid g{};
    SDL_JoystickGUID model = SDL_JoystickGetDeviceGUID(device_index);
    std::memcpy(g.bytes, model.data, 16);
    uint32_t tail;
    const char* path = SDL_JoystickPathForIndex(device_index);
    if (path && *path) {
        tail = fnv1a(path);
    } else {
        tail = 0;
        // Counts the devices of the same model ahead of this one. The second of two identical pads
        // without a path gets 1, stored as 0x80000001 once the top bit is set.
        for (int i = 0; i < device_index; ++i) {
            SDL_JoystickGUID other = SDL_JoystickGetDeviceGUID(i);
            if (std::memcmp(other.data, model.data, 16) == 0) ++tail;
        }
        tail |= 0x80000000u;
    }
    std::memcpy(g.bytes + 12, &tail, 4);
    return g;
}

static void axis_name(uint16_t usage, int index, char* out, size_t size)
{
    static const char* const names[] = {"X Axis", "Y Axis", "Z Axis", "X Rotation", "Y Rotation", "Z Rotation", "Slider"};
    // The table follows the consecutive usages from X to Slider, so the range check also guards
    // the index. Other usages, such as the 0 from usage_of_abs, are named by position: "Axis 7".
    if (usage >= HID_USAGE_X && usage <= HID_USAGE_SLIDER)
        std::snprintf(out, size, "%s", names[usage - HID_USAGE_X]);
    else
        std::snprintf(out, size, "Axis %d", index);
}

// The kernel fills its capability bitmaps as arrays of unsigned long, so the word size decides
// where a code lies. With 64-bit longs, code 288 is bit 32 of word 4.
constexpr size_t LONG_BITS = 8 * sizeof(unsigned long);
static bool test_bit(const unsigned long* bits, int code) { return (bits[code / LONG_BITS] >> (code % LONG_BITS)) & 1; }

static uint16_t usage_of_abs(int code)
{
    // ABS_X to ABS_RZ run from 0 to 5 in the same order as the HID usages, so ABS_RX, which is 3,
    // becomes X + 3, the X rotation.
    if (code >= ABS_X && code <= ABS_RZ) return static_cast<uint16_t>(HID_USAGE_X + code);
    if (code >= ABS_THROTTLE && code <= ABS_BRAKE) return HID_USAGE_SLIDER;
    return 0;
}

// Usages of an evdev controller, in the order SDL's Linux driver numbers its objects: absolute
// axes by code without the hat axes; buttons from BTN_JOYSTICK up, then the codes below it.
// False (usages by position instead) when the device is not evdev or the counts disagree.
static bool evdev_usages(SDL_Joystick* joy, int axes, int buttons, std::vector<uint16_t>& axis_usage,
                         std::vector<uint16_t>& button_usage)
{
    const char* path = SDL_JoystickPath(joy);
    // The 16 compared characters are the whole prefix, so any event number matches.
    if (!path || std::strncmp(path, "/dev/input/event", 16) != 0) return false;
    // A descriptor of its own, apart from SDL's, used just for the two capability queries and
    // closed before their result is examined.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned long abs_bits[(ABS_CNT + LONG_BITS - 1) / LONG_BITS] = {};
    unsigned long key_bits[(KEY_CNT + LONG_BITS - 1) / LONG_BITS] = {};
    bool ok = ioctl(fd, EVIOCGBIT(EV_ABS, sizeof abs_bits), abs_bits) >= 0 &&
              ioctl(fd, EVIOCGBIT(EV_KEY, sizeof key_bits), key_bits) >= 0;
    close(fd);
    if (!ok) return false;
    for (int code = 0; code < ABS_CNT; ++code) {
        // SDL reports these codes as hats. Counting them as axes would shift the index of the axes
        // after them and make the totals disagree.
        if (code >= ABS_HAT0X && code <= ABS_HAT3Y) continue;
        if (test_bit(abs_bits, code)) axis_usage.push_back(usage_of_abs(code));
    }
    auto button = [&](int code) {
        if (!test_bit(key_bits, code)) return;
        // The number is the button's position plus one. A d-pad button replaces its number with a
        // direction but still takes a position, so the button after one in tenth place is numbered
        // 11.
        uint16_t u = static_cast<uint16_t>(button_usage.size() + 1);
        if (code == BTN_DPAD_UP) u = HID_USAGE_DPAD_UP;
        if (code == BTN_DPAD_DOWN) u = HID_USAGE_DPAD_DOWN;
        if (code == BTN_DPAD_RIGHT) u = HID_USAGE_DPAD_RIGHT;
        if (code == BTN_DPAD_LEFT) u = HID_USAGE_DPAD_LEFT;
        button_usage.push_back(u);
    };
    for (int code = BTN_JOYSTICK; code < KEY_MAX; ++code) button(code);
    for (int code = 0; code < BTN_JOYSTICK; ++code) button(code);
    // Matching totals are the check that this order agrees with SDL's. On a mismatch the vectors
    // stay filled, and build_objects clears them before it falls back to positions.
    return static_cast<int>(axis_usage.size()) == axes && static_cast<int>(button_usage.size()) == buttons;
}

// Lists axes first, then hats, then buttons, with instance numbers starting at 0 in each group. It
// reads the counts and the rumble flag, so dinput_joystick_open sets those beforehand. All dead
// zones return to 0.
static void build_objects(di_device* dev)
{
    dev->objects.clear();
    std::vector<uint16_t> axis_usage, button_usage;
    if (!evdev_usages(dev->joy, dev->axes, dev->buttons, axis_usage, button_usage)) {
        axis_usage.clear();
        button_usage.clear();
        // By position, the first six axes become X to Z rotation and the rest become sliders.
        for (int i = 0; i < dev->axes; ++i) axis_usage.push_back(static_cast<uint16_t>(i < 6 ? HID_USAGE_X + i : HID_USAGE_SLIDER));
        for (int i = 0; i < dev->buttons; ++i) button_usage.push_back(static_cast<uint16_t>(i + 1));
    }
    for (int i = 0; i < dev->axes; ++i) {
        uint16_t usage = axis_usage[static_cast<size_t>(i)];
        di_joy_object o{DIDFT_ABSAXIS | didft_make_instance(static_cast<uint32_t>(i)), 0, usage, i};
        // On rumble pads the X and Y axes stand for the two motors.
        if (dev->rumble && (usage == HID_USAGE_X || usage == HID_USAGE_Y)) {
            o.type |= DIDFT_FFACTUATOR;
            o.flags = DIDOI_FFACTUATOR;
        }
        dev->objects.push_back(o);
    }
    for (int i = 0; i < dev->hats; ++i)
        dev->objects.push_back({DIDFT_POV | didft_make_instance(static_cast<uint32_t>(i)), 0, 0, i});
    for (int i = 0; i < dev->buttons; ++i)
        dev->objects.push_back({DIDFT_PSHBUTTON | didft_make_instance(static_cast<uint32_t>(i)), 0, button_usage[static_cast<size_t>(i)], i});
    dev->axis_deadzone.assign(static_cast<size_t>(dev->axes), 0);
}

// SDL counts opens per joystick, so a successful call here needs one matching SDL_JoystickClose.
// On failure the device record is left untouched.
static bool open_index(di_device* dev, int index)
{
    SDL_Joystick* joy = SDL_JoystickOpen(index);
    if (!joy) return false;
    dev->joy = joy;
    dev->joy_id = SDL_JoystickInstanceID(joy);
    dev->attached = true;
    return true;
}

// Recomputes the identity of the connected devices and opens the first that matches, so it must
// use the same function as enumeration. A match that SDL cannot open gives DIERR_GENERIC, while no
// match gives DIERR_DEVICENOTREG.
di_result dinput_joystick_open(di_device* dev, const di_guid& instance)
{
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!di_guid_equal(instance_guid_for_index(i), instance)) continue;
        if (!open_index(dev, i)) return DIERR_GENERIC;
        dev->instance = instance;
        // SDL returns a negative count on error, which becomes 0 here so that the loops and vector
        // sizes built from it stay valid.
        dev->axes = std::max(0, SDL_JoystickNumAxes(dev->joy));
        dev->hats = std::max(0, SDL_JoystickNumHats(dev->joy));
        dev->buttons = std::max(0, SDL_JoystickNumButtons(dev->joy));
        dev->rumble = SDL_JoystickHasRumble(dev->joy);
        build_objects(dev);
        return DI_OK;
    }
    return DIERR_DEVICENOTREG;
}

// After SDL has shut down its joysticks their records are gone; only forget them then.
static bool joysticks_alive() { return SDL_WasInit(SDL_INIT_JOYSTICK) != 0; }

// Can be called again without harm, since the handle is null after the first call. Effects are not
// freed here, dinput_joystick_release_effects does that.
void dinput_joystick_close(di_device* dev)
{
    if (dev->joy && joysticks_alive()) SDL_JoystickClose(dev->joy);
    dev->joy = nullptr;
    dev->attached = false;
}

di_result dinput_joystick_enum_devices(di_enum_devices_callback cb, void* context)
{
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        // The record lives on the stack for one turn of the loop, so a callback that wants to keep
        // it must copy it.
        di_device_instance inst{};
        inst.size = sizeof inst;
        inst.instance = instance_guid_for_index(i);
        SDL_JoystickGUID model = SDL_JoystickGetDeviceGUID(i);
        // The product identity is the whole model GUID, so two pads of one model share it and
        // differ in the instance identity.
        std::memcpy(inst.product.bytes, model.data, 16);
        inst.dev_type = 0x14;
        const char* name = SDL_JoystickNameForIndex(i);
        if (!name || !*name) name = "Joystick";
        std::snprintf(inst.instance_name, sizeof inst.instance_name, "%s", name);
        std::snprintf(inst.product_name, sizeof inst.product_name, "%s", name);
        if (cb(&inst, context) == DIENUM_STOP) break;
    }
    return DI_OK;
}

di_result dinput_joystick_enum_objects(di_device* dev, di_enum_objects_callback cb, void* context)
{
    uint32_t offset = 0;
    for (const di_joy_object& o : dev->objects) {
        di_object_instance inst{};
        inst.size = DI_OBJECT_INSTANCE_SIZE;
        inst.type = o.type;
        inst.flags = o.flags;
        inst.offset = offset;
        // Offsets pack the objects in list order, four bytes for an axis or hat and one for a
        // button. Two axes, a hat and two buttons lie at 0, 4, 8, 12 and 13.
        offset += (o.type & DIDFT_BUTTON) ? 1 : 4;
        if (o.type & DIDFT_AXIS) {
            axis_name(o.usage, o.index, inst.name, sizeof inst.name);
            inst.usage_page = HID_USAGE_PAGE_GENERIC;
        } else if (o.type & DIDFT_POV) {
            std::snprintf(inst.name, sizeof inst.name, "Hat Switch");
            inst.usage_page = HID_USAGE_PAGE_GENERIC;
            inst.usage = 0x39;
        } else {
            std::snprintf(inst.name, sizeof inst.name, "Button %d", o.index);
            // A number given by position is at most the button count, so a value in the d-pad
            // range counts as a direction only when it is above that count. Otherwise button
            // numbers on a device with very many buttons could pass for directions.
            bool dpad = o.usage >= HID_USAGE_DPAD_UP && o.usage <= HID_USAGE_DPAD_LEFT && o.usage > static_cast<uint16_t>(dev->buttons);
            inst.usage_page = dpad ? HID_USAGE_PAGE_GENERIC : 9;
        }
        // Hats are stored with usage 0, and copying that would overwrite the value set above.
        if (!(o.type & DIDFT_POV)) inst.usage = o.usage;
        if (cb(&inst, context) == DIENUM_STOP) break;
    }
    return DI_OK;
}

// Matches on kind and instance number and ignores other bits, so an axis is found with or without
// DIDFT_FFACTUATOR in the request. A type without a kind bit matches nothing. The pointer is into
// dev->objects and lasts until the list is rebuilt.
static const di_joy_object* find_object(const di_device* dev, uint32_t type)
{
    uint32_t kind = type & (DIDFT_AXIS | DIDFT_BUTTON | DIDFT_POV);
    uint32_t inst = didft_get_instance(type);
    for (const di_joy_object& o : dev->objects) {
        if ((o.type & kind) && didft_get_instance(o.type) == inst) return &o;
    }
    return nullptr;
}

di_result dinput_joystick_set_format(di_device* dev, const di_data_format* format)
{
    if (format->size != 24 || format->obj_size != 16 || (format->data_size % 4) != 0) return DIERR_INVALIDPARAM;
    if (format->num_objs && !format->objs) return DIERR_INVALIDPARAM;
    // Entries gather in a local list that replaces the device's format once all have passed, so a
    // rejected format leaves the previous one in force.
    std::vector<di_object_format> objs;
    for (uint32_t i = 0; i < format->num_objs; ++i) {
        const di_object_format& f = format->objs[i];
        const di_joy_object* o = find_object(dev, f.type);
        if (!o) return DIERR_INVALIDPARAM;
        uint32_t width = (f.type & DIDFT_BUTTON) ? 1 : 4;
        // The offset is compared first so that the subtraction cannot wrap. With 16 bytes of data,
        // a four-byte axis at offset 14 has 2 bytes left and is refused.
        if (f.offset > format->data_size || format->data_size - f.offset < width) return DIERR_INVALIDPARAM;
        objs.push_back(f);
    }
    dev->format = std::move(objs);
    dev->data_size = format->data_size;
    return DI_OK;
}

// Directions are hundredths of a degree clockwise from up, so right is 9000. A centred hat, or a
// combination not listed, reads as DI_POV_CENTRED.
static uint32_t pov_from_hat(uint8_t hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return DI_POV_CENTRED;
    }
}

// Leaves the instance, objects, format and effects in place, which is what lets try_reattach
// resume the same device record.
static void mark_unplugged(di_device* dev)
{
    if (dev->joy && joysticks_alive()) SDL_JoystickClose(dev->joy);
    dev->joy = nullptr;
    dev->attached = false;
}

di_result dinput_joystick_get_state(di_device* dev, uint32_t size, void* out)
{
    // Unplugging is checked before acquisition, so a missing device answers DIERR_UNPLUGGED
    // whether or not it was acquired. This call does not look for a returned controller,
    // dinput_joystick_caps does.
    if (dev->joy && (!joysticks_alive() || !SDL_JoystickGetAttached(dev->joy))) mark_unplugged(dev);
    if (!dev->attached) return DIERR_UNPLUGGED;
    if (!dev->acquired) return dev->lost ? DIERR_INPUTLOST : DIERR_NOTACQUIRED;
    if (size != dev->data_size) return DIERR_INVALIDPARAM;
    auto* bytes = static_cast<uint8_t*>(out);
    // Bytes that no format entry covers read as zero.
    std::memset(bytes, 0, size);
    for (const di_object_format& f : dev->format) {
        const di_joy_object* o = find_object(dev, f.type);
        if (!o) continue;
        if (o->type & DIDFT_AXIS) {
            int32_t v = static_cast<int32_t>(SDL_JoystickGetAxis(dev->joy, o->index));
            // Scales the dead zone from ten-thousandths to SDL's axis range. A setting of 1000
            // gives 3276, so values from -3275 to 3275 read as centre, and a setting of 0 changes
            // nothing.
            int32_t dz = static_cast<int32_t>(dev->axis_deadzone[static_cast<size_t>(o->index)]) * 32768 / 10000;
            if (v > -dz && v < dz) v = 0;
            // Moves SDL's signed range to 0..65535, with -32768 becoming 0 and the centre 32768.
            int32_t raw = v + 32768;
            std::memcpy(bytes + f.offset, &raw, 4);
        } else if (o->type & DIDFT_POV) {
            uint32_t a = pov_from_hat(SDL_JoystickGetHat(dev->joy, o->index));
            std::memcpy(bytes + f.offset, &a, 4);
        } else {
            bytes[f.offset] = SDL_JoystickGetButton(dev->joy, o->index) ? 0x80 : 0;
        }
    }
    return DI_OK;
}

// A device that went away comes back when a controller with the same instance identity appears.
static void try_reattach(di_device* dev)
{
    if (!joysticks_alive()) return;
    int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!di_guid_equal(instance_guid_for_index(i), dev->instance)) continue;
        // Only the SDL handle, its id and the attached flag are renewed. Objects, format and dead
        // zones stay as they were. If the open fails, the search goes on.
        if (open_index(dev, i)) return;
    }
}

// Besides reporting, this is where a device that was unplugged gets reattached. The counts come
// from the first open, so they are also reported while it is away.
di_result dinput_joystick_caps(di_device* dev, di_dev_caps* caps)
{
    if (dev->joy && (!joysticks_alive() || !SDL_JoystickGetAttached(dev->joy))) mark_unplugged(dev);
    if (!dev->attached) try_reattach(dev);
    caps->size = 44;
    caps->flags = DIDC_POLLEDDEVICE | (dev->attached ? DIDC_ATTACHED : 0) | (dev->rumble ? DIDC_FORCEFEEDBACK : 0);
    caps->dev_type = 0x14;
    caps->axes = static_cast<uint32_t>(dev->axes);
    caps->buttons = static_cast<uint32_t>(dev->buttons);
    caps->povs = static_cast<uint32_t>(dev->hats);
    return DI_OK;
}

static bool effect_is_playing(const di_effect_object* e, uint32_t now)
{
    if (!e->playing) return false;
    if (e->duration_us == DI_INFINITE) return true;
    // Unsigned subtraction gives the right elapsed time even when the millisecond clock wraps:
    // from 0xFFFFFFF0 to 0x10 is 32 ms. An effect of 500000 us plays while less than 500 ms have
    // passed.
    return now - e->start_ms < e->duration_us / 1000;
}

// The strongest playing effect of each motor wins; endless effects are sent for a second at a
// time so that a game that stops sending stops rumbling.
static void send_rumble(di_device* dev)
{
    if (!dev->joy || !dev->rumble || !joysticks_alive()) return;
    uint32_t now = dinput_now_ms();
    // If nothing is playing these stay 0, and the call below stops both motors.
    uint32_t mag[2] = {0, 0};
    uint32_t ms = 0;
    for (const di_effect_object* e : dev->effects) {
        if (!effect_is_playing(e, now)) continue;
        mag[e->motor] = std::max(mag[e->motor], e->magnitude);
        // Cannot go below zero, as effect_is_playing has already found the elapsed time shorter
        // than the duration. After 120 ms of a 500 ms effect, 380 remain.
        uint32_t left = e->duration_us == DI_INFINITE ? 1000 : e->duration_us / 1000 - (now - e->start_ms);
        ms = std::max(ms, left);
    }
    // Scales 0..10000 to SDL's 0..65535, so 5000 becomes 32767. The clamp at creation keeps the
    // product within 32 bits.
    auto motor = [](uint32_t m) { return static_cast<Uint16>(m * 65535u / DI_FFNOMINALMAX); };
    SDL_JoystickRumble(dev->joy, motor(mag[0]), motor(mag[1]), ms);
}

// Accepts square waves on exactly one axis, named by object id. The values needed are copied, so
// nothing in p has to outlive the call. The effect starts out silent and joins dev->effects, which
// also frees it if the device's effects are released together.
di_result di_device_create_effect(di_device* dev, const di_guid& type, const di_effect* p, di_effect_object** out)
{
    if (!dev || !p || !out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (dev->kind != DI_KIND_JOYSTICK || !dev->rumble) return DIERR_UNSUPPORTED;
    if (!di_guid_equal(type, GUID_Square)) return DIERR_UNSUPPORTED;
    if (p->size != 56 || p->axes_count != 1 || !p->axes || !(p->flags & DIEFF_OBJECTIDS)) return DIERR_INVALIDPARAM;
    if (p->type_specific_size != sizeof(di_periodic) || !p->type_specific) return DIERR_INVALIDPARAM;
    // The id must equal the enumerated type in full, actuator bit included, unlike the looser
    // match in find_object.
    const di_joy_object* axis = nullptr;
    for (const di_joy_object& o : dev->objects)
        if (o.type == p->axes[0] && (o.flags & DIDOI_FFACTUATOR)) axis = &o;
    if (!axis) return DIERR_INVALIDPARAM;
    di_periodic periodic;
    std::memcpy(&periodic, p->type_specific, sizeof periodic);
    // Magnitude and gain are both capped at the maximum and then multiplied: 8000 at a gain of
    // 5000 gives 4000.
    uint64_t mag = static_cast<uint64_t>(std::min(periodic.magnitude, DI_FFNOMINALMAX)) * std::min(p->gain, DI_FFNOMINALMAX) / DI_FFNOMINALMAX;
    auto* e = new di_effect_object{dev, axis->usage == HID_USAGE_X ? 0 : 1, static_cast<uint32_t>(mag), p->duration, 0, false};
    dev->effects.push_back(e);
    *out = e;
    return DI_OK;
}

// Starting an effect that is already playing restarts its time. The last two arguments are
// ignored.
di_result di_effect_start(di_effect_object* e, uint32_t, uint32_t)
{
    if (!e) return DIERR_INVALIDPARAM;
    if (!e->dev->attached) return DIERR_UNPLUGGED;
    e->playing = true;
    e->start_ms = dinput_now_ms();
    send_rumble(e->dev);
    return DI_OK;
}

di_result di_effect_stop(di_effect_object* e)
{
    if (!e) return DIERR_INVALIDPARAM;
    e->playing = false;
    send_rumble(e->dev);
    return DI_OK;
}

// Stops the effect but keeps the object, which can be started again and still has to be released.
di_result di_effect_unload(di_effect_object* e) { return di_effect_stop(e); }

di_result di_effect_get_status(di_effect_object* e, uint32_t* status)
{
    if (!e || !status) return DIERR_INVALIDPARAM;
    if (!e->dev->attached) return DIERR_UNPLUGGED;
    *status = effect_is_playing(e, dinput_now_ms()) ? DIEGES_PLAYING : 0;
    // Polling the status also renews the rumble. An endless effect is sent for 1000 ms at a time,
    // so it keeps going as long as one of these calls arrives within each second.
    send_rumble(e->dev);
    return DI_OK;
}

void di_effect_release(di_effect_object* e)
{
    if (!e) return;
    di_device* dev = e->dev;
    // The effect leaves the list before it is freed and the motors are recomputed, so send_rumble
    // never meets a deleted entry.
    dev->effects.erase(std::remove(dev->effects.begin(), dev->effects.end(), e), dev->effects.end());
    delete e;
    send_rumble(dev);
}

// Frees every effect of the device, so handles the caller still holds are invalid afterwards. Call
// it while the joystick is open, because with a null handle send_rumble returns before it can stop
// the motors.
void dinput_joystick_release_effects(di_device* dev)
{
    for (di_effect_object* e : dev->effects) delete e;
    dev->effects.clear();
    send_rumble(dev);
}
