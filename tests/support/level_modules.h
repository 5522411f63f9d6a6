// The modules a level needs, started as the one-time initialisation starts them: the records its
// entity section names, then, for a level that is played, the rest of its frame. For the test
// scenes and the level benchmark, which run the level without the game's start-up.
#pragma once

#include "core/memory.h"
#include "core/timer.h"
#include "effects/glare.h"
#include "entities/persona.h"
#include "entities/entity.h"
#include "entities/movemode.h"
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

inline void level_modules_start(bool played = true)
{
    mem_heaps_init();
    k3d_cache_init();
    material_read_table();
    movemodes_load();
    anim_init();
    character_init();
    obj_init();
    glare_tbl_load();  // entity.tbl's coronas name glare types
    personas_load();  // the bot personas name voice personas, as at the game's start-up
    entity_system_init();
    if (!played) return;
    clutter_init();
    fog_init();
    light_init();
    decal_init();
    player_system_init();
    camera_init_all();
    Frametime = Frametime_unscaled = 1.0f / 60.0f;
}
