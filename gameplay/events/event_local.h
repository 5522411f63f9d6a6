// What the event files share among themselves: the table state, the events' level memory and
// the hooks the level reader is given. Not for other modules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "gameplay/event.h"

struct game_object;

struct event_state {
    int32_t count;
    int32_t next_id;
    event_base* table[EVENT_MAX];
    int32_t depth;          // nested event_activate calls now running
    int32_t dropped;        // signals dropped for nesting too deep
    int32_t signal_spent;   // activations of the signal now travelling
    int32_t step_spent;     // activations since the last event step
    int32_t stormed;        // signals dropped because a budget was spent
    bool storm_reported;    // the budget line of this signal (or of this step, once spent) is out
    bool storm_named[EVENT_MAX];  // events a budget line has named, by id
    int32_t lateness_ms;
};
extern event_state Events;

// The object a kind-2 link acts on: a mover brush carried by a mover stands for its mover, since
// the brush answers its level uid first and a link naming a door means the door.
game_object* event_link_object(int32_t handle);

// A block of the events' level memory (reset with the table), null when full or too large.
void* event_class_memory(size_t bytes);
template <typename T>
T* event_make() {
    void* p = event_class_memory(sizeof(T));
    return p != nullptr ? new (p) T() : nullptr;
}

// Argument i of a level record in its creator's order; 0 or "" past the last.
struct level_event_record;
int32_t event_arg_i(const level_event_record* r, int32_t i);
float event_arg_f(const level_event_record* r, int32_t i);
const char* event_arg_s(const level_event_record* r, int32_t i);

// Installs the creators and the event look-up that the level reader calls.
void event_install_level_calls();
// The marker name of a Load_Level event (none until its family lands).
const char* event_marker_name(const event_base* e);

// What links start and stop by uid: conversations and ambient sounds (none when the uid names none).
void link_conversation_start(int32_t uid);
void link_conversation_stop(int32_t uid);
bool link_conversation_running(int32_t uid);
void ambient_start_by_uid(int32_t uid);
void ambient_stop_by_uid(int32_t uid);
