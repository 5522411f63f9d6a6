// Player events: Attach_Player seats the main player on the mounted gun or vehicle its record
// names, and takes the player off it again.
#pragma once

#include <cstdint>

#include "gameplay/event.h"

struct level_event_record;

constexpr int32_t EVENT_ATTACH_PLAYER = 94;

struct attach_player_event : event_base {
    void turn_on() override;
    void turn_off() override;
    float pitch_min = 0.0f, yaw_min = 0.0f, pitch_max = 0.0f, yaw_max = 0.0f;  // radians
    float pitch_rate = 0.0f, yaw_rate = 0.0f;
    int32_t mount = 0;
    int32_t vehicle_uid = 0;
};

// The class of a player event type (null for other types or when the memory is full).
event_base* player_event_new(int32_t type);
// Fills a player event's fields from the level record's arguments.
void player_event_fill(event_base* e, const level_event_record* record);
