// Putting a local player into a match and bringing it back after death: the spawn point, the
// character, the arming by the match settings, and what a dead player's view shows on the real
// frame time (black fade, scoreboard, respawn prompt, white flash). Main thread only.
#pragma once

#include <cstdint>

struct player;
struct entity;
struct vector3;
struct matrix3;

constexpr float MULTI_RESPAWN_FADE_IN = 0.05f;
constexpr float MULTI_RESPAWN_FLASH_OUT = 0.05f;
constexpr int32_t MULTI_RESPAWN_FLASH_ALPHA = 165;
constexpr int32_t MULTI_DEATH_OVERLAY_ALPHA = 192;
constexpr float MULTI_RESPAWN_PROMPT_DELAY = 1.0f;

// Null when the player service cannot create the entity (nothing else changes then).
entity* multi_spawn_player(player* p, bool with_effect);
void multi_find_player_spawn_point(player* p, vector3* position, matrix3* orientation);
void multi_load_character(int32_t entity_class);
// The participant's prop slot (local players first, then bots) into the entity's attached prop
// 0, at the tag "attach <class>" or else "attach"; nothing when the slot holds no mesh.
void multi_attach_prop(entity* e, int32_t participant);

void multi_draw_dead_prompts(player* p);
void multi_draw_respawn_flash(player* p);
// One view's share of the death and respawn sequence, run by the frame render in a match.
void multi_dead_player_view(player* p);
// The alphas the sequence draws with (the rectangles over the view).
int32_t multi_death_overlay_alpha(float timer);
int32_t multi_flash_in_alpha(float timer);
int32_t multi_flash_out_alpha(float timer);
// The respawn prompt's text for the player, empty when none shows.
void multi_dead_prompt_text(player* p, char* out, int32_t size);
