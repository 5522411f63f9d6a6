// Level triggers: invisible sphere or oriented-box objects (type 4, "Trigger pool" 192) that fire
// their links when the right object enters, a player uses or shoots them, an explosion happens
// inside, or the level starts. The trigger list holds every live trigger in creation order.
// Main thread only; trigger_init runs once at start-up.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "gameplay/event.h"
#include "objects/object.h"

constexpr int32_t TRIGGER_MAX_LINKS = 16;

enum : uint32_t {
    TRIGGER_USE = 0x1,            // a player's entity fires it only with the use key
    TRIGGER_SHOT = 0x2,           // players' shots fire it
    TRIGGER_ATTACHED = 0x4,       // bound to a host entity, works while it exists
    TRIGGER_LEVEL_START = 0x8,    // fires once when the level starts, never by objects
    TRIGGER_OFF = 0x10,
    TRIGGER_ONE_WAY = 0x20,       // box only: crossing the front face along the forward axis
    TRIGGER_FIRED = 0x40,         // fired this frame
    TRIGGER_VEHICLE = 0x80,       // the activator must sit in a vehicle
    TRIGGER_FLAG_100 = 0x100,     // kept from the level file, not used
    TRIGGER_COMBAT_ONLY = 0x200,  // kind 3: the entity must be in combat
    TRIGGER_USE_KEY_ITEM = 0x400, // firing uses the key item from the inventory
    TRIGGER_GUN_PROPERTY = 0x800, // kind 3: the entity's gun class must have property 13
    TRIGGER_EASY = 0x1000,
    TRIGGER_MEDIUM = 0x2000,
    TRIGGER_HARD = 0x4000,
    TRIGGER_ENGLISH = 0x10000,
    TRIGGER_FRENCH = 0x20000,
    TRIGGER_GERMAN = 0x40000,
};

enum : int32_t {
    TRIGGER_KIND_PLAYER = 0,
    TRIGGER_KIND_ANY = 1,
    TRIGGER_KIND_LISTED = 2,
    TRIGGER_KIND_NON_PLAYER = 3,
    TRIGGER_KIND_VEHICLE = 4,
    TRIGGER_KIND_EXPLOSION = 5,
};

struct trigger_object {
    game_object head;
    trigger_object* next;
    trigger_object* prev;
    int32_t shape;                 // 0 sphere (the head's radius), 1 box (the head's orientation)
    timestamp reset_timer;
    int32_t reset_delay_ms;
    int32_t activation_count;
    int32_t max_activations;       // -1 no limit
    float last_activation_time;
    uint32_t flags;
    int32_t activation_kind;
    vector3 box_size;              // full width (x), height (y), depth (z)
    int32_t link_count;
    event_link links[TRIGGER_MAX_LINKS];
    float switch_rearm_delay;
    float inside_delay;
    timestamp inside_timer;
    object_handle required_clutter;
    int16_t team;
    int32_t key_item;              // item type, -1 none
};
OBJ_KIND_RECORD(trigger_object);

struct level_trigger_record;
struct level_link;

void trigger_init();
trigger_object* trigger_create_from_level(const level_trigger_record* record);
bool trigger_exists_for_settings(uint32_t flags);
void trigger_unlink(trigger_object* trigger);
int32_t trigger_count();
// The first trigger of the list and the one after it, null at the end.
trigger_object* trigger_first();
trigger_object* trigger_next(const trigger_object* trigger);

// The activation rules in order: 0 when they accept, else the number (1..14) of the rule refusing.
int32_t trigger_refusing_rule(trigger_object* trigger, game_object* activator, bool use_key, bool already_tested);
bool trigger_can_activate(trigger_object* trigger, game_object* activator, bool use_key, bool already_tested);
bool trigger_try_activate(trigger_object* trigger, game_object* activator, bool use_key, bool already_tested);
// Offers the activator to every trigger; the use key offers the player's entity with use key on.
bool trigger_try_all(game_object* activator, bool use_key = true);
bool trigger_notify_explosion(const vector3* position);
bool trigger_fire(trigger_object* trigger, object_handle activator);
void trigger_send_links(trigger_object* trigger, object_handle activator);
void trigger_fire_all_at_start();
void trigger_process_all();

trigger_object* trigger_from_handle(object_handle handle);
trigger_object* trigger_find_by_uid(int32_t uid);
void trigger_enable(trigger_object* trigger);
void trigger_disable(trigger_object* trigger);
bool trigger_is_shoot_activated(const trigger_object* trigger);
bool trigger_segment_hits_sphere(const trigger_object* trigger, const vector3* start, const vector3* end);
bool trigger_segment_hits_box(const trigger_object* trigger, const vector3* start, const vector3* end);
// The one-way crossing of the box's front face from start to end.
bool trigger_crosses_front_face(const trigger_object* trigger, const vector3* start, const vector3* end);

// What the collision pairs, movers and drawing read of a trigger.
int32_t trigger_activation_kind(const trigger_object* trigger);
uint32_t trigger_flags(const trigger_object* trigger);
bool trigger_lists_object(const trigger_object* trigger, object_handle obj);
int32_t trigger_shape(const trigger_object* trigger);
float trigger_radius(const trigger_object* trigger);
vector3 trigger_box_size(const trigger_object* trigger);
void trigger_draw_debug(trigger_object* trigger);

// The binding pass over every trigger's links, host and required clutter (the level fix-up).
void trigger_bind_all();
