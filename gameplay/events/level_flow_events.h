// Level flow events: level messages, texts and hints, cut-scenes and their camera control, the
// level change and the game's end, and the player's objectives.
#pragma once

#include <cstdint>

#include "gameplay/event.h"

struct level_event_record;
struct level_objective;

enum : int32_t {
    EVENT_MESSAGE = 13,
    EVENT_CUTSCENE_START = 44,
    EVENT_ENDGAME = 56,
    EVENT_WHEN_CUTSCENE_OVER = 65,
    EVENT_DEMO_END = 67,
    EVENT_ENABLE_CUTSCENE_CONTROL = 72,
    EVENT_OBJECTIVE_CREATE = 76,
    EVENT_OBJECTIVE_DELETE = 77,
    EVENT_OBJECTIVE_CHANGE = 78,
    EVENT_OBJECTIVE_CLEAR_ALL = 79,
    EVENT_OBJECTIVE_SUCCEED = 80,
    EVENT_OBJECTIVE_FAIL = 81,
    EVENT_WHEN_OBJECTIVE_SUCCEEDED = 84,
    EVENT_WHEN_OBJECTIVE_FAILED = 85,
    EVENT_HINT = 111,
    EVENT_DRAW_STRING = 120,
};

// The level change: names the next level and its arrival marker, and leaves this one.
struct load_level_event : event_base {
    void turn_on() override;
    char marker[24] = {};
    char level[64] = {};
    char movie[64] = {};
    bool keep_position = false;
    bool usable = false;  // false when the name did not fit with its extension
};

struct objective_event : event_base {
    void turn_on() override;
    void process() override;
    level_objective* objective = nullptr;
    level_objective* replacement = nullptr;
    int32_t add_kind = 0;
    int32_t karma = 0;
    int32_t enabled[3] = {1, 1, 1};
};

// The class of a level flow type (null for other types or when the memory is full).
event_base* level_flow_event_new(int32_t type);
// Fills a level flow event's fields from the level record; false when the record must not be
// given to the event (an Objective_Create naming no objective).
bool level_flow_event_fill(event_base* e, const level_event_record* record);
