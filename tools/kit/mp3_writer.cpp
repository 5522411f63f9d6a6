// MP3 images through libmp3lame, without a VBR tag frame so every frame carries sound.
#include "tools/kit/mp3_writer.h"

#include <lame/lame.h>

// Encodes the whole buffer with one LAME encoder in two steps, the samples and then the flush of
// what LAME still holds, and joins both outputs. A failure at either step returns an empty vector,
// not a partial image.
std::vector<uint8_t> kit_mp3_encode(const std::vector<int16_t>& samples, int32_t sample_rate, int32_t channels,
                                    int32_t kbps)
{
    std::vector<uint8_t> out;
    if ((channels != 1 && channels != 2) || sample_rate <= 0)
        return out;
    lame_global_flags* gf = lame_init();
    if (!gf)
        return out;
    lame_set_in_samplerate(gf, sample_rate);
    lame_set_out_samplerate(gf, sample_rate);
    lame_set_num_channels(gf, channels);
    lame_set_mode(gf, channels == 2 ? JOINT_STEREO : MONO);
    lame_set_brate(gf, kbps);
    lame_set_bWriteVbrTag(gf, 0);
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        return out;
    }
    int frames = int(samples.size() / size_t(channels));
    // LAME's worst case is 1.25 bytes per sample plus 7200; 16 are spare. For 22050 frames this
    // gives 34778 bytes.
    std::vector<uint8_t> chunk(size_t(1.25 * frames + 7200 + 16));
    int n = channels == 2
                ? lame_encode_buffer_interleaved(gf, const_cast<short*>(samples.data()), frames, chunk.data(),
                                                 int(chunk.size()))
                : lame_encode_buffer(gf, samples.data(), samples.data(), frames, chunk.data(), int(chunk.size()));
    // Copied out now because the flush below reuses chunk.
    if (n >= 0)
        out.assign(chunk.begin(), chunk.begin() + n);
    int tail = n >= 0 ? lame_encode_flush(gf, chunk.data(), int(chunk.size())) : -1;
    if (tail >= 0)
        out.insert(out.end(), chunk.begin(), chunk.begin() + tail);
    else
        out.clear();
    lame_close(gf);
    return out;
}
