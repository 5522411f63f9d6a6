// The digital driver on OpenAL Soft: device and context, sample handles over sources,
// .wav images turned into buffers once per memory block, locked memory, PCM queues.
#include "platform/miles/miles.h"

#include "platform/miles/miles_local.h"
#include "platform/miles/wav_reader.h"

// Plays sound through a single OpenAL device and context held in Driver, which must be open before
// samples or queues are made. A sample gets its sound from a .wav image in memory: the first
// attachment parses it into an OpenAL buffer, and later ones find that buffer by the image's
// address and share it. Freeing a locked block detaches the samples that use it and drops the
// buffer. PCM queues stand apart, with a source and buffers of their own that are reclaimed as
// they finish playing. Closing the driver releases samples, then buffers, then the context.
#define AL_ALEXT_PROTOTYPES 1
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// Handles given to callers point at the one static Driver, so they are never freed. The channel
// count is what the caller asked for, or 2 for loopback, and is not read back from the device.
struct ail_driver_rec {
    ALCdevice* device;
    ALCcontext* context;
    int32_t channels;
    bool loopback;
    bool released;
};

// The buffer is borrowed from Image_buffers and may be shared with other samples, while the source
// belongs to this sample. The ratio of rate to file_rate is the playback pitch.
struct ail_sample_rec {
    ALuint source;
    const void* image;     // attached memory block, null when none
    ALuint buffer;         // 0 when the image was not playable
    int32_t file_rate;
    int32_t rate;
    bool stereo;
    float volume;
    float pan;
    int32_t loop_count;
};

// The queue owns its source and the buffers in queued, which are kept oldest first.
struct ail_pcm_queue_rec {
    ALuint source;
    int32_t sample_rate;
    int32_t channels;
    std::vector<ALuint> queued;
};

namespace {

ail_driver_rec Driver;
bool Driver_open = false;
// All live sample handles. Closing the driver releases them through this list, and
// ail_mem_free_lock searches it for users of a block.
std::vector<ail_sample_rec*> Samples;

// One AL buffer per locked block that was attached as a sample image.
struct image_buffer {
    const void* image;
    ALuint buffer;
    int32_t rate;
    bool stereo;
};
std::vector<image_buffer> Image_buffers;

// Blocks from ail_mem_alloc_lock carry their size ahead of the caller's bytes.
constexpr size_t MEM_HEADER = 16;

void apply_volume_pan(ail_sample_rec* s)
{
    alSourcef(s->source, AL_GAIN, s->volume);
    // A unit direction in front of the listener: x = -1 hard left, +1 hard right.
    float x = s->pan * 2.0f - 1.0f;
    // The depth keeps the direction at length 1: a pan of 0.75 gives x = 0.5 and z = -0.866.
    // Clamping at 0 keeps a rounding error from reaching the square root as a negative number.
    alSource3f(s->source, AL_POSITION, x, 0.0f, -std::sqrt(std::fmax(0.0f, 1.0f - x * x)));
}

// A file recorded at 22050 Hz and played at 44100 gets pitch 2. Without two positive rates the
// pitch is left alone, and ail_start_sample refuses a rate of 0 or less.
void apply_rate(ail_sample_rec* s)
{
    if (s->file_rate > 0 && s->rate > 0)
        alSourcef(s->source, AL_PITCH, float(s->rate) / float(s->file_rate));
}

// Takes over the device: it is closed here on failure, so callers just return null, and otherwise
// it belongs to Driver.
bool open_context(ALCdevice* device, const ALCint* attributes, bool loopback, int32_t channels)
{
    ALCcontext* context = alcCreateContext(device, attributes);
    if (!context) {
        alcCloseDevice(device);
        return false;
    }
    alcMakeContextCurrent(context);
    // The game attenuates and pans itself.
    alDistanceModel(AL_NONE);
    Driver = {device, context, channels, loopback, false};
    Driver_open = true;
    return true;
}

// Compares addresses, not contents. The pointer is into the vector, so adding or erasing an entry
// makes it invalid.
image_buffer* find_image(const void* image)
{
    for (image_buffer& b : Image_buffers)
        if (b.image == image)
            return &b;
    return nullptr;
}

}  // namespace

bool ail_driver_is_loopback(ail_driver driver) { return driver && driver->loopback; }

void ail_set_redist_directory(const char*) {}

int32_t ail_startup() { return 1; }

void ail_shutdown()
{
    if (Driver_open)
        ail_close_digital_driver(&Driver);
}

// Only one driver can be open at a time, loopback included, and a second request returns null.
ail_driver ail_open_digital_driver(int32_t, int32_t, int32_t channels, uint32_t)
{
    if (Driver_open)
        return nullptr;
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device)
        return nullptr;
    const ALCint attributes[] = {ALC_HRTF_SOFT, ALC_FALSE, 0};
    if (!open_context(device, attributes, false, channels))
        return nullptr;
    return &Driver;
}

// Opens a device without sound output. Mixing advances only when ail_loopback_render asks for
// frames, in the 16-bit stereo format requested below.
ail_driver ail_open_loopback_driver(int32_t frequency)
{
    if (Driver_open)
        return nullptr;
    ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
    if (!device)
        return nullptr;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, frequency, ALC_HRTF_SOFT, ALC_FALSE, 0};
    if (!open_context(device, attributes, true, 2))
        return nullptr;
    return &Driver;
}

void ail_loopback_render(ail_driver driver, int16_t* stereo_out, int32_t frames)
{
    if (!driver || !driver->loopback || frames <= 0)
        return;
    // Streams are serviced before mixing so that their new data can be part of these frames. The
    // output must have room for two values per frame.
    ail_streams_service_all();
    alcRenderSamplesSOFT(driver->device, stereo_out, frames);
}

void ail_close_digital_driver(ail_driver driver)
{
    if (!driver || !Driver_open)
        return;
    ail_streams_close_all();
    // Releasing a handle removes it from Samples, which is what ends this loop. It comes before
    // the buffers because OpenAL will not delete one still attached to a source.
    while (!Samples.empty())
        ail_release_sample_handle(Samples.back());
    for (image_buffer& b : Image_buffers)
        alDeleteBuffers(1, &b.buffer);
    Image_buffers.clear();
    // A context should not be current when it is destroyed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(Driver.context);
    alcCloseDevice(Driver.device);
    Driver = {};
    Driver_open = false;
}

int32_t ail_digital_handle_release(ail_driver driver)
{
    if (!driver)
        return 0;
    // A loopback device has no playback of its own to pause, so just the flag changes.
    if (!driver->loopback)
        alcDevicePauseSOFT(driver->device);
    driver->released = true;
    return 1;
}

int32_t ail_digital_handle_reacquire(ail_driver driver)
{
    if (!driver)
        return 0;
    if (!driver->loopback)
        alcDeviceResumeSOFT(driver->device);
    driver->released = false;
    return alcGetError(driver->device) == ALC_NO_ERROR ? 1 : 0;
}

int32_t ail_driver_channels(ail_driver driver) { return driver ? driver->channels : 0; }

ail_sample ail_allocate_sample_handle(ail_driver driver)
{
    if (!driver)
        return nullptr;
    ALuint source = 0;
    // Clears any earlier error so that the check below reports on alGenSources alone.
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    auto* s = new ail_sample_rec{};
    s->source = source;
    // Positions count from the listener, so the pan direction holds wherever the listener is.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    Samples.push_back(s);
    ail_init_sample(s);
    return s;
}

// Frees the source and the handle but not the buffer, which stays in Image_buffers for other
// samples and for the next attachment of the same image.
void ail_release_sample_handle(ail_sample sample)
{
    if (!sample)
        return;
    alSourceStop(sample->source);
    alSourcei(sample->source, AL_BUFFER, 0);
    alDeleteSources(1, &sample->source);
    for (size_t i = 0; i < Samples.size(); ++i)
        if (Samples[i] == sample) {
            Samples.erase(Samples.begin() + long(i));
            break;
        }
    delete sample;
}

// Returns the sample to full volume, centre pan and no image. A new image has to be attached
// before it can play again.
void ail_init_sample(ail_sample s)
{
    if (!s)
        return;
    alSourceStop(s->source);
    alSourceRewind(s->source);
    alSourcei(s->source, AL_BUFFER, 0);
    alSourcei(s->source, AL_LOOPING, AL_FALSE);
    alSourcef(s->source, AL_PITCH, 1.0f);
    s->image = nullptr;
    s->buffer = 0;
    s->file_rate = 0;
    s->rate = 0;
    s->stereo = false;
    s->volume = 1.0f;
    s->pan = 0.5f;
    s->loop_count = 1;
    apply_volume_pan(s);
}

// For an image already known, the cached buffer is used and bytes is not consulted. On failure the
// sample keeps buffer 0, which makes ail_start_sample do nothing.
int32_t ail_set_sample_file(ail_sample s, const void* image, int32_t bytes)
{
    if (!s)
        return 0;
    // OpenAL does not allow the buffer of a playing or paused source to be changed.
    alSourceStop(s->source);
    alSourcei(s->source, AL_BUFFER, 0);
    s->image = image;
    s->buffer = 0;
    image_buffer* known = find_image(image);
    if (!known) {
        wav_view wav;
        if (!image || bytes <= 0 || !wav_parse(image, size_t(bytes), &wav))
            return 0;
        ALenum format = wav.channels == 2 ? (wav.bits == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8)
                                          : (wav.bits == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
        ALuint buffer = 0;
        alGetError();
        alGenBuffers(1, &buffer);
        alBufferData(buffer, format, wav.samples, ALsizei(wav.sample_bytes), wav.sample_rate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            return 0;
        }
        Image_buffers.push_back({image, buffer, wav.sample_rate, wav.channels == 2});
        known = &Image_buffers.back();
    }
    s->buffer = known->buffer;
    s->file_rate = known->rate;
    // Attaching an image resets the rate to that of the file, so a different playback rate must be
    // set after this call.
    s->rate = known->rate;
    s->stereo = known->stereo;
    alSourcei(s->source, AL_BUFFER, ALint(s->buffer));
    // Stereo images play as they are; only mono ones are panned.
    alSourcei(s->source, AL_DIRECT_CHANNELS_SOFT, s->stereo ? AL_TRUE : AL_FALSE);
    alSourcef(s->source, AL_PITCH, 1.0f);
    return 1;
}

void ail_set_sample_playback_rate(ail_sample s, int32_t hz)
{
    if (!s)
        return;
    s->rate = hz;
    apply_rate(s);
}

void ail_set_sample_volume_pan(ail_sample s, float volume, float pan)
{
    if (!s)
        return;
    // An infinite or NaN volume becomes silence and such a pan becomes centre. The others are
    // clamped to 0..1, the range apply_volume_pan relies on.
    s->volume = std::isfinite(volume) ? std::fmin(std::fmax(volume, 0.0f), 1.0f) : 0.0f;
    s->pan = std::isfinite(pan) ? std::fmin(std::fmax(pan, 0.0f), 1.0f) : 0.5f;
    apply_volume_pan(s);
}

void ail_set_sample_loop_count(ail_sample s, int32_t count)
{
    if (!s)
        return;
    s->loop_count = count;
    // A count of 0 means looping until the sample is stopped.
    alSourcei(s->source, AL_LOOPING, count == 0 ? AL_TRUE : AL_FALSE);
}

void ail_start_sample(ail_sample s)
{
    // A sample without a playable image, or at a rate that cannot be played, stays done.
    if (!s || !s->buffer || s->rate <= 0)
        return;
    // Rewinding first makes a sample that is playing or paused begin again from the start.
    alSourceRewind(s->source);
    alSourcePlay(s->source);
}

void ail_end_sample(ail_sample s)
{
    if (s)
        alSourceStop(s->source);
}

// Pauses only a playing sample, and ail_resume_sample continues only a paused one. A finished or
// ended sample is therefore not started again by a resume.
void ail_stop_sample(ail_sample s)
{
    if (s && ail_sample_status(s) == AIL_SMP_PLAYING)
        alSourcePause(s->source);
}

void ail_resume_sample(ail_sample s)
{
    if (s && ail_sample_status(s) == AIL_SMP_STOPPED)
        alSourcePlay(s->source);
}

// A paused source is reported as stopped. One that has never played, was ended or ran out is
// reported as done, as is one whose state could not be read.
uint32_t ail_sample_status(ail_sample s)
{
    if (!s)
        return AIL_SMP_DONE;
    ALint state = AL_INITIAL;
    alGetSourcei(s->source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING)
        return AIL_SMP_PLAYING;
    if (state == AL_PAUSED)
        return AIL_SMP_STOPPED;
    return AIL_SMP_DONE;
}

void* ail_mem_alloc_lock(uint32_t bytes)
{
    // The size is widened before the header is added, so on 64-bit platforms a request near the
    // 32-bit limit cannot wrap to a small block.
    auto* block = static_cast<uint8_t*>(std::malloc(size_t(bytes) + MEM_HEADER));
    if (!block)
        return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    // The caller's pointer lies 16 bytes into the allocation, so it must go back through
    // ail_mem_free_lock and not to free.
    return block + MEM_HEADER;
}

void ail_mem_free_lock(void* block)
{
    if (!block)
        return;
    // OpenAL refuses to delete a buffer that a source still holds.
    for (ail_sample_rec* s : Samples)
        if (s->image == block) {
            alSourceStop(s->source);
            alSourcei(s->source, AL_BUFFER, 0);
            s->image = nullptr;
            s->buffer = 0;
        }
    for (size_t i = 0; i < Image_buffers.size(); ++i)
        if (Image_buffers[i].image == block) {
            alDeleteBuffers(1, &Image_buffers[i].buffer);
            // The entry has to go along with the block. A later allocation could land on the same
            // address, and find_image would then return the old sound for it.
            Image_buffers.erase(Image_buffers.begin() + long(i));
            break;
        }
    std::free(static_cast<uint8_t*>(block) - MEM_HEADER);
}

// Gives the queue a fixed position in front of the listener and no pan. The source is not entered
// in Samples, so it is released through ail_close_pcm_queue.
ail_pcm_queue ail_open_pcm_queue(ail_driver driver, int32_t sample_rate, int32_t channels)
{
    if (!driver || sample_rate <= 0 || (channels != 1 && channels != 2))
        return nullptr;
    ALuint source = 0;
    alGetError();
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR)
        return nullptr;
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0.0f, 0.0f, -1.0f);
    alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    return new ail_pcm_queue_rec{source, sample_rate, channels, {}};
}

// Deletes the buffers the source has finished with and forgets them in queued. Those playing or
// waiting stay.
static void pcm_queue_reclaim(ail_pcm_queue q)
{
    ALint processed = 0;
    alGetSourcei(q->source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0 && !q->queued.empty()) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(q->source, 1, &buffer);
        alDeleteBuffers(1, &buffer);
        for (size_t i = 0; i < q->queued.size(); ++i)
            if (q->queued[i] == buffer) {
                q->queued.erase(q->queued.begin() + long(i));
                break;
            }
    }
}

void ail_pcm_queue_push(ail_pcm_queue q, const int16_t* samples, int32_t frames)
{
    if (!q || !samples || frames <= 0)
        return;
    // Finished buffers must leave before a possible restart below, because playing a stopped
    // source begins at the head of its queue and would repeat them.
    pcm_queue_reclaim(q);
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, q->channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples,
                 ALsizei(frames) * q->channels * 2, q->sample_rate);
    alSourceQueueBuffers(q->source, 1, &buffer);
    q->queued.push_back(buffer);
    ALint state = AL_INITIAL;
    alGetSourcei(q->source, AL_SOURCE_STATE, &state);
    if (state != AL_PLAYING)
        alSourcePlay(q->source);   // first push, or the queue ran dry
}

void ail_pcm_queue_set_volume(ail_pcm_queue q, float volume)
{
    if (q)
        alSourcef(q->source, AL_GAIN, std::isfinite(volume) ? std::fmax(volume, 0.0f) : 0.0f);
}

// Counts whole buffers, so the one now playing is included in full until it finishes. A stereo
// buffer of 4096 bytes counts as 1024 frames.
int32_t ail_pcm_queue_frames_queued(ail_pcm_queue q)
{
    if (!q)
        return 0;
    pcm_queue_reclaim(q);
    int32_t frames = 0;
    for (ALuint b : q->queued) {
        ALint size = 0;
        alGetBufferi(b, AL_SIZE, &size);
        frames += size / (2 * q->channels);
    }
    return frames;
}

void ail_close_pcm_queue(ail_pcm_queue q)
{
    if (!q)
        return;
    alSourceStop(q->source);
    // On a stopped source this detaches the entire queue, after which the buffers can be deleted.
    alSourcei(q->source, AL_BUFFER, 0);
    for (ALuint b : q->queued)
        alDeleteBuffers(1, &b);
    alDeleteSources(1, &q->source);
    delete q;
}
