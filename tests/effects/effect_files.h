// Effect files built in memory for the effect tests: one texture and one emitter whose curves
// and tracks a test sets directly, and a pool entry that plays it under a name.
#pragma once

#include "core/quat.h"
#include "effects/effect_pool.h"

#include <cstdio>

// One texture and one emitter of the given capacity; curves and tracks of one point each unless
// a test changes them.
struct emitter_file {
    vfx_data data{};
    vfx_texture texture{};
    vfx_emitter emitter{};
    vfx_curve_point alpha_point{0.0f, 1.0f};
    vfx_curve_point rate_point{0.0f, 30.0f};
    vfx_curve_point speed_point{0.0f, 2.0f};
    vector3 position{0, 0, 0};
    quat rotation{0, 0, 0, 1};

    emitter_file(const emitter_file&) = delete;  // the records point into it
    explicit emitter_file(int32_t capacity = 32)
    {
        data.duration = 1.0f;
        data.texture_count = 1;
        data.textures = &texture;
        data.emitter_count = 1;
        data.emitters = &emitter;
        texture.bitmap = -1;
        texture.alpha = {1, &alpha_point};
        emitter.capacity = capacity;
        emitter.life = 10.0f;
        emitter.size = 0.5f;
        emitter.size_fade_out = 1.0f;
        emitter.alpha_fade_out = 1.0f;
        emitter.spread = 1.0f;
        emitter.direction_cone = -1.0f;
        emitter.position = {1, &position};
        emitter.rotation = {1, &rotation};
        emitter.spawn_rate = {1, &rate_point};
        emitter.speed = {1, &speed_point};
    }
};

// A kept pool entry of the file under the name, found by vfx_find with the shared owner.
inline vfx_entry* pool_entry(const char* name, emitter_file& f, int32_t named_row = -1)
{
    vfx_entry* e = vfx_alloc(1);
    if (e == nullptr) return nullptr;
    std::snprintf(e->name, sizeof e->name, "%s", name);
    e->owner = VFX_SHARED_OWNER;
    e->data = &f.data;
    e->named_row = named_row;
    return e;
}
