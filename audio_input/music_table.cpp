// music.tbl (tracks and their rings of stream files, with the companion bytes of every file)
// and the level play list that cycles songs with fades and pauses on the game clock.
#include "audio_input/music.h"

#include "audio_input/sound_core.h"
#include "audio_input/sound_files.h"
#include "core/console.h"
#include "core/fatal_error.h"
#include "core/file_system.h"
#include "core/hash_table.h"
#include "core/table_parser.h"
#include "core/timer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Holds the music table and the level play list. Reading music.tbl fills flat arrays: a track
// points at its first file, its files are linked into a ring by index, and a hash table finds
// companion bytes by name. music_play looks a song up as a track and requests its first file from
// the stream; music_next_file then walks the ring. music_playlist_frame drives the list with two
// timers, one for the song and one for the gap after it, and acts through music_play and
// music_fade_out, which do nothing while the music is locked.
bool Display_music_name = false;

music_game_calls Music_game_calls;

namespace {

struct music_track {
    char name[MUSIC_NAME_SIZE];
    int32_t first_file;
};

struct music_file {
    char name[MUSIC_NAME_SIZE];
    // Index of the file that follows; the last one points back to the first, so a one-file track
    // points at itself.
    int32_t next;
};

struct companion_record {
    char name[MUSIC_NAME_SIZE + 8];
    uint8_t bytes[MUSIC_COMPANION_BYTES];
};

music_track Tracks[MUSIC_MAX_TRACKS];
music_file Files[MUSIC_MAX_FILES];
companion_record Companions[MUSIC_MAX_FILES];
int32_t Track_count = 0;
int32_t File_count = 0;
int32_t Companion_count = 0;
hash_table_name<int32_t> Companion_index;
bool Table_loaded = false;
int32_t Current_track = -1;
// The file music_next_file will ask for, one ahead of the file requested last.
int32_t Current_file = -1;
float Switch_volume = 1.0f;
int32_t Saved_track = -1;
int32_t Saved_file = -1;

music_playlist_entry Playlist[MUSIC_PLAYLIST_SIZE];
int32_t Playlist_count = 0;
int32_t Playlist_current = -1;
// While the list runs only one of the two timers is valid: Song_timer until the fade-out begins,
// then Pause_timer until the next song.
timestamp Song_timer;
timestamp Pause_timer;
bool Locked = false;

// Copies text cut to size - 1 characters.
void copy_cut(char* out, size_t size, const char* text)
{
    size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// A quoted name that must fit; longer ones are a table error naming music.tbl.
void read_table_name(parse_state* p, char* out)
{
    char text[512];
    parse_string(p, text, int32_t(sizeof text));
    if (std::strlen(text) >= size_t(MUSIC_NAME_SIZE))
        fatal_error("music.tbl(%d): name \"%.40s...\" is %d characters, at most %d", p->line, text,
                    int32_t(std::strlen(text)), MUSIC_NAME_SIZE - 1);
    copy_cut(out, MUSIC_NAME_SIZE, text);
}

// Seconds from a play list as milliseconds. The table may hold any number: one that does not
// fit (or is not a number) must not reach the integer conversion, so it is bounded to 0 .. 10^6 s.
int32_t seconds_to_ms(float seconds)
{
    // Negated so that NaN, which fails every ordered comparison, gives 0 as well.
    if (!(seconds > 0.0f))
        return 0;
    // The bound gives at most 10^9 ms, which fits an int32_t; 2.5 s gives 2500.
    return int32_t(std::min(seconds, 1.0e6f) * 1000.0f);
}

void load_companion(const char* file_name)
{
    char name[sizeof Companions[0].name];
    snd_voice_file_name(file_name, name, int32_t(sizeof name));
    // A file listed again uses the record it already has.
    if (hash_table_get(&Companion_index, name))
        return;
    uint8_t bytes[MUSIC_COMPANION_BYTES];
    // Shorter than its 12 bytes counts as absent.
    const int32_t size = snd_file_size(name);
    if (size < MUSIC_COMPANION_BYTES || snd_file_read(name, bytes, MUSIC_COMPANION_BYTES) != MUSIC_COMPANION_BYTES) {
        if (size < 0 || size >= MUSIC_COMPANION_BYTES) fs_report_missing("Music file", name);   // not there to read
        // Without a record the file keeps its place in the ring, but snd_stream_play turns it down
        // with -1.
        return;
    }
    companion_record& c = Companions[Companion_count];
    std::snprintf(c.name, sizeof c.name, "%s", name);
    std::memcpy(c.bytes, bytes, sizeof bytes);
    // The index keeps its keys by pointer, so it is given c.name and not the local name. The slot
    // counts as used only once the index has taken it.
    if (hash_table_set(&Companion_index, c.name, Companion_count))
        ++Companion_count;
}

void read_table(parse_state* p)
{
    while (!parse_optional_string(p, "#End")) {
        if (parse_at_end(p))
            break;
        parse_required_string(p, "$Name:");
        if (Track_count >= MUSIC_MAX_TRACKS)
            fatal_error("music.tbl(%d): more than %d tracks", p->line, MUSIC_MAX_TRACKS);
        music_track& t = Tracks[Track_count];
        read_table_name(p, t.name);
        t.first_file = -1;
        int32_t last = -1;
        while (parse_optional_string(p, "$Filename:")) {
            if (File_count >= MUSIC_MAX_FILES)
                fatal_error("music.tbl(%d): more than %d stream files", p->line, MUSIC_MAX_FILES);
            music_file& f = Files[File_count];
            read_table_name(p, f.name);
            // The ring is closed again after each file. With files 5, 6 and 7, 5 first points to
            // itself; then 6 points to 5 and 5 to 6; then 7 points to 5 and 6 to 7, so the order
            // is 5, 6, 7, 5.
            f.next = t.first_file < 0 ? File_count : t.first_file;
            if (last >= 0)
                Files[last].next = File_count;
            else
                t.first_file = File_count;
            last = File_count++;
            load_companion(f.name);
        }
        // A track without files ends the reading; the table stays unloaded.
        if (t.first_file < 0)
            return;
        ++Track_count;
    }
    Table_loaded = true;
}

int32_t find_track(const char* name)
{
    for (int32_t i = 0; i < Track_count; ++i)
        if (strcasecmp(Tracks[i].name, name) == 0)
            return i;
    return -1;
}

void show_current_song()
{
    if (Playlist_current < 0 || !Music_game_calls.show_song)
        return;
    char text[96];
    std::snprintf(text, sizeof text, "Current song: %s", Playlist[Playlist_current].name);
    Music_game_calls.show_song(text);
}

void switch_tracks_command()
{
    if (Console_run)
        music_switch_track("TestTrack", 1.0f);
}

// The console's bool form, with the current song shown when it is switched on.
void display_music_name_command()
{
    if (Console_run) {
        uint32_t type = console_get_arg(CONSOLE_ARG_TRUE | CONSOLE_ARG_FALSE | CONSOLE_ARG_NONE);
        bool was = Display_music_name;
        if (type & CONSOLE_ARG_TRUE)
            Display_music_name = true;
        else if (type & CONSOLE_ARG_FALSE)
            Display_music_name = false;
        else
            Display_music_name = !Display_music_name;
        if (!was && Display_music_name)
            show_current_song();
    }
    if (Console_status)
        console_printf("%s is %s\n", "display_music_name", Display_music_name ? "TRUE" : "FALSE");
    Console_result.b = Display_music_name ? 1 : 0;
}

CONSOLE_COMMAND(Switch_tracks_command, "switch_tracks", nullptr, switch_tracks_command);
CONSOLE_COMMAND(Display_music_name_cmd, "display_music_name", "Toggle displaying song titles when they are played",
                display_music_name_command);

}  // namespace

void music_table_load() { music_table_load_from(nullptr); }

void music_table_load_from(const char* text)
{
    if (Table_loaded)
        return;
    // A table whose reading ended early is not marked as loaded, so the next load gets this far
    // and must discard its tracks and index before building new ones.
    music_table_free();
    hash_table_build(&Companion_index, MUSIC_MAX_FILES);
    parse_state p;
    parse_init(&p);
    if (text)
        parse_open_memory(&p, text);
    else
        parse_open_required(&p, "music.tbl");
    read_table(&p);
    parse_close(&p);
    parse_destroy(&p);
}

bool music_table_loaded() { return Table_loaded; }

// The result points into Companions and holds only until the table is freed or read again;
// snd_stream_play therefore copies the bytes.
const uint8_t* music_track_find(const char* companion_name)
{
    if (!companion_name)
        return nullptr;
    const int32_t* i = hash_table_get(&Companion_index, companion_name);
    return i ? Companions[*i].bytes : nullptr;
}

void music_table_free()
{
    hash_table_destroy(&Companion_index);
    Track_count = File_count = Companion_count = 0;
    Current_track = Current_file = -1;
    Table_loaded = false;
}

void music_switch_track(const char* track, float volume)
{
    if (!Table_loaded || !track)
        return;
    int32_t t = find_track(track);
    if (t < 0 || t == Current_track)
        return;
    int32_t first = Tracks[t].first_file;
    // The track becomes the current one only when the stream accepts the request, so a refused
    // track can be asked for again.
    if (snd_stream_play(Files[first].name, volume) != 0)
        return;
    Current_track = t;
    Current_file = Files[first].next;
    Switch_volume = volume;
}

void music_next_file()
{
    if (Current_file < 0)
        return;
    // The result is ignored and the ring moves on regardless, so a file that is refused is passed
    // over at the next call.
    snd_stream_play(Files[Current_file].name, Switch_volume);
    Current_file = Files[Current_file].next;
}

void music_save_track()
{
    Saved_track = Current_track;
    Saved_file = Current_file;
}

// Current_file is kept, so music_next_file can still go on through the ring.
void music_forget_current_track() { Current_track = -1; }

void music_set_switch_volume(float volume) { Switch_volume = volume; }

void music_restore_saved_track()
{
    Current_track = Saved_track;
    Current_file = Saved_file;
}

bool music_play(const char* song, bool use_fx_volume)
{
    if (Locked)
        return false;
    // Set before the request, so that the stream starts at the volume of the right group.
    snd_stream_set_music_group(use_fx_volume ? 0 : 1);
    if (Display_music_name && song && Music_game_calls.show_song) {
        char text[96];
        std::snprintf(text, sizeof text, "Current song: %s", song);
        Music_game_calls.show_song(text);
    }
    music_switch_track(song, 1.0f);
    // True does not mean the song was found: an unknown or already current track ends here too.
    return !Snd_sound_off;
}

void music_fade_out(int32_t ms)
{
    if (!Locked)
        snd_stream_fade_out(ms);
}

void music_playlist_load_level(const char* level_file_name)
{
    if (!level_file_name || !level_file_name[0])
        return;
    char name[256];
    std::snprintf(name, sizeof name, "%s", level_file_name);
    if (char* dot = std::strrchr(name, '.'))
        *dot = '\0';
    // "level05.map" gives "level05_music.tbl". The count given to strncat does not include the
    // final zero, hence the - 1.
    std::strncat(name, "_music.tbl", sizeof name - std::strlen(name) - 1);
    music_playlist_load(name, nullptr);
}

void music_playlist_load(const char* table_name, const char* text)
{
    if (!table_name || !table_name[0])
        return;
    // Emptied before the table is opened, so a level without one ends up with no play list.
    Playlist_count = 0;
    Playlist_current = -1;
    timestamp_invalidate(Song_timer);
    timestamp_invalidate(Pause_timer);
    parse_state p;
    parse_init(&p);
    int32_t opened = text ? parse_open_memory(&p, text) : parse_open_file(&p, table_name);
    if (opened == 0) {
        parse_required_string(&p, "#Start");
        while (music_playlist_parse_entry(&p) == 0) {
        }
        parse_close(&p);
    }
    parse_destroy(&p);
}

// Returns -1 at the end of the list and 0 for each entry read, even a dropped one, so that the
// caller's loop goes on to the end.
int32_t music_playlist_parse_entry(parse_state* p)
{
    if (parse_optional_string(p, "#End") || parse_at_end(p))
        return -1;
    parse_required_string(p, "$Name:");
    char song[512];
    parse_string(p, song, int32_t(sizeof song));
    float length = parse_float(p);
    float fade = parse_float(p);
    bool use_fx = parse_optional_string(p, "use_fx_volume");
    // Songs past the sixteenth are read and dropped.
    if (Playlist_count >= MUSIC_PLAYLIST_SIZE)
        return 0;
    music_playlist_entry& e = Playlist[Playlist_count++];
    copy_cut(e.name, sizeof e.name, song);
    e.length_ms = seconds_to_ms(length);
    e.fade_ms = seconds_to_ms(fade);
    // A fade of zero means 5 s: a length of 120 with fade 0 gives 120000 and 5000 ms, so the song
    // timer runs 115000 ms. Songs of 10 ms or less keep the fade as read.
    if (fade < 0.001f && e.length_ms > 10)
        e.fade_ms = 5000;
    e.use_fx_volume = use_fx ? 1 : 0;
    return 0;
}

void music_playlist_clear() { Playlist_count = 0; }

void music_playlist_frame()
{
    // The timers are not looked at during a cutscene; one that ran out meanwhile is acted on in
    // the first step after it.
    if (Playlist_count <= 0 || (Music_game_calls.cutscene_playing && Music_game_calls.cutscene_playing()))
        return;
    if (Playlist_current < 0 || (timestamp_valid(Pause_timer) && timestamp_elapsed(Pause_timer))) {
        // From -1 this gives the first song; three songs run 0, 1, 2, 0.
        Playlist_current = (Playlist_current + 1) % Playlist_count;
        timestamp_invalidate(Pause_timer);
        const music_playlist_entry& e = Playlist[Playlist_current];
        music_play(e.name, e.use_fx_volume != 0);
        timestamp_set(Song_timer, e.length_ms - e.fade_ms);
        return;
    }
    if (timestamp_valid(Song_timer) && timestamp_elapsed(Song_timer))
        music_playlist_fade_current();
}

void music_playlist_fade_current()
{
    if (!timestamp_valid(Song_timer) || Playlist_current < 0)
        return;
    timestamp_invalidate(Song_timer);
    int32_t fade = Playlist[Playlist_current].fade_ms;
    // The pause outlasts the fade by at least a second: 5000 gives 6000, 1000 gives 3000. That
    // lets the fade end in snd_stream_stop, which forgets the track, so even a list of one song
    // can ask for its track again.
    timestamp_set(Pause_timer, fade < 2000 ? 3000 : fade + 1000);
    music_fade_out(fade);
}

int32_t music_playlist_count() { return Playlist_count; }

const music_playlist_entry* music_playlist_get(int32_t index)
{
    return index >= 0 && index < Playlist_count ? &Playlist[index] : nullptr;
}

int32_t music_playlist_current() { return Playlist_current; }

void music_reset_module()
{
    music_table_free();
    Playlist_count = 0;
    Playlist_current = -1;
    timestamp_invalidate(Song_timer);
    timestamp_invalidate(Pause_timer);
    Locked = false;
    Display_music_name = false;
    // The request and the pause mark need their own calls, because snd_stream_reset_state leaves
    // both as they are.
    snd_stream_clear();
    snd_stream_reset_state();
    snd_stream_mark_paused(false);
    snd_stream_set_music_group(1);
}

// Only music_play and music_fade_out heed the lock: the play list keeps stepping through its songs
// unheard, and direct stream calls still work.
void music_lock() { Locked = true; }
void music_unlock() { Locked = false; }
bool music_is_locked() { return Locked; }
