// The input platform on SDL: scan codes from pushed events, foreground acquisition, the mouse
// state, controller objects and the generic data format, and rumble effects.
#include "platform/dinput/dinput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Drives the input layer without any hardware: key, mouse and focus events are built by hand and
// pushed through SDL, pads are SDL virtual joysticks, and time is a plain variable. The fixture
// makes a fresh root for each test and tears down pads, clock and root after it. A device must get
// its data format and cooperative level before it is acquired, and only then do reads return
// state. Rumble calls land in a global list, so tests look at its last entry to learn what the
// motors are doing.
uint32_t Now_ms = 1000;
uint32_t now() { return Now_ms; }

// Calls in the order they came, as low and high motor strength. The last entry is what the pad is
// doing now. The list outlives a test, so SetUp clears it.
std::vector<std::pair<Uint16, Uint16>> Rumbles;
int SDLCALL on_rumble(void*, Uint16 lo, Uint16 hi)
{
    Rumbles.push_back({lo, hi});
    return 0;
}

// The flush throws the queued event away at once, so the platform has to take it while
// SDL_PushEvent is running, as an SDL event watch or filter does. It also keeps one test's events
// from reaching the next.
void push(SDL_Event e)
{
    SDL_PushEvent(&e);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Only the type and the scan code are filled in. The key symbol stays zero, so a lookup by symbol
// would find nothing.
SDL_Event key(SDL_Scancode sc, bool down)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    return e;
}

SDL_Event window(SDL_WindowEventID id)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = static_cast<Uint8>(id);
    return e;
}

class DinputTest : public ::testing::Test {
protected:
    di_root* root = nullptr;
    // The clock is reset on the layer but Now_ms itself is not, so tests may rely only on time
    // differences, not on its absolute value.
    void SetUp() override
    {
        ASSERT_EQ(DirectInput8Create(DI_VERSION_8, &root), DI_OK);
        dinput_set_time_source(now);
        Rumbles.clear();
    }
    // Detaching a pad moves the next one to index 0, so the loop keeps asking for index 0 until no
    // virtual pad is left there. The default clock is put back before the root goes.
    void TearDown() override
    {
        while (SDL_NumJoysticks() > 0 && SDL_JoystickIsVirtual(0)) SDL_JoystickDetachVirtual(0);
        dinput_set_time_source(nullptr);
        di_root_release(root);
    }
    // Returns a keyboard that is already acquired. The caller releases it, before TearDown
    // releases the root.
    di_device* keyboard()
    {
        di_device* dev = nullptr;
        EXPECT_EQ(di_create_device(root, GUID_SysKeyboard, &dev), DI_OK);
        EXPECT_EQ(di_device_set_data_format(dev, &c_dfDIKeyboard), DI_OK);
        EXPECT_EQ(di_device_set_cooperative_level(dev, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY), DI_OK);
        EXPECT_EQ(di_device_acquire(dev), DI_OK);
        return dev;
    }
    // Returns the SDL device index, or a negative number when SDL refuses, which callers check
    // with ASSERT_GE. The rumble callback is set on request only, because its presence is what
    // gives the pad force feedback.
    int attach(int axes, int buttons, int hats, bool rumble)
    {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = static_cast<Uint16>(axes);
        d.nbuttons = static_cast<Uint16>(buttons);
        d.nhats = static_cast<Uint16>(hats);
        d.name = "Platform Pad";
        if (rumble) d.Rumble = on_rumble;
        return SDL_JoystickAttachVirtualEx(&d);
    }
    // The callback has no captures, so the found entry travels out through the context pointer.
    // With no pad attached inst stays zeroed and the name check fails.
    di_device* open_first_pad()
    {
        di_device_instance inst{};
        di_enum_devices(root, DI8DEVCLASS_GAMECTRL, [](const di_device_instance* i, void* ctx) {
            *static_cast<di_device_instance*>(ctx) = *i;
            // Stopping here keeps the first pad; going on would let a later one overwrite it.
            return DIENUM_STOP;
        }, &inst, DIEDFL_ALLDEVICES);
        EXPECT_STREQ(inst.instance_name, "Platform Pad");
        di_device* dev = nullptr;
        EXPECT_EQ(di_create_device(root, inst.instance, &dev), DI_OK);
        return dev;
    }
};

TEST_F(DinputTest, KeysReachTheStateByScanCode)
{
    di_device* dev = keyboard();
    struct row {
        SDL_Scancode sc;
        int dik;
    };
    // The second number is the index into the state array. Keys of the extended block sit 128
    // above their plain twin: Return is 28 and the keypad Enter is 28 + 128 = 156.
    const row rows[] = {{SDL_SCANCODE_ESCAPE, 1},   {SDL_SCANCODE_1, 2},        {SDL_SCANCODE_0, 11},
                        {SDL_SCANCODE_Q, 16},       {SDL_SCANCODE_RETURN, 28},  {SDL_SCANCODE_A, 30},
                        {SDL_SCANCODE_GRAVE, 41},   {SDL_SCANCODE_M, 50},       {SDL_SCANCODE_F1, 59},
                        {SDL_SCANCODE_F10, 68},     {SDL_SCANCODE_KP_0, 82},    {SDL_SCANCODE_F12, 88},
                        {SDL_SCANCODE_KP_ENTER, 156}, {SDL_SCANCODE_RALT, 184}, {SDL_SCANCODE_PAUSE, 197},
                        {SDL_SCANCODE_UP, 200},     {SDL_SCANCODE_DELETE, 211}, {SDL_SCANCODE_APPLICATION, 221}};
    uint8_t state[256];
    for (const row& r : rows) {
        push(key(r.sc, true));
        ASSERT_EQ(di_device_get_state(dev, sizeof state, state), DI_OK);
        EXPECT_EQ(state[r.dik], 0x80) << r.dik;
        push(key(r.sc, false));
        di_device_get_state(dev, sizeof state, state);
        EXPECT_EQ(state[r.dik], 0) << r.dik;
    }
    // Every key pressed above has been released again, so the whole array must be zero, and a
    // single set byte would show where this unmapped key ended up.
    push(key(SDL_SCANCODE_MUTE, true));
    di_device_get_state(dev, sizeof state, state);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(state[i], 0) << "keys without a code are dropped: " << i;
    // The size has to match the keyboard format exactly; one byte short of 256 is refused.
    EXPECT_EQ(di_device_get_state(dev, 255, state), DIERR_INVALIDPARAM);
    di_device_release(dev);
}

// A slow frame must not swallow a quick tap or click: a press let go before the next read
// reads as down once, then as up; one that came while the device was lost does not count.
TEST_F(DinputTest, APressLetGoBeforeTheReadIsSeenOnce)
{
    di_device* keys = keyboard();
    di_device* mouse = nullptr;
    ASSERT_EQ(di_create_device(root, GUID_SysMouse, &mouse), DI_OK);
    ASSERT_EQ(di_device_set_data_format(mouse, &c_dfDIMouse2), DI_OK);
    ASSERT_EQ(di_device_set_cooperative_level(mouse, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    ASSERT_EQ(di_device_acquire(mouse), DI_OK);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    // Down and up both arrive before anything is read, so the held state alone would already say
    // up. The press has to be remembered apart from it.
    push(key(SDL_SCANCODE_G, true));
    push(key(SDL_SCANCODE_G, false));
    push(click);
    click.type = SDL_MOUSEBUTTONUP;
    push(click);
    uint8_t state[256];
    di_mouse_state2 st{};
    // Read 0 reports the remembered press and uses it up, so read 1 must show the true state,
    // which is up. Index 34 is the scan code of G.
    for (int read = 0; read < 2; ++read) {
        ASSERT_EQ(di_device_get_state(keys, sizeof state, state), DI_OK);
        ASSERT_EQ(di_device_get_state(mouse, sizeof st, &st), DI_OK);
        EXPECT_EQ(state[34], read == 0 ? 0x80 : 0) << "read " << read;
        EXPECT_EQ(st.buttons[0], read == 0 ? 0x80 : 0) << "read " << read;
    }
    // No release is pushed for this press. The focus loss has to drop both the held key and the
    // remembered press, or the read after the new acquisition would show 0x80.
    push(key(SDL_SCANCODE_G, true));
    push(window(SDL_WINDOWEVENT_FOCUS_LOST));
    push(window(SDL_WINDOWEVENT_FOCUS_GAINED));
    ASSERT_EQ(di_device_acquire(keys), DI_OK);
    ASSERT_EQ(di_device_get_state(keys, sizeof state, state), DI_OK);
    EXPECT_EQ(state[34], 0) << "a press before the focus loss is gone with it";
    di_device_release(mouse);
    di_device_release(keys);
}

TEST_F(DinputTest, ForegroundDevicesLoseAcquisitionWithFocus)
{
    di_device* dev = keyboard();
    // W stays down on purpose: its release is never delivered, as when the user lets go in another
    // window.
    push(key(SDL_SCANCODE_W, true));
    push(window(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_FALSE(dinput_window_focused());
    uint8_t state[256];
    EXPECT_EQ(di_device_get_state(dev, sizeof state, state), DIERR_INPUTLOST);
    // Any failure code will do while the window is unfocused. Regaining focus does not acquire by
    // itself, so the device is acquired again below before it is read.
    EXPECT_LT(di_device_acquire(dev), 0);
    push(window(SDL_WINDOWEVENT_FOCUS_GAINED));
    EXPECT_EQ(di_device_acquire(dev), DI_OK);
    ASSERT_EQ(di_device_get_state(dev, sizeof state, state), DI_OK);
    EXPECT_EQ(state[17], 0) << "keys held at the focus loss are released";
    di_device_release(dev);
}

TEST_F(DinputTest, MouseAccumulatesWhileAcquired)
{
    di_device* dev = nullptr;
    ASSERT_EQ(di_create_device(root, GUID_SysMouse, &dev), DI_OK);
    ASSERT_EQ(di_device_set_data_format(dev, &c_dfDIMouse2), DI_OK);
    ASSERT_EQ(di_device_set_cooperative_level(dev, DISCL_EXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.xrel = 7;
    push(m);  // before acquisition: not counted
    ASSERT_EQ(di_device_acquire(dev), DI_OK);
    // Only xrel was set on the first event, and it carries over here. The two pushes that follow
    // give 7 + 7 = 14 and -3 - 3 = -6; had the early event counted, x would be 21.
    m.motion.yrel = -3;
    push(m);
    push(m);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = 2;
    // A flipped wheel reports the opposite sign, so 2 notches become 2 * -120 = -240.
    w.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    push(w);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_X2;
    push(b);
    di_mouse_state2 st{};
    ASSERT_EQ(di_device_get_state(dev, sizeof st, &st), DI_OK);
    EXPECT_EQ(st.x, 14);
    EXPECT_EQ(st.y, -6);
    EXPECT_EQ(st.z, -240);
    EXPECT_EQ(st.buttons[4], 0x80);
    // Nothing was pushed since the last read, so the axes fall back to zero while the button,
    // which was never released, stays down.
    di_device_get_state(dev, sizeof st, &st);
    EXPECT_EQ(st.x, 0) << "each read takes the movement since the last";
    EXPECT_EQ(st.buttons[4], 0x80) << "buttons are states";
    // Huge movement saturates instead of wrapping.
    m.motion.xrel = INT32_MAX;
    // The floor is expected at -INT32_MAX rather than INT32_MIN, so both ends of the range are
    // symmetric. Two of these in a row would pass it.
    m.motion.yrel = -INT32_MAX;
    push(m);
    push(m);
    // Half of INT32_MAX fits in the event, but times 120 it does not fit in 32 bits, so the
    // product has to be clamped as well as the sum.
    w.wheel.y = INT32_MAX / 2;
    w.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    push(w);
    ASSERT_EQ(di_device_get_state(dev, sizeof st, &st), DI_OK);
    EXPECT_EQ(st.x, INT32_MAX);
    EXPECT_EQ(st.y, -INT32_MAX);
    EXPECT_EQ(st.z, INT32_MAX);
    di_dev_caps caps{};
    di_device_get_capabilities(dev, &caps);
    EXPECT_EQ(caps.axes, 3u);
    EXPECT_EQ(caps.buttons, 5u);
    uint32_t g = 0;
    EXPECT_EQ(di_device_get_property(dev, DIPROP_GRANULARITY, DIPH_BYOFFSET, DIMOFS_Z, &g), DI_OK);
    EXPECT_EQ(g, 120u);
    di_device_release(dev);
}

// Collects enumerated objects. It is passed through the void pointer because a lambda with
// captures cannot become a plain callback.
struct object_list {
    std::vector<di_object_instance> objects;
};

TEST_F(DinputTest, ControllerObjectsAndTheGenericFormat)
{
    ASSERT_GE(attach(7, 3, 2, false), 0);
    di_device* dev = open_first_pad();
    ASSERT_NE(dev, nullptr);
    object_list list;
    di_device_enum_objects(dev, [](const di_object_instance* o, void* ctx) {
        static_cast<object_list*>(ctx)->objects.push_back(*o);
        return DIENUM_CONTINUE;
    }, &list);
    // 7 axes, 2 hats and 3 buttons make 12, listed in that order: axes at 0 to 6, hats at 7 and 8,
    // buttons at 9 to 11. The indices used further down depend on this order.
    ASSERT_EQ(list.objects.size(), 12u);
    EXPECT_STREQ(list.objects[0].name, "X Axis");
    EXPECT_EQ(list.objects[0].usage, HID_USAGE_X);
    EXPECT_EQ(list.objects[5].usage, HID_USAGE_RZ);
    EXPECT_STREQ(list.objects[6].name, "Slider");
    EXPECT_EQ(list.objects[6].usage, HID_USAGE_SLIDER);
    EXPECT_STREQ(list.objects[7].name, "Hat Switch");
    EXPECT_EQ(list.objects[7].type & DIDFT_POV, DIDFT_POV);
    EXPECT_STREQ(list.objects[11].name, "Button 2");
    EXPECT_EQ(list.objects[0].size, DI_OBJECT_INSTANCE_SIZE);
    EXPECT_EQ(list.objects[0].flags & DIDOI_FFACTUATOR, 0u) << "no rumble, no actuators";

    // Objects laid out at offsets of our choosing: axis 3 at 0, hat 1 at 4, button 2 at 8.
    const di_object_format objs[3] = {{nullptr, 0, list.objects[3].type, 0},
                                      {nullptr, 4, list.objects[8].type, 0},
                                      {nullptr, 8, list.objects[11].type, 0}};
    // The data is said to be 8 bytes long while the button sits at offset 8, one past the end. The
    // same layout with 12 bytes is accepted below.
    const di_data_format bad = {24, 16, DIDF_ABSAXIS, 8, 3, objs};
    EXPECT_EQ(di_device_set_data_format(dev, &bad), DIERR_INVALIDPARAM) << "an object past the data";
    const di_data_format format = {24, 16, DIDF_ABSAXIS, 12, 3, objs};
    ASSERT_EQ(di_device_set_data_format(dev, &format), DI_OK);
    ASSERT_EQ(di_device_set_cooperative_level(dev, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DI_OK);
    ASSERT_EQ(di_device_acquire(dev), DI_OK);
    // SDL finds a joystick by instance id only while it is open, so this relies on the device
    // having opened the pad.
    SDL_Joystick* joy = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(0));
    SDL_JoystickSetVirtualAxis(joy, 3, -32768);
    SDL_JoystickSetVirtualHat(joy, 1, SDL_HAT_LEFT);
    SDL_JoystickSetVirtualButton(joy, 2, 1);
    // SDL holds values set on a virtual joystick back until its joysticks are updated, so the read
    // needs the poll first.
    ASSERT_EQ(di_device_poll(dev), DI_OK);
    uint8_t data[12];
    ASSERT_EQ(di_device_get_state(dev, sizeof data, data), DI_OK);
    int32_t axis;
    uint32_t pov;
    // The buffer is plain bytes with no promised alignment, hence memcpy and not a cast.
    std::memcpy(&axis, data, 4);
    std::memcpy(&pov, data + 4, 4);
    // The lowest SDL value, -32768, maps to 0: the axis range starts at zero instead of being
    // signed. The hat below is in hundredths of a degree, so left is 270 * 100 = 27000.
    EXPECT_EQ(axis, 0);
    EXPECT_EQ(pov, 27000u);
    EXPECT_EQ(data[8], 0x80);
    SDL_JoystickSetVirtualHat(joy, 1, SDL_HAT_CENTERED);
    push(window(SDL_WINDOWEVENT_FOCUS_LOST));
    di_device_poll(dev);
    ASSERT_EQ(di_device_get_state(dev, sizeof data, data), DI_OK) << "background devices keep reading";
    std::memcpy(&pov, data + 4, 4);
    EXPECT_EQ(pov, DI_POV_CENTRED);
    push(window(SDL_WINDOWEVENT_FOCUS_GAINED));

    SDL_JoystickDetachVirtual(0);
    EXPECT_EQ(di_device_get_state(dev, sizeof data, data), DIERR_UNPLUGGED);
    di_dev_caps caps{};
    di_device_get_capabilities(dev, &caps);
    EXPECT_EQ(caps.flags & DIDC_ATTACHED, 0u);
    // The device object is kept and not created again. It has to find the pad by itself once one
    // of the same shape is attached.
    ASSERT_GE(attach(7, 3, 2, false), 0);
    di_device_get_capabilities(dev, &caps);
    EXPECT_EQ(caps.flags & DIDC_ATTACHED, DIDC_ATTACHED) << "the same pad comes back";
    di_device_release(dev);
}

TEST_F(DinputTest, SquareEffectsBecomeRumbleOnTheirMotor)
{
    ASSERT_GE(attach(6, 4, 0, true), 0);
    di_device* dev = open_first_pad();
    object_list list;
    di_device_enum_objects(dev, [](const di_object_instance* o, void* ctx) {
        static_cast<object_list*>(ctx)->objects.push_back(*o);
        return DIENUM_CONTINUE;
    }, &list);
    // Only the first two axes stand for motors: object 0 drives the low one and object 1 the high
    // one. The other axes carry no actuator flag, and effects on them are refused.
    EXPECT_EQ(list.objects[0].flags, DIDOI_FFACTUATOR);
    EXPECT_EQ(list.objects[1].flags, DIDOI_FFACTUATOR);
    EXPECT_EQ(list.objects[2].flags, 0u);
    di_dev_caps caps{};
    di_device_get_capabilities(dev, &caps);
    EXPECT_EQ(caps.flags & DIDC_FORCEFEEDBACK, DIDC_FORCEFEEDBACK);

    // Builds a one-axis square effect. Duration is in microseconds and magnitude runs to 10000.
    // The arrays and structs it points to are locals, gone when the lambda returns, although the
    // effects are started later.
    auto make = [&](uint32_t axis_type, uint32_t duration_us, uint32_t magnitude, di_effect_object** out) {
        uint32_t axes[1] = {axis_type};
        int32_t dir[1] = {0};
        di_envelope env = {20, 10000, 100, 0, 10000};
        di_periodic per = {magnitude, 0, 18000, 100000};
        di_effect e = {56, DIEFF_CARTESIAN | DIEFF_OBJECTIDS, duration_us, 0, 10000, DIEB_NOTRIGGER, DI_INFINITE, 1,
                       axes, dir, &env, sizeof per, &per, 0};
        return di_device_create_effect(dev, GUID_Square, &e, out);
    };
    di_effect_object* none = nullptr;
    EXPECT_EQ(make(list.objects[2].type, 1000, 5000, &none), DIERR_INVALIDPARAM) << "not an actuator";
    di_effect_object* high = nullptr;
    di_effect_object* low = nullptr;
    ASSERT_EQ(make(list.objects[1].type, 200000, 5000, &high), DI_OK);
    ASSERT_EQ(make(list.objects[0].type, DI_INFINITE, 10000, &low), DI_OK);
    EXPECT_TRUE(Rumbles.empty()) << "created effects do not play until started";
    di_effect_start(high, 1, 0);
    // 5000 of 10000 is half strength: 65535 / 2, cut down to 32767. Only the high motor runs so
    // far.
    EXPECT_EQ(Rumbles.back(), (std::pair<Uint16, Uint16>{0, 32767}));
    di_effect_start(low, 1, 0);
    // One SDL call sets both motors, so starting the low effect must send the high motor's
    // strength along or it would fall silent.
    EXPECT_EQ(Rumbles.back(), (std::pair<Uint16, Uint16>{65535, 32767}));
    uint32_t status = 0;
    // The effect lasts 200000 us, which is 200 ms. At 199 it still plays, and at 200 it is over,
    // so the end point itself no longer counts.
    Now_ms += 199;
    di_effect_get_status(high, &status);
    EXPECT_EQ(status, DIEGES_PLAYING);
    Now_ms += 1;
    di_effect_get_status(high, &status);
    EXPECT_EQ(status, 0u);
    // Only the clock variable and the status call came in between, so asking for the status is
    // what notices the end and silences that motor. The endless effect keeps its own.
    EXPECT_EQ(Rumbles.back(), (std::pair<Uint16, Uint16>{65535, 0}));
    di_effect_get_status(low, &status);
    EXPECT_EQ(status, DIEGES_PLAYING) << "endless";
    di_effect_release(high);
    // The low effect is still playing here, so releasing it has to stop the motor.
    di_effect_release(low);
    EXPECT_EQ(Rumbles.back(), (std::pair<Uint16, Uint16>{0, 0}));
    di_device_release(dev);
}

}  // namespace
