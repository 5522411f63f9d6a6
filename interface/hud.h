// The head-up display.
// Main thread only; its start-up runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

void hud_init();
void hud_init_weapon_strip();
struct player;
// Steps the open weapon strip from the player's input (frozen: not in play, or paused).
void hud_cycle_weapon_strip(player* p, bool frozen);
struct color;
// Queues a text on the player's HUD messages; returns the player's message count.
int hud_add_message(const char* text, player* p, int flags, int display_ms, const color* colour);
// Dismisses the player's help message when one is up; false when none. Stand-in: none is up.
bool hud_help_dismiss(player* p);
// The per-frame HUD update of a player; stopping the talking-head message that plays.
void hud_update(player* p);
void hud_stop_persona_message();
// Until the HUD lands, what it was given last: the message text and its player, and the count
// of updates.
struct hud_stand_in_record {
    char last_message[128];
    player* last_player;
    int32_t messages;
    int32_t updates;
};
extern hud_stand_in_record Hud_stand_in;

// The reticle and the HUD of one player's view.
void hud_draw_reticle(player* p);
void hud_render(player* p);
// Set when a level end unlocks new content; the HUD shows its notice.
extern uint8_t Hud_unlock_notice;

// Target markers of clutter that triggers point at: restart one's flash, or drop it.
void hud_restart_marker(int32_t object_handle, int32_t ms);
void hud_remove_marker(int32_t object_handle);

// A position of the HUD layout table hud.tbl (virtual units), 0, 0 for one the table leaves unset
// or an index outside 0-58.
void hud_layout_position(int32_t index, int32_t* x, int32_t* y);
