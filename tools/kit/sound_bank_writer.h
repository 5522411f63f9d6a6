// The sound-bank table writer (greyfinch.btz and its language variants).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kit_bank_sound {
    std::string name;            // file name such as "gun01.wav"
    int32_t length_ms = 0;
    int32_t second_word = 0;
    uint32_t envelope = 0;
    uint32_t pitch_flags = 0;    // pitch in bits 0-15, flags 16-19, variation in cents from bit 20
    float repeat_delay = 0.0f;   // seconds, ambient sounds
    float random_delay = 0.0f;
};

constexpr uint32_t KIT_BANK_AMBIENT = 0x10000;
constexpr uint32_t KIT_BANK_LOOPING = 0x20000;
constexpr uint32_t KIT_BANK_PRELOAD = 0x40000;
constexpr uint32_t KIT_BANK_GROUP_2 = 0x80000;

// The pitch whose playback rate comes closest to sample_rate Hz.
int32_t kit_bank_pitch_for_rate(int32_t sample_rate);
// A record for a .wav image: its true length and pitch, with flags and a variation in cents.
kit_bank_sound kit_bank_sound_for_wav(const std::string& name, const std::vector<uint8_t>& wav, uint32_t flags,
                                      int32_t variation_cents = 0);
std::vector<uint8_t> kit_sound_bank(const std::vector<kit_bank_sound>& sounds);
