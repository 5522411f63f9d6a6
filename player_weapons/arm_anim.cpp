// The first-person arm channels with their blends, the one-shots, and the gun's sway with the
// look input.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio_input/game_sound.h"
#include "core/timer.h"
#include "core/vector.h"
#include "entities/entity.h"
#include "entities/movemode.h"
#include "gameplay/foley.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/skeleton.h"
#include "player_weapons/controls.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/grenade.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/vehicle_gun.h"

namespace {
// Blends the looping arm animations of each hand, plays one-shots over both models and eases the
// gun's sway. player_fp_arm_frame picks fire, run or idle from the gun's state and the movement,
// player_fp_set_loop starts a timed blend in that hand's channel, and player_fp_arm_update turns
// the blend's progress into animation weights. In a channel, state is the loop being shown or
// left, and next_state the one coming in, or -1. Sway runs apart from this: player_gun_sway_step
// moves it and player_render_fp_gun draws with it.
constexpr float SWAY_RATE = 0.35f;  // radians per second per axis
constexpr int32_t GUN_HAND_NOT_LOOPING = 4;

struct held_gun {
    entity* e;
    gun* g;
    fpgun* fp;
};
// Each link is looked up only when the one before it exists, so a non-null fp proves that p, e and
// g are non-null too. Callers rely on that and often test fp alone.
held_gun held(const player* p)
{
    entity* e = p != nullptr ? player_get_entity(const_cast<player*>(p)) : nullptr;
    gun* g = e != nullptr ? e->current_gun : nullptr;
    return {e, g, g != nullptr ? g->gun_get_fp_part() : nullptr};
}
character_instance* model_of(fpgun* fp, int32_t hand)
{
    if (fp == nullptr) return nullptr;
    return hand == 0 ? fp->gun_get_fp_model() : fp->gun_get_fp_arm_model();
}
bool has(character_instance* ci, int32_t state)
{
    // The range test comes first because state indexes Fp_loop_names.
    return ci != nullptr && state >= 0 && state <= 2 && character_instance_has_anim(ci, Fp_loop_names[state]);
}
// How much of the channel's running blend is done, 0..1.
float blend_done(const player_arm_channel& ch)
{
    // No running blend counts as finished, which also keeps a zero blend_ms out of the division.
    // With blend_ms 200 and 50 ms left the result is 0.75.
    if (!timestamp_valid(ch.blend) || ch.blend_ms <= 0) return 1.0f;
    return std::clamp(1.0f - static_cast<float>(timestamp_time_left(ch.blend)) / static_cast<float>(ch.blend_ms),
                      0.0f, 1.0f);
}
// Length and timer must be set together: blend_done divides the time left by blend_ms, and a
// reversed blend is shorter than FP_ARM_BLEND_MS.
void start_blend(player_arm_channel& ch, int32_t ms)
{
    ch.blend_ms = ms;
    timestamp_set(ch.blend, ms);
}
}  // namespace

// Indexed by the loop state, so the order has to match the FP_LOOP_ values.
const char* const Fp_loop_names[3] = {"idle", "run", "loop_fire"};
// The position here is the index player_fp_play_oneshot takes; player_play_fp_anim finds it by
// comparing text.
const char* const Fp_oneshot_names[FP_ONESHOT_COUNT] = {
    "fire", "alt_fire", "fire_fail", "idle_1", "idle_2", "idle_3", "draw", "holster",
    "reload", "jump", "custom_start", "custom_leave", "offhand_wait", "alt_reload", "bitchslap",
};

// Both ends of a blend answer true. While run fades to idle the channel still counts as run, so
// player_fp_arm_frame lets that blend end before it asks for run again.
bool player_fp_channel_is(const player* p, int32_t state, int32_t hand)
{
    if (p == nullptr || hand < 0 || hand > 1) return false;
    const player_arm_channel& ch = p->fp_arm_channels[hand];
    return ch.state == state || ch.next_state == state;
}

void player_fp_set_loop(player* p, int32_t state, int32_t hand)
{
    if (p == nullptr || hand < 0 || hand > 1) return;
    const held_gun h = held(p);
    // The gun model decides which loops exist, for the second hand as well.
    character_instance* model = model_of(h.fp, 0);
    player_arm_channel& ch = p->fp_arm_channels[hand];
    // A blend that ran out since the last update has already brought its loop in.
    if (timestamp_valid(ch.blend) && timestamp_elapsed(ch.blend) && ch.next_state >= 0) {
        ch.state = ch.next_state;
        ch.next_state = -1;
        timestamp_invalidate(ch.blend);
    }
    // A missing loop falls back to idle, unless the channel is there or on its way. Without a
    // first-person gun the model is null and has fails for idle too, so this block returns and h.g
    // needs no test below.
    if (!has(model, state)) {
        if (ch.state == FP_LOOP_IDLE || ch.next_state == FP_LOOP_IDLE || !has(model, FP_LOOP_IDLE)) return;
        state = FP_LOOP_IDLE;
    }
    // During a blend just the incoming loop counts as already set; asking for the one fading out
    // goes on and turns the blend round.
    if (ch.next_state >= 0 ? ch.next_state == state : ch.state == state) return;
    // Guns of this class cut straight into and out of the fire loop, dropping a blend in progress.
    if (h.g->gun_class_has_flag(GUN_CLASS_LOOP_NO_BLEND) && (state == FP_LOOP_FIRE || ch.state == FP_LOOP_FIRE)) {
        timestamp_invalidate(ch.blend);
        ch.state = state;
        ch.next_state = -1;
        return;
    }
    int32_t ms = FP_ARM_BLEND_MS;
    if (timestamp_valid(ch.blend) && !timestamp_elapsed(ch.blend)) {
        const float f = blend_done(ch);
        // An interrupted blend continues from whichever loop has more weight. Going from idle to
        // run at 0.75, a call for idle makes run the base and takes a quarter of FP_ARM_BLEND_MS.
        // At 0.3 idle stays the base and the new blend takes three tenths.
        if (f > 0.5f) {
            ch.state = ch.next_state;
            ms = static_cast<int32_t>((1.0f - f) * FP_ARM_BLEND_MS);
        } else {
            ms = static_cast<int32_t>(f * FP_ARM_BLEND_MS);
        }
    }
    ch.next_state = state;
    start_blend(ch, ms);
}

void player_fp_arm_update(player* p)
{
    const held_gun h = held(p);
    if (h.fp == nullptr) return;
    for (int32_t hand = 0; hand < 2; ++hand) {
        player_arm_channel& ch = p->fp_arm_channels[hand];
        // An expired blend is settled before the weights are worked out, so its loop gets full
        // weight in this same update.
        if (timestamp_valid(ch.blend) && timestamp_elapsed(ch.blend)) {
            timestamp_invalidate(ch.blend);
            if (ch.next_state >= 0) ch.state = ch.next_state;
            ch.next_state = -1;
        }
        character_instance* ci = model_of(h.fp, hand);
        if (ci == nullptr) continue;
        const bool blending = timestamp_valid(ch.blend) && ch.next_state >= 0;
        const float f = blending ? blend_done(ch) : 0.0f;
        // Weights change in place, so a loop keeps its time across frames.
        for (int32_t s = 0; s < 3; ++s) {
            if (!character_instance_has_anim(ci, Fp_loop_names[s])) continue;
            float w = 0.0f;
            if (s == ch.state) w = blending ? 1.0f - f : 1.0f;
            // Added, not assigned: a blend turned back early can have the same loop at both ends,
            // and 1 - f plus f keeps it at full weight. With two different loops and f 0.25 they
            // get 0.75 and 0.25.
            if (blending && s == ch.next_state) w += f;
            if (w > 0.0f) character_instance_set_weight(ci, Fp_loop_names[s], w, nullptr);
            else character_instance_stop(ci, Fp_loop_names[s], nullptr);
        }
    }
}

void player_fp_arm_frame(player* p)
{
    const held_gun h = held(p);
    if (h.g == nullptr || h.fp == nullptr || !h.g->gun_class_has_flag(GUN_CLASS_LOOP_FIRE)) return;
    entity* host = entity_from_handle(h.e->head.host);
    const bool dual = h.g->gun_class_has_flag(GUN_CLASS_DUAL);
    const int32_t hands = dual ? 2 : 1;
    // Firing is handled first, and the run and idle choices below pass over a hand that is firing.
    // A mech host keeps hand 0 out of the fire loop, but not hand 1.
    for (int32_t hand = 0; hand < hands; ++hand)
        if (h.g->gun_get_state(hand) == GUN_FIRING && !h.g->gun_has_flag(hand, GUN_HAND_NOT_LOOPING) &&
            (hand == 1 || !entity_is_mech(host)))
            player_fp_set_loop(p, FP_LOOP_FIRE, hand);
    // Inside a host, the host's input and speed decide whether the arms run.
    const entity* mover = host != nullptr ? host : h.e;
    const vector3& in = mover->move_input;
    // Input alone is not enough: pushing against a wall at a speed under 0.2 counts as standing
    // still.
    const bool moving = entity_movemode(mover) != MM_SWIM && !entity_is_falling(mover) && !vector_is_zero(&in) &&
                        vector_length(&mover->head.physics.velocity) >= 0.2f &&
                        (std::fabs(in.x) > 0.1f || std::fabs(in.z) > 0.1f);
    if (moving) {
        // This return also skips player_fp_arm_update, so the weights stay as last set for this
        // frame.
        if (!entity_is_walking(mover) && !entity_is_crouching(mover)) return;
        bool running = false;
        for (int32_t hand = 0; hand < hands; ++hand) {
            if (!player_fp_channel_is(p, FP_LOOP_RUN, hand) && h.g->gun_get_state(hand) != GUN_FIRING) {
                player_fp_set_loop(p, FP_LOOP_RUN, hand);
                h.fp->gun_fp_restart_animation(hand);
            }
            running = running || player_fp_channel_is(p, FP_LOOP_RUN, hand);
        }
        if (running) h.fp->loop_sound = vehicle_loop_sound(h.fp->gun_get_loop_sound(), h.fp->loop_sound);
    } else {
        for (int32_t hand = 0; hand < hands; ++hand)
            if (!player_fp_channel_is(p, FP_LOOP_IDLE, hand) && h.g->gun_get_state(hand) != GUN_FIRING)
                player_fp_set_loop(p, FP_LOOP_IDLE, hand);
        vehicle_stop_sound(&h.fp->loop_sound);
    }
    // Runs after the loops are chosen, so a blend begun above gets its weights in the same frame.
    player_fp_arm_update(p);
}

void player_fp_play_oneshot(player* p, int32_t index)
{
    const held_gun h = held(p);
    if (h.e == nullptr || h.fp == nullptr || index < 0 || index >= FP_ONESHOT_COUNT) return;
    const char* name = Fp_oneshot_names[index];
    if (p->fp_anim_sound >= 0) snd_stop(p->fp_anim_sound);
    p->fp_anim_sound = -1;
    for (int32_t hand = 0; hand < 2; ++hand) {
        character_instance* ci = model_of(h.fp, hand);
        if (ci == nullptr) continue;
        character_instance_stop_states(ci, true);
        character_instance_play(ci, name, 1.0f, false, nullptr);
        // The sound comes from the gun model's animation alone, so playing the one-shot on two
        // models does not double it.
        if (hand != 0 || ci->base == nullptr || ci->base->skel == nullptr) continue;
        const animation* a = skeleton_find_anim(ci->base->skel, name, nullptr);
        if (a != nullptr && a->sound_set >= 0) p->fp_anim_sound = foley_play_on_object(a->sound_set, &h.e->eye_position, true);
    }
    h.fp->gun_fp_restart_animation(2);
}

void player_gun_sway_step(player* p)
{
    if (p == nullptr) return;
    const entity* e = player_get_entity(p);
    const gun* g = e != nullptr ? e->current_gun : nullptr;
    // Only the target is zeroed, so the gun drifts back to centre at the normal rate instead of
    // jumping there.
    if (g == nullptr || !g->gun_class_has_flag(GUN_CLASS_SWAYS)) p->fp_sway_target[0] = p->fp_sway_target[1] = 0.0f;
    // At a frame of 0.02 s this is 0.007 radians. A smaller remaining gap is closed exactly, so
    // the sway does not overshoot.
    const float most = SWAY_RATE * Frametime;
    for (int axis = 0; axis < 2; ++axis)
        p->fp_sway[axis] += std::clamp(p->fp_sway_target[axis] - p->fp_sway[axis], -most, most);
}

void player_gun_sway(player* p) { player_gun_sway_step(p); }

// What the player update and overlays ask of the first-person gun.
void player_arm_animation(player* p) { player_fp_arm_frame(p); }

void player_play_fp_anim(player* p, const char* anim)
{
    // A null or unknown name plays nothing.
    for (int32_t i = 0; i < FP_ONESHOT_COUNT; ++i)
        if (anim != nullptr && std::strcmp(anim, Fp_oneshot_names[i]) == 0) player_fp_play_oneshot(p, i);
}

bool player_gun_is_idle(player* p)
{
    const held_gun h = held(p);
    if (h.g == nullptr || h.g->gun_get_state(0) != GUN_IDLE) return false;
    // The second hand has a say just for dual guns; for others its state is ignored.
    return !h.g->gun_class_has_flag(GUN_CLASS_DUAL) || h.g->gun_get_state(1) == GUN_IDLE;
}

void player_show_fp_guns(player* p)
{
    entity* e = p != nullptr ? player_get_entity(p) : nullptr;
    if (e == nullptr) return;
    // Covers each gun carried, not just the one in hand; empty slots and guns without a
    // first-person part are passed over.
    for (gun* g : e->guns)
        if (fpgun* fp = g != nullptr ? g->gun_get_fp_part() : nullptr) {
            fp->gun_set_fp_visible(true);
            fp->gun_set_fp_idle_enabled(true);
        }
}

void player_render_fp_gun(player* p)
{
    const held_gun h = held(p);
    if (h.fp == nullptr) return;
    vector3 eye;
    matrix3 view;
    player_get_view_camera(p, &eye, &view);
    h.fp->gun_render_first_person(&eye, &view, p->fp_sway[1], p->fp_sway[0]);
    // The off-hand arm shows while a thrown grenade is on its way out of the hand.
    if (const grenade_throw_state* t = grenade_state(h.e); t != nullptr && timestamp_valid(t->release))
        grenade_render_offhand_arm(p, h.e);
}
