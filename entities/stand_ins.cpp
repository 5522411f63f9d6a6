// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "entities/entity.h"
#include "entities/movemode.h"
#include "entities/bot.h"
#include "entities/persona.h"


#include "entities/entity.h"


#include "entities/entity_eye.h"

// What the physics, the contact tests and the object frame ask of an entity.
#include "core/matrix.h"


bool entity_sync_allows_spheres(const entity*) { return true; }


// What the movement physics asks of the entity Parts not built yet.
#include "entities/movemode.h"
#include "objects/entity_move.h"

// Creation, destruction, level start and landing: the AI, sound, gore and player sides.
// What the object drawing passes call of entity rendering and prop points.

// The voice, posture, reaction, prop, flee and bot Parts that damage and targeting call.
#include "entities/ai.h"
#include "entities/ai_seams.h"

// Riding, and what a use asks of the AI.
