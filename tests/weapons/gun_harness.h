// The gun harness the family tests share: an owner entity on the small test level (an AI
// body, or the main player's), the test clock stepped a frame at a time with the render-frame
// counter, and the controls polled as the player's control handling polls them: every frame a
// held control is pressed again, a released one is released while the gun reports firing.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "entities/entity.h"
#include "models/static_mesh.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/player_fixture.h"
#include "player_weapons/weapon_core.h"

struct gun_harness : player_fixture_on<testing::Test> {
    entity* owner = nullptr;
    gun* g = nullptr;
    k3d_mesh hand{};  // a body without tags: third-person shots start at the owner
    bool down[2] = {false, false};
    int32_t frame_ms = 10;

    void SetUp() override
    {
        player_fixture_on<testing::Test>::SetUp();
        weapon_init();
        weapon_level_reset();
    }
    void TearDown() override
    {
        if (owner != nullptr) free_guns(owner);
        player_fixture_on<testing::Test>::TearDown();
    }

    // The owner holding a drawn gun of the type with the reserve given; as_player makes it the
    // main player's body.
    gun* hold(int32_t type, int32_t reserve, bool as_player = false)
    {
        owner = body({0, 0, 0});
        owner->head.mesh = &hand;
        if (as_player) {
            owner->head.flags |= OF_PLAYER;
            main_with(owner);
        }
        g = gun_alloc(type, owner->head.handle, -1, false, -1);
        EXPECT_NE(g, nullptr);
        owner->guns[0] = g;
        owner->current_gun = g;
        owner->ammo[g->gun_get_ammo_type()] = reserve;
        g->gun_draw();
        frames(2);
        return g;
    }

    // One frame: the clock, the render-frame counter, the controls (only under a script: the
    // AI does not poll them), then the gun's update.
    void frame(bool controls = false)
    {
        timestamp_advance_clocks(frame_ms, frame_ms);
        Frametime = frame_ms / 1000.0f;
        ++Render_frame_number;
        for (int32_t t = 0; controls && t < 2; ++t) {
            if (down[t]) g->gun_fire_pressed(t);
            else if (g->gun_is_firing(t)) g->gun_fire_released(t);
        }
        g->gun_process();
    }
    void frames(int n)
    {
        for (int i = 0; i < n; ++i) frame();
    }
    // A control script: "#" a frame with the primary control down, "." a frame with it up,
    // "s" a frame with the secondary down. The clip counts after each frame.
    std::string play(const char* script)
    {
        std::string clips;
        for (const char* c = script; *c; ++c) {
            down[0] = *c == '#';
            down[1] = *c == 's';
            frame(true);
            clips += std::to_string(g->gun_get_clip()) + " ";
        }
        down[0] = down[1] = false;
        return clips;
    }
};
