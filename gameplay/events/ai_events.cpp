// The events that direct the AI of linked entities.
#include "gameplay/events/ai_events.h"

#include "entities/ai.h"
#include "entities/entity.h"
#include "entities/movemode.h"
#include "gameplay/events/event_local.h"
#include "objects/object_pool.h"

event_base* ai_event_new(int32_t type)
{
    switch (type) {
    case EVENT_ALARM: return event_make<alarm_event>();
    default: return nullptr;
    }
}

void alarm_event::turn_on()
{
    for (int32_t k = 0; k < link_count; ++k) {
        if (links[k].kind != EVENT_LINK_OBJECT) continue;
        entity* e = entity_from_handle(links[k].target);
        if (e == nullptr) continue;
        obj_unhide(&e->head);
        timestamp_set(e->ai.submode_timer, 0);
        ai_set_mode(e, AI_GOTO_PLAYER);
        ai_set_submode(e, 8, 0);
        entity_set_speed_mode(e, SPEED_NORMAL);
    }
}
