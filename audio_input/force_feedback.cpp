// Force feedback on the controllers: square-wave effects on the two actuator axes (motors).
#include "audio_input/force_feedback.h"

#include "audio_input/joystick.h"

#include <cstddef>

// Rumble is played as square-wave effects, one slot per motor in joy_device::effect. Both rumble
// functions stop the two motors before starting new effects, so a new request replaces the old
// one. A slot is null when its motor has no effect object, and ffb_purge_finished empties the
// slots whose effect has ended.
constexpr int FFB_FULL = 255;

// Returns a started effect that the caller must release, or null on failure. Magnitude is clamped
// to 0-255 and multiplied by 39: 255 gives 9945, just under DirectInput's maximum of 10000.
di_effect_object* ffb_create_effect(di_device* device, uint32_t axis_id, uint32_t duration_us, int magnitude)
{
    if (!device) return nullptr;
    if (magnitude < 0) magnitude = 0;
    if (magnitude > 255) magnitude = 255;
    uint32_t axes[1] = {axis_id};
    int32_t direction[1] = {0};
    di_envelope envelope = {20, 10000, 100, 0, 10000};
    di_periodic periodic = {static_cast<uint32_t>(magnitude) * 39, 0, 18000, 100000};
    di_effect effect = {56, DIEFF_CARTESIAN | DIEFF_OBJECTIDS, duration_us, 0, 10000, DIEB_NOTRIGGER, DI_INFINITE, 1,
                        axes, direction, &envelope, sizeof periodic, &periodic, 0};
    di_effect_object* e = nullptr;
    if (di_device_create_effect(device, GUID_Square, &effect, &e) != DI_OK) return nullptr;
    if (di_effect_start(e, 1, 0) != DI_OK) {
        // The object already exists at this point and would leak without this release.
        di_effect_release(e);
        return nullptr;
    }
    return e;
}

// Setting the slot to null keeps a later stop from releasing the object twice.
static void stop_motor(joy_device* dev, int motor)
{
    if (!dev->effect[motor]) return;
    di_effect_unload(dev->effect[motor]);
    di_effect_release(dev->effect[motor]);
    dev->effect[motor] = nullptr;
}

// Overwrites the slot, so stop_motor must have run first. A motor without a valid axis is left
// silent.
static void start_motor(joy_device* dev, int motor, uint32_t duration_us, int magnitude)
{
    int axis = dev->ffb_axis[motor];
    if (axis < 0 || axis >= static_cast<int>(dev->axes.size())) return;
    dev->effect[motor] = ffb_create_effect(dev->device, dev->axes[static_cast<size_t>(axis)].type, duration_us, magnitude);
}

void ffb_rumble(int controller, int motor1_ms, int motor2_ms, int motor2_magnitude)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev) return;
    stop_motor(dev, 0);
    stop_motor(dev, 1);
    // Milliseconds become microseconds: 250 gives 250000. Motor 1 has no strength of its own and
    // runs at full.
    if (motor1_ms > 0) start_motor(dev, 0, static_cast<uint32_t>(motor1_ms) * 1000u, FFB_FULL);
    if (motor2_ms > 0) start_motor(dev, 1, static_cast<uint32_t>(motor2_ms) * 1000u, motor2_magnitude);
}

void ffb_rumble_endless(int controller, bool motor1_on, int motor2_magnitude)
{
    joy_device* dev = joy_get_device(controller);
    if (!dev) return;
    stop_motor(dev, 0);
    stop_motor(dev, 1);
    if (motor1_on) start_motor(dev, 0, DI_INFINITE, FFB_FULL);
    if (motor2_magnitude != 0) start_motor(dev, 1, DI_INFINITE, motor2_magnitude);
}

// A failed status query counts as finished, so that effect is released too.
bool ffb_purge_finished()
{
    for (int c = 0; c < joy_count(); ++c) {
        joy_device* dev = joy_get_device(c);
        for (int m = 0; m < 2; ++m) {
            if (!dev->effect[m]) continue;
            uint32_t status = 0;
            if (di_effect_get_status(dev->effect[m], &status) != DI_OK || !(status & DIEGES_PLAYING)) stop_motor(dev, m);
        }
    }
    return true;
}

void ffb_stop_all(bool flag)
{
    if (!flag) return;
    for (int c = 0; c < joy_count(); ++c) {
        joy_device* dev = joy_get_device(c);
        stop_motor(dev, 0);
        stop_motor(dev, 1);
    }
}

void ffb_stop_all_effects() { ffb_stop_all(true); }
void ffb_stop_all_noop() { ffb_stop_all(false); }
