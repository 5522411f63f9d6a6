// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

// Start-up steps of the one-time initialisation.
#include "world/fog.h"
#include "world/light.h"

void fog_init() {}
void light_init() {}
void light_list_clear() {}

#include "world/light.h"
void light_set_ambient(float, float, float, uint8_t) {}
// No level lights yet: mesh draws find none and a black ambient.
int32_t Light_extra_count = 0;
void light_list_apply() {}
void light_get_ambient(float* r, float* g, float* b) { *r = *g = *b = 0.0f; }

// The portal renderer as it is with portals off: every regular room is visible, in level
// order, and there is no sky room or mirror.
#include "gameplay/level.h"
#include "world/level_file.h"
#include "world/portal.h"
#include "world/room.h"
#include "world/solid.h"
g_room* Portal_sky_room;
vector3 Portal_sky_eye_offset;
int32_t portal_get_visible_rooms(g_room** rooms) {
    int32_t count = 0;
    const g_solid* solid = Level_state.static_solid;
    if (solid == nullptr) return 0;
    for (g_room* room = solid->regular_rooms; room != nullptr && count < PORTAL_VISIBLE_ROOMS_MAX;
         room = room->next_regular) {
        room->frame_stamp = Render_frame_number;
        rooms[count++] = room;
    }
    return count;
}
bool mirror_pick(g_room**, int32_t) { return false; }
