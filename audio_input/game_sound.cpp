// Game sound API: handles over the sound core, 2D and 3D play, attenuation and pan against
// the nearest listener, emitters for looping ambient sounds, volume groups and levels.
#include "audio_input/game_sound.h"

#include "audio_input/music.h"
#include "audio_input/sound_core.h"
#include "audio_input/sound_driver.h"
#include "core/console.h"

#include <algorithm>
#include <cmath>

// Sounds are registered as handles, which index Game_sounds, and playing one yields an instance
// handle for a slot of the sound core or, for ambient sounds, an emitter index. Instances and
// emitters remember their unscaled volume and position, so pan and loudness can be worked out
// again when listeners, positions or group volumes change. snd_calc_3d does this against the
// nearest listener, and the update functions pass the result on. Most entry points do nothing
// until snd_startup has succeeded or while Snd_sound_off is set.
game_sound Game_sounds[SND_MAX_HANDLES];
// The index is also the number of the voice that plays the emitter, as snd_emitter_start stores
// each record under its voice.
sound_emitter Snd_emitters[SND_MAX_EMITTERS];

namespace {

bool Started = false;
bool Mono = false;
// Levels begun and not yet ended; snd_level_end does nothing at 0.
int32_t Level_count = 0;
vector3 Listener_positions[SND_MAX_LISTENERS];
vector3 Listener_rights[SND_MAX_LISTENERS];
int32_t Listener_count = 0;
float Group_volumes[SND_GROUP_COUNT] = {0.5f, 0.5f, 0.5f, 0.5f};

bool refused() { return !Started || Snd_sound_off; }

// Null for a handle out of range or a record marked free by bit 0x40000000, so callers need just
// one test.
game_sound* record_of(int32_t handle)
{
    if (handle < 0 || handle >= SND_MAX_HANDLES || (Game_sounds[handle].word & 0x40000000u))
        return nullptr;
    return &Game_sounds[handle];
}

int32_t sound_of(const game_sound* r) { return int32_t(r->word & 0x7FFFFFFF); }

// The slot a live instance handle names, -1 for -1 and stale handles. Sequences past 2^23
// make the handle negative; only -1 (slot 255, never given out) means none.
int32_t live_slot(int32_t instance)
{
    if (instance == -1)
        return -1;
    // The low 8 bits are the slot and the upper 24 the sequence: handle 773 is slot 5 with
    // sequence 3. A slot that is reused has a new sequence, so an old handle no longer matches and
    // cannot affect the new sound.
    int32_t slot = instance & 0xFF;
    uint32_t sequence = uint32_t(instance) >> 8;
    if (slot >= SND_MAX_INSTANCES || !Snd_instances[slot].busy ||
        (Snd_instances[slot].sequence & SND_SEQUENCE_MASK) != sequence)
        return -1;
    return slot;
}

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// A sound whose descriptor carries SNDDESC_GROUP_2 plays in group 2 whatever the caller asked for.
int32_t effective_group(const game_sound* r, int32_t group)
{
    int32_t sound = sound_of(r);
    if (sound >= 0 && sound < SND_MAX_SOUNDS && Snd_entries[sound].desc &&
        (Snd_entries[sound].desc->pitch_flags & SNDDESC_GROUP_2))
        return 2;
    return group;
}

// Gives the slot its owner's fields and a new sequence; the instance handle.
int32_t take_instance(int32_t slot, int32_t handle, int32_t group, float pan, float volume)
{
    sound_instance& s = Snd_instances[slot];
    s.handle = handle;
    s.group = uint8_t(group);
    s.pan = pan;
    s.volume = volume;
    // Counts up within the mask and wraps to 0, leaving the bits above the mask as they were.
    s.sequence = (s.sequence & ~SND_SEQUENCE_MASK) | ((s.sequence + 1) & SND_SEQUENCE_MASK);
    return slot | int32_t((s.sequence & SND_SEQUENCE_MASK) << 8);
}

void clear_instances_and_emitters()
{
    for (int32_t i = 0; i < SND_MAX_INSTANCES; ++i)
        snd_slot_clear(i);
    for (sound_emitter& e : Snd_emitters) {
        // The sequence outlives the clearing, so numbering goes on from the old value when the
        // emitter is used again.
        uint32_t sequence = e.sequence;
        e = sound_emitter{};
        e.voice = -1;
        e.handle = -1;
        e.sequence = sequence;
    }
}

void mono_command()
{
    // Runs before the status report, so a call with both flags set prints the new state.
    if (Console_run)
        snd_set_mono(!Mono);
    if (Console_status)
        console_printf("mono is %s\n", Mono ? "TRUE" : "FALSE");
}

void snd_init_command()
{
    if (Console_run)
        snd_startup();
}

CONSOLE_COMMAND(Mono_cmd, "mono", "Toggles mono sound", mono_command);
CONSOLE_COMMAND(Snd_init_cmd, "snd_init", "Starts the sound system", snd_init_command);

}  // namespace

// Calling it again once started has no effect. If the core fails to start, Started stays false and
// a later call can try again.
void snd_startup()
{
    if (Started)
        return;
    if (!snd_system_start())
        return;
    Mono = false;
    clear_instances_and_emitters();
    // Done separately because clearing the emitters keeps their sequence on purpose.
    for (sound_instance& s : Snd_instances)
        s.sequence = 0;
    for (sound_emitter& e : Snd_emitters)
        e.sequence = 0;
    for (int32_t i = 0; i < SND_MAX_HANDLES; ++i)
        snd_handle_clear(i);
    // With no listeners snd_play_3d refuses to play, but snd_calc_3d still falls back on entry 0,
    // so that entry needs sensible values.
    Listener_count = 0;
    Listener_positions[0] = {0.0f, 0.0f, 0.0f};
    Listener_rights[0] = {-1.0f, 0.0f, 0.0f};
    for (float& v : Group_volumes)
        v = 0.5f;
    Started = true;
}

bool snd_is_off() { return !Started || Snd_sound_off; }
bool snd_is_started() { return Started; }

void snd_handle_clear(int32_t handle)
{
    if (handle >= 0 && handle < SND_MAX_HANDLES)
        Game_sounds[handle] = {1.0f, 10.0f, 1.0f, 1.0f, SND_WORD_FREE};
}

// Tests Started alone, so handles can still be registered while Snd_sound_off is set. The result
// is never ambient and cannot be used for an emitter.
int32_t snd_register(const char* file_name, float min_distance, float volume, float rolloff, bool share, int32_t scan)
{
    if (!Started || !file_name || !file_name[0])
        return -1;
    int32_t sound = snd_find_or_add(file_name, scan);
    if (sound < 0)
        return -1;
    return snd_register_index(sound, min_distance, rolloff, false, volume, share);
}

// The handle is marked ambient, which snd_emitter_start requires.
int32_t snd_register_stream(const char* file_name, float min_distance, float rolloff)
{
    if (refused() || !file_name)
        return -1;
    int32_t sound = snd_add_stream_sound(file_name);
    if (sound < 0)
        return -1;
    return snd_register_index(sound, min_distance, rolloff, true, 1.0f, false);
}

// Returns -1 when the sound index is bad or no record is free.
int32_t snd_register_index(int32_t sound, float min_distance, float rolloff, bool ambient, float volume, bool share)
{
    if (sound < 0 || sound >= SND_MAX_SOUNDS)
        return -1;
    // Sharing compares sound, minimum distance and rolloff but not volume, so a caller that gets
    // an existing handle also gets the volume it was registered with. The first match decides: if
    // its ambient mark differs, the result is -1.
    if (share)
        for (int32_t i = 0; i < SND_MAX_HANDLES; ++i) {
            const game_sound& r = Game_sounds[i];
            if ((r.word & 0x40000000u) || sound_of(&r) != sound || r.min_distance != min_distance ||
                r.rolloff != rolloff)
                continue;
            return ((r.word & SND_WORD_AMBIENT) != 0) == ambient ? i : -1;
        }
    for (int32_t i = 0; i < SND_MAX_HANDLES; ++i) {
        game_sound& r = Game_sounds[i];
        if (!(r.word & 0x40000000u))
            continue;
        r.min_distance = min_distance;
        r.max_distance = snd_max_distance_for(min_distance, rolloff, 1.0f);
        r.rolloff = rolloff;
        r.volume = volume;
        r.word = uint32_t(sound) | (ambient ? SND_WORD_AMBIENT : 0);
        return i;
    }
    return -1;
}

// Solves the attenuation formula of snd_calc_3d for the distance at which the gain has dropped to
// 0.02 / scale. With a minimum of 10, rolloff 1 and scale 1 this gives 500, where the gain is
// 1/50. Zero rolloff is caught before the divisions.
float snd_max_distance_for(float min_distance, float rolloff, float scale)
{
    if (rolloff == 0.0f)
        return 0.0f;
    return min_distance * scale / (rolloff * 0.02f) + min_distance * (1.0f - 1.0f / rolloff);
}

int32_t snd_preload(int32_t handle)
{
    if (refused())
        return -1;
    game_sound* r = record_of(handle);
    return r ? snd_load_data(sound_of(r)) : -1;
}

// Loudness is the product of group, record and call volume: 0.5 * 0.8 * 1.0 starts the sound at
// 0.4. Returns -1 when nothing was started.
int32_t snd_play(int32_t handle, int32_t group, float pan, float volume)
{
    if (refused() || group < 0 || group >= SND_GROUP_COUNT)
        return -1;
    game_sound* r = record_of(handle);
    if (!r)
        return -1;
    if (Mono)
        pan = 0.0f;
    pan = finite_or_zero(pan);
    volume = finite_or_zero(volume);
    // The caller's group has been checked already, and the only replacement is 2, so the index
    // stays in range.
    group = effective_group(r, group);
    int32_t slot = snd_start(sound_of(r), pan, Group_volumes[group] * r->volume * volume, false);
    if (slot < 0)
        return -1;
    // Stores the call's own volume, not the product, so snd_update_instance can apply a changed
    // group volume without counting it twice.
    return take_instance(slot, handle, group, pan, volume);
}

int32_t snd_play_3d(int32_t handle, const vector3* position, float volume, int32_t, int32_t group)
{
    if (refused() || group < 0 || group >= SND_GROUP_COUNT || !position || Listener_count <= 0)
        return -1;
    game_sound* r = record_of(handle);
    if (!r)
        return -1;
    volume = finite_or_zero(volume);
    group = effective_group(r, group);
    float pan = 0.0f, attenuated = 0.0f;
    snd_calc_3d(handle, position, &pan, &attenuated, volume);
    int32_t slot = snd_start(sound_of(r), pan, Group_volumes[group] * r->volume * attenuated, true);
    if (slot < 0)
        return -1;
    // Keeps the volume from before attenuation, since each update attenuates it again from the
    // stored position.
    int32_t instance = take_instance(slot, handle, group, pan, volume);
    // Marks the instance as one whose pan comes from its position: snd_set_position accepts it and
    // snd_set_pan_volume ignores it.
    Snd_instances[slot].positioned = 1;
    Snd_instances[slot].position = *position;
    return instance;
}

// Both outputs are zeroed first, so every early return means silence in the centre, apart from the
// last one, which keeps the volume and leaves only the pan at 0.
void snd_calc_3d(int32_t handle, const vector3* position, float* pan, float* volume, float base_volume)
{
    *pan = 0.0f;
    *volume = 0.0f;
    game_sound* r = record_of(handle);
    if (!r || !position)
        return;
    // Uses listener 0 even when none has been set.
    int32_t count = std::max(Listener_count, 1);
    int32_t nearest = 0;
    float best = 0.0f;
    vector3 to{};
    for (int32_t i = 0; i < count; ++i) {
        vector3 d{position->x - Listener_positions[i].x, position->y - Listener_positions[i].y,
                  position->z - Listener_positions[i].z};
        float squared = vector_length_squared(&d);
        // Squared distances are enough for comparing. On a tie the lower index stays.
        if (i == 0 || squared < best) {
            best = squared;
            nearest = i;
            to = d;
        }
    }
    float distance = std::sqrt(best);
    if (!std::isfinite(distance) || distance > r->max_distance)
        return;
    float v = base_volume;
    if (distance > r->min_distance) {
        // Inside the minimum distance the volume is not reduced. Beyond it, with a minimum of 10
        // and rolloff 1, a distance of 20 gives f = (2 - 1) * 1 + 1 = 2 and so half the volume.
        float f = (distance / r->min_distance - 1.0f) * r->rolloff + 1.0f;
        v = f != 0.0f ? base_volume / f : base_volume;
    }
    // Attenuation can never make a sound louder than its base volume, and a negative base becomes
    // 0.
    v = std::clamp(finite_or_zero(v), 0.0f, std::max(base_volume, 0.0f));
    *volume = v;
    // At distance 0 there is no direction to normalise, so the pan stays in the centre.
    if (Mono || distance == 0.0f)
        return;
    vector_normalize(&to);
    // With both vectors of unit length this is 1 for a sound straight to the right, -1 to the
    // left, and 0 ahead or behind.
    float p = vector_dot(&to, &Listener_rights[nearest]);
    *pan = std::clamp(finite_or_zero(p), -1.0f, 1.0f);
}

// For positioned instances only. The volume is the one before attenuation, and the result is 0 in
// every case.
int32_t snd_set_position(int32_t instance, const vector3* position, int32_t, float volume)
{
    if (refused() || !position)
        return 0;
    int32_t slot = live_slot(instance);
    if (slot < 0 || !Snd_instances[slot].positioned)
        return 0;
    Snd_instances[slot].position = *position;
    Snd_instances[slot].volume = finite_or_zero(volume);
    snd_update_instance(slot);
    return 0;
}

// The counterpart for instances without a position. Volume comes before pan, the reverse of
// snd_play.
void snd_set_pan_volume(int32_t instance, float volume, float pan)
{
    if (refused())
        return;
    int32_t slot = live_slot(instance);
    if (slot < 0 || Snd_instances[slot].positioned)
        return;
    Snd_instances[slot].pan = Mono ? 0.0f : finite_or_zero(pan);
    Snd_instances[slot].volume = finite_or_zero(volume);
    snd_update_instance(slot);
}

// Takes a slot number, not an instance handle, so no sequence is checked.
void snd_update_instance(int32_t slot)
{
    if (slot < 0 || slot >= SND_MAX_INSTANCES)
        return;
    sound_instance& s = Snd_instances[slot];
    game_sound* r = record_of(s.handle);
    if (!s.busy || !r)
        return;
    float pan = s.pan, v = s.volume;
    if (s.positioned)
        snd_calc_3d(s.handle, &s.position, &pan, &v, s.volume);
    snd_slot_set_pan_volume(slot, pan, v * r->volume * Group_volumes[std::min<int32_t>(s.group, 3)]);
}

void snd_stop(int32_t instance)
{
    if (refused())
        return;
    int32_t slot = live_slot(instance);
    if (slot < 0)
        return;
    snd_slot_set_pan_volume(slot, 0.0f, 0.0f);
    snd_slot_stop(slot);
}

bool snd_is_playing(int32_t instance)
{
    int32_t slot = live_slot(instance);
    return slot >= 0 && snd_slot_is_playing(slot);
}

// Seconds: 1500 ms gives 1.5. While sound is off or not started the answer is 1.0, and for an
// unknown handle it is -1.0.
float snd_length(int32_t handle)
{
    if (refused())
        return 1.0f;
    game_sound* r = record_of(handle);
    if (!r)
        return -1.0f;
    return float(snd_length_ms(sound_of(r))) * 0.001f;
}

float snd_max_distance(int32_t handle)
{
    game_sound* r = record_of(handle);
    return r ? r->max_distance : -1.0f;
}

// Changes this one field; max_distance stays as worked out at registration.
void snd_set_min_distance(int32_t handle, float distance)
{
    if (game_sound* r = record_of(handle))
        r->min_distance = distance;
}

bool snd_uses_group2(int32_t handle)
{
    game_sound* r = record_of(handle);
    return r && effective_group(r, 0) == 2;
}

// Accepts ambient handles only and returns the emitter index, or -1.
int32_t snd_emitter_start(int32_t handle, const vector3* position, float volume)
{
    if (refused() || !position)
        return -1;
    game_sound* r = record_of(handle);
    if (!r || !(r->word & SND_WORD_AMBIENT))
        return -1;
    volume = finite_or_zero(volume);
    float pan = 0.0f, attenuated = 0.0f;
    snd_calc_3d(handle, position, &pan, &attenuated, volume);
    int32_t delay = 0;
    int32_t voice = snd_emitter_voice_alloc(sound_of(r), pan, attenuated * Group_volumes[0], &delay);
    if (voice < 0 || voice >= SND_MAX_EMITTERS)
        return -1;
    sound_emitter& e = Snd_emitters[voice];
    e.busy = 1;
    e.voice = voice;
    e.handle = handle;
    e.group = 0;
    e.positioned = 1;
    e.position = *position;
    e.volume = volume;
    // Starts as not audible, so the first update that finds the volume high enough restarts the
    // voice.
    e.audible = 0;
    e.sequence = (e.sequence + 1) & SND_SEQUENCE_MASK;
    // A delay of 0 means no timed repeat; the timestamp is made invalid so that the update does
    // not act on an old one.
    if (delay != 0)
        timestamp_unpaused_set(e.repeat, delay);
    else
        timestamp_unpaused_invalidate(e.repeat);
    return voice;
}

void snd_emitter_set_volume(int32_t emitter, float volume)
{
    if (emitter < 0 || emitter >= SND_MAX_EMITTERS)
        return;
    Snd_emitters[emitter].volume = finite_or_zero(volume);
    snd_update_emitter(emitter);
}

void snd_emitter_set_position(int32_t emitter, const vector3* position)
{
    if (emitter < 0 || emitter >= SND_MAX_EMITTERS || !position || !Snd_emitters[emitter].busy)
        return;
    Snd_emitters[emitter].position = *position;
    snd_update_emitter(emitter);
}

// Switches the emitter between audible and silent around SNDDRV_AUDIBLE. A silent emitter stays
// busy and is picked up again when it comes back into hearing.
void snd_update_emitter(int32_t emitter)
{
    if (emitter < 0 || emitter >= SND_MAX_EMITTERS || !Snd_emitters[emitter].busy)
        return;
    sound_emitter& e = Snd_emitters[emitter];
    game_sound* r = record_of(e.handle);
    if (!r)
        return;
    float pan = 0.0f, attenuated = 0.0f;
    snd_calc_3d(e.handle, &e.position, &pan, &attenuated, e.volume);
    float v = attenuated * Group_volumes[0];
    // Two cases end the audible state: too quiet, which returns below, or the repeat time is up.
    // In the second case control falls through to the next block, which restarts the voice in the
    // same call.
    if (e.audible &&
        (v < SNDDRV_AUDIBLE || (timestamp_unpaused_valid(e.repeat) && timestamp_unpaused_elapsed(e.repeat)))) {
        e.audible = 0;
        timestamp_unpaused_invalidate(e.repeat);
        // The voice hears of the drop once, so the driver stops its sample.
        if (v < SNDDRV_AUDIBLE) {
            snd_voice_set(e.voice, pan, v);
            return;
        }
    }
    if (!e.audible) {
        if (v < SNDDRV_AUDIBLE)
            return;
        e.audible = 1;
        int32_t delay = 0;
        snd_voice_restart(e.voice, sound_of(r), &delay);
        if (delay != 0)
            timestamp_unpaused_set(e.repeat, delay);
    }
    snd_voice_set(e.voice, pan, v);
}

void snd_set_listeners(const vector3* positions, const matrix3* orientations, int32_t count)
{
    if (refused() || !positions || !orientations)
        return;
    count = std::clamp(count, 0, SND_MAX_LISTENERS);
    for (int32_t i = 0; i < count; ++i) {
        const vector3& p = positions[i];
        const vector3& right = orientations[i].right;
        // A listener with non-finite numbers is left where it was.
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(right.x) ||
            !std::isfinite(right.y) || !std::isfinite(right.z))
            continue;
        Listener_positions[i] = p;
        Listener_rights[i] = right;
    }
    // Must be set before the updates, because snd_calc_3d reads the count to find the nearest
    // listener.
    Listener_count = count;
    for (int32_t i = 0; i < SND_MAX_INSTANCES; ++i)
        if (Snd_instances[i].busy)
            snd_update_instance(i);
    for (int32_t i = 0; i < SND_MAX_EMITTERS; ++i)
        if (Snd_emitters[i].busy)
            snd_update_emitter(i);
}

int32_t snd_listener_count() { return Listener_count; }

// Updates what already plays in the group. Emitters use the volume of group 0, so they are updated
// for that group alone, and the stream follows the music group.
void snd_set_group_volume(int32_t group, float volume)
{
    if (refused() || group < 0 || group >= SND_GROUP_COUNT)
        return;
    Group_volumes[group] = finite_or_zero(volume);
    for (int32_t i = 0; i < SND_MAX_INSTANCES; ++i)
        if (Snd_instances[i].busy && Snd_instances[i].group == group)
            snd_update_instance(i);
    if (group == 0)
        for (int32_t i = 0; i < SND_MAX_EMITTERS; ++i)
            if (Snd_emitters[i].busy)
                snd_update_emitter(i);
    if (group == snd_stream_music_group())
        snd_stream_apply_volume();
}

float snd_get_group_volume(int32_t group)
{
    return group >= 0 && group < SND_GROUP_COUNT ? Group_volumes[group] : 0.0f;
}

void snd_set_mono(bool flag)
{
    if (!Started)
        return;
    Mono = flag;
    snddrv_restart_channels(flag);
}

bool snd_is_mono() { return Mono; }

void snd_pause_all(int32_t flag)
{
    if (flag)
        snd_pause_all_on();
    else
        snd_pause_all_off();
}

void snd_level_begin()
{
    if (refused())
        return;
    ++Level_count;
    snd_level_addref();
}

// Each call needs an earlier snd_level_begin.
void snd_level_end()
{
    if (refused() || Level_count <= 0)
        return;
    --Level_count;
    snd_level_release();
    // Runs after the release: handles whose sound is no longer registered are freed for new
    // registrations.
    for (int32_t i = 0; i < SND_MAX_HANDLES; ++i) {
        game_sound& r = Game_sounds[i];
        if (!(r.word & 0x40000000u) && !snd_is_registered(sound_of(&r)))
            snd_handle_clear(i);
    }
    // Happens at the end of every level, even when an outer one is still counted.
    clear_instances_and_emitters();
}

// Leaves the handle and emitter tables as they are; with Started false, the next snd_startup
// clears them.
void snd_reset_module()
{
    music_reset_module();
    snd_core_reset_module();
    Started = false;
    Mono = false;
    Level_count = 0;
    Listener_count = 0;
}

// Registered handles survive and can be played again; instances and emitters are gone.
void snd_stop_all()
{
    if (refused())
        return;
    snddrv_stop_all();
    clear_instances_and_emitters();
}
