// Floor world/ (on graphics/, audio_input/): level geometry, reader, collision, decals, renderers; asks above via this and the Level_* tables.
// What the world asks of the game: the effects-table row an effect name gives (material hits,
// destructible brushes), the ammo type an ammo name gives (material hits), the loading screen
// that shows the ambient light, whether a node's item is a path goal, and a player's view for
// the mirror pass (its camera; whether it is letterboxed: out of a match, with no entity, dead
// or in a cutscene); for the nav points, whether a multiplayer match runs and the handles of the
// event and the object a point names by uid (false when there is none); and, for the level
// geometry passes, the vision mode to push (true with the mode when it differs from the top of
// the vision-mode stack). The spine installs it at start-up; a null member answers -1, false or
// no.
#pragma once

#include "core/matrix.h"
#include "core/vector.h"
#include "world/world_brush.h"

#include <cstdint>

struct player;
struct path_request;
struct g_path_node;
struct g_room;
struct world_brush;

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
    bool (*choose_render_mode)(int32_t allow_flash, int32_t pass_kind, int32_t* mode);
    int32_t (*room_brushes)(const g_room* room, world_brush** brushes);
    world_brush* (*brush_of_uid)(int32_t uid);
    void (*draw_before_sorted_faces)(g_room** visible, int32_t count);
    void (*draw_after_sorted_faces)();
    void (*mesh_queue_begin)();
    void (*mesh_queue_draw)();
};

// The vision mode a level geometry pass pushes, through choose_render_mode; false when none.
bool world_choose_render_mode(int32_t allow_flash, int32_t pass_kind, int32_t* mode);
extern world_game_calls World_game_calls;

// Each brush placed in the room, through room_brushes; fn(world_brush*).
template <typename Fn>
void world_for_each_room_brush(const g_room* room, Fn&& fn) {
    if (World_game_calls.room_brushes == nullptr) return;
    world_brush* brushes[WORLD_ROOM_BRUSHES_MAX];
    const int32_t n = World_game_calls.room_brushes(room, brushes);
    for (int32_t i = 0; i < n && i < WORLD_ROOM_BRUSHES_MAX; ++i) fn(brushes[i]);
}
