// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include <cstdio>
#include <strings.h>

#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"

bool Cutscene_stand_in_playing;
bool cutscene_is_playing() { return Cutscene_stand_in_playing; }
void cutscene_end() { Cutscene_stand_in_playing = false; }
void cutscene_level_reset() { cutscene_end(); }
void cutscene_run_frame(int) {}

// Start-up steps of the one-time initialisation.
#include "gameplay/ambient.h"
#include "gameplay/event.h"
#include "gameplay/foley.h"
#include "gameplay/level.h"
#include "gameplay/objective.h"
#include "gameplay/trigger.h"
#include "core/game_state.h"

void cutscene_init() {}


// What the players and cameras ask of the level scripting and cut-scenes.
#include "core/matrix.h"
#include "gameplay/event.h"
void cutscene_get_camera_pos(vector3* out) { *out = {0, 0, 0}; }
void cutscene_get_camera_orient(matrix3* out) { matrix_identity(out); }
// What clutter and the object drawing passes ask of the game flow.
#include "effects/effect.h"
#include "gameplay/cutscene.h"
#include "gameplay/trigger.h"
bool cutscene_targets_object(const game_object*) { return false; }

// The in-game frame's calls into the pause, the level scripting and the ambient sounds.
bool cutscene_camera_active() { return false; }



// Conversations and ambient sounds that links name, until their modules land: none exists.
#include "gameplay/ambient.h"
#include "gameplay/conversation.h"
void conversation_clear_all() {}
void conversation_process_all() {}
conversation* conversation_find(int32_t) { return nullptr; }
void conversation_start(conversation*) {}
void conversation_stop(conversation*) {}
bool conversation_is_running(const conversation*) { return false; }
void cutscene_start(int32_t) {}
void cutscene_set_control(bool, int32_t, int32_t) {}
bool cutscene_control_enabled() { return false; }
