// The glock: a semi-automatic pistol, one hit-scan bullet a press, a cone that opens with quick
// shots and closes while the trigger is up, a casing and a muzzle flash a shot, and a pistol
// whip on the secondary control. It also serves every weapon type the weapon core does not know.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/random.h"
#include "effects/debris.h"
#include "effects/effect.h"
#include "effects/glare.h"
#include "entities/ai.h"
#include "entities/ai_cover.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "entities/skill.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "gameplay/level.h"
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
#include "weapons/automatic.h"
#include "weapons/family.h"
#include "weapons/glock.h"
#include "weapons/hand_held.h"

namespace {

// Drives each pistol as a small state machine: presses, reloads, draws and holsters ask set_state
// for a state, which starts its animation or timers, and gun_process watches those every frame and
// moves on when they end. A press does not shoot by itself; it enters the firing state, and the
// next gun_process fires one bullet and disarms the re-fire timer, which the release arms again.
// Models, tags, cone limits and tuning are file statics shared by all the pistols, while clip,
// spread and timers belong to each gun. glock_load and then glock_level_start must run before
// glock_alloc hands out guns.
constexpr float DEG = 3.14159265f / 180.0f;
constexpr uint32_t CLASS_MASK = 49646;
constexpr int32_t AMMO = AT_SMALL_ROUNDS;
constexpr const char* FP_MODEL = "fp_glock.zqc";
constexpr const char* FP_PACKAGE = "fp_glock_kcm.peg";
constexpr const char* FP_SKELETON = "12mm handgun";
constexpr const char* ARMS = "fp_arm_2.zqc";
constexpr const char* ARMS_SKELETON = "Offhand Grenade Throw";
constexpr const char* FLASH_BITMAP = "muzzleflash01.tga";
constexpr uint32_t FLASH_MODE = 0x06008822u;
constexpr float FLASH_SIZE = 0.169f;
constexpr const char* ALT_TEXTURES[7] = {"fp-handgun-02.tga", "fp-handgun-03.tga", "fp-handgun-04.tga",
                                         "FPARM_SG01.tga",    "FPARM_SG03.tga",    "FPARM_SG02.tga",
                                         "fp-handgun-01.tga"};

// Class statics.
int32_t Clip_size = 16;
int32_t Fire_sound = -1;
int32_t Glare = -1;
debris_info Casing{};
int32_t Alt_textures[7] = {-1, -1, -1, -1, -1, -1, -1};
// Shared by the pistols and loaded on first need, either when a gun is allocated with its model or
// when a carried one is drawn.
k3d_mesh* World_model = nullptr;
// Zero until the world model has been loaded, then the positions of its tags relative to the mesh.
vector3 Muzzle_pos{}, Grip_pos{};
matrix3 Muzzle_orient{}, Grip_orient{};
int32_t Flame_bitmap = -1;
// The kit's first-person models are built in view space about their grip, so they need no
// offset of their own; the tuning accessors move them.
vector3 Fp_offset{0.0f, 0.0f, 0.0f};
// Entry 1 is added to the heading sway and entry 0 to the pitch sway when the gun is drawn.
float Fp_angles[3] = {0, 0, 0};
int32_t Fp_fov = 55;
// The limits are cosines: the widest cone is one degree, about 0.99985, and the tightest is 1.0.
// The step is minus an eighth of that range, so eight shots without recovery open the cone fully.
// glock_level_start sets the values again.
family_cone Cone{std::cos(1.0f * DEG), 1.0f, (std::cos(1.0f * DEG) - 1.0f) / 8.0f, std::cos(4.0f * DEG)};
// Found once, on the first view model that loads, and reused by every pistol since they share that
// model; -1 means not found yet or absent.
int32_t Tag_muzzle = -1, Tag_eject = -1, Tag_pivot = -1;
int32_t Bitmaps[4] = {-1, -1, -1, -1};  // reticle, enemy reticle, selection, second selection
const char* const Bitmap_names[4] = {"reticle_glock.tga", "reticle_glock_e.tga", "ws_pistol.tga", "mws_pistol.tga"};
const float Bullet_damage = 10.0f, Melee_damage = 25.0f;
const int32_t Bullet_ammo = AMMO, Melee_ammo = AT_MELEE;
// These hold pointers to the constants above, which must therefore outlive them. The single-player
// and match entries are equal here; callers still choose by mode, so one can be tuned alone.
const shot_info Bullet_sp{&Bullet_damage, &Bullet_ammo, -1}, Bullet_mp{&Bullet_damage, &Bullet_ammo, -1};
const shot_info Melee_sp{&Melee_damage, &Melee_ammo, -1}, Melee_mp{&Melee_damage, &Melee_ammo, -1};

}  // namespace

// One pistol. The record lives in a fixed pool and is used again after being given back, so state
// added here needs a fresh value in family_init or glock_alloc.
struct glock_gun : fpgun, auto_twin {
    uint32_t gun_flags = 0;
    // The cosine of the present cone: lowered by each player shot, raised again by gun_process,
    // and kept between Cone.min_cos and Cone.max_cos.
    float spread_cos = 1.0f;
    // Set when a whip starts and invalidated as the blow lands, so one swing strikes once.
    timestamp melee_hit_timer;
    timestamp melee_end_timer;

    // A reused record must not carry over a running whip, so both timers are made invalid and
    // gun_process ignores them until a whip sets them.
    void family_init()
    {
        timestamp_invalidate(melee_hit_timer);
        timestamp_invalidate(melee_end_timer);
    }
    entity* owner_entity() const { return entity_from_handle(owner); }
    bool shown() const { return (display_flags & FPF_SHOWN) != 0; }

    // Bit 11 gives 49646 >> 11 = 24, whose lowest bit is 0, so the answer is false. The range test
    // comes first because shifting a 32-bit value by 32 or more is undefined.
    bool gun_class_has_flag(int32_t bit) const override { return bit >= 0 && bit < 32 && ((CLASS_MASK >> bit) & 1u); }
    float gun_get_preferred_range() const override { return 16.0f; }
    float gun_get_min_range() const override { return 4.0f; }
    float gun_get_max_range() const override { return 1000.0f; }
    bool gun_get_muzzle_transform(vector3* p, matrix3* o) override
    {
        *p = Muzzle_pos;
        *o = Muzzle_orient;
        return true;
    }
    bool gun_get_grip_transform(vector3* p, matrix3* o) override
    {
        *p = Grip_pos;
        *o = Grip_orient;
        return true;
    }
    float gun_get_splash_radius() const override { return 0.0f; }
    const char* gun_get_name() const override { return "glock"; }
    int32_t gun_get_item_type() const override { return item_type_for_weapon(WT_GLOCK); }
    int32_t gun_get_max_reserve() const override { return family_max_reserve(AMMO); }
    int32_t gun_get_ammo_type() const override { return AMMO; }
    int32_t gun_get_total_ammo() const override { return clip + gun_get_reserve(); }
    int32_t gun_get_clip() const override { return clip; }
    // A gun without an owner has a reserve of 0, since the spare rounds are stored on the entity
    // and not in the gun.
    int32_t gun_get_reserve() const override { return family_reserve(owner_entity(), AMMO); }
    float gun_get_clip_fraction() const override { return static_cast<float>(clip) / Clip_size; }
    int32_t gun_get_clip_size() const override { return Clip_size; }
    // The dual pistols' right clip is this clip while the other form is put away.
    void gun_sync_twin_clip(bool push) override { auto_sync_twin_clip(owner_entity(), WT_GLOCK_DUAL, &clip, push); }
    int32_t twin_clip() const override { return clip; }
    void set_twin_clip(int32_t c) override { clip = c; }
    float gun_get_fov() const override { return static_cast<float>(Fp_fov); }
    // The field of view is shared by the pistols and kept in whole degrees, so 54.9 becomes 54.
    void gun_set_fov(float fov) override { Fp_fov = static_cast<int32_t>(fov); }
    void gun_add_rounds(int32_t n) override
    {
        clip = family_add_rounds(owner_entity(), AMMO, clip, Clip_size, n, gun_get_max_reserve());
    }
    void gun_add_reserve(int32_t n) override { family_add_reserve(owner_entity(), AMMO, n, gun_get_max_reserve()); }
    // Adding a half rounds to the nearest round: 0.3 of 16 is 4.8, which becomes 5. The fraction
    // is not clamped, so callers must keep it between 0 and 1.
    void gun_set_clip_fraction(float f) override { clip = static_cast<int32_t>(f * Clip_size + 0.5f); }
    bool gun_fire_released(int32_t trigger) override;
    bool gun_fire_pressed(int32_t trigger) override;
    bool gun_begin_offhand_throw() override
    {
        // Throws, reloads and holstering start from idle alone, so none of them can cut into a
        // shot, a whip or each other.
        if (state != GUN_IDLE) return false;
        set_state(GUN_OFFHAND_WAIT);
        return true;
    }
    void gun_process() override;
    void gun_render_muzzle_flash() override;
    bool gun_reload(int32_t) override
    {
        // The reserve test also turns away a gun without an owner, for which set_state would do
        // nothing.
        if (clip == Clip_size || gun_get_reserve() == 0 || state != GUN_IDLE) return false;
        set_state(GUN_RELOADING);
        return true;
    }
    int32_t gun_fire_once(int32_t secondary, int32_t) override
    {
        if (secondary) return -1;
        // The flag makes gun_process let go of the trigger right after the shot, as no release
        // will come from a caller that fires once. The result is 0 even if the press was refused.
        if (gun_fire_pressed(0)) gun_flags |= GF_AUTO_RELEASE;
        return 0;
    }
    int32_t gun_holster() override
    {
        if (state != GUN_IDLE) return -1;
        // The clip count is exchanged with the dual form on both switches, with push true on
        // leaving and false on coming back, and before the state changes. Skipping either would
        // let the two forms disagree about the rounds left.
        gun_sync_twin_clip(true);
        set_state(GUN_HOLSTERING);
        return 0;
    }
    void gun_draw() override
    {
        if (state != GUN_PUT_AWAY) return;
        gun_sync_twin_clip(false);
        set_state(GUN_DRAWING);
    }
    int32_t gun_get_reticle_bitmap() override { return Bitmaps[0]; }
    int32_t gun_get_enemy_reticle_bitmap() override { return Bitmaps[1]; }
    int32_t gun_get_select_bitmap() override { return Bitmaps[2]; }
    int32_t gun_get_alt_select_bitmap() override { return Bitmaps[3]; }
    void gun_fp_restart_animation(int32_t) override
    {
        // Stops the named animation while current_animation still holds it, so this has to run
        // before a new name is stored there.
        if (shown() && view_model != nullptr && current_animation != nullptr)
            character_instance_stop(view_model, current_animation, nullptr);
        // Sets the next idle variation 15 to 30 seconds ahead. Since set_state and each shown shot
        // come through here, variations play just on a gun left alone.
        if (display_flags & FPF_IDLE_VARIATIONS) timestamp_set(idle_timer, 15000 + zq2::rand() % 15001);
    }
    void gun_set_fp_offset(const vector3* v) override { Fp_offset = *v; }
    void gun_get_fp_offset(vector3* v) override { *v = Fp_offset; }
    void gun_set_fp_angles(float a, float b, float c) override
    {
        Fp_angles[0] = a;
        Fp_angles[1] = b;
        Fp_angles[2] = c;
    }
    void gun_get_fp_angles(float* a, float* b, float* c) override
    {
        if (a != nullptr) *a = Fp_angles[0];
        if (b != nullptr) *b = Fp_angles[1];
        if (c != nullptr) *c = Fp_angles[2];
    }
    void gun_render_first_person(const vector3* eye, const matrix3* view, float heading_sway,
                                 float pitch_sway) override;
    int32_t gun_get_fp_spare_value(int32_t) override { return 0; }
    void gun_fp_load_muzzle_flash(int32_t) override
    {
        if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load(FLASH_BITMAP);
        gun_fp_restart_animation(0);
    }
    void gun_fp_create_models_preloaded(mem_group* memory) override { create_models(memory, true); }
    void gun_fp_create_models(mem_group* memory) override { create_models(memory, false); }
    void gun_render_ammo_hud() override { hud_draw_ammo(owner_entity(), AMMO, Clip_size, clip, -1, -1, -1); }

    void create_models(mem_group* memory, bool preloaded)
    {
        if (preloaded)
            fpgun_load_models_preloaded(this, memory, FP_PACKAGE, FP_MODEL, FP_SKELETON, ARMS, ARMS_SKELETON, nullptr, 0);
        else
            fpgun_load_models(this, memory, FP_PACKAGE, FP_MODEL, FP_SKELETON, ARMS, ARMS_SKELETON, nullptr, 0);
        // The tag indices are kept for later guns. While the muzzle tag is still missing, the
        // search is repeated with each model created.
        if (view_model != nullptr && Tag_muzzle < 0) {
            Tag_muzzle = character_instance_find_tag(view_model, "muzzle_1");
            Tag_eject = character_instance_find_tag(view_model, "shell_eject_1");
            Tag_pivot = character_instance_find_tag(view_model, "pivot_1");
        }
        if (muzzle_flash_bitmap == -1) muzzle_flash_bitmap = bm_load(FLASH_BITMAP);
        gun_fp_restart_animation(0);
    }
    void set_state(int32_t next);
    bool fire();
    void finish_reload();
    void melee_strike();
    // Rounds in the gun itself; the reserve is counted apart from it.
    int32_t clip = 0;
};

namespace {
family_pool<glock_gun, 64> Pool;

void glock_load_world_model()
{
    World_model = k3d_load_for_level(&World_model, "wep_pistol.zqm");
    // If the load gave no mesh, the tag transforms keep their earlier values.
    family_world_tags(World_model, &Muzzle_pos, &Muzzle_orient, &Grip_pos, &Grip_orient);
    if (Flame_bitmap < 0) Flame_bitmap = bm_load("Flame01_02.tga");
}
}  // namespace

// Does nothing for a gun without an owner or one already in that state, so asking for the same
// state twice does not restart its animation or timers. The new state is stored last, after the
// switch, which may replace it.
void glock_gun::set_state(int32_t next)
{
    entity* e = owner_entity();
    if (next == state || e == nullptr) return;
    gun_fp_restart_animation(0);
    switch (next) {
    case GUN_IDLE:
        // The whip is recognised by this flag being absent, so it must be cleared here or the next
        // secondary press would fire a bullet.
        gun_flags &= ~GF_PRIMARY_FIRE;
        break;
    case GUN_RELOADING:
        // In a match without reloads the clip is refilled on the spot, and next is changed so that
        // the gun ends up idle instead of waiting for an animation that was never started.
        if (family_multiplayer() && !multi_settings.reloads) {
            finish_reload();
            next = GUN_IDLE;
            break;
        }
        // A shown gun plays the view animation and a carried one the body action. gun_process
        // waits on the same one of the two, so both places must choose alike.
        if (shown()) fpgun_play_anim(this, "reload", nullptr);
        else entity_start_action(e, EA_RELOAD, 1.0f, 0, true);
        ai_reload_take_cover(e, 2000);
        break;
    case GUN_FIRING:
        // A primary press starts nothing here; fire() plays its own animation when the bullet
        // leaves. The rest is the whip, which strikes after 400 ms and ends after 1000 ms.
        if (gun_flags & GF_PRIMARY_FIRE) break;
        timestamp_set(melee_hit_timer, 400);
        timestamp_set(melee_end_timer, 1000);
        if (view_model != nullptr) character_instance_clear_actions(view_model);
        fpgun_play_anim(this, "bitchslap", nullptr);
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
            // Steps the draw at once, so the model already has a pose from it if it is rendered
            // before the next gun_process.
            character_instance_process_anims(view_model, 0.034f);
        } else if (!shown()) {
            entity_start_action(e, EA_UNHOLSTER, 1.0f, 0, true);
        }
        break;
    case GUN_OFFHAND_WAIT:
        if (shown()) fpgun_play_anim(this, "offhand_wait", nullptr);
        break;
    default:
        break;
    }
    state = next;
}

bool glock_gun::gun_fire_pressed(int32_t trigger)
{
    entity* e = owner_entity();
    const bool secondary = trigger != 0;
    if (secondary && e != nullptr && entity_is_reloading(e)) entity_cancel_reload(e);
    if (state != GUN_IDLE) return false;
    // The timer is invalid from the shot until the release, so holding the trigger cannot fire
    // again, and it must also have run out since that release.
    if (!secondary && !(timestamp_valid(refire_timer) && timestamp_elapsed(refire_timer))) return false;
    // Just for a player with neither clip nor reserve. With an empty clip but rounds in reserve
    // the press goes through, fire() refuses, and the reload starts once the gun is idle again.
    if (gun_get_total_ammo() <= 0 && !secondary && e != nullptr && e->owner != nullptr) {
        family_dry_fire(e);
        return false;
    }
    // Must be set before set_state, which reads it to tell a shot from a whip.
    if (!secondary) gun_flags |= GF_PRIMARY_FIRE;
    set_state(GUN_FIRING);
    return true;
}

// Releasing the primary ends a shot and makes the gun idle. A whip cannot be cut short: its
// release merely reports whether one is running, and its end timer closes it.
bool glock_gun::gun_fire_released(int32_t trigger)
{
    if (state != GUN_FIRING) return false;
    const bool whip = !(gun_flags & GF_PRIMARY_FIRE);
    if (trigger != 0) return whip;
    if (whip) return false;
    set_state(GUN_IDLE);
    entity* e = owner_entity();
    const bool slow = e != nullptr && family_multiplayer() && entity_powerup_active(e, 3);
    // Arming the timer is what permits another press and lets the cone begin to close. The wait is
    // 20 ms, or 9 ms in a match while the owner's slow motion is active.
    timestamp_set(refire_timer, slow ? 9 : 20);
    return true;
}

// Fires one bullet if it can. Each refusal comes before the clip is touched, so a shot that cannot
// be placed costs no round.
bool glock_gun::fire()
{
    entity* e = owner_entity();
    if (e == nullptr || clip < 1) return false;
    vector3 start;
    matrix3 aim;
    vector3 gun_pos{};
    matrix3 gun_orient{};
    // A player's shown gun shoots from the eye along the view, and the gun's own transform is
    // needed just to throw the casing. A carried gun shoots from its muzzle in the hand.
    if (shown()) {
        if (view_model == nullptr || !entity_is_player(e)) return false;
        start = e->eye_position;
        aim = e->eye_orientation;
        float sway[2] = {0.0f, 0.0f};
        if (e->owner != nullptr) {
            sway[0] = e->owner->fp_sway[0];
            sway[1] = e->owner->fp_sway[1];
        }
        family_fp_transform(view_model, Tag_pivot, &e->eye_position, &e->eye_orientation, &Fp_offset, sway[0],
                            sway[1], &gun_pos, &gun_orient);
    } else if (!family_hand_muzzle(e, &Muzzle_pos, &start, &aim)) {
        return false;
    }
    const int32_t old = clip;
    --clip;
    if (e->owner != nullptr) {
        player_hud_ammo_roll(e->owner, old, clip, 166.66f);
        if (e->owner->camera != nullptr) camera_shake(e->owner->camera, 0.00005f, 0.01f);
    }
    // The flag and the frame number work together: gun_process drops the flash once the rendered
    // frame is no longer the one stored here.
    gun_flags |= GF_MUZZLE_FLASH;
    last_shot_frame = Render_frame_number;
    vector3 dir;
    // Uses the spread left by earlier shots and then, for a player, widens it, so the first shot
    // of a rested gun goes exactly where it is aimed.
    family_shot_direction(e, &aim, &spread_cos, &Cone, &dir);
    if (obj_is_player(&e->head) && e->owner != nullptr) ffb_play(e->owner, 4);
    matrix3 shot;
    matrix_from_forward(&shot, &dir);
    gun_fire_bullet(this, &start, &shot, e, family_multiplayer() ? &Bullet_mp : &Bullet_sp, true);
    ai_alert_nearby(&e->head, &start, Game_table.alert_weapon_fire, 1);
    if (shown()) {
        // Ends the animation in progress and postpones the idle variation before the shot's own
        // animation starts.
        gun_fp_restart_animation(0);
        fpgun_play_anim(this, "fire", nullptr);
        foley_play(Fire_sound);
        // The casing leaves at speed 4 within about 7 degrees of the eject tag's forward axis, as
        // the cosine of that angle is 0.992.
        family_throw_casing(e, view_model, Tag_eject, &gun_pos, &gun_orient, 4.0f, 0.992f, &Casing);
    } else {
        foley_play_on_object(Fire_sound, &start, true);
    }
    if (e->head.character != nullptr) entity_play_fire_action(e, 0);
    return true;
}

void glock_gun::finish_reload()
{
    entity* e = owner_entity();
    // Kept so the HUD can roll from the old count: 4 in the clip and 6 in reserve roll from 4 to
    // 10 and leave the reserve empty.
    const int32_t old = clip;
    clip = family_finish_reload(e, AMMO, clip, Clip_size, gun_get_max_reserve());
    if (e != nullptr && e->owner != nullptr) player_hud_ammo_roll(e->owner, old, clip, 333.33f);
}

void glock_gun::melee_strike()
{
    entity* e = owner_entity();
    if (e == nullptr) return;
    // The blow starts at the owner's eye and follows the view, not the gun model, so it lands
    // where the owner is looking.
    gun_melee_strike(this, &e->eye_position, &e->eye_orientation, e, family_multiplayer() ? &Melee_mp : &Melee_sp,
                     2.0f);
}

void glock_gun::gun_process()
{
    fpgun_process_base(this);
    entity* e = owner_entity();
    if (e == nullptr) return;
    // The timer is valid while the trigger is up, so the cone does not close during a held shot.
    // At 0.2 a second, one shot's eighth of the range is won back in 0.625 seconds and a full cone
    // in 5.
    if (timestamp_valid(refire_timer)) family_recover_cone(&spread_cos, &Cone, 0.2f, Frametime);
    // Runs before the state switch, so a shot fired further down keeps its flash for this frame.
    if (last_shot_frame != Render_frame_number) gun_flags &= ~GF_MUZZLE_FLASH;
    const bool fp = shown() && view_model != nullptr;
    switch (state) {
    case GUN_IDLE:
        if (family_idle_frame(this, 0, clip, gun_get_reserve(), &idle_timer, &current_animation))
            set_state(GUN_RELOADING);
        break;
    case GUN_RELOADING:
        // A shown gun whose model is missing stays in this state, because an absent model would
        // otherwise look like a finished animation and fill the clip at once.
        if (shown() ? (view_model != nullptr && !family_anim_running(view_model, "reload"))
                    : !entity_action_playing(e, EA_RELOAD)) {
            finish_reload();
            set_state(GUN_IDLE);
        }
        break;
    case GUN_FIRING:
        if (gun_flags & GF_PRIMARY_FIRE) {
            if (timestamp_valid(refire_timer) && timestamp_elapsed(refire_timer)) {
                // Disarmed before the attempt, so a press gets one try even when fire() refuses
                // for want of rounds.
                timestamp_invalidate(refire_timer);
                fire();
            }
        } else if (timestamp_valid(melee_end_timer)) {
            // The strike is tested before the end, so one long frame that passes both the 400 and
            // the 1000 ms mark still lands the blow before the gun goes idle.
            if (timestamp_valid(melee_hit_timer) && timestamp_elapsed(melee_hit_timer)) {
                timestamp_invalidate(melee_hit_timer);
                melee_strike();
            }
            if (timestamp_elapsed(melee_end_timer)) {
                timestamp_invalidate(melee_end_timer);
                set_state(GUN_IDLE);
            }
        }
        // Comes after the shot above, because the release makes the gun idle and arms the re-fire
        // timer; releasing earlier would cancel the shot.
        if (gun_flags & GF_AUTO_RELEASE) {
            gun_fire_released(0);
            gun_flags &= ~GF_AUTO_RELEASE;
        }
        break;
    case GUN_HOLSTERING:
        if (fp && !family_anim_running(view_model, "holster")) set_state(GUN_PUT_AWAY);
        break;
    case GUN_DRAWING:
        if (shown() ? (view_model != nullptr && !family_anim_running(view_model, "draw"))
                    : !entity_action_playing(e, EA_UNHOLSTER))
            set_state(GUN_IDLE);
        break;
    case GUN_OFFHAND_WAIT:
        if (shown() ? (view_model != nullptr && !family_anim_running(view_model, "offhand_wait"))
                    : !entity_action_playing(e, EA_OFFHAND_THROW))
            set_state(GUN_IDLE);
        break;
    default:
        break;
    }
    // The player's arm loops run only for guns with arm animations (class flag 11), which the
    // pistol is not: without its own "idle" under the one-shots the gun vanished from the view
    // whenever no one-shot ran.
    if (fp) family_fp_animate(this, e, true);
}

void glock_gun::gun_render_first_person(const vector3* eye, const matrix3* view, float heading_sway,
                                        float pitch_sway)
{
    if (view_model == nullptr || state == GUN_PUT_AWAY) return;
    if (state == GUN_DRAWING && character_instance_anim_time(view_model, "draw", nullptr) >= 1000.0f) return;
    entity* e = owner_entity();
    vector3 pos;
    matrix3 orient;
    // The tuning angles are added to the sway, so both turn the gun about its pivot tag.
    family_fp_transform(view_model, Tag_pivot, eye, view, &Fp_offset, Fp_angles[1] + heading_sway,
                        Fp_angles[0] + pitch_sway, &pos, &orient);
    const float view_fov = View_fov > 0.0f ? View_fov : 90.0f;
    // The gun is drawn with its own field of view, so its size on screen does not follow the
    // scene's. The last call restores the scene's value, or 90 if none is set, for whatever is
    // drawn next.
    gr_setup_3d(view, eye, static_cast<float>(Fp_fov), false, 0, false, false);
    mesh_queue_begin();
    if (Tag_muzzle >= 0) {
        vector3 muzzle;
        matrix3 muzzle_orient;
        // Taken from the transform the gun is drawn with, sway included, so the flash stays on the
        // barrel.
        character_instance_get_tag_world(view_model, Tag_muzzle, &orient, &pos, &muzzle_orient, &muzzle);
        if ((gun_flags & GF_MUZZLE_FLASH) && !gameplay_is_paused() && fpgun_is_shown()) {
            gr_set_bitmaps(muzzle_flash_bitmap, -1);
            gr_set_color(128, 128, 128, 128);
            flash_spawn_sprite(&muzzle, FLASH_SIZE, FLASH_MODE, true, true);
        }
    }
    flash_render();
    // Gun and arms share one transform, which keeps the hand on the grip; a missing arm model is
    // skipped by the routine called.
    for (character_instance* ci : {view_model, arm_model}) family_fp_queue_model(e, ci, eye, 0.0f, &pos, &orient);
    mesh_queue_draw();
    gr_setup_3d(view, eye, view_fov, false, 0, false, false);
}

// Draws the whole carried pistol, not just its flash; the glare is added when the flash flag is
// set.
void glock_gun::gun_render_muzzle_flash()
{
    if (state == GUN_PUT_AWAY) return;
    // Loads the model for guns allocated without it. If the load fails, nothing is drawn and the
    // next call tries again.
    if (World_model == nullptr) glock_load_world_model();
    if (World_model == nullptr) return;
    family_render_carried(owner_entity(), World_model, &hand_position, &hand_orientation,
                          (gun_flags & GF_MUZZLE_FLASH) != 0, Glare, &Muzzle_pos, &Muzzle_orient);
}

// Marks every pool record as free, so it must not run while guns are still held. The casing is
// reset to its defaults before its own values are written, so nothing from an earlier load
// remains.
void glock_load()
{
    Pool.clear();
    Fire_sound = foley_find("Handgun Fire");
    Casing = debris_info{};
    Casing.elasticity = 0.45f;
    Casing.friction = 0.18f;
    Casing.mesh = k3d_load("fp_pistol_shell.zqm", 1, nullptr, 0, 0);
    Casing.impact_sound = static_cast<float>(foley_find("Casing Drop"));
    // Clears bit 4 and sets bits 0, 1 and 3, leaving the other default bits as they are.
    Casing.flags = static_cast<uint8_t>((Casing.flags & ~0x10u) | 0xBu);
    Glare = glare_type_find("Glock Muzzle Flash");
    for (int i = 0; i < 7; ++i) Alt_textures[i] = bm_load(ALT_TEXTURES[i]);
}

void glock_level_start()
{
    World_model = nullptr;  // the level arena that held it is gone
    // Cone and clip size are set again at each level, so changes made to them during the last one
    // do not carry over.
    Cone.max_cos = 1.0f;
    Cone.min_cos = std::cos(1.0f * DEG);
    Cone.step = (Cone.min_cos - Cone.max_cos) / 8.0f;
    // Clamped because it indexes the spread table: a difficulty above 2 uses entry 2.
    const int32_t skill = std::clamp(gameplay_get_difficulty(), 0, 2);
    // The scale multiplies the angle before the cosine is taken, so a scale of 1.5 would give 6
    // degrees, about 0.9945. Passing true gives a match that is still starting the fixed 4
    // degrees.
    Cone.ai_cos = family_multiplayer(true) ? std::cos(4.0f * DEG) : std::cos(Ai_spread_scale[skill] * 4.0f * DEG);
    Clip_size = 16;
}

// Returns null when all 64 records are taken. The state is written directly because set_state
// ignores a gun without an owner.
gun* glock_alloc(bool load_model)
{
    glock_gun* g = Pool.take();
    if (g == nullptr) return nullptr;
    g->clip = Clip_size;
    g->display_flags = 0;
    g->view_model = nullptr;
    // Makes the timer valid and already run out; left invalid, it would block the first primary
    // press for good.
    timestamp_set(g->refire_timer, 0);
    // Starts the gun at its tightest spread.
    g->spread_cos = Cone.max_cos;
    if (load_model && World_model == nullptr) glock_load_world_model();
    // The HUD bitmaps are shared and loaded once; one that is still negative is tried again with
    // the next gun.
    for (int i = 0; i < 4; ++i)
        if (Bitmaps[i] < 0) Bitmaps[i] = bm_load(Bitmap_names[i]);
    g->instance_flags = 13;
    // gun_draw accepts a gun in this state alone, so a new pistol has to be drawn before it can be
    // used.
    g->state = GUN_PUT_AWAY;
    return g;
}

void glock_free(gun* g) { Pool.give_back(g); }

bool glock_list_fp_files(fp_file_list* list)
{
    fp_file_list_add(list, FP_MODEL, FP_FILE_CHARACTER);
    fp_file_list_add(list, ARMS, FP_FILE_CHARACTER);
    fp_file_list_add(list, FP_PACKAGE, FP_FILE_PEG);
    fp_file_list_add(list, FLASH_BITMAP, FP_FILE_BITMAP);
    std::string arms = ARMS;
    // Derives the arms' texture package from the model name: fp_arm_2.zqc loses its extension and
    // becomes fp_arm_2_kcm.peg.
    fp_file_list_add(list, (arms.substr(0, arms.rfind('.')) + "_kcm.peg").c_str(), FP_FILE_PEG);
    return true;
}

int32_t glock_pool_used() { return Pool.used(); }

namespace {
// Compares addresses with the pool's records instead of casting, so a gun of another family gives
// null and the accessors below return their defaults.
const glock_gun* as_glock(const gun* g)
{
    for (const glock_gun& r : Pool.pool.records)
        if (&r == g) return &r;
    return nullptr;
}
}  // namespace

float glock_spread_cos(const gun* g)
{
    // The fallback of 1.0 is the cosine of a cone with no spread.
    const glock_gun* r = as_glock(g);
    return r != nullptr ? r->spread_cos : 1.0f;
}
uint32_t glock_gun_flags(const gun* g)
{
    const glock_gun* r = as_glock(g);
    return r != nullptr ? r->gun_flags : 0;
}
// The smallest cosine belongs to the widest cone, hence min_cos.
float glock_widest_cos() { return Cone.min_cos; }
