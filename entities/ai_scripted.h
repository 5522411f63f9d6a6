// The scripted and special AI modes that level data and events drive: waypoint paths (4), the
// companion (7), look at (9), shoot at (10), walking to the player (11), the motion sentry (12),
// riding (13), healing (14), security cameras (15) and the run to an alarm (16). The walk to a
// heard noise (5) lives with the noise code. Main thread only.
#pragma once

#include <cstdint>

struct entity;
struct g_path_node;

// ai_flags bits of the scripted modes.
enum : uint32_t {
    AIF_ALARM_ACTION_STARTED = 0x1000,
    AIF_TARGET_PLAYER_AT_END = 0x10000,
    AIF_THROW_PENDING = 0x10000000,
};
// path_flags of a path order.
enum : int32_t {
    PATH_LOOP = 0x1,
    PATH_PING_PONG = 0x2,
    PATH_TURN_BACK_ONCE = 0x4,
    PATH_OBLIVIOUS = 0x8,
    PATH_FACE_PLAYER = 0x10,
    PATH_TARGET_PLAYER_AT_END = 0x20,
    PATH_RUN = 0x40,
};

// The scripted fields of a new entity (no path, goal, links or timers).
void ai_scripted_init(entity* e);
// Level start: the level's uids become an alarm event index and a camera handle, and an entity
// set to board a vehicle takes its seat.
void ai_scripted_level_start(entity* e);

// Mode handlers.
void ai_path_think(entity* e);
void ai_companion_think(entity* e);
void ai_look_at_think(entity* e);
void ai_shoot_at_think(entity* e);
void ai_goto_player_think(entity* e);
void ai_watch_think(entity* e);
void ai_ride_think(entity* e);
void ai_heal_think(entity* e);
void ai_camera_think(entity* e);
void ai_alarm_think(entity* e);

// Waypoint paths: start one by name (false when the path is unknown or no route starts), the
// node walked to now (null when none), a route to it, the retry of a level path that would not
// start, and what reaching a waypoint does (the route's end in mode 4).
bool ai_follow_named_path(entity* e, const char* name, int32_t flags);
bool entity_follow_named_path(entity* e);
void ai_start_path_following(entity* e);
g_path_node* ai_current_waypoint(const entity* e);
bool ai_route_to_waypoint(entity* e);
void ai_retry_named_path(entity* e);
void ai_waypoint_reached(entity* e);

// Alarms, vehicles, cameras.
int32_t entity_alarm_event(const entity* e);  // the index of its Alarm event, -1 none
bool ai_run_to_alarm(entity* e);
void ai_board_vehicle(entity* e);
void ai_dismount(entity* e);
void ai_camera_alert_linked(entity* camera);
// The camera's scan interval in ms by its skill (0, 1, 2; others are clamped).
int32_t ai_camera_scan_ms(int32_t skill);
