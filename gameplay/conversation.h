// Level conversations (still to come): the record, found by uid, started and stopped by the
// links of events and triggers, and run from the end of the events' step.
#pragma once

#include <cstdint>

struct conversation;

void conversation_clear_all();
void conversation_process_all();
conversation* conversation_find(int32_t uid);
void conversation_start(conversation* c);
void conversation_stop(conversation* c);
// Running while it has a current line.
bool conversation_is_running(const conversation* c);
