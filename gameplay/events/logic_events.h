// Logic, timer, goal and watcher events: the classes that shape the flow of signals, and the
// level's goal counters (64, by name without regard to case).
#pragma once

#include <cstdint>

#include "gameplay/event.h"

struct level_event_record;

constexpr int32_t GOAL_MAX = 64;
constexpr int32_t GOAL_NAME_SIZE = 32;

struct goal {
    char name[GOAL_NAME_SIZE];
    int32_t initial;
    int32_t current;
};

void goal_add(const char* name, int32_t initial, int32_t current);
goal* goal_find(const char* name);
void goal_clear_all();
int32_t goal_count();

struct when_dead_event : event_base {
    void process() override;
    uint8_t fired = 0;
    uint8_t any_gone = 0;
};

struct cyclic_timer_event : event_base {
    void turn_on() override { running = 1; }
    void turn_off() override { running = 0; }
    void process() override;
    uint8_t running = 0;
    float interval = 0.0f;
    uint8_t unlimited = 0;
    int32_t max_firings = 0;
    timestamp repeat_timer;
    int32_t firings = 0;
};

struct switch_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    int32_t state = 0;
    int32_t max_toggles = 0;
    char sound_name[64] = {};
    uint8_t unlimited = 0;
    int32_t toggles = 0;
    int32_t sound = -1;
    int32_t mode = 0;  // 0 toggle, 1 only to 0, 2 only to 1
};

struct goal_create_event : event_base {
    char name[24] = {};
    int32_t initial = 0;
    int32_t current = 0;
    uint8_t in_table = 0;
};
goal_create_event* goal_create_find(const char* name);

struct goal_check_event : event_base {
    void turn_on() override;
    void turn_off() override;
    char goal_name[16] = {};
    int32_t target = 0;
    uint8_t exact = 0;
};

struct goal_set_event : event_base {
    void turn_on() override;
    void turn_off() override;
    char goal_name[16] = {};
    int32_t value = 0;  // -1 adds one
};

struct countdown_begin_event : event_base {
    void turn_on() override;
    int32_t seconds = 0;
};

// When_Countdown_Reaches, When_Life_Reaches and When_Armor_Reaches.
struct threshold_event : event_base {
    void process() override;
    uint8_t fired = 0;
    int32_t threshold = 0;
};

struct and_event : event_base {
    void turn_on() override;
    void turn_off() override {}
    int32_t last_sender = -1;
    uint8_t fired = 0;
    int16_t input_count = 0;
    int32_t inputs[8] = {};
    uint8_t seen[8] = {};
};
void and_event_record_sender(event_base* e, int32_t sender_uid);

struct when_goal_satisfied_event : event_base {
    void process() override;
    char goal_name[16] = {};
    int32_t target = 0;
    uint8_t exact = 0;
    goal_create_event* found = nullptr;
};

struct debug_message_event : event_base {
    char text[128] = {};
};

// The class of a logic type (null for the other types or when the memory is full).
event_base* logic_event_new(int32_t type);
// Fills a logic type's fields from the level record's arguments.
void logic_event_fill(event_base* e, const level_event_record* record);
