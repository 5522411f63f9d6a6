// The events that give orders to the characters of a level: go somewhere, follow a path, look
// or shoot at something, attack, animate, arm, change mode, team or speed. An order acts on every
// entity an object link names, in link order; other objects and stale links are skipped.
#pragma once

#include <cstdint>

#include "gameplay/event.h"
#include "objects/object.h"

struct animation;
struct entity;
struct level_event_record;

// The class of an AI order type; null for other types or when the memory is full.
event_base* ai_event_new(int32_t type);
// Fills an AI order's fields from the level record's arguments.
void ai_event_fill(event_base* e, const level_event_record* record);

// Alarm: on, each linked entity shows itself and heads for the player. Entities whose alarm it
// is run to its position and facing, and signal it on arrival.
struct alarm_event : event_base {
    void turn_on() override;
};

struct goto_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    uint8_t face_player = 0;       // path flag 0x10
    uint8_t run = 0;               // 0x40
    uint8_t target_at_end = 0;     // 0x20
    uint8_t oblivious = 0;         // 0x8
};

struct goto_player_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    uint8_t walk = 0;
};

struct look_at_event : event_base {
    void turn_on() override;
    void turn_off() override;
    int32_t target_uid = 0;  // 0: this event's position
    float seconds = 0.0f;
};

struct shoot_at_event : event_base {
    void turn_on() override;
    void turn_off() override;
    float seconds = 0.0f;
    object_handle target = OBJ_HANDLE_NONE;  // a uid until the level's binding
    int32_t continuous = 0;
};

struct play_animation_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    char name[64] = {};
    animation* anim = nullptr;
    uint8_t hold = 0;
};

struct follow_waypoints_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    int32_t path_mode = 0;
    char path_name[16] = {};
    uint8_t face_player = 0;  // path flag 0x10
    uint8_t run = 0;          // 0x40
};

struct set_friendliness_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    int32_t team = 0;
};

struct set_ai_mode_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    int32_t mode = 0;
    uint8_t known = 0;  // the level's number is in the table
};

struct attack_event : event_base {
    void turn_on() override;
    void turn_off() override;
    int32_t attacker_uid = 0;
};

struct attack_player_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct holster_weapon_event : event_base {
    void turn_on() override;
    void turn_off() override {}
};

struct never_leave_vehicle_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct drop_weapon_event : event_base {
    void turn_on() override;
    void turn_off() override {}
};

struct when_react_to_player_event : event_base {
    void process() override;
};

struct always_face_target_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct when_search_fails_event : event_base {
    void process() override;
    uint8_t fired = 0;
};

struct vel_mult_event : event_base {
    void turn_on() override;
    void turn_off() override;
    float factor = 1.0f;
};

struct mouth_move_start_event : event_base {
    void turn_on() override;
    void turn_off() override {}
};

struct mouth_move_stop_event : event_base {
    void turn_on() override;
    void turn_off() override {}
};

struct set_weapon_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    int32_t weapon_type = -1;
};

// Go_Undercover: an order that does nothing.
struct ai_inert_event : event_base {
    void turn_on() override {}
    void turn_off() override {}
};
