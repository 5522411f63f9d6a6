// The event table, the class of each type, creation, look-ups, the debug overlay and the two
// console switches.
#include "gameplay/events/event_type_names.h"
#include "gameplay/event.h"

#include <cstddef>
#include <strings.h>

#include "core/console.h"
#include "gameplay/conversation.h"
#include "gameplay/events/ai_events.h"
#include "gameplay/events/entity_state_events.h"
#include "gameplay/events/environment_events.h"
#include "gameplay/events/event_local.h"
#include "gameplay/events/level_flow_events.h"
#include "gameplay/events/logic_events.h"
#include "gameplay/events/player_events.h"
#include "gameplay/events/world_events.h"
#include "graphics/bitmap.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_mode.h"
#include "graphics/gr_screen.h"
#include "objects/collide.h"
#include "player_weapons/player.h"
#include "gameplay/gameplay.h"

// Keeps the table of the current level's events and the memory they live in. event_create asks the
// event families in turn for an object, enters it in the table and gives it an id; the look-ups
// then search that table by id, uid or marker. Objects are placed in one static block that is
// given back as a whole, so event_clear_all ends the life of every event pointer handed out before
// it. The overlay switch decides whether event_draw shows event icons or the drips.
bool Render_events;
bool No_respawn;

CONSOLE_BOOL(Cmd_show_events, "show_events", Render_events);
CONSOLE_BOOL(Cmd_no_respawn, "no_respawn", No_respawn);

event_state Events;

namespace {

// Level memory for events: a bump block reset with the table, sized for the table and a few
// over it (those exist but never run, as a full table asks).
constexpr size_t EVENT_MEMORY_SLOTS = EVENT_MAX + 37;
constexpr size_t EVENT_MEMORY_SLOT_BYTES = 512;  // the level-message events hold a whole message text
alignas(16) unsigned char Event_memory[EVENT_MEMORY_SLOTS * EVENT_MEMORY_SLOT_BYTES];
size_t Event_memory_used;

// Sizes are rounded up to 16 so that the next object stays aligned: 100 bytes take 112. A request
// that does not fit returns null and leaves the used count unchanged, and single blocks are not
// given back.
void* event_memory_take(size_t bytes) {
    bytes = (bytes + 15) & ~static_cast<size_t>(15);
    if (Event_memory_used + bytes > sizeof Event_memory) return nullptr;
    void* p = Event_memory + Event_memory_used;
    Event_memory_used += bytes;
    return p;
}

int32_t Event_icon = -1;

}  // namespace

// Each family answers null for types it does not know, so the first one to return an object
// decides the class.
event_base* event_new_of_type(int32_t type) {
    if (type < 0 || type >= EVENT_TYPE_COUNT) return nullptr;
    if (event_base* logic = logic_event_new(type)) return logic;
    if (event_base* ai = ai_event_new(type)) return ai;
    if (event_base* state = entity_state_event_new(type)) return state;
    if (event_base* own = player_event_new(type)) return own;
    if (event_base* world = world_event_new(type)) return world;
    if (event_base* env = environment_event_new(type)) return env;
    if (event_base* flow = level_flow_event_new(type)) return flow;
    // A type with no behaviour of its own (Follow_Player) is the base class.
    return event_make<event_base>();
}

void* event_class_memory(size_t bytes) {
    // The cap of 512 bytes per object is what guarantees room for EVENT_MEMORY_SLOTS events,
    // however their classes are mixed.
    if (bytes > EVENT_MEMORY_SLOT_BYTES) return nullptr;
    return event_memory_take(bytes);
}

void event_init() {
    event_clear_all();
    Render_events = false;
    Event_icon = -1;
    goal_clear_all();
    event_install_level_calls();
}

void event_clear_all() {
    conversation_clear_all();
    Events.count = 0;
    // Ids start again at 0 together with the count, which keeps an id equal to its table index.
    Events.next_id = 0;
    Events.depth = 0;
    Events.dropped = 0;
    Events.signal_spent = 0;
    Events.step_spent = 0;
    Events.stormed = 0;
    Events.storm_reported = false;
    for (bool& named : Events.storm_named) named = false;
    Events.lateness_ms = 0;
    // Only the fill mark is reset; no destructors run, so an event class must not own anything
    // that needs one.
    Event_memory_used = 0;
    player_events_level_reset();
}

event_base* event_create(const vector3* position, int32_t type) {
    event_base* e = event_new_of_type(type);
    if (e == nullptr) return nullptr;
    e->flags = 0;
    e->type = type;
    if (position != nullptr) e->position = *position;
    // An event made when the table is full still exists and gets an id, but that id is EVENT_MAX
    // or more and event_from_index returns null for it.
    if (Events.count < EVENT_MAX) Events.table[Events.count++] = e;
    e->id = Events.next_id++;
    return e;
}

int32_t event_count() { return Events.count; }

event_base* event_from_index(int32_t id) {
    if (id < 0 || id >= EVENT_MAX || id >= Events.count) return nullptr;
    return Events.table[id];
}

// When two events share a uid, the one created first is found.
event_base* event_find_by_uid(int32_t uid) {
    for (int32_t i = 0; i < Events.count; ++i)
        if (Events.table[i]->uid == uid) return Events.table[i];
    return nullptr;
}

event_base* event_find_by_name(const char* name) {
    if (name == nullptr) return nullptr;
    for (int32_t i = 0; i < Events.count; ++i) {
        event_base* e = Events.table[i];
        if (e->type != EVENT_LOAD_LEVEL) continue;
        const char* marker = event_marker_name(e);
        if (marker != nullptr && strcasecmp(marker, name) == 0) return e;
    }
    return nullptr;
}

int32_t event_get_handle(const event_base* e) { return e != nullptr ? e->id : -1; }

int32_t event_type_from_name(const char* name) {
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < EVENT_TYPE_COUNT; ++i)
        if (strcasecmp(Event_type_names[i], name) == 0) return i;
    return -1;
}

const char* event_type_name(int32_t type) {
    return type >= 0 && type < EVENT_TYPE_COUNT ? Event_type_names[type] : "";
}

// The listed types are not to pass a signal on by themselves. The two objective tests, for
// instance, fire their links from objective_event::turn_on, and only if the test holds.
bool event_forwards_links(int32_t type) {
    switch (type) {
    case EVENT_REMOVE_OBJECT:
    case EVENT_INVERT:
    case EVENT_SWITCH:
    case EVENT_GOAL_CHECK:
    case EVENT_MODIFY_ROTATING_MOVER:
    case EVENT_ENABLE_NAVPOINT:
    case EVENT_REVERSE_MOVER:
    case EVENT_AND:
    case EVENT_OBJECTIVE_HAS_SUCCEEDED:
    case EVENT_OBJECTIVE_HAS_FAILED:
    case EVENT_ENTITY_RESPAWN: return false;
    default: return true;
    }
}

void event_disable(event_base* e) {
    if (e != nullptr) e->flags |= EVENT_FLAG_DISABLED;
}

void event_enable(event_base* e) {
    if (e != nullptr) e->flags &= ~EVENT_FLAG_DISABLED;
}

// With the overlay on, an icon takes the place of the normal drawing, so drips are neither moved
// nor drawn from here.
void event_draw(event_base* e) {
    if (!Render_events) {
        if (e->type == EVENT_DRIP_GENERATOR) drip_generator_draw(static_cast<drip_generator_event*>(e));
        return;
    }
    vector3 eye;
    matrix3 orient;
    if (Render_view_player == nullptr) return;
    player_get_view_camera(Render_view_player, &eye, &orient);
    collide_hit hit;
    hit.fraction = 1.0f;
    if (collide_line(&eye, &e->position, LINE_FIRST_HIT | LINE_CLASS_20, &hit)) return;
    if (Event_icon < 0) Event_icon = bm_load("icon_event.tga");
    gr_set_color(255, 255, 255, 255);
    gr_set_bitmaps(Event_icon, -1);
    gr_3d_bitmap(&e->position, nullptr, 1.0f, GR_MODE_TEX_VERTEX_ALPHA);  // null: facing the camera
}

void event_draw_all() {
    for (int32_t i = 0; i < Events.count; ++i) event_draw(Events.table[i]);
}
