// The sound-bank table: every sound file the game may play with its playback properties,
// one file per language ("greyfinch.btz", "greyfinch_german.btz", "greyfinch_french.btz"),
// read whole at sound start-up and indexed by name without regard to case ("+" reads as "P").
// Descriptors live here for the whole run; the sound core points at them. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t SNDBANK_MAX_BYTES = 0x40000;
constexpr int32_t SNDBANK_RECORD_BYTES = 36;
constexpr int32_t SNDBANK_MAX_RECORDS = (SNDBANK_MAX_BYTES - 4) / SNDBANK_RECORD_BYTES;

// Bits of sound_desc::pitch_flags.
constexpr uint32_t SNDDESC_PITCH_MASK = 0xFFFF;
constexpr uint32_t SNDDESC_AMBIENT = 0x10000;
constexpr uint32_t SNDDESC_LOOPING = 0x20000;
constexpr uint32_t SNDDESC_PRELOAD = 0x40000;
constexpr uint32_t SNDDESC_GROUP_2 = 0x80000;
constexpr int32_t SNDDESC_VARIATION_SHIFT = 20;

struct sound_desc {
    int32_t length_ms;
    int32_t second_word;
    uint32_t envelope;
    uint32_t unused[2];
    uint32_t pitch_flags;
    float repeat_delay;        // seconds, ambient sounds
    float random_delay;        // seconds, ambient sounds; 0 none
};

// The pitch as a signed 16-bit value, in units of 48000/4096 Hz.
inline int32_t sound_desc_pitch(const sound_desc* d) { return int16_t(d->pitch_flags & SNDDESC_PITCH_MASK); }
// The pitch variation in cents.
inline int32_t sound_desc_variation(const sound_desc* d) { return int32_t(d->pitch_flags >> SNDDESC_VARIATION_SHIFT); }

// Reads the table of the current language; a missing, oversized or damaged table is fatal.
void sndbank_load();
int32_t sndbank_find(const char* name, const char** name_out, sound_desc** desc_out);
int32_t sndbank_count();
void sndbank_get(int32_t index, const char** name_out, sound_desc** desc_out);
// The file name of the table for a language (0 English, 1 German, 2 French).
const char* sndbank_file_name(int32_t language);
