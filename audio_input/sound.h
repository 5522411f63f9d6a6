// Floor audio_input/ (on core/): sound, music, movies and input; asks above via Music_game_calls and movie hooks.
// The sound system as the spine sees it: the per-frame sound step, start-up and shutdown,
// and the game sound API. The declarations live with their topics.
#pragma once

#include "audio_input/game_sound.h"
#include "audio_input/sound_core.h"
