// The event type names, in type order, as the level editor stores them: the game finds a
// type by its name, the kit's level compiler checks a typed class against them.
#pragma once

#include "gameplay/event.h"

// Ties each event type number to its name: the position in the array is the type, so the order is
// data. event_type_from_name walks it ignoring case and returns the index, and event_type_name
// reads it the other way. Inserting or removing a name shifts all later types, including those
// that environment_event_new gives as bare numbers, such as 46 for Fog_State and 110 for Slow_Mo.
// A surplus name does not compile, but a missing one leaves a null at the end, which the name
// search would pass to strcasecmp.
inline constexpr const char* Event_type_names[EVENT_TYPE_COUNT] = {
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
