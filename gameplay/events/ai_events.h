// The events that direct the AI of linked entities (the Alarm for now).
#pragma once

#include <cstdint>

#include "gameplay/event.h"

// The class of an AI-directing type; null for other types.
event_base* ai_event_new(int32_t type);

// Alarm: on, each linked entity shows itself and heads for the player. Entities whose alarm it
// is run to its position and facing, and signal it on arrival.
struct alarm_event : event_base {
    void turn_on() override;
};
