// What the objectives control does to the objectives screen: open it, keep it while held.
#include "gameplay/objective.h"

#include "player_weapons/player.h"

void objective_show_screen(player* p)
{
    if (p == nullptr || (p->flags & PF_PLAYER_OBJECTIVES_OPEN)) return;
    p->flags |= PF_PLAYER_OBJECTIVES_OPEN;
    timestamp_set(p->objectives_time, 200);
}

void objective_hold_screen(player* p)
{
    if (p != nullptr) p->flags |= PF_PLAYER_OBJECTIVES_HELD;
}
