// The mode switch: each AI mode's think, and what the end of a route means in it.
#include "entities/ai.h"
#include "entities/ai_scripted.h"
#include "entities/ai_seams.h"

void ai_mode_handler(entity* e, int32_t mode)
{
    switch (mode) {
    case AI_COMBAT: ai_combat_think(e); break;
    case AI_WAYPOINTS: ai_path_think(e); break;
    case AI_GOTO_NOISE: ai_goto_noise_think(e); break;
    case AI_FLEE: ai_flee_think(e); break;
    case AI_FOLLOW_PLAYER: ai_companion_think(e); break;
    case AI_LOOK_AT: ai_look_at_think(e); break;
    case AI_SHOOT_AT: ai_shoot_at_think(e); break;
    case AI_GOTO_PLAYER: ai_goto_player_think(e); break;
    case AI_WATCH: ai_watch_think(e); break;
    case AI_RIDE: ai_ride_think(e); break;
    case AI_HEAL: ai_heal_think(e); break;
    case AI_CAMERA: ai_camera_think(e); break;
    case AI_ALARM: ai_alarm_think(e); break;
    case AI_BERSERK: ai_berserk_think(e); break;
    case AI_SEARCH: ai_search_think(e); break;
    default: break;
    }
}

void ai_path_finished_handler(entity* e, int32_t mode)
{
    switch (mode) {
    case AI_COMBAT: ai_combat_arrived(e); break;
    case AI_WAYPOINTS: ai_waypoint_reached(e); break;
    case AI_FLEE: ai_flee_arrived(e); break;
    case AI_BERSERK: ai_wander_route(e); break;
    case AI_SEARCH: ai_search_route_done(e); break;
    default: break;
    }
}
