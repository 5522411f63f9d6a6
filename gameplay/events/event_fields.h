// What the event family files share to take a level record's arguments (in the creator's order,
// a missing one as 0 or "") and to walk the entities their object links name.
#pragma once

#include <cstdint>

#include "gameplay/event.h"
#include "player_weapons/gun.h"
#include "world/level_scripting.h"

struct entity;

inline int32_t event_arg_int(const level_event_record* r, int32_t i) { return i < r->arg_count ? r->args[i].i : 0; }
inline float event_arg_float(const level_event_record* r, int32_t i) { return i < r->arg_count ? r->args[i].f : 0.0f; }
inline const char* event_arg_text(const level_event_record* r, int32_t i)
{
    return i < r->arg_count && r->args[i].s != nullptr ? r->args[i].s : "";
}

// The entity the event's link k names; null for other kinds, stale links and other objects.
entity* event_link_entity(const event_base* e, int32_t k);

// Every entity the event's object links name, in link order.
template <typename F>
void event_each_entity(const event_base* e, F&& f)
{
    for (int32_t k = 0; k < e->link_count; ++k)
        if (entity* linked = event_link_entity(e, k)) f(linked);
}

// Both fire buttons of the gun let go (none: nothing).
inline void event_release_triggers(gun* g)
{
    if (g == nullptr) return;
    g->gun_fire_released(0);
    g->gun_fire_released(1);
}
