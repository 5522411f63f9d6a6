// The model viewer (state 52): a list of the level list's main characters, enemies, friends or
// weapons, and the selected one as a lit 3D model that fades in once it has stayed selected for
// half a second, turned with the arrows or the rotate buttons; locked items show question marks,
// "LOCKED" and their unlock text. A loaded model lives in the viewer's own memory groups and is
// released with its packages on every step. Module state is file-level. Main thread only.
#pragma once

#include "core/matrix.h"
#include "core/memory.h"
#include "interface/levels_table.h"
#include "interface/screens/menu_character.h"
#include "interface/ui/menu_controls.h"

#include <cstdint>

constexpr int32_t VIEWER_ROWS = 6;
constexpr float VIEWER_LOAD_DELAY_MS = 500.0f;
constexpr float VIEWER_TURN = 0.1f;

enum : int32_t { VIEWER_MAIN_CHARS = 1, VIEWER_ENEMIES = 2, VIEWER_FRIENDS = 3, VIEWER_WEAPONS = 4 };
// The controls in the mouse's order.
enum : int32_t {
    VIEWER_UP_ARROW = 6,
    VIEWER_DOWN_ARROW = 7,
    VIEWER_BACK = 8,
    VIEWER_NANO = 9,
    VIEWER_ROTATE_LEFT = 10,
    VIEWER_ROTATE_RIGHT = 11,
    VIEWER_CONTROLS = 12,
};

extern int32_t Viewer_kind;

struct viewer_state {
    int32_t count, selection, scroll;
    float unlocked_fraction;
    int32_t phase;          // 0 slide in, 1 active, 2 slide out, 3 done
    float timers[3];
    matrix3 initial, orient;
    float model_fade;
    float delay_ms;         // left before the scheduled load
    bool loading, character_load;
    int32_t padlock_bm;
    // The shown model.
    base_character* base;
    character_instance* instance;
    menu_prop_slot props[LEVELS_MAX_PROPS];
    k3d_mesh* mesh;
    char mesh_package[64];
    bool shared_base;       // one of the main menu's two characters
};
extern viewer_state Viewer;
extern ui_control Viewer_rows[VIEWER_ROWS];
extern ui_control Viewer_up, Viewer_down;
extern ui_text_button Viewer_back, Viewer_nano, Viewer_rotate_left, Viewer_rotate_right;

// The scene's console variables.
extern vector3 EGALS_cam_dir, EGALS_cam_pos, EGALS_render_pos_char, EGALS_render_pos_static, EGALS_ambient_color;
extern vector3 EGALS_light_1_pos, EGALS_light_2_pos;
extern float EGALS_cam_fov;
extern color EGALS_light_1_color, EGALS_light_2_color;

// What the viewer asks of the model layer; tests put recorders in.
struct viewer_calls {
    void (*nano_pulse)(character_instance* instance, uint8_t pulses, float offset, float phase);
};
extern viewer_calls Viewer_calls;

void menu_viewer_input(int32_t controller);
void menu_viewer_draw(float slide);
void menu_viewer_draw_panel(float slide);
void menu_viewer_draw_description(int32_t x);
void menu_viewer_controls();
void menu_viewer_scroll_to_selection();
void menu_viewer_schedule_character();
void menu_viewer_schedule_mesh();
void menu_viewer_load_character();
void menu_viewer_load_mesh();
void menu_viewer_release_model();
const char_display* menu_viewer_item(int32_t index);
const extras_weapon* menu_viewer_weapon_item(int32_t index);
const menu_char* menu_viewer_main_item(int32_t index);
void menu_viewer_reset_phases();
bool menu_viewer_locked(int32_t index);
