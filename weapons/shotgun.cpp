// The shotgun: shells on the primary control every 300 ms, phosphor shells on the secondary
// every 1400 ms, each from its own clip of 8; three pellets a shot for a player, one for anyone
// else. The distance fall-off and the burning of phosphor shells are the hit-scan helper's.
#include "weapons/shotgun.h"

#include <cmath>

#include "core/localize.h"
#include "effects/glare.h"
#include "entities/ai.h"
#include "entities/ai_seams.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/ingame_frame.h"
#include "interface/hud.h"
#include "models/character.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/player.h"
#include "player_weapons/player_rumble.h"
#include "weapons/hand_held.h"
#include "weapons/sniper_rifle.h"

namespace {

// Implements one gun family on top of rifle_gun: the base class owns the state machine and the
// shell clip, and the struct here adds a second clip and overrides the hooks. A press records its
// mode in GF_PRIMARY_FIRE before the firing state is entered, and everything later (clip, wait,
// damage, sound, animation) is chosen from that flag until idle clears it. firing_frame calls fire
// when refire_timer is due, and gun_process reaches after_states, which throws a delayed casing.
// The free functions at the end find guns by comparing addresses in the shared Pool.
constexpr int32_t CLIP = 8;
constexpr int32_t ALT_AMMO = AT_PHOSPHOR_SHELLS;
constexpr uint32_t GF_SHOT_STOP = 0x10;  // released during the wait: idle when it ends

// Not const: rifle_family_load writes the glare and casing figures into it, and the code below
// reads its cone, shot and fire sounds.
auto_family Shotgun{
    .name = "shotgun",
    .weapon_type = WT_SHOTGUN,
    .twin_type = -1,
    .ammo_type = AT_SHELLS,
    .class_mask = 17902,
    .min_burst_ms = 0,
    .offhand_delay_ms = 100,
    .take_cover_ms = 3000,
    .growth = 0.0f,
    .recovery = 0.0f,
    .bot_degrees = 7.0f,
    .sp_damage = 30.0f,
    .mp_damage = 30.0f,
    .world_mesh = "wep_shotgun.zqm",
    .fp_model = "fp_shotgun.zqc",
    .fp_package = "fp_shotgun_kcm.peg",
    .fp_skeleton = "shotgun",
    .second_model = "fp_arm_2.zqc",
    .second_skeleton = "Offhand Grenade Throw",
    .eject_tag = "shell_eject_1",
    .fire_rows = {"Shotgun Fire 2", "Shotgun Fire 1"},
    .release_row = nullptr,
    .casing_mesh = "fp_shot_shell.zqm",
    .bitmap_names = {"reticle_shotgun.tga", "reticle_shotgun_e.tga", "ws_shotgun.tga", "mws_shotgun.tga"},
    .effect_names = nullptr,
    .effect_count = 0,
};
// shot_info keeps addresses, so the ammo word and the damage figures must be objects that outlive
// the shots.
const int32_t Alt_ammo_word = ALT_AMMO;
const float Phosphor_damage = 30.0f, Phosphor_gentle_damage = 60.0f;
const shot_info Phosphor_shot{&Phosphor_damage, &Alt_ammo_word, -1};
const shot_info Phosphor_gentle_shot{&Phosphor_gentle_damage, &Alt_ammo_word, -1};

// Asked again at each phosphor shot, so a changed setting or language counts from the next one.
// Either condition is enough, and it picks the 60 damage figure over the 30 one.
bool gentle() { return Reduced_gore != 0 || lang_current() == LANG_GERMAN; }

struct shotgun_gun : rifle_gun {
    int32_t second_clip = CLIP;

    // The field initialiser runs only when a record is constructed, so this is what refills the
    // second clip of a record that is used again.
    void family_init()
    {
        rifle_init();
        second_clip = CLIP;
    }
    bool primary() const { return (gun_flags & GF_PRIMARY_FIRE) != 0; }

    int32_t gun_get_alt_max_reserve() const override { return family_max_reserve(ALT_AMMO); }
    int32_t gun_get_alt_ammo_type() const override { return ALT_AMMO; }
    int32_t gun_get_alt_reserve() const override { return family_reserve(holder(), ALT_AMMO); }
    // Clip and reserve together: 3 phosphor shells loaded and 10 carried answer 13.
    int32_t gun_get_alt_total_ammo() const override { return second_clip + gun_get_alt_reserve(); }
    int32_t gun_get_second_clip() const override { return second_clip; }
    float gun_get_alt_clip_fraction() const override { return static_cast<float>(second_clip) / CLIP; }
    int32_t gun_get_alt_clip_size() const override { return CLIP; }
    // Rounds to the nearest shell: 0.35 of 8 is 2.8 and gives 3. The fraction is not clamped here,
    // so callers keep it within 0 to 1.
    void gun_set_alt_clip_fraction(float f) override { second_clip = static_cast<int32_t>(std::lround(f * CLIP)); }
    void gun_add_alt_rounds(int32_t n) override
    {
        second_clip = family_add_rounds(holder(), ALT_AMMO, second_clip, CLIP, n, gun_get_alt_max_reserve());
    }
    void gun_add_alt_reserve(int32_t n) override
    {
        family_add_reserve(holder(), ALT_AMMO, n, gun_get_alt_max_reserve());
    }
    // Both clips belong to the gun and are filled even without a holder; the reserves live in the
    // entity and are skipped then.
    void gun_fill_ammo() override
    {
        clip = second_clip = CLIP;
        if (entity* e = holder()) {
            e->ammo[AT_SHELLS] = gun_get_max_reserve();
            e->ammo[ALT_AMMO] = gun_get_alt_max_reserve();
        }
    }
    // Mode 0 asks about shells, any other mode about phosphor. The state has to be tested too,
    // because an idle gun has GF_PRIMARY_FIRE clear and would otherwise look like a secondary
    // shot.
    bool gun_is_firing(int32_t mode) const override
    {
        return state == GUN_FIRING && (mode == 0 ? primary() : !primary());
    }
    void gun_render_ammo_hud() override
    {
        hud_draw_ammo(holder(), AT_SHELLS, CLIP, clip, second_clip, CLIP, ALT_AMMO);
    }
    // Drops a casing still waiting from a secondary shot along with the models.
    void gun_fp_release_models() override
    {
        fpgun::gun_fp_release_models();
        timestamp_invalidate(casing_timer);
    }
    // The mode is ignored: a single shot is a primary one. GF_AUTO_RELEASE is set only for an
    // accepted press, and firing_frame then fires and releases in one update.
    int32_t gun_fire_once(int32_t, int32_t) override
    {
        if (gun_fire_pressed(0)) gun_flags |= GF_AUTO_RELEASE;
        return 0;
    }
    // One reload serves both clips, so either one being short with reserve behind it is enough to
    // start. A full shell clip does not block topping up phosphor.
    bool gun_reload(int32_t) override
    {
        if (state != GUN_IDLE) return false;
        const bool shells = clip < CLIP && gun_get_reserve() > 0;
        const bool phosphor = second_clip < CLIP && gun_get_alt_reserve() > 0;
        if (!shells && !phosphor) return false;
        set_state(GUN_RELOADING);
        return true;
    }
    // The idle state polls this, so a clip that runs dry reloads without a press. Unlike
    // gun_reload it waits for a clip to be empty, not merely short.
    bool wants_reload() const override
    {
        return (clip == 0 && gun_get_reserve() > 0) || (second_clip == 0 && gun_get_alt_reserve() > 0);
    }
    float reload_roll_ms() const override { return 400.0f; }
    const char* flash_bitmap_name() const override { return "muzzleflash03.tga"; }
    void finish_reload() override
    {
        rifle_gun::finish_reload();
        entity* e = holder();
        const int32_t old = second_clip;
        // The base call above has filled the shell clip; this fills the other from its own
        // reserve. Counter 1 in the roll below is the secondary one, as in fire.
        second_clip = family_finish_reload(e, ALT_AMMO, second_clip, CLIP, gun_get_alt_max_reserve());
        if (e != nullptr && e->owner != nullptr) player_hud_ammo_roll(e->owner, old, second_clip, 400.0f, 1);
    }

    bool gun_fire_pressed(int32_t mode) override
    {
        if (state != GUN_IDLE) return false;
        // Counts the reserve as well, so a press on an empty clip with shells carried is accepted,
        // and entering turns it into a reload.
        const bool has = mode == 0 ? gun_get_total_ammo() > 0 : gun_get_alt_total_ammo() > 0;
        if (has) {
            // Must be set before set_state, since entering reads the mode to pick the clip it
            // tests.
            if (mode == 0) gun_flags |= GF_PRIMARY_FIRE;
            else gun_flags &= ~GF_PRIMARY_FIRE;
            set_state(GUN_FIRING);
            return true;
        }
        entity* e = holder();
        if (e != nullptr && e->owner != nullptr) {
            player_negative_beep();
            // Beeps when the pressed mode is out, but changes weapon only when the other mode has
            // nothing left either.
            if (gun_get_total_ammo() <= 0 && gun_get_alt_total_ammo() <= 0) player_select_best_weapon(e->owner);
        }
        return false;
    }
    // A release during the wait does not cut it short: it is noted in GF_SHOT_STOP and
    // firing_frame goes idle when the timer is due. This keeps quick presses from beating the fire
    // rate.
    bool gun_fire_released(int32_t) override
    {
        if (gun_flags & GF_SHOT_STOP) return true;
        if (refire_running()) {
            gun_flags |= GF_SHOT_STOP;
            return true;
        }
        if (state != GUN_FIRING) return false;
        set_state(GUN_IDLE);
        return true;
    }
    void entering(int32_t next, int32_t* to) override
    {
        if (next == GUN_IDLE) gun_flags &= ~(GF_PRIMARY_FIRE | GF_SHOT_STOP);
        if (next != GUN_FIRING) return;
        if ((primary() ? clip : second_clip) > 0) {
            // Due at once, so the first shot leaves in the next firing_frame.
            timestamp_set(refire_timer, 0);
            return;
        }
        // The chosen clip is empty. Setting *to to -1 makes set_state leave the state alone, so
        // the reload begun below is not overwritten by the firing state. gun_reload accepts only
        // an idle gun, hence the state is put to idle by hand first, and the flags with it.
        const int32_t reserve = primary() ? gun_get_reserve() : gun_get_alt_reserve();
        *to = -1;
        if (reserve <= 0) return;
        state = GUN_IDLE;
        gun_flags &= ~(GF_PRIMARY_FIRE | GF_SHOT_STOP);
        gun_reload(0);
    }
    // The slow branch gives the shorter waits, about 2.2 times the rate: 300 / 136 and 1400 / 636.
    // It applies only in a match.
    int32_t wait_ms(entity* e) const
    {
        const bool slow = family_multiplayer() && entity_powerup_active(e, 3);
        if (primary()) return slow ? 136 : 300;
        return slow ? 636 : 1400;
    }
    void stop_firing()
    {
        set_state(GUN_IDLE);
        timestamp_invalidate(refire_timer);
    }
    void firing_frame(entity* e) override
    {
        // A single shot does not look at the timer. The flag is cleared last, after the release,
        // so the next update does not fire again.
        if (gun_flags & GF_AUTO_RELEASE) {
            fire();
            gun_fire_released(0);
            gun_flags &= ~GF_AUTO_RELEASE;
            return;
        }
        if (!timestamp_valid(refire_timer) || !timestamp_elapsed(refire_timer)) return;
        if (gun_flags & GF_SHOT_STOP) {
            stop_firing();
            return;
        }
        const int32_t wait = wait_ms(e);
        // A refused shot, such as one from an empty clip, ends firing; the idle state then sees
        // the empty clip and reloads if it can.
        if (fire()) timestamp_set(refire_timer, wait);
        else stop_firing();
    }
    void after_states(entity* e) override
    {
        // Runs in whatever state the gun is in, so a casing still falls after the trigger is let
        // go. Invalidating the timer makes it fall once.
        if (!timestamp_valid(casing_timer) || !timestamp_elapsed(casing_timer)) return;
        shotgun_eject_casing(this, e);
        timestamp_invalidate(casing_timer);
    }
    bool fire();
};

// Fires one round of the current mode. Every refusal comes before the round is taken, so a false
// answer costs no ammunition. One round is spent however many pellets leave, and each pellet is
// given the same damage figure.
bool shotgun_gun::fire()
{
    entity* e = holder();
    const bool prim = primary();
    int32_t* rounds = prim ? &clip : &second_clip;
    if (e == nullptr || *rounds < 1) return false;
    if (shown() && !entity_is_player(e)) return false;
    vector3 start;
    matrix3 aim;
    if (!shot_origin(e, &start, &aim)) return false;
    gun_flags |= GF_MUZZLE_FLASH;
    // Goes with the flash flag: gun_process clears the flag once the render frame differs from
    // this one.
    last_shot_frame = Render_frame_number;
    const int32_t old = *rounds;
    --*rounds;
    shot_feedback(e, old, *rounds, 200.0f, prim ? 0 : 1);
    const shot_info* info = prim ? &Shotgun.sp_shot : gentle() ? &Phosphor_gentle_shot : &Phosphor_shot;
    const int32_t pellets = entity_is_player(e) ? 3 : 1;
    for (int32_t i = 0; i < pellets; ++i) {
        vector3 dir;
        // Each pellet draws its own direction in the cone. Rumble -1 keeps rifle_direction silent,
        // as the rumble for the whole shot is played once after the loop.
        rifle_direction(e, &aim, Shotgun.cone.max_cos, &Shotgun, -1, &dir);
        matrix3 shot;
        matrix_from_unit_forward(&shot, &dir);
        // A fresh copy for each pellet, so the alert and the sound below still have the original
        // start.
        vector3 from = start;
        // Only the first pellet passes true, so three pellets count as one shot.
        gun_fire_bullet(this, &from, &shot, e, info, i == 0);
    }
    // The uncounted pellets clear the fired mark that the counted one set.
    e->entity_flags4 |= EF4_FIRED_THIS_FRAME;
    if (entity_is_player(e) && e->owner != nullptr) ffb_play(e->owner, 7);
    ai_alert_nearby(&e->head, &start, Game_table.alert_weapon_fire, 1);
    const int32_t sound = Shotgun.fire_sounds[prim ? 0 : 1];
    if (shown()) {
        gun_fp_restart_animation(0);
        // The animation names run crosswise: the primary plays "alt_fire" and the secondary
        // "fire". The primary throws its casing now, the secondary 660 ms later through
        // after_states.
        if (prim) {
            fpgun_play_anim(this, "alt_fire", nullptr);
            shotgun_eject_casing(this, e);
        } else {
            fpgun_play_anim(this, "fire", nullptr);
            timestamp_set(casing_timer, 660);
        }
        foley_play(sound);
    } else {
        foley_play_on_object(sound, &start, true);
        if (e->head.character != nullptr && entity_in_motion_state(e, 1)) entity_play_fire_action(e, 0);
    }
    return true;
}

family_pool<shotgun_gun, 64> Pool;

}  // namespace

// The address is compared with each record instead of casting, so a gun of another family simply
// matches nothing.
void shotgun_eject_casing(gun* g, entity* holder)
{
    for (shotgun_gun& r : Pool.pool.records)
        if (&r == g && holder != nullptr && r.shown()) r.throw_casing(holder, 2.666f);
}

void shotgun_load()
{
    Pool.clear();
    rifle_family_load(&Shotgun, "Glock Muzzle Flash");
}

void shotgun_level_start() { auto_family_level_start(&Shotgun, CLIP, {3.5f, 3.5f, 3.5f, 3.5f, 7.0f, 7.0f}); }

gun* shotgun_alloc(bool load_model) { return auto_alloc(Pool, &Shotgun, load_model); }

void shotgun_free(gun* g) { Pool.give_back(g); }

bool shotgun_list_fp_files(fp_file_list* list)
{
    return rifle_list_fp_files(&Shotgun, "muzzleflash03.tga", list);
}

uint32_t shotgun_gun_flags(const gun* g)
{
    for (const shotgun_gun& r : Pool.pool.records)
        if (&r == g) return r.gun_flags;
    return 0;
}

bool shotgun_casing_pending(const gun* g)
{
    // The timer is valid only from a secondary shot until the casing falls or the models are
    // released.
    for (const shotgun_gun& r : Pool.pool.records)
        if (&r == g) return timestamp_valid(r.casing_timer);
    return false;
}
