// The events that change the state of the objects and characters they link to: kill, heal, arm,
// hurt or protect them, show hidden ones out of the player's sight, fade them, set them on fire
// or stun them, switch their effects and behaviour flags, and keep a population of characters
// alive from a template (the respawner). Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "gameplay/event.h"
#include "objects/object.h"

struct entity;
struct level_event_record;

// The class of an entity state type; null for other types or when the memory is full.
event_base* entity_state_event_new(int32_t type);
// Fills an entity state event's fields from the level record's arguments.
void entity_state_event_fill(event_base* e, const level_event_record* record);

struct slay_object_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    int32_t death_action = -1;
};

struct heal_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    int32_t amount = 0;
};

struct armor_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    int32_t amount = 0;
};

struct continuous_damage_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    int32_t per_second = 0;
    int32_t damage_type = 0;
    uint8_t make_flee = 0;
    uint8_t piercing = 0;
};

struct make_invulnerable_event : event_base {
    void turn_on() override;
    void turn_off() override;
    void process() override;
    float seconds = 0.0f;
    timestamp expiry;
};

struct unhide_event : event_base {
    void turn_on() override { show_pending = 1; }
    void turn_off() override { hide_pending = 1; }
    void process() override;
    timestamp retry;
    uint8_t show_pending = 0;
    uint8_t hide_pending = 0;
    uint8_t forced = 0;
    int32_t population_cap = -1;
};

constexpr int32_t RESPAWN_ALIVE_MAX = 8;

struct entity_respawn_event : event_base {
    void turn_on() override { active = 1; }
    void turn_off() override { active = 0; }
    void process() override;
    object_handle template_entity = OBJ_HANDLE_NONE;
    int32_t creation_flags = 0;
    int32_t class_index = -1;
    uint8_t active = 0;
    int32_t spawned = 0;
    timestamp spawn_timer;
    int32_t max_alive = 0;
    int32_t max_spawns = -1;
    int32_t done_uid = -1;
    int32_t population_cap = -1;
    float mean_delay = 0.0f;
    float delay_spread = 0.0f;
    uint8_t random_skin = 0;
    int32_t alive_count = 0;
    object_handle alive[RESPAWN_ALIVE_MAX] = {};
};
// Before the level's links are bound: an entity a link of the respawner names by uid becomes its
// template (hidden, the link dropped; the last such link wins).
void entity_respawn_bind_template(entity_respawn_event* r);

struct set_alpha_event : event_base {
    void turn_on() override;
    void turn_off() override { running = 0; }
    void process() override;
    int32_t start_alpha = 0;
    int32_t end_alpha = 0;
    int32_t current = 0;
    float duration = 0.0f;
    float elapsed = 0.0f;
    uint8_t running = 0;
};

struct unhide_when_dead_event : event_base {
    void process() override;
    object_handle watched = OBJ_HANDLE_NONE;  // uids until the level's binding
    object_handle shown = OBJ_HANDLE_NONE;
    uint8_t fired = 0;
};

// The types that set or clear one flag bit of each linked entity (on sets or clears, off undoes).
struct entity_flag_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct enable_rigged_explosives_event : event_base {
    void turn_on() override;
    void turn_off() override {}
};

struct ignite_entity_event : event_base {
    void turn_on() override;
    void turn_off() override {}
};

struct entity_effects_off_event : event_base {
    void turn_on() override;
    void turn_off() override;
};

struct entity_shock_event : event_base {
    void turn_on() override;
    void turn_off() override;
};
