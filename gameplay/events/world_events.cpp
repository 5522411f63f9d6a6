// Object, mover and world events, and the level start's pre-cut holes.
#include "gameplay/events/world_events.h"

#include "effects/weather.h"

#include "effects/carvex_fx.h"
#include "gameplay/events/event_local.h"
#include "world/level_scripting.h"

event_base* world_event_new(int32_t type) {
    switch (type) {
    case EVENT_CARVEX_PREGAME: return event_make<carvex_pregame_event>();
    case EVENT_RAIN: return event_make<rain_event>();
    default: return nullptr;
    }
}

void rain_event::turn_on() { weather_is_active(); }
void rain_event::turn_off() { weather_stop(); }

void world_event_fill(event_base* e, const level_event_record* r) {
    if (e->type == EVENT_RAIN) weather_start_follow(&e->position);
    if (e->type == EVENT_CARVEX_PREGAME)
        static_cast<carvex_pregame_event*>(e)->radius = r->arg_count > 0 ? r->args[0].f : 0.0f;
}

void event_start_pregame_carves() {
    const vector3 normal = {1, 0, 0};
    bool any = false;
    for (int32_t i = 0; i < Events.count; ++i) {
        event_base* e = Events.table[i];
        if (e->type != EVENT_CARVEX_PREGAME) continue;
        carvex_fx_start(static_cast<carvex_pregame_event*>(e)->radius, -1, nullptr, &e->position, &normal, 0,
                        CARVEX_NO_DEBRIS);
        any = true;
    }
    if (any) carvex_fx_drain();
}
