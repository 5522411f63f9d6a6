// The cockpit families' shared steps.
#include "player_weapons/cockpit.h"

#include <algorithm>
#include <cmath>

#include "effects/effect_pool.h"
#include "effects/particles.h"
#include "entities/entity.h"
#include "gameplay/level.h"
#include "graphics/bitmap.h"
#include "graphics/gr_3d.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "objects/collide.h"
#include "player_weapons/fpgun.h"
#include "world/collide.h"
#include "world/level_file.h"

// Keeps a cockpit model placed in front of the eye, with looping effects pinned to its tags.
// cockpit_begin decides whether there is anything to draw, gets the pose from cockpit_place and
// opens the 3D view; cockpit_draw_model then draws from that pose, so it must come second. The
// effect set runs beside this: starting it creates particle emitters, a frame step advances them,
// rendering moves an effect to its tag, and freeing gives the emitters back. Starting frees first,
// so the objects need valid emitter counts, such as 0, before the first start.
void cockpit_effects_start(cockpit_effect_set* set, fpgun* g, const char* const* tag_names)
{
    cockpit_effects_free(set);
    for (int32_t i = 0; i < set->count; ++i) {
        effect_object& fx = set->objects[i];
        // With 2 effects on the gun and a set of 4, slots 2 and 3 get a null effect, which is what
        // makes the frame and render steps pass over them.
        fx.effect = i < g->effect_count ? g->effects[i] : nullptr;
        fx.emitter_count = 0;
        set->tags[i] = g->view_model != nullptr ? character_instance_find_tag(g->view_model, tag_names[i]) : -1;
        if (fx.effect == nullptr || fx.effect->data == nullptr) continue;
        fx.emitter_count = std::clamp(fx.effect->data->emitter_count, 0, EFFECT_MAX_VALUES);
        for (int32_t k = 0; k < fx.emitter_count; ++k) fx.emitters[k] = particle_emitter_create(fx.effect->data, k, false);
        fx.head.handle = OBJ_HANDLE_NONE;
        fx.fade = 1.0f;
        fx.ambient_emitter = -1;
        effect_play(&fx, 3);
    }
}

// Resetting the counts makes a second call harmless: its inner loop finds no emitters. The tags
// are left as they were.
void cockpit_effects_free(cockpit_effect_set* set)
{
    for (int32_t i = 0; i < set->count; ++i) {
        effect_object& fx = set->objects[i];
        for (int32_t k = 0; k < fx.emitter_count; ++k) {
            particle_emitter_free(fx.emitters[k]);
            fx.emitters[k] = nullptr;
        }
        fx.emitter_count = 0;
        fx.effect = nullptr;
    }
}

void cockpit_effects_frame(cockpit_effect_set* set)
{
    for (int32_t i = 0; i < set->count; ++i)
        if (set->objects[i].effect != nullptr) effect_frame(&set->objects[i]);
}

void cockpit_effect_render(cockpit_effect_set* set, int32_t i, character_instance* model, const vector3* position,
                           const matrix3* orientation)
{
    if (i < 0 || i >= set->count || set->objects[i].effect == nullptr || model == nullptr) return;
    effect_object& fx = set->objects[i];
    // The effect's own position is rewritten before each draw, so it follows the model as the
    // cockpit sways.
    character_instance_get_tag_world(model, set->tags[i], orientation, position, &fx.head.orientation,
                                     &fx.head.position);
    effect_render(&fx);
}

void cockpit_place(character_instance* model, int32_t pivot_tag, const vector3* eye, const matrix3* view,
                   const vector3* offset, float pitch, float heading, float pitch_offset, float heading_offset,
                   vector3* position, matrix3* orientation)
{
    vector3 turned_offset;
    vector_mul_matrix(offset, &turned_offset, view);
    vector_add(eye, position, &turned_offset);
    matrix3 turn;
    // Bank stays 0. A pitch of 0.10 with a sway offset of 0.02 turns the model by 0.08.
    matrix_from_angles(&turn, pitch - pitch_offset, 0.0f, heading - heading_offset);
    // The turn sits inside the eye's frame.
    matrix_multiply(view, orientation, &turn);
    if (model == nullptr || pivot_tag < 0) return;
    matrix3 ignored;
    vector3 pivot_still, pivot_turned;
    // Both lookups use the same position and differ just in orientation, so their difference is
    // the drift the turn causes at the pivot. A tag at x 2.0 unturned and 2.3 turned moves the
    // model by -0.3.
    character_instance_get_tag_world(model, pivot_tag, view, position, &ignored, &pivot_still);
    character_instance_get_tag_world(model, pivot_tag, orientation, position, &ignored, &pivot_turned);
    position->x += pivot_still.x - pivot_turned.x;
    position->y += pivot_still.y - pivot_turned.y;
    position->z += pivot_still.z - pivot_turned.z;
}

bool cockpit_health_fraction(float life, float max_life, float* f)
{
    // Written as a negated comparison so that a maximum that is not a number fails too.
    if (!(max_life > 0.0f)) return false;
    const float share = life / max_life;
    if (std::isnan(share)) return false;
    *f = std::clamp(share, 0.01f, 1.0f);
    return true;
}

void cockpit_health_digits(float f, int32_t digits[3])
{
    // Digits are truncated, not rounded: 0.25 gives 0, 2, 5 and 1.0 gives 1, 0, 0.
    const int32_t hundredths = static_cast<int32_t>(100.0f * f);
    digits[0] = static_cast<int32_t>(f);
    digits[1] = static_cast<int32_t>(10.0f * f) % 10;
    digits[2] = hundredths == 0 ? 1 : hundredths % 10;
}

bool cockpit_level_aim(const vector3* eye, const vector3* direction, vector3* hit)
{
    if (Level_state.static_solid == nullptr) return false;
    collide_query q{};
    matrix_identity(&q.frame_orientation);
    q.start = *eye;
    // The reach is 1000 units for a direction of unit length; a longer or shorter vector scales
    // it. On a miss the caller's hit point is left unwritten.
    q.movement = {direction->x * 1000.0f, direction->y * 1000.0f, direction->z * 1000.0f};
    q.radius = 0.1f;
    q.flags = collide_line_query_flags(0) | COLLIDE_IN_FRAME;
    collide_result r{};
    r.fraction = 1.0f;
    collide_sphere_level(Level_state.static_solid, &q, &r, true);
    if (r.hit_count <= 0) return false;
    *hit = r.hit_point;
    return true;
}

void cockpit_gun::gun_set_fp_offset(const vector3* offset) { family()->offset = *offset; }
void cockpit_gun::gun_get_fp_offset(vector3* offset) { *offset = family()->offset; }
void cockpit_gun::gun_set_fp_angles(float a, float b, float c)
{
    float* angles = family()->angles;
    angles[0] = a;
    angles[1] = b;
    angles[2] = c;
}
void cockpit_gun::gun_get_fp_angles(float* a, float* b, float* c)
{
    const float* angles = family()->angles;
    *a = angles[0];
    *b = angles[1];
    *c = angles[2];
}

// The effects hang on the family's record, not on the gun, so this stops them for any gun that
// returns the same record.
void cockpit_gun::gun_fp_release_models()
{
    fpgun_release_models(this);
    cockpit_effects_free(family()->effects);
}

void cockpit_gun::cockpit_release()
{
    gun_fp_release_models();
    if (muzzle_flash_bitmap >= 0) bm_detach_user(muzzle_flash_bitmap);
    // The -1 keeps a repeated release from detaching the bitmap twice.
    muzzle_flash_bitmap = -1;
}

bool cockpit_gun::cockpit_begin(bool put_away, bool drawing, int32_t pivot_tag, const vector3* eye, const matrix3* view,
                                float heading_offset, float pitch_offset, float fov, cockpit_pose* pose)
{
    if (view_model == nullptr || put_away) return false;
    // A remaining time of 1000 or more stands for an animation that has not begun; at 0.4 the
    // model is drawn.
    if (drawing && character_instance_anim_time(view_model, "draw", nullptr) >= 1000.0f) return false;
    if (view_model->base == nullptr || view_model->base->lod_count <= 0) return false;
    pose->owner = entity_from_handle(owner);
    if (pose->owner == nullptr) return false;
    const cockpit_family* f = family();
    // The angle offsets change places here: this method takes heading before pitch, cockpit_place
    // takes pitch before heading.
    cockpit_place(view_model, pivot_tag, eye, view, &f->offset, f->angles[0], f->angles[1], pitch_offset,
                  heading_offset, &pose->position, &pose->orientation);
    // Saved before gr_setup_3d applies the new field of view. The earlier exits open no view, so a
    // false result leaves nothing to restore.
    pose->default_fov = gr_view.fov;
    gr_setup_3d(view, eye, fov, true, 0, false, false);
    return true;
}

void cockpit_gun::cockpit_draw_model(const cockpit_pose* pose)
{
    mesh_render_params params;
    mesh_render_params_init(&params);
    fpgun_prepare_render(pose->owner, &pose->position, 0.25f, 1, 1, &params);
    mesh_queue_begin();
    character_instance_queue_render(view_model, &pose->position, &pose->orientation, &params);
    mesh_queue_draw();
    fpgun_render_model(pose->owner, &params);
}

entity* cockpit_launcher(entity* owner)
{
    entity* host = entity_from_handle(owner->head.host);
    return host != nullptr ? host : owner;
}

void cockpit_play_anim(fpgun* g, const char* name, float advance)
{
    if (g->view_model == nullptr) return;
    character_instance_clear_actions(g->view_model);
    fpgun_play_anim(g, name, nullptr);
    if (advance > 0.0f) character_instance_process_anims(g->view_model, advance);
}

// Counting a missing model as ended keeps a caller that waits for the animation from waiting
// forever.
bool cockpit_anim_ended(const fpgun* g, const char* name)
{
    return g->view_model == nullptr || character_instance_anim_time(g->view_model, name, nullptr) <= 0.0f;
}

vector3 cockpit_model_tag(character_instance* model, int32_t tag, const vector3* position, const matrix3* orientation)
{
    vector3 at = *position;
    matrix3 o;
    if (model != nullptr && tag >= 0) character_instance_get_tag_world(model, tag, orientation, position, &o, &at);
    return at;
}

void cockpit_draw_bitmap(int32_t bitmap, const vector3* at, float size)
{
    gr_set_bitmaps(bitmap, -1);
    gr_3d_bitmap(at, nullptr, size, GR_MODE_TEX_VERTEX_ALPHA);
}
