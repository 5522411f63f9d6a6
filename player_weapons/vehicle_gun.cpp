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

namespace {
k3d_mesh* Pistol_model = nullptr;
}

entity* vehicle_gun_owner(const gun* g) { return g != nullptr ? entity_from_handle(g->owner) : nullptr; }

player* vehicle_gun_player(const gun* g)
{
    const entity* e = vehicle_gun_owner(g);
    return e != nullptr ? e->owner : nullptr;
}

object_handle vehicle_hull_attach(int32_t clutter_type, float hull_life)
{
    clutter_object* hull = clutter_type >= 0 ? clutter_find_by_type(clutter_type) : nullptr;
    if (hull == nullptr) return OBJ_HANDLE_NONE;
    if (hull_life != -1.0f) hull->head.life = hull_life;
    return hull->head.handle;
}

bool vehicle_hull_gone(object_handle hull)
{
    if (hull == OBJ_HANDLE_NONE) return false;
    const game_object* obj = obj_from_handle(hull);
    return obj == nullptr || (obj->flags & OF_DELETED);
}

float vehicle_hull_fraction(float life)
{
    const float whole = static_cast<float>(std::max(1, static_cast<int32_t>(std::clamp(life, -1e9f, 1e9f))));
    return whole * 0.00013333333f;
}

int32_t vehicle_hull_percent(float fraction)
{
    const float percent = std::clamp(fraction * 100.0f, 0.0f, 1e6f);
    return std::max(1, static_cast<int32_t>(percent));
}

k3d_mesh* vehicle_pistol_model_load()
{
    if (Pistol_model == nullptr) Pistol_model = k3d_load("wep_pistol.zqm", 2, nullptr, 0, 0);
    return Pistol_model;
}

void vehicle_pistol_model_release()
{
    if (Pistol_model != nullptr) k3d_release(Pistol_model, false);
    Pistol_model = nullptr;
}

bool vehicle_pistol_tag(const char* name, vector3* position, matrix3* orientation)
{
    *position = {0, 0, 0};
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
    if (!obj_get_tag_world(&owner->head, prop_point, &owner->head.orientation, &owner->head.position, &prop_orient,
                           &prop_pos))
        return false;
    vector3 muzzle;
    matrix3 muzzle_orient;
    vehicle_pistol_tag("muzzle_1", &muzzle, &muzzle_orient);
    vector3 offset;
    vector_mul_matrix(&muzzle, &offset, &prop_orient);
    vector_add(&prop_pos, position, &offset);
    // The muzzle's frame inside the prop point's.
    matrix_multiply(&prop_orient, orientation, &muzzle_orient);
    return true;
}

void vehicle_spread(const matrix3* aim, float cone_cosine, matrix3* out)
{
    vector3 direction;
    vector_random_in_cone(&direction, &aim->forward, cone_cosine);
    matrix_from_forward(out, &direction);
}

int32_t vehicle_loop_sound(int32_t row, int32_t instance)
{
    if (instance != -1 && snd_is_playing(instance)) return instance;
    return row >= 0 ? foley_play(row) : -1;
}

void vehicle_stop_sound(int32_t* instance)
{
    if (*instance != -1) snd_stop(*instance);
    *instance = -1;
}
