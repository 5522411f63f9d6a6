// Level triggers: the trigger record begins with its object head and the trigger list links.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "objects/object.h"

struct trigger_object {
    game_object head;
    trigger_object* next;
    trigger_object* prev;
};
OBJ_KIND_RECORD(trigger_object);

void trigger_init();
// Removes the trigger from the trigger list and lowers the trigger count.
void trigger_unlink(trigger_object* trigger);
