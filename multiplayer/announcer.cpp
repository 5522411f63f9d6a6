// The announcer's lines, their registration and the play rule.
#include "multiplayer/announcer.h"

#include <cstdio>

#include "audio_input/game_sound.h"
#include "audio_input/sound_core.h"

namespace {

// Maps announcer line numbers to sound files, registers those sounds and plays them so that lines
// need not overlap. Loading fills Multi_announcer with registered handles, and playing looks a
// line up there, applies the stop or wait rule and stores the new instance in the same slot. The
// stop and is-playing queries then work from those instances. Loading has to run with sound
// started before a line can be heard.
constexpr int32_t NO_HANDLE = -1;

announcer_line unset_lines()
{
    return {NO_HANDLE, NO_HANDLE, 0};
}

bool line_in_table(int32_t line) { return line >= 0 && line < MULTI_ANNOUNCER_LINES; }

}  // namespace

announcer_line Multi_announcer[MULTI_ANNOUNCER_LINES] = {};
multi_announcer_sound_calls Multi_announcer_sound = {snd_play, snd_stop, snd_is_playing};

namespace {
// Handles start unset so that the unregistered lines play nothing.
struct announcer_start {
    announcer_start()
    {
        // Zero initialisation alone would leave handle 0, which multi_announce takes for a
        // registered sound.
        for (announcer_line& l : Multi_announcer) l = unset_lines();
    }
} Announcer_start;
}  // namespace

const char* multi_announcer_file(int32_t line)
{
    static char name[24];
    if (line >= 0 && line <= 19)
        std::snprintf(name, sizeof name, "MP_PA_%02d.wav", line + 1);
    else if (line >= 26 && line <= 33)
        std::snprintf(name, sizeof name, "MP_PA_%02d.wav", line);
    else if (line == 34)
        return "MP_PA_07a.wav";
    else if (line == 35)
        return "fight.wav";
    else if (line >= 36 && line <= 45)
        std::snprintf(name, sizeof name, "MP_PA_CD%02d.wav", 10 - (line - 36));
    else
        return nullptr;
    return name;
}

void multi_load_announcer()
{
    for (int32_t line = 0; line < MULTI_ANNOUNCER_LINES; ++line) {
        Multi_announcer[line] = unset_lines();
        const char* file = multi_announcer_file(line);
        if (file == nullptr) continue;
        if (!snd_is_started()) continue;
        // Shared and ambient, which snd_register does not offer.
        const int32_t sound = snd_find_or_add(file, 1);
        if (sound >= 0) Multi_announcer[line].sound = snd_register_index(sound, 5.0f, 1.0f, true, 1.0f, true);
    }
}

void multi_announcer_stop_all()
{
    for (announcer_line& l : Multi_announcer)
        if (l.instance != NO_HANDLE) Multi_announcer_sound.stop(l.instance);
}

bool multi_announce(int32_t line, bool stop, bool wait)
{
    if (!line_in_table(line) || Multi_announcer[line].sound == NO_HANDLE) return false;
    if (stop) {
        multi_announcer_stop_all();
    } else if (wait) {
        for (announcer_line& l : Multi_announcer) {
            if (l.instance == NO_HANDLE) continue;
            // One line still playing refuses the new one; finished instances met before it are
            // forgotten on the way.
            if (Multi_announcer_sound.is_playing(l.instance)) return false;
            l.instance = NO_HANDLE;
        }
    }
    announcer_line& l = Multi_announcer[line];
    l.instance = Multi_announcer_sound.play(l.sound, 0, 0.0f, 1.0f);
    l.played = 1;
    return true;
}

bool multi_announcer_playing(int32_t line)
{
    if (!line_in_table(line) || Multi_announcer[line].instance == NO_HANDLE) return false;
    return Multi_announcer_sound.is_playing(Multi_announcer[line].instance);
}

int32_t multi_announcer_sound(int32_t line) { return line_in_table(line) ? Multi_announcer[line].sound : NO_HANDLE; }
