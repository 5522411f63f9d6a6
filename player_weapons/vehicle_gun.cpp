// The hull, read-out and AI-owner pieces the vehicle guns share.
#include "player_weapons/vehicle_gun.h"

#include <algorithm>

#include "audio_input/game_sound.h"
#include "entities/entity.h"
#include "entities/entity_eye.h"
#include "gameplay/foley.h"
#include "models/static_mesh.h"
#include "objects/clutter.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"

namespace {
// One model shared by all the vehicle guns. The tag lookup does not load it, so
// vehicle_pistol_model_load must have run before a tag can be found.
k3d_mesh* Pistol_model = nullptr;
}

entity* vehicle_gun_owner(const gun* g) { return g != nullptr ? entity_from_handle(g->owner) : nullptr; }

player* vehicle_gun_player(const gun* g)
{
    const entity* e = vehicle_gun_owner(g);
    return e != nullptr ? e->owner : nullptr;
}

int32_t vehicle_gun_rounds(const gun* g, int32_t ammo_type)
{
    // The type is used directly as an index, so the caller must pass a valid ammunition type.
    const entity* e = vehicle_gun_owner(g);
    return e != nullptr ? e->ammo[ammo_type] : 0;
}

void vehicle_gun_add_rounds(const gun* g, int32_t ammo_type, int32_t count, int32_t max)
{
    // The count may be negative to spend rounds: 5 with -10 ends at 0, and 95 with 10 under a max
    // of 100 ends at 100. The max must not be below 0, as std::clamp needs ordered bounds.
    if (entity* e = vehicle_gun_owner(g)) e->ammo[ammo_type] = std::clamp(e->ammo[ammo_type] + count, 0, max);
}

void vehicle_gun_aim_view(entity* owner)
{
    const player* p = owner != nullptr ? owner->owner : nullptr;
    // Without the turret flag the turret angles do not describe the view, so the view is left
    // alone.
    if (p == nullptr || !(p->flags & PF_PLAYER_ON_TURRET)) return;
    owner->view_angles.x = p->turret_pitch;
    owner->view_angles.y = -p->turret_yaw;
}

object_handle vehicle_hull_attach(int32_t clutter_type, float hull_life)
{
    clutter_object* hull = clutter_type >= 0 ? clutter_find_by_type(clutter_type) : nullptr;
    if (hull == nullptr) return OBJ_HANDLE_NONE;
    // Exactly -1.0 means keep the life the clutter has; any other value, 0 included, overwrites
    // it.
    if (hull_life != -1.0f) hull->head.life = hull_life;
    return hull->head.handle;
}

bool vehicle_hull_gone(object_handle hull)
{
    // A gun that never had a hull must not count as destroyed, so the empty handle is answered
    // before the lookup, which would find nothing.
    if (hull == OBJ_HANDLE_NONE) return false;
    const game_object* obj = obj_from_handle(hull);
    return obj == nullptr || (obj->flags & OF_DELETED);
}

float vehicle_hull_fraction(float life)
{
    // The clamp comes before the cast because converting a float outside the integer range is
    // undefined. The fraction of a life is dropped and at least 1 is kept, so a life of 4000.7
    // counts as 4000 and gives about 0.533.
    const float whole = static_cast<float>(std::max(1, static_cast<int32_t>(std::clamp(life, -1e9f, 1e9f))));
    return whole * 0.00013333333f;
}

int32_t vehicle_hull_percent(float fraction)
{
    // A fraction of 0.533 shows as 53. A life of 20 gives about 0.27 percent, which truncates to 0
    // and is raised to 1.
    const float percent = std::clamp(fraction * 100.0f, 0.0f, 1e6f);
    return std::max(1, static_cast<int32_t>(percent));
}

k3d_mesh* vehicle_pistol_model_load()
{
    return k3d_load_for_level(&Pistol_model, "wep_pistol.zqm");
}

void vehicle_pistol_model_release()
{
    // The pointer is cleared after the release, so later tag lookups fail cleanly instead of
    // reading a freed model.
    if (Pistol_model != nullptr) k3d_release(Pistol_model, false);
    Pistol_model = nullptr;
}

bool vehicle_pistol_tag(const char* name, vector3* position, matrix3* orientation)
{
    *position = {0, 0, 0};
    // Both outputs get neutral values before the search, so a caller may ignore a false return and
    // still use them.
    matrix_identity(orientation);
    const int32_t tag = Pistol_model != nullptr ? k3d_find_tag(Pistol_model, name) : -1;
    if (tag < 0) return false;
    k3d_get_tag(Pistol_model, tag, position, orientation);
    return true;
}

bool vehicle_ai_muzzle(entity* owner, int32_t prop_point, vector3* position, matrix3* orientation)
{
    if (owner == nullptr || (owner->head.character == nullptr && owner->head.mesh == nullptr)) return false;
    matrix3 prop_orient;
    vector3 prop_pos;
    // The prop point is looked up first in world space; without it there is no place to fire from
    // and the outputs are not written.
    if (!obj_get_tag_world(&owner->head, prop_point, &owner->head.orientation, &owner->head.position, &prop_orient,
                           &prop_pos))
        return false;
    vector3 muzzle;
    matrix3 muzzle_orient;
    // The result is ignored on purpose of the defaults: with no model or tag, the offset is zero
    // and the muzzle is the prop point itself.
    vehicle_pistol_tag("muzzle_1", &muzzle, &muzzle_orient);
    vector3 offset;
    // The muzzle lies in the model's space, so it is turned by the prop point's orientation before
    // it is added to the world position.
    vector_mul_matrix(&muzzle, &offset, &prop_orient);
    vector_add(&prop_pos, position, &offset);
    // The muzzle's frame inside the prop point's.
    matrix_multiply(&prop_orient, orientation, &muzzle_orient);
    return true;
}

void vehicle_spread(const matrix3* aim, float cone_cosine, matrix3* out)
{
    vector3 direction;
    // The cone is given as a cosine, so 1 means straight ahead and smaller values spread wider.
    // Only the forward row of the aim is used; its roll is lost.
    vector_random_in_cone(&direction, &aim->forward, cone_cosine);
    matrix_from_forward(out, &direction);
}

int32_t vehicle_loop_sound(int32_t row, int32_t instance)
{
    // A loop still playing is kept, so calling this each frame does not stack copies. The caller
    // must store the returned instance for the next call.
    if (instance != -1 && snd_is_playing(instance)) return instance;
    return row >= 0 ? foley_play(row) : -1;
}

void vehicle_stop_sound(int32_t* instance)
{
    // Resetting the instance to -1 makes a second stop harmless.
    if (*instance != -1) snd_stop(*instance);
    *instance = -1;
}

#include "effects/effect.h"
#include "gameplay/gameplay.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "models/character.h"
#include "models/mesh_queue.h"
#include "models/mesh_render.h"
#include "player_weapons/fpgun.h"

namespace {
constexpr uint32_t NEVER_MISSES = 0x4000000u;
constexpr uint32_t TURRET_FLASH_MODE = 0x6008822u;
// The barrels in the order of their animation triggers.
constexpr int32_t BARREL_OF_TRIGGER[4] = {0, 3, 1, 2};
const char* const BARREL_TRIGGERS[4] = {"fire_barrel_1", "fire_barrel_2", "fire_barrel_3", "fire_barrel_4"};
}  // namespace

void turret_view_find_tags(fpgun* g, turret_view* v)
{
    static const char* const names[4] = {"muzzle_1", "muzzle_2", "muzzle_3", "muzzle_4"};
    // A missing model or tag gives -1, which the draw handles. The indices belong to the model
    // searched, so they must be looked up again when the view model changes.
    for (int32_t i = 0; i < 4; ++i)
        v->muzzle_tags[i] = g->view_model != nullptr ? character_instance_find_tag(g->view_model, names[i]) : -1;
    v->pivot_tag = g->view_model != nullptr ? character_instance_find_tag(g->view_model, "pivot_1") : -1;
}

void turret_view_draw(fpgun* g, turret_view* v, const vector3* eye, const matrix3* view, float fov,
                      object_handle* flash_effect)
{
    character_instance* ci = g->view_model;
    // All the early returns stand before mesh_queue_begin and gr_view_save, so each of these is
    // matched by its closing call at the end.
    if (ci == nullptr || g->state == 4) return;
    if (g->state == 5 && character_instance_anim_time(ci, "draw", nullptr) == 1000.0f) return;
    if (ci->base == nullptr || ci->base->lod_count <= 0) return;
    entity* owner = vehicle_gun_owner(g);
    mesh_queue_begin();
    vector3 position, offset;
    vector_mul_matrix(&v->offset, &offset, view);
    vector_add(eye, &position, &offset);
    matrix3 turn, orientation;
    matrix_from_angles(&turn, v->angles.x, v->angles.y, v->angles.z);
    // The model's own turn is combined with the view, so the angles are relative to where the eye
    // looks.
    matrix_multiply(view, &orientation, &turn);
    if (v->pivot_tag >= 0) {
        // Turned about the pivot: the pivot keeps the place it has unturned.
        vector3 pivot, at_view, at_turned;
        matrix3 ignored;
        character_instance_get_tag(ci, v->pivot_tag, &pivot, &ignored);
        vector_mul_matrix(&pivot, &at_view, view);
        vector_mul_matrix(&pivot, &at_turned, &orientation);
        vector3 shift;
        // The shift is the pivot turned by the view alone minus the pivot under the full turn.
        // Adding it cancels the movement: position + turned + (unturned - turned) = position +
        // unturned.
        vector_sub(&shift, &at_view, &at_turned);
        vector_add_in_place(&position, &shift);
    }
    gr_view_save();
    // Local copies are passed, so the setup does not read its input from the view it may be
    // changing. Only the field of view and the projection settings differ.
    const vector3 camera = gr_view.camera;
    const matrix3 camera_orient = gr_view.orient;
    gr_setup_3d(&camera_orient, &camera, fov, true, 1, false, false);
    if (g->state == 2) {
        for (int32_t k = 0; k < 4; ++k) {
            if (!character_instance_trigger_fired(ci, BARREL_TRIGGERS[k])) continue;
            vector3 muzzle;
            matrix3 muzzle_orient;
            // Triggers and muzzles are numbered differently: "fire_barrel_2" is k 1, which maps to
            // index 3, the tag "muzzle_4". A missing tag falls back to the model's origin.
            const int32_t tag = v->muzzle_tags[BARREL_OF_TRIGGER[k]];
            if (tag >= 0) character_instance_get_tag_world(ci, tag, &orientation, &position, &muzzle_orient, &muzzle);
            else muzzle = position, muzzle_orient = orientation;
            // The handle is about to be overwritten, so an effect still alive from the last shot
            // is first moved to the new muzzle.
            if (effect_object* fx = effect_from_handle(*flash_effect)) fx->head.position = muzzle;
            *flash_effect = effect_tbl_play(Fpgun_muzzle_effect, owner != nullptr ? owner->head.room : nullptr, &muzzle,
                                            &muzzle_orient, false, -1, -1, g->owner);
            gr_set_bitmaps(g->muzzle_flash_bitmap, -1);
            gr_set_color(128, 128, 128, 128);
            flash_spawn_sprite(&muzzle, v->flash_size, TURRET_FLASH_MODE, true, true);
            // At most one barrel flashes in a draw, the first whose trigger has fired.
            break;
        }
    }
    flash_render();
    mesh_render_params params;
    mesh_render_params_init(&params);
    fpgun_prepare_render(owner, &position, 0.25f, 1, 1, &params);
    character_instance_queue_render(ci, &position, &orientation, &params);
    fpgun_render_model(owner, &params);
    mesh_queue_draw();
    gr_view_restore();
}

bool turret_shot_start(fpgun* g, entity* owner, float player_cone, float ai_cone, vector3* start, matrix3* aim)
{
    if (owner == nullptr) return false;
    const bool shown = (g->display_flags & 1u) != 0;
    matrix3 base;
    if (shown) {
        // A shown model means the first-person view, whose shot leaves from the eye; this makes
        // sense only for a player entity.
        if (!obj_is_player(&owner->head)) return false;
        *start = owner->eye_position;
        base = owner->eye_orientation;
    } else if (!vehicle_ai_muzzle(owner, g->prop_point, start, &base)) {
        return false;
    }
    // The cone is chosen by whether a player owns the entity, not by whether the model is shown.
    // The flag for straight shots is therefore looked at only for AI owners.
    if (owner->owner != nullptr) vehicle_spread(&base, player_cone, aim);
    else if (owner->entity_flags & NEVER_MISSES) matrix_from_forward(aim, &base.forward);
    else vehicle_spread(&base, ai_cone, aim);
    return true;
}

void turret_view_set_angles(turret_view* v, float pitch, float bank, float heading)
{
    // The largest finite float, used as the mark for an angle to leave alone; 0 could not serve,
    // since it is a valid angle.
    constexpr float KEEP = 3.4028235e38f;
    if (pitch != KEEP) v->angles.x = pitch;
    if (bank != KEEP) v->angles.y = bank;
    if (heading != KEEP) v->angles.z = heading;
}

void turret_view_get_angles(const turret_view* v, float* pitch, float* bank, float* heading)
{
    if (pitch != nullptr) *pitch = v->angles.x;
    if (bank != nullptr) *bank = v->angles.y;
    if (heading != nullptr) *heading = v->angles.z;
}
