// Entity personas (personas.tbl).
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

constexpr int32_t PERSONA_MAX = 63;
constexpr int32_t PERSONA_LINES = 29;

// Voice line kinds, in the table's order.
enum persona_line : int32_t {
    PERSONA_ALERT = 0,
    PERSONA_TIMEOUT = 5,
    PERSONA_REACT_TO_FRIENDLY_DEATH = 11,
    PERSONA_CONGRATULATE = 12,
    PERSONA_PAIN = 15,
    PERSONA_DEATH = 16,
    PERSONA_FALL_SCREAM = 17,
    PERSONA_THROW_GRENADE = 27,
    PERSONA_GRENADE_ALERT = 28,
};

struct persona {
    char name[32];
    int32_t lines[PERSONA_LINES];  // sound-set rows, -1 none
};
extern persona Personas[PERSONA_MAX];
extern int32_t Persona_count;
extern const char* const Persona_line_keys[PERSONA_LINES];

void personas_load();

struct entity;

// Voice persona of the name, -1 when none.
int32_t persona_find(const char* name);
// The entity's row for the line kind, -1 when it has none or a chatty line meets the shared
// chatter throttle (which each chatty line that passes re-arms for 2 to 4 s).
int32_t entity_persona_line(entity* e, int32_t kind);
// Holds every chatty line back for the length of the sound.
void persona_hold_speech(int32_t sound);
// Speech: plays the sound (a row: a pick of its sounds) at the eye as the entity's speech.
int32_t entity_say(entity* e, int32_t sound, bool move_mouth);
int32_t entity_say_row(entity* e, int32_t row, bool move_mouth);
bool entity_is_speaking(const entity* e);
void entity_stop_speech(entity* e);
// The delayed congratulation or reaction to a friend's death; the remark to an idle player.
void entity_delayed_voice_check(entity* e);
void entity_idle_remark(entity* e);
// The shared throttles back to their start (level start, tests).
void personas_reset_timers();
