// Character instances: the 128-record pool, animation channels and pending requests, the
// per-frame advance (shared state phase, action ticks, triggers, replacement) and the lazy pose.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/console.h"
#include "core/ring.h"
#include "graphics/gr_d3d_texture.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/skeleton.h"

// Keeps a fixed pool of animated characters, each with a short list of playing clips, and turns
// those clips into bone matrices on demand. A request to play or weight a clip takes a channel at
// once if the clip is loaded, or else waits in a pending slot. The per-frame advance promotes
// loaded requests, moves the phase shared by the state clips and the ticks of the actions, then
// prunes channels of zero weight. It also raises the pose stamp, which makes the posed bones
// stale, so that posing recomputes just the bones asked for, parents before children.
int32_t Character_bones_posed;

models_game_calls Models_game_calls;

namespace {

character_instance Instances[CHARACTER_INSTANCES];
// Records move between a free ring and a used ring instead of being allocated; Used_count follows
// the length of the used ring.
character_instance* Free_head;
character_instance* Used_head;
int32_t Used_count;

// A null instance, base, skeleton or name gives null, so the calls built on this accept a null
// instance and do nothing.
animation* resolve(const character_instance* ci, const char* name, const char* group)
{
    if (!ci || !ci->base || !ci->base->skel || !name)
        return nullptr;
    return skeleton_find_anim(ci->base->skel, name, group);
}

animation* channel_anim(const character_instance* ci, int32_t c) { return anim_by_index(ci->channels[c].anim); }

// Channels hold a clip's index rather than a pointer, so the search compares indices. request_anim
// looks here first so that a clip already playing is not given a second channel.
int32_t find_channel(const character_instance* ci, const animation* a)
{
    int32_t index = anim_index(a);
    for (int32_t c = 0; c < ci->channel_count; ++c)
        if (ci->channels[c].anim == index)
            return c;
    return -1;
}

// Passing a null clip finds the first empty slot, which is how request_anim looks for room.
int32_t find_pending(const character_instance* ci, const animation* a)
{
    for (int32_t p = 0; p < CHARACTER_MAX_PENDING; ++p)
        if (ci->pending[p].anim == a)
            return p;
    return -1;
}

// Corrects a stored channel index after a removal. With channel 2 removed, index 4 becomes 3,
// index 1 stays 1 and index 2 becomes -1; an index that was already -1 stays so.
int32_t renumbered(int32_t index, int32_t removed)
{
    if (index == removed)
        return -1;
    return index > removed ? index - 1 : index;
}

void remove_channel(character_instance* ci, int32_t c)
{
    // The clip is looked up before the shift, because the loop below overwrites slot c. This gives
    // back the reference taken when the channel was added.
    anim_release_ref(channel_anim(ci, c));
    for (int32_t i = c; i + 1 < ci->channel_count; ++i)
        ci->channels[i] = ci->channels[i + 1];
    --ci->channel_count;
    // These four members index the same array that was just closed up. One left out here would go
    // on to name a different clip, or a slot past the end.
    ci->exclusive_channel = renumbered(ci->exclusive_channel, c);
    ci->action_channel = renumbered(ci->action_channel, c);
    ci->morph_channel = renumbered(ci->morph_channel, c);
    ci->heaviest_state = renumbered(ci->heaviest_state, c);
}

void prune(character_instance* ci)
{
    // Runs from the back because a removal moves the later channels down by one; those have been
    // checked already, so none is skipped.
    for (int32_t c = ci->channel_count - 1; c >= 0; --c)
        if (ci->channels[c].weight == 0.0f)
            remove_channel(ci, c);
}

// A stopped state keeps its weight until another clip takes over, so the character is not left
// without a pose in between. Here only the weight goes to zero; prune removes the channel later.
void zero_stopped(character_instance* ci)
{
    for (int32_t c = 0; c < ci->channel_count; ++c)
        if (ci->channels[c].flags & ANIM_CHANNEL_STOP)
            ci->channels[c].weight = 0.0f;
}

// Removes at most one older action so that the new one (channel c) does not pile up; answers
// the new channel's index after the removal.
int32_t replace_actions(character_instance* ci, int32_t c)
{
    int32_t others[2];
    int32_t count = 0;
    // Collects at most two other actions, lowest channel first; state clips do not count.
    for (int32_t i = 0; i < ci->channel_count && count < 2; ++i)
        if (i != c && !anim_is_state(channel_anim(ci, i)))
            others[count++] = i;
    bool new_morph = anim_has_morph(channel_anim(ci, c));
    int32_t victim = -1;
    // With two older actions, the first one of the same kind as the new clip goes, so a facial
    // morph replaces a morph and a plain action replaces a plain one.
    if (count == 2) {
        for (int32_t k = 0; k < 2 && victim < 0; ++k)
            if (anim_has_morph(channel_anim(ci, others[k])) == new_morph)
                victim = others[k];
    } else if (count == 1) {
        // A single older action goes only when neither clip has a morph, which lets a facial clip
        // and a body action run side by side.
        if (!new_morph && !anim_has_morph(channel_anim(ci, others[0])))
            victim = others[0];
    }
    if (victim < 0)
        return c;
    remove_channel(ci, victim);
    // Channels above the victim have moved down. With the new clip in channel 2 and channel 1
    // removed, the new clip is now in channel 1.
    return victim < c ? c - 1 : c;
}

// The action just started in channel c takes its place as the action or morph channel.
void start_action(character_instance* ci, int32_t c, bool exclusive)
{
    animation* a = channel_anim(ci, c);
    ci->channels[c].tick = anim_start_tick(a);
    if (exclusive)
        ci->exclusive_channel = c;
    if (anim_has_morph(a))
        ci->morph_channel = c;
    else
        ci->action_channel = c;
    // Must come after the role indices are set: the removal renumbers them, so they still point to
    // the new clip. The local c may be out of date from here on.
    replace_actions(ci, c);
}

// Outcome of request_anim: at most one of the two is set, and both stay -1 when there was no room.
struct request {
    int32_t channel = -1;
    int32_t pending = -1;
};

// Finds or makes a place for a clip without starting it. The caller then writes the weight, and
// for an action the start tick, into the channel or pending slot named by the result.
request request_anim(character_instance* ci, animation* a)
{
    request r;
    int32_t c = find_channel(ci, a);
    if (c >= 0) {
        // Asking again for a clip that is being stopped cancels the stop, so a later zero_stopped
        // leaves it alone.
        ci->channels[c].flags &= ~ANIM_CHANNEL_STOP;
        r.channel = c;
        return r;
    }
    if (ci->channel_count >= CHARACTER_MAX_CHANNELS)
        return r;
    int32_t p = find_pending(ci, a);
    if (p >= 0) {
        r.pending = p;
        return r;
    }
    if (anim_is_loaded(a)) {
        c = ci->channel_count++;
        // The weight starts at zero and a prune would drop the channel, so the caller has to set
        // the weight before the next advance.
        ci->channels[c] = {anim_index(a), 0, 0.0f, 0};
        anim_add_ref(a);
        a->last_use = Models_game_calls.view_frame ? Models_game_calls.view_frame() : 0;
        r.channel = c;
        return r;
    }
    p = find_pending(ci, nullptr);
    if (p < 0)
        return r;
    // Another instance may have asked for the same clip already; it is queued only if it is not
    // loading yet.
    if (!anim_is_loading(a))
        anim_queue_add(a);
    ci->pending[p] = {a, 0.0f, 0};
    r.pending = p;
    return r;
}

// Turns pending requests whose clip has arrived into channels, with the weight and exclusive flag
// stored while they waited.
void promote(character_instance* ci)
{
    for (anim_request& slot : ci->pending) {
        animation* a = slot.anim;
        if (!a)
            continue;
        if (!anim_is_loaded(a)) {
            // Neither loaded nor on its way: the clip would never arrive, so the slot is released
            // instead of being held for good.
            if (!anim_is_loading(a))
                slot = {};
            continue;
        }
        // With all channels taken the request stays pending and is tried again at the next
        // advance.
        if (ci->channel_count >= CHARACTER_MAX_CHANNELS)
            continue;
        anim_add_ref(a);
        ci->finished = 0;
        int32_t c = ci->channel_count++;
        ci->channels[c] = {anim_index(a), 0, slot.weight, 0};
        // The arrival of a state is the moment when the stopped states can go. An action instead
        // takes its role and may push out an older action.
        if (anim_is_state(a))
            zero_stopped(ci);
        else
            start_action(ci, c, slot.exclusive != 0);
        a->last_use = Models_game_calls.view_frame ? Models_game_calls.view_frame() : 0;
        slot = {};
    }
}

// Scratch of the blend: up to six contributions per bone.
struct contribution {
    float weight;
    quat rotation;
    vector3 translation;
};
contribution Scratch[K3D_MAX_BONES][CHARACTER_MAX_CHANNELS];
int32_t Scratch_count[K3D_MAX_BONES];
// Share of the state clips that each bone keeps while an action plays; 1 keeps all of it.
float State_scale[K3D_MAX_BONES];

// A bone is up to date when its stamp equals the instance's. Raising the instance's stamp
// therefore makes all bones stale without touching them.
bool posed_now(const character_instance* ci, int32_t bone) { return ci->overrides[bone].pose_stamp == ci->pose_stamp; }

// Mixes the contributions gathered for one bone into its local transform: a weighted mean for the
// translation, and spherical interpolation for the rotation. It overwrites the scratch weights
// with normalised ones.
void blend(int32_t bone, matrix43* local)
{
    int32_t n = Scratch_count[bone];
    contribution* c = Scratch[bone];
    // Without any contribution the bone sits exactly on its parent, unrotated.
    if (n == 0) {
        transform_identity(local);
        return;
    }
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i)
        sum += c[i].weight;
    vector3 t{0, 0, 0};
    for (int32_t i = 0; i < n; ++i) {
        // The sum cannot be zero here, because pose stores only contributions with a weight above
        // zero.
        c[i].weight /= sum;
        t = {t.x + c[i].translation.x * c[i].weight, t.y + c[i].translation.y * c[i].weight,
             t.z + c[i].translation.z * c[i].weight};
    }
    quat r;
    if (n == 1) {
        r = c[0].rotation;
    } else if (n == 2) {
        quat_slerp(&r, &c[0].rotation, &c[1].rotation, c[1].weight);
    } else {
        r = Quat_identity;
        float running = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            // Each step blends by the clip's share of the weight so far. Weights 0.5, 0.3 and 0.2
            // give steps of 1, 0.375 and 0.2; the first step of 1 replaces the identity
            // completely, so the identity leaves no trace.
            running += c[i].weight;
            quat next;
            quat_slerp(&next, &r, &c[i].rotation, c[i].weight / running);
            r = next;
        }
    }
    quat_normalize(&r);
    if (r.x == 0.0f)
        r.x = 0.000001f;
    transform_from_quat(local, &r, &t);
}

} // namespace

// Has to run before the first allocation: until then the free ring is empty and
// character_instance_alloc answers null.
void character_instances_init()
{
    Free_head = Used_head = nullptr;
    Used_count = 0;
    for (character_instance& ci : Instances) {
        ci.base = nullptr;
        ring_append(&Free_head, &ci);
    }
}

character_instance* character_instance_used_head() { return Used_head; }
int32_t character_instance_used_count() { return Used_count; }

character_instance* character_instance_create(const char* name, const char* skeleton_name, int32_t owner,
                                              const char* package)
{
    char stripped[32];
    std::snprintf(stripped, sizeof stripped, "%s", name ? name : "");
    // Cuts at the last dot, so "a.b.c" is loaded as "a.b". The copy holds 31 characters, and the
    // caller's string is left unchanged.
    if (char* dot = std::strrchr(stripped, '.'))
        *dot = '\0';
    base_character* b = character_load_charanim(stripped, skeleton_name, package, owner);
    character_instance* ci = character_instance_alloc(b);
    if (!ci)
        console_printf("\nHey by the way I failed to create a character_instance...\n");
    return ci;
}

character_instance* character_instance_alloc(base_character* base)
{
    character_instance* ci = Free_head;
    if (!ci)
        return nullptr;
    ring_remove(&Free_head, ci);
    // The record may have been used before, so every index and list is reset here; -1 means that
    // no channel has the role.
    ci->exclusive_channel = ci->action_channel = ci->morph_channel = ci->heaviest_state = -1;
    ci->palette_texture = -1;
    ci->base = base;
    ci->channel_count = 0;
    ci->finished = ci->color_cycling = ci->no_envmap = ci->texture_override_on = ci->hit_flash = 0;
    ci->cc_phase[0] = ci->cc_phase[1] = 0.0f;
    std::memset(ci->trigger_fired, 0, sizeof ci->trigger_fired);
    std::memset(ci->channels, 0, sizeof ci->channels);
    for (bone_override& o : ci->overrides) {
        o = {};
        matrix_identity(&o.rotation);
    }
    for (int32_t& t : ci->texture_overrides)
        t = -1;
    // Starts at 1 so that a zeroed stamp in the overrides does not pass for an up-to-date bone.
    ci->pose_stamp = 1;
    for (anim_request& p : ci->pending)
        p = {};
    ci->root_offset = {0, 0, 0};
    ci->phase = 0.0f;
    if (Models_game_calls.multiplayer && Models_game_calls.multiplayer())
        character_instance_apply_color_cycle(ci);
    ring_append(&Used_head, ci);
    ++Used_count;
    return ci;
}

void character_instance_free(character_instance* ci)
{
    // A freed record has a null base, so freeing it a second time stops here and does not disturb
    // the rings or the count.
    if (!ci || !ci->base)
        return;
    ci->exclusive_channel = ci->action_channel = ci->morph_channel = ci->heaviest_state = -1;
    // Removing from the back avoids shifting, and each removal gives back the clip's reference.
    while (ci->channel_count > 0)
        remove_channel(ci, ci->channel_count - 1);
    if (ci->palette_texture != -1) {
        gr_d3d_palette_number_free(ci->palette_texture);
        ci->palette_texture = -1;
    }
    ci->base = nullptr;
    ring_remove(&Used_head, ci);
    --Used_count;
    ring_append(&Free_head, ci);
}

// Starts a clip, or records the wish if the clip is still loading. The call is ignored while an
// exclusive action holds the character, and for a weight of zero or less.
void character_instance_play(character_instance* ci, const char* name, float weight, bool exclusive,
                             const char* group)
{
    animation* a = resolve(ci, name, group);
    if (!a || ci->exclusive_channel != -1 || weight <= 0.0f)
        return;
    request r = request_anim(ci, a);
    if (r.channel >= 0) {
        ci->finished = 0;
        ci->channels[r.channel].weight = weight;
        // The start tick set for a state lasts only until the next advance, which derives it from
        // the shared phase.
        if (anim_is_state(a))
            ci->channels[r.channel].tick = anim_start_tick(a);
        else
            start_action(ci, r.channel, exclusive);
    } else if (r.pending >= 0) {
        ci->pending[r.pending].weight = weight;
        ci->pending[r.pending].exclusive = exclusive ? 1 : 0;
    }
}

// Unlike play, this does not restart the clip and works during an exclusive action. It also
// completes the handover from stopped states, which request_anim has already made sure do not
// include this clip.
void character_instance_set_weight(character_instance* ci, const char* name, float weight, const char* group)
{
    animation* a = resolve(ci, name, group);
    if (!a)
        return;
    request r = request_anim(ci, a);
    if (r.channel >= 0) {
        ci->finished = 0;
        ci->channels[r.channel].weight = weight;
        zero_stopped(ci);
    } else if (r.pending >= 0) {
        ci->pending[r.pending].weight = weight;
    }
}

void character_instance_stop(character_instance* ci, const char* name, const char* group)
{
    animation* a = resolve(ci, name, group);
    if (!a)
        return;
    int32_t c = find_channel(ci, a);
    if (c < 0)
        return;
    // The channel stays in the list until a prune, but its roles are dropped at once so that pose
    // and the morph no longer use it. A pending request for the clip is not affected.
    ci->channels[c].weight = 0.0f;
    if (ci->action_channel == c)
        ci->action_channel = -1;
    if (ci->morph_channel == c)
        ci->morph_channel = -1;
}

// With immediate set the states lose their weight now; otherwise they are only marked and play on
// until another clip takes over. Pending states are dropped either way, so none arrives after the
// stop.
void character_instance_stop_states(character_instance* ci, bool immediate)
{
    if (!ci)
        return;
    for (int32_t c = 0; c < ci->channel_count; ++c)
        if (anim_is_state(channel_anim(ci, c))) {
            if (immediate)
                ci->channels[c].weight = 0.0f;
            else
                ci->channels[c].flags |= ANIM_CHANNEL_STOP;
        }
    for (anim_request& p : ci->pending)
        if (p.anim && anim_is_state(p.anim))
            p = {};
}

// Ends all actions, an exclusive one included, which lets play work again. State clips and pending
// states carry on.
void character_instance_clear_actions(character_instance* ci)
{
    if (!ci)
        return;
    ci->exclusive_channel = ci->action_channel = ci->morph_channel = -1;
    ci->finished = 0;
    for (int32_t c = ci->channel_count - 1; c >= 0; --c)
        if (!anim_is_state(channel_anim(ci, c)))
            remove_channel(ci, c);
    for (anim_request& p : ci->pending)
        if (p.anim && !anim_is_state(p.anim))
            p = {};
}

void character_instance_prune_channels(character_instance* ci)
{
    if (ci)
        prune(ci);
}

void character_instance_process_anims(character_instance* ci, float frame_time)
{
    if (!ci || !ci->base)
        return;
    // Comes before the test of finished because a clip that has just arrived clears that flag and
    // gets the advance going again.
    promote(ci);
    // Returning before the stamp is raised means that a finished character keeps its pose and its
    // bones are not computed again.
    if (ci->finished || ci->channel_count == 0)
        return;
    ++ci->pose_stamp;
    // Ticks in this frame, at 30 frames of 160 ticks, or 4800 a second: a frame of 0.125 seconds
    // gives 600. The fraction is dropped.
    int32_t n = static_cast<int32_t>(frame_time * 30.0f * 160.0f);
    ci->heaviest_state = -1;

    float s = 0.0f, w = 0.0f, heaviest = 0.0f;
    for (int32_t c = 0; c < ci->channel_count; ++c) {
        animation* a = channel_anim(ci, c);
        int32_t length = anim_end_tick(a) - anim_start_tick(a);
        if (!anim_is_state(a) || length == 0)
            continue;
        float weight = ci->channels[c].weight;
        // Sums the weighted speed of each state, where speed is the part of its length covered in
        // one tick. A state of zero length is left out, which avoids a division by zero.
        s += weight / static_cast<float>(length);
        w += weight;
        if (weight > heaviest) {
            heaviest = weight;
            ci->heaviest_state = c;
        }
    }

    if (w != 0.0f) {
        // Weighted mean speed, so states of different lengths stay in step while they blend.
        // Lengths of 4800 and 2400 ticks at equal weight give 1/3200 a tick, so both loop once in
        // 3200 ticks.
        float rate = s / w;
        rate = rate < 0.0f ? 0.0f : rate > 1.0f ? 1.0f : rate;
        ci->phase += rate * static_cast<float>(n);
        bool wrapped = ci->phase >= 1.0f;
        while (ci->phase >= 1.0f)
            ci->phase -= 1.0f;
        for (int32_t c = 0; c < ci->channel_count; ++c) {
            anim_channel& ch = ci->channels[c];
            animation* a = channel_anim(ci, c);
            if (ch.weight == 0.0f)
                continue;
            if (!anim_is_state(a)) {
                ch.tick += n;
                continue;
            }
            int32_t start = anim_start_tick(a);
            int32_t length = anim_end_tick(a) - start;
            int32_t old_tick = ch.tick;
            // A state's tick is placed from the phase, not added up: at phase 0.25 a clip running
            // from 0 to 4800 is at tick 1200.
            ch.tick = start + static_cast<int32_t>(std::floor(static_cast<float>(length) * ci->phase));
            // Only the heaviest state fires triggers, so two blended walks do not both sound a
            // footstep.
            if (c != ci->heaviest_state)
                continue;
            for (int32_t k = 0; k < ANIM_TRIGGERS; ++k) {
                if (a->triggers[k].name[0] == '\0')
                    continue;
                int32_t t = a->triggers[k].tick;
                // On a normal frame the trigger must lie between the old and new tick. After a
                // wrap the path has two pieces: from 4700 round to 100, a trigger at 4750 fires by
                // the first test and one at 50 by the second.
                bool fires = wrapped ? (old_tick < t || t < ch.tick) : (old_tick < t && ch.tick >= t);
                if (fires)
                    ci->trigger_fired[k] = 1;
            }
        }
    } else {
        // No state has weight, so the next one to play starts at the beginning of its cycle.
        ci->phase = 0.0f;
        for (int32_t c = 0; c < ci->channel_count; ++c)
            if (!anim_is_state(channel_anim(ci, c)) && ci->channels[c].weight != 0.0f)
                ci->channels[c].tick += n;
    }

    for (int32_t c = 0; c < ci->channel_count; ++c) {
        animation* a = channel_anim(ci, c);
        anim_channel& ch = ci->channels[c];
        if (anim_is_state(a) || ch.tick < anim_end_tick(a))
            continue;
        ch.tick = anim_end_tick(a);
        // An exclusive action holds its last tick and keeps its weight, so the character stays in
        // the final pose until finished is cleared.
        if (c == ci->exclusive_channel) {
            ci->finished = 1;
            continue;
        }
        if (ci->action_channel == c)
            ci->action_channel = -1;
        if (ci->morph_channel == c)
            ci->morph_channel = -1;
        ch.weight = 0.0f;
    }
    prune(ci);
}

void character_instance_set_phase(character_instance* ci, float value, bool set)
{
    if (ci && set)
        ci->phase = value;
}

void character_instance_clear_triggers(character_instance* ci)
{
    if (ci)
        std::memset(ci->trigger_fired, 0, sizeof ci->trigger_fired);
}

// Reading a trigger also clears it, so each firing is reported once. Only names of the current
// heaviest state are matched, since trigger_fired is indexed by that clip's slots.
bool character_instance_trigger_fired(character_instance* ci, const char* name)
{
    if (!ci || ci->heaviest_state < 0 || !name)
        return false;
    animation* a = channel_anim(ci, ci->heaviest_state);
    for (int32_t k = 0; k < ANIM_TRIGGERS; ++k) {
        if (a->triggers[k].name[0] == '\0' || std::strcmp(a->triggers[k].name, name) != 0)
            continue;
        bool fired = ci->trigger_fired[k] != 0;
        ci->trigger_fired[k] = 0;
        return fired;
    }
    return false;
}

float character_instance_anim_time(character_instance* ci, const char* name, const char* group)
{
    animation* a = resolve(ci, name, group);
    if (!a)
        return 0.0f;
    int32_t c = find_channel(ci, a);
    if (c >= 0) {
        float left = static_cast<float>(anim_end_tick(a) - ci->channels[c].tick) / ANIM_TICKS_PER_SECOND;
        return left > 0.0f ? left : 0.0f;
    }
    // A clip still waiting to load reports 1000 seconds, so a caller waiting for the end does not
    // take it for finished; a clip neither playing nor pending reports 0.
    return find_pending(ci, a) >= 0 ? 1000.0f : 0.0f;
}

float character_anim_length(character_instance* ci, const char* name, const char* group)
{
    animation* a = resolve(ci, name, group);
    return a ? a->duration : 0.0f;
}

bool character_instance_has_anim(character_instance* ci, const char* name)
{
    return ci && character_has_anim(ci->base, name);
}

// Poses the listed bones that are stale and leaves the others as they are. A parent must come
// before its children in the list or be posed already, because each bone is built on its parent's
// posed matrix.
void character_instance_pose(int32_t bone_count, const int32_t* bones, character_instance* ci)
{
    if (!ci || !ci->base)
        return;
    base_character* b = ci->base;
    for (int32_t i = 0; i < bone_count; ++i) {
        Scratch_count[bones[i]] = 0;
        State_scale[bones[i]] = 1.0f;
    }
    if (ci->action_channel >= 0 && ci->channels[ci->action_channel].weight != 0.0f) {
        const anim_channel& action = ci->channels[ci->action_channel];
        animation* a = anim_by_index(action.anim);
        // An action pushes the states back bone by bone: an action weight of 10 silences them on
        // that bone, 4 leaves them 60 percent and 0 leaves them whole.
        for (int32_t i = 0; i < bone_count; ++i)
            State_scale[bones[i]] = (10.0f - anim_bone_weight(a, bones[i], action.tick)) * 0.1f;
    }
    for (int32_t c = 0; c < ci->channel_count; ++c) {
        const anim_channel& ch = ci->channels[c];
        if (!(ch.weight > 0.0f))
            continue;
        animation* a = anim_by_index(ch.anim);
        bool state = anim_is_state(a);
        for (int32_t i = 0; i < bone_count; ++i) {
            int32_t bone = bones[i];
            if (posed_now(ci, bone) || Scratch_count[bone] >= CHARACTER_MAX_CHANNELS)
                continue;
            // States take the bone weight reduced by the action; actions use their weight at the
            // current tick, so it can change over the clip.
            float w = state ? anim_bone_weight_raw(a, bone) * State_scale[bone] : anim_bone_weight(a, bone, ch.tick);
            w *= ch.weight;
            if (!(w > 0.0f))
                continue;
            contribution& k = Scratch[bone][Scratch_count[bone]++];
            k.weight = w;
            anim_sample_rotation(a, &k.rotation, bone, ch.tick);
            anim_sample_translation(a, &k.translation, bone, ch.tick);
            k.translation = {k.translation.x * b->anim_scale, k.translation.y * b->anim_scale,
                             k.translation.z * b->anim_scale};
        }
    }
    for (int32_t i = 0; i < bone_count; ++i) {
        int32_t bone = bones[i];
        if (posed_now(ci, bone))
            continue;
        // Stamping at once means that a bone listed twice is worked out only once.
        ci->overrides[bone].pose_stamp = ci->pose_stamp;
        ++Character_bones_posed;
        matrix43 local;
        blend(bone, &local);
        int32_t parent = b->bones[bone].parent;
        matrix43& out = ci->posed[bone];
        if (parent < 0) {
            out = local;
            out.origin = {out.origin.x + ci->root_offset.x, out.origin.y + ci->root_offset.y,
                          out.origin.z + ci->root_offset.z};
            // The offset is used up by the first pose of the root, so it is not added again on
            // later frames.
            ci->root_offset = {0, 0, 0};
        } else {
            transform_multiply(&out, &local, &ci->posed[parent]);
        }
        const bone_override& o = ci->overrides[bone];
        // The override turns the bone towards its own rotation by the given weight, after the
        // parent is applied. Bones posed later on top of it inherit the turn; the origin is not
        // moved.
        if (o.active) {
            quat from, to, q;
            quat_from_matrix(&from, &out.rot);
            quat_from_matrix(&to, &o.rotation);
            quat_slerp(&q, &from, &to, o.weight);
            quat_to_matrix(&q, &out.rot);
        }
    }
}

// Indices below bone_count are bones and those after it are attachments: with 20 bones, index 23
// is attachment 3. An index out of range gives the identity.
void character_instance_compute_bone(character_instance* ci, matrix43* out, int32_t index)
{
    base_character* b = ci ? ci->base : nullptr;
    if (!b || index < 0 || index >= b->bone_count + b->attachment_count) {
        transform_identity(out);
        return;
    }
    auto posed_bone = [&](int32_t bone) -> const matrix43& {
        if (!posed_now(ci, bone)) {
            int32_t chain[K3D_MAX_BONES];
            int32_t n = 0;
            // Walks from the bone up to the root, then reverses the list, since pose needs parents
            // first: 5, 2, 0 becomes 0, 2, 5. Ancestors already posed are skipped there.
            for (int32_t k = bone; k >= 0 && n < K3D_MAX_BONES; k = b->bones[k].parent)
                chain[n++] = k;
            int32_t order[K3D_MAX_BONES];
            for (int32_t i = 0; i < n; ++i)
                order[i] = chain[n - 1 - i];
            character_instance_pose(n, order, ci);
        }
        return ci->posed[bone];
    };
    if (index < b->bone_count) {
        *out = posed_bone(index);
        return;
    }
    const character_attachment& at = b->attachments[index - b->bone_count];
    if (at.bone < 0 || at.bone >= b->bone_count)
        *out = at.rest;
    else
        transform_multiply(out, &at.rest, &posed_bone(at.bone));
}

int32_t character_instance_root_bone(character_instance* ci)
{
    if (!ci || !ci->base)
        return -1;
    for (int32_t i = 0; i < ci->base->bone_count; ++i)
        if (ci->base->bones[i].parent == -1)
            return i;
    return -1;
}

// The result is an index for character_instance_compute_bone. Attachments are tried first, so they
// win over a bone of the same name, and their names ignore case while bone names do not.
int32_t character_instance_find_tag(character_instance* ci, const char* name)
{
    base_character* b = ci ? ci->base : nullptr;
    if (!b || !name)
        return -1;
    const k3d_mesh& m = b->lods[0].mesh;
    for (int32_t k = 0; k < b->attachment_count; ++k) {
        // Attachments are numbered with the tags first and the spheres after them;
        // character_instance_get_sphere relies on the same order.
        const char* point = k < m.tag_count ? m.tags[k].name : m.spheres[k - m.tag_count].name;
        if (strcasecmp(point, name) == 0)
            return b->bone_count + k;
    }
    for (int32_t i = 0; i < b->bone_count; ++i)
        if (std::strcmp(b->bones[i].name, name) == 0)
            return i;
    return -1;
}

void character_instance_get_tag(character_instance* ci, int32_t index, vector3* position, matrix3* orientation)
{
    matrix43 m;
    character_instance_compute_bone(ci, &m, index);
    // Walks the matrix as twelve floats in a row, nine of rotation and three of origin, so the
    // layout of matrix43 must stay that way. Values that are not numbers become 0.
    float* f = &m.rot.right.x;
    for (int32_t i = 0; i < 12; ++i)
        if (std::isnan(f[i]))
            f[i] = 0.0f;
    if (position)
        *position = m.origin;
    if (orientation)
        *orientation = m.rot;
}

void character_instance_get_tag_world(character_instance* ci, int32_t index, const matrix3* orientation,
                                      const vector3* position, matrix3* orientation_out, vector3* position_out)
{
    vector3 p;
    matrix3 m;
    character_instance_get_tag(ci, index, &p, &m);
    const matrix3& o = *orientation;
    // Rotates from the character's space to the world's by scaling the object's three axes with
    // the vector's components and adding them.
    auto in_object = [&](const vector3& v) {
        return vector3{v.x * o.right.x + v.y * o.up.x + v.z * o.forward.x,
                       v.x * o.right.y + v.y * o.up.y + v.z * o.forward.y,
                       v.x * o.right.z + v.y * o.up.z + v.z * o.forward.z};
    };
    if (orientation_out)
        *orientation_out = {in_object(m.right), in_object(m.up), in_object(m.forward)};
    if (position_out) {
        vector3 r = in_object(p);
        *position_out = {position->x + r.x, position->y + r.y, position->z + r.z};
    }
}

int32_t character_instance_sphere_count(character_instance* ci)
{
    return ci && ci->base && ci->base->lod_count > 0 ? ci->base->lods[0].mesh.sphere_count : 0;
}

bool character_instance_get_sphere(character_instance* ci, int32_t index, vector3* centre, float* radius)
{
    if (index < 0 || index >= character_instance_sphere_count(ci))
        return false;
    const k3d_mesh& m = ci->base->lods[0].mesh;
    matrix43 xf;
    // Skips the bones and the tags to reach the sphere's attachment. The count check above has
    // already made sure that the instance and its base exist.
    character_instance_compute_bone(ci, &xf, ci->base->bone_count + m.tag_count + index);
    *centre = xf.origin;
    *radius = m.spheres[index].radius;
    return true;
}

namespace {
const k3d_geometry* lod0_geometry(const character_instance* ci)
{
    if (!ci || !ci->base || ci->base->lod_count < 1 || !ci->base->lods[0].first_lod)
        return nullptr;
    return ci->base->lods[0].first_lod->geometry;
}
} // namespace

// These bounds come from the geometry of LOD 0 and do not follow the pose; without geometry they
// are zero.
void character_instance_get_bbox(character_instance* ci, vector3* min, vector3* max)
{
    const k3d_geometry* g = lod0_geometry(ci);
    *min = g ? g->bbox_min : vector3{0, 0, 0};
    *max = g ? g->bbox_max : vector3{0, 0, 0};
}

void character_instance_get_bsphere(character_instance* ci, vector3* centre, float* radius)
{
    const k3d_geometry* g = lod0_geometry(ci);
    *centre = g ? g->sphere_centre : vector3{0, 0, 0};
    *radius = g ? g->sphere_radius : 0.0f;
}
