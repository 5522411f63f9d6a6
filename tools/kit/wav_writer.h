// Synthesised sounds for fixtures and the demo: 16-bit PCM .wav images of tones and noise.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct kit_tone {
    int32_t sample_rate = 22050;
    int32_t channels = 1;            // 1 or 2; stereo puts the signal in both channels
    float seconds = 0.5f;
    float frequency = 440.0f;        // 0 gives noise
    float amplitude = 0.5f;          // of full scale
    float fade_seconds = 0.01f;      // ramps at both ends so the sound does not click
};

// 16-bit PCM samples (interleaved) of the tone.
std::vector<int16_t> kit_tone_samples(const kit_tone& tone);
// A RIFF image of interleaved 16-bit samples.
std::vector<uint8_t> kit_wav_image(const std::vector<int16_t>& samples, int32_t sample_rate, int32_t channels);
std::vector<uint8_t> kit_wav_tone(const kit_tone& tone);
bool kit_sound_write_file(const std::string& path, const std::vector<uint8_t>& bytes);
