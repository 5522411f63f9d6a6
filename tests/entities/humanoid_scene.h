// The entity tests' scene: the kit humanoid as character "guard" (and its far LOD "guard_b"), a
// helmet mesh with the tag "attach guard", the movement modes and skeleton of the kit, a closed
// room, and classes written by the kit's entity table writer. A 90 degree view looks from the
// room's south side along +z.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/timer.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "graphics/gr_view.h"
#include "models/animation.h"
#include "models/character.h"
#include "objects/object_pool.h"
#include "objects/scene.h"
#include "tests/models/models_fixture.h"
#include "tools/kit/entity_table_writer.h"
#include "tools/kit/humanoid_writer.h"

inline kit_entity_class kit_guard_class(const std::string& name = "guard")
{
    kit_entity_class c;
    c.name = name;
    c.mesh = "guard.zqc";
    c.skeleton = "humanoid";
    c.flags = {"walk", "crouch", "holds_weapons", "sentient", "humanoid", "collide_player", "collide_entity"};
    c.default_gun = "glock";
    c.max_vel = 4.0f;
    return c;
}

struct humanoid_scene : mesh_fixture {
    obj_scene* scene = nullptr;
    g_room* room = nullptr;
    gr_view_state saved_view;

    void SetUp() override
    {
        mesh_fixture::SetUp();
        saved_view = gr_view;
        std::string modes = kit_movemodes_table_text(kit_default_movemodes());
        add_loose("movemodes.tbl", std::vector<uint8_t>(modes.begin(), modes.end()));
        movemodes_load();
        kit_humanoid h = kit_humanoid_make();
        adjust(&h);
        add_loose("guard.zqc", kit_mesh_bytes(h.mesh));
        add_loose("guard_b.zqc", kit_mesh_bytes(h.far_mesh));
        for (const auto& [name, anim] : h.anims) add_loose(name + ".zqa", kit_anim_bytes(anim));
        std::string skeletons = kit_skeleton_table_text({h.skeleton});
        add_loose("skeleton.tbl", std::vector<uint8_t>(skeletons.begin(), skeletons.end()));
        kit_mesh helmet;
        std::string error;
        kit_mesh_compile("kind static\nlods 1 inf\ntag attach - 0 -0.1 0\npart box helmet.tga - 0 0.1 0 0.2 0.1 0.2\n",
                         &helmet, &error);
        helmet.tags[0].name = "attach guard";
        add_loose("helmet.zqm", kit_mesh_bytes(helmet));
        anim_init();
        character_init();
        scene = new obj_scene;
        room = scene->box_room({-20, 0, -20}, {20, 6, 40});
        entity_ring_reset();
        timestamp_reset_clocks();
        look_from({0, 1.6f, -10});
    }
    // A suite's change to the humanoid before it is written.
    virtual void adjust(kit_humanoid*) {}
    void TearDown() override
    {
        delete scene;
        gr_view = saved_view;
        mesh_fixture::TearDown();
    }
    void load(const std::vector<kit_entity_class>& classes)
    {
        std::string text = kit_entity_table_text(classes);
        add_loose("entity.tbl", std::vector<uint8_t>(text.begin(), text.end()));
        entity_classes_load();
    }
    entity* create(int32_t class_index, vector3 at = {0, 1.0f, 0}, int32_t flags = 0)
    {
        matrix3 m;
        matrix_identity(&m);
        return entity_create(class_index, "somebody", OBJ_HANDLE_NONE, &at, &m, nullptr, flags, nullptr);
    }
    // A 90 degree view from the point along +z.
    static void look_from(const vector3& eye)
    {
        gr_screen.clip_w = 640;
        gr_screen.clip_h = 480;
        gr_screen.aspect = 1.0f;
        gr_view.far_distance = 400.0f;
        gr_view.depth_constant = 1.0f;
        matrix3 m;
        matrix_identity(&m);
        gr_soft_setup_view(&m, &eye, 90.0f, nullptr, true);
    }
    // Frames of 1/60 s on the game clock.
    static void step_ms(int ms)
    {
        timestamp_advance_clocks(ms, ms);
    }
};
