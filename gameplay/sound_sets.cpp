// Sound sets: the row table over foley.tbl, voice1.tbl and voice2.tbl, the look-ups, the
// random pick and the plays, and the `sound` and `sound_mono` commands.
#include "gameplay/foley.h"

#include <cstdio>
#include <initializer_list>
#include <strings.h>

#include "audio_input/music.h"
#include "audio_input/sound.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/random.h"
#include "core/table_parser.h"
#include "objects/object.h"

// Reads the sound tables into one array of rows, whose sounds lie in one shared store, and plays
// them by row number. A play goes from the row to a picked sound and on to the sound layer. An
// unknown row, position or sound is -1 throughout, and the play functions turn that into a -1
// result, so callers can pass on a failed look-up unchecked. Loading appends, so a fresh load
// needs foley_reset first.
foley_row Foley_rows[FOLEY_MAX_ROWS];
int32_t Foley_row_count;
int32_t Foley_negative_beep = -1;

namespace {

// Every row's sounds side by side, so a row never needs more than its own count and no table
// can run the store dry (800 rows of at most 64).
int32_t Sound_store[FOLEY_MAX_ROWS * FOLEY_MAX_SOUNDS];
// Index of the next free slot; it moves on by a row's count once that row has been read in full.
int32_t Sound_store_used;

// The position of a name is the material number stored in the row, so the order matters.
const char* const Material_names[FOLEY_MATERIAL_COUNT] = {
    "default", "rock", "metal", "water", "plastic", "glass", "dirt", "wood", "tech", "carpet", "marble", "slip00",
};

bool valid_row(int32_t row) { return row >= 0 && row < Foley_row_count; }

void read_table(parse_state* p)
{
    parse_required_string(p, "#Start");
    while (foley_parse_row(p) == 0) {
    }
}

void sound_handler()
{
    if (!Console_run)
        return;
    uint32_t type = console_get_arg(CONSOLE_ARG_TRUE | CONSOLE_ARG_FALSE | CONSOLE_ARG_NONE);
    // Without an argument the command toggles: if sound is off now, the new state is on.
    bool on = (type & CONSOLE_ARG_TRUE) ? true : (type & CONSOLE_ARG_FALSE) ? false : Snd_sound_off;
    if (on) {
        Snd_sound_off = false;
        return;
    }
    // The stream is stopped and one sound frame is run before the restart below.
    if (snd_stream_is_active()) {
        snd_stream_stop();
        snd_frame(0);
    }
    // A fresh start clears every playing sound before the switch silences the layer.
    snd_startup();
    Snd_sound_off = true;
}

void sound_mono_handler()
{
    if (!Console_run)
        return;
    snd_set_mono(!snd_is_mono());
    // Asks again after the switch, so the message describes the new state.
    console_printf(snd_is_mono() ? "Stereo sound disabled\n" : "Stereo sound enabled\n");
}

} // namespace

CONSOLE_COMMAND(Cmd_sound, "sound", "sound", sound_handler);
CONSOLE_COMMAND(Cmd_sound_mono, "sound_mono", "sound_mono", sound_mono_handler);

// Returns 0 after a row and -1 once #End has been consumed, which ends the loop in read_table. The
// row is built locally and copied into the array only when complete.
int32_t foley_parse_row(parse_state* p)
{
    if (!parse_optional_string(p, "$Name:")) {
        parse_skip_to_string(p, "#End");
        parse_required_string(p, "#End");
        return -1;
    }
    if (Foley_row_count >= FOLEY_MAX_ROWS)
        fatal_error("%s: more than %d sound sets in foley.tbl, voice1.tbl and voice2.tbl", p->file_name,
                    FOLEY_MAX_ROWS);
    // Zeroed, so a row without $Material gets material 0, "default".
    foley_row row{};
    parse_string(p, row.name, FOLEY_NAME_SIZE);
    row.count = 1;
    if (parse_optional_string(p, "$Sounds:")) {
        row.count = parse_int(p);
        if (row.count < 1 || row.count > FOLEY_MAX_SOUNDS)
            fatal_error("%s: sound set \"%s\" has %d sounds; a set holds 1 to %d", p->file_name, row.name,
                        row.count, FOLEY_MAX_SOUNDS);
    }
    if (parse_optional_string(p, "$Material:")) {
        char word[32];
        parse_string(p, word, sizeof word);
        row.material = -1;
        for (int32_t m = 0; m < FOLEY_MATERIAL_COUNT; ++m)
            if (strcasecmp(word, Material_names[m]) == 0)
                row.material = m;
        if (row.material < 0)
            fatal_error("'%s' is not a recognized material type.", word);
    }
    row.sounds = Sound_store + Sound_store_used;
    for (int32_t i = 0; i < row.count; ++i) {
        parse_required_string(p, "$Sound:");
        char file[64];
        parse_string(p, file, sizeof file);
        float min_distance = parse_float(p);
        float volume = parse_float(p);
        float rolloff = parse_float(p);
        // An empty file name still takes up its position as -1, so a random pick can land on it
        // and play nothing.
        row.sounds[i] = file[0] ? snd_register(file, min_distance, volume, rolloff, true, 0) : -1;
    }
    Sound_store_used += row.count;
    Foley_rows[Foley_row_count++] = row;
    return 0;
}

// The name hash exists only while the tables are read. All three add to the same rows, so if a
// name occurs twice foley_find returns the earlier one.
void foley_load_tables()
{
    snd_name_hash_create();
    for (const char* name : {"foley.tbl", "voice1.tbl", "voice2.tbl"}) {
        parse_state p;
        parse_init(&p);
        parse_open_required(&p, name);
        read_table(&p);
        parse_destroy(&p);
    }
    snd_name_hash_free();
}

void foley_load_table_text(const char* text, const char* name)
{
    parse_state p;
    parse_init(&p);
    parse_open_memory(&p, text);
    // Set after the open, so that error messages show this name.
    std::snprintf(p.file_name, sizeof p.file_name, "%s", name);
    snd_name_hash_create();
    read_table(&p);
    snd_name_hash_free();
    parse_destroy(&p);
}

void foley_reset()
{
    Foley_row_count = 0;
    Sound_store_used = 0;
    Foley_negative_beep = -1;
}

// The sound layer has to be up before the tables register their sounds, and the beep can be found
// only once the rows exist.
void foley_init()
{
    snd_startup();
    music_table_load();
    foley_load_tables();
    snd_preload_bank_sounds();
    Foley_negative_beep = foley_find("Negative Beep");
}

int32_t foley_find(const char* name)
{
    if (!name || !name[0])
        return -1;
    for (int32_t i = 0; i < Foley_row_count; ++i)
        if (strcasecmp(Foley_rows[i].name, name) == 0)
            return i;
    return -1;
}

int32_t foley_get_sound(int32_t row, int32_t position)
{
    if (!valid_row(row) || position < 0 || position >= Foley_rows[row].count)
        return -1;
    return Foley_rows[row].sounds[position];
}

int32_t foley_get_material(int32_t row) { return valid_row(row) ? Foley_rows[row].material : -1; }

int32_t foley_pick_sound(int32_t row)
{
    if (!valid_row(row))
        return -1;
    const foley_row& r = Foley_rows[row];
    // A row with a single sound uses no random number.
    return r.sounds[r.count < 2 ? 0 : zq2::rand() % r.count];
}

// The second argument is ignored; the sound plays with centred pan.
int32_t foley_play(int32_t row, int32_t) { return foley_play_at(row, 0.0f); }

int32_t foley_play_at(int32_t row, float pan)
{
    int32_t sound = foley_pick_sound(row);
    return sound < 0 ? -1 : snd_play(sound, 0, pan, 1.0f);
}

int32_t foley_play_on_object(int32_t row, const vector3* position, bool audible)
{
    int32_t sound = foley_pick_sound(row);
    if (sound < 0 || !position)
        return -1;
    // An inaudible sound is still started, at volume 0, so the caller gets a normal result. The
    // negative beep is always silent when played at a position.
    float volume = audible && row != Foley_negative_beep ? 1.0f : 0.0f;
    return snd_play_3d(sound, position, volume, 0, 0);
}

int32_t foley_play_on_object(int32_t row, game_object* obj)
{
    return obj ? foley_play_on_object(row, &obj->position, true) : -1;
}
