// The in-game frame of state 12 and the passes it shares with the cut-scene and split-screen
// frames: the simulation step, the 3D view of one player, its post-world passes and 2D layer.
#pragma once

#include <cstdint>

struct player;

enum : uint32_t {
    LEVEL_FLAG_LOADED = 1,
    LEVEL_FLAG_COUNTDOWN_EXPIRED = 2,
};

// Frame-wide state; Render_view_player is declared with the game flow, Level_time in core/timer.h.
extern bool Gameplay_first_frame;   // from entering state 12 to the end of its first frame
extern float Level_time_2;          // the second level clock (HUD markers, first-person overlays)
extern float Level_countdown;       // counts down while above 0
extern uint32_t Level_flags;        // LEVEL_FLAG_*
extern float View_fov;
extern float Default_far_distance;  // 275
extern int32_t Underwater_loop;     // -1 when not playing
extern bool Fogme_on;               // the `fogme` override
extern bool Framerate_display;      // `fps`
extern bool Choke_count;
extern bool Show_framerate_graph, Show_movemode, Level_render_fog, Glass_render_web, Rotating_mover_info,
    Entity_fire_info, Show_carvex_stats, Gameplay_show_stats;

// The level's screen fade: while rate is above 0 its value rises by rate per second.
struct level_screen_fade {
    float rate;
    float value;
};
extern level_screen_fade Level_screen_fade;

// Black over the whole screen with that alpha (0-255).
void fill_screen_black(int32_t alpha);
void gameplay_simulate_frame();
void gameplay_render_prepass();
void gameplay_render_overlays(player* p, int flags);
void gameplay_render_frame(player* p, int flags);
void gameplay_render_statistics(int32_t x, int32_t y);
// The rate counts as smooth from 59 frames per second: green, else dark red.
bool gameplay_framerate_is_smooth(float fps);
