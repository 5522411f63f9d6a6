// Level conversations: up to 32 scripted exchanges of up to 12 lines, spoken by entities in the
// world or over the radio by HUD personas, started and stopped by links and stepped once a frame
// after the events. Main thread only.
#pragma once

#include <cstdint>

#include "core/timer.h"
#include "world/level_scripting.h"

constexpr int32_t CONVERSATION_MAX = LEVEL_CONVERSATIONS_MAX;

// What a line keeps while it is spoken; its file fields are the reader's record.
struct conversation_line_state {
    int32_t speaker;  // handle bound at the start, -1 none
    int32_t voice;    // the playing voice instance, -1 none
    timestamp timer;
    bool playing;
};

struct conversation {
    level_conversation record;  // uid, lines (speaker uid, message, text, voice, delay, animation,
                                // look-at, start link, end link, persona), voice distance
    conversation_line_state lines[LEVEL_CONVERSATION_LINES_MAX];
    int32_t current_line;
};

void conversation_clear_all();
// The next unused record for the level reader; null once 32 are used.
level_conversation* conversation_alloc();
conversation* conversation_find(int32_t uid);
void conversation_start(conversation* c);
void conversation_stop(conversation* c);
void conversation_process_all();
// On the active list.
bool conversation_is_running(const conversation* c);
struct entity;
bool conversation_speaker_dead(const entity* e);
void conversation_fire_link(int32_t uid);
// The running conversations, in start order.
int32_t conversation_active_count();
// Installs the reader's hooks (the records, the message texts' personas and the link look-up).
void conversation_install_level_calls();
