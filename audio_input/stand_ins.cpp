// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "audio_input/force_feedback.h"
#include "audio_input/joystick.h"
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "audio_input/movie.h"
#include "audio_input/sound.h"
#include "audio_input/sound_driver.h"


// Start-up steps of the one-time initialisation.
#include "audio_input/bindings.h"

