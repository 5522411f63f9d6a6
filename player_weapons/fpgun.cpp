// The first-person gun class, the families' shared model routines, the targeting read-out and
// the hide_fpgun and shell_debug switches.
#include "player_weapons/fpgun.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "core/console.h"
#include "core/memory.h"
#include "effects/effect.h"
#include "effects/effect_pool.h"
#include "entities/entity.h"
#include "gameplay/cutscene.h"
#include "gameplay/foley.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/animation.h"
#include "models/skeleton.h"
#include "graphics/bitmap.h"
#include "world/light.h"
#include "world/level_file.h"
#include "multiplayer/multi.h"
#include "player_weapons/autoaim.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"
#include "weapons/stinger.h"

// Supplies the default behaviour of a gun seen in first person, loads and frees its view and arm
// models, plays their animations and draws the read-out over targets. gun_construct puts a gun in
// its empty state, fpgun_load_models or its preloaded form fills it, and gun_fp_release_models
// empties it again. That last step is virtual, so a family can add its own clean-up. The free
// functions at the end accept a plain gun, ask it for its first-person part and do nothing without
// one. The read-out walks the entity ring, projects a box round each chosen entity and draws it
// through a replaceable painter.
bool Fpguns_enabled = true;
bool Fpgun_show_shell_points = false;
// One value shared by all guns: each load that names an arms file overwrites it, so it describes
// the arms loaded last and not those of a particular gun.
int32_t Fpgun_grip_tag = -1;
int32_t Fpgun_muzzle_effect = -1;

CONSOLE_BOOL(Cmd_hide_fpgun, "hide_fpgun", Fpguns_enabled);
CONSOLE_BOOL(Cmd_shell_debug, "shell_debug", Fpgun_show_shell_points);

namespace {

void screen_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    gr_set_color(r, g, b, a);
    gr_line(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1),
            GR_MODE_2D_FLAT, false);
}
void screen_text(int32_t x, int32_t y, const char* text, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    gr_set_color(r, g, b, a);
    gr_string(x, y, text, -1, GR_MODE_2D_BITMAP, false);
}

// Takes the pointer by reference and nulls it, so a second release does nothing. With unload_base
// false the base character and its packages stay loaded for other instances to use.
void free_instance(character_instance*& ci, bool unload_base, int32_t owner)
{
    if (ci == nullptr) return;
    // Read before the instance is freed, because the base can no longer be reached through it
    // afterwards.
    base_character* base = ci->base;
    character_instance_free(ci);
    ci = nullptr;
    if (!unload_base || base == nullptr) return;
    // The packages go before the base, since the base holds the list being walked.
    for (int32_t i = 0; i < base->package_count; ++i) peg_unload(base->packages[i], owner);
    character_unload(base);
}

// The flag is set on the base and not on the instance, so it affects whatever else uses that base.
// The result may be null, which the callers in this file check for.
character_instance* make_instance(const char* file, const char* skeleton)
{
    character_instance* ci = character_instance_create(file, skeleton, -1, nullptr);
    if (ci != nullptr && ci->base != nullptr) ci->base->flags |= 8;
    return ci;
}

}  // namespace

// The read-out draws through these pointers, so replacing them captures its output without a
// change to the drawing code.
fpgun_readout_painter Fpgun_readout_painter = {screen_line, screen_text};

fpgun* fpgun::gun_get_fp_part() { return this; }
// Falls back to 90 degrees while the view has no positive field of view.
float fpgun::gun_get_fov() const { return gr_view.fov > 0.0f ? gr_view.fov : 90.0f; }
void fpgun::gun_set_fov(float) {}
void fpgun::gun_process() { fpgun_process_base(this); }

character_instance* fpgun::gun_get_fp_model() { return view_model; }
character_instance* fpgun::gun_get_fp_arm_model() { return arm_model; }
int32_t fpgun::gun_get_reticle_bitmap() { return -1; }
int32_t fpgun::gun_get_enemy_reticle_bitmap() { return -1; }
int32_t fpgun::gun_get_select_bitmap() { return -1; }
int32_t fpgun::gun_get_alt_select_bitmap() { return -1; }
int32_t fpgun::gun_get_loop_sound() { return -1; }
// Bit 1 of display_flags also gates the target read-out: fpgun_draw_target_info returns at once
// while it is clear.
void fpgun::gun_set_fp_visible(bool on) { display_flags = on ? display_flags | 1u : display_flags & ~1u; }
void fpgun::gun_set_fp_idle_enabled(bool on) { display_flags = on ? display_flags | 2u : display_flags & ~2u; }
void fpgun::gun_fp_restart_animation(int32_t) {}
void fpgun::gun_set_fp_offset(const vector3*) {}
void fpgun::gun_set_fp_offset_second(const vector3*) {}
void fpgun::gun_get_fp_offset(vector3*) {}
void fpgun::gun_get_fp_offset_second(vector3*) {}
void fpgun::gun_set_fp_angles(float, float, float) {}
void fpgun::gun_get_fp_angles(float*, float*, float*) {}
void fpgun::gun_set_fp_angles_second(float, float, float) {}
void fpgun::gun_get_fp_angles_second(float*, float*, float*) {}
void fpgun::gun_render_first_person(const vector3*, const matrix3*, float, float) {}
int32_t fpgun::gun_get_fp_spare_value(int32_t) { return 0; }
void fpgun::gun_fp_release_models() { fpgun_release_models(this); }
void fpgun::gun_fp_load_muzzle_flash(int32_t) {}
// Calls the virtual release, so a family that overrides gun_fp_release_models gets its own version
// here too.
void fpgun::gun_fp_unload() { gun_fp_release_models(); }
void fpgun::gun_fp_create_models_preloaded(mem_group*) {}
bool fpgun::gun_fp_before_clutter_draw(game_object*, mesh_render_params*) { return true; }
bool fpgun::gun_fp_spare_hook(game_object*, mesh_render_params*) { return true; }
bool fpgun::gun_fp_before_corpse_draw(game_object*, mesh_render_params*) { return true; }
void fpgun::gun_player_view_frame(player*) {}
void fpgun::gun_adjust_view_fov(float*) {}
void fpgun::gun_adjust_view_camera(float*) {}
void fpgun::gun_on_owner_eye_update(entity*) {}
void fpgun::gun_render_targeting() { fpgun_draw_target_info(this); }
void fpgun::gun_scale_look_rates(float*, float*) {}
void fpgun::gun_render_ammo_hud() {}
void fpgun::gun_leave_zoom() {}
void fpgun::gun_fp_create_models(mem_group*) {}

// Overwrites the model pointers without freeing them, so it must not run on a gun that still holds
// models. The weapon type and the owner are left alone.
void gun_construct(fpgun* g)
{
    timestamp_invalidate(g->refire_timer);
    timestamp_invalidate(g->idle_timer);
    g->view_model = nullptr;
    g->arm_model = nullptr;
    g->current_animation = nullptr;
    std::fill(std::begin(g->effects), std::end(g->effects), nullptr);
    g->effect_count = 0;
    g->muzzle_flash_bitmap = -1;
}

// Replaces the model pointers without releasing the old ones, so release a loaded gun first. The
// package argument is ignored, and without an arms file the existing arm_model is left as it is.
void fpgun_load_models(fpgun* g, mem_group* memory, const char*, const char* model_file, const char* model_skeleton,
                       const char* arms_file, const char* arms_skeleton, const char* const* effect_names,
                       int32_t effect_count)
{
    mem_group* previous = mem_group_current();
    // Allocations below go to the caller's group, and the last step puts the previous group back.
    // An early return added in between would leave the wrong group current.
    if (memory != nullptr) mem_group_set_current(memory);
    g->view_model = make_instance(model_file, model_skeleton);
    if (arms_file != nullptr) {
        g->arm_model = make_instance(arms_file, arms_skeleton);
        Fpgun_grip_tag = g->arm_model != nullptr ? character_instance_find_tag(g->arm_model, "grip_01") : -1;
    }
    // Vehicle effects are looked up without an owner, while hand-held ones use the shared preload
    // owner.
    const uint32_t owner = weapon_is_vehicle_type(g->weapon_type) ? 0xFFFFFFFFu : FP_PRELOAD_OWNER;
    // The clamp keeps the loop inside the effects array: a count of 14 loads 11, and effect_count
    // then says 11.
    const int32_t n = std::clamp(effect_count, 0, FPGUN_MAX_EFFECTS);
    for (int32_t i = 0; i < n; ++i) g->effects[i] = effect_names != nullptr ? vfx_find(effect_names[i], owner) : nullptr;
    g->effect_count = n;
    // Set even when a model could not be made, so the flag does not prove that view_model is
    // non-null.
    g->instance_flags |= GUN_INSTANCE_FP_LOADED;
    if (g->view_model != nullptr) character_instance_apply_color_cycle(g->view_model);
    if (g->arm_model != nullptr) character_instance_apply_color_cycle(g->arm_model);
    if (memory != nullptr) mem_group_set_current(previous);
}

// Vehicle files are loaded before the models that need them. The result is true even if a model
// could not be created.
bool fpgun_load_models_preloaded(fpgun* g, mem_group* memory, const char* package, const char* model_file,
                                 const char* model_skeleton, const char* arms_file, const char* arms_skeleton,
                                 const char* const* effect_names, int32_t effect_count)
{
    if (weapon_is_vehicle_type(g->weapon_type)) fpgun_preload_vehicle(g->weapon_type);
    fpgun_load_models(g, memory, package, model_file, model_skeleton, arms_file, arms_skeleton, effect_names,
                      effect_count);
    return true;
}

// Hand-held guns lose just their two instances and keep the base characters and effect references.
// Vehicle guns also unload the bases with their packages and forget the effects.
void fpgun_release_models(fpgun* g)
{
    const bool vehicle = weapon_is_vehicle_type(g->weapon_type);
    const int32_t owner = g->owner;
    free_instance(g->view_model, vehicle, owner);
    free_instance(g->arm_model, vehicle, owner);
    if (!vehicle) return;
    // The effect files and the bitmap belong to the level's memory; only the references go.
    g->muzzle_flash_bitmap = -1;
    for (vfx_entry*& v : g->effects) v = nullptr;
    g->effect_count = 0;
}

// Use this to release a gun from outside: it runs the family's override, whereas
// fpgun_release_models is the shared step alone.
void fpgun_release(fpgun* g) { g->gun_fp_release_models(); }

namespace {
// Returns 0 when nothing was played, -1 when the animation plays without a sound, and otherwise
// what foley_play returns. The checks come first, so a missing model or animation starts neither
// motion nor sound.
int32_t play_on(character_instance* ci, const char* name, const char* group, bool with_sound)
{
    if (ci == nullptr || ci->base == nullptr || !character_instance_has_anim(ci, name)) return 0;
    character_instance_play(ci, name, 1.0f, false, group);
    if (!with_sound) return -1;
    // The sound belongs to the animation record in the base's skeleton; a negative sound_set means
    // it has none.
    const animation* a = ci->base->skel != nullptr ? skeleton_find_anim(ci->base->skel, name, nullptr) : nullptr;
    return a != nullptr && a->sound_set >= 0 ? foley_play(a->sound_set) : -1;
}
}  // namespace

int32_t fpgun_play_anim(fpgun* g, const char* name, const char* group)
{
    // Records the pointer and not a copy, so the name must outlive its use here. It is recorded
    // even if the model lacks that animation.
    if (g->view_model != nullptr) g->current_animation = name;
    return play_on(g->view_model, name, group, true);
}
// Leaves current_animation alone, since that field follows the view model.
int32_t fpgun_play_anim_second(fpgun* g, const char* name, const char* group)
{
    return play_on(g->arm_model, name, group, true);
}

// Adds its flags before the owner check, so they are set even for a gun without an owner. Call it
// after mesh_render_params_init, which would otherwise undo its work.
void fpgun_prepare_render(entity* owner, const vector3*, float, int32_t, int32_t, mesh_render_params* params)
{
    params->flags |= 0x80 | 0x800;
    if (owner == nullptr) return;
    params->rig_color[0] = owner->body_colour[0];
    params->rig_color[1] = owner->body_colour[1];
    params->rig_color[2] = owner->body_colour[2];
    params->rig_orientation = owner->head.orientation;
}

// Draws nothing itself: it clears the light list when the owner is in a room and flag 0x80 is
// absent. Parameters that went through fpgun_prepare_render carry 0x80, so for them the lights
// stay.
void fpgun_render_model(entity* owner, mesh_render_params* params)
{
    if (owner != nullptr && owner->head.room != nullptr && !(params->flags & 0x80)) light_list_clear();
}

// One local player in a multiplayer game still sees the gun; two or more sharing the screen do
// not.
bool fpgun_is_shown()
{
    if (Use_multi_guns) return false;
    return !(Multiplayer_active && Local_player_count > 1);
}

bool fpgun_use_alt_view() { return false; }

void fpgun_process_base(fpgun*) {}

void muzzle_effect_init() { Fpgun_muzzle_effect = effect_tbl_find("muz_gen"); }

bool fpgun_level_has_far_lock_limit(const char* level_file)
{
    return level_file != nullptr && strcasecmp(level_file, "l01s5.zql") == 0;
}

// Fades with the cube of the remaining range, which ends at 30 units. At 15 units d2 is 225, k is
// 0.75 and the alpha is 107. At exactly 30 units the result is 0 and not -1.
int32_t fpgun_health_readout_alpha(float d2)
{
    if (d2 > 900.0f) return -1;
    const float k = 1.0f - d2 / 900.0f;
    return static_cast<int32_t>(k * k * k * 255.0f);
}

int32_t fpgun_health_bar_filled(float life, float max_life, int32_t columns)
{
    // A class without life has no bar to fill.
    if (!(max_life > 0.0f) || columns <= 0) return -1;
    // The clamp keeps overfull or negative life within the bar. Life 30 of 120 over 40 columns
    // fills 10; the fraction is cut off, so life 1 of 120 fills none.
    const float f = std::clamp(life / max_life, 0.0f, 1.0f);
    return static_cast<int32_t>(f * static_cast<float>(columns));
}

// Draws for guns whose visible bit is set and whose owner is an entity controlled by a player, and
// not during a cutscene. Two cases earn a read-out: an entity with the 0x1000000 flag, under any
// gun, or a team 0 entity under the OICW.
void fpgun_draw_target_info(fpgun* g)
{
    if (!(g->display_flags & 1u) || cutscene_is_playing()) return;
    entity* owner = entity_from_handle(g->owner);
    player* p = owner != nullptr ? owner->owner : nullptr;
    if (owner == nullptr || p == nullptr) return;
    if (g->weapon_type == WT_STINGER) stinger_visit_targets(g);
    const matrix3 view = gr_view.orient;
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) {
        if (!(e->head.flags & OF_IN_VIEW)) continue;
        const float d2 = vector_distance_squared(&e->head.position, &owner->head.position);
        const bool flagged = (e->entity_flags2 & 0x1000000u) != 0;
        const bool oicw = g->weapon_type == WT_OICW && e->head.team == 0;
        if (!flagged && !oicw) continue;
        float alpha;
        bool bar = true, brackets = false;
        // An entity that meets both conditions is treated as flagged, so it gets the longer range
        // and a bar but no brackets.
        if (flagged) {
            const int32_t a = fpgun_health_readout_alpha(d2);
            if (a < 0) continue;
            alpha = static_cast<float>(a);
        } else {
            // The OICW read-out reaches 20 units, against 30 for flagged entities, and is off
            // while level_flag is set.
            if (Level_state.level_flag || d2 > 400.0f) continue;
            const float k = 1.0f - d2 / 400.0f;
            alpha = k * k * k * 255.0f;
            brackets = true;
            // Brackets appear on each qualifying entity, but the health bar just on the one
            // autoaim is locked to.
            bar = p->autoaim_lock && p->autoaim_target == e->head.handle;
        }
        float sx, sy, cx, cy;
        if (!gr_project_point(&e->head.position, &sx, &sy)) continue;
        const float r = entity_is_humanoid(e) ? e->head.radius : e->head.radius * 0.5f;
        // A point up and to the right of the centre in view axes, so the box faces the viewer
        // however the entity is turned.
        vector3 corner = e->head.position;
        corner.x += r * (view.right.x + view.up.x);
        corner.y += r * (view.right.y + view.up.y);
        corner.z += r * (view.right.z + view.up.z);
        // When that corner cannot be projected, the opposite one is projected and mirrored about
        // the centre: with sx 100 and the other corner at 80, cx becomes 120.
        if (!gr_project_point(&corner, &cx, &cy)) {
            vector3 other = e->head.position;
            other.x -= r * (view.right.x + view.up.x);
            other.y -= r * (view.right.y + view.up.y);
            other.z -= r * (view.right.z + view.up.z);
            if (!gr_project_point(&other, &cx, &cy)) continue;
            cx = 2.0f * sx - cx;
            cy = 2.0f * sy - cy;
        }
        // Extends the centre-to-corner quarter into a full box. With the centre at (100, 100) and
        // the corner at (120, 80), x runs from 80 to 120 and y from 80 to 120.
        const int32_t x0 = static_cast<int32_t>(std::fmin(sx, cx) - std::fabs(cx - sx));
        const int32_t x1 = static_cast<int32_t>(std::fmax(sx, cx) + 0.0f);
        const int32_t y0 = static_cast<int32_t>(std::fmin(sy, cy));
        const int32_t y1 = static_cast<int32_t>(std::fmax(sy, cy) + std::fabs(cy - sy));
        const uint8_t a8 = static_cast<uint8_t>(std::clamp(alpha, 0.0f, 255.0f));
        if (brackets) {
            // Brackets are red on the locked target, which also has the bar, and blue-green on the
            // others.
            const uint8_t br = bar ? 196 : 0, bg = bar ? 48 : 211, bb = bar ? 48 : 199;
            // Bracket strokes are a fifth of the box side, so 8 pixels on a box 40 wide.
            const int32_t w = static_cast<int32_t>((x1 - x0) * 0.2f), h = static_cast<int32_t>((y1 - y0) * 0.2f);
            const auto& line = Fpgun_readout_painter.line;
            line(x0, y0, x0 + w, y0, br, bg, bb, a8);
            line(x0, y0, x0, y0 + h, br, bg, bb, a8);
            line(x1, y0, x1 - w, y0, br, bg, bb, a8);
            line(x1, y0, x1, y0 + h, br, bg, bb, a8);
            line(x0, y1, x0 + w, y1, br, bg, bb, a8);
            line(x1, y1, x1 - w, y1, br, bg, bb, a8);
        }
        if (!bar) continue;
        const int32_t columns = x1 - x0;
        const int32_t filled = fpgun_health_bar_filled(e->head.life, entity_max_life(e), columns);
        // Skips entities without a maximum life and boxes with no width, which also keeps a zero
        // out of the division by columns below.
        if (filled < 0) continue;
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t x = x0 + c;
            if (c < filled) {
                // Green and blue rise from left to right while red stays at 196, so the bar starts
                // deep red and pales. Over 40 columns the shade goes from 48 at the first to 192
                // at the last.
                const uint8_t shade = static_cast<uint8_t>(c * 148 / columns + 48);
                Fpgun_readout_painter.line(x, y0 - 11, x, y0 - 9, 196, shade, shade, a8);
            } else {
                Fpgun_readout_painter.line(x, y0 - 11, x, y0 - 9, 0, 0, 0, a8);
            }
        }
        // The frame lies one pixel outside the bar, which occupies y0 - 11 to y0 - 9, so it does
        // not cover the filled columns.
        const auto& line = Fpgun_readout_painter.line;
        line(x0 - 1, y0 - 12, x1, y0 - 12, 96, 96, 96, a8);
        line(x0 - 1, y0 - 8, x1, y0 - 8, 96, 96, 96, a8);
        line(x0 - 1, y0 - 12, x0 - 1, y0 - 8, 96, 96, 96, a8);
        line(x1, y0 - 12, x1, y0 - 8, 96, 96, 96, a8);
    }
}

// What the rest of the game asks of any gun's first-person part.
void gun_fp_create_models_preloaded(gun* g, mem_group* memory)
{
    if (fpgun* fp = g != nullptr ? g->gun_get_fp_part() : nullptr) fp->gun_fp_create_models_preloaded(memory);
}
void gun_fp_release_models(gun* g)
{
    if (fpgun* fp = g != nullptr ? g->gun_get_fp_part() : nullptr) fp->gun_fp_release_models();
}
void gun_fp_unload(gun* g)
{
    if (fpgun* fp = g != nullptr ? g->gun_get_fp_part() : nullptr) fp->gun_fp_unload();
}

#include "player_weapons/weapon.h"
gun* gun_get_fp_part(gun* g) { return g != nullptr ? g->gun_get_fp_part() : nullptr; }
// The hook's bool result is dropped here, so a caller that needs the answer must call the method
// on the part itself.
void gun_fp_before_clutter_draw(gun* part, game_object* clutter, mesh_render_params* params)
{
    if (fpgun* fp = part != nullptr ? part->gun_get_fp_part() : nullptr) fp->gun_fp_before_clutter_draw(clutter, params);
}
void gun_process(gun* g)
{
    if (g != nullptr) g->gun_process();
}
