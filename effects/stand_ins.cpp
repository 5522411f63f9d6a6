// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.


// Start-up steps of the one-time initialisation.
#include "effects/bolt.h"
#include "graphics/color_cycle.h"
#include "effects/debris.h"
#include "effects/effect.h"
#include "effects/glare.h"



#include "effects/effect.h"
// What the static renderers call of the sprite batch.

// What the portal renderer asks of the effects for each visible room and frame.
#include "effects/bolt.h"
#include "effects/glare.h"

#include "effects/glare.h"

// What the object drawing passes call of effects and glares.


// Effects made from effect files, for the items.
// Trails, flashes and effect playback that the projectiles and mounted guns call.
#include "effects/effect.h"

