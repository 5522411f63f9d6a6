// The silenced submachine gun: a round every 75 ms while the trigger is held (late rounds catch
// up) and for at least 333 ms after a press; only every other round is traced (every fourth for
// anyone but a player), the rounds play on two alternating channels, and firing alerts no one:
// only the impacts do. Its "SMG Release" tail is a player's alone.
#include "weapons/silenced_smg.h"

#include <algorithm>

#include "audio_input/game_sound.h"
#include "effects/glare.h"
#include "entities/ai.h"
#include "entities/ai_seams.h"
#include "entities/entity.h"
#include "entities/motion.h"
#include "gameplay/foley.h"
#include "gameplay/ingame_frame.h"
#include "models/character.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/player.h"
#include "player_weapons/player_rumble.h"
#include "player_weapons/statistics.h"
#include "weapons/hand_held.h"
#include "weapons/sniper_rifle.h"

namespace {

// Drives an automatic gun through the rifle_gun state machine. A press starts a burst record and
// the firing state; gun_process first moves the cone, then firing_frame decides whether the burst
// is over and whether a round is due, and fire spends it. Each round flips GF_UNTRACED_NEXT, which
// selects between a full traced round and one with only sound and counting. Leaving the firing
// state, by release, timer or empty clip, passes through entering, which stops the sounds and
// plays the tail.
constexpr int32_t ROUND_MS = 75, ROUND_SLOW_MS = 34;
// Set by a traced round and cleared by an untraced one. Nothing here resets it between bursts, so
// a burst of one traced round makes the next burst begin untraced.
constexpr uint32_t GF_UNTRACED_NEXT = 0x8;

auto_family Smg{
    .name = "silenced smg",
    .weapon_type = WT_SILENCED_SMG,
    .twin_type = -1,
    .ammo_type = AT_SMALL_ROUNDS,
    .class_mask = 23022,
    .min_burst_ms = 333,
    .offhand_delay_ms = 500,
    .take_cover_ms = 3300,
    .growth = 0.5f,
    .recovery = 1.0f,
    .bot_degrees = 3.0f,
    .sp_damage = 15.0f,
    .mp_damage = 15.0f,
    .world_mesh = "wep_silencedmg.zqm",
    .fp_model = "fp_silenced_smg.zqc",
    .fp_package = "fp_silenced_smg_kcm.peg",
    .fp_skeleton = "Silenced_SMG",
    .second_model = "fp_arm_2.zqc",
    .second_skeleton = "Offhand Grenade Throw",
    .eject_tag = "shell_eject_1",
    .fire_rows = {"SMG Fire", nullptr},
    .release_row = "SMG Release",
    .casing_mesh = "fp_pistol_shell.zqm",
    .bitmap_names = {"reticle_smg.tga", "reticle_smg_e.tga", "ws_smg.tga", "mws_smg.tga"},
    .effect_names = nullptr,
    .effect_count = 0,
};

// spread_cos is a cosine, so a larger value is a narrower cone. The two sound handles are -1 while
// their channel has nothing to stop.
struct smg_gun : rifle_gun {
    auto_burst burst;
    float spread_cos = 1.0f;
    int32_t fire_sound_a = -1;
    int32_t fire_sound_b = -1;

    void family_init()
    {
        rifle_init();
        burst = auto_burst{};
        timestamp_invalidate(burst.burst_end_timer);
        // Starts at the narrowest cone; before_states moves it from there.
        spread_cos = Smg.cone.max_cos;
        fire_sound_a = fire_sound_b = -1;
    }

    bool gun_is_firing(int32_t mode) const override { return mode == 0 && state == GUN_FIRING; }
    void gun_stop_sounds() override
    {
        auto_stop_sound(&fire_sound_a);
        auto_stop_sound(&fire_sound_b);
    }
    // The sounds go first, so that a gun losing its models does not leave a looping channel
    // behind.
    void gun_fp_release_models() override
    {
        gun_stop_sounds();
        fpgun::gun_fp_release_models();
    }
    float reload_roll_ms() const override { return 480.0f; }
    const char* flash_bitmap_name() const override { return "muzzleflashS.tga"; }
    float anim_speed() const override { return state == GUN_FIRING ? 1.5f : 1.0f; }

    bool gun_fire_pressed(int32_t mode) override
    {
        if (state != GUN_IDLE) return false;
        entity* e = holder();
        // Tested before the mode, so the secondary control also gives the dry-fire answer when
        // nothing is left. An empty clip with reserve is merely refused below, and the idle state
        // does the reloading.
        if (gun_get_total_ammo() <= 0 && e != nullptr && e->owner != nullptr) {
            family_dry_fire(e);
            return false;
        }
        if (clip == 0 || mode == 1) return false;
        auto_burst_press(&burst);
        set_state(GUN_FIRING);
        return true;
    }
    bool gun_fire_released(int32_t mode) override
    {
        if (mode == 1 || state != GUN_FIRING) return false;
        // True means the burst has lasted long enough to stop now. Otherwise the gun stays in the
        // firing state and firing_frame ends it when burst_end_timer runs out.
        if (auto_burst_release(&burst, Smg.min_burst_ms)) set_state(GUN_IDLE);
        return true;
    }
    void entering(int32_t next, int32_t*) override
    {
        if (next == GUN_FIRING) timestamp_set(refire_timer, 0);  // the first round leaves in the next update
        if (next != GUN_IDLE) return;
        if (view_model != nullptr) character_instance_clear_actions(view_model);
        // set_state assigns the new state only after this hook, so state still holds the one being
        // left. The tail is therefore played only when firing ends and a fire sound had been
        // started.
        if (state != GUN_FIRING || (fire_sound_a == -1 && fire_sound_b == -1)) return;
        gun_stop_sounds();
        entity* e = holder();
        if (e != nullptr && entity_is_player(e)) foley_play(Smg.release_sound);
    }
    // Runs before the state's own step, so a round fired in this update already uses the moved
    // cone.
    void before_states(entity*) override { auto_move_cone(&spread_cos, &Smg, state == GUN_FIRING, Frametime); }
    void after_states(entity* e) override
    {
        // Repeated in each update outside the firing state, so rumble without an end time cannot
        // outlast the burst.
        if (shown() && state != GUN_FIRING && e->owner != nullptr) ffb_stop_untimed_entity(e->owner);
    }
    void firing_frame(entity* e) override
    {
        // Frametime is in seconds, the burst time in milliseconds.
        burst.burst_time += Frametime * 1000.0f;
        // Checked before the refire timer, so no further round leaves in the update that ends the
        // burst.
        if (timestamp_valid(burst.burst_end_timer) && timestamp_elapsed(burst.burst_end_timer)) {
            set_state(GUN_IDLE);
            timestamp_invalidate(burst.burst_end_timer);
            return;
        }
        if (timestamp_valid(refire_timer) && timestamp_elapsed(refire_timer)) {
            const bool slow = family_multiplayer() && entity_powerup_active(e, 3);
            // A round that is late comes back out of the next interval, so the rate holds.
            const int32_t late = std::min(ROUND_MS, timestamp_time_since(refire_timer));
            // Lateness must be read before the timer is set again. A round 20 ms late gives a wait
            // of 55; one 200 ms late is capped at 75 and gives 0. At most one round leaves per
            // update, and the slow interval takes no correction.
            timestamp_set(refire_timer, slow ? ROUND_SLOW_MS : ROUND_MS - late);
            const bool fired = fire();
            if (fired) {
                gun_flags |= GF_MUZZLE_FLASH;
                last_shot_frame = Render_frame_number;
            }
            // An empty clip ends the burst at once, without waiting for the next round to be
            // refused. The pending end is dropped too, or it could cut into a later burst.
            if (!fired || clip == 0) {
                if (view_model != nullptr) character_instance_clear_actions(view_model);
                timestamp_invalidate(burst.burst_end_timer);
                set_state(GUN_IDLE);
            }
        }
        // Comes after the round, so a single-shot request gets at least its first one. The minimum
        // burst still holds: with prompt updates, rounds at 0, 75, 150, 225 and 300 ms fit into
        // 333.
        if (gun_flags & GF_AUTO_RELEASE) {
            gun_fire_released(0);
            gun_flags &= ~GF_AUTO_RELEASE;
        }
    }
    bool fire();
};

// Every refusal comes before the clip is touched. Both kinds of round then cost one from the clip
// and roll the counter; they part at GF_UNTRACED_NEXT.
bool smg_gun::fire()
{
    entity* e = holder();
    if (e == nullptr || clip < 1) return false;
    if (shown() && !entity_is_player(e)) return false;
    vector3 start;
    matrix3 aim;
    if (!shot_origin(e, &start, &aim)) return false;
    const int32_t old = clip;
    --clip;
    if (e->owner != nullptr) player_hud_ammo_roll(e->owner, old, clip, 80.0f);
    gun_flags |= GF_MUZZLE_FLASH;
    if (gun_flags & GF_UNTRACED_NEXT) {
        gun_flags &= ~GF_UNTRACED_NEXT;
        auto_start_fire_sound(&fire_sound_b, Smg.fire_sounds[0], e, 0.0f, &start);
        // This round returns before auto_trace_round, so the shot count and the fired mark are
        // made here. A bot's statistics are preferred over the owner's, and a holder with neither
        // is not counted.
        if (weapon_stats* s = e->bot != nullptr ? bot_stats(e) : e->owner != nullptr ? &e->owner->level_stats : nullptr)
            stats_count_shot(s);
        e->entity_flags4 |= EF4_FIRED_THIS_FRAME;
        return true;
    }
    gun_flags |= GF_UNTRACED_NEXT;
    auto_start_fire_sound(&fire_sound_a, Smg.fire_sounds[0], e, 0.0f, &start);
    last_shot_frame = Render_frame_number;
    vector3 dir;
    // The rumble is played inside this call, so a player feels it on the traced rounds only, every
    // second one.
    rifle_direction(e, &aim, spread_cos, &Smg, 6, &dir);
    matrix3 shot;
    matrix_from_forward(&shot, &dir);
    auto_trace_round(this, &family_words[1], e, &start, &shot, &Smg);
    if (shown()) gun_fp_restart_animation(0);
    if (e->head.character != nullptr && entity_in_motion_state(e, 1)) entity_play_fire_action(e, 0);
    return true;
}

family_pool<smg_gun, 32> Pool;

// Requires GF_IN_USE as well as the address, so a record that was handed back no longer answers.
const smg_gun* as_smg(const gun* g)
{
    for (const smg_gun& r : Pool.pool.records)
        if (&r == g && (r.gun_flags & GF_IN_USE)) return &r;
    return nullptr;
}

}  // namespace

void silenced_smg_load()
{
    Pool.clear();
    rifle_family_load(&Smg, "SMG Muzzle Flash");
}

void silenced_smg_level_start() { auto_family_level_start(&Smg, 64, {0.0f, 0.0f, 2.0f, 1.0f, 3.0f, 3.0f}); }

gun* silenced_smg_alloc(bool load_model) { return auto_alloc(Pool, &Smg, load_model); }

// Goes through auto_free with the pool, where the shotgun gives its record back directly.
void silenced_smg_free(gun* g) { auto_free(Pool, g); }

bool silenced_smg_list_fp_files(fp_file_list* list)
{
    return rifle_list_fp_files(&Smg, "muzzleflashS.tga", list);
}

float silenced_smg_spread_cos(const gun* g)
{
    const smg_gun* s = as_smg(g);
    // 1 is the cosine of a zero angle, so a foreign gun reads as having no spread.
    return s != nullptr ? s->spread_cos : 1.0f;
}

float silenced_smg_widest_cos() { return Smg.cone.min_cos; }
