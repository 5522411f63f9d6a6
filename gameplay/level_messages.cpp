// The level message table: one entry per index, the current language's text kept.
#include "gameplay/level_messages.h"

#include <cstdio>
#include <cstring>

#include "audio_input/game_sound.h"
#include "audio_input/sound_core.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/localize.h"
#include "core/table_parser.h"
#include "gameplay/game_table.h"
#include "gameplay/level.h"
#include "world/level_scripting.h"

namespace {

struct level_message {
    char text[LEVEL_MESSAGE_TEXT_SIZE];
    // Handle from snd_register_index, or -1 when the entry has no voice.
    int32_t sound;
};

level_message Messages[LEVEL_MESSAGE_MAX];

constexpr int32_t VOICE_NAME_SIZE = 33;
constexpr int32_t VOICE_NAME_MIN = 5;
// Texts of the other two languages are read and dropped; they may be longer.
constexpr int32_t OTHER_LANGUAGE_SIZE = 1024;

}  // namespace

// Static storage starts the texts empty but the sounds at 0, so they need an explicit -1. It also
// installs level_get_message as the hook through which level scripting reads the table.
void level_init_messages() {
    for (level_message& m : Messages) m.sound = -1;
    Level_scripting_calls.level_get_message = level_get_message;
}

void level_clear_messages() {
    for (level_message& m : Messages) {
        m.text[0] = '\0';
        m.sound = -1;
    }
}

// Reads one entry: index, voice name, then either one plain string or three tagged ones. A
// repeated index overwrites the earlier entry.
void level_parse_message(parse_state* p) {
    const int32_t index = parse_int(p);
    if (index < 0 || index >= LEVEL_MESSAGE_MAX) fatal_error("Level message index %d is outside 0..63 in %s", index, p->file_name);
    level_message& m = Messages[index];
    char voice[VOICE_NAME_SIZE];
    parse_string(p, voice, sizeof voice);
    m.sound = -1;
    // A name under 5 characters means no voice: "none" has 4, so the sound stays -1. It also stays
    // -1 while the sound system is not started.
    if (std::strlen(voice) >= VOICE_NAME_MIN && snd_is_started()) {
        const int32_t sound = snd_find_or_add(voice, 1);
        if (sound >= 0) m.sound = snd_register_index(sound, Game_table.voice_min_distance, 1.0f, true, 1.0f, true);
    }
    if (!parse_optional_string(p, "En:")) {
        parse_string(p, m.text, sizeof m.text);
        return;
    }
    // Scratch only: its contents are never used.
    static char other[OTHER_LANGUAGE_SIZE];
    const char* const keys[3] = {"En:", "Gr:", "Fr:"};
    const int32_t language = lang_current();
    // The key order must match the numbering of lang_current(): 0 En, 1 Gr, 2 Fr. All three
    // strings are consumed, whichever is kept, so the parser ends at the next entry.
    for (int32_t k = 0; k < 3; ++k) {
        // "En:" was already consumed by the optional check above.
        if (k > 0) parse_required_string(p, keys[k]);
        if (k == language)
            parse_string(p, m.text, sizeof m.text);
        else
            parse_string(p, other, sizeof other);
    }
}

bool level_load_messages(const char* file_name, const char* text) {
    parse_state p;
    parse_init(&p);
    const int32_t opened = text != nullptr ? parse_open_memory(&p, text) : parse_open_file(&p, file_name);
    if (opened != 0) {
        console_printf("No %s found.\n", file_name);
        parse_destroy(&p);
        return false;
    }
    // Clearing after a successful open leaves indices that the new table omits empty, without
    // stale text.
    level_clear_messages();
    while (parse_skip_blanks(&p) != '\0') level_parse_message(&p);
    parse_close(&p);
    parse_destroy(&p);
    return true;
}

// Either output may be null. An unused index within range still returns true, with empty text and
// sound -1.
bool level_get_message(int32_t index, char* text, int32_t text_size, int32_t* sound) {
    if (index < 0 || index >= LEVEL_MESSAGE_MAX) {
        if (text != nullptr && text_size > 0) text[0] = '\0';
        if (sound != nullptr) *sound = -1;
        return false;
    }
    // Cuts long text to fit: a text_size of 10 keeps 9 characters and the terminator.
    if (text != nullptr && text_size > 0) std::snprintf(text, static_cast<size_t>(text_size), "%s", Messages[index].text);
    if (sound != nullptr) *sound = Messages[index].sound;
    return true;
}
