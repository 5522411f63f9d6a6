// The announcer: 46 numbered lines, each one 2D sound, with the rule that keeps two lines from
// talking over each other (stop: every line is cut first; wait: skipped while another plays).
#pragma once

#include <cstdint>

constexpr int32_t MULTI_ANNOUNCER_LINES = 46;

struct announcer_line {
    int32_t sound;     // registered handle, -1 never registered
    int32_t instance;  // -1 none known
    uint8_t played;
};
extern announcer_line Multi_announcer[MULTI_ANNOUNCER_LINES];

// The sound service calls the announcer makes (tests replace them).
struct multi_announcer_sound_calls {
    int32_t (*play)(int32_t handle, int32_t group, float pan, float volume);
    void (*stop)(int32_t instance);
    bool (*is_playing)(int32_t instance);
};
extern multi_announcer_sound_calls Multi_announcer_sound;

// The file a line plays, null for the lines never registered (20-25) and outside 0..45.
const char* multi_announcer_file(int32_t line);
void multi_load_announcer();
// False, playing nothing, for a line outside 0..45 or never registered, and while another line
// plays in wait mode.
bool multi_announce(int32_t line, bool stop, bool wait);
void multi_announcer_stop_all();
bool multi_announcer_playing(int32_t line);
int32_t multi_announcer_sound(int32_t line);
