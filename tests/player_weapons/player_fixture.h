// Players on the object tests' small level: a clean ring and camera table for each test, a
// screen size, the test clock, and entities made as plain pooled bodies.
#pragma once

#include <gtest/gtest.h>

#include "core/timer.h"
#include "entities/entity.h"
#include "gameplay/level.h"
#include "graphics/gr_screen.h"
#include "interface/hud.h"
#include "multiplayer/multi.h"
#include "objects/item.h"
#include "objects/object_pool.h"
#include "objects/scene.h"
#include "player_weapons/camera.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"
#include "world/level_file.h"

struct player_fixture : ::testing::Test {
    obj_scene scene;
    g_room* room = nullptr;

    void SetUp() override
    {
        room = scene.box_room({-50, -10, -50}, {50, 10, 50});
        gr_screen.width = 640;
        gr_screen.height = 480;
        timestamp_reset_clocks();
        Frametime = 0.01f;
        Level_time = 100.0f;
        Level_state.level_flag = false;
        Multiplayer_active = 0;
        Gr_override_fov_on = 0;
        Hud_stand_in = {};
        camera_init_all();
        item_types();
    }

    // The carried item types, in this order: only the grenades are usable.
    static void item_types()
    {
        static const item_stand_in_type types[] = {
            {"inven_Explosives", 10, ITEM_TYPE_SHOW_USE_MSG, 1}, {"inven_NightVisionGoggles", 1, 0, 1},
            {"inven_IncinGrenade", 50, ITEM_TYPE_IS_GRENADE, 1}, {"inven_HealthKit", 5, 0, 1},
            {"inven_FragGrenade", 50, ITEM_TYPE_IS_GRENADE, 1},  {"inven_SatchelCharge", 50, ITEM_TYPE_IS_GRENADE, 1},
            {"inven_EMP_Grenade", 50, ITEM_TYPE_IS_GRENADE, 1},
        };
        Item_stand_in_type_count = 0;
        for (const item_stand_in_type& t : types) Item_stand_in_types[Item_stand_in_type_count++] = t;
    }
    static constexpr int32_t EXPLOSIVES = 0, GOGGLES = 1, INCIN = 2, HEALTH_KIT = 3, FRAG = 4, SATCHEL = 5, EMP = 6;

    void TearDown() override
    {
        Item_stand_in_type_count = 0;
        while (Player_ring_head != nullptr) player_delete(Player_ring_head);
        Main_player = nullptr;
        camera_init_all();
        Multiplayer_active = 0;
    }

    // Back to their pools: the guns live outside the object pool.
    static void free_guns(entity* e)
    {
        for (gun*& g : e->guns) {
            gun_free(g);
            g = nullptr;
        }
        e->current_gun = nullptr;
    }

    // A live entity of 100 life at the position, facing +z.
    entity* body(const vector3& at, float life = 100.0f)
    {
        auto* e = reinterpret_cast<entity*>(obj_scene::body(OBJ_ENTITY, at, 0.5f, PF_COLLIDE, 0.0f, room));
        e->max_life[0] = 100.0f;
        e->head.life = life;
        e->eye_position = {at.x, at.y + 1.6f, at.z};
        matrix_identity(&e->eye_orientation);
        return e;
    }

    // The main player, holding the entity.
    player* main_with(entity* e)
    {
        Main_player = player_create(true);
        Main_player->entity_handle = e->head.handle;
        e->owner = Main_player;
        return Main_player;
    }

    static void advance(int ms) { timestamp_advance_clocks(ms, ms); }
};
