// The driver layer over platform/miles: samples, the sample cache, virtual voices, the stream.
#include "audio_input/sound_driver.h"

#include "audio_input/sound_core.h"
#include "audio_input/sound_files.h"
#include "core/fatal_error.h"
#include "core/timer.h"

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Drives the Miles library: a fixed pool of samples, the cached sample data, ambient voices and
// one music stream. Playing a sound binds a pool sample to its entry in Snd_entries and raises the
// play count; unbinding lowers it, and only data with no plays left may be trimmed. snddrv_frame
// moves the voices, unbinds finished samples and then trims the cache. snddrv_startup must come
// before any playing, and data must be loaded with snddrv_load_sample before snddrv_play_sample.
// The stream works apart from the samples: snddrv_stream_open picks the file and
// snddrv_stream_start opens it.
snddrv_sample_slot Snddrv_samples[SNDDRV_SAMPLES];
sound_voice Snddrv_voices[SNDDRV_VOICES];
// Bytes held by loaded entries; it must change together with each entry's data and size.
int32_t Snddrv_cache_total = 0;
// The head is the sound played longest ago, where trimming begins; the tail is the one played
// last.
int32_t Snddrv_lru_head = -1;
int32_t Snddrv_lru_tail = -1;

namespace {

ail_driver Driver = nullptr;
// Tells a device given up for a while from a driver that was never started: snddrv_release_device
// clears Ready but leaves this set, so the device can be reacquired.
bool Driver_held = false;
bool Ready = false;
bool Reacquire_pending = false;
int32_t Channels = 2;
bool Exit_hook_registered = false;

ail_stream Stream = nullptr;
char Stream_name[260];
char Stream_path[1024];
// Written by the end callback on the stream's thread.
std::atomic<uint8_t> Stream_ended{0};

ail_driver open_default(int32_t channels) { return ail_open_digital_driver(22050, 16, channels, 0); }
snddrv_open_fn Open_hook = open_default;

void shutdown_at_exit() { ail_shutdown(); }

sound_entry* entry_of(int32_t sound)
{
    return sound >= 0 && sound < SND_MAX_SOUNDS ? &Snd_entries[sound] : nullptr;
}

// Milliseconds on the unpaused clock from then to now, across its wrap.
int32_t ms_since(int32_t then)
{
    // A negative difference means the clock wrapped in between. From 5 ms before the wrap to 10 ms
    // after it, adding TIMESTAMP_WRAP gives 15.
    int32_t d = timestamp_unpaused_clock() - then;
    return d < 0 ? d + TIMESTAMP_WRAP : d;
}

void free_entry_data(sound_entry* e)
{
    // The size is subtracted before it is zeroed. Unlinking from the list is left to the callers,
    // and the loaded flag stays set until the core compares it with the data pointer.
    Snddrv_cache_total -= e->size;
    snddrv_mem_free(e->data);
    e->data = nullptr;
    e->size = 0;
}

}  // namespace

void snddrv_set_open_hook(snddrv_open_fn fn) { Open_hook = fn ? fn : open_default; }

ail_driver snddrv_driver() { return Driver; }
bool snddrv_is_ready() { return Ready; }
int32_t snddrv_channels() { return Channels; }

// The factor is 48000/4096, and 0.6 is added to the pitch before scaling. Pitch 2048 gives 24007
// Hz after truncation.
int32_t snddrv_rate_hz(int32_t pitch) { return int32_t((double(pitch) + 0.6) * 11.71875); }

bool snddrv_startup()
{
    ail_set_redist_directory("miles");
    // Startup can run many times in one process, but the exit handler is registered once.
    if (!Exit_hook_registered) {
        std::atexit(shutdown_at_exit);
        Exit_hook_registered = true;
    }
    ail_startup();
    Driver_held = true;
    Driver = Open_hook(Channels);
    // Handles are emptied before the driver is checked, so a failed open leaves none from an
    // earlier driver.
    for (snddrv_sample_slot& s : Snddrv_samples)
        s = {nullptr, -1};
    if (!Driver) {
        Ready = false;
        return false;
    }
    for (snddrv_sample_slot& s : Snddrv_samples) {
        s.handle = ail_allocate_sample_handle(Driver);
        ail_init_sample(s.handle);
    }
    Ready = true;
    Stream = nullptr;
    Stream_name[0] = Stream_path[0] = '\0';
    for (int32_t i = 0; i < SNDDRV_VOICES; ++i)
        snddrv_voice_clear(i);
    return true;
}

// Gives back the handles and their play counts, then lifts the preload holds so that
// snddrv_stop_all frees that data too. The stream is closed in there as well, while the driver is
// still open.
void snddrv_shutdown()
{
    for (snddrv_sample_slot& s : Snddrv_samples) {
        if (s.handle)
            ail_release_sample_handle(s.handle);
        s.handle = nullptr;
        if (sound_entry* e = entry_of(s.sound))
            --e->play_count;
        s.sound = -1;
    }
    for (sound_entry& e : Snd_entries)
        if (e.keep) {
            e.keep = 0;
            --e.play_count;
        }
    snddrv_stop_all();
    if (Driver)
        ail_close_digital_driver(Driver);
    Driver = nullptr;
    ail_shutdown();
    Driver_held = false;
    Ready = false;
}

void snddrv_restart_channels(bool mono)
{
    int32_t wanted = mono ? 1 : 2;
    char name[sizeof Stream_name] = "";
    int32_t position = 0;
    float volume = 0.0f;
    // The name, position and volume are taken now because the shutdown below closes the stream and
    // empties Stream_name. A stream that is not playing is not brought back.
    bool resume = Stream && ail_stream_status(Stream) == AIL_SMP_PLAYING;
    if (resume) {
        std::snprintf(name, sizeof name, "%s", Stream_name);
        position = ail_stream_position(Stream);
        ail_stream_volume_pan(Stream, &volume, nullptr);
    }
    if (wanted == Channels)
        return;
    Channels = wanted;
    // The channel count is fixed when the driver is opened, so changing it means a full shutdown
    // and startup, which drops the loaded data and the voices.
    if (Driver)
        snddrv_shutdown();
    snddrv_startup();
    if (!resume || !Driver)
        return;
    snddrv_stream_open(name);
    Stream = ail_open_stream(Driver, Stream_path, 0);
    if (!Stream)
        fatal_error("Unable to open music stream %s", Stream_path);
    Stream_ended.store(0);
    ail_start_stream(Stream);
    ail_set_stream_position(Stream, position);
    ail_pause_stream(Stream, 0);
    ail_set_stream_volume_pan(Stream, volume, 0.5f);
    ail_register_stream_callback(Stream, snddrv_stream_end_callback);
}

// Returns the pool index, or -1 when no sample is free. The sound's data must already be loaded;
// nothing is loaded here.
int32_t snddrv_play_sample(int32_t sound, float pan, float volume, int32_t rate, bool dont_start, bool loop)
{
    sound_entry* e = entry_of(sound);
    if (!e || !(volume >= 0.0f))   // also refuses a volume that is not a number
        return -1;
    volume = std::fmin(volume, 1.0f);
    pan = std::isfinite(pan) ? std::fmin(std::fmax(pan, -1.0f), 1.0f) : 0.0f;
    int32_t i = snddrv_sample_find_free();
    if (i < 0)
        return -1;
    ail_sample h = Snddrv_samples[i].handle;
    ail_set_sample_file(h, e->data, e->size);
    Snddrv_samples[i].sound = sound;
    // Moves the sound to the recent end of the list and counts this play; snddrv_sample_unbind
    // takes the count back.
    snddrv_lru_touch(sound);
    ail_set_sample_playback_rate(h, snddrv_rate_hz(rate));
    // Miles takes pan from 0 to 1, so -1 becomes 0, the centre 0 becomes 0.5 and 1 stays 1.
    ail_set_sample_volume_pan(h, volume, (pan + 1.0f) * 0.5f);
    // A loop count of 0 means endless repetition in Miles.
    if (loop)
        ail_set_sample_loop_count(h, 0);
    if (!dont_start)
        ail_start_sample(h);
    return i;
}

// Only samples that are done are reused, so one stopped by snddrv_pause keeps its place. The
// result is not reserved: the caller must bind a sound to it before asking again.
int32_t snddrv_sample_find_free()
{
    for (int32_t i = 0; i < SNDDRV_SAMPLES; ++i) {
        snddrv_sample_slot& s = Snddrv_samples[i];
        if (!s.handle || ail_sample_status(s.handle) != AIL_SMP_DONE)
            continue;
        // The previous sound may not have been swept by snddrv_frame yet; without this its play
        // count would never come down and its data would stay in the cache.
        snddrv_sample_unbind(i);
        ail_init_sample(s.handle);
        // A sample can finish before its slot's length has passed (a raised pitch); whoever
        // held it lets go, so that a later stop or volume change never reaches the new sound.
        for (sound_instance& slot : Snd_instances)
            if (slot.sample == i)
                slot.sample = SND_NO_SAMPLE;
        for (sound_voice& v : Snddrv_voices)
            if (v.sample == i)
                v.sample = -1;
        return i;
    }
    return -1;
}

void snddrv_sample_set_pan_volume(int32_t sample, float pan, float volume)
{
    if (sample < 0 || sample >= SNDDRV_SAMPLES || !Snddrv_samples[sample].handle)
        return;
    ail_set_sample_volume_pan(Snddrv_samples[sample].handle, volume, (pan + 1.0f) * 0.5f);
}

void snddrv_sample_end(int32_t sample)
{
    if (sample < 0 || sample >= SNDDRV_SAMPLES)
        return;
    ail_end_sample(Snddrv_samples[sample].handle);
    snddrv_sample_unbind(sample);
}

// May be called twice for the same sample: the sound becomes -1, so a second call finds no entry
// and lowers no count.
void snddrv_sample_unbind(int32_t sample)
{
    if (sample < 0 || sample >= SNDDRV_SAMPLES)
        return;
    if (sound_entry* e = entry_of(Snddrv_samples[sample].sound))
        --e->play_count;
    Snddrv_samples[sample].sound = -1;
}

bool snddrv_sample_loaded(int32_t sound)
{
    sound_entry* e = entry_of(sound);
    return e && e->data;
}

bool snddrv_load_sample(int32_t sound)
{
    sound_entry* e = entry_of(sound);
    if (!e || !e->name)
        return false;
    // Goes by the data pointer, not the flag, and repairs the flag if the data is there.
    if (e->data) {
        e->flags |= SND_ENTRY_LOADED;
        return true;
    }
    int32_t size = snd_file_size(e->name);
    if (size <= 0)
        return false;
    void* block = snddrv_mem_alloc(size);
    if (!block)
        return false;
    // A short read is a failure: truncated data never plays.
    if (snd_file_read(e->name, block, size) != size) {
        snddrv_mem_free(block);
        return false;
    }
    e->data = block;
    e->size = size;
    e->flags |= SND_ENTRY_LOADED;
    // Nothing can be playing data that has only just arrived. The entry joins the recency list at
    // its first play, not here.
    e->play_count = 0;
    Snddrv_cache_total += size;
    return true;
}

void* snddrv_mem_alloc(int32_t bytes) { return bytes > 0 ? ail_mem_alloc_lock(uint32_t(bytes)) : nullptr; }

void snddrv_mem_free(void* block)
{
    if (block)
        ail_mem_free_lock(block);
}

// Claims a voice without starting a sample. With started at 0, the next audible frame starts it at
// once, whatever the delay; the delay counts only for restarts.
int32_t snddrv_voice_alloc(int32_t sound, float pan, float volume, int32_t rate, int32_t length, int32_t word,
                           int32_t delay)
{
    sound_entry* e = entry_of(sound);
    if (!e || !e->desc || !(e->desc->pitch_flags & SNDDESC_AMBIENT))
        return -1;
    for (int32_t i = 0; i < SNDDRV_VOICES; ++i) {
        sound_voice& v = Snddrv_voices[i];
        if (v.busy)
            continue;
        v.pan = pan;
        v.volume = volume;
        v.rate = int16_t(rate);
        v.length = int16_t(length);
        v.word = int16_t(word);
        v.delay = delay;
        v.busy = 1;
        v.sound = sound;
        v.sample = -1;
        v.started = 0;
        v.restart = 0;
        return i;
    }
    return -1;
}

void snddrv_voice_set(int32_t voice, int32_t rate, int32_t length, int32_t word, int32_t delay)
{
    if (voice < 0 || voice >= SNDDRV_VOICES)
        return;
    sound_voice& v = Snddrv_voices[voice];
    // Refused while a sample is playing, so the rate and delay of a running play are not changed
    // under it.
    if (!v.busy || v.sample >= 0)
        return;
    v.rate = int16_t(rate);
    v.length = int16_t(length);
    v.word = int16_t(word);
    v.delay = delay;
    v.restart = 1;
}

// Resets the record only. A sample still playing for the voice has to be ended separately, as
// snddrv_stop_all does.
void snddrv_voice_clear(int32_t voice)
{
    if (voice < 0 || voice >= SNDDRV_VOICES)
        return;
    Snddrv_voices[voice] = {0.0f, 1.0f, 0, -1, -1, 0, 0, 0, 0, 0, 0, 0};
}

namespace {

void voice_frame(sound_voice& v)
{
    // A finished one-shot sample is let go, so that a restart request can be honoured.
    if (v.sample >= 0 && Snddrv_samples[v.sample].sound != v.sound)
        v.sample = -1;
    if (v.sample >= 0 && Snddrv_samples[v.sample].handle &&
        ail_sample_status(Snddrv_samples[v.sample].handle) == AIL_SMP_DONE) {
        snddrv_sample_unbind(v.sample);
        v.sample = -1;
    }
    // Negated so that a volume that is not a number counts as silent. An inaudible voice gives its
    // sample back to the pool but stays busy.
    if (!(v.volume > SNDDRV_AUDIBLE)) {
        if (v.sample >= 0)
            snddrv_sample_end(v.sample);
        v.sample = -1;
        return;
    }
    if (v.sample >= 0) {
        snddrv_sample_set_pan_volume(v.sample, v.pan, v.volume);
        return;
    }
    const sound_desc* d = Snd_entries[v.sound].desc;
    bool looping = d && (d->pitch_flags & SNDDESC_LOOPING);
    // Looping sounds start again whenever they are audible without a sample. Others start once by
    // themselves, and after that only on a restart request once the delay since the last start has
    // passed.
    if (!(looping || !v.started || (v.restart && ms_since(v.start_time) >= v.delay)))
        return;
    v.restart = 0;
    v.start_time = timestamp_unpaused_clock();
    // Set before the load, so a one-shot sound that cannot be loaded is not tried again on every
    // frame.
    v.started = 1;
    if (snddrv_load_sample(v.sound)) {
        int32_t s = snddrv_play_sample(v.sound, v.pan, v.volume, v.rate, false, looping);
        v.sample = int8_t(s);
    }
}

}  // namespace

void snddrv_frame()
{
    if (Reacquire_pending) {
        // Cleared before the call because a failed attempt sets it again, which gives one try per
        // frame.
        Reacquire_pending = false;
        snddrv_reacquire_device();
    }
    for (sound_voice& v : Snddrv_voices)
        if (v.busy)
            voice_frame(v);
    // Sweeps up samples that no voice owns, such as those from snd_start. It runs before the trim
    // so that sounds that have just finished can be freed in the same frame.
    for (int32_t i = 0; i < SNDDRV_SAMPLES; ++i) {
        snddrv_sample_slot& s = Snddrv_samples[i];
        if (s.sound >= 0 && s.handle && ail_sample_status(s.handle) == AIL_SMP_DONE)
            snddrv_sample_unbind(i);
    }
    if (Snddrv_cache_total > SNDDRV_CACHE_LIMIT)
        snddrv_cache_trim(Snddrv_cache_total - SNDDRV_CACHE_LIMIT);
}

void snddrv_cache_trim(int32_t bytes)
{
    int32_t freed = 0;
    int32_t i = Snddrv_lru_head;
    while (i >= 0 && freed < bytes) {
        sound_entry& e = Snd_entries[i];
        // Read before the unlink, which sets the entry's links to -1.
        int32_t next = e.newer;
        // Playing and preloaded sounds are passed over, so less than asked may be freed. Whole
        // sounds go at a time, so it may also be more: asked for 1000 bytes with two idle sounds
        // of 600, it frees 1200.
        if (e.play_count <= 0) {
            freed += e.size;
            free_entry_data(&e);
            snddrv_lru_unlink(i);
        }
        i = next;
    }
}

void snddrv_lru_unlink(int32_t sound)
{
    sound_entry* e = entry_of(sound);
    if (!e)
        return;
    // The only entry in the list has no neighbours, so the head must be checked too. Without this
    // test, unlinking an entry that is not in the list would empty the head and tail.
    bool linked = e->older >= 0 || e->newer >= 0 || Snddrv_lru_head == sound;
    if (linked) {
        if (e->older >= 0)
            Snd_entries[e->older].newer = e->newer;
        else
            Snddrv_lru_head = e->newer;
        if (e->newer >= 0)
            Snd_entries[e->newer].older = e->older;
        else
            Snddrv_lru_tail = e->older;
    }
    e->older = e->newer = -1;
}

void snddrv_lru_touch(int32_t sound)
{
    sound_entry* e = entry_of(sound);
    if (!e)
        return;
    // Taken out first, so a sound played again moves to the tail instead of being linked twice.
    snddrv_lru_unlink(sound);
    e->older = Snddrv_lru_tail;
    if (Snddrv_lru_tail >= 0)
        Snd_entries[Snddrv_lru_tail].newer = sound;
    else
        Snddrv_lru_head = sound;
    Snddrv_lru_tail = sound;
    ++e->play_count;
}

// Silences everything and frees all data not marked keep. Samples are ended before the data is
// freed, because the library plays straight from that memory.
void snddrv_stop_all()
{
    snddrv_stream_close();
    for (int32_t i = 0; i < SNDDRV_VOICES; ++i)
        if (Snddrv_voices[i].busy)
            snddrv_voice_clear(i);
    for (int32_t i = 0; i < SNDDRV_SAMPLES; ++i)
        if (Snddrv_samples[i].handle)
            snddrv_sample_end(i);
    for (int32_t i = 0; i < SND_MAX_SOUNDS; ++i) {
        sound_entry& e = Snd_entries[i];
        if (e.data && !e.keep) {
            snddrv_lru_unlink(i);
            free_entry_data(&e);
        }
    }
}

void snddrv_pause(int32_t flag)
{
    for (snddrv_sample_slot& s : Snddrv_samples) {
        if (!s.handle)
            continue;
        uint32_t status = ail_sample_status(s.handle);
        // Only playing samples are stopped and only stopped ones resumed, so a finished sample
        // does not start again when the pause ends.
        if (flag == 1 && status == AIL_SMP_PLAYING)
            ail_stop_sample(s.handle);
        else if (flag == 0 && status == AIL_SMP_STOPPED)
            ail_resume_sample(s.handle);
    }
    if (Stream)
        ail_pause_stream(Stream, flag);
}

// Lets go of the audio device but keeps the driver handle, which snddrv_reacquire_device needs.
void snddrv_release_device()
{
    if (Ready && Driver_held)
        ail_digital_handle_release(Driver);
    Ready = false;
}

void snddrv_reacquire_device()
{
    if (Ready || !Driver_held)
        return;
    if (ail_digital_handle_reacquire(Driver))
        Ready = true;
    else
        Reacquire_pending = true;
}

// Chooses the file but opens no stream. A path such as "Music\Theme.wav" is looked up as
// "theme.mp3", and a missing file is fatal. The name must not be the pointer from
// snddrv_stream_name, because the close below empties that buffer before it is copied.
void snddrv_stream_open(const char* name)
{
    if (!name)
        return;
    // The bare file name without its extension, lower-cased, as ".mp3".
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            base = p + 1;
    char file[sizeof Stream_name];
    // The bound leaves room for the four characters of ".mp3" and the terminator.
    size_t n = 0;
    for (; base[n] && n + 5 < sizeof file; ++n)
        file[n] = char(std::tolower(static_cast<unsigned char>(base[n])));
    file[n] = '\0';
    if (char* dot = std::strrchr(file, '.'))
        *dot = '\0';
    std::strcat(file, ".mp3");
    char path[sizeof Stream_path];
    if (!snd_file_path(file, path, int32_t(sizeof path)))
        fatal_error("Unable to find music stream %s", file);
    snddrv_stream_close();
    std::snprintf(Stream_name, sizeof Stream_name, "%s", name);
    std::snprintf(Stream_path, sizeof Stream_path, "%s", path);
}

void snddrv_stream_start(float volume)
{
    // A stream that is already open is started again and the volume argument is not applied.
    if (Stream) {
        ail_start_stream(Stream);
        return;
    }
    if (!Driver || !Stream_path[0])
        return;
    Stream = ail_open_stream(Driver, Stream_path, 0);
    if (!Stream)
        fatal_error("Unable to open music stream %s", Stream_path);
    // Cleared before the stream starts and the callback is registered, so a mark left by an
    // earlier stream is not taken for the end of this one.
    Stream_ended.store(0);
    ail_start_stream(Stream);
    ail_set_stream_volume_pan(Stream, volume, 0.5f);
    ail_register_stream_callback(Stream, snddrv_stream_end_callback);
}

void snddrv_stream_seek(int32_t position)
{
    if (!Stream)
        return;
    ail_set_stream_position(Stream, position);
    // After a seek the stream plays on, so an end noted earlier no longer holds.
    Stream_ended.store(0);
    ail_pause_stream(Stream, 0);
}

void snddrv_stream_set_volume(float volume)
{
    if (Stream)
        ail_set_stream_volume_pan(Stream, volume, 0.5f);
}

void snddrv_stream_close()
{
    if (Stream)
        ail_close_stream(Stream);
    Stream = nullptr;
    // With the path empty, snddrv_stream_start does nothing until snddrv_stream_open names a file
    // again.
    Stream_name[0] = Stream_path[0] = '\0';
}

// The flag may be left over from a closed stream, so it counts only while one is open.
bool snddrv_stream_ended() { return Stream && Stream_ended.load() != 0; }
bool snddrv_stream_is_open() { return Stream != nullptr; }
int32_t snddrv_stream_position() { return Stream ? ail_stream_position(Stream) : 0; }
const char* snddrv_stream_name() { return Stream_name; }
const char* snddrv_stream_path() { return Stream_path; }

// Runs on the stream's thread, so it does no more than set the atomic flag, which
// snddrv_stream_ended reads.
void snddrv_stream_end_callback(ail_stream) { Stream_ended.store(1); }

// The open hook and the exit registration are kept, so a replaced hook stays in force and the exit
// handler is not added twice.
void snddrv_reset_module()
{
    if (Driver)
        snddrv_shutdown();
    Channels = 2;
    Reacquire_pending = false;
    Snddrv_cache_total = 0;
    Snddrv_lru_head = Snddrv_lru_tail = -1;
}
