// The head-up display: the layout of hud.tbl, the HUD colours and console switches, each local
// player's message queue and the message log, the talking heads of hud_personas.tbl, the ammo
// counter, the reticle and the health display. Coordinates are in the 512 x 448 virtual screen.
// Main thread only; hud_init runs once, from the one-time initialisation (state 1).
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/timer.h"
#include "core/vector.h"
#include "graphics/gr_screen.h"

struct player;
struct entity;
struct character_instance;

constexpr int32_t HUD_POSITIONS = 59;
constexpr int32_t HUD_MESSAGE_SLOTS = 8;
constexpr int32_t HUD_MESSAGE_TEXT = 192;
constexpr int32_t HUD_MAX_HINTS = 32;
constexpr int32_t HUD_HINT_TEXT = 256;
constexpr int32_t HUD_MAX_PERSONAS = 10;
constexpr int32_t HUD_MAX_MARKERS = 32;

// Message flags.
enum : int32_t {
    HUD_MSG_STICKY = 0x2,        // a help box that stays its 30 s
    HUD_MSG_CENTRE_PULSE = 0x4,  // the multiplayer pulse in the title font
};

struct hud_position {
    int32_t x, y;
};
extern hud_position Hud_positions[HUD_POSITIONS];

extern bool Hud_disabled;
extern color Hud_color_message_default, Hud_color_score_text, Hud_color_objective_succeeded,
    Hud_color_objective_failed, Hud_color_centre_message, Hud_color_white, Hud_color_unlock, Hud_tint,
    Hud_reticle_tint;
// Set when a level end unlocks new content; the HUD shows its notice.
extern uint8_t Hud_unlock_notice;

// Start-up, level reset, per-frame update and the HUD of one player's view.
void hud_init();
void hud_load_positions();
void hud_level_reset();
void hud_update(player* p);
void hud_render(player* p);
void hud_set_center_message(const char* text, int32_t x, int32_t y, int32_t ms);
// Text of the mission timer for a number of seconds.
void hud_format_mission_timer(float seconds, char* out, int32_t size);

// Target markers of clutter that triggers point at: restart one's flash, or drop it.
void hud_restart_marker(int32_t object_handle, int32_t ms);
void hud_remove_marker(int32_t object_handle);

// A position of the HUD layout table hud.tbl (virtual units), 0, 0 for one the table leaves unset
// or an index outside 0-58.
void hud_layout_position(int32_t index, int32_t* x, int32_t* y);
void hud_draw_markers(player* p);
int32_t hud_marker_count();

// The weapon-selection strip (drawn by the weapon strip module).
void hud_init_weapon_strip();
// Steps the open weapon strip from the player's input (frozen: not in play, or paused).
void hud_cycle_weapon_strip(player* p, bool frozen);
// Rebuilds the strip from the player's weapon order and shows it; keep_previous stays on the
// weapon type that was current in it.
void hud_build_weapon_strip(player* p, bool keep_previous);
void hud_weapon_strip_input(player* p);
void hud_draw_weapon_strip(player* p);
// What tests read of a local player's strip: its weapon types in order, and the current one.
struct hud_weapon_strip_view {
    int32_t count;
    int32_t current;
    float offset, target;
    const int32_t* types;
};
hud_weapon_strip_view hud_weapon_strip_state(const player* p);

// Messages. hud_add_message queues a text on the player's queue (tokens between `$` signs name
// controls); it returns the player's message count.
int hud_add_message(const char* text, player* p, int flags, int display_ms, const color* colour);
// The wording of one token (at most 63 characters); an unknown token is fatal.
const char* hud_expand_token(const char* token, bool capitalise);
void hud_message_step(player* p);
void hud_draw_help_box(player* p);
void hud_clear_player_help(player* p);
// False when nothing is shown; else true, with centre_pulse set for a pulse message.
bool hud_current_message(player* p, bool* centre_pulse);
// The text being shown (null when none).
const char* hud_current_message_text(player* p);
// Dismisses the player's help message when one is up; false when none.
bool hud_help_dismiss(player* p);
void hud_load_hints();
int32_t hud_hint_count();
const char* hud_hint_text(int32_t n);
// The Hint level event: hint n to the main local player when its hint option is on.
void hud_show_hint(int32_t n);
struct player_hud_message;
void hud_log_message(const player_hud_message* entry);
extern bool Hud_message_logging;
// Replaces `$` in a name that is formatted into a HUD text, so that it reads as a name.
void hud_sanitize_name(char* name);

// Talking heads. The head render target draws the speaking persona's character from the
// persona's own camera, lit from the fixed hud_head_light_matrix.
struct hud_persona {
    char name[16];
    char mesh[64];
    char skeleton[24];
    char display_name[16];
    vector3 camera_pos;
    vector3 camera_dir;
    int32_t fov;                     // degrees
    character_instance* instance;    // null until the first message, or when it cannot be made
    int32_t voice;
    int32_t sound;
    char text[192];
    timestamp end;
};
extern matrix3 hud_head_light_matrix;
void hud_load_personas();
int32_t hud_persona_count();
// Persona index's record, null outside the table.
const hud_persona* hud_get_persona(int32_t index);
int32_t hud_find_persona(const char* name);
int32_t hud_play_persona_message(const char* text, int32_t persona, int32_t sound, const char* anim);
void hud_stop_persona_message();
void hud_persona_step();
// From the render pre-pass, for each local player's entity, before the world is drawn.
void hud_render_persona_head(entity* e);
void hud_draw_persona_box(player* p);
void hud_persona_level_reset();
int32_t hud_speaking_persona();

// The ammo counter (from the guns' ammo-display operation) and the reticle.
void hud_draw_ammo(entity* e, int32_t ammo_type, int32_t clip_size, int32_t clip, int32_t second_clip,
                   int32_t second_clip_size, int32_t second_ammo_type);
void hud_draw_reticle(player* p);
// The reticle the view shows now, -1 none.
int32_t hud_reticle_bitmap(player* p);
void hud_ammo_level_reset(player* p);

// The health display.
void hud_damage_indicator_step(player* p);
void hud_draw_damage_indicators(player* p);
void hud_draw_sp_health(player* p);
void hud_draw_health(player* p);
