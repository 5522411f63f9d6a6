// Capture the flag: the two flags (red 0, blue 1) and their bases, stealing, carrying on the
// carrier's back, capturing, dropping and returning, the kill credit of the flag game, the
// queries the bots and the drawing ask, the HUD of one view and the flag console commands.
// The match core reaches the rules through game_rules.h. Main thread only.
#pragma once

#include <cstdint>

#include "core/matrix.h"
#include "core/vector.h"
#include "graphics/gr_screen.h"

struct entity;
struct player;
struct g_path_node;

constexpr float CTF_RETURN_SECONDS = 30.0f;
constexpr float CTF_RETURN_BELOW_HEIGHT = -60.0f;
constexpr float CTF_DEFEND_RANGE = 5.0f;

struct ctf_flag_state {
    int32_t item_type;  // looked up once, -1 none
    int32_t item;       // flag item handle, -1 none
    uint8_t at_home;
    int32_t carrier;    // entity handle, -1 none
    int32_t carrier_tag;  // the carrier's "Back" tag, looked up once per carrier (-1 none)
    vector3 base_position;
    matrix3 base_orientation;
    g_path_node* base_node;
    float return_timer;  // seconds lying dropped
    int32_t captures;
    float homed_at;      // level time it last went home (-1 never)
};
extern ctf_flag_state Ctf_flags[2];
extern uint8_t Ctf_one_capture_left_announced;

// Text ids.
enum : int32_t {
    CTF_TEXT_DISTANCE = 382,
    CTF_TEXT_YOU_RETURNED_RED = 383,
    CTF_TEXT_RETURNED_RED = 384,
    CTF_TEXT_YOU_CAPTURED_BLUE = 385,
    CTF_TEXT_CAPTURED_BLUE = 386,
    CTF_TEXT_YOU_RETURNED_BLUE = 387,
    CTF_TEXT_RETURNED_BLUE = 388,
    CTF_TEXT_YOU_CAPTURED_RED = 389,
    CTF_TEXT_CAPTURED_RED = 390,
    CTF_TEXT_YOU_HAVE_BLUE = 391,
    CTF_TEXT_HAS_BLUE = 392,
    CTF_TEXT_YOU_HAVE_RED = 393,
    CTF_TEXT_HAS_RED = 394,
};

void ctf_capture_flag(entity* e);
void ctf_return_flag(int32_t team, entity* returner);
void ctf_steal_flag(entity* e);
void ctf_drop_flag(entity* victim);

// Queries for the bots, the drawing and the scoreboard (team 0 red, 1 blue).
void ctf_get_flag_base_pos(vector3* out, int32_t team);
void ctf_get_enemy_base_pos(vector3* out, int32_t team);
int32_t ctf_get_own_flag(int32_t team);
int32_t ctf_get_enemy_flag(int32_t team);
bool ctf_has_enemy_flag(const entity* e);
bool ctf_flag_at_home(int32_t team);
bool ctf_enemy_flag_at_home(int32_t team);
bool ctf_flag_dropped(int32_t team);
bool ctf_enemy_flag_dropped(int32_t team);
entity* ctf_get_flag_carrier(int32_t team);
g_path_node* ctf_get_flag_base_node(int32_t team);
g_path_node* ctf_get_enemy_base_node(int32_t team);
int32_t ctf_red_captures();
int32_t ctf_blue_captures();

// A temporary path node at the position for the bots; null when the node pool or table is full.
g_path_node* ctf_make_base_node(const vector3* position);

// One piece of the flag HUD of a view: a bitmap (-1 none) or a text, in virtual units.
struct ctf_hud_piece {
    int32_t bitmap;
    char text[64];
    int32_t x, y;
    color colour;
    bool centred;
    bool pixels;  // x, y in pixels of the view (the markers over projected points)
};
constexpr int32_t CTF_HUD_MAX_PIECES = 8;
// What ctf_draw_hud draws for the player this frame, in order; the count written.
int32_t ctf_hud_pieces(player* p, bool hide_counts, ctf_hud_piece* out, int32_t max);
void ctf_draw_hud(player* p, bool hide_counts);
