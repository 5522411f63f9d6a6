// The player's developer console commands: cheating, debugging cameras and targets. Each acts on
// the main local player only when the console runs it, and is harmless without a level.
#include <cstring>

#include "core/console.h"
#include "entities/entity.h"
#include "interface/hud.h"
#include "interface/menu_screens.h"
#include "objects/object_pool.h"
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"
#include "player_weapons/weapon_core.h"

namespace {

// Carries out the player's developer console commands by calling into the player, camera, weapon,
// object and profile modules. The CONSOLE_COMMAND entries at the end tie a name and help text to a
// handler here. A handler that acts first tests Console_run, then fetches its arguments with
// console_get_arg, which leaves the results in the Console_arg globals for the handler to read
// before the next fetch. The player, its entity and its camera are looked up afresh at each run,
// and a missing one ends the command without effect.
constexpr int32_t SET_VIEW_SELF = -999;
constexpr float KILL_DAMAGE = 1000.0f;

// Null both when there is no main player and when its handle gives no entity, so callers need just
// one test.
entity* main_entity() { return Main_player ? entity_from_handle(Main_player->entity_handle) : nullptr; }
player_camera* main_camera() { return Main_player ? Main_player->camera : nullptr; }

void give_all_handler()
{
    if (Console_run) player_give_all(true);
}

void pcollide_handler()
{
    // Flips only the player's own switch. player_update copies it into the entity's physics flags,
    // so the change shows at the next update of a living player.
    if (Console_run && Main_player) Main_player->world_collision = !Main_player->world_collision;
}

void teleport_handler()
{
    if (!Console_run) return;
    vector3 position;
    // The three fetches must stay in x, y, z order, because each pass takes the next argument of
    // the line and stores it before the following fetch overwrites Console_arg_float.
    float* parts[3] = {&position.x, &position.y, &position.z};
    for (float* part : parts) {
        console_get_arg(CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT);
        *part = Console_arg_float;
    }
    if (entity* e = main_entity()) obj_set_position(&e->head, &position);
}

void kill_handler()
{
    if (!Console_run) return;
    // Death comes from a large hit sent through entity_damage and not from writing the life value,
    // so the usual damage handling runs.
    if (entity* e = main_entity()) entity_damage(e, KILL_DAMAGE, -1, -1, -1, nullptr);
}

void invulnerable_handler()
{
    if (!Console_run) return;
    // An argument is fetched for each slot that has an entity, so players can be set one by one:
    // "invulnerable 1 0" protects the first and makes the second mortal. Where no number is left
    // the flag is toggled. Slots without an entity are skipped before the fetch and use up no
    // argument.
    for (int32_t slot = 0; slot < MAX_LOCAL_PLAYERS; ++slot) {
        entity* e = Local_players[slot] ? entity_from_handle(Local_players[slot]->entity_handle) : nullptr;
        if (e == nullptr) continue;
        const uint32_t type = console_get_arg(CONSOLE_ARG_INT | CONSOLE_ARG_NONE);
        if (type & CONSOLE_ARG_INT) {
            if (Console_arg_int != 0)
                e->head.flags |= OF_INVULNERABLE;
            else
                e->head.flags &= ~static_cast<uint32_t>(OF_INVULNERABLE);
        } else {
            e->head.flags ^= OF_INVULNERABLE;
        }
        // Reads the flag after the change, so the message reports the new state whether it was set
        // or toggled.
        console_printf((e->head.flags & OF_INVULNERABLE) ? "Player %d is invulnerable" : "Player %d is mortal again",
                       slot + 1);
    }
}

void freelook_handler()
{
    if (!Console_run) return;
    player_camera* cam = main_camera();
    if (cam == nullptr) return;
    // Only the two modes named here are exchanged; in another mode, such as orbit or fixed, the
    // command leaves the camera alone.
    if (camera_get_mode(cam) == CAMERA_FREELOOK)
        camera_set_first_person(cam);
    else if (camera_get_mode(cam) == CAMERA_FIRST_PERSON)
        camera_set_freelook(cam);
}

void nothing_handler() {}

void hide_target_handler()
{
    if (!Console_run) return;
    // Debug_target is a handle, so the object may be gone by now; the lookup then gives null and
    // nothing is hidden.
    game_object* obj = obj_from_handle(Debug_target);
    if (obj == nullptr) return;
    if (obj_is_hidden(obj))
        obj_unhide(obj);
    else
        obj_hide(obj);
}

void select_weapon_handler()
{
    if (!Console_run) return;
    // Accepting a quoted argument lets a weapon name that contains spaces be given as one piece.
    console_get_arg(CONSOLE_ARG_WORD | CONSOLE_ARG_QUOTED);
    const int32_t type = weapon_type_from_name(Console_arg);
    if (!weapon_type_valid(type)) {
        console_printf("Invalid weapon name: %s\n", Console_arg_typed);
        return;
    }
    player* p = Main_player;
    if (p == nullptr) return;
    // A switch already in state 2 with its new gun loaded is called off first. The gun is unloaded
    // before its pointer is cleared, as the pointer is needed for the unload, and state 0 lets
    // player_select_weapon start from no switch in progress.
    if (p->switch_state == 2 && p->incoming_fp_gun != nullptr) {
        gun_fp_unload(p->incoming_fp_gun);
        p->incoming_fp_gun = nullptr;
        p->switch_state = 0;
    }
    player_select_weapon(p, type, false, false, false, false);
}

void set_view_handler()
{
    if (!Console_run) return;
    console_get_arg(CONSOLE_ARG_INT);
    if (Main_player == nullptr) return;
    // The special number -999 brings the view back to the player's own entity; other numbers are
    // looked up as unique IDs. When neither gives an entity the player hears the negative beep and
    // the view stays as it was.
    entity* e = Console_arg_int == SET_VIEW_SELF ? main_entity() : entity_from_uid(Console_arg_int);
    if (e == nullptr) {
        player_negative_beep();
        return;
    }
    player_set_view_object(Main_player, &e->head);
}

void set_ammo_handler()
{
    if (!Console_run) return;
    console_get_arg(CONSOLE_ARG_INT);
    entity* e = main_entity();
    if (e != nullptr && e->current_gun != nullptr && Console_arg_int >= 0) e->current_gun->gun_fill_ammo();
}

void endgame_handler()
{
    if (Console_run) endgame_run_script("missile");
}

void mark_all_levels_handler()
{
    if (Console_run) profile_mark_all_levels();
}

void drop_fixed_cam_handler()
{
    if (!Console_run) return;
    player_camera* cam = main_camera();
    if (cam == nullptr) return;
    // Position and orientation are captured together, so the stored pose is that of one moment.
    // The camera mode does not change here; the player keeps the current view until the fixed
    // camera is chosen.
    camera_get_pos(cam, &Camera_fixed_position);
    camera_get_orient(cam, &Camera_fixed_orientation);
    hud_add_message("Fixed camera dropped, press ~4 to view from camera", Main_player, 0, 0, nullptr);
}

// One body serves the mode commands. Mode and its setter are template arguments, so each use
// becomes a plain function without parameters, the form the other handlers have. A camera already
// in that mode is left alone, so its setter does not run a second time.
template <int32_t Mode, bool (*Set)(player_camera*)>
void camera_mode_handler()
{
    if (!Console_run) return;
    player_camera* cam = main_camera();
    if (cam != nullptr && camera_get_mode(cam) != Mode) Set(cam);
}

}  // namespace

CONSOLE_COMMAND(Cmd_give_all, "give_all", "Give main player all weapons and inventory", give_all_handler);
CONSOLE_COMMAND(Cmd_pcollide, "pcollide", "Toggle if player collides with the world", pcollide_handler);
CONSOLE_COMMAND(Cmd_teleport, "teleport", "Teleport to an x,y,z", teleport_handler);
CONSOLE_COMMAND(Cmd_kill, "kill", "Kill self", kill_handler);
CONSOLE_COMMAND(Cmd_invulnerable, "invulnerable", "Make all players invulnerable", invulnerable_handler);
CONSOLE_COMMAND(Cmd_freelook, "freelook", "Toggle between freelook and first person", freelook_handler);
CONSOLE_COMMAND(Cmd_target_closest, "target_closest", "Target closest object", nothing_handler);
CONSOLE_COMMAND(Cmd_kill_target, "kill_target", "Kill current target", nothing_handler);
CONSOLE_COMMAND(Cmd_target, "target", "Target an object by unique ID", nothing_handler);
CONSOLE_COMMAND(Cmd_hide_target, "hide_target", "Hide current target, unhide if already hidden", hide_target_handler);
CONSOLE_COMMAND(Cmd_select_weapon, "select_weapon", "Select the specified weapon", select_weapon_handler);
CONSOLE_COMMAND(Cmd_set_view, "set_view", "Set camera view from entity with specified UID", set_view_handler);
CONSOLE_COMMAND(Cmd_set_ammo, "set_ammo", "set_ammo", set_ammo_handler);
CONSOLE_COMMAND(Cmd_endgame, "endgame", "force endgame", endgame_handler);
CONSOLE_COMMAND(Cmd_profile_mark_all_levels, "profile_mark_all_levels", "Adds one to each level's completion",
                mark_all_levels_handler);
CONSOLE_COMMAND(Cmd_drop_fixed_cam, "drop_fixed_cam", "Drop a fixed camera", drop_fixed_cam_handler);
// The extra parentheses are needed: without them the preprocessor would split the template
// arguments at their comma and pass the macro too many arguments.
CONSOLE_COMMAND(Cmd_orbit_cam, "orbit_cam", "Orbit camera around current target",
                (camera_mode_handler<CAMERA_ORBIT, camera_set_orbit>));
CONSOLE_COMMAND(Cmd_ps2_firstperson, "ps2_firstperson", "<PS2 only> enter first person camera",
                (camera_mode_handler<CAMERA_FIRST_PERSON, camera_set_first_person>));
CONSOLE_COMMAND(Cmd_ps2_freelook, "ps2_freelook", "<PS2 only> enter freelook",
                (camera_mode_handler<CAMERA_FREELOOK, camera_set_freelook>));
CONSOLE_COMMAND(Cmd_ps2_fixed_cam, "ps2_fixed_cam", "<PS2 only> lock to fixed camera",
                (camera_mode_handler<CAMERA_FIXED, camera_set_fixed>));
CONSOLE_COMMAND(Cmd_ps2_3rd_person, "ps2_3rd_person", "<PS@ only> enter 3rd person camera",
                (camera_mode_handler<CAMERA_THIRD_PERSON, camera_set_third_person>));
