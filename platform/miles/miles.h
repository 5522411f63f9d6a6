// The digital sound driver the sound code plays through: one output device, sample handles
// that play in-memory .wav images (volume, pan, rate, loops, status), locked sample memory,
// one MP3 stream at a time decoded on a service thread, and queues of raw PCM for movies.
// OpenAL Soft underneath; all calls come from the main thread except the stream-end callback,
// which runs on the stream's service thread. Tests may open a loopback driver and render it.
#pragma once

#include <cstddef>
#include <cstdint>

struct ail_driver_rec;
struct ail_sample_rec;
struct ail_stream_rec;
struct ail_pcm_queue_rec;
using ail_driver = ail_driver_rec*;
using ail_sample = ail_sample_rec*;
using ail_stream = ail_stream_rec*;
using ail_pcm_queue = ail_pcm_queue_rec*;

// Sample and stream status.
constexpr uint32_t AIL_SMP_DONE = 2;
constexpr uint32_t AIL_SMP_PLAYING = 4;
constexpr uint32_t AIL_SMP_STOPPED = 8;

using ail_stream_callback = void (*)(ail_stream stream);

void ail_set_redist_directory(const char* folder);
int32_t ail_startup();
void ail_shutdown();   // closes whatever is still open

// Opens the default output (null when there is none). Only one driver is open at a time.
ail_driver ail_open_digital_driver(int32_t frequency, int32_t bits, int32_t channels, uint32_t flags);
void ail_close_digital_driver(ail_driver driver);
int32_t ail_digital_handle_release(ail_driver driver);     // 1 on success
int32_t ail_digital_handle_reacquire(ail_driver driver);   // 1 on success
int32_t ail_driver_channels(ail_driver driver);

ail_sample ail_allocate_sample_handle(ail_driver driver);
void ail_release_sample_handle(ail_sample sample);
// Stops the sample and detaches its data; volume 1, pan 0.5, loop count 1, status done.
void ail_init_sample(ail_sample sample);
// Attaches a .wav image of bytes bytes; 0 (and a sample that never plays) when it is not one.
int32_t ail_set_sample_file(ail_sample sample, const void* image, int32_t bytes);
void ail_set_sample_playback_rate(ail_sample sample, int32_t hz);
// Volume 0..1, pan 0 (left) .. 1 (right); non-finite values count as silence and centre.
void ail_set_sample_volume_pan(ail_sample sample, float volume, float pan);
void ail_set_sample_loop_count(ail_sample sample, int32_t count);   // 0 loops for ever
void ail_start_sample(ail_sample sample);    // from the beginning
void ail_end_sample(ail_sample sample);      // status done
void ail_stop_sample(ail_sample sample);     // status stopped, resumable
void ail_resume_sample(ail_sample sample);
uint32_t ail_sample_status(ail_sample sample);

// Sample memory: freeing a block first detaches it from every sample that holds it.
void* ail_mem_alloc_lock(uint32_t bytes);
void ail_mem_free_lock(void* block);

// MP3 (or any audio file the decoder reads) streamed from a file; null when unreadable.
ail_stream ail_open_stream(ail_driver driver, const char* path, int32_t memory);
void ail_close_stream(ail_stream stream);
void ail_start_stream(ail_stream stream);                   // plays from the beginning
void ail_pause_stream(ail_stream stream, int32_t on_off);   // also continues after a seek
// Positions are byte offsets into the file.
void ail_set_stream_position(ail_stream stream, int32_t offset);
int32_t ail_stream_position(ail_stream stream);
uint32_t ail_stream_status(ail_stream stream);
void ail_stream_volume_pan(ail_stream stream, float* volume, float* pan);
void ail_set_stream_volume_pan(ail_stream stream, float volume, float pan);
// fn runs once each time the stream has played to its end.
void ail_register_stream_callback(ail_stream stream, ail_stream_callback fn);

// A queue of 16-bit interleaved PCM that plays as it is fed (movie sound).
ail_pcm_queue ail_open_pcm_queue(ail_driver driver, int32_t sample_rate, int32_t channels);
void ail_pcm_queue_push(ail_pcm_queue queue, const int16_t* samples, int32_t frames);
void ail_pcm_queue_set_volume(ail_pcm_queue queue, float volume);
int32_t ail_pcm_queue_frames_queued(ail_pcm_queue queue);
void ail_close_pcm_queue(ail_pcm_queue queue);

// Test access: a loopback driver renders only when asked, in 16-bit stereo at frequency.
// Streams of a loopback driver have no service thread: rendering services them first.
ail_driver ail_open_loopback_driver(int32_t frequency);
void ail_loopback_render(ail_driver driver, int16_t* stereo_out, int32_t frames);
