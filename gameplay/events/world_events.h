// Object, mover and world events: the classes of the family that has its behaviour so far.
// Not for other modules; the level start reaches them through event.h.
#pragma once

#include <cstdint>

#include "gameplay/event.h"

struct level_event_record;

// A hole cut at the level start; the signals do nothing.
struct carvex_pregame_event : event_base {
    void turn_on() override {}
    void turn_off() override {}
    float radius = 0.0f;
};

// The weather of a rainy level: made with the event, started by its on and stopped by its off.
struct rain_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

// The class of a type of this family, null for the others; its fields from the level record.
event_base* world_event_new(int32_t type);
void world_event_fill(event_base* e, const level_event_record* r);
