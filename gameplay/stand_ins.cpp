// Least stand-ins for what the spine calls before the owning module is built; each is
// replaced in place by the real function when that module lands.

#include <cstdio>
#include <strings.h>

#include "gameplay/cutscene.h"
#include "gameplay/gameplay.h"
#include "graphics/font.h"

int32_t view_frame_count;
bool gameplay_is_paused() { return false; }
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

void level_clear_last_name() {}
void level_init_paths() {}
void level_init_messages() {}
void trigger_init() {}
void ambient_init() {}
void event_init() {}
void cutscene_init() {}
void objective_init() {}
#include "gameplay/gameplay.h"
void trigger_unlink(trigger_object*) {}

// What the static renderers read of the game frame.
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
int32_t Render_frame_number;

// The event look-up of the level fix-up.
event* event_find_by_uid(int32_t) { return nullptr; }
int32_t event_get_handle(const event*) { return -1; }
int32_t trigger_activation_kind(const trigger_object*) { return 1; }
uint32_t trigger_flags(const trigger_object*) { return 0; }
bool trigger_lists_object(const trigger_object*, object_handle) { return false; }
void trigger_try_activate(trigger_object*, game_object*, bool, bool) {}

int32_t Render_object_count;

// The type names, in type order, as the level editor stores them.
static const char* const Event_type_names[123] = {
    "Play_Sound", "Slay_Object", "Remove_Object", "Invert", "Teleport", "Goto", "Goto_Player", "Look_At",
    "Shoot_At", "Explode", "Play_Animation", "Heal", "Armor", "Message", "When_Dead", "Continuous_Damage",
    "Shake_Player", "Give_Item_To_Player", "Cyclic_Timer", "Load_Level", "Make_Invulnerable",
    "Drop_Point_Marker", "Follow_Waypoints", "Follow_Player", "Set_Friendliness", "Set_Light_State", "Switch",
    "Set_AI_Mode", "Goal_Create", "Goal_Check", "Goal_Set", "Attack", "Attack_Player", "Music_Start",
    "Music_Stop", "Bolt_State", "Set_Gravity", "Alarm", "Go_Undercover", "Delay", "UnHide",
    "Push_Region_State", "When_Hit", "Item_Pickup_State", "Cutscene_Start", "Strip_Player_Weapons",
    "Fog_State", "Detach", "Skybox_State", "Black_Out_Player", "Turn_Off_Physics", "Holster_Weapon",
    "Modify_Rotating_Mover", "Clear_Endgame_If_Killed", "Enable_Navpoint", "Play_Explosion", "Endgame",
    "Mover_Pause", "Countdown_Begin", "Countdown_End", "When_Countdown_Over", "When_Enter_Vehicle",
    "When_Try_Exit_Vehicle", "Never_Leave_Vehicle", "Drop_Weapon", "When_Cutscene_Over",
    "When_Countdown_Reaches", "Demo_End", "When_Life_Reaches", "When_Armor_Reaches", "Reverse_Mover", "AND",
    "Enable_Cutscene_Control", "Player_Bodysnatch", "When_React_To_Player", "Always_Face_Target",
    "Objective_Create", "Objective_Delete", "Objective_Change", "Objective_Clear_All", "Objective_Succeed",
    "Objective_Fail", "Objective_Has_Succeeded", "Objective_Has_Failed", "When_Objective_Succeeded",
    "When_Objective_Failed", "When_Goal_Satisfied", "Rain", "Entity_Respawn", "Liquid_Depth", "Unhide_Brush",
    "Destroy_Brush", "Drip_Generator", "Change_Mover_Spline", "Attach_Player", "VFX_State",
    "When_Search_Fails", "Debug_Message", "Set_Alpha", "Stop_Always_Simulate", "Show_Health_Bar",
    "Enable_Rigged_Explosives", "Vel_Mult", "Kill_Glare", "Hide_Room", "Ignite_Entity",
    "Attach_Vehicle_To_Player", "Allow_Vehicle_Exit", "Carvex_Pregame", "Entity_Effects_Off", "Slow_Mo",
    "Hint", "Player_Status_Reset", "Entity_Shock", "Mouth_Move_Start", "Mouth_Move_Stop",
    "Attach_Effect_To_Player", "Unhide_When_Dead", "Set_Weapon", "No_Flinch", "Draw_String", "Karma",
    "Clear_Boarded_Flag",
};
int32_t event_type_from_name(const char* name)
{
    for (int32_t i = 0; i < 123; ++i)
        if (strcasecmp(Event_type_names[i], name) == 0) return i;
    return -1;
}

#include "gameplay/level_region.h"
bool level_region_blocks_fall_damage(const vector3*) { return false; }

// What the players and cameras ask of the level scripting and cut-scenes.
#include "core/matrix.h"
#include "gameplay/event.h"
void event_rebind_links(int32_t, int32_t) {}
void cutscene_get_camera_pos(vector3* out) { *out = {0, 0, 0}; }
void cutscene_get_camera_orient(matrix3* out) { matrix_identity(out); }
// What clutter and the object drawing passes ask of the game flow.
#include "effects/effect.h"
#include "gameplay/cutscene.h"
#include "gameplay/trigger.h"
bool cutscene_targets_object(const game_object*) { return false; }
void trigger_draw_debug(trigger_object*) {}
trigger_object* trigger_find_by_uid(int32_t) { return nullptr; }
trigger_object* trigger_from_handle(object_handle handle)
{
    game_object* obj = obj_from_handle(handle);
    return obj != nullptr && obj->type == OBJ_TRIGGER ? reinterpret_cast<trigger_object*>(obj) : nullptr;
}
void trigger_fire(trigger_object*, object_handle, int32_t) {}
bool trigger_can_activate(trigger_object*, game_object*, bool, bool) { return true; }
// Until the trigger record lands: a sphere of the object's radius.
int32_t trigger_shape(const trigger_object*) { return 0; }
float trigger_radius(const trigger_object* trigger) { return trigger->head.radius; }
vector3 trigger_box_size(const trigger_object*) { return {0, 0, 0}; }
void event_activate(event*, int32_t, int32_t, int32_t, int32_t) {}
void event_activate_by_index(int32_t, int32_t, int32_t) {}
int32_t event_lateness_ms() { return 0; }

// The in-game frame's calls into the pause, the level scripting and the ambient sounds.
void gameplay_pause(int32_t) {}
void gameplay_unpause(bool) {}
void gameplay_draw_pause_screen() {}
void event_process_all() {}
void trigger_process_all() {}
void ambient_do_frame() {}
bool cutscene_camera_active() { return false; }
int32_t Foley_underwater_loop = -1;
#include "gameplay/trigger.h"
bool trigger_try_all(game_object*) { return false; }

// What explosions offer the triggers.
#include "gameplay/trigger.h"
int32_t Trigger_explosion_stand_in_count = 0;
bool trigger_notify_explosion(const vector3*)
{
    ++Trigger_explosion_stand_in_count;
    return false;
}
