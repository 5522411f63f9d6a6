// Players on the object tests' small level: a clean ring and camera table for each test, a
// screen size, the test clock, and entities made as plain pooled bodies.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/timer.h"
#include "entities/entity.h"
#include "gameplay/gameplay.h"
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

// On a plain test, or on a fixture that gives the test a game folder and a device.
// The HUD message queues as the player code leaves them: the newest text and the count.
inline void hud_clear_all_queues()
{
    for (player* lp : Local_players) hud_clear_player_help(lp);
}
inline std::string hud_last_message(const player* p)
{
    const player_hud_messages& q = p->hud_messages;
    return q.count > 0 ? q.entries[(q.head + q.count - 1) % HUD_MESSAGE_SLOTS].text : "";
}

template <typename Base>
struct player_fixture_on : Base {
    obj_scene scene;
    g_room* room = nullptr;

    void SetUp() override
    {
        Base::SetUp();
        // A test that ends with the game paused (a spawn's blackout, a menu) leaves it so.
        if (gameplay_is_paused()) gameplay_unpause(true);
        room = scene.box_room({-50, -10, -50}, {50, 10, 50});
        gr_screen.width = 640;
        gr_screen.height = 480;
        timestamp_reset_clocks();
        Frametime = 0.01f;
        Level_time = 100.0f;
        Level_state.level_flag = false;
        Multiplayer_active = 0;
        Gr_override_fov_on = 0;
        hud_clear_all_queues();
        camera_init_all();
        item_types();
    }

    // The carried item types of a small items.tbl, in this order: only the grenades are usable,
    // and every use takes one.
    static void item_types()
    {
        static const char* const rows[][3] = {
            {"inven_Explosives", "10", "show_use_msg"}, {"inven_NightVisionGoggles", "1", ""},
            {"inven_IncinGrenade", "50", "is_grenade"}, {"inven_HealthKit", "5", ""},
            {"inven_FragGrenade", "50", "is_grenade"},  {"inven_SatchelCharge", "50", "is_grenade"},
            {"inven_EMP_Grenade", "50", "is_grenade"},
        };
        std::string text = "#Items\n";
        for (const auto& r : rows)
            text += std::string("$Class Name: \"") + r[0] + "\"\n$HUD Msg Name: XSTR(-1, \"" + r[0] +
                    "\")\n$Count: 1\n$Max Inventory: " + r[1] + "\n$Respawn Time: 0\n$Flags: ( \"inventory\" " +
                    (r[2][0] ? std::string("\"") + r[2] + "\"" : std::string()) + " )\n";
        text += "#End\n";
        item_init(text.c_str());
        // The health kit keeps its own use (life to the maximum).
        for (const auto& r : rows)
            if (std::string(r[0]) != "inven_HealthKit") item_register_class(r[0], nullptr, [](object_handle) { return 1; });
    }
    static constexpr int32_t EXPLOSIVES = 0, GOGGLES = 1, INCIN = 2, HEALTH_KIT = 3, FRAG = 4, SATCHEL = 5, EMP = 6;

    void TearDown() override
    {
        Item_type_count = 0;
        while (Player_ring_head != nullptr) player_delete(Player_ring_head);
        Main_player = nullptr;
        camera_init_all();
        Multiplayer_active = 0;
        Base::TearDown();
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
using player_fixture = player_fixture_on<::testing::Test>;
