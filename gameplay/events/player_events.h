// Player events: shake the view, give an item, strip or reset the weapons and inventory, black
// the screen out, move the player into another body, seat the player on a mounted gun or in a
// vehicle and take them out again, attach an effect to the player, change karma; two watchers
// fire when the player gets into a vehicle or tries to leave one. The player is the main local
// player; a type that needs the player or the player's entity does nothing without them.
#pragma once

#include <cstdint>

#include "gameplay/event.h"
#include "objects/object.h"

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

struct shake_player_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    float amplitude = 0.0f;  // hundredths
    float seconds = 0.0f;
};

struct give_item_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    int32_t item_type = -1;
};

struct black_out_player_event : event_base {
    void turn_on() override;
    void turn_off() override;
    uint8_t delete_entity = 0;  // flag A
    uint8_t end_game = 0;       // flag B
    float seconds = 0.0f;
};

struct karma_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    int32_t amount = 0;
};

// When_Enter_Vehicle and When_Try_Exit_Vehicle: each consumes its player flag bit and fires.
struct vehicle_watch_event : event_base {
    void process() override;
};

struct attach_effect_to_player_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

// The types with an on (and maybe an off) of their own and no fields: 45, 73, 106, 107, 112.
struct player_order_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

// The class of a player event type (null for other types or when the memory is full).
event_base* player_event_new(int32_t type);
// Fills a player event's fields from the level record's arguments, and makes the attached effect.
void player_event_fill(event_base* e, const level_event_record* record);
// The one effect every Attach_Effect_To_Player event of the level plays (none when none made).
object_handle player_events_attached_effect();
// A new level: no attached effect.
void player_events_level_reset();
