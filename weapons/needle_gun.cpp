// The needle gun: one exact shot a press, a scope that closes in from 20 to 5 degrees while the
// secondary is held, and a read-out that finds the living head drawn nearest the centre and
// turns a pointer towards it. Its first-person model carries a looping glow that belongs to
// the gun that made it.
#include "weapons/needle_gun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "audio_input/game_sound.h"
#include "core/localize.h"
#include "effects/glare.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/entity_eye.h"
#include "entities/motion.h"
#include "entities/perception.h"
#include "gameplay/foley.h"
#include "gameplay/game_table.h"
#include "gameplay/ingame_frame.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "models/character.h"
#include "player_weapons/camera.h"
#include "player_weapons/hitscan.h"
#include "player_weapons/player.h"
#include "player_weapons/player_rumble.h"
#include "weapons/hand_held.h"
#include "weapons/sniper_rifle.h"

namespace {

// Angles in this file are in radians. A primary press arms the trigger and firing_frame sends the
// one shot; a secondary press opens the scope, which before_states closes in. While zoomed,
// gun_render_targeting picks the target first, then draw_pointer and the range lines use the
// offset it stored.
constexpr float PI = 3.14159265f;
// Set by a primary press and cleared on entering idle. The shot and the release both require it,
// so neither happens for a firing state reached another way.
constexpr uint32_t GF_TRIGGER_ARMED = 0x20;
const char* const EFFECTS[1] = {"needlenanoglow.zqe"};

// The second fire row is the scope's sound, played on zooming in, not a second gun. There is no
// twin, hence -1.
auto_family Needle{
    .name = "needle gun",
    .weapon_type = WT_NEEDLE_GUN,
    .twin_type = -1,
    .ammo_type = AT_MEDIUM_ROUNDS,
    .class_mask = 49646,
    .min_burst_ms = 0,
    .offhand_delay_ms = 400,
    .take_cover_ms = 3000,
    .growth = 0.0f,
    .recovery = 0.0f,
    .bot_degrees = 0.0f,
    .sp_damage = 50.0f,
    .mp_damage = 30.0f,
    .world_mesh = "wep_needlerifle.zqm",
    .fp_model = "fp_needlerifle.zqc",
    .fp_package = "fp_needlerifle_kcm.peg",
    .fp_skeleton = "Needle_Rifle",
    .second_model = "fp_arm_2.zqc",
    .second_skeleton = "Offhand Grenade Throw",
    .eject_tag = "shell_eject_1",
    .fire_rows = {"Needle Fire", "Sniper Scope"},
    .release_row = nullptr,
    .casing_mesh = "fp_asslt_shell.zqm",
    .bitmap_names = {"reticle_needle.tga", "reticle_needle_e.tga", "ws_needle.tga", "mws_needle.tga"},
    .effect_names = EFFECTS,
    .effect_count = 1,
};

// One glow for the whole pool; auto_glow_held_by decides which gun may advance it.
auto_glow Glow;
int32_t Tag_glow = -1;
// mask, balance, pointer, vert, hor
const char* const Scope_names[5] = {"needle_mask.tga", "needle_balance.tga", "needle_pointer.tga", "needle_vert.tga",
                                    "needle_hor.tga"};
int32_t Scope_bitmaps[5] = {-1, -1, -1, -1, -1};

// A bitmap drawn at qh / 224 of its size with its top left at (x, y), clip-relative pixels.
void draw_scaled(int32_t bm, int32_t x, int32_t y, int32_t qh, bool flip_x, bool flip_y)
{
    if (bm < 0) return;
    int32_t w = 0, h = 0;
    bm_get_size(bm, &w, &h);
    // Multiplying before dividing matters in whole numbers: 64 * 112 / 224 is 32, whereas 112 /
    // 224 taken first would be 0.
    gr_bitmap_ex(bm, x, y, w * qh / 224, h * qh / 224, 0, 0, w, h, flip_x, flip_y, GR_MODE_2D_BITMAP, false);
}

// Rounds exactly as draw_scaled does, so a bitmap placed by its lower edge lands where it should.
int32_t scaled_height(int32_t bm, int32_t qh)
{
    int32_t w = 0, h = 0;
    bm_get_size(bm, &w, &h);
    return h * qh / 224;
}

// One needle gun's scope state. zoom_fov and the sound change in the update, while target, the
// angles and target_offset_sq change in drawing and carry over from one draw to the next, which is
// what makes the pointers glide.
struct needle_gun_rec : rifle_gun {
    object_handle target = OBJ_HANDLE_NONE;
    float zoom_fov = 20.0f;
    float scope_pitch = 0.0f;
    float scope_heading = 0.0f;
    float range_angle = PI / 2.0f;
    float pointer_angle = 0.0f;
    float target_offset_sq = 0.0f;
    int32_t scope_sound = -1;

    // Puts back the same values as the initialisers above, so a record taken again from the pool
    // keeps nothing of its last use.
    void family_init()
    {
        rifle_init();
        target = OBJ_HANDLE_NONE;
        zoom_fov = 20.0f;
        scope_pitch = scope_heading = pointer_angle = target_offset_sq = 0.0f;
        range_angle = PI / 2.0f;
        scope_sound = -1;
    }
    // Turning slows as the scope closes in: 0.333 at 20 degrees, about 0.208 at 12.5 and 0.083 at
    // 5.
    float look_factor() const { return 0.333f - (1.0f - (zoom_fov - 5.0f) / 15.0f) * 0.25f; }

    bool gun_is_firing(int32_t mode) const override { return mode == 1 ? scope.press : state == GUN_FIRING; }
    bool draw_waits_for_action() const override { return true; }
    void gun_adjust_view_fov(float* fov) override { scope_adjust_fov(&scope, zoom_fov, fov); }
    void gun_scale_look_rates(float* a, float* b) override { scope_scale_look_rates(&scope, look_factor(), a, b); }
    void gun_render_targeting() override;
    void gun_fp_release_models() override
    {
        fpgun::gun_fp_release_models();
        auto_glow_release(&Glow, this);
    }
    // The tag is found before the test for a shown gun, so it is cached either way. The glow and
    // the colour cycle are only for a shown model.
    void models_created() override
    {
        rifle_gun::models_created();
        if (view_model == nullptr) return;
        if (Tag_glow < 0) Tag_glow = character_instance_find_tag(view_model, "needleglow");
        if (!fpgun_is_shown()) return;
        auto_glow_setup(&Glow, this, effects[0]);
        view_model->color_cycling = 1;
        character_instance_apply_color_cycle(view_model);
    }
    void render_after_model(const vector3* pos, const matrix3* orient) override
    {
        if (state != GUN_RELOADING) auto_glow_render(&Glow, view_model, Tag_glow, pos, orient);
    }
    // The handle goes to -1 even if the sound had already ended, because -1 is what the update and
    // needle_gun_inspect read as no sound.
    void forget_scope_sound()
    {
        if (snd_is_playing(scope_sound)) snd_stop(scope_sound);
        scope_sound = -1;
    }

    // Mode 1 works the scope, anything else the trigger, and both need an idle gun. The trigger
    // press only arms; firing_frame sends the shot.
    bool gun_fire_pressed(int32_t mode) override
    {
        if (state != GUN_IDLE) return false;
        entity* e = holder();
        if (mode == 1) {
            if (!scope_press(&scope, this, e)) return false;
            if (scope.zoomed) {
                // Every new zoom starts wide again, since zoom_fov keeps its last value after the
                // scope closes.
                zoom_fov = 20.0f;
                scope_sound = foley_play(Needle.fire_sounds[1]);
            }
            return true;
        }
        // The timer is invalid from the shot until the release sets it again, so a press in
        // between is refused.
        if (!timestamp_valid(refire_timer) || !timestamp_elapsed(refire_timer)) return false;
        if (gun_get_total_ammo() <= 0) {
            family_dry_fire(e);
            return false;
        }
        set_state(GUN_FIRING);
        gun_flags |= GF_TRIGGER_ARMED;
        return true;
    }
    // Letting go of the trigger returns to idle and starts the wait before the next shot. The
    // scope's release is passed on and reported as false.
    bool gun_fire_released(int32_t mode) override
    {
        if (mode == 1) {
            scope_release_press(&scope);
            return false;
        }
        forget_scope_sound();
        if (state != GUN_FIRING || !(gun_flags & GF_TRIGGER_ARMED)) return false;
        set_state(GUN_IDLE);
        entity* e = holder();
        const bool slow = e != nullptr && family_multiplayer() && entity_powerup_active(e, 3);
        // The powerup gives the shorter wait, 9 against 20. Setting the timer also makes it valid
        // again after the shot, without which the gun would not fire again.
        timestamp_set(refire_timer, slow ? 9 : 20);
        return true;
    }
    void entering(int32_t next, int32_t*) override
    {
        if (next == GUN_IDLE) gun_flags &= ~GF_TRIGGER_ARMED;
    }
    void before_states(entity*) override
    {
        // 15 degrees a second takes the view from 20 to 5 in one second of game time, and the
        // clamp holds it there.
        if (scope.press) zoom_fov = std::clamp(zoom_fov - Frametime * 15.0f, 5.0f, 20.0f);
        // The sound lasts only as long as the scope is moving: it ends when the button is let go
        // or the view reaches 5 degrees.
        if ((!scope.press || zoom_fov <= 5.0f) && scope_sound != -1) forget_scope_sound();
        if (fpgun_is_shown() && auto_glow_held_by(&Glow, this)) auto_glow_frame(&Glow);
    }
    void firing_frame(entity*) override
    {
        if ((gun_flags & GF_TRIGGER_ARMED) && timestamp_valid(refire_timer) && timestamp_elapsed(refire_timer)) {
            // Invalidated before the shot, so a held trigger fires once; the next update fails the
            // validity test even if fire returned false.
            timestamp_invalidate(refire_timer);
            fire();
        }
        // Comes after the shot, so an automatic release does not disarm the trigger before the
        // round has left.
        if (gun_flags & GF_AUTO_RELEASE) {
            gun_fire_released(0);
            gun_flags &= ~GF_AUTO_RELEASE;
        }
    }
    void after_states(entity* e) override
    {
        // fire sets this timer to zero, so the casing follows in a later step of the update. It is
        // then invalidated whether or not a casing was thrown, which limits it to one a shot.
        if (!timestamp_valid(casing_timer) || !timestamp_elapsed(casing_timer)) return;
        if (fpgun_is_shown() && shown()) throw_casing(e, 4.0f);
        timestamp_invalidate(casing_timer);
    }
    bool fire();
    void draw_pointer(int32_t cx, int32_t cy, int32_t qw, int32_t qh);
};

// Sends one bullet and spends its round here, unlike the automatic guns, whose firing_frame takes
// the clip. All refusals come before the clip is touched.
bool needle_gun_rec::fire()
{
    entity* e = holder();
    if (e == nullptr || clip < 1) return false;
    if (shown() && !entity_is_player(e)) return false;
    vector3 start;
    matrix3 aim;
    if (!shot_origin(e, &start, &aim)) return false;
    player_camera* cam = e->owner != nullptr ? e->owner->camera : nullptr;
    // A zoomed shot kicks the camera and an unzoomed one shakes it further down; the two tests
    // keep them from adding up.
    if (shown() && scope.zoomed && cam != nullptr) camera_kick(cam, 0.5f, 0.7f);
    const int32_t old = clip;
    --clip;
    if (e->owner != nullptr) {
        player_hud_ammo_roll(e->owner, old, clip, 166.66f);
        if (!scope.zoomed && cam != nullptr) camera_shake(cam, 0.00005f, 0.01f);
    }
    gun_flags |= GF_MUZZLE_FLASH;
    last_shot_frame = Render_frame_number;
    vector3 dir;
    if (scope.zoomed) {
        // Through the scope the bullet follows the aim exactly. Otherwise rifle_direction works
        // out the direction.
        dir = aim.forward;
        if (e->owner != nullptr) ffb_play(e->owner, 13);
    } else {
        rifle_direction(e, &aim, 1.0f, &Needle, 13, &dir);
    }
    matrix3 shot;
    matrix_from_forward(&shot, &dir);
    gun_fire_bullet(this, &start, &shot, e, family_multiplayer() ? &Needle.mp_shot : &Needle.sp_shot, true);
    ai_alert_nearby(&e->head, &start, Game_table.alert_weapon_fire, 1);
    if (shown()) {
        gun_fp_restart_animation(0);
        fpgun_play_anim(this, "fire", nullptr);
        timestamp_set(casing_timer, 0);
        foley_play(Needle.fire_sounds[0]);
    } else {
        foley_play_on_object(Needle.fire_sounds[0], &start, true);
    }
    if (e->head.character != nullptr && entity_in_motion_state(e, 1)) entity_play_fire_action(e, 0);
    // The last round closes the scope only where reloads are allowed; with reloads off the zoom
    // stays.
    if (clip == 0 && rifle_reloads_allowed()) gun_leave_zoom();
    return true;
}

// Turns the pointer one step towards the target and draws it. Without a target it keeps its last
// angle.
void needle_gun_rec::draw_pointer(int32_t cx, int32_t cy, int32_t qw, int32_t qh)
{
    const entity* t = entity_from_handle(target);
    if (t == nullptr) {
        target = OBJ_HANDLE_NONE;
        // A lost or missing target counts as one at the far corner, the largest offset, so the
        // range lines in gun_render_targeting open fully.
        target_offset_sq = static_cast<float>(qw * qw + qh * qh);
    } else if (target_offset_sq > 35.0f) {
        // Within about 6 pixels of the centre (35 is a squared distance) the pointer holds still,
        // as the direction to so near a point would swing wildly.
        vector3 head;
        float sx = 0.0f, sy = 0.0f;
        needle_head_position(t, &head);
        gr_project_point(&head, &sx, &sy);
        // Projected points are in screen pixels and the centre is relative to the clip area, so
        // the clip origin is added before they are compared.
        const float dx = sx - static_cast<float>(gr_screen.clip_x + cx);
        const float dy = sy - static_cast<float>(gr_screen.clip_y + cy);
        pointer_angle = needle_pointer_step(pointer_angle, std::atan2(dy, dx));
    }
    if (Scope_bitmaps[2] >= 0)
        gr_bitmap_rotated(Scope_bitmaps[2], cx, cy, static_cast<float>(qh) / 224.0f, pointer_angle, GR_MODE_2D_BITMAP,
                          false);
}

void needle_gun_rec::gun_render_targeting()
{
    fpgun_draw_target_info(this);
    if (!scope.zoomed || !(instance_flags & SCOPE_INSTANCE_ZOOMED)) return;
    entity* e = holder();
    const int32_t cx = gr_clip_width() / 2, cy = gr_clip_height() / 2;
    const int32_t qh = cy;
    scope_draw_blur(e);
    // The offset is written only when a target is found; draw_pointer fills it in otherwise. It
    // therefore has to run before the range lines read the value.
    target = needle_gun_find_target(e, &target_offset_sq);
    int32_t mw = 0, mh = 0;
    bm_get_size(Scope_bitmaps[0], &mw, &mh);
    // The width follows the mask's proportions; a mask without a height gives 0 and avoids a
    // division by zero.
    const int32_t qw = mh > 0 ? qh * mw / mh : 0;
    scope_draw_mask(Scope_bitmaps[0], {143, 99, 43, 144}, false);
    gr_set_color(255, 255, 255, 255);
    draw_pointer(cx, cy, qw, qh);
    // The balance mark swings with the zoom: a quarter of PI at 20 degrees, 0 at 12.5 and minus a
    // quarter of PI at 5.
    const float a = PI / 4.0f - (20.0f - zoom_fov) / 15.0f * PI / 2.0f;
    const float big_r = static_cast<float>(qh) * 204.0f / 224.0f;
    if (Scope_bitmaps[1] >= 0)
        gr_bitmap_rotated(Scope_bitmaps[1], static_cast<int32_t>(cx - big_r * std::cos(a)),
                          static_cast<int32_t>(cy - big_r * std::sin(a)), static_cast<float>(qh) / 224.0f, a,
                          GR_MODE_2D_BITMAP, false);
    const float full = static_cast<float>(qw * qw + qh * qh);
    // Scales the squared offset to an angle: 0 for a target dead centre, PI / 8 at a quarter of
    // the full value, PI / 2 at the corner or when there is nothing to divide by.
    const float t = full > 0.0f ? target_offset_sq / full * PI / 2.0f : PI / 2.0f;
    // A step of 0.1 with a tolerance of 0.05 settles without trembling: from a gap of 0.06 it
    // lands 0.04 past, which is close enough to stop.
    if (std::fabs(t - range_angle) > 0.05f) range_angle += t > range_angle ? 0.1f : -0.1f;
    const float r = static_cast<float>(qh) * 40.0f / 224.0f;
    const float ox = static_cast<float>(gr_screen.clip_x + cx), oy = static_cast<float>(gr_screen.clip_y + cy);
    const float c = std::cos(range_angle), s = std::sin(range_angle);
    gr_set_color(199, 199, 199, 113);
    // The two lines mirror each other about the horizontal. They meet on the right when the target
    // is centred and stand straight up and down at PI / 2.
    gr_line(ox + r * c, oy + r * s, ox + 2.0f * r * c, oy + 2.0f * r * s, GR_MODE_2D_FLAT, false);
    gr_line(ox + r * c, oy - r * s, ox + 2.0f * r * c, oy - 2.0f * r * s, GR_MODE_2D_FLAT, false);
    if (!family_multiplayer()) {
        gr_set_color(0, 0, 0, 74);
        gr_rect(385, 140, 148, 112, GR_MODE_2D_FLAT, true);
        gr_set_color(196, 196, 196, 104);
        const float x0 = 385.0f, y0 = 140.0f, x1 = 533.0f, y1 = 252.0f;
        gr_line(x0, y0, x1, y0, GR_MODE_2D_FLAT, true);
        gr_line(x1, y0, x1, y1, GR_MODE_2D_FLAT, true);
        gr_line(x1, y1, x0, y1, GR_MODE_2D_FLAT, true);
        gr_line(x0, y1, x0, y0, GR_MODE_2D_FLAT, true);
        gr_set_color(255, 255, 255, 255);
        char value[32];
        if (target != OBJ_HANDLE_NONE) {
            gr_string(395, 150, lang_text_or(420, "Dist:"), -1, GR_MODE_2D_BITMAP, true);
            // The figure is the squared offset from the centre in pixels, not a distance in the
            // world; the heading below is the pointer's angle in radians.
            std::snprintf(value, sizeof value, "%.3f", static_cast<double>(target_offset_sq));
            gr_string(415, 170, value, -1, GR_MODE_2D_BITMAP, true);
            gr_string(395, 190, lang_text_or(421, "Heading:"), -1, GR_MODE_2D_BITMAP, true);
            std::snprintf(value, sizeof value, "%.3f", static_cast<double>(pointer_angle));
            gr_string(415, 210, value, -1, GR_MODE_2D_BITMAP, true);
        } else {
            gr_string(395, 150, lang_text_or(422, "No targets"), -1, GR_MODE_2D_BITMAP, true);
        }
    }
    // The marks below follow the holder's eye, so they need a holder; everything above can be
    // drawn without one.
    if (e == nullptr) return;
    float pitch, bank, heading;
    matrix_get_angles(&e->eye_orientation, &pitch, &bank, &heading);
    // The change since the last draw becomes a value from -1 to 1: a pitch change of 0.005 gives
    // 0.5, and 0.01 or more gives the full swing.
    const float pitch_rate = std::clamp((pitch - scope_pitch) * 100.0f, -1.0f, 1.0f);
    // Wrapping the difference keeps the mark from jumping across when the heading passes from PI
    // to -PI.
    const float heading_rate = std::clamp(scope_wrap_pi(scope_heading - heading) * 30.0f, -1.0f, 1.0f);
    scope_pitch = pitch;
    scope_heading = heading;
    gr_set_color(255, 255, 255, 255);
    const int32_t vy = static_cast<int32_t>(qh * 219 / 224 - pitch_rate * qh * 60.0f / 224.0f);
    draw_scaled(Scope_bitmaps[3], cx + qh * 91 / 224, vy, qh, false, false);
    draw_scaled(Scope_bitmaps[3], cx - qh * 123 / 224, vy, qh, true, false);
    const int32_t hx = static_cast<int32_t>(cx + heading_rate * qh * 120.0f / 224.0f - qh * 5 / 224);
    draw_scaled(Scope_bitmaps[4], hx, qh * 115 / 224, qh, false, false);
    // The flipped bar is placed by its lower edge. With qh at 224 the centre is at 224, so the
    // upper bar starts 109 above it and this one ends 109 below it.
    draw_scaled(Scope_bitmaps[4], hx, qh * 333 / 224 - scaled_height(Scope_bitmaps[4], qh), qh, false, true);
}

family_pool<needle_gun_rec, 12> Pool;

// Finds the record by address, so a gun of another kind, null or a record not in use gives null
// and no cast is needed.
needle_gun_rec* as_needle(const gun* g)
{
    for (needle_gun_rec& r : Pool.pool.records)
        if (&r == g && (r.gun_flags & GF_IN_USE)) return &r;
    return nullptr;
}

}  // namespace

// Gives the world position of the head bone, or the entity's own position when its class is
// missing or names no such bone.
void needle_head_position(const entity* e, vector3* out)
{
    const int32_t bone = e->cls != nullptr ? e->cls->head_bone : -1;
    if (bone < 0) {
        *out = e->head.position;
        return;
    }
    matrix3 orient;
    // The tag lookup only reads the body.
    auto* body = const_cast<game_object*>(&e->head);
    obj_get_tag_world(body, bone, &e->head.orientation, &e->head.position, &orient, out);
}

float needle_pointer_step(float angle, float towards)
{
    float c = std::fmod(towards, 2.0f * PI);
    if (c < 0.0f) c += 2.0f * PI;
    const float diff = scope_wrap_pi(c - angle);
    if (std::fabs(diff) > 0.05f) angle += diff > 0.0f ? 0.1f : -0.1f;
    if (angle < 0.0f) angle += 2.0f * PI;
    if (angle >= 2.0f * PI) angle -= 2.0f * PI;
    return angle;
}

// Goes through the entities and keeps the living one in view whose head is drawn nearest the
// centre. Outside a match only those with both low team bits clear count. offset_sq is left
// untouched when none qualifies.
object_handle needle_gun_find_target(const entity* holder, float* offset_sq)
{
    const bool match = family_multiplayer();
    const float cx = static_cast<float>(gr_screen.clip_x) + static_cast<float>(gr_clip_width()) / 2.0f;
    const float cy = static_cast<float>(gr_screen.clip_y) + static_cast<float>(gr_clip_height()) / 2.0f;
    const float left = static_cast<float>(gr_screen.clip_x), top = static_cast<float>(gr_screen.clip_y);
    const float right = left + static_cast<float>(gr_clip_width()), bottom = top + static_cast<float>(gr_clip_height());
    object_handle best = OBJ_HANDLE_NONE;
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        if (e == holder || !(e->head.flags & OF_IN_VIEW) || e->head.life <= 0.0f) continue;
        if (!match && (e->head.team & 3) != 0) continue;
        vector3 head;
        needle_head_position(e, &head);
        float sx, sy;
        // The left and top edges are inside the clip area and the right and bottom ones outside.
        if (!gr_project_point(&head, &sx, &sy) || sx < left || sx >= right || sy < top || sy >= bottom) continue;
        const float d2 = (sx - cx) * (sx - cx) + (sy - cy) * (sy - cy);
        // The first find is taken without reading offset_sq, so the caller need not set it. On a
        // tie the earlier entity stays.
        if (best == OBJ_HANDLE_NONE || d2 < *offset_sq) {
            best = e->head.handle;
            *offset_sq = d2;
        }
    }
    return best;
}

void needle_gun_load()
{
    Pool.clear();
    rifle_family_load(&Needle, "Sniper Muzzle Flash", 0.45f, 0.18f);
}

void needle_gun_level_start() { auto_family_level_start(&Needle, 32, {0.0f, 0.0f, 0.0f, 0.0f, 1.5f, 0.0f}); }

gun* needle_gun_alloc(bool load_model)
{
    gun* g = auto_alloc(Pool, &Needle, load_model);
    if (g == nullptr) return nullptr;
    scope_load_bitmaps(Scope_names, Scope_bitmaps, 5);
    // A press needs a valid, elapsed timer, so without this a new gun would refuse its first shot.
    timestamp_set(g->refire_timer, 0);
    return g;
}

// The scope, its sound and the glow are let go before the record returns to the pool, since they
// would otherwise outlast the gun.
void needle_gun_free(gun* g)
{
    if (needle_gun_rec* n = as_needle(g)) {
        n->gun_leave_zoom();
        n->forget_scope_sound();
        auto_glow_release(&Glow, n);
    }
    Pool.give_back(g);
}

bool needle_gun_list_fp_files(fp_file_list* list)
{
    return rifle_list_fp_files(&Needle, "muzzleflash01.tga", list);
}

bool needle_gun_is_zoomed(gun* fp_part)
{
    const needle_gun_rec* n = as_needle(fp_part);
    return n != nullptr && n->scope.zoomed;
}

// Gives -1 unless the gun is zoomed, because a target kept from an earlier zoom is no longer being
// updated.
int32_t needle_gun_scope_target(gun* fp_part)
{
    const needle_gun_rec* n = as_needle(fp_part);
    return n != nullptr && n->scope.zoomed ? n->target : -1;
}

needle_gun_view needle_gun_inspect(const gun* g)
{
    const needle_gun_rec* n = as_needle(g);
    if (n == nullptr) return {};
    // The scope's flags live apart from the gun's and are merged only in this copy.
    return {n->gun_flags | scope_flags(&n->scope), n->zoom_fov, n->pointer_angle, n->range_angle,
            n->target_offset_sq, n->target, n->scope_sound != -1};
}

const auto_glow* needle_gun_glow() { return &Glow; }
