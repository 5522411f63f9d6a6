// Writers of the music tables and companions.
#include "tools/kit/music_writer.h"

#include <cstdio>

// Builds the music tables as CR LF text and the companion as 12 fixed bytes. Each function returns
// its result in memory and leaves writing to the caller.
std::string kit_music_table(const std::vector<kit_music_track>& tracks)
{
    // Lines end in "\r\n": the table reader counts lines by carriage returns.
    std::string out = "// music tracks\r\n";
    for (const kit_music_track& t : tracks) {
        out += "$Name: \"" + t.name + "\"\r\n";
        for (const std::string& f : t.files)
            out += "  $Filename: \"" + f + "\"\r\n";
    }
    out += "#End\r\n";
    return out;
}

std::vector<uint8_t> kit_music_companion(int32_t repeat, int32_t restart)
{
    // Bytes 4 to 7 stay zero; repeat fills 0 to 3, lowest byte first.
    std::vector<uint8_t> out(12, 0);
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = uint8_t(uint32_t(repeat) >> (8 * i));
    // The offset is split in base 32768, not 65536, and the high part is stored first: 100000
    // becomes 3 and 1696, as 3 * 32768 + 1696 = 100000.
    auto high = int16_t(restart / 32768);
    auto low = int16_t(restart % 32768);
    out[8] = uint8_t(high);
    out[9] = uint8_t(uint16_t(high) >> 8);
    out[10] = uint8_t(low);
    out[11] = uint8_t(uint16_t(low) >> 8);
    return out;
}

std::string kit_music_playlist(const std::vector<kit_playlist_song>& songs)
{
    std::string out = "#Start\r\n";
    char line[256];
    for (const kit_playlist_song& s : songs) {
        std::snprintf(line, sizeof line, "$Name: \"%s\" %.3f %.3f%s\r\n", s.name.c_str(), s.length_seconds,
                      s.fade_seconds, s.use_fx_volume ? " use_fx_volume" : "");
        out += line;
    }
    out += "#End\r\n";
    return out;
}
