// The sound system as the spine sees it: the per-frame sound step, start-up and shutdown,
// and the game sound API. The declarations live with their topics.
#pragma once

#include "audio_input/game_sound.h"
#include "audio_input/sound_core.h"
