// The grenade launcher: the primary control launches a fast grenade with a looping flight sound,
// the secondary a slow one; a held control launches again each time the re-fire delay runs out.
// The shared launcher machine the anti-personnel launcher and the stinger are built on lives here
// too.
#include "weapons/grenade_launcher.h"

#include <algorithm>
#include <cmath>

#include "core/random.h"
#include "effects/effect.h"
#include "effects/glare.h"
#include "entities/ai.h"
#include "entities/ai_cover.h"
#include "entities/ai_seams.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "entities/skill.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "graphics/bitmap.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "interface/hud.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "models/static_mesh.h"
#include "multiplayer/match_settings.h"
#include "objects/item.h"
#include "player_weapons/camera.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/player.h"
#include "player_weapons/player_rumble.h"
#include "player_weapons/projectile.h"
#include "weapons/hand_held.h"

namespace {

// Converts degrees to radians for std::cos: the cones in this code are set in degrees but kept and
// passed on as cosines of the half-angle.
constexpr float DEG = 3.14159265f / 180.0f;
constexpr uint32_t FLASH_MODE = 0x06008822u;
constexpr float FLASH_SIZE = 0.25f;
constexpr const char* ARMS = "fp_arm_2.zqc";
constexpr const char* ARMS_SKELETON = "Offhand Grenade Throw";

}  // namespace

// ---- The shared launcher machine ----

bool launcher_gun::gun_class_has_flag(int32_t bit) const
{
    // The range test comes first because shifting a 32-bit value by a negative count or by 32 or
    // more is undefined. With the grenade launcher's mask 25086 (0x61FE), bits 1 to 8, 13 and 14
    // answer true and the rest false.
    return bit >= 0 && bit < 32 && ((fam->class_mask >> bit) & 1u);
}
// The muzzle and grip transforms belong to the family, not to the gun. They are filled by
// launcher_load_world_model from the tags of the third-person mesh, so they describe that mesh and
// not the first-person model.
bool launcher_gun::gun_get_muzzle_transform(vector3* p, matrix3* o)
{
    *p = fam->muzzle_pos;
    *o = fam->muzzle_orient;
    return true;
}
bool launcher_gun::gun_get_grip_transform(vector3* p, matrix3* o)
{
    *p = fam->grip_pos;
    *o = fam->grip_orient;
    return true;
}
float launcher_gun::gun_get_splash_radius() const
{
    return family_multiplayer() ? fam->splash_radius_mp : fam->splash_radius;
}
int32_t launcher_gun::gun_get_item_type() const
{
    // Only a family that names a match item has its own multiplayer type; the item index was
    // looked up in launcher_family_load. For other families, and outside multiplayer, the type
    // follows from the weapon type.
    if (fam->match_item != nullptr && family_multiplayer()) return fam->item;
    return item_type_for_weapon(fam->weapon_type);
}
float launcher_gun::gun_get_clip_fraction() const
{
    // The test avoids dividing by zero while clip_size is still 0; the cast makes the division a
    // float one, so 3 rounds of 6 give 0.5 rather than 0.
    return fam->clip_size > 0 ? static_cast<float>(clip) / fam->clip_size : 0.0f;
}
void launcher_gun::gun_add_rounds(int32_t n)
{
    clip = family_add_rounds(owner_entity(), fam->ammo_type, clip, fam->clip_size, n, gun_get_max_reserve());
}
void launcher_gun::gun_add_reserve(int32_t n)
{
    family_add_reserve(owner_entity(), fam->ammo_type, n, gun_get_max_reserve());
}
void launcher_gun::gun_set_clip_fraction(float f)
{
    // Adding 0.5 rounds to the nearest whole round before the cast cuts off the fraction: with a
    // clip of 6, 0.25 gives 1.5 + 0.5 = 2 rounds. The clamp keeps fractions below 0 or above 1
    // within the clip.
    clip = std::clamp(static_cast<int32_t>(f * fam->clip_size + 0.5f), 0, fam->clip_size);
}
// The angles are stored in the family, so setting them through one gun turns the first-person
// model of every gun of that family.
void launcher_gun::gun_set_fp_angles(float a, float b, float c)
{
    fam->fp_angles[0] = a;
    fam->fp_angles[1] = b;
    fam->fp_angles[2] = c;
}
void launcher_gun::gun_get_fp_angles(float* a, float* b, float* c)
{
    if (a != nullptr) *a = fam->fp_angles[0];
    if (b != nullptr) *b = fam->fp_angles[1];
    if (c != nullptr) *c = fam->fp_angles[2];
}
void launcher_gun::gun_render_ammo_hud()
{
    hud_draw_ammo(owner_entity(), fam->ammo_type, fam->default_clip_size, clip, -1, -1, -1);
}

bool launcher_gun::gun_fire_pressed(int32_t trigger)
{
    // A press counts only from idle, so reloading, drawing, holstering or an unfinished shot
    // swallows it. Repeat shots of a held control come from gun_process and not from here.
    if (state != GUN_IDLE) return false;
    entity* e = owner_entity();
    if (gun_get_total_ammo() <= 0 && e != nullptr && e->owner != nullptr) {
        family_dry_fire(e);
        return false;
    }
    // Both launch bits are cleared first so that exactly one is set for fire() to read. With the
    // grenade launcher's primary_bit of GLF_LAUNCH, trigger 0 sets GLF_LAUNCH and any other
    // trigger sets GLF_ALT_LAUNCH.
    gun_flags &= ~(GLF_ALT_LAUNCH | GLF_LAUNCH);
    const uint32_t secondary_bit = (GLF_ALT_LAUNCH | GLF_LAUNCH) & ~fam->primary_bit;
    gun_flags |= trigger != 0 ? secondary_bit : fam->primary_bit;
    gun_flags |= GF_PRIMARY_FIRE;
    set_state(GUN_FIRING);
    return true;
}

// A release during the re-fire delay is only noted, and gun_process goes idle once the delay is
// over. Going idle at once would let quick tapping start a new press before the delay had passed.
bool launcher_gun::gun_fire_released(int32_t trigger)
{
    if (trigger != 0) return false;
    if (gun_flags & GLF_RELEASE_PENDING) return true;
    if (!(gun_flags & GF_PRIMARY_FIRE)) return false;
    // The timer is still running, so the release is put off. The launcher stays in GUN_FIRING,
    // which makes gun_fire_pressed refuse new presses until then.
    if (timestamp_valid(refire_timer) && !timestamp_elapsed(refire_timer)) {
        gun_flags |= GLF_RELEASE_PENDING;
        return true;
    }
    gun_flags &= ~(GLF_ALT_LAUNCH | GLF_LAUNCH);
    released();
    if (state != GUN_FIRING) return false;
    set_state(GUN_IDLE);
    return true;
}

bool launcher_gun::gun_begin_offhand_throw()
{
    // Nothing ends the wait from outside: gun_process returns the launcher to idle when the
    // waiting animation, or the holder's throw action when the gun is not shown, has finished.
    if (state != GUN_IDLE) return false;
    set_state(GUN_OFFHAND_WAIT);
    return true;
}

bool launcher_gun::gun_reload(int32_t)
{
    // The reserve test keeps a reload from starting with nothing to load, and the idle test keeps
    // it from cutting off a shot, a draw or a holster. The rounds move only in finish_reload, when
    // the reload ends.
    if (clip >= fam->clip_size || gun_get_reserve() <= 0 || state != GUN_IDLE) return false;
    set_state(GUN_RELOADING);
    return true;
}

// Fires the primary without a held control: the press is made here, and GF_AUTO_RELEASE tells
// gun_process to launch once and then release. The result 0 means the primary was asked for, even
// if the press was refused; -1 means the secondary, which is not supported.
int32_t launcher_gun::gun_fire_once(int32_t secondary, int32_t)
{
    if (secondary) return -1;
    if (gun_fire_pressed(0)) gun_flags |= GF_AUTO_RELEASE;
    return 0;
}

int32_t launcher_gun::gun_holster()
{
    if (state != GUN_IDLE) return -1;
    set_state(GUN_HOLSTERING);
    return 0;
}

void launcher_gun::gun_draw()
{
    // Drawing starts only from GUN_PUT_AWAY, the state launcher_alloc leaves a new gun in and the
    // one a finished holster ends in.
    if (state != GUN_PUT_AWAY || auto_draw_refused(owner_entity())) return;
    set_state(GUN_DRAWING);
}

void launcher_gun::gun_fp_restart_animation(int32_t)
{
    if (shown() && view_model != nullptr && current_animation != nullptr)
        character_instance_stop(view_model, current_animation, nullptr);
    // The next idle variation is put off by 15000 to 30000 ms. Since set_state calls this on each
    // change it accepts, the wait starts anew whenever the launcher does something.
    if (display_flags & FPF_IDLE_VARIATIONS) timestamp_set(idle_timer, 15000 + zq2::rand() % 15001);
}

void launcher_gun::gun_fp_release_models()
{
    fpgun_release_models(this);
    auto_glow_release(&fam->glow, this);
}

void launcher_gun::gun_fp_load_muzzle_flash(int32_t)
{
    // A bitmap of -1 means this gun holds none yet, so repeated calls load it once.
    // launcher_release detaches it and puts the -1 back.
    if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load(fam->flash_bitmap);
    gun_fp_restart_animation(0);
}

void launcher_gun::create_models(mem_group* memory, bool preloaded)
{
    const char* names[1] = {fam->glow_effect};
    const int32_t n = fam->glow_effect != nullptr ? 1 : 0;
    if (preloaded)
        fpgun_load_models_preloaded(this, memory, fam->fp_package, fam->fp_model, fam->fp_skeleton, ARMS, ARMS_SKELETON,
                                    names, n);
    else
        fpgun_load_models(this, memory, fam->fp_package, fam->fp_model, fam->fp_skeleton, ARMS, ARMS_SKELETON, names,
                          n);
    // The tag indices are shared by the family, so the first model created looks them up and later
    // guns reuse them. launcher_family_load resets them to -1, which makes the next model look
    // them up again.
    if (view_model != nullptr && fam->tag_muzzle < 0) {
        fam->tag_muzzle = character_instance_find_tag(view_model, "muzzle_1");
        fam->tag_eject = character_instance_find_tag(view_model, fam->eject_tag);
        fam->tag_pivot = character_instance_find_tag(view_model, "pivot_1");
        if (fam->glow_tag != nullptr) fam->tag_glow = character_instance_find_tag(view_model, fam->glow_tag);
    }
    // This must follow the model loading above, since setup_glow reads effects[0] and effect_count
    // and does nothing without a loaded effect.
    setup_glow();
    gun_fp_load_muzzle_flash(0);
}

// Ties the family's single glow to this gun. It fails for a family without a glow effect, when the
// effect did not load, or while no first-person gun is shown.
bool launcher_gun::setup_glow()
{
    if (fam->glow_effect == nullptr || effect_count <= 0 || effects[0] == nullptr || !fpgun_is_shown()) return false;
    auto_glow_setup(&fam->glow, this, effects[0]);
    return true;
}

// The one place where a change of state starts its animation or action. A gun without an owner
// keeps its state, and asking for the current state does nothing, so an animation is not restarted
// by a repeated request.
void launcher_gun::set_state(int32_t next)
{
    entity* e = owner_entity();
    if (next == state || e == nullptr) return;
    // An empty clip refuses GUN_FIRING before any animation is stopped, so the launcher stays idle
    // and gun_process can start a reload if there is reserve.
    if (next == GUN_FIRING && clip <= 0) return;
    gun_fp_restart_animation(0);
    switch (next) {
    case GUN_IDLE:
        // Going idle ends the press as well as any put-off release; a GLF_RELEASE_PENDING left
        // behind would end the next press after its first look at the timer.
        gun_flags &= ~(uint32_t(GF_PRIMARY_FIRE) | uint32_t(GLF_RELEASE_PENDING));
        break;
    case GUN_RELOADING:
        // With reloads switched off in a match the clip is filled at once and next is changed to
        // GUN_IDLE, so GUN_RELOADING is not entered and no animation plays.
        if (family_multiplayer() && !multi_settings.reloads) {
            finish_reload();
            next = GUN_IDLE;
            break;
        }
        if (shown()) fpgun_play_anim(this, "reload", nullptr);
        else entity_start_action(e, EA_RELOAD, 1.0f, 0, true);
        ai_reload_take_cover(e, 2000);
        break;
    case GUN_HOLSTERING:
        if (shown() && view_model != nullptr) {
            character_instance_clear_actions(view_model);
            fpgun_play_anim(this, "holster", "1");
        }
        break;
    case GUN_DRAWING:
        if (shown() && view_model != nullptr) {
            character_instance_clear_actions(view_model);
            fpgun_play_anim(this, "draw", nullptr);
            character_instance_process_anims(view_model, 0.034f);
        } else if (!shown() && fam->third_person_unholster) {
            entity_start_action(e, EA_UNHOLSTER, 1.0f, 0, true);
        }
        break;
    case GUN_OFFHAND_WAIT:
        if (shown()) fpgun_play_anim(this, "offhand_wait", nullptr);
        break;
    default:
        break;
    }
    // The state is written last because the reload case above may have replaced next.
    state = next;
}

// Fills the clip from the reserve, keeping the old count so that the owner's ammo display can roll
// from it to the new one.
void launcher_gun::finish_reload()
{
    entity* e = owner_entity();
    const int32_t old = clip;
    clip = family_finish_reload(e, fam->ammo_type, clip, fam->clip_size, gun_get_max_reserve());
    if (e != nullptr && e->owner != nullptr) player_hud_ammo_roll(e->owner, old, clip, 500.0f);
}

// Runs the state machine once per call. Launches, ends of animations and the automatic reload are
// noticed here by polling; the press, reload, holster and draw methods only request a state.
void launcher_gun::gun_process()
{
    fpgun_process_base(this);
    entity* e = owner_entity();
    if (e == nullptr) return;
    frame_start();
    // launch_begin stamps last_shot_frame with the current frame, so the flash flag survives for
    // the frame of the shot and is dropped on the first call in a later one.
    if (last_shot_frame != Render_frame_number) gun_flags &= ~GF_MUZZLE_FLASH;
    const bool fp = shown() && view_model != nullptr;
    switch (state) {
    case GUN_IDLE:
        // An empty launcher reloads itself here. After the last round is fired, the next fire()
        // fails on the empty clip, the state falls back to idle, and the following call arrives
        // here.
        if (clip == 0 && gun_get_reserve() > 0) {
            set_state(GUN_RELOADING);
        } else if (fp && (display_flags & FPF_IDLE_VARIATIONS) && timestamp_valid(idle_timer) &&
                   timestamp_elapsed(idle_timer)) {
            // The variation is one of the three names at indices 6 to 8. The restart call also
            // sets the timer for the next variation, so it must come before the new animation is
            // played.
            current_animation = Fp_anim_names[6 + zq2::rand() % 3];
            gun_fp_restart_animation(0);
            fpgun_play_anim(this, current_animation, nullptr);
        }
        break;
    case GUN_RELOADING:
        // The end of a reload is read from whichever animation is running: the view model's for a
        // shown gun, the holder's action otherwise.
        if (shown() ? (view_model != nullptr && !family_anim_running(view_model, "reload"))
                    : !entity_action_playing(e, EA_RELOAD)) {
            finish_reload();
            set_state(GUN_IDLE);
        }
        break;
    case GUN_FIRING:
        if (gun_flags & GF_AUTO_RELEASE) {
            // A single shot from gun_fire_once. fire() starts the re-fire delay, so the release
            // that follows is normally put off; GF_AUTO_RELEASE is then cleared, and a later call
            // takes the branch below and goes idle when the delay ends.
            if (timestamp_valid(refire_timer) && timestamp_elapsed(refire_timer)) {
                fire();
                gun_fire_released(0);
                gun_flags &= ~GF_AUTO_RELEASE;
            }
        } else if (timestamp_valid(refire_timer) && timestamp_elapsed(refire_timer)) {
            // The pending release is tested before fire(), otherwise letting go during the delay
            // would still launch one more round.
            if (gun_flags & GLF_RELEASE_PENDING) {
                set_state(GUN_IDLE);
            } else if (!fire()) {
                set_state(GUN_IDLE);
            }
        }
        break;
    case GUN_HOLSTERING:
        if (fp && !family_anim_running(view_model, "holster")) set_state(GUN_PUT_AWAY);
        break;
    case GUN_DRAWING:
        if (shown()) {
            // A draw or holster ends when its animation is no longer running. Without a shown
            // model, a family that has no third-person unholster action, such as the grenade
            // launcher, is ready on the first call.
            if (view_model != nullptr && !family_anim_running(view_model, "draw")) set_state(GUN_IDLE);
        } else if (!fam->third_person_unholster || !entity_action_playing(e, EA_UNHOLSTER)) {
            set_state(GUN_IDLE);
        }
        break;
    case GUN_OFFHAND_WAIT:
        if (shown() ? (view_model != nullptr && !family_anim_running(view_model, "offhand_wait"))
                    : !entity_action_playing(e, EA_OFFHAND_THROW))
            set_state(GUN_IDLE);
        break;
    default:
        break;
    }
    // This uses fp as computed before the switch, and comes after it so that an animation started
    // by a state change is already in place.
    if (fp) family_fp_animate(this, e, true);
}

// Finds where a round leaves the gun and which way it points. A shown gun takes the muzzle from
// the view model's tag, with the player's sway applied, but the aim from the eye; any other takes
// both from family_hand_muzzle.
bool launcher_gun::launch_origin(entity* e, vector3* muzzle, matrix3* aim)
{
    if (shown()) {
        if (view_model == nullptr || !entity_is_player(e)) return false;
        float sway[2] = {0.0f, 0.0f};
        if (e->owner != nullptr) {
            sway[0] = e->owner->fp_sway[0];
            sway[1] = e->owner->fp_sway[1];
        }
        vector3 gun_pos;
        matrix3 gun_orient;
        family_fp_transform(view_model, fam->tag_pivot, &e->eye_position, &e->eye_orientation, &fam->fp_offset,
                            sway[0], sway[1], &gun_pos, &gun_orient);
        *muzzle = gun_pos;
        // If the model has no muzzle tag, the gun's own position set above stands in for the
        // muzzle.
        if (fam->tag_muzzle >= 0) {
            matrix3 tag_orient;
            character_instance_get_tag_world(view_model, fam->tag_muzzle, &gun_orient, &gun_pos, &tag_orient, muzzle);
        }
        *aim = e->eye_orientation;
        return true;
    }
    return family_hand_muzzle(e, &fam->muzzle_pos, muzzle, aim);
}

bool launcher_gun::launch_begin(entity* e, vector3* muzzle, matrix3* aim, bool alt)
{
    // All refusals happen here, before the camera kick, the alert and the sound, so a failed
    // launch has no effects. The null test must stay first, as clip and launch_origin are only
    // worth asking about with a holder.
    if (e == nullptr || clip < 1 || !launch_origin(e, muzzle, aim)) return false;
    if (e->owner != nullptr && e->owner->camera != nullptr) camera_kick(e->owner->camera, 1.0f, 0.6f);
    gun_flags |= GF_MUZZLE_FLASH;
    last_shot_frame = Render_frame_number;
    ai_alert_nearby(&e->head, muzzle, Game_table.alert_weapon_fire, 1);
    if (shown()) {
        gun_fp_restart_animation(0);
        fpgun_play_anim(this, "fire", nullptr);
        // The alternate sound is used only if the family has one; alt_sound is -1 otherwise. A gun
        // that is not shown plays the ordinary fire sound for both launches.
        foley_play(alt && fam->alt_sound >= 0 ? fam->alt_sound : fam->fire_sound);
    } else {
        foley_play_on_object(fam->fire_sound, muzzle, true);
    }
    if (e->head.character != nullptr && entity_in_motion_state(e, 1)) entity_play_fire_action(e, 0);
    return true;
}

void launcher_gun::launch_direction(entity* e, const vector3* axis, float player_cos, int32_t rumble,
                                    vector3* out) const
{
    // The order of the cases matters: a player's cone comes from the caller, EF_NEVER_MISSES then
    // beats both the bot's accuracy and the AI cone, and the skill-scaled AI cone is what remains.
    // A cosine of 1 means no spread.
    if (obj_is_player(&e->head)) {
        vector_random_in_cone(out, axis, player_cos);
        if (e->owner != nullptr) ffb_play(e->owner, rumble);
    } else if (e->entity_flags & EF_NEVER_MISSES) {
        *out = *axis;
    } else if (family_multiplayer() && e->bot != nullptr) {
        vector_random_in_cone(out, axis, auto_bot_cone_cos(bot_accuracy_percent(e), fam->bot_degrees));
    } else {
        vector_random_in_cone(out, axis, fam->cone.ai_cos);
    }
}

void launcher_gun::take_round(entity* e, float ms)
{
    const int32_t old = clip;
    --clip;
    if (e->owner != nullptr) player_hud_ammo_roll(e->owner, old, clip, ms);
}

void launcher_gun::arm_refire(entity* e)
{
    int32_t ms = fam->other_delay_ms;
    // Holders other than players get other_delay_ms. For a player, powerup 3 swaps in
    // player_slow_delay_ms, but only in multiplayer.
    if (obj_is_player(&e->head))
        ms = family_multiplayer() && entity_powerup_active(e, 3) ? fam->player_slow_delay_ms : fam->player_delay_ms;
    timestamp_set(refire_timer, ms);
}

void launcher_send(projectile* p, const vector3* dir, float speed)
{
    if (p == nullptr) return;
    // The velocity is the direction times the speed, so dir is expected to have unit length. The
    // start effects run after it is set, so they see the projectile already moving.
    p->head.physics.velocity = *dir;
    vector_scale_in_place(&p->head.physics.velocity, speed);
    p->proj_start_effects();
}

// One grenade: the fast one (kind 1, with its flight loop) from the primary, the slow one (kind 2)
// from the secondary.
bool launcher_gun::fire()
{
    entity* e = owner_entity();
    vector3 muzzle;
    matrix3 aim;
    const bool fast = (gun_flags & GLF_LAUNCH) != 0;
    // This must come first: it rejects a null holder and an empty clip, and the lines below use
    // both without testing again.
    if (!launch_begin(e, &muzzle, &aim, !fast)) return false;
    take_round(e, 333.33f);
    vector3 dir;
    launch_direction(e, &aim.forward, fam->player_cos, 14, &dir);
    matrix3 orient;
    matrix_from_forward(&orient, &dir);
    vector3 start = muzzle;
    // A player's grenade starts at the eye, so it flies along the line of sight instead of from
    // the side of the gun. Others start at the muzzle, after gun_fix_muzzle_pos has adjusted the
    // point.
    if (obj_is_player(&e->head)) start = e->eye_position;
    else gun_fix_muzzle_pos(e, &start);
    projectile* p = proj_create(PROJ_WEAPON, e->head.room, e->head.handle, &start, &orient);
    // The projectile may be null; the round is already taken and the re-fire delay is still
    // started below, so the firing rate does not depend on it.
    if (p != nullptr) {
        wproj_set_kind(p, fast ? 1 : 2);
        if (fast) p->proj_play_sound(fam->loop_sound);
        launcher_send(p, &dir, fast ? 95.0f : 40.5f);
    }
    arm_refire(e);
    return true;
}

void launcher_gun::frame_start()
{
    // The glow is shared by the family, so only the gun that holds it moves it on; otherwise
    // several launchers would advance it several times a frame.
    if (fpgun_is_shown() && effect_count > 0 && auto_glow_held_by(&fam->glow, this)) auto_glow_frame(&fam->glow);
}

void launcher_gun::render_after_model(const vector3* pos, const matrix3* orient)
{
    if (fpgun_is_shown() && state != GUN_RELOADING)
        auto_glow_render(&fam->glow, view_model, fam->tag_glow, pos, orient);
}

void launcher_gun::gun_render_first_person(const vector3* eye, const matrix3* view, float heading_sway,
                                           float pitch_sway)
{
    // The early returns come before gr_setup_3d, so when nothing is drawn the view is left as it
    // was.
    if (view_model == nullptr || state == GUN_PUT_AWAY) return;
    if (state == GUN_DRAWING && character_instance_anim_time(view_model, "draw", nullptr) >= 1000.0f) return;
    entity* e = owner_entity();
    // Kept for the last gr_setup_3d call, which restores the scene's field of view after the gun
    // has been drawn with the family's own fp_fov.
    const float view_fov = View_fov > 0.0f ? View_fov : 90.0f;
    gr_setup_3d(view, eye, static_cast<float>(fam->fp_fov), false, 0, false, false);
    mesh_queue_begin();
    const auto_fp_draw d{view_model, fam->tag_pivot, fam->tag_muzzle, &fam->fp_offset, fam->fp_angles, false, -1,
                         fp_textures()};
    vector3 pos;
    matrix3 orient;
    // The flash sprite is the launcher's own size; the shared draw places it after the model.
    auto_render_fp_model(d, e, eye, view, heading_sway, pitch_sway, &pos, &orient);
    if (fam->flash_sprite && fam->tag_muzzle >= 0 && (gun_flags & GF_MUZZLE_FLASH) && !gameplay_is_paused() &&
        fpgun_is_shown()) {
        vector3 muzzle;
        matrix3 muzzle_orient;
        character_instance_get_tag_world(view_model, fam->tag_muzzle, &orient, &pos, &muzzle_orient, &muzzle);
        gr_set_bitmaps(muzzle_flash_bitmap, -1);
        gr_set_color(128, 128, 128, 128);
        flash_spawn_sprite(&muzzle, FLASH_SIZE, FLASH_MODE, true, true);
        flash_render();
    }
    if (arm_model != nullptr) {
        family_fp_queue_model(e, arm_model, eye, 0.25f, &pos, &orient);
    }
    // Must stay between mesh_queue_begin and mesh_queue_draw, and after auto_render_fp_model,
    // which supplies the position and orientation it is given.
    render_after_model(&pos, &orient);
    mesh_queue_draw();
    gr_setup_3d(view, eye, view_fov, false, 0, false, false);
}

void launcher_gun::gun_render_muzzle_flash()
{
    if (state == GUN_PUT_AWAY) return;
    entity* e = owner_entity();
    if (e == nullptr) return;
    // The holder's class chooses the second mesh, and only in a family that names one; all others
    // use the mesh in slot 0.
    const bool nano = fam->world_meshes[1] != nullptr && e->cls != nullptr && (e->cls->flags & ECF_USE_NANO_GL);
    k3d_mesh* mesh = fam->world[nano ? 1 : 0];
    if (mesh == nullptr) {
        launcher_load_world_model(fam);
        // With a choice of meshes the one loaded now is drawn from the next frame.
        if (fam->world_meshes[1] != nullptr) return;
        mesh = fam->world[0];
        if (mesh == nullptr) return;
    }
    family_render_carried(e, mesh, &hand_position, &hand_orientation, (gun_flags & GF_MUZZLE_FLASH) != 0, fam->glare,
                          &fam->muzzle_pos, &fam->muzzle_orient);
}

// ---- The family statics the launchers share ----

void launcher_family_load(launcher_family* f)
{
    f->fire_sound = foley_find(f->fire_row);
    f->alt_sound = f->alt_row != nullptr ? foley_find(f->alt_row) : -1;
    f->loop_sound = foley_find("Projectile Loop");
    f->glare = glare_type_find(f->glare_name);
    f->item = f->match_item != nullptr ? item_find_type(f->match_item) : -1;
    bm_load("bullethole01_A.tga");
    bm_load("LightCorona01.tga");
    // Forgets the tags of the former model, so create_models looks them up again on the next one.
    f->tag_muzzle = f->tag_eject = f->tag_pivot = f->tag_glow = -1;
}

void launcher_family_level_start(launcher_family* f)
{
    f->world[0] = f->world[1] = nullptr;  // the level arena that held them is gone
    // Sets the clip size that launcher_alloc fills new guns from, so this has to run before guns
    // are handed out for the level.
    f->clip_size = f->default_clip_size;
    f->player_cos = 1.0f;
    // The clamp keeps the index into Ai_spread_scale between 0 and 2. In multiplayer the skill is
    // not used: the grenade launcher's 2 degrees become a cosine of about 0.9994.
    const int32_t skill = std::clamp(gameplay_get_difficulty(), 0, 2);
    f->cone.ai_cos = family_multiplayer(true) ? std::cos(f->ai_degrees_mp * DEG)
                                              : std::cos(Ai_spread_scale[skill] * f->ai_degrees * DEG);
}

void launcher_load_world_model(launcher_family* f)
{
    const bool match = family_multiplayer();
    k3d_mesh* first = nullptr;
    for (int32_t i = 0; i < 2; ++i) {
        // In a match, a family with two meshes loads only the second; otherwise each named mesh is
        // loaded. The first one taken also supplies the muzzle and grip transforms below.
        if (f->world_meshes[i] == nullptr || (match && f->world_meshes[1] != nullptr && i == 0)) continue;
        if (f->world[i] == nullptr) f->world[i] = k3d_load_for_level(&f->world[i], f->world_meshes[i]);
        if (first == nullptr) first = f->world[i];
    }
    family_world_tags(first, &f->muzzle_pos, &f->muzzle_orient, &f->grip_pos, &f->grip_orient);
    if (f->flame_bitmap < 0) f->flame_bitmap = bm_load("Flame01_02.tga");
}

void launcher_load_bitmaps(launcher_family* f)
{
    for (int32_t i = 0; i < 4; ++i)
        if (f->bitmaps[i] < 0) f->bitmaps[i] = bm_load(f->bitmap_names[i]);
}

// Gives back what the gun holds outside itself. Resetting the bitmap to -1 makes a second call
// harmless to the bitmap's user count.
void launcher_release(launcher_gun* g)
{
    if (g->muzzle_flash_bitmap >= 0) bm_detach_user(g->muzzle_flash_bitmap);
    g->muzzle_flash_bitmap = -1;
    if (g->fam != nullptr) auto_glow_release(&g->fam->glow, g);
}

gun* launcher_alloc(launcher_gun* g, launcher_family* f, bool load_model)
{
    // Passes on a null from an exhausted pool, so the caller must be ready to get no gun.
    if (g == nullptr) return nullptr;
    g->fam = f;
    g->clip = f->clip_size;
    g->display_flags = 0;
    g->view_model = nullptr;
    g->muzzle_flash_bitmap = -1;
    // A delay of 0 leaves the timer valid and already run out, so the first press can launch at
    // once; gun_process does not fire on an invalid timer.
    timestamp_set(g->refire_timer, 0);
    if (load_model) launcher_load_world_model(f);
    launcher_load_bitmaps(f);
    g->instance_flags = 13;
    // Written directly, because set_state ignores requests for a gun that has no owner.
    g->state = GUN_PUT_AWAY;
    return g;
}

// ---- The grenade launcher ----

namespace {

// One record shared by all grenade launchers. Sounds, glare and item index are filled in by
// launcher_family_load, clip size and cones by launcher_family_level_start.
launcher_family Grenade{
    .name = "grenade launcher",
    .weapon_type = WT_GRENADE_LAUNCHER,
    .ammo_type = AT_GRENADES,
    .class_mask = 25086,
    .splash_radius = 4.0f,
    .splash_radius_mp = 4.0f,
    .offhand_delay_ms = 300,
    .match_item = "wep_nanoGL",
    .player_delay_ms = LAUNCHER_PLAYER_DELAY_MS,
    .player_slow_delay_ms = LAUNCHER_PLAYER_SLOW_DELAY_MS,
    .other_delay_ms = LAUNCHER_OTHER_DELAY_MS,
    .ai_degrees = 2.0f,
    .ai_degrees_mp = 2.0f,
    .bot_degrees = 2.0f,
    .world_meshes = {"wep_glaunch.zqm", "wep_nglaunch.zqm"},
    .fp_model = "fp_newgl.zqc",
    .fp_package = "fp_newgl_kcm.peg",
    .fp_skeleton = "NewGL",
    .eject_tag = "shell_eject_1",
    .glow_tag = "glowprop",
    .glow_effect = "grenade_glow.zqe",
    .flash_bitmap = "muzzleflash01.tga",
    .flash_sprite = true,
    .third_person_unholster = false,
    // The kit's first-person models are built in view space about their grip, so the launcher
    // starts with no view offset of its own; the tuning accessors move it.
    .fp_offset = {0.0f, 0.0f, 0.0f},
    .bitmap_names = {"reticle_gl.tga", "reticle_gl_e.tga", "ws_glaunchA.tga", "mws_glaunchA.tga"},
    .fire_row = "Grenade Launch",
    .alt_row = "Grenade Alt Launch",
    .glare_name = "GLauncher Muzzle Flash",
    .primary_bit = GLF_LAUNCH,
    .default_clip_size = 6,
};

family_pool<launcher_gun, 32> Pool;

}  // namespace

void grenade_launcher_load()
{
    Pool.clear();
    launcher_family_load(&Grenade);
    // The shell mesh stays loaded with the family although the launcher ejects none.
    k3d_load("fp_pistol_shell.zqm", 1, nullptr, 0, 0);
}

void grenade_launcher_level_start() { launcher_family_level_start(&Grenade); }

gun* grenade_launcher_alloc(bool load_model) { return launcher_alloc(Pool.take(), &Grenade, load_model); }

void grenade_launcher_free(gun* g) { launcher_free(Pool, g); }

// The names are repeated from the Grenade record and the ARMS model, so changing a first-person
// model, package, flash or glow there means changing this list too.
bool grenade_launcher_list_fp_files(fp_file_list* list)
{
    fp_file_list_add(list, "fp_newgl.zqc", FP_FILE_CHARACTER);
    fp_file_list_add(list, ARMS, FP_FILE_CHARACTER);
    fp_file_list_add(list, "fp_newgl_kcm.peg", FP_FILE_PEG);
    fp_file_list_add(list, "muzzleflash01.tga", FP_FILE_BITMAP);
    fp_file_list_add(list, "fp_arm_2_kcm.peg", FP_FILE_PEG);
    fp_file_list_add(list, "grenade_glow.zqe", FP_FILE_EFFECT);
    return true;
}

const auto_glow* grenade_launcher_glow() { return &Grenade.glow; }

uint32_t grenade_launcher_gun_flags(const gun* g)
{
    // The cast accepts any gun built on launcher_gun, not just the grenade launcher. A null or
    // other gun gives 0, which looks the same as a launcher with no flags set.
    const auto* r = dynamic_cast<const launcher_gun*>(g);
    return r != nullptr ? r->gun_flags : 0;
}

bool launcher_setup_glow(gun* g)
{
    auto* r = dynamic_cast<launcher_gun*>(g);
    return r != nullptr && r->setup_glow();
}

// Repeats the conditions under which render_after_model draws the glow, and adds that this gun
// must hold it. Keep the two in step.
bool launcher_glow_drawn(const gun* g)
{
    const auto* r = dynamic_cast<const launcher_gun*>(g);
    return r != nullptr && r->fam->glow_effect != nullptr && fpgun_is_shown() && r->state != GUN_RELOADING &&
           auto_glow_held_by(&r->fam->glow, r);
}
