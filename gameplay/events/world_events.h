// Object, mover and world events: removing, teleporting, detaching and freezing objects, blasts
// with an optional carve, mover pauses, reversals, speed and spline changes, rising and falling
// liquids, hidden brushes and rooms, push regions, nav points, item pickups and gravity.
// Not for other modules; the level start reaches the pregame carves through event.h.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "gameplay/event.h"

struct level_event_record;
struct g_room;

constexpr float EXPLODE_CARVE_MIN = 0.5f;
constexpr float EXPLODE_CARVE_MAX = 4.0f;

struct remove_object_event : event_base {
    void turn_on() override;
    void turn_off() override {}
};

struct teleport_event : event_base {
    void turn_on() override;
    void turn_off() override {}
};

struct explode_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    uint8_t carve = 0;
    char effect_name[64] = {};
    int32_t effect_row = -1;
    float damage = 0.0f;
    float radius = 0.0f;
    float shake_radius = 0.0f;
};

// The lights of a level are baked: the event keeps its place in the script and does nothing.
struct set_light_state_event : event_base {
    void turn_on() override {}
    void turn_off() override {}
};

struct set_gravity_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    float gravity = 0.0f;
};

struct push_region_state_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct item_pickup_state_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct detach_event : event_base {
    void turn_on() override;
    void turn_off() override {}
};

struct turn_off_physics_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct modify_rotating_mover_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    uint8_t increase = 0;
    float percent = 0.0f;
};

struct enable_navpoint_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct mover_pause_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct reverse_mover_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    uint8_t direction_match = 0;
};

// Moves the surface of the liquid in the room at the event over the duration; a duration of 0
// or less moves it all in the first step, and a place without a room or liquid does nothing.
struct liquid_depth_event : event_base {
    void turn_on() override;
    void turn_off() override { running = 0; }
    void process() override;
    float depth_change = 0.0f;
    int32_t duration_ms = 0;
    g_room* room = nullptr;
    timestamp timer;
    int32_t progress_ms = 0;
    uint8_t running = 0;
};

struct unhide_brush_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct destroy_brush_event : event_base {
    void turn_on() override;
    void turn_off() override {}
};

struct change_mover_spline_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    int32_t mover_uid = 0;
    int32_t path_uid = 0;
};

struct hide_room_event : event_base {
    void turn_on() override;
    void turn_off() override;
    g_room* room = nullptr;
};

// A hole cut at the level start; the signals do nothing.
struct carvex_pregame_event : event_base {
    void turn_on() override {}
    void turn_off() override {}
    float radius = 0.0f;
};

// The class of a type of this family, null for the others; its fields from the level record.
event_base* world_event_new(int32_t type);
void world_event_fill(event_base* e, const level_event_record* r);

// The room of the level solid at a point (null without a level or outside every room).
g_room* world_event_room_at(const vector3* position);
