// What the HUD's own files share: fonts, the display options, and small drawing helpers.
#pragma once

#include <cstdint>

#include "interface/hud.h"
#include "player_weapons/player.h"

struct gun;

// The HUD font, one slot per local player.
extern int32_t Hud_font[4];
int32_t hud_font(const player* p);

// Display option k of the player settings (2 HUD, 3 ammo, 4 SP health, 5 persona box,
// 6 reticle, 7 hints).
bool hud_display_option(const player* p, int32_t k);
// Entry id of strings.tbl when the loaded table holds it, else the built-in text.
const char* hud_text(int32_t id, const char* fallback);
// The entity's gun, null without one.
gun* hud_current_gun(const player* p);
// Whether the player views the world through an entity other than its own; its name then.
bool hud_views_other_entity(const player* p, const char** name);
// A second (or third of more than two) local player's view.
int32_t hud_local_players();

void hud_set_color(const color& c);
void hud_set_color_alpha(const color& c, int32_t alpha);
void hud_bitmap(int32_t bm, int32_t x, int32_t y);
void hud_rect(int32_t x, int32_t y, int32_t w, int32_t h);
void hud_string(int32_t x, int32_t y, const char* text, int32_t font);
// Right-aligned so that the text ends at x.
void hud_string_right(int32_t x, int32_t y, const char* text, int32_t font);
int32_t hud_text_width(const char* text, int32_t font);
int32_t hud_text_height(int32_t font);

// Start-up pieces of each element and their level resets.
void hud_ammo_load_bitmaps();
void hud_health_load_bitmaps();
void hud_messages_level_reset();
void hud_draw_mission_timer(float seconds);
