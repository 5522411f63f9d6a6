// A level from its name to play and back: the level states' work, level_load and
// level_unload, the per-level resets in their fixed order, the start-up fix-ups and the
// hard-wired per-level cases.
#include "gameplay/level_lifecycle.h"
#include "interface/screens/endgame.h"
#include "interface/hud.h"

#include "player_weapons/player_rumble.h"
#include "audio_input/game_sound.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/music.h"
#include "audio_input/sound_core.h"
#include "core/cfile.h"
#include "core/console.h"
#include "core/game_state.h"
#include "core/matrix.h"
#include "core/memory.h"
#include "core/stream_reader.h"
#include "core/timer.h"
#include "core/toc.h"
#include "effects/bolt.h"
#include "effects/glare.h"
#include "effects/weather.h"
#include "effects/effect.h"
#include "effects/effect_pool.h"
#include "effects/particles.h"
#include "effects/screen_waves.h"
#include "effects/glass_shards.h"
#include "effects/carvex_fx.h"
#include "effects/debris.h"
#include "effects/trails.h"
#include "entities/ai.h"
#include "entities/ai_scripted.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/movemode.h"
#include "entities/skill.h"
#include "gameplay/ambient.h"
#include "gameplay/cutscene.h"
#include "gameplay/event.h"
#include "gameplay/level_messages.h"
#include "gameplay/objective.h"
#include "gameplay/events/logic_events.h"
#include "gameplay/gameplay.h"
#include "gameplay/game_table.h"
#include "gameplay/ingame_frame.h"
#include "gameplay/level.h"
#include "world/level_region.h"
#include "gameplay/trigger.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "interface/front_end.h"
#include "interface/menu_screens.h"
#include "models/animation.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "multiplayer/match_core.h"
#include "multiplayer/multi.h"
#include "objects/clutter.h"
#include "objects/corpse.h"
#include "objects/dest_brush.h"
#include "objects/item.h"
#include "objects/mover.h"
#include "objects/physics.h"
#include "objects/object_frame.h"
#include "objects/object_pool.h"
#include "player_weapons/autoaim.h"
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/gun.h"
#include "player_weapons/profile.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"
#include "world/bsp.h"
#include "world/fast_renderer.h"
#include "world/fog.h"
#include "world/light.h"
#include "world/portal.h"
#include "world/level_file.h"
#include "world/level_objects.h"
#include "world/level_scripting.h"
#include "world/path_node.h"
#include "world/room.h"
#include "world/solid.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

// Takes a level from a pending name into play and out again. gameplay_load_level resets the
// modules, has level_load read the file, then gameplay_start_level places the player, fires the
// start triggers and asks for the playing state; level_unload releases objects, geometry and
// textures. Pending_name is the level to load next, Level_file_name the one being read or played,
// and LEVEL_FLAG_LOADED tells whether a load has succeeded. In the exit, save and loading states
// the player's entity is carried across, and several steps choose between keeping and resetting by
// that test.
char Level_file_name[LEVEL_FILE_NAME_SIZE];
uint8_t Ending_pending;

namespace {

char Pending_name[LEVEL_PENDING_NAME_MAX + 1];
// Set by gameplay_open_game before any file is read, so it can be true while LEVEL_FLAG_LOADED is
// still clear.
bool Level_open;
int32_t Load_start_ms;

// The load group of a level is its file name without the extension.
void unmount_group_of(const char* file_name)
{
    // Works on a copy, so the caller's name keeps its extension. The cut is at the last dot:
    // "train01.zql" becomes "train01", and a name without a dot is used whole.
    char group[LEVEL_FILE_NAME_SIZE];
    std::snprintf(group, sizeof group, "%s", file_name);
    if (char* dot = std::strrchr(group, '.')) *dot = '\0';
    loadgroup_unmount(group);
}

bool in_transition_state()
{
    const int s = gamestate_current();
    return s == GS_LEVEL_EXIT || s == GS_LEVEL_SAVE || s == GS_LEVEL_LOADING;
}

void fill_empty_pending()
{
    if (Pending_name[0] == '\0')
        std::snprintf(Pending_name, sizeof Pending_name, "%s", game_tbl_first_level_filename());
}

// The first-person skeletons of each weapon type (up to two).
const char* const Fp_weapon_models[][2] = {
    {"12mm handgun", nullptr},          {"Rail_Driver", nullptr},     {"12mm handgun", "12mm handgun left"},
    {"shotgun", nullptr},               {"MP_Right", "MP_Left"},      {"MP_Right", nullptr},
    {"NewGL", nullptr},                 {"Sniper_Rifle", nullptr},    {"Silenced_SMG", nullptr},
    {"Chopper_Turret", nullptr},        {"Rail_Driver", nullptr},     {"Assault_Rifle", nullptr},
    {"Heavy_Machinegun", nullptr},      {"Rocket_Launcher", nullptr}, {"NICW", nullptr},
    {"NanoP_Right", nullptr},           {"NanoP_Right", "NanoP_Left"}, {"Needle_Rifle", nullptr},
    {"Anti_Personnel", nullptr},        {"Ground_Turret", nullptr},   {nullptr, nullptr},
    {nullptr, nullptr},                 {"Ground_Turret", nullptr},   {nullptr, nullptr},
    {"Tank_mg", "Tank_cannon"},         {"mech", nullptr},            {"sub", nullptr},
};
// The rows of Fp_weapon_models are indexed by weapon type, 0 to 26. A type without a model needs
// its row of nulls, because dropping it would shift the types after it.
constexpr int32_t FP_WEAPON_TYPES = sizeof Fp_weapon_models / sizeof Fp_weapon_models[0];

}  // namespace

// Points at the buffer itself, so readers see a new pending name as soon as level_set_next writes
// it.
const char* const Next_level_name = Pending_name;
level_sky_rotation Level_sky_rotation = {0.0f, 0.0f, 'x', {}};

bool level_set_next(const char* file_name)
{
    // A refused name, null or too long, leaves the pending level and its load group as they were.
    if (file_name == nullptr) return false;
    if (std::strlen(file_name) > LEVEL_PENDING_NAME_MAX) {
        console_printf("Level name too long (at most %d characters): %s\n", LEVEL_PENDING_NAME_MAX, file_name);
        return false;
    }
    // The old group has to be unmounted before the buffer is overwritten, as the group's name is
    // derived from it.
    if (Pending_name[0] != '\0') unmount_group_of(Pending_name);
    std::snprintf(Pending_name, sizeof Pending_name, "%s", file_name);
    return true;
}

uint8_t Level_restart_mark;
level_transfer Level_transfer;

void gameplay_begin_level_load()
{
    snd_stop_paused();
    gamestate_set(GS_LEVEL_LOAD, false);
}

void gameplay_restart_level()
{
    // Queues the current level's own file as the next one; from there a restart takes the same
    // path as any other load.
    level_set_next(Level_file_name);
    snd_stop_paused();
    gamestate_set(GS_LEVEL_LOAD, false);
}

void gameplay_exit_level()
{
    // Vibration and sounds stop before the level goes. The pending name is filled in before the
    // loading screen begins, and that screen is told whether this is a transition.
    ctrl_stop_vibration();
    snd_stop_all();
    if (level_is_loaded()) level_unload(false);
    Load_start_ms = timer_get(1000);
    fill_empty_pending();
    menu_begin_loading_screen(in_transition_state() ? 1 : 0);
}

int32_t gameplay_autosave_outcome(bool profile_named, bool device_selected, bool device_tested, bool written)
{
    // The first step that failed decides the code: 0 for an unnamed profile, 2 for no device, 3
    // for a device that failed its test, 4 for a failed write. 1 means saved.
    if (!profile_named) return 0;
    if (!device_selected) return 2;
    if (!device_tested) return 3;
    return written ? 1 : 4;
}

void gameplay_autosave_profile()
{
    if (!in_transition_state()) return;
    const bool named = profile_current_is_named();
    int32_t code = 0;
    if (named) {
        // The level's statistics and the name of the next level go into the profile before it is
        // written, so that the save contains them.
        profile_add_level_stats(Main_player);
        profile_record_level_end(Main_player, Pending_name);
        // Each step runs only if the one before it succeeded, so nothing is written without a
        // selected and tested device. An unnamed profile skips them all and reports 0.
        const bool selected = profile_select_save_device();
        const bool tested = selected && profile_test_save_device();
        code = gameplay_autosave_outcome(true, selected, tested, tested && profile_write_current());
    }
    menu_show_autosave_result(code);
}

void gameplay_open_game()
{
    gameplay_close_level(1);
    Level_open = true;
}

void gameplay_close_level(int reset_view)
{
    // A second call does nothing until gameplay_open_game sets the flag again.
    if (!Level_open) return;
    level_unload(false);
    // Closing with reset_view also ends multiplayer and puts the main player back to view layout
    // 0.
    if (reset_view && Multiplayer_active) {
        Multiplayer_active = 0;
        if (Main_player != nullptr) player_set_view_layout(Main_player, 0);
    }
    Level_open = false;
    snd_stop_paused();
}

bool gameplay_level_is_open() { return Level_open; }

void gameplay_init_level(bool transition)
{
    if (!Level_open) gameplay_open_game();
    // The resets of the modules built so far, in the order of the full list; the others are
    // still to come (ambient sounds, paths, cut-scenes, glares, rain, objectives).
    vfx_free_unreferenced();
    endgame_reset();
    music_playlist_load_level(Pending_name);
    obj_destroy_all();
    entity_level_init();
    // The same value as GAME_TBL_START_GRAVITY, from which the table's jump speed is derived. With
    // a different value here, that speed would no longer match the table's jump height.
    physics_set_gravity(15.0f);
    item_level_reset();
    clutter_level_reset();
    ai_level_init();
    hud_level_reset();
    light_clear_all();
    carvex_fx_init();
    event_clear_all();
    ambient_level_reset();
    cutscene_level_reset();
    objective_level_reset();
    corpse_level_reset();
    fog_level_reset();
    mover_level_reset();
    autoaim_reset();
    player_level_begin_all();
    linefx_reset();
    glare_level_reset();
    portal_level_reset();
    anim_unload_all(false);
    rain_reset();
    effect_tbl_clear_sounds();
    fast_renderer_level_reset();
    trail_pool_init();
    bolts_level_reset();
    if (transition) {
        // A carried player loses flag bits 4 to 9 and 12 to 15 and keeps the others. Outside a
        // transition the players and goals are reset completely instead.
        if (Main_player != nullptr) Main_player->flags &= ~0xF3F0u;
    } else {
        player_level_reset_all();
        goal_clear_all();
    }
    if (multi_game_active()) multi_level_init();
    particle_pool_init();
    weapon_level_reset();
    if (!transition && Main_player != nullptr) Main_player->vehicle_gun_param = -1.0f;
    Ending_pending = 0;
}

void gameplay_place_carried_object(game_object* obj, const vector3* position, const matrix3* orientation,
                                   bool reset_view)
{
    if (obj == nullptr) return;
    // Current, previous and linked positions are set together, and the physics copy after them, so
    // that the jump from the old level does not count as movement.
    obj->position = obj->previous_position = obj->room_link_position = *position;
    if (Level_state.static_solid != nullptr)
        obj_set_room(obj, g_solid_find_room(Level_state.static_solid, nullptr, position, position));
    obj->physics.position = *position;
    obj->orientation = obj->physics.orientation = *orientation;
    // An object with uid -999 keeps it. Any other gets a fresh uid in place of the one it had in
    // the level it left.
    if (obj->uid != -999) obj->uid = obj_take_uid();
    // Something that is not an entity, or has flag 0x2, is moved and unhidden but skips the entity
    // steps below.
    entity* e = obj_is_entity(obj) && !(obj->flags & 0x2u) ? reinterpret_cast<entity*>(obj) : nullptr;
    if (e != nullptr) {
        entity_update_eye(e, true);
        // An entity that arrives falling goes on falling; every other movement mode becomes
        // running.
        if (entity_movemode(e) != MM_FALL) entity_set_movemode(e, MM_RUN);
        if (reset_view) {
            obj->physics.velocity = obj->physics.rot_velocity = {0, 0, 0};
            entity_clear_motion_rates(e);
            // The view keeps pitch and heading and drops the bank, while the body keeps the
            // heading alone. Pitch 0.2, bank 0.1 and heading 1.5 give view angles of 0.2, 1.5, 0
            // and body angles of 0, 1.5, 0.
            float pitch, bank, heading;
            matrix_get_angles(orientation, &pitch, &bank, &heading);
            e->view_angles = {pitch, heading, 0.0f};
            e->body_angles = {0.0f, heading, 0.0f};
            matrix_from_angles(&obj->orientation, 0.0f, 0.0f, heading);
            obj->physics.orientation = obj->orientation;
            matrix_from_angles(&e->eye_orientation, pitch, 0.0f, heading);
            if (e->owner != nullptr && player_night_vision_is_on(e->owner)) player_night_vision_off(e->owner);
            obj->flags &= ~OF_IN_LIQUID;
            e->entity_flags &= ~(0x800u | 0x1000u);
            // The entity arrives on foot: it is detached from its vehicle, and a mech or submarine
            // gun is taken away and replaced by the owner's best weapon.
            entity* vehicle = entity_from_handle(obj->host);
            if (vehicle != nullptr && vehicle != e) entity_detach_rider(vehicle, e, false);
            const int32_t type = gun_weapon_type(e->current_gun);
            if (type == WT_MECH || type == WT_SUB) {
                entity_remove_current_weapon(e);
                if (e->owner != nullptr) player_select_best_weapon(e->owner);
            }
        }
        // Snapping is for ground modes; a falling entity keeps the height it was given.
        if (entity_is_ground_mode(e)) obj_snap_to_floor(obj);
    }
    obj_unhide(obj);
    obj->flags &= ~0x800u;
}

namespace {

// Vehicle guns do not come into a level on foot, and a player starts it with a gun in hand.
void fix_up_player_guns()
{
    for (player* p : Local_players) {
        entity* e = p != nullptr ? entity_from_handle(p->entity_handle) : nullptr;
        if (e == nullptr) continue;
        // A host of -1 means that the player rides nothing. Riders keep their vehicle's gun. On
        // foot a held gun that is not personal is removed, and with empty hands the carried ones
        // that are not personal are freed by type.
        if (e->head.host == -1) {
            if (e->current_gun != nullptr) {
                if (!e->current_gun->gun_class_has_flag(GUN_CLASS_PERSONAL)) entity_remove_current_weapon(e);
            } else {
                for (gun* g : e->guns)
                    if (g != nullptr && !g->gun_class_has_flag(GUN_CLASS_PERSONAL))
                        entity_free_weapon_type(e, g->weapon_type);
            }
        }
        // A gun already on its way in counts as a choice, so no other is picked over it.
        if (e->current_gun == nullptr && p->incoming_fp_gun == nullptr) player_select_best_weapon(p);
    }
}

// What rides a mover starts the level where the mover holds it, with no motion behind it.
void place_mover_riders()
{
    for (game_object* o = obj_list_first(); o != nullptr; o = obj_list_next(o)) {
        game_object* host = obj_from_handle(o->host);
        if (host == nullptr || host->type != OBJ_MOVER) continue;
        obj_attach_update(o, host);
        // Equal positions keep the first frame from reading the attachment as a movement.
        o->previous_position = o->position;
    }
}

}  // namespace

void gameplay_start_level(bool transition)
{
    bsp_build(Level_state.static_solid);
    character_instance_apply_color_cycles();
    entity* e = Local_player_entity;
    // A transition tries three placements in turn: the player start if the transfer asks for it,
    // then the named marker, then the player start again as the fallback. Outside a transition
    // level_load has already placed or spawned the player.
    if (transition && e != nullptr && Level_transfer.keep_position && Level_player_start.set) {
        gameplay_place_carried_object(&e->head, &Level_player_start.position, &Level_player_start.orientation, true);
    } else if (transition && e != nullptr && Level_transfer.marker[0] != '\0') {
        const event_base* marker = event_find_by_name(Level_transfer.marker);
        // A missing marker ends the start here and returns to the main menu with the message. The
        // marker name is cleared first, so that the next transition does not look for it again.
        if (marker == nullptr) {
            char text[96];
            std::snprintf(text, sizeof text, "Cannot find event marker named: %s", Level_transfer.marker);
            Level_transfer.marker[0] = '\0';
            menu_go_to_main(text);
            return;
        }
        if (e->head.flags & OF_PERSISTENT) {
            // The offset is added to the marker: a marker at 10, 0, 5 with offset 1, 0, -2 gives
            // 11, 0, 3. The entity keeps its orientation and motion.
            vector3 at = {marker->position.x + Level_transfer.offset.x, marker->position.y + Level_transfer.offset.y,
                          marker->position.z + Level_transfer.offset.z};
            const matrix3 orient = e->head.orientation;
            gameplay_place_carried_object(&e->head, &at, &orient, false);
        }
    } else if (transition && e != nullptr && Level_player_start.set) {
        gameplay_place_carried_object(&e->head, &Level_player_start.position, &Level_player_start.orientation, true);
    }
    Level_transfer.marker[0] = '\0';
    // Runs after the player is placed and before the start triggers fire, so homes are remembered
    // at the level's starting positions. Entities with flag 0x2 are passed over, and flag 0x10
    // skips the search for a path node.
    for (entity* it = entity_ring_first(); it != nullptr; it = entity_ring_next(it)) {
        if (it->head.flags & 0x2u) continue;
        if (!(it->entity_flags & 0x10u)) entity_find_nav_node(it);
        ai_remember_home(it);
        ai_scripted_level_start(it);
    }
    db_debris_load_meshes();
    glass_init();
    debris_level_reset();
    liquid_surfaces_build();
    gamestate_set(Multi_start_pending || Multiplayer_active ? GS_MULTI_GAME : GS_IN_GAME, false);
    gameplay_unpause(true);
    screenwave_stop_all();
    snd_stop_paused();
    // A loop left from the previous level is stopped and its handle set to -1; otherwise
    // underwater_loop would take it as still playing.
    if (Underwater_loop != -1) snd_stop(Underwater_loop);
    Underwater_loop = -1;
    if (Main_player != nullptr) Main_player->flags &= ~(0x80u | 0x20000u);
    // The level-start triggers may start doors that the fix-up then sets where they end.
    trigger_fire_all_at_start();
    objective_level_start_fixup();
    mover_snap_doors();
    fix_up_player_guns();
    effect_prewarm_all();
    place_mover_riders();
    // Comes after the doors and the riders have been set, so the first camera step sees their
    // final places.
    camera_reset_all_first_person();
    camera_do_frame();
    if (Multi_start_pending) multi_level_start();
    if (Multiplayer_active) multi_entity_level_setup();
    autoaim_reset();
    ai_apply_level_tuning();
    event_start_pregame_carves();
}

void gameplay_load_level()
{
    // Read once, so that the reset and the start follow the same choice even if the game state
    // changes in between.
    const bool transition = in_transition_state();
    mem_reset_level_arenas();
    gameplay_init_level(transition);
    // On failure the screens go back to the main menu, and neither the level start nor the skip
    // flag below is reached.
    if (level_load(Pending_name) != 0) {
        console_printf("Error loading level: %s\n", Pending_name);
        peg_unload_unowned();
        menu_load_frontend(nullptr);
        menu_go_to_main(nullptr);
        gamestate_set(GS_MAIN_MENU, false);
        return;
    }
    ffb_stop_all_players();
    gameplay_start_level(transition);
    // The first frame then steps the level without drawing it.
    Gameplay_skip_draw = true;
}

void gameplay_end_campaign()
{
    menu_queue_credits_after_movie();
    // Stays set until gameplay_init_level clears it for the next level.
    Ending_pending = 1;
    if (Main_player != nullptr) {
        profile_add_level_stats(Main_player);
        profile_record_level_end(Main_player, "THE_END");
    }
    // A level's start trigger can end the campaign while the in-game state is still pending.
    gamestate_set(GS_MOVIE, true);
}

void level_set_property_defaults()
{
    // Set before the file is read, so that these values stand wherever the read leaves them alone:
    // grey fog reaching to 100 and a sky that does not turn.
    Level_state.fog_color[0] = Level_state.fog_color[1] = Level_state.fog_color[2] = 100;
    Level_state.fog_color[3] = 255;
    Level_state.fog_near = 0.0f;
    Level_state.fog_far = 100.0f;
    Level_state.fog_far_default = 100.0f;
    Level_sky_rotation = {0.0f, 0.0f, 'x', {}};
    matrix_identity(&Level_sky_rotation.orientation);
}

namespace {
// The level's message and objectives tables, named after the level file; either may be absent.
void load_level_tables(const char* level_file)
{
    // "train01.zql" gives "train01_text.tbl" for the messages and "train01_obj.tbl" for the
    // objectives. The table buffer is 16 longer than the stem to leave room for these endings.
    char stem[LEVEL_FILE_NAME_SIZE];
    std::snprintf(stem, sizeof stem, "%s", level_file);
    if (char* dot = std::strrchr(stem, '.')) *dot = '\0';
    char table[LEVEL_FILE_NAME_SIZE + 16];
    std::snprintf(table, sizeof table, "%s_text.tbl", stem);
    level_load_messages(table, nullptr);
    Level_scripting_calls.conversation_default_value = Game_table.voice_min_distance;
    std::snprintf(table, sizeof table, "%s_obj.tbl", stem);
    objective_load_table(table, nullptr);
}
}  // namespace

int32_t level_load(const char* file_name)
{
    char name[LEVEL_FILE_NAME_SIZE];
    // A null name is treated as an empty one, and an empty one is replaced below by the first
    // level named in game.tbl.
    std::snprintf(name, sizeof name, "%s", file_name != nullptr ? file_name : "");
    fast_renderer_level_settings(name);
    fast_renderer_level_settings(name);
    snd_stream_stop();
    snd_level_begin();
    if (name[0] == '\0') std::snprintf(name, sizeof name, "%s", game_tbl_first_level_filename());
    level_set_property_defaults();
    path_node_level_reset(&Path_node_table);
    mem_reset_level_arenas();
    load_level_tables(name);
    weather_level_reset();

    cfile f;
    file_init(&f);
    // A file that does not open returns without level_unload. A read that fails part way calls it,
    // because objects and geometry may already exist.
    if (file_open(&f, name, FILE_READ) != 0) {
        file_destroy(&f);
        return -1;
    }
    stream_reader s;
    stream_attach_file(&s, &f);
    const int32_t read = level_file_load(&s);
    file_destroy(&f);
    if (read != 0) {
        console_printf("Failed to load level %s\n", name);
        level_unload(true);
        return -1;
    }

    entity* carried = Local_player_entity;
    const int state = gamestate_current();
    // A carried entity is moved to the player start and keeps its view. Without one the main
    // player is spawned, except in state 8, in a transition, in a multiplayer game or on a client.
    if (carried != nullptr) {
        if (Level_player_start.set)
            gameplay_place_carried_object(&carried->head, &Level_player_start.position,
                                          &Level_player_start.orientation, false);
    } else if (state != 8 && !in_transition_state() && !multi_game_active() && Main_player != nullptr &&
               !netgame_is_client()) {
        // A joined game's player comes into the level when the server spawns it.
        const vector3 at = Level_player_start.set ? Level_player_start.position : vector3{0, 0, 0};
        // A level without a player start spawns the player at the origin with the identity
        // orientation.
        matrix3 orient;
        matrix_identity(&orient);
        if (Level_player_start.set) orient = Level_player_start.orientation;
        // A good read whose spawn fails leaves nothing of the level behind.
        if (player_spawn(Main_player, Main_player->character, &at, &orient) == nullptr) {
            level_unload(true);
            return -1;
        }
    }
    // Where no player was spawned here, a restart gives back the state saved on entering the level.
    if (Level_restart_mark) {
        // Cleared whether or not the saved state is applied, so a restart affects one load.
        Level_restart_mark = 0;
        if ((state == 8 || in_transition_state() || Multiplayer_active) && Local_player_entity != nullptr)
            profile_level_state(name);
    }
    // Assigned after the last step that can fail, so the flag stands for a complete load. The
    // assignment also drops any countdown expiry.
    Level_flags = LEVEL_FLAG_LOADED;
    sky_lightning_reset();
    if (!Multiplayer_active) anim_preload_motions();
    flash_clear_all();
    // No held gun is passed (-1), so the level's name decides which animations to preload, and the
    // best weapon serves for the other levels.
    if (!Multiplayer_active && Local_player_entity != nullptr)
        level_preload_fp_weapon_anims(level_fp_preload_type(Level_file_name, -1, player_find_best_weapon(Main_player)));
    return 0;
}

void level_unload(bool destroy_everything)
{
    snd_stop_paused();
    ambient_stop_all();
    snd_level_end();
    level_regions_reset();
    // With the flags at 0, level_is_loaded is false and gameplay_exit_level does not unload a
    // second time.
    Level_flags = 0;
    Level_state.tint_color[0] = Level_state.tint_color[1] = Level_state.tint_color[2] = 128;
    Level_state.tint_color[3] = 0;
    char peg[LEVEL_FILE_NAME_SIZE + 4];
    // Level_file_name with its extension replaced: "train01.zql" unloads "train01.peg". The limit
    // given to strncat leaves room for the terminator.
    std::snprintf(peg, sizeof peg, "%s", Level_file_name);
    if (char* dot = std::strrchr(peg, '.')) *dot = '\0';
    std::strncat(peg, ".peg", sizeof peg - std::strlen(peg) - 1);
    peg_unload(peg, -1);
    obj_destroy_level_objects(destroy_everything);
    for (int i = 0; i < MAX_LOCAL_PLAYERS; ++i)
        if (Local_players[i] != nullptr) player_restore_after_load(Local_players[i]);
    // The tree goes before the solid it was built from, and the solid's pointer is set to null
    // afterwards because the drawing passes test it to see whether there is a level.
    bsp_build(nullptr);
    fast_geometry_free();
    if (Level_state.static_solid != nullptr) g_solid_free(Level_state.static_solid);
    Level_state.static_solid = nullptr;
    bolts_level_unload();
    level_file_reset();
    level_file_release_memory();
    mover_level_unload();
    dest_brush_reset();
    // The characters and meshes read for this level lie in arena 2; the run's own are in arena 1.
    character_unload_unowned();
    mem_reset_level_arenas();
    k3d_release_non_persistent();
    peg_unload_unowned();
}

void level_set_current_name(const char* file_name)
{
    std::snprintf(Level_file_name, sizeof Level_file_name, "%s", file_name != nullptr ? file_name : "");
}

void level_clear_last_name() { Level_file_name[0] = '\0'; }

namespace {
// The reader's first step: an expiry left from the last level must not read as this one's.
void reader_begin_load() { Level_flags &= ~LEVEL_FLAG_COUNTDOWN_EXPIRED; }

// After the walk: the level's clocks and countdown start afresh; a screen fade runs on across a
// transition (states 8-11) and is dropped anywhere else.
void reader_reset_level_values(bool full)
{
    Level_time = 0.0f;
    Level_time_2 = 0.0f;
    Level_countdown = 0.0f;
    if (full) Level_screen_fade = level_screen_fade{};
}
}  // namespace

void level_install_reader_hooks()
{
    // The level reader reaches these two functions through Level_file_hooks, so they have to be
    // installed before the first level_load.
    Level_file_hooks.begin_load = reader_begin_load;
    Level_file_hooks.reset_level_values = reader_reset_level_values;
}

bool level_is_loaded() { return (Level_flags & LEVEL_FLAG_LOADED) != 0; }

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

bool level_is_training(const char* file_name)
{
    if (file_name == nullptr) return false;
    // The whole name has to match, extension included, but upper and lower case are treated alike.
    return strcasecmp(file_name, "train01.zql") == 0 || strcasecmp(file_name, "train02.zql") == 0;
}

int32_t level_fp_preload_type(const char* level_name, int32_t held_gun_type, int32_t best_weapon)
{
    // A held type of 0 or more wins over everything. Otherwise a part of the level's name picks a
    // row of Fp_weapon_models: 14 is "NICW", 24 the two tank guns and 26 "sub". Other levels use
    // the best weapon.
    if (held_gun_type >= 0) return held_gun_type;
    const char* n = level_name != nullptr ? level_name : "";
    if (std::strstr(n, "l00s1")) return 14;
    if (std::strstr(n, "l04s1") || std::strstr(n, "l04s2") || std::strstr(n, "l04s4")) return 24;
    if (std::strstr(n, "l09s2") || std::strstr(n, "l09s3") || std::strstr(n, "l09s4")) return 26;
    return best_weapon;
}

int32_t level_fp_weapon_models(int32_t weapon_type, const char* names[2])
{
    // Both names are cleared first, so a type outside the table returns 0 with two nulls. Type 24
    // returns 2 with "Tank_mg" and "Tank_cannon"; type 20 returns 0.
    names[0] = names[1] = nullptr;
    if (weapon_type < 0 || weapon_type >= FP_WEAPON_TYPES) return 0;
    names[0] = Fp_weapon_models[weapon_type][0];
    names[1] = Fp_weapon_models[weapon_type][1];
    return (names[0] != nullptr) + (names[1] != nullptr);
}

void level_preload_fp_weapon_anims(int32_t weapon_type)
{
    const char* names[2];
    const int32_t n = level_fp_weapon_models(weapon_type, names);
    // Reads the first n names, so a table row with a single model must have it in its first place.
    for (int32_t i = 0; i < n; ++i) fpgun_preload_skeleton_anims(names[i]);
}

void level_sky_rotation_step(float dt)
{
    level_sky_rotation& r = Level_sky_rotation;
    // A rate of 0 or less leaves the last orientation standing.
    if (r.rate <= 0.0f) return;
    r.angle += r.rate * dt;
    // Rate and angle are in degrees: a rate of 2 over 0.5 s adds 1 degree, converted here to
    // radians. The matrix is rebuilt from the total angle, so rounding does not build up in it
    // from frame to frame.
    const float a = r.angle * 0.017453292f, c = std::cos(a), s = std::sin(a);
    matrix3& m = r.orientation;
    matrix_identity(&m);
    // Setting bit 0x20 turns an ASCII capital into its small letter, so 'X' and 'x' choose the
    // same axis. Any other letter leaves the identity.
    switch (r.axis | 0x20) {
    case 'x': m.right = {1, 0, 0}, m.up = {0, c, -s}, m.forward = {0, s, c}; break;
    case 'y': m.right = {c, 0, s}, m.up = {0, 1, 0}, m.forward = {-s, 0, c}; break;
    case 'z': m.right = {c, -s, 0}, m.up = {s, c, 0}, m.forward = {0, 0, 1}; break;
    default: break;
    }
}
