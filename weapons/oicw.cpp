// The combined rifle: an automatic rifle (a round every 150 ms while held, a burst of at least
// 333 ms a press, a cone that opens while it fires) and a grenade launcher (a grenade at once,
// then at most one every 2.1 s, its trigger held at least a second) in one gun and one firing
// state that either trigger enters and that ends only when neither weapon is active. The reload
// serves the rifle first; a press of the other weapon abandons it. The first-person model shows
// both counts on its digit displays and carries a glow of its own.
#include "weapons/oicw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio_input/game_sound.h"
#include "entities/ai_seams.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/perception.h"
#include "entities/skill.h"
#include "effects/glare.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "graphics/bitmap.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_screen.h"
#include "graphics/sprite_batch.h"
#include "interface/hud.h"
#include "models/character.h"
#include "player_weapons/camera.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/player.h"
#include "player_weapons/player_rumble.h"
#include "player_weapons/projectile.h"
#include "weapons/hand_held.h"

namespace {

constexpr float DEG = 3.14159265f / 180.0f;
constexpr int32_t RIFLE_CLIP = 48;
constexpr int32_t MIN_BURST_MS = 333;
constexpr int32_t MIN_HOLD_MS = 1000;
// GRENADE_MS is the wait in single player and GRENADE_MATCH_MS the wait in a match.
// GRENADE_SLOW_MS replaces the match figure while slow_match holds.
constexpr int32_t GRENADE_MS = 2100, GRENADE_MATCH_MS = 1600, GRENADE_SLOW_MS = 727;
// The same ratio that takes the match wait to the slow one (1600 * 0.4545 = 727.2), applied to
// what is left of the launcher's minimum hold. Change the two together, or the hold and the refire
// drift apart.
constexpr float SLOW_HOLD = 0.4545f;
constexpr float GRENADE_SPEED = 85.0f;
constexpr int32_t RUMBLE_RIFLE = 10, RUMBLE_GRENADE = 11;
constexpr uint32_t IF_LAUNCHER_LAST = 0x10;  // instance flag: the launcher was used last
constexpr float DIGIT_SIZE = 0.019f;
constexpr gr_mode DIGIT_MODE = 0x06010842u;  // added like the flashes, the colour modulating: the digits glow
const char* const EFFECTS[1] = {"nicw_glow.zqe"};

auto_family Oicw{
    .name = "oicw",
    .weapon_type = WT_OICW,
    .twin_type = -1,
    .ammo_type = AT_MEDIUM_ROUNDS,
    .class_mask = 24046,
    .min_burst_ms = MIN_BURST_MS,
    .offhand_delay_ms = 300,
    .take_cover_ms = 3000,
    .growth = 2.0f / 3.0f,  // exact to widest in 1.5 s of firing
    .recovery = 1.0f,       // and back in 1 s
    .bot_degrees = 5.0f,
    .sp_damage = 25.0f,
    .mp_damage = 15.0f,
    .world_mesh = "wep_nicw.zqm",
    .fp_model = "fp_nicw.zqc",
    .fp_package = "fp_nicw_kcm.peg",
    .fp_skeleton = "NICW",
    .second_model = "fp_arm_2.zqc",
    .second_skeleton = "Offhand Grenade Throw",
    .eject_tag = "shell_eject_1",
    .fire_rows = {"NICW Fire", nullptr},
    .release_row = "Assault Release",
    .casing_mesh = "fp_asslt_shell.zqm",
    .bitmap_names = {"reticle_nicw.tga", "reticle_nicw_e.tga", "ws_oicw.tga", "mws_nicw.tga"},
    .effect_names = EFFECTS,
    .effect_count = 1,
    .flash_bitmaps = {"muzzleflash04.tga", "muzzleflash01.tga"},
};

// The launcher's cones and the class's other statics.
float Launcher_ai_cos = 1.0f;
int32_t Alt_fire_sound = -1, Reload_sound = -1;
// Indexed by the digit's value, so Digits[7] is the picture of a 7; oicw_load fills it.
int32_t Digits[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
const char* const TEXTURES[11] = {"fp-NICW-05L00.tga", "fp-NICW-01L00.tga", "fp-NICW-02L00.tga", "fp-NICW-03L00.tga",
                                  "fp-NICW-04L00.tga", "fp-NICW-06L00.tga", "fp-NICW-07L00.tga", "fp-NICW-08L00.tga",
                                  "FPARM_SG02.tga",    "FPARM_SG03.tga",    "FPARM_SG01.tga"};
int32_t Textures[11] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
// Tag indices on the first-person model, shared by every gun of the family: models_created looks
// them up once, from the first view model it sees. -1 means not found yet, and users test for it
// or pass it on.
int32_t Tag_muzzle_2 = -1, Tag_glow = -1;
int32_t Tag_digits[2][2] = {{-1, -1}, {-1, -1}};  // rifle tens, ones; launcher tens, ones

family_pool<oicw_gun, 32> Pool;

// A null holder and a single-player game both answer false, so callers need no check of their own.
bool slow_match(const entity* e) { return e != nullptr && family_multiplayer() && entity_powerup_active(e, 3); }

// An entity_is_player holder hears the sound without a position; for other holders it is placed at
// the given point.
void play_2d_or_at(int32_t row, entity* e, const vector3* at)
{
    if (entity_is_player(e)) foley_play_at(row, 0.0f);
    else foley_play_on_object(row, at, true);
}

// A shot's direction along the aim: a player's inside its own cone, a never-miss holder's exact,
// a bot's in a match by its accuracy, everyone else's inside the AI cone.
void weapon_direction(entity* e, const matrix3* aim, float player_cos, float bot_degrees, float ai_cos, vector3* out)
{
    // The order of the tests matters: a player is handled first, so EF_NEVER_MISSES has no effect
    // on one. The player and AI cones arrive as cosines, where 1.0 is a cone of no width, while
    // the bot's arrives in degrees and is narrowed by its accuracy first.
    if (obj_is_player(&e->head)) vector_random_in_cone(out, &aim->forward, player_cos);
    else if (e->entity_flags & EF_NEVER_MISSES) *out = aim->forward;
    else if (family_multiplayer() && e->bot != nullptr)
        vector_random_in_cone(out, &aim->forward, auto_bot_cone_cos(bot_accuracy_percent(e), bot_degrees));
    else vector_random_in_cone(out, &aim->forward, ai_cos);
}

}  // namespace

void oicw_gun::family_init()
{
    mp_gun::family_init();
    grenade_clip = 0;
    last_rumble = -1;
    reload_sound = -1;
    trigger_held_ms = 0.0f;
    // An invalid release timer means no release is pending. Both release timers are read that way
    // throughout, so a valid one here would make a new gun look as if it were still firing.
    timestamp_invalidate(rifle_release_timer);
    timestamp_invalidate(grenade_release_timer);
    // This one must be valid, not merely clear: firing_frame lets a grenade go only when the timer
    // is both valid and elapsed. Zero makes the first grenade due at once.
    timestamp_set(grenade_refire_timer, 0);
    grenade_flash_bitmap = -1;
}

void oicw_gun::start(auto_family* family)
{
    mp_gun::start(family);
    grenade_clip = OICW_GRENADE_CLIP;
    // Valid and already due, so the first press fires its round without waiting for a beat.
    timestamp_set(refire_timer, 0);
}

int32_t oicw_gun::gun_get_alt_max_reserve() const { return family_max_reserve(AT_GRENADES); }
int32_t oicw_gun::gun_get_alt_ammo_type() const { return AT_GRENADES; }
int32_t oicw_gun::gun_get_alt_reserve() const { return family_reserve(holder(), AT_GRENADES); }
// The helper takes the current clip count and returns the new one, so the result has to be stored
// back; the reserve is kept with the holder and not in the gun.
void oicw_gun::gun_add_alt_rounds(int32_t n)
{
    grenade_clip = family_add_rounds(holder(), AT_GRENADES, grenade_clip, OICW_GRENADE_CLIP, n, gun_get_alt_max_reserve());
}
void oicw_gun::gun_add_alt_reserve(int32_t n)
{
    family_add_reserve(holder(), AT_GRENADES, n, gun_get_alt_max_reserve());
}

// Enters the firing state without disturbing the rifle's beat. The refire timer is saved and put
// back round set_state, so tapping the trigger, or pressing the launcher in mid burst, neither
// brings the next round forward nor delays it.
void oicw_gun::enter_firing()
{
    const timestamp round = refire_timer;
    set_state(GUN_FIRING);
    refire_timer = round;
}

// Returns true only when the press is taken. No shot leaves here: the press sets a fire flag and
// the firing state, and firing_frame shoots when that weapon's refire timer has run out.
bool oicw_gun::gun_fire_pressed(int32_t mode)
{
    entity* e = holder();
    if (e == nullptr) return false;
    const bool rifle = mode == 0;
    const bool rifle_reloading = (gun_flags & GF_RIFLE_RELOAD) != 0;
    // While reloading, only the weapon that is not being reloaded may break in: with
    // GF_RIFLE_RELOAD set a launcher press is taken and a rifle press refused, and the other way
    // round without it.
    const bool accepted = state == GUN_IDLE || state == GUN_FIRING ||
                          (state == GUN_RELOADING && (rifle ? !rifle_reloading : rifle_reloading));
    if (!accepted) return false;
    if (rifle) {
        // A second press while the flag is up is refused, so it cannot restart the hold time
        // below.
        if (gun_flags & GF_RIFLE_FIRE) return false;
        if (gun_get_total_ammo() <= 0 && e->owner != nullptr) {
            family_dry_fire(e);
            return false;
        }
        // An empty clip with rounds still in reserve is refused silently; the dry-fire response
        // above is for a rifle with no ammunition at all.
        if (clip < 1) return false;
        gun_flags |= GF_RIFLE_FIRE;
        instance_flags &= ~IF_LAUNCHER_LAST;
        // Going idle drops the fire flags but leaves the release timers running. One left over
        // from an earlier burst would cut this press short.
        timestamp_invalidate(rifle_release_timer);
        timestamp_set(grenade_release_timer, 0);  // the next update drops a held launcher trigger
        if (view_model != nullptr) character_instance_clear_actions(view_model);
    } else {
        if ((gun_flags & GF_GRENADE_FIRE) ||
            (timestamp_valid(grenade_refire_timer) && !timestamp_elapsed(grenade_refire_timer)))
            return false;
        if (grenade_clip <= 0) {
            if (obj_is_player(&e->head)) player_negative_beep();
            return false;
        }
        gun_flags |= GF_GRENADE_FIRE;
        instance_flags |= IF_LAUNCHER_LAST;
        timestamp_invalidate(grenade_release_timer);
    }
    // One hold clock serves both triggers, so a press of either starts the count again. A launcher
    // press 300 ms into a rifle burst puts the rifle's 333 ms minimum back to the start.
    trigger_held_ms = 0.0f;
    enter_firing();
    return true;
}

// Returns true when the release is taken or already pending. A release that comes before the
// minimum hold is not acted on here: it arms a timer, and frame_start drops the fire flag when
// that runs out.
bool oicw_gun::gun_fire_released(int32_t mode)
{
    if (state != GUN_FIRING) return false;
    entity* e = holder();
    if (mode == 0) {
        if (timestamp_valid(rifle_release_timer)) return true;
        if (!(gun_flags & GF_RIFLE_FIRE)) return false;
        if (trigger_held_ms < MIN_BURST_MS) {
            // Released after 100 ms, the rifle keeps firing for another 233 ms.
            timestamp_set(rifle_release_timer, static_cast<int32_t>(MIN_BURST_MS - trigger_held_ms));
            return true;
        }
        if (!timestamp_valid(grenade_refire_timer)) {
            set_state(GUN_IDLE);
        } else {
            // Only the rifle's flag goes, so a launcher that is still active keeps the firing
            // state. firing_frame goes idle once neither is.
            gun_flags &= ~GF_RIFLE_FIRE;
            auto_play_release(fam->release_sound, e, 0.0f);
        }
        return true;
    }
    if (timestamp_valid(grenade_release_timer)) return true;
    if (!(gun_flags & GF_GRENADE_FIRE)) return false;
    if (trigger_held_ms < MIN_HOLD_MS) {
        float left = MIN_HOLD_MS - trigger_held_ms;
        // Released at 400 ms there are 600 ms left, or 273 ms with the slow ratio.
        if (slow_match(e)) left *= SLOW_HOLD;
        timestamp_set(grenade_release_timer, static_cast<int32_t>(std::lround(left)));
        return true;
    }
    if (view_model != nullptr && character_instance_anim_time(view_model, "alt_fire", nullptr) != 0.0f) {
        if (!timestamp_valid(rifle_release_timer) && !(gun_flags & GF_RIFLE_FIRE)) set_state(GUN_IDLE);
        else gun_flags &= ~GF_GRENADE_FIRE;
    }
    return true;
}

// Starts a reload only from idle, and only if at least one weapon has both room in its clip and
// rounds in reserve. With both short the rifle goes first, and the launcher needs a further
// reload.
bool oicw_gun::gun_reload(int32_t)
{
    const bool rifle = clip < RIFLE_CLIP && gun_get_reserve() > 0;
    const bool launcher = grenade_clip < OICW_GRENADE_CLIP && gun_get_alt_reserve() > 0;
    if ((!rifle && !launcher) || state != GUN_IDLE) return false;
    // A rifle that cannot take rounds leaves the reload to the launcher, whatever an abandoned
    // reload left in the flag.
    if (rifle) gun_flags |= GF_RIFLE_RELOAD;
    else gun_flags &= ~GF_RIFLE_RELOAD;
    // The flag has to be settled before this: reload_anim and finish_reload both read it to tell
    // which weapon is being served.
    set_state(GUN_RELOADING);
    return true;
}

// The press is released by firing_frame after its first shot. The minimum burst still applies, so
// at a round every 150 ms a rifle call gives about three rounds (0, 150 and 300 ms), not one. The
// result is 0 even when the press was refused.
int32_t oicw_gun::gun_fire_once(int32_t mode, int32_t)
{
    if (gun_fire_pressed(mode)) gun_flags |= GF_AUTO_RELEASE;
    return 0;
}

void oicw_gun::gun_fp_load_muzzle_flash(int32_t)
{
    if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load("muzzleflash04.tga");
    if (grenade_flash_bitmap == -1) grenade_flash_bitmap = bm_load("muzzleflash01.tga");
    gun_fp_restart_animation(0);
}

void oicw_gun::gun_render_ammo_hud()
{
    hud_draw_ammo(holder(), AT_MEDIUM_ROUNDS, RIFLE_CLIP, clip, grenade_clip, OICW_GRENADE_CLIP, AT_GRENADES);
}

void oicw_gun::gun_render_muzzle_flash()
{
    if (state == GUN_PUT_AWAY) return;
    // A launcher shot shows no flash in third person, and hides the rifle's if both fire in the
    // same frame.
    const bool flash = (gun_flags & GF_MUZZLE_FLASH) && !(gun_flags & GF_GRENADE_FLASH);
    auto_render_third_person(fam, holder(), &hand_position, &hand_orientation, flash);
}

void oicw_gun::models_created()
{
    // Looked up once for the whole family, which relies on every view model having the same tags.
    if (view_model != nullptr && Tag_muzzle_2 < 0) {
        Tag_muzzle_2 = character_instance_find_tag(view_model, "muzzle_2");
        Tag_glow = character_instance_find_tag(view_model, "GlowVFX");
        const char* const names[2][2] = {{"ammo_digit_1", "ammo_digit_2"}, {"ammo_digit_01A", "ammo_digit_02A"}};
        for (int w = 0; w < 2; ++w)
            for (int d = 0; d < 2; ++d) Tag_digits[w][d] = character_instance_find_tag(view_model, names[w][d]);
    }
    if (effect_count > 0) auto_glow_setup(&glow, this, effects[0]);
    if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load("muzzleflash04.tga");
    if (grenade_flash_bitmap == -1) grenade_flash_bitmap = bm_load("muzzleflash01.tga");
}

void oicw_gun::models_released()
{
    auto_glow_release(&glow, this);
    // Detached only if loaded, then set back to -1 so that a second release does nothing and the
    // next models_created loads it again.
    if (grenade_flash_bitmap != -1) bm_detach_user(grenade_flash_bitmap);
    grenade_flash_bitmap = -1;
}

// In a frame where both weapons fire, the launcher's muzzle and bitmap win, since there is one
// flash to draw.
int32_t oicw_gun::fp_muzzle_tag() const { return (gun_flags & GF_GRENADE_FLASH) ? Tag_muzzle_2 : fam->tag_muzzle[0]; }
int32_t oicw_gun::fp_flash_bitmap() const
{
    return (gun_flags & GF_GRENADE_FLASH) ? grenade_flash_bitmap : muzzle_flash_bitmap;
}
const char* oicw_gun::reload_anim() const { return (gun_flags & GF_RIFLE_RELOAD) ? "reload" : "alt_reload"; }

// Reads the rifle's flag, so it must run before entering_state clears it. After firing the
// launcher alone it stays silent.
void oicw_gun::play_release(entity* e)
{
    if (gun_flags & GF_RIFLE_FIRE) auto_play_release(fam->release_sound, e, 0.0f);
}

// Every way into idle ends both triggers here, whatever the reason for leaving the firing state.
void oicw_gun::entering_state(int32_t next)
{
    if (next == GUN_IDLE) gun_flags &= ~(GF_RIFLE_FIRE | GF_GRENADE_FIRE);
}

// Runs the work that does not depend on the firing state: it ends the grenade flash, carries out
// releases that were put off, starts the launcher's own reload and keeps the reload sound going.
void oicw_gun::frame_start()
{
    entity* e = holder();
    if (shown() && fpgun_is_shown()) auto_glow_frame(&glow);
    // family_words[0] holds the frame number of the last grenade, so the flash lasts for the frame
    // it was fired in and no longer.
    if (family_words[0] != Render_frame_number) gun_flags &= ~GF_GRENADE_FLASH;
    if (timestamp_valid(rifle_release_timer) && timestamp_elapsed(rifle_release_timer)) {
        timestamp_invalidate(rifle_release_timer);
        gun_flags &= ~GF_RIFLE_FIRE;
        auto_play_release(fam->release_sound, e, 0.0f);
    }
    if (timestamp_valid(grenade_release_timer) && timestamp_elapsed(grenade_release_timer)) {
        timestamp_invalidate(grenade_release_timer);
        gun_flags &= ~GF_GRENADE_FIRE;
    }
    // The rifle's dry clip is the idle update's; the launcher's is only reloaded after it.
    const bool rifle_dry = clip <= 0 && gun_get_reserve() >= 1;
    // With the rifle at 0 and rounds in reserve this waits. With the rifle at 20, or at 0 with
    // nothing in reserve, an empty launcher starts reloading by itself.
    if (state == GUN_IDLE && !rifle_dry && grenade_clip <= 0 && gun_get_alt_reserve() >= 1) {
        gun_flags &= ~GF_RIFLE_RELOAD;
        set_state(GUN_RELOADING);
    }
    // Started again whenever it has stopped, so it lasts as long as the rifle's reload does.
    if (state == GUN_RELOADING && (gun_flags & GF_RIFLE_RELOAD) && shown() && view_model != nullptr &&
        !snd_is_playing(reload_sound))
        reload_sound = foley_play_at(Reload_sound, 0.0f);
}

// Fills the clip that the flag names. The flag is read first and then cleared, so it does not
// carry over into the next reload.
void oicw_gun::finish_reload()
{
    entity* e = holder();
    reload_sound = -1;  // it plays out
    const bool rifle = (gun_flags & GF_RIFLE_RELOAD) != 0;
    gun_flags &= ~GF_RIFLE_RELOAD;
    int32_t& c = rifle ? clip : grenade_clip;
    const int32_t old = c;
    c = rifle ? family_finish_reload(e, AT_MEDIUM_ROUNDS, c, RIFLE_CLIP, gun_get_max_reserve())
              : family_finish_reload(e, AT_GRENADES, c, OICW_GRENADE_CLIP, gun_get_alt_max_reserve());
    // The last argument picks the counter, 0 for the rifle and 1 for the launcher, whose roll is
    // given twice the time.
    if (e != nullptr && e->owner != nullptr)
        player_hud_ammo_roll(e->owner, old, c, rifle ? 166.66f : 333.33f, rifle ? 0 : 1);
}

// One frame of the shared firing state: counts the hold, goes idle if neither weapon is active,
// finds which weapons are due and lets fire_weapons shoot them together.
void oicw_gun::firing_frame(entity* e)
{
    trigger_held_ms += Frametime * 1000.0f;
    // A pending release counts as active, so a short tap is not ended before its minimum burst.
    const bool rifle_active = timestamp_valid(rifle_release_timer) || (gun_flags & GF_RIFLE_FIRE);
    const bool launcher_active = timestamp_valid(grenade_release_timer) || (gun_flags & GF_GRENADE_FIRE);
    if (!rifle_active && !launcher_active) {
        set_state(GUN_IDLE);
        return;
    }
    const bool rifle_due =
        (gun_flags & GF_RIFLE_FIRE) && timestamp_valid(refire_timer) && timestamp_elapsed(refire_timer);
    // Set before the shot and counted from this frame, so a late frame pushes the beat back and
    // never makes up for it with a second round.
    if (rifle_due) timestamp_set(refire_timer, auto_round_interval(e));
    const bool launcher_due = (gun_flags & GF_GRENADE_FIRE) && timestamp_valid(grenade_refire_timer) &&
                              timestamp_elapsed(grenade_refire_timer);
    if (launcher_due && grenade_clip == 0) {
        set_state(GUN_IDLE);
        return;
    }
    if (!rifle_due && !launcher_due) return;
    // Taken before fire_weapons, which clears the flag itself when it finds the clip empty.
    const bool rifle_held = (gun_flags & GF_RIFLE_FIRE) != 0;
    if (fire_weapons(rifle_due, launcher_due)) {
        gun_flags |= GF_MUZZLE_FLASH;
        last_shot_frame = Render_frame_number;
        // The last round has left, so the next beat finds the clip empty, drops the flag and plays
        // the release sound. A release timer still running would play it a second time.
        if (rifle_held && clip == 0) timestamp_invalidate(rifle_release_timer);
        if ((gun_flags & GF_GRENADE_FIRE) && grenade_clip == 0) timestamp_invalidate(grenade_release_timer);
    } else {
        auto_stop_sound(&fire_sound);
        set_state(GUN_IDLE);
    }
    // Reached only in a frame where a weapon was due, so a press from gun_fire_once gets its shot
    // before it is released.
    if (gun_flags & GF_AUTO_RELEASE) {
        if (gun_flags & GF_RIFLE_FIRE) gun_fire_released(0);
        if (gun_flags & GF_GRENADE_FIRE) gun_fire_released(1);
        gun_flags &= ~GF_AUTO_RELEASE;
    }
}

// Fires whatever is due this frame. It returns false only without a holder or an origin for the
// shot; both are settled before either clip is touched, so a failed call costs no ammunition.
bool oicw_gun::fire_weapons(bool rifle_due, bool launcher_due)
{
    entity* e = holder();
    if (e == nullptr) return false;
    if (!(gun_flags & GF_RIFLE_FIRE) || clip < 1) auto_stop_sound(&fire_sound);
    vector3 start, muzzle;
    matrix3 aim;
    if (!auto_round_origin(e, shown(), fam, 0, &start, &aim, &muzzle)) return false;
    // The rifle fires only on its own beat: a grenade due between its rounds leaves alone.
    bool round = rifle_due && (gun_flags & GF_RIFLE_FIRE);
    // The beat after the last round: nothing leaves, and the burst ends here with its release
    // sound.
    if (round && clip < 1) {
        gun_flags &= ~GF_RIFLE_FIRE;
        auto_play_release(fam->release_sound, e, 0.0f);
        round = false;
    } else if (round) {
        const int32_t old = clip--;
        auto_player_round_feedback(e, old, clip, 0);
    }
    bool grenade = launcher_due;
    if (grenade && grenade_clip < 1) {
        gun_flags &= ~GF_GRENADE_FIRE;
        grenade = false;
    } else if (grenade) {
        const int32_t old = grenade_clip--;
        if (e->owner != nullptr) {
            player_hud_ammo_roll(e->owner, old, grenade_clip, 333.33f, 1);
            if (e->owner->camera != nullptr) camera_kick(e->owner->camera, 1.0f, 0.6f);
        }
    }
    const bool player = obj_is_player(&e->head) && e->owner != nullptr;
    if (round) {
        if (shown())
            family_throw_casing(e, view_model, fam->tag_eject[0], &muzzle, &e->eye_orientation, 4.0f, 0.992f,
                                &fam->casing);
        auto_start_fire_sound(&fire_sound, fam->fire_sounds[0], e, 0.0f, &start);
    }
    // Without a shown model the grenade shares the rifle's origin and aim. With one, both are
    // replaced by those of the launcher's own muzzle tag.
    vector3 grenade_from = start;
    matrix3 grenade_aim = aim;
    if (grenade) {
        if (shown() && view_model != nullptr && Tag_muzzle_2 >= 0) {
            float sway[2] = {0.0f, 0.0f};
            if (e->owner != nullptr) {
                sway[0] = e->owner->fp_sway[0];
                sway[1] = e->owner->fp_sway[1];
            }
            vector3 pos;
            matrix3 orient;
            // The model has to be placed as it is drawn, sway included, for the tag to be where
            // the player sees it. Note the crossed indices: sway[0] goes with angle 1 and sway[1]
            // with angle 0.
            family_fp_transform(view_model, fam->tag_pivot[0], &e->eye_position, &e->eye_orientation,
                                &fam->fp_offset[0], fam->fp_angles[0][1] + sway[0], fam->fp_angles[0][0] + sway[1],
                                &pos, &orient);
            character_instance_get_tag_world(view_model, Tag_muzzle_2, &orient, &pos, &grenade_aim, &grenade_from);
        }
        play_2d_or_at(Alt_fire_sound, e, &grenade_from);
    }
    if (round) {
        gun_flags |= GF_MUZZLE_FLASH;
        last_shot_frame = Render_frame_number;
        // Running effects are stopped only when the weapon changes, so one round does not cut off
        // the rumble of the round before.
        if (player && last_rumble != RUMBLE_RIFLE) {
            ffb_stop_untimed_entity(e->owner);
            last_rumble = RUMBLE_RIFLE;
        }
        vector3 dir;
        auto_round_direction(e, &aim, spread_cos, fam, &dir, RUMBLE_RIFLE);
        matrix3 shot;
        matrix_from_forward(&shot, &dir);
        // The trace gets a copy, because start is still needed for the alert and the tracer below.
        vector3 from = start;
        auto_trace_round(this, &family_words[1], e, &from, &shot, fam);
    }
    if (grenade) {
        gun_flags |= GF_GRENADE_FLASH;
        family_words[0] = Render_frame_number;
        vector3 at = grenade_from;
        if (obj_is_player(&e->head)) {
            // A player's grenade starts at the eye and not at the tube, though its direction still
            // comes from grenade_aim. Others start at the muzzle, after gun_fix_muzzle_pos has
            // adjusted it.
            at = e->eye_position;
            if (player) {
                if (last_rumble != RUMBLE_GRENADE) ffb_stop_untimed_entity(e->owner);
                last_rumble = RUMBLE_GRENADE;
                ffb_play(e->owner, RUMBLE_GRENADE);
            }
        } else {
            gun_fix_muzzle_pos(e, &at);
        }
        vector3 dir;
        // 1.0 is the cosine of no angle, so a player's grenade follows the aim exactly.
        weapon_direction(e, &grenade_aim, 1.0f, 3.0f, Launcher_ai_cos, &dir);
        timestamp_set(grenade_refire_timer,
                      family_multiplayer() ? (slow_match(e) ? GRENADE_SLOW_MS : GRENADE_MATCH_MS) : GRENADE_MS);
        matrix3 orient;
        matrix_from_forward(&orient, &dir);
        // A full pool still takes the grenade from the clip.
        if (projectile* p = proj_create(PROJ_WEAPON, e->head.room, e->head.handle, &at, &orient)) {
            // Kind and velocity are set before the effects start, so the effects begin on a
            // finished projectile.
            wproj_set_kind(p, 1);
            p->head.physics.velocity = dir;
            vector_scale_in_place(&p->head.physics.velocity, GRENADE_SPEED);
            p->proj_start_effects();
        }
    }
    ai_alert_nearby(&e->head, &start, Game_table.alert_weapon_fire, 1);
    if (shown()) {
        gun_fp_restart_animation(2);
        if ((gun_flags & GF_GRENADE_FIRE) && !(gun_flags & GF_RIFLE_FIRE)) fpgun_play_anim(this, "alt_fire", nullptr);
        if (gun_flags & GF_RIFLE_FIRE) instance_flags &= ~IF_LAUNCHER_LAST;
        // Cleared last, because the animation choice above still tests it. With the flag gone a
        // shown gun needs a new press for each grenade.
        gun_flags &= ~GF_GRENADE_FIRE;
    } else if (round) {
        auto_count_tracer(&fam->tracer_count[0], e, &start, &aim, AUTO_TRACER_EVERY, 1);
    }
    if (e->head.character != nullptr && round && entity_in_motion_state(e, 1)) entity_play_fire_action(e, 0);
    return true;
}

void oicw_gun::render_after_model(const vector3* pos, const matrix3* orient)
{
    // Kept for render_done, which places the digits on the model where it was just drawn; this
    // must run first.
    drawn_pos = *pos;
    drawn_orient = *orient;
    auto_glow_render(&glow, view_model, Tag_glow, pos, orient);
}

// The displays go over the drawn model, where its own faces cannot hide them.
void oicw_gun::render_done()
{
    if (view_model == nullptr) return;
    // A setting shared with other drawing, so it is put back at the end.
    const bool coloured = sprbatch_coloured_sprites;
    sprbatch_coloured_sprites = true;  // the dim tint is the sprite's colour
    for (int32_t w = 0; w < 2; ++w) {
        const oicw_digits d = oicw_digit_display(this, w);
        if (!d.shown) continue;
        const int32_t digit[2] = {d.tens, d.ones};
        for (int32_t i = 0; i < 2; ++i) {
            if (Tag_digits[w][i] < 0) continue;
            vector3 at;
            matrix3 tag_orient;
            character_instance_get_tag_world(view_model, Tag_digits[w][i], &drawn_orient, &drawn_pos, &tag_orient, &at);
            gr_set_bitmaps(Digits[digit[i]], -1);
            if (d.lit) gr_set_color(255, 255, 255, 255);
            else gr_set_color(0, 128, 128, 255);
            gr_3d_bitmap_angle(&at, 0.0f, DIGIT_SIZE, DIGIT_MODE);
        }
    }
    sprbatch_coloured_sprites = coloured;
}

// Splits a count into its two digits: 48 gives 4 and 8, 7 gives 0 and 7, 120 is held to 99. A
// negative count hides the display.
oicw_digits oicw_digit_display(const oicw_gun* g, int32_t which)
{
    const int32_t n = which == 1 ? g->grenade_clip : g->clip;
    if (n < 0) return {false, 0, 0, false};
    // A clip fraction above 1 can make a count past two digits.
    const int32_t shown = std::min(n, 99);
    bool lit = g->state != GUN_RELOADING && n > 0;
    // The launcher's digits also stay dim until its refire timer has run out, so they show when
    // the next grenade can go.
    if (which == 1)
        lit = lit && timestamp_valid(g->grenade_refire_timer) && timestamp_elapsed(g->grenade_refire_timer);
    return {true, shown / 10, shown % 10, lit};
}

void oicw_load()
{
    Pool.clear();
    auto_family_load(&Oicw);
    Oicw.glare = glare_type_find("NICW Muzzle Flash");
    Alt_fire_sound = foley_find("NICW AltFire");
    Reload_sound = foley_find("NICW Reload");
    char name[16];
    // The picture number is the array index, which is what lets render_done look a digit up
    // directly.
    for (int i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "nicw_%d.tga", i);
        Digits[i] = bm_load(name);
    }
    for (int i = 0; i < 11; ++i) Textures[i] = bm_load(TEXTURES[i]);
}

void oicw_level_start()
{
    auto_family_level_start(&Oicw, RIFLE_CLIP, {0.0f, 2.5f, 3.0f, 2.5f, 8.0f, 5.0f});
    // Clamped because it indexes Ai_spread_scale.
    const int32_t skill = std::clamp(gameplay_get_difficulty(), 0, 2);
    // 3 degrees in a match (cosine about 0.9986), scaled by difficulty otherwise. It is worked out
    // only here, so a change of difficulty reaches the launcher at the next level start.
    Launcher_ai_cos = std::cos((family_multiplayer(true) ? 3.0f : Ai_spread_scale[skill] * 3.0f) * DEG);
}

gun* oicw_alloc(bool load_model) { return auto_alloc(Pool, &Oicw, load_model); }

void oicw_free(gun* g) { auto_free(Pool, g); }

bool oicw_list_fp_files(fp_file_list* list) { return auto_list_fp_files(&Oicw, list); }

int32_t oicw_pool_used() { return Pool.used(); }
