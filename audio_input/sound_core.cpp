// Sound core: registration of sound files, playing slots, pause, level lifetimes, virtual
// voices of ambient emitters, and the per-frame step.
#include "audio_input/sound_core.h"

#include "audio_input/music.h"
#include "audio_input/sound_driver.h"
#include "core/hash_table.h"
#include "core/random.h"
#include "core/strings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

// Registers bank sounds in a fixed table and plays them through a smaller set of slots, each tying
// a sound index to a driver sample. Registration finds an index by scan or by name hash and fills
// the entry; snd_start then loads the data if needed, takes a driver sample and records it in a
// slot. Ambient sounds bypass the slots and go to driver voices. Snd_entries is shared with the
// driver, which keeps data, play counts and list links there, so the driver must be shut down
// before entries are wiped. snd_system_start comes first, and snd_frame then keeps the stream and
// the voices moving.
sound_entry Snd_entries[SND_MAX_SOUNDS];
sound_instance Snd_instances[SND_MAX_INSTANCES];
bool Snd_started = false;
bool Snd_sound_off = false;
int32_t Snd_pause_count = 0;

namespace {

constexpr int32_t RESERVED_FIRST = 4098;
// The hash path hands out indexes up to here; the two reserved entries hold no sound.
constexpr int32_t NAME_COUNTER_LAST = RESERVED_FIRST - 1;

// Survives snd_system_shutdown, so a second start keeps the registered entries instead of wiping
// them; only snd_core_reset_module takes it back.
bool Started_once = false;
hash_table_name<int32_t> Name_hash;
char* Name_hash_keys[SND_MAX_SOUNDS];   // the set keeps its own copies of the names
// The last index handed out by the hash path; it only moves forward until snd_name_hash_create
// sets it back.
int32_t Name_counter = -1;

char Debug_text[256];

void entry_clear(sound_entry* e)
{
    *e = sound_entry{};
    // Zero is a valid sound index, so the list links need -1 to mean no neighbour.
    e->older = e->newer = -1;
}

bool valid_index(int32_t sound) { return sound >= 0 && sound < SND_MAX_SOUNDS; }

bool entry_looping(const sound_entry& e) { return e.desc && (e.desc->pitch_flags & SNDDESC_LOOPING); }

// A non-looping, unpaused slot whose length has passed.
bool slot_expired(const sound_instance& s)
{
    // A free slot holds SND_NO_SOUND, which lies outside the table, so valid_index also keeps free
    // slots from counting as expired. A paused slot's end time is stale until snd_pause_all_off
    // moves it.
    if (!valid_index(s.sound) || entry_looping(Snd_entries[s.sound]) || s.paused)
        return false;
    return timestamp_unpaused_valid(s.end_time) && timestamp_unpaused_elapsed(s.end_time);
}

// The loaded flag is only trusted together with the data: the cache may have freed it.
void refresh_loaded(sound_entry& e)
{
    if ((e.flags & SND_ENTRY_LOADED) && !e.data)
        e.flags &= ~SND_ENTRY_LOADED;
}

// Milliseconds of one play of the sample at rate (pitch units), from the length at its own pitch.
int64_t played_length(const sound_desc* d, int32_t rate)
{
    int32_t pitch = sound_desc_pitch(d);
    // A higher rate shortens the play: 1000 ms at pitch 2048 lasts 500 ms at rate 4096. Rates or
    // pitches of zero or less fall back to the plain length, which also avoids a division by zero.
    if (rate <= 0 || pitch <= 0 || rate == pitch)
        return d->length_ms;
    return int64_t(double(d->length_ms) * pitch / rate);
}

// Bank seconds as milliseconds: the floats come from the file, so anything out of range (or
// not a number) is bounded before the integer conversion.
int64_t bank_seconds_ms(float seconds)
{
    // Written as a negated test so that a value that is not a number also gives 0.
    if (!(seconds > 0.0f))
        return 0;
    return int64_t(std::min(seconds, 1.0e6f) * 1000.0f);
}

int32_t ambient_delay(const sound_desc* d, int32_t rate)
{
    if (d->pitch_flags & SNDDESC_LOOPING)
        return 0;
    // The delay runs from the start of one play to the start of the next, so it includes the play
    // itself. With 2000 ms at its own pitch, a repeat_delay of 1.5 and no random_delay, it is 3500
    // ms, which leaves 1500 ms of silence.
    int64_t delay = played_length(d, rate) + bank_seconds_ms(d->repeat_delay);
    if (int64_t extra = bank_seconds_ms(d->random_delay); extra > 0)
        delay += zq2::rand() % extra;
    // Past half the clock's range a deadline would read as already passed.
    return int32_t(std::clamp<int64_t>(delay, 0, TIMESTAMP_HALF - 1));
}

// Second half of a start whose data had to be loaded first: the slot is already claimed, and is
// given back if the driver has no free sample.
void start_on_driver(int32_t sound, int32_t slot, float pan, float volume)
{
    sound_entry& e = Snd_entries[sound];
    sound_instance& s = Snd_instances[slot];
    int32_t rate = snd_pitch_variation(e.desc);
    int32_t sample = snddrv_play_sample(sound, pan, volume, rate, false, entry_looping(e));
    if (sample < 0) {
        snd_slot_clear(slot);
        return;
    }
    s.sample = sample;
    // Looping sounds get no end time; they run until they are stopped.
    if (!entry_looping(e))
        timestamp_unpaused_set(s.end_time, e.desc->length_ms);
    if (s.paused)
        timestamp_unpaused_set(s.pause_time, 0);
}

}  // namespace

bool snd_system_start()
{
    if (!snddrv_startup())
        return false;
    sndbank_load();
    snd_stream_clear();
    for (int32_t i = 0; i < SND_MAX_INSTANCES; ++i) {
        snd_slot_clear(i);
        // snd_slot_clear preserves the sequence, so a system start has to zero it separately.
        Snd_instances[i].sequence = 0;
    }
    snd_stream_reset_state();
    if (!Started_once) {
        for (sound_entry& e : Snd_entries)
            entry_clear(&e);
    } else {
        // Names, descriptors and level counts stay, so sound indexes held elsewhere remain usable
        // after a restart; the data is loaded again on demand.
        for (sound_entry& e : Snd_entries)
            e.flags &= ~SND_ENTRY_LOADED;
    }
    // Marked in use without a name, the reserved entries are passed over by both lookup paths, and
    // the permanent flag keeps the level counting away from them.
    for (int32_t i = RESERVED_FIRST; i < SND_MAX_SOUNDS; ++i)
        Snd_entries[i].flags |= SND_ENTRY_IN_USE | SND_ENTRY_PERMANENT;
    if (Started_once) {
        snddrv_stream_close();
        // Preloading only touches registered sounds, so it has work to do only when entries were
        // carried over from an earlier start.
        snd_preload_bank_sounds();
    }
    Started_once = true;
    Snd_started = true;
    return true;
}

// Does nothing unless started, so it may be called twice. The stream and music table go before the
// driver; the entries stay registered for the next start.
void snd_system_shutdown()
{
    if (!Snd_started)
        return;
    snddrv_stream_close();
    music_table_free();
    snddrv_shutdown();
    Snd_started = false;
}

void snd_name_hash_create()
{
    // The old table and keys go first, so calling this again does not leak them. Indexes are then
    // handed out from 0 upwards again.
    snd_name_hash_free();
    hash_table_build(&Name_hash, SND_MAX_SOUNDS);
    Name_counter = -1;
}

void snd_name_hash_free()
{
    // The table was given pointers to these keys, so it is destroyed before they are deleted.
    hash_table_destroy(&Name_hash);
    for (char*& key : Name_hash_keys) {
        delete[] key;
        key = nullptr;
    }
}

// Returns the index of a known name or an index the caller may fill, so the caller must check
// SND_ENTRY_IN_USE to tell them apart; -1 means no usable index. With through_hash set, the
// ambient argument is ignored. A negative ambient accepts either kind.
int32_t snd_table_lookup(const char* name, int32_t ambient, int32_t through_hash)
{
    if (!name)
        return -1;
    if (!through_hash) {
        int32_t free_entry = -1;
        for (int32_t i = 0; i < SND_MAX_SOUNDS; ++i) {
            const sound_entry& e = Snd_entries[i];
            if (!(e.flags & SND_ENTRY_IN_USE)) {
                // Only the first free entry is remembered, and the scan goes on, because the name
                // may still be registered further along.
                if (free_entry < 0)
                    free_entry = i;
                continue;
            }
            if (!e.name || strcasecmp(e.name, name) != 0)
                continue;
            bool is_ambient = e.desc && (e.desc->pitch_flags & SNDDESC_AMBIENT);
            if (ambient >= 0 && is_ambient != (ambient != 0)) {
                std::snprintf(Debug_text, sizeof Debug_text, "WARNING -- INCORRECT AMBIENT SETTING FOR SOUND %s!\n",
                              name);
                return -1;
            }
            return i;
        }
        return free_entry;
    }
    // The index belongs to the name, not to the registration: after snd_level_release clears the
    // entry, the same name gets the same index back.
    if (const int32_t* known = hash_table_get(&Name_hash, name))
        return *known;
    // Entries registered by scan are stepped over, so two names never share one.
    int32_t next = Name_counter + 1;
    while (next <= NAME_COUNTER_LAST && (Snd_entries[next].flags & SND_ENTRY_IN_USE))
        ++next;
    if (next > NAME_COUNTER_LAST || !Name_hash.built)
        return -1;
    size_t length = std::strlen(name);
    char* key = new char[length + 1];
    std::memcpy(key, name, length + 1);
    // The key is handed to Name_hash_keys only once the insert has succeeded; on failure it is
    // deleted here and the counter does not move.
    if (!hash_table_set(&Name_hash, key, next)) {
        delete[] key;
        return -1;
    }
    Name_hash_keys[next] = key;
    Name_counter = next;
    return next;
}

// Registers a sound, or returns its index if it already is. A scan of zero goes through the name
// hash, any other value walks the table and refuses a name registered as ambient. No sample data
// is read here.
int32_t snd_find_or_add(const char* file_name, int32_t scan)
{
    int32_t i = snd_table_lookup(file_name, 0, scan == 0);
    if (!valid_index(i))
        return -1;
    sound_entry& e = Snd_entries[i];
    if (e.flags & SND_ENTRY_IN_USE)
        return i;
    const char* name = nullptr;
    sound_desc* desc = nullptr;
    if (sndbank_find(file_name, &name, &desc) != 0) {
        entry_clear(&e);
        return -1;
    }
    entry_clear(&e);
    // The bank's own string is stored rather than file_name, so the caller's buffer need not
    // outlive the call.
    e.name = name;
    e.desc = desc;
    // The low 16 bits start at 1, a single level hold that snd_level_release can take away.
    e.flags = SND_ENTRY_IN_USE | 1;
    return i;
}

int32_t snd_add_stream_sound(const char* name)
{
    int32_t i = snd_table_lookup(name, -1, 0);
    if (!valid_index(i))
        return -1;
    sound_entry& e = Snd_entries[i];
    // A name already registered through snd_find_or_add lacks the ambient flag and is refused,
    // even if the bank calls it ambient.
    if (e.flags & SND_ENTRY_IN_USE)
        return (e.flags & SND_ENTRY_AMBIENT) ? i : -1;
    const char* bank_name = nullptr;
    sound_desc* desc = nullptr;
    if (sndbank_find(name, &bank_name, &desc) != 0 || !(desc->pitch_flags & SNDDESC_AMBIENT))
        return -1;
    // Raises the low five bits to at least 15 and the field at bit 24 to at least 39, in the
    // shared bank descriptor itself. For example 0x05000003 becomes 0x2700000F. Applying it again
    // changes nothing.
    uint32_t w = desc->envelope;
    uint32_t low = std::max<uint32_t>(w & 0x1F, 15);
    uint32_t high = std::max<uint32_t>((w >> 24) & 0x7F, 39);
    desc->envelope = (w & 0x10FFFFE0) | low | (high << 24);
    entry_clear(&e);
    e.name = bank_name;
    e.desc = desc;
    // The loaded flag is set without any data; the voice step calls snddrv_load_sample, which goes
    // by the data pointer, when the sound is first played.
    e.flags = SND_ENTRY_IN_USE | SND_ENTRY_LOADED | SND_ENTRY_AMBIENT | 1;
    return i;
}

bool snd_is_registered(int32_t sound) { return valid_index(sound) && (Snd_entries[sound].flags & SND_ENTRY_IN_USE); }

int32_t snd_length_ms(int32_t sound)
{
    if (!snd_is_registered(sound) || (Snd_entries[sound].flags & SND_ENTRY_AMBIENT) || !Snd_entries[sound].desc)
        return -1;
    return Snd_entries[sound].desc->length_ms;
}

int32_t snd_load_data(int32_t sound)
{
    if (!snd_is_registered(sound))
        return -1;
    sound_entry& e = Snd_entries[sound];
    // Ambient sounds report success without loading, so callers that need the data must also test
    // the entry's data pointer.
    if (e.flags & SND_ENTRY_AMBIENT)
        return 0;
    refresh_loaded(e);
    if (e.flags & SND_ENTRY_LOADED)
        return 0;
    return snd_load_and_start(sound, false, -1, 0.0f, 0.0f, false) >= 0 ? 0 : -1;
}

// With start false it only loads and returns 0, and the slot is not used. With start true the slot
// must already be claimed by the caller, and a failed load clears it.
int32_t snd_load_and_start(int32_t sound, bool start, int32_t slot, float pan, float volume, bool)
{
    if (!snddrv_load_sample(sound)) {
        if (start && slot >= 0)
            snd_slot_clear(slot);
        return -1;
    }
    if (!start)
        return 0;
    start_on_driver(sound, slot, pan, volume);
    return slot;
}

int32_t snd_pitch_variation(const sound_desc* desc)
{
    if (!desc)
        return 0;
    int32_t pitch = sound_desc_pitch(desc);
    int32_t v = sound_desc_variation(desc);
    if (v == 0)
        return pitch;
    // Variation is in cents, 1200 to the octave, and the offset stays below v. At pitch 2048 an
    // offset of -1200 gives 1024.
    int32_t r = zq2::rand() % (2 * v) - v;
    return int32_t(double(pitch) * std::pow(2.0, r / 1200.0));
}

// Hands back a cleared slot without marking it busy, so the caller must set busy, sound and sample
// before the next allocation. A busy slot whose driver sample was taken away counts as free.
int32_t snd_slot_alloc()
{
    for (int32_t i = 0; i < SND_MAX_INSTANCES; ++i) {
        sound_instance& s = Snd_instances[i];
        if (!s.busy || s.sample == SND_NO_SAMPLE || slot_expired(s)) {
            snd_slot_clear(i);   // nothing of the slot's last use survives
            return i;
        }
    }
    return -1;
}

int32_t snd_start(int32_t sound, float pan, float volume, bool positioned)
{
    if (volume > 1.0f)
        volume = 1.0f;
    if (!snd_is_registered(sound) || (Snd_entries[sound].flags & SND_ENTRY_AMBIENT) || !Snd_entries[sound].desc)
        return -1;
    sound_entry& e = Snd_entries[sound];
    refresh_loaded(e);
    if (e.flags & SND_ENTRY_LOADED) {
        int32_t rate = snd_pitch_variation(e.desc);
        // The driver sample is taken before the slot, because taking it can strip a finished slot
        // of its sample and so make that slot available. Without a slot the sample is ended again,
        // or it would play with no owner.
        int32_t sample = snddrv_play_sample(sound, pan, volume, rate, false, entry_looping(e));
        if (sample < 0)
            return -1;
        int32_t slot = snd_slot_alloc();
        if (slot < 0) {
            snddrv_sample_end(sample);
            return -1;
        }
        sound_instance& s = Snd_instances[slot];
        s.busy = 1;
        s.sound = sound;
        s.sample = sample;
        s.volume = volume;
        if (!entry_looping(e))
            timestamp_unpaused_set(s.end_time, e.desc->length_ms);
        return slot;
    }
    int32_t slot = snd_slot_alloc();
    if (slot < 0)
        return -1;
    sound_instance& s = Snd_instances[slot];
    s.busy = 1;
    s.sound = sound;
    s.volume = volume;
    // No end time is known until the data is loaded; start_on_driver sets it, and for a looping
    // sound it stays invalid.
    timestamp_unpaused_invalidate(s.end_time);
    if (snd_load_and_start(sound, true, slot, pan, volume, positioned) < 0)
        return -1;
    return slot;
}

void snd_slot_set_pan_volume(int32_t slot, float pan, float volume)
{
    if (slot < 0 || slot >= SND_MAX_INSTANCES)
        return;
    if (volume > 1.0f)
        volume = 1.0f;
    sound_instance& s = Snd_instances[slot];
    if (!s.busy || !snd_is_registered(s.sound))
        return;
    if (slot_expired(s)) {
        snd_slot_clear(slot);
        return;
    }
    sound_entry& e = Snd_entries[s.sound];
    refresh_loaded(e);
    if (e.flags & SND_ENTRY_LOADED)
        snddrv_sample_set_pan_volume(s.sample, pan, volume);
    else
        snd_slot_clear(slot);
}

// Not a pure query: a slot whose time has run out is cleared on the way, so its old contents are
// gone after a false result.
bool snd_slot_is_playing(int32_t slot)
{
    if (slot < 0 || slot >= SND_MAX_INSTANCES || !Snd_instances[slot].busy)
        return false;
    if (slot_expired(Snd_instances[slot])) {
        snd_slot_clear(slot);
        return false;
    }
    return true;
}

void snd_slot_stop(int32_t slot)
{
    if (slot < 0 || slot >= SND_MAX_INSTANCES)
        return;
    sound_instance& s = Snd_instances[slot];
    if (!s.busy)
        return;
    if (snd_is_registered(s.sound) && Snd_entries[s.sound].data && s.sample != SND_NO_SAMPLE && !slot_expired(s))
        snddrv_sample_end(s.sample);
    snd_slot_clear(slot);
}

void snd_slot_clear(int32_t slot)
{
    if (slot < 0 || slot >= SND_MAX_INSTANCES)
        return;
    sound_instance& s = Snd_instances[slot];
    // The sequence counts plays of the slot across its uses, so it is carried over the wipe.
    uint32_t sequence = s.sequence;
    s = sound_instance{};
    s.sound = SND_NO_SOUND;
    s.sample = SND_NO_SAMPLE;
    s.handle = SND_NO_HANDLE;
    s.sequence = sequence;
}

void snd_pause_all_on()
{
    // The count works as a switch, not as nesting: a second pause has no effect, and one
    // snd_pause_all_off ends it.
    if (Snd_pause_count > 0 || !Snd_started)
        return;
    snddrv_pause(1);
    snd_stream_mark_paused(true);
    for (sound_instance& s : Snd_instances)
        if (s.busy && !s.paused) {
            timestamp_unpaused_set(s.pause_time, 0);
            s.paused = 1;
        }
    Snd_pause_count = 1;
}

void snd_pause_all_off()
{
    if (Snd_pause_count != 1)
        return;
    Snd_pause_count = 0;
    snd_stream_mark_paused(false);
    snddrv_pause(0);
    for (sound_instance& s : Snd_instances) {
        if (!s.paused)
            continue;
        s.paused = 0;
        bool looping = valid_index(s.sound) && entry_looping(Snd_entries[s.sound]);
        if (!looping && timestamp_unpaused_valid(s.end_time) && timestamp_unpaused_valid(s.pause_time)) {
            // Time left now plus time spent paused is the time that was left when the pause began.
            // With an end at 3000, a pause at 1000 and a resume at 1500, that is 1500 + 500 =
            // 2000, so the new end is 3500.
            int32_t left = timestamp_unpaused_time_left(s.end_time);
            timestamp_unpaused_set(s.end_time, left + timestamp_unpaused_time_since(s.pause_time));
        }
        timestamp_unpaused_invalidate(s.pause_time);
    }
}

// Ends a pause by dropping the paused sounds instead of resuming them. With the count back at 0, a
// later snd_pause_all_off does nothing.
void snd_stop_paused()
{
    for (int32_t i = 0; i < SND_MAX_INSTANCES; ++i)
        if (Snd_instances[i].busy && Snd_instances[i].paused) {
            snd_slot_stop(i);
            snd_slot_clear(i);
        }
    snd_stream_mark_paused(false);
    Snd_pause_count = 0;
}

void snd_level_addref()
{
    if (!Snd_started || Snd_sound_off)
        return;
    for (sound_entry& e : Snd_entries)
        if ((e.flags & SND_ENTRY_IN_USE) && !(e.flags & SND_ENTRY_PERMANENT) &&
            (e.flags & SND_ENTRY_LEVEL_MASK) < SND_ENTRY_LEVEL_MASK)
            ++e.flags;
}

void snd_level_release()
{
    if (!Snd_started || Snd_sound_off)
        return;
    // Must run before entries are cleared: it frees data through the data pointers and list links
    // that entry_clear wipes.
    snddrv_stop_all();
    for (sound_entry& e : Snd_entries) {
        if (!(e.flags & SND_ENTRY_IN_USE) || (e.flags & SND_ENTRY_PERMANENT))
            continue;
        if ((e.flags & SND_ENTRY_LEVEL_MASK) > 0)
            --e.flags;
        if ((e.flags & SND_ENTRY_LEVEL_MASK) == 0)
            entry_clear(&e);
    }
    // Slots refer to sounds by index, so those whose entry was just cleared must not outlive it.
    for (int32_t i = 0; i < SND_MAX_INSTANCES; ++i)
        if (Snd_instances[i].busy && !snd_is_registered(Snd_instances[i].sound))
            snd_slot_clear(i);
}

void snd_preload_bank_sounds()
{
    bool was_off = Snd_sound_off;
    Snd_sound_off = false;
    int32_t count = sndbank_count();
    // Bank order, with the first record last.
    for (int32_t k = 1; k <= count; ++k) {
        // With three records the order is 1, 2, 0. An empty bank never enters the loop, so there
        // is no division by zero.
        int32_t index = k % count;
        const char* name = nullptr;
        sound_desc* desc = nullptr;
        sndbank_get(index, &name, &desc);
        if (!desc || !(desc->pitch_flags & SNDDESC_PRELOAD))
            continue;
        int32_t sound = snd_table_lookup(name, -1, 0);
        if (!snd_is_registered(sound) || Snd_entries[sound].keep)
            continue;
        if (snd_load_data(sound) == 0 && Snd_entries[sound].data) {
            // The extra play count stops snddrv_cache_trim from freeing the data, and keep makes
            // snddrv_stop_all pass over it. snddrv_shutdown undoes both.
            Snd_entries[sound].keep = 1;
            ++Snd_entries[sound].play_count;
        }
    }
    Snd_sound_off = was_off;
}

int32_t snd_emitter_voice_alloc(int32_t sound, float pan, float volume, int32_t* delay_ms)
{
    if (!snd_is_registered(sound))
        return -1;
    const sound_entry& e = Snd_entries[sound];
    if (!(e.flags & SND_ENTRY_AMBIENT) || !e.desc || !(e.desc->pitch_flags & SNDDESC_AMBIENT))
        return -1;
    // One draw of the rate serves both the delay and the voice, so the delay matches the speed at
    // which the sample will play.
    int32_t rate = snd_pitch_variation(e.desc);
    int32_t delay = ambient_delay(e.desc, rate);
    if (delay_ms)
        *delay_ms = delay;
    return snddrv_voice_alloc(sound, pan, volume, rate, e.desc->length_ms, e.desc->second_word, delay);
}

void snd_voice_restart(int32_t voice, int32_t sound, int32_t* delay_ms)
{
    if (!snd_is_registered(sound) || !Snd_entries[sound].desc)
        return;
    const sound_desc* d = Snd_entries[sound].desc;
    int32_t rate = snd_pitch_variation(d);
    int32_t delay = ambient_delay(d, rate);
    if (delay_ms)
        *delay_ms = delay;
    // The driver ignores this while the voice still holds a sample; otherwise the new delay is
    // measured from the voice's last start, not from this call.
    snddrv_voice_set(voice, rate, d->length_ms, d->second_word, delay);
}

void snd_voice_set(int32_t voice, float pan, float volume)
{
    if (voice < 0 || voice >= SND_MAX_VOICES || !Snddrv_voices[voice].busy)
        return;
    // Only stored here; the next snddrv_frame applies the values, and starts or ends the sample as
    // the volume crosses the audible limit.
    Snddrv_voices[voice].pan = pan;
    Snddrv_voices[voice].volume = volume;
}

void snd_frame(int)
{
    if (!Snd_started || Snd_sound_off)
        return;
    snd_stream_frame();
    snddrv_frame();
}

void snd_core_reset_module()
{
    // The driver goes down while the entries still hold their data pointers and counts; clearing
    // them first would lose the memory.
    snd_system_shutdown();
    snddrv_reset_module();
    snd_name_hash_free();
    Started_once = false;
    Snd_sound_off = false;
    Snd_pause_count = 0;
    for (sound_entry& e : Snd_entries)
        entry_clear(&e);
}

int32_t snd_stub_return_arg4(int32_t, int32_t, int32_t, int32_t d) { return d; }
void snd_stub_nop() {}

// The out buffer must hold 32 bytes, and longer names are cut to 31 characters. "door.wav" with
// ".mp3" becomes "door.mp3"; a name that already contains the extension is left alone.
void snd_name_set_extension(const char* name, char* out, const char* extension)
{
    std::snprintf(out, 32, "%s", name ? name : "");
    if (!extension || std::strstr(out, extension))
        return;
    if (char* wav = std::strstr(out, ".wav"))
        *wav = '\0';
    size_t used = std::strlen(out);
    std::snprintf(out + used, 32 - used, "%s", extension);
}
