// foley.tbl, voice1.tbl and voice2.tbl: named sound sets of one or more sounds, and the demo's
// sets with the synthesised sounds they play.
#pragma once

#include <string>
#include <vector>

struct kit_sound_set_sound {
    std::string file;            // "" keeps the position empty
    float min_distance = 5.0f;
    float volume = 1.0f;
    float rolloff = 1.0f;
};

struct kit_sound_set {
    std::string name;
    std::string material;        // optional "$Material:" word
    bool write_count = true;     // "$Sounds:" with the number of sounds
    std::vector<kit_sound_set_sound> sounds;
};

// "#Start", the rows, "#End".
std::string kit_sound_set_table_text(const std::vector<kit_sound_set>& sets);

// A demo sound: the file and the tone it is synthesised from (frequency 0 is noise).
struct kit_demo_sound_file {
    std::string file;
    float seconds;
    float frequency;
    float amplitude = 0.0f;  // 0: the default for a tone or a noise
};
// The demo's foley.tbl rows: every set the game looks up by name, each with its own sound.
std::vector<kit_sound_set> kit_demo_foley_sets();
std::vector<kit_demo_sound_file> kit_demo_foley_sounds();
