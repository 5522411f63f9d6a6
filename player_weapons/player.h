// Player records: the local players and the questions the spine asks about them.
#pragma once

#include <cstdint>

struct player;

constexpr int MAX_LOCAL_PLAYERS = 4;
extern player* Local_player;                          // null when there is none
extern player* Local_player_list[MAX_LOCAL_PLAYERS];  // split-screen players in view order
extern int Local_player_count;

bool player_is_dead(player* p);        // false without a player or entity
bool player_has_no_entity(player* p);  // true for a null player
void player_delete(player* p);

struct control_config;
void player_system_init();
// The player's control configuration; null for a null player.
control_config* player_get_controls(player* p);

// The player's entity handle (-1 none) and the option bytes kept after its control
// configuration: 0 crouch, 1 rumble group A (types 4-15), 2 rumble group B (1-3, 16, 17).
int32_t player_entity_handle(player* p);
uint8_t player_option_byte(player* p, int which);
// Switches the local player's night vision off.
void player_night_vision_off();
// The camera position and orientation of the player's view.
struct vector3;
struct matrix3;
void player_get_view_camera(player* p, vector3* position, matrix3* orientation);

// The player ring: every local and remote player, walked from the head until it comes back.
extern player* Player_ring_head;
player* player_ring_next(player* p);
// Bit 0 of the flag byte of the mover that carries what the player's entity rides.
bool player_host_mover_flag(player* p);
// The object the debug commands and cameras aim at; -1 none.
extern int32_t Debug_target;

// The player's flag word (0x400: shown while hidden in an arena game).
uint32_t player_flags(player* p);

// The player no longer holds crouch.
void player_clear_crouch_held(player* p);

// What a blast and a breaking brush ask of the players: the hit direction shown to the player,
// the turret clutter of the vehicle gun it mans (-1 none), and the statistics of the source
// entity's player (or bot slot) for a destroyed brush.
void player_mark_hit_direction(player* p, float damage, const vector3* direction);
int32_t player_get_vehicle_turret(player* p);
void stats_count_brush_destroyed(int32_t source);
