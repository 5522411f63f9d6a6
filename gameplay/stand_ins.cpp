// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "graphics/font.h"

char Level_file_name[LEVEL_FILE_NAME_SIZE];
uint8_t Ending_pending;
int32_t view_frame_count;
bool gameplay_is_paused() { return false; }
// The devices in their order (controllers, keyboard, mouse); the states' own input comes later.
void gameplay_poll_state_input()
{
    ctrl_poll_joysticks();
    key_poll();
    mouse_poll();
}
void gameplay_end_frame(int) {}
void gameplay_close_level(int) {}
void gameplay_exit_level() {}
void gameplay_load_level() {}
void gameplay_autosave_profile() {}
void gameplay_enter_in_game(int) {}
void gameplay_leave_in_game(int) {}
void gameplay_play_frame(int) {}
// The five start-up fonts, the HUD font the default.
void gameplay_load_fonts()
{
    Gr_font_hud = gr_load_font("hudPC.kf", -1);
    Gr_font_interface = gr_load_font("interfacePC.kf", -1);
    Gr_font_title = gr_load_font("title2.kf", -1);
    Gr_font_bigtitle = gr_load_font("bigtitle.kf", -1);
    Gr_font_small = gr_load_font("smallfont.kf", -1);
    gr_load_font("hudPC.kf", -1);
    gr_set_font_by_name("hudPC.kf");
}
bool cutscene_is_playing() { return false; }
void cutscene_run_frame(int) {}

// Start-up steps of the one-time initialisation.
#include "gameplay/ambient.h"
#include "gameplay/event.h"
#include "gameplay/foley.h"
#include "gameplay/level.h"
#include "gameplay/objective.h"
#include "gameplay/trigger.h"
#include "core/game_state.h"

void gameplay_load_table() {}
void gameplay_begin_level_load() { gamestate_set(GS_LEVEL_LOAD, false); }
char Next_level_name[LEVEL_NAME_SIZE];
void level_clear_last_name() {}
void level_init_paths() {}
void level_init_messages() {}
void foley_init() {}
void trigger_init() {}
void ambient_init() {}
void event_init() {}
void cutscene_init() {}
void objective_init() {}
void level_set_current_name(const char*) {}
#include "gameplay/gameplay.h"
bool gameplay_setup_fog(bool, int32_t, int32_t, float) { return false; }
void trigger_unlink(trigger_object*) {}
int32_t foley_find(const char*) { return -1; }

// What the static renderers read of the game frame.
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
float Level_time;
int32_t Render_frame_number;
bool gameplay_choose_render_mode(int32_t, int32_t, int32_t* mode) {
    *mode = -1;
    return false;
}

// The event look-up of the level fix-up.
event* event_find_by_uid(int32_t) { return nullptr; }
int32_t event_get_handle(const event*) { return -1; }
int32_t trigger_activation_kind(const trigger_object*) { return 1; }
uint32_t trigger_flags(const trigger_object*) { return 0; }
bool trigger_lists_object(const trigger_object*, object_handle) { return false; }
void trigger_try_activate(trigger_object*, game_object*, bool, bool) {}
void foley_play_on_object(int32_t, game_object*) {}

// game.tbl values, until its reader lands.
#include "gameplay/gameplay.h"
float game_tbl_max_entity_jump_height() { return 1.2f; }
float game_tbl_lava_damage_per_second() { return 50.0f; }
float game_tbl_acid_damage_per_second() { return 25.0f; }
