// Multiplayer as the spine sees it: the match flag and the handlers of state 18.
#pragma once

#include <cstdint>

extern uint8_t Multiplayer_active;   // a split-screen or bot match runs
// The same flag as the character code names it: new character instances apply colour cycling.
inline uint8_t& multi_game_flag = Multiplayer_active;

void multi_enter();
void multi_leave();
void multi_frame(int argument);

void multi_init();
void multi_load_announcer();

bool multi_is_arena();             // game type 6 or 7, in a running or starting match
bool arena_in_intermission();      // between arena rounds
// A match runs or is starting (the level is read before Multiplayer_active is set).
bool multi_game_active();
// The match rules fill a usable item's stack on every add and never consume it (unlimited ammo).
bool multi_full_stacks();
// The running match's game type 0..7 (deathmatch, team deathmatch, capture the flag, bagman,
// team bagman, regime, arena, team arena).
int32_t multi_game_type();
int multi_local_player_count();    // split-screen players of the match set-up, 1-4
// A multiplayer game with three or four local views.
bool multi_over_two_local_players();
// Bots configured for the match set-up.
int32_t multi_configured_bot_count();

// The network session as the object frame sees it (no path of this program starts one).
struct game_object;
bool netgame_is_networked();
bool netgame_is_client();
int32_t netgame_object_sync_flags(const game_object* obj);
bool netgame_object_has_network_id(const game_object* obj);
void netgame_object_pre_move(game_object* obj);
int32_t netgame_object_post_move(game_object* obj);
void netgame_drive_entity(game_object* obj);

// What the players ask of a match: the skin of the chosen multiplayer character (the small-view
// name with more than two local players; null for "default"), the instagib option, and the
// per-frame update of a remote player in a network session.
struct player;
const char* multi_character_skin(int32_t character, bool small_view);
bool multi_instagib_on();
void netgame_update_remote_player(player* p);

// Seconds a multiplayer powerup lasts; slow motion for the fourth.
float multi_powerup_duration(int32_t index);
// Slow motion of the match: on divides the frame time by 2.2, off gives it back.
void multi_slowmo_on();
void multi_slowmo_off();

// Team game types and the friendly-fire switch.
bool multi_is_team_game();
bool multi_friendly_fire();

// Shortens the text in place to its longest prefix no wider than width pixels in the font.
void multi_fit_text(char* text, int32_t font, int32_t width);

// What the controls ask of a match and a network session.
struct move_controls;
void multi_request_respawn(player* p);
// The objectives control shows the scoreboard (flag bit 20) and holds it while down (bit 21).
void multi_press_scoreboard(player* p);
void multi_hold_scoreboard(player* p);
void netgame_request_respawn();
// In a network session the main local player's fire, jump and crouch become bits of its next
// move record (true: the action is not performed here); the per-frame move record itself.
bool netgame_action_hook(player* p, int32_t action);
void netgame_sample_move(const move_controls* record);
// A client's own move of the simulation step, predicted before the server answers.
void netgame_predict_step();
// What the items ask of a match: whether the viewing player carries the item (a flag or the
// bag), whether the bag carrier may not pick up, a powerup's sound row
// (0 leech, 1 damage amplifier, 2 invulnerability, 3 slow motion, 4 superhealth, 5 the slow
// motion's end; -1 none), and
// the carried-item pickup of flags and bags.
bool multi_item_carried_by_viewer(int32_t item_handle);
bool multi_bag_carrier_blocks_pickup(int32_t entity_handle);
int32_t multi_powerup_sound(int32_t powerup);
void multi_pickup_carried_item(int32_t entity_handle, int32_t item_handle, int32_t team);

// What the entity death asks of a match: the kill credit (a null killer is the victim's
// suicide) and the respawn of a bot whose entity has finished dying.
struct entity;
void multi_credit_kill(entity* victim, entity* killer);
void multi_respawn_bot(entity* e);
