// The shadow tests' world: a device on an offscreen window with the sprite batch ready, a small
// object level (a box room, its floor at y 0), the view at a given eye, and readers of what the
// shadow pass put into the batch.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "effects/shadow.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "graphics/gr_d3d_fixture.h"
#include "graphics/gr_view.h"
#include "graphics/sprite_batch.h"
#include "objects/object.h"
#include "objects/scene.h"

struct shadow_scene : gr_d3d_fixture {
    obj_scene* scene = nullptr;
    g_room* room = nullptr;

    void SetUp() override
    {
        gr_d3d_fixture::SetUp();
        start(GR_WINDOW_WINDOWED, 320, 240);
        if (HasFatalFailure()) return;
        gr_d3d_begin_scene();
        sprbatch_create_buffers();
        sprbatch_frame_reset();
        scene = new obj_scene;
        room = scene->box_room({-20, 0, -20}, {20, 5, 20});
        look_from({0, 1.7f, -10});
        Shadow_stat_count = 0;
        Shadow_stat_cycles = 0;
    }
    void TearDown() override
    {
        sprbatch_flush();
        delete scene;
        sprbatch_release_buffers();
        gr_d3d_fixture::TearDown();
    }

    // The 3D view at the eye, looking along +z.
    static void look_from(const vector3& eye)
    {
        matrix3 orient;
        matrix_identity(&orient);
        gr_setup_3d(&orient, &eye, 90.0f, false, 1, false, false);
    }

    // The detail options of the shadow target, and the target made with them.
    static void options(int32_t mode, int32_t softness, int32_t resolution = 1)
    {
        gr_detail_set(GR_DETAIL_SHADOW_MODE, static_cast<uint32_t>(mode));
        gr_detail_set(GR_DETAIL_SHADOW_SOFTNESS, static_cast<uint32_t>(softness));
        gr_detail_set(GR_DETAIL_SHADOW_RESOLUTION, static_cast<uint32_t>(resolution));
        shadow_create_target();
    }

    // A standing humanoid of the radius, seen this frame.
    entity* character(const vector3& at, float radius = 1.0f)
    {
        game_object* obj = obj_scene::body(OBJ_ENTITY, at, radius, 0);
        if (obj == nullptr) return nullptr;
        obj->flags |= OF_IN_VIEW;
        return reinterpret_cast<entity*>(obj);
    }

    // The vertices put into the batch since its last flush.
    static std::vector<sprbatch_vertex> batched()
    {
        const sprite_batch* b = sprbatch_state();
        std::vector<sprbatch_vertex> out;
        if (b->vertices == nullptr) return out;
        for (int32_t i = b->lock_base_vertex; i < b->vertex_count; ++i) out.push_back(b->vertices[i - b->lock_base_vertex]);
        return out;
    }
    static int alpha_of(const sprbatch_vertex& v) { return static_cast<int>(v.color >> 24); }
};
