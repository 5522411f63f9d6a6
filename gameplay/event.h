// Level events.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void event_init();

struct event;
event* event_find_by_uid(int32_t uid);
int32_t event_get_handle(const event* e);
// The event type of a type name as the level file stores it (0..122, any case), -1 when unknown.
int32_t event_type_from_name(const char* name);
// Every event link naming the uid is bound to the handle again (link kind 2).
void event_rebind_links(int32_t uid, int32_t handle);

// Runs the level's events (then conversations) once a simulation step.
void event_process_all();
