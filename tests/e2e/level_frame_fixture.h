// The demo level through the game flow in this test process, on a real device: the modules a
// level needs are started as the one-time initialisation starts them, and closed again after.
#pragma once

#include "demo_level_scene.h"
#include "tests/support/level_modules.h"

#include "core/game_state.h"
#include "core/memory.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "entities/movemode.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "gameplay/level.h"
#include "gameplay/level_lifecycle.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "objects/clutter.h"
#include "objects/object_pool.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "world/decal.h"
#include "world/fog.h"
#include "world/light.h"
#include "world/material.h"

namespace e2e {

struct LevelFrameTest : demo_graphics {
    explicit LevelFrameTest(const char* tag = "levelframe") : demo_graphics(tag) {}

    void SetUp() override
    {
        demo_graphics::SetUp();
        if (HasFatalFailure()) return;
        level_modules_start();
    }

    void TearDown() override
    {
        gameplay_close_level(1);
        if (Main_player != nullptr) player_delete(Main_player);
        obj_shutdown();
        decal_shutdown();
        demo_graphics::TearDown();
    }
};

}  // namespace e2e
