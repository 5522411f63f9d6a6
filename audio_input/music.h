// Music: one stream at a time. Tracks come from music.tbl (each with a ring of MP3 stream files
// and their 12-byte ".kmu" companions that say whether a file repeats and where it loops back);
// a request made now starts, chains or queues in the next sound frame; fades, the level play
// list ("<level>_music.tbl", at most 16 songs) and the end callback drive the rest. Main thread.
#pragma once

#include <cstdint>

constexpr int32_t MUSIC_MAX_TRACKS = 128;
constexpr int32_t MUSIC_MAX_FILES = 128;
constexpr int32_t MUSIC_NAME_SIZE = 64;
constexpr int32_t MUSIC_PLAYLIST_SIZE = 16;
constexpr int32_t MUSIC_SONG_NAME_SIZE = 32;
constexpr int32_t MUSIC_COMPANION_BYTES = 12;

enum music_stream_state : int32_t { MUSIC_STREAM_TO_START, MUSIC_STREAM_PLAYING, MUSIC_STREAM_FINISHED };

struct music_playlist_entry {
    char name[MUSIC_SONG_NAME_SIZE];
    int32_t length_ms;
    int32_t fade_ms;
    uint8_t use_fx_volume;
};

extern bool Display_music_name;

// Streams.
int32_t snd_stream_play(const char* track_file, float volume);
void snd_stream_clear();
void snd_stream_stop();
void snd_stream_fade_out(int32_t ms);
void snd_stream_apply_volume();
void snd_stream_set_volume(float volume);
bool snd_stream_is_active();
const char* snd_stream_current_name();
void snd_stream_save();
void snd_stream_restore();
const char* snd_stream_saved_name();
// The sound core's hooks: the per-frame step, the state reset and the pause marks.
void snd_stream_frame();
void snd_stream_reset_state();
void snd_stream_mark_paused(bool paused);
// The volume group the stream follows (1 music, 0 effects).
int32_t snd_stream_music_group();
void snd_stream_set_music_group(int32_t group);
// What the step is doing now (tests and the console).
music_stream_state snd_stream_state();
const char* snd_stream_queued_name();
// "%s.kmu", "%s_gr.kmu" or "%s_fr.kmu" of a track file name (extension removed, lower-cased).
void snd_voice_file_name(const char* name, char* out, int32_t size);
void snd_stream_audio_name(const char* name, char* out, int32_t size);

// music.tbl.
void music_table_load();
// The same from a text in memory (null reads music.tbl).
void music_table_load_from(const char* text);
bool music_table_loaded();
const uint8_t* music_track_find(const char* companion_name);
void music_table_free();
void music_switch_track(const char* track, float volume);
void music_next_file();
void music_save_track();
void music_forget_current_track();
void music_restore_saved_track();
// The volume music_next_file requests its file with.
void music_set_switch_volume(float volume);

// Songs and the level play list.
// False when the music is locked and nothing was asked of the stream.
bool music_play(const char* song, bool use_fx_volume);
void music_fade_out(int32_t ms);
void music_playlist_load_level(const char* level_file_name);
void music_playlist_load(const char* table_name, const char* text);
int32_t music_playlist_parse_entry(struct parse_state* p);
void music_playlist_clear();
void music_playlist_frame();
void music_playlist_fade_current();
int32_t music_playlist_count();
const music_playlist_entry* music_playlist_get(int32_t index);
int32_t music_playlist_current();
// What the music asks of the game: whether a cutscene holds the playlist back, and the HUD line
// that names a song ("Current song: ...") to the main player, shown only while there is one.
// The spine installs it at start-up; a null member holds nothing and shows nothing.
struct music_game_calls {
    bool (*cutscene_playing)();
    void (*show_song)(const char* text);
};
extern music_game_calls Music_game_calls;

// Back to the state before start-up (tests).
void music_reset_module();
void music_lock();
void music_unlock();
bool music_is_locked();
