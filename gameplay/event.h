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

// Signals the event on (1) or off (0); activates the event of a table index with an activator.
void event_activate(event* e, int32_t a, int32_t b, int32_t c, int32_t on);
void event_activate_by_index(int32_t index, int32_t activator, int32_t activator_kind);
// Milliseconds by which the delayed event whose links are being sent fired late (0 otherwise).
int32_t event_lateness_ms();
// Every event link naming the uid is bound to the handle again (link kind 2).
void event_rebind_links(int32_t uid, int32_t handle);
