// Level events.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void event_init();

struct event;
event* event_find_by_uid(int32_t uid);
int32_t event_get_handle(const event* e);
