// State 12: one frame of a level in play. The geometry is drawn before the simulation, the
// objects inside it (after the object frame has moved them), the 2D layer last.
#include "gameplay/ingame_frame.h"

#include "player_weapons/player_rumble.h"
#include "audio_input/keyboard.h"
#include "audio_input/game_sound.h"
#include "audio_input/mouse.h"
#include "audio_input/music.h"
#include "core/console.h"
#include "core/game_state.h"
#include "core/timer.h"
#include "core/toc.h"
#include "effects/bolt.h"
#include "effects/carvex_fx.h"
#include "effects/debris.h"
#include "effects/effect.h"
#include "effects/glare.h"
#include "effects/shadow.h"
#include "effects/weather.h"
#include "effects/glass_shatter.h"
#include "effects/screen_waves.h"
#include "graphics/sprite_batch.h"
#include "effects/trails.h"
#include "entities/ai_path.h"
#include "entities/entity.h"
#include "entities/entity_death.h"
#include "entities/entity_sounds.h"
#include "entities/movemode.h"
#include "gameplay/ambient.h"
#include "gameplay/cutscene.h"
#include "gameplay/event.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "gameplay/level_lifecycle.h"
#include "gameplay/pause.h"
#include "gameplay/trigger.h"
#include "graphics/font.h"
#include "interface/hud.h"
#include "graphics/gr_d3d_view.h"
#include "graphics/gr_detail.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "models/animation.h"
#include "models/mesh_queue.h"
#include "multiplayer/multi.h"
#include "multiplayer/multi_spawn.h"
#include "multiplayer/net_sync.h"
#include "multiplayer/netgame.h"
#include "objects/object_frame.h"
#include "objects/room_draw.h"
#include "objects/corpse.h"
#include "objects/item.h"
#include "objects/mover.h"
#include "objects/object_pool.h"
#include "player_weapons/camera.h"
#include "player_weapons/fpgun.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/weapon_core.h"
#include "world/decal.h"
#include "world/fast_renderer.h"
#include "world/fog.h"
#include "world/level_file.h"
#include "world/mirror.h"
#include "world/portal.h"
#include "world/room.h"
#include "world/solid.h"

#include <cstdio>

// Runs and draws one frame of play for the main player: gameplay_play_frame takes the controls,
// runs the prepass and the world pass, then the simulation step, then the closing pass with the
// overlays and screen fades. The view travels between them in Render_view_player, which the fog
// and vision-mode choices read, so it is set before drawing and the closing pass sets it back to
// null. Gameplay_skip_draw makes one frame draw nothing and is cleared at that frame's end.
// Entering and leaving the state pair up the mouse capture and the pause, and console commands
// flip the debug switches that the passes test.
player* Render_view_player;
bool Gameplay_skip_draw;
bool Gameplay_first_frame;
float Level_time_2;
float Level_countdown;
uint32_t Level_flags;
float View_fov = 90.0f;
float Default_far_distance = 275.0f;
int32_t Underwater_loop = -1;
bool Fogme_on;
bool Framerate_display;
bool Choke_count;
bool Show_framerate_graph;
bool Show_movemode;
bool Level_render_fog = true;
bool Glass_render_web;
bool Rotating_mover_info;
bool Entity_fire_info;
bool Show_carvex_stats;
bool Gameplay_show_stats;
level_screen_fade Level_screen_fade;

namespace {

g_solid* level_solid() { return Level_state.static_solid; }

bool night_vision(const player* p) { return p != nullptr && (p->flags & PF_PLAYER_NIGHT_VISION) != 0; }

entity* entity_of(player* p) { return p != nullptr ? player_get_entity(p) : nullptr; }

// Entity flag 0x1000: the eye is under the liquid surface.
bool submerged(const entity* e) { return e != nullptr && (e->entity_flags & 0x1000u) != 0; }

// Null without a player or a camera. gameplay_render_overlays then searches the solid for the room
// at the eye position, while gameplay_setup_fog simply passes over the liquid fog.
g_room* view_room(player* p)
{
    if (p == nullptr || p->camera == nullptr) return nullptr;
    return camera_get_room(p->camera);
}

bool letterboxed(player* p)
{
    // Network and split-screen play keep their full viewports. Elsewhere the bars appear when the
    // player is dead or has no entity, and while a cut-scene plays through its own camera.
    if (Multiplayer_active) return false;
    return player_has_no_entity(p) || player_is_dead(p) || (cutscene_is_playing() && cutscene_camera_active());
}

void black_bars(int32_t x, int32_t y, int32_t w, int32_t h, int32_t* picture_y, int32_t* picture_h)
{
    // Fits a 16:9 picture to the width. An area of 1024x768 gives a picture 576 high with bars of
    // 96, so it starts at row 96; 1920x1080 gives a bar of 0 and nothing is drawn. Wider areas
    // make the bar negative, and the full height is kept.
    const int32_t ph = w * 9 / 16;
    const int32_t bar = (h - ph) / 2;
    gr_set_color(0, 0, 0, 255);
    if (bar > 0) {
        gr_rect(x, y, w, bar, GR_MODE_2D_FLAT, false);
        // The lower bar takes what remains, not a second copy of the upper one, so an odd leftover
        // row is covered: 1280x1025 has 152 rows above the picture and 153 below.
        gr_rect(x, y + bar + ph, w, h - bar - ph, GR_MODE_2D_FLAT, false);
    }
    *picture_y = y + (bar > 0 ? bar : 0);
    *picture_h = bar > 0 ? ph : h;
}


// The single player's death fade and the other screen fades that share its record.
void death_fade(player* p)
{
    // The progress runs from 0 (clear) to 255 (black) and is used directly as the alpha. Going
    // past 255 is what ends a fade and triggers its follow-up.
    if (Multiplayer_active || p == nullptr) return;
    const bool gone = player_has_no_entity(p) || player_is_dead(p);
    // Zero means that no fade is running. A player who is dead or has no entity starts one here,
    // and drawing begins in a later call.
    if (p->blackout_progress <= 0.0f) {
        // A network game's player without an entity waits for the server's spawn, not for game over.
        if (gone && !netgame_is_networked()) player_start_blackout(p, 2.0f, player_blackout_default);
        return;
    }
    // Dying while the screen is clearing turns the fade round: it darkens again from the progress
    // it has reached.
    if (gone) p->flags &= ~PF_PLAYER_BLACKOUT_REVERSE;
    if (!gameplay_is_paused() && p->blackout_seconds > 0.0f) {
        // Spreads the 255 levels over blackout_seconds: 2 seconds at 0.02 s a frame gives steps of
        // 2.55, about 100 frames. It uses the unscaled frame time, unlike the simulation, which
        // steps by Frametime.
        const float step = 255.0f / p->blackout_seconds * Frametime_unscaled;
        if (p->flags & PF_PLAYER_BLACKOUT_REVERSE) {
            p->blackout_progress -= step;
            if (p->blackout_progress <= 0.0f) {
                p->blackout_progress = 0.0f;
                p->flags &= ~PF_PLAYER_BLACKOUT_REVERSE;
            }
        } else {
            p->blackout_progress += step;
        }
    }
    // Exactly 255 is still an ordinary black frame; the completion below needs a progress above
    // it.
    if (p->blackout_progress <= 255.0f) {
        if (p->blackout_progress > 0.0f) fill_screen_black(static_cast<int32_t>(p->blackout_progress));
        return;
    }
    // The follow-up must wait for a playing state. Holding the progress at 255 keeps the screen
    // black and lets the next step cross the limit again, so completion is retried.
    if (!gamestate_is_playing()) {
        p->blackout_progress = 255.0f;
        fill_screen_black(255);
        return;
    }
    if (gone) player_blackout_default(p);
    // Without the hold flag the fade is over and the next frame can be clear. With it the progress
    // stays above 255, so later frames come through here again and stay black.
    if (!(p->flags & PF_PLAYER_BLACKOUT_HOLD)) p->blackout_progress = 0.0f;
    if (p->flags & PF_PLAYER_FADE_DELETE_ENTITY) {
        if (entity* e = entity_of(p)) obj_delete(&e->head);
        player_blackout_default(p);
    }
    if (p->flags & PF_PLAYER_FADE_END_GAME) gamestate_set(GS_LEAVE_GAME, false);
    if ((player_has_no_entity(p) || p->blackout_done == nullptr) && Main_player != nullptr)
        Main_player->flags &= ~PF_PLAYER_BLACKOUT_HOLD;
    if (p->blackout_done != nullptr) p->blackout_done(p);
    // Drawn although the progress may just have been set to 0; otherwise the frame that completes
    // the fade would show the scene for a moment.
    fill_screen_black(255);
}

void underwater_loop(player* p, g_room* room)
{
    // Called for each drawn view to keep at most one loop going. It starts when the eye goes under
    // a liquid and stops on surfacing or inside a vehicle. Underwater_loop holds the sound's
    // handle, and a start that returned -1 is tried again in the next frame.
    entity* e = entity_of(p);
    if (room != nullptr && room->liquid_room != nullptr && submerged(e)) {
        if (entity_is_in_vehicle(e)) {
            if (Underwater_loop != -1) snd_stop(Underwater_loop);
            Underwater_loop = -1;
        } else if (Underwater_loop == -1) {
            Underwater_loop = foley_play(Entity_fixed_rows.swim_underwater, -1);
        }
    } else if (Underwater_loop != -1) {
        snd_stop(Underwater_loop);
        Underwater_loop = -1;
    }
}

void cmd_fps()
{
    if (Console_help) console_printf("Toggles on/off the framerate display\n");
    if (Console_run) Framerate_display = !Framerate_display;
}

void cmd_choke_count()
{
    if (Console_help) console_printf("Toggles on/off choke count\n");
    if (Console_run) Choke_count = !Choke_count;
}

void cmd_slowmo()
{
    if (Console_help) {
        console_printf("Usage: slowmo <slowdown factor>\n");
        return;
    }
    if (!Console_run) return;
    // Without a numeric argument the time scale stays as it was.
    if (console_get_arg(CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT) & (CONSOLE_ARG_FLOAT | CONSOLE_ARG_INT))
        frametime_set_scale(Console_arg_float);
}

CONSOLE_COMMAND(Cmd_fps, "fps", "Toggles on/off framerate", cmd_fps);
CONSOLE_COMMAND(Cmd_choke_count, "choke_count", "Toggles on/off choke count", cmd_choke_count);
CONSOLE_COMMAND(Cmd_slowmo, "slowmo", "Make everything in the game slow down", cmd_slowmo);
CONSOLE_BOOL(Cmd_fps_graph, "fps_graph", Show_framerate_graph);
CONSOLE_BOOL(Cmd_show_movemode, "show_movemode", Show_movemode);
CONSOLE_BOOL(Cmd_show_level_fog, "show_level_fog", Level_render_fog);
CONSOLE_BOOL(Cmd_show_glass_web, "show_glass_web", Glass_render_web);
CONSOLE_BOOL(Cmd_show_mover_info, "show_mover_info", Rotating_mover_info);
CONSOLE_BOOL(Cmd_show_entity_fire_info, "show_entity_fire_info", Entity_fire_info);
CONSOLE_BOOL(Cmd_show_carvex_stats, "show_carvex_stats", Show_carvex_stats);
CONSOLE_BOOL(Cmd_gameplay_show_stats, "gameplay_show_stats", Gameplay_show_stats);

}  // namespace

void gameplay_enter_in_game(int previous)
{
    loadgroup_unmount("Menu");
    mouse_set_locked(true);
    mouse_capture();
    mouse_reset();
    mouse_reset();
    (void)previous;  // the key hold times and the paused music stream have no reset yet
    // Forced, because a pause made with the pause key would otherwise survive into the level. It
    // also ends the kind-0 pause that gameplay_leave_in_game sets.
    gameplay_unpause(true);
    Gameplay_first_frame = true;
}

void gameplay_leave_in_game(int)
{
    for (int i = 0; i < MAX_LOCAL_PLAYERS; ++i)
        if (Local_players[i] != nullptr) ffb_stop_entity(Local_players[i]);
    mouse_uncapture();
    mouse_set_locked(false);
    gameplay_pause(0);
}

namespace {
// Where the frame's timed part began: the statistics share what it took so far, simulation and
// render.
uint32_t Stats_frame_start;
}  // namespace

void gameplay_play_frame(int under_overlay)
{
    // Without level geometry the frame does nothing at all, so the skip and first-frame flags keep
    // their values until a level is there.
    if (!Fast_geometry_loaded) return;
    player* main = Main_player;
    // Under an overlay the listener, the ambient sounds and the controls are left alone. A pause
    // by itself does not stop them here.
    if (!under_overlay && main != nullptr) {
        vector3 pos;
        matrix3 orient;
        player_get_view_camera(main, &pos, &orient);
        snd_set_listeners(&pos, &orient, 1);
        ambient_update();
        player_do_controls(main);
    }
    Stats_frame_start = static_cast<uint32_t>(timer_read_cycles());
    if (!Gameplay_skip_draw) {
        Render_view_player = main;
        gameplay_render_prepass();
        gameplay_render_overlays(main, 0);
        Render_view_player = nullptr;
    }
    if (!under_overlay && !gameplay_is_paused()) {
        gameplay_simulate_frame();
    } else if (!Gameplay_skip_draw) {
        // The simulation step normally draws the objects. When it does not run, they are queued
        // and drawn here unmoved, so that they remain visible behind the overlay or the pause
        // screen.
        gameplay_render_queue_clear();
        gameplay_update_visibility();
        Render_view_player = main;
        portal_render_objects(level_solid(), 0);
    }
    if (Gameplay_skip_draw) {
        // Cleared after the simulation step, which reads the flag too; clearing it earlier would
        // make that step draw objects into a frame without a world.
        Gameplay_skip_draw = false;
    } else {
        Render_view_player = main;
        gameplay_render_frame(main, 0);
    }
    // Apart from the test for a main player, these are the conditions of the simulation step, so
    // the server moves its objects in frames where it has also extrapolated and recorded.
    if (netgame_is_server() && Main_player != nullptr && !under_overlay && !gameplay_is_paused()) {
        netgame_server_object_frame();
        netgame_server_resync();
    }
    Gameplay_first_frame = false;
}

void gameplay_simulate_frame()
{
    // Tested here as well as in gameplay_play_frame, because the cut-scene and split-screen frames
    // share this step.
    if (gameplay_is_paused()) return;
    const float dt = Frametime;
    Level_time += dt;
    Level_time_2 += dt;
    if (Main_player != nullptr) Main_player->level_stats.time_played = Level_time;
    // Zero means no countdown is running. With 0.01 s left and a step of 0.02 the value falls to
    // -0.01, is set to 0 and raises the flag once, as the next frame skips this block.
    if (Level_countdown > 0.0f) {
        Level_countdown -= dt;
        if (Level_countdown < 0.0f) {
            Level_countdown = 0.0f;
            Level_flags |= LEVEL_FLAG_COUNTDOWN_EXPIRED;
        }
    }
    anim_queue_service();
    level_sky_rotation_step(dt);
    const bool draw = !Gameplay_skip_draw && !cutscene_is_playing();
    if (draw) {
        gameplay_render_queue_clear();
        gameplay_update_visibility();
        // gameplay_play_frame sets the view player to null after the world pass; the fog and
        // vision-mode choices made while objects are drawn need it again.
        if (Render_view_player == nullptr) Render_view_player = Main_player;
    }
    // A server moves its objects after drawing (netgame_server_object_frame); here it carries the
    // remote players forward and records everyone's snapshot.
    if (netgame_is_server()) {
        netgame_server_extrapolate();
        netgame_server_record();
    } else {
        if (netgame_is_client()) netgame_predict_step();
        obj_do_frame();
    }
    if (draw) {
        // The queue is rebuilt because the object frame may have moved things into or out of view
        // since it was first filled. The draw that follows uses the new positions.
        gameplay_render_queue_clear();
        gameplay_update_visibility();
        portal_render_objects(level_solid(), 1);
    }
    // The objects are already drawn, so what the events and triggers below do to them shows in the
    // next frame. Line effects, trails and screen waves are drawn later by gameplay_render_frame
    // and show the step made here.
    carvex_fx_frame(dt);
    texture_scroll_update(dt);
    item_respawn_check();
    nav_nodes_unowned_check();
    camera_do_frame();
    item_limit_dropped();
    event_process_all();
    trigger_process_all();
    blood_decals_age();
    linefx_frame();
    trail_frame();
    debris_do_frame();
    glass_flush_pending();
    entity_update_burning();
    screenwave_frame();
    music_playlist_frame();
    glass_shard_frame();
    player_do_frame_all();
    bolt_frame_all();
    // A rate of 0.5 reaches 1 after two seconds. The rate is not cleared then, so the clamp holds
    // the value at 1.
    if (Level_screen_fade.rate > 0.0f) {
        Level_screen_fade.value += Level_screen_fade.rate * dt;
        if (Level_screen_fade.value > 1.0f) Level_screen_fade.value = 1.0f;
    }
}

void gameplay_render_prepass()
{
    if (gr_detail_get(GR_DETAIL_REFLECTIVE_FLOORS) == 0) Disable_reflections = true;
    player* view = Render_view_player;
    if (Mirror_count > 0 && !Disable_reflections && view != nullptr && !night_vision(view) && level_solid() != nullptr) {
        // The reflection walks the same rooms as the main view, so it needs clean marks of its
        // own, the full clip area and no fog.
        g_solid_clear_room_marks(level_solid());
        gr_reset_clip();
        gameplay_setup_fog(false, true, false, 1.0f);
        portal_render_mirror(Main_player);
        // The main view marks its rooms afresh, not as already drawn by the reflection.
        frametime_next_view();
    }
    // Done whether or not a mirror was drawn: marks left from an earlier walk would make the main
    // view take rooms as already visited.
    if (level_solid() != nullptr) g_solid_clear_room_marks(level_solid());
    // The first-person guns and the persona heads are prepared here for the local players, before
    // gameplay_render_overlays sets up the 3D view.
    if (!cutscene_is_playing())
        for (player* p : Local_players) {
            if (p == nullptr) continue;
            entity* e = player_get_entity(p);
            gun* held = e != nullptr ? e->current_gun : nullptr;
            if (fpgun* fp = held != nullptr ? held->gun_get_fp_part() : nullptr) fp->gun_player_view_frame(p);
            hud_render_persona_head(e);
        }
    gr_reset_clip();
}

void gameplay_render_overlays(player* p, int flags)
{
    if (p == nullptr) return;
    Render_view_player = p;
    Level_far_clip = Default_far_distance;
    int32_t cx = p->view_x, cy = p->view_y, cw = p->view_w, ch = p->view_h;
    // An empty viewport stands for the whole screen. Letterboxing, tested next, overrides either
    // choice with the picture between the bars.
    if (cw <= 0 || ch <= 0) {
        cx = cy = 0;
        cw = gr_screen.width;
        ch = gr_screen.height;
    }
    if (letterboxed(p)) {
        int32_t py = 0, ph = 0;
        black_bars(0, 0, gr_screen.width, gr_screen.height, &py, &ph);
        cx = 0;
        cw = gr_screen.width;
        cy = py;
        ch = ph;
    }
    gr_set_clip(cx, cy, cw, ch, false);
    View_fov = p->fov > 0.0f ? p->fov : 90.0f;
    entity* viewer = player_get_entity(p);
    fpgun* held = viewer != nullptr && viewer->current_gun != nullptr ? viewer->current_gun->gun_get_fp_part() : nullptr;
    // The gun may change the field of view, so this has to come before gr_setup_3d takes the
    // value.
    if (held != nullptr) held->gun_adjust_view_fov(&View_fov);
    vector3 pos;
    matrix3 orient;
    player_get_view_camera(p, &pos, &orient);
    float view_value = static_cast<float>(flags);
    if (held != nullptr) held->gun_adjust_view_camera(&view_value);
    g_room* room = view_room(p);
    if (room == nullptr && level_solid() != nullptr) room = g_solid_find_room(level_solid(), nullptr, &pos, &pos);
    gr_setup_3d(&orient, &pos, View_fov, true, 1, false, false);
    // No queue level is opened for the world pass: each object draw opens its room's level and
    // the clutter draw its own, and the queue keeps only two; a third would drop their meshes.
    gameplay_setup_fog((flags & 4) == 0 && Level_switch_fog_clear, false, false, 1.0f);
    underwater_loop(p, room);
    decal_do_frame();
    fog_select_volumes();
    obj_clear_frame_flags();
    if (level_solid() != nullptr && room != nullptr)
        portal_render_world(level_solid(), room, static_cast<uint32_t>(flags), nullptr);
}

void gameplay_render_frame(player* p, int)
{
    if (p == nullptr) return;
    Render_view_player = p;
    entity* e = entity_of(p);
    g_room* room = view_room(p);
    if (level_solid() != nullptr) portal_render_end_frame(level_solid());
    gr_set_color(255, 255, 255, 255);
    if (Show_movemode && e != nullptr) {
        const int32_t mode = entity_movemode(e);
        const char* name = mode >= 0 && mode < MOVEMODE_COUNT ? Movemode_names[mode] : "none";
        gr_string(10, 10, name, -1, GR_MODE_2D_BITMAP, true);
    }
    event_draw_all();
    linefx_render();
    if (Glass_render_web) glass_draw_web();
    if (Rotating_mover_info) mover_debug_draw_all();
    trail_render();
    mesh_queue_draw();
    if (!night_vision(p)) rain_draw_stub();
    sprbatch_flush();
    if (!(Portal_render_flags & PORTAL_RENDER_MIRROR)) glare_render_all();
    gun* held = e != nullptr ? e->current_gun : nullptr;
    // The submarine's waves are drawn under its cockpit, every other gun's over the view.
    const bool waves_under_gun = gun_weapon_type(held) == WT_SUB;
    if (held != nullptr) {
        if (fpgun* fp = held->gun_get_fp_part()) fp->gun_render_targeting();
        if (waves_under_gun) screenwave_render_all();
    }
    // First-person overlays are drawn with a far distance of 15 and the view's own distance is put
    // back afterwards.
    const float far = Level_far_clip;
    Level_far_clip = 15.0f;
    player_render_overlays(p);
    Level_far_clip = far;
    mesh_queue_begin();
    gameplay_setup_fog(false, true, false, 1.0f);
    // Under water the whole clip area is covered once more with the liquid's fog colour, using its
    // fourth component as the alpha.
    if (room != nullptr && room->liquid_room != nullptr && submerged(e)) {
        const uint8_t* c = room->liquid_room->liquid_fog_color;
        gr_set_color(c[0], c[1], c[2], c[3]);
        gr_rect(0, 0, gr_clip_width(), gr_clip_height(), GR_MODE_2D_FLAT, false);
    }
    mesh_queue_draw();
    if (!night_vision(p) && Level_state.tint_color[3] != 0) {
        // The fourth component is the strength, and 128 leaves the colour as it is: a channel of
        // 128 at strength 64 becomes 128 * 64 >> 7 = 64. A strength of 0 skips the tint, which is
        // how level_unload leaves it.
        const int32_t k = Level_state.tint_color[3];
        gr_set_color(Level_state.tint_color[0] * k >> 7, Level_state.tint_color[1] * k >> 7,
                     Level_state.tint_color[2] * k >> 7, 255);
        gr_rect(0, 0, gr_clip_width(), gr_clip_height(), static_cast<gr_mode>(0x06030000u), false);
    }
    if (!waves_under_gun) screenwave_render_all();
    hud_draw_reticle(p);
    // No gun, or a gun with flag 2, gets the full HUD. A gun with flag 1 gets the scope case, and
    // a gun with neither gets no HUD beyond the reticle call above.
    if (held == nullptr || held->gun_has_flag(0, 2)) {
        hud_render(p);
    } else if (held->gun_has_flag(0, 1)) {
        // A scope covers the HUD; the rifles keep their help box over it.
        p->flags &= ~(PF_PLAYER_OBJECTIVES_OPEN | PF_PLAYER_SCOREBOARD);
        const int32_t type = held->weapon_type;
        if (type == WT_RAILGUN || type == WT_SNIPER_RIFLE || type == WT_NEEDLE_GUN) hud_draw_help_box(p);
    }
    corpse_mark_before_render();
    if (Framerate_display && (!Multiplayer_active || p == Main_player)) {
        const int32_t h = Multiplayer_active ? gr_clip_height_virtual() / 2 : gr_clip_height_virtual();
        gameplay_render_statistics(gr_clip_width_virtual() - 120, h - 20);
    }
    player_draw_screen_flash(p);
    // The fade lies over the HUD and the flash, and the pause screen is drawn after it, so the
    // pause screen can still be read on a black screen.
    death_fade(p);
    if (!Multiplayer_active && gameplay_is_paused()) gameplay_draw_pause_screen();
    if (Multiplayer_active) multi_dead_player_view(p);
    Render_view_player = nullptr;
}

bool gameplay_setup_fog(bool dim_screen, bool fog_off, bool scaled, float scale)
{
    // Starts with no fog, black and the default distance. The sources are tested in order of rank,
    // and the first that applies sets colour and distance together.
    bool on = false;
    uint8_t r = 0, g = 0, b = 0;
    float far = Default_far_distance;
    const float near = 0.0f;
    player* p = Render_view_player;
    if (!fog_off && !(Portal_render_flags & 4)) {
        g_room* room = view_room(p);
        entity* e = entity_of(p);
        if (room != nullptr && room->liquid_room != nullptr && submerged(e)) {
            const g_room* l = room->liquid_room;
            r = l->liquid_fog_color[0], g = l->liquid_fog_color[1], b = l->liquid_fog_color[2];
            far = l->liquid_fog_far_clip;
            on = true;
        } else if (night_vision(p)) {
            r = 0, g = 200, b = 32, far = 48.0f, on = true;
        } else if (Fogme_on) {
            r = 92, g = 61, b = 27, far = 75.0f, on = true;
        } else if (Level_render_fog && Level_state.fog_far > 0.0f && !Transparent_faces) {
            r = Level_state.fog_color[0], g = Level_state.fog_color[1], b = Level_state.fog_color[2];
            far = Level_state.fog_far;
            on = true;
        }
    }
    if (dim_screen) {
        // Clears with the fog colour just chosen, or with black when no source applied, as r, g
        // and b are then still 0.
        if (Level_switch_fog_clear) {
            gr_set_color(r, g, b, 255);
            gr_rect(0, 0, gr_screen.width, gr_screen.height, GR_MODE_2D_FLAT, false);
        }
    }
    // Clip and fog distance scale differently: far 100 with scale 0.5 clips at 50 but passes 200
    // as the end of the fog.
    Level_far_clip = scaled ? far * scale : far;
    gr_set_fog(on, r, g, b, near, scaled ? far * 2.0f : far);
    return on;
}

bool gameplay_choose_render_mode(int32_t allow_flash, int32_t kind, int32_t* out_mode)
{
    // Night vision outranks lightning: it gives mode 2 for kind 1, mode 1 for kind 2 and 0
    // otherwise. A flash gives 2 where the caller allows it. If kind 1 finds mode 2 already
    // current, the caller gets -1 and has no mode to set.
    const int32_t current = gr_vision_mode_get();
    const bool flash = sky_lightning_state() > 0;
    int32_t mode = 0;
    if (night_vision(Render_view_player))
        mode = kind == 1 ? 2 : kind == 2 ? 1 : 0;
    else if (flash && allow_flash)
        mode = 2;
    if (mode == current) {
        *out_mode = -1;
        return false;
    }
    *out_mode = mode;
    return true;
}

bool gameplay_framerate_is_smooth(float fps) { return fps >= 59.0f; }

void gameplay_render_statistics(int32_t x, int32_t y)
{
    if (Gameplay_show_stats) {
        // The subtraction is done in 32 unsigned bits and stays right when the counter wraps: a
        // start of 0xFFFFFF00 and a reading of 0x100 give 512.
        const int64_t total = static_cast<uint32_t>(timer_read_cycles()) - Stats_frame_start;
        gr_set_color(0, 0, 0, 255);
        gr_rect(3, 3, 300, 440, GR_MODE_2D_FLAT, true);
        char glares[64];
        glare_stats_take(total, glares, sizeof glares);
        gr_set_color(0, 150, 0, 255);
        gr_string(24, 264, glares, -1, GR_MODE_2D_BITMAP, true);
        char shadows[64];
        shadow_stats_take(total, shadows, sizeof shadows);
        gr_string(24, 276, shadows, -1, GR_MODE_2D_BITMAP, true);
    }
    const float fps = Frametime_unscaled > 0.0f ? 1.0f / Frametime_unscaled : 0.0f;
    char line[64];
    std::snprintf(line, sizeof line, "%.2f\n", fps);
    if (gameplay_framerate_is_smooth(fps))
        gr_set_color(0, 255, 0, 128);
    else
        gr_set_color(128, 0, 0, 128);
    gr_text_pos end = gr_string(x, y - 32, line, Gr_font_title, GR_MODE_2D_BITMAP, true);
    float lo = 0.0f, hi = 0.0f;
    frametime_ring_min_max(&lo, &hi);
    // The longest frame gives the lowest rate, so the two swap places: times of 0.016 and 0.040 s
    // print as [25.00-62.50]. An empty time prints 0 instead of dividing by it.
    std::snprintf(line, sizeof line, "[%.2f-%.2f]", hi > 0.0f ? 1.0f / hi : 0.0f, lo > 0.0f ? 1.0f / lo : 0.0f);
    gr_set_color(0, 255, 0, 255);
    gr_string(end.x, end.y, line, -1, GR_MODE_2D_BITMAP, true);
}

void fill_screen_black(int32_t alpha)
{
    // Without this the black would cover just the current clip area, such as a letterboxed
    // picture. The clip stays reset for whatever is drawn next.
    gr_reset_clip();
    gr_set_color(0, 0, 0, alpha);
    gr_rect(0, 0, gr_screen.width, gr_screen.height, GR_MODE_2D_FLAT, false);
}
