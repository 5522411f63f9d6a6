// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include <cstdio>
#include <strings.h>

#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"


// Start-up steps of the one-time initialisation.
#include "gameplay/ambient.h"
#include "gameplay/event.h"
#include "gameplay/foley.h"
#include "gameplay/level.h"
#include "gameplay/objective.h"
#include "gameplay/trigger.h"
#include "core/game_state.h"



// What the players and cameras ask of the level scripting and cut-scenes.
#include "core/matrix.h"
#include "gameplay/event.h"
// What clutter and the object drawing passes ask of the game flow.
#include "effects/effect.h"
#include "gameplay/cutscene.h"
#include "gameplay/trigger.h"

// The in-game frame's calls into the pause, the level scripting and the ambient sounds.



// Conversations and ambient sounds that links name, until their modules land: none exists.
#include "gameplay/ambient.h"
#include "gameplay/conversation.h"
void conversation_clear_all() {}
void conversation_process_all() {}
conversation* conversation_find(int32_t) { return nullptr; }
void conversation_start(conversation*) {}
void conversation_stop(conversation*) {}
bool conversation_is_running(const conversation*) { return false; }
