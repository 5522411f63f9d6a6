// Controller configuration files (config/<name>.cfg) read for a controller the game has
// enumerated (an SDL virtual pad), then its bindings written back as the game saves them.
#include "tests/fuzz/fuzz_target.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>

#include "audio_input/controller_config.h"
#include "audio_input/joystick.h"
#include "audio_input/keyboard.h"
#include "tools/kit/controller_cfg_writer.h"

namespace {

// Set once by setup() and shared by all inputs, so bindings read from one input stay on it until
// they are reset.
joy_device* Pad;

void setup()
{
    // Called for its side effect: the game folder exists and is the program folder before any
    // configuration is read.
    fuzz_game_folder();
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    SDL_VirtualJoystickDesc d{};
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    d.naxes = 6;
    d.nbuttons = 12;
    d.nhats = 1;
    d.name = "Fuzz Pad";
    if (SDL_JoystickAttachVirtualEx(&d) < 0 || !joy_directinput_create())
        std::abort();
    // The virtual pad must be attached before this, or the enumeration has no such device to find.
    joy_enumerate();
    Pad = joy_get_device(0);
    if (Pad == nullptr)
        std::abort();
}

void one(const uint8_t* data, size_t size)
{
    std::filesystem::create_directories(fuzz_game_folder() + "config");
    // Mode "wb" cuts the file to nothing first, so a short input keeps no tail of a longer one,
    // and an empty input still leaves an empty file.
    std::FILE* f = std::fopen((fuzz_game_folder() + "config/fuzz.cfg").c_str(), "wb");
    if (f == nullptr)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    // Clears what the previous input bound, so a result depends on this input alone.
    joy_device_default_bindings(Pad);
    // Only an accepted file is written back, under a second name that leaves the input file as it
    // was.
    if (joy_config_read(Pad, "fuzz.cfg"))
        joy_config_write(Pad, "written.cfg");
}

void seeds(fuzz_corpus* out)
{
    // The name matches the virtual pad's. Counted from 0, Button 11 is the last of its 12 buttons.
    kit_controller_cfg cfg{"Fuzz Pad",
                           {{"X Axis", "move horizontal", 1500, false, ""},
                            {"Y Axis", "look vertical", 0, true, ", sensitivity=0.5, inverted"},
                            {"Z Axis", "", 0, false, ""}},
                           {{"Hat Switch", {"jump", "use", "crouch", ""}}},
                           {{"Button 0", "fire primary"}, {"Button 11", "prev grenade"}, {"Button 3", ""}}};
    out->push_back({"written.cfg", fuzz_bytes(kit_controller_cfg_text(cfg))});
}

} // namespace

FUZZ_TARGET(controller_cfg, setup, seeds, one);
