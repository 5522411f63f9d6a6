// Music tables for fixtures and the demo: music.tbl, the 12-byte ".kmu" companions and the
// level play lists ("<level>_music.tbl").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kit_music_track {
    std::string name;
    std::vector<std::string> files;   // stream file names, e.g. "track01"
};

struct kit_playlist_song {
    std::string name;
    float length_seconds;
    float fade_seconds;
    bool use_fx_volume = false;
};

std::string kit_music_table(const std::vector<kit_music_track>& tracks);
// repeat < 0 repeats; restart is the byte offset the stream loops back to.
std::vector<uint8_t> kit_music_companion(int32_t repeat, int32_t restart);
std::string kit_music_playlist(const std::vector<kit_playlist_song>& songs);
