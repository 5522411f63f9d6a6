// The first-person gun's sway with the look input.
#include <algorithm>

#include "core/timer.h"
#include "entities/entity.h"
#include "player_weapons/controls.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"

namespace {
constexpr float SWAY_RATE = 0.35f;  // radians per second per axis
}

void player_gun_sway_step(player* p)
{
    if (p == nullptr) return;
    const entity* e = player_get_entity(p);
    const gun* g = e != nullptr ? e->current_gun : nullptr;
    if (g == nullptr || !g->gun_class_has_flag(GUN_CLASS_SWAYS)) p->fp_sway_target[0] = p->fp_sway_target[1] = 0.0f;
    const float most = SWAY_RATE * Frametime;
    for (int axis = 0; axis < 2; ++axis)
        p->fp_sway[axis] += std::clamp(p->fp_sway_target[axis] - p->fp_sway[axis], -most, most);
}
