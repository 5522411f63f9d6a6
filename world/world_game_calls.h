// Floor world/ (on graphics/, audio_input/): level geometry, reader, renderer; asks above via this and the Level_* tables.
// What the world asks of the game: the effects-table row an effect name gives (material hits,
// destructible brushes), the ammo type an ammo name gives (material hits), the loading screen
// that shows the ambient light, whether a node's item is a path goal, and a player's view for
// the mirror pass (its camera; whether it is letterboxed: out of a match, with no entity, dead
// or in a cutscene); for the nav points, whether a multiplayer match runs and the handles of the
// event and the object a point names by uid (false when there is none). The spine installs it
// at start-up; a null member answers -1, false or no.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"

#include <cstdint>

struct player;
struct path_request;
struct g_path_node;

struct world_game_calls {
    int32_t (*effect_row_find)(const char* name);
    int32_t (*ammo_type_from_name)(const char* name);
    bool (*loading_screen_shown)();
    void (*loading_record_ambient)(float r, float g, float b);
    bool (*item_is_path_goal)(const path_request* request, const g_path_node* node);
    void (*player_view_camera)(player* p, vector3* position, matrix3* orientation);
    bool (*player_view_letterboxed)(player* p);
    bool (*multiplayer_active)();
    bool (*event_handle_of_uid)(int32_t uid, int32_t* handle);
    bool (*object_handle_of_uid)(int32_t uid, int32_t* handle);
};
extern world_game_calls World_game_calls;
