// In-level cut-scenes: the start, the shots, the five-phase driver with its fades, the end,
// the camera control and the song. The cameras and cut-scenes are the level reader's tables.
#include "gameplay/cutscene.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "audio_input/game_sound.h"
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "audio_input/music.h"
#include "audio_input/sound_core.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "effects/screen_waves.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "gameplay/ambient.h"
#include "gameplay/events/level_flow_events.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "gameplay/level_lifecycle.h"
#include "gameplay/trigger.h"
#include "objects/mover.h"
#include "objects/object.h"
#include "objects/object_pool.h"
#include "objects/room_draw.h"
#include "player_weapons/camera.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/projectile.h"
#include "world/level_file.h"
#include "world/level_scripting.h"
#include "weapons/stinger.h"

// Plays a level's cut-scenes as a driver with five phases: fade the game to black, fade the first
// shot in, run the shots, fade out, fade the game back in. cutscene_start picks the cut-scene and
// resets the fades; cutscene_run_frame then steps the shots and the world in phases 1 to 3, while
// draw_fade moves from one fading phase to the next and leave_phase does the work due at each
// change. The shared Cutscene record holds all of this, and an index of -1 means that nothing
// plays. The movie table is read separately and takes no part in this.
cutscene_state Cutscene;
cutscene_movie Cutscene_movies[CUTSCENE_MOVIES_MAX];
int32_t Cutscene_movie_count;
int32_t (*Cutscene_sound_steps_clock)() = [] { return timer_get(1000); };

namespace {

// step_shot begins the closing fade 500 ms before the end, so the two values have to change
// together.
constexpr float FADE_SECONDS = 0.5f;
constexpr int32_t PLAYER_UID = -999;
constexpr float DEGREES = 0.017453292f;
// The song's start is waited for this long at most: a stream that never opens must not hold the game.
constexpr int32_t SONG_WAIT_MS = 2000;

// Rounds to the nearest millisecond, never below 0: 0.0336 gives 34.
int32_t ms_of(float seconds) {
    const float ms = seconds * 1000.0f + 0.5f;
    return ms > 0.0f ? static_cast<int32_t>(ms) : 0;
}

entity* player_entity() { return Main_player != nullptr ? player_get_entity(Main_player) : nullptr; }

// The parts are the wait before the camera moves, the move along the path and the rest after it:
// 1, 4 and 1 seconds make a shot of 6.
float shot_duration(const level_cutscene_shot& s) { return s.f1 + s.f2 + s.f3; }

// Lets go of both fire inputs, so that a trigger held when the cut-scene starts does not stay held
// through it.
void release_triggers(entity* e) {
    if (gun* g = e->current_gun) {
        g->gun_fire_released(0);
        g->gun_fire_released(1);
    }
}

// The vehicle is hidden and shown with its occupant; otherwise it would stay in view around a
// hidden player.
void set_hidden(entity* e, bool hidden) {
    game_object* vehicle = entity_is_in_vehicle(e) ? obj_from_handle(e->head.host) : nullptr;
    if (hidden) {
        obj_hide(&e->head);
        if (vehicle != nullptr) obj_hide(vehicle);
    } else {
        obj_unhide(&e->head);
        if (vehicle != nullptr) obj_unhide(vehicle);
    }
}

// The player's own view back: first person at 90 degrees, the entity shown and still, its
// player uid and the look limits of its class.
void restore_player_view() {
    if (Main_player == nullptr) return;
    if (Main_player->camera != nullptr) camera_set_first_person(Main_player->camera);
    Main_player->fov = 90.0f;
    entity* e = player_entity();
    if (e == nullptr) return;
    set_hidden(e, false);
    e->move_input = e->turn_input = {0, 0, 0};
    e->head.physics.velocity = {0, 0, 0};
    e->head.physics.rot_velocity = {0, 0, 0};
    e->head.uid = PLAYER_UID;
    if (e->cls != nullptr) {
        e->min_eye_angles = e->cls->min_eye_angles;
        e->max_eye_angles = e->cls->max_eye_angles;
    }
}

// An index outside the table, such as the -1 of a camera uid that was not found, falls back to the
// player's own view.
void camera_from_index(int32_t index) {
    if (index >= 0 && index < Level_cutscene_camera_count) {
        Cutscene.camera_position = Level_cutscene_cameras[index].position;
        Cutscene.camera_orientation = Level_cutscene_cameras[index].orientation;
    } else if (Main_player != nullptr) {
        player_get_view_camera(Main_player, &Cutscene.camera_position, &Cutscene.camera_orientation);
    }
}

// Unlike a conversation link, this fires a trigger instead of enabling it, and goes on to the
// event even when an object had the uid. A uid of -1 does nothing.
void activate_uid(int32_t uid) {
    if (uid == -1) return;
    if (game_object* obj = obj_find_by_uid(uid)) {
        if (obj->type == OBJ_TRIGGER) trigger_fire(reinterpret_cast<trigger_object*>(obj), -1);
        else if (obj->type == OBJ_MOVER) mover_activate(obj->handle, -1, -1);
    }
    if (event_base* e = event_find_by_uid(uid)) event_activate_by_index(event_get_handle(e), -1, -1);
}

// Only the world and its objects: the driver under an overlay or while paused.
void draw_only(player* main) {
    Render_view_player = main;
    gameplay_render_prepass();
    gameplay_render_overlays(main, 0);
    gameplay_update_visibility();
    portal_render_objects(Level_state.static_solid, 0);
    gameplay_render_frame(main, 0);
    Render_view_player = nullptr;
}

// Advances the running shot: the closing fade, the change of shot, the path's start and the camera
// pose, in that order.
void step_shot(float dt) {
    level_cutscene& cs = Level_cutscenes[Cutscene.index];
    const bool last = Cutscene.shot == cs.shot_count - 1;
    // Only phase 2 may move on here. A last shot of 6 seconds starts its fade at 5.5, so the
    // screen is black about when the shot ends.
    if (last && Cutscene.phase == 2 && timestamp_time_left(Cutscene.shot_timer) <= 500) Cutscene.phase = 3;
    if (timestamp_elapsed(Cutscene.shot_timer)) {
        // Adds up the lengths of finished shots, because the path is sampled at the time since the
        // first shot began. After a shot of 6 seconds, a move 1.5 seconds old reads the path at
        // 7.5.
        Cutscene.elapsed += shot_duration(cs.shots[Cutscene.shot]);
        if (++Cutscene.shot < cs.shot_count) cutscene_start_shot(Cutscene.shot);
        return;
    }
    const level_cutscene_shot& shot = cs.shots[Cutscene.shot];
    if (Cutscene.path >= 0 && timestamp_valid(Cutscene.path_delay_timer) && timestamp_elapsed(Cutscene.path_delay_timer)) {
        // Invalidated so that the move starts once; otherwise each later frame would start it
        // again from zero.
        timestamp_invalidate(Cutscene.path_delay_timer);
        Cutscene.move_time = 0.0f;
        Cutscene.moving = true;
        camera_from_index(Cutscene.camera_index);
        timestamp_set(Cutscene.move_timer, ms_of(shot.f2));
    }
    if (Cutscene.moving) {
        Cutscene.move_time += dt;
        spline_path_pose(Cutscene.path, Cutscene.elapsed + Cutscene.move_time, &Cutscene.camera_position,
                         &Cutscene.camera_orientation);
    }
    // Comes after the path, so a shot with an eye entity shows that entity's view even while a
    // path runs.
    if (shot.i2 != -1)
        if (entity* eye = entity_from_uid(shot.i2)) {
            entity_get_eye_position(eye, &Cutscene.camera_position);
            Cutscene.camera_orientation = eye->eye_orientation;
        }
    // Checked after the pose is set, so the frame in which the move ends still gets its path
    // position, which then stays for the rest of the shot.
    if (Cutscene.moving && timestamp_elapsed(Cutscene.move_timer)) Cutscene.moving = false;
}

// The work due once a fade has finished. Phases 0 and 3 end on a black screen, which covers the
// switch between the player's view and the shots.
void leave_phase(int32_t from) {
    if (from == 0) {
        // Cleared before the first shot, because path times count from here.
        Cutscene.elapsed = 0.0f;
        cutscene_start_shot(0);
        cutscene_play_music(Level_cutscenes[Cutscene.index].name);
        if (Main_player != nullptr && Main_player->camera != nullptr &&
            camera_get_mode(Main_player->camera) != CAMERA_FREELOOK) {
            camera_set_cutscene(Main_player->camera);
            player_select_gun(Main_player, nullptr);
        }
    } else if (from == 3) {
        restore_player_view();
        // Phase 4 does not simulate in cutscene_run_frame, so this one step brings the world up to
        // date with the restored player before the view fades in.
        gameplay_simulate_frame();
    } else if (from == 4) {
        // From here on cutscene_is_playing is false and the driver is no longer asked for.
        Cutscene.index = -1;
        gamestate_set(GS_IN_GAME, false);
        if (Cutscene.saved_song[0] != '\0') {
            music_play(Cutscene.saved_song, false);
            Cutscene.saved_song[0] = '\0';
        }
        if (entity* e = player_entity()) set_hidden(e, false);
        key_reset_times();
        mouse_reset();
    }
}

// Draws the black cover of the current phase and counts its value down from 1. Phase 2 has no fade
// and is left only through step_shot.
void draw_fade(float dt) {
    const int32_t phase = Cutscene.phase;
    if (phase == 2) return;
    float& value = Cutscene.fade[phase];
    // Phases 0 and 3 darken and the others clear: at a value of 0.25, phase 0 fills with 191 of
    // 255 and phase 1 with 63.
    const float shown = phase == 0 || phase == 3 ? (1.0f - value) : value;
    fill_screen_black(static_cast<int32_t>(shown * 255.0f));
    // Takes half a second whatever the frame rate: a frame of 0.05 seconds lowers the value by
    // 0.1.
    value -= dt / FADE_SECONDS;
    if (value >= 0.0f) return;
    leave_phase(phase);
    // Phase 4 is the last; leave_phase has already cleared the index.
    if (phase < 4) ++Cutscene.phase;
}

// Replaces the table with the entries between #Start and #End. Both the file and the memory text
// are read through here.
void read_movie_table(parse_state* p) {
    parse_required_string(p, "#Start");
    Cutscene_movie_count = 0;
    while (parse_optional_string(p, "$Movie Name:")) {
        cutscene_movie m{};
        parse_xstr(p, m.display_name, sizeof m.display_name);
        parse_required_string(p, "$File Name:");
        char file[12];
        parse_string(p, file, sizeof file);
        // The extension is cut because the path adds a language suffix and its own: intro.pss
        // becomes data\movies\intro_gr.pss in German.
        if (char* dot = std::strrchr(file, '.')) *dot = '\0';
        const int32_t language = lang_current();
        std::snprintf(m.path, sizeof m.path, "data\\movies\\%s%s.pss", file,
                      language == LANG_GERMAN ? "_gr" : language == LANG_FRENCH ? "_fr" : "");
        // Entries past the limit are still parsed but dropped, so the reader reaches #End.
        if (Cutscene_movie_count < CUTSCENE_MOVIES_MAX) Cutscene_movies[Cutscene_movie_count++] = m;
    }
    parse_required_string(p, "#End");
}

}  // namespace

void cutscene_init() {
    Cutscene = cutscene_state{};
    Cutscene.index = -1;
    Level_transfer.movie[0] = '\0';
    parse_state p;
    parse_init(&p);
    parse_open_required(&p, "cutscene.tbl");
    read_movie_table(&p);
    parse_close(&p);
    parse_destroy(&p);
}

void cutscene_load_table_text(const char* text) {
    parse_state p;
    parse_init(&p);
    parse_open_memory(&p, text);
    read_movie_table(&p);
    parse_close(&p);
    parse_destroy(&p);
}

// Also empties the reader's camera and cut-scene tables, so it has to run before a level's own are
// read.
void cutscene_level_reset() {
    cutscene_end();
    Cutscene.index = -1;
    Cutscene.control_enabled = false;
    Level_cutscene_camera_count = 0;
    Level_cutscene_count = 0;
    Cutscene.saved_song[0] = '\0';
}

// Needs a living player. The guns, screen waves and night vision are dealt with before the uid is
// looked up; the cut-scene itself begins only if it is found and has shots.
void cutscene_start(int32_t uid) {
    entity* e = player_entity();
    if (e == nullptr || entity_is_dead(e)) return;
    if (e->current_gun != nullptr) {
        release_triggers(e);
        e->current_gun->gun_stop_sounds();
        stinger_drop_lock(e);
    }
    screenwave_stop_all();
    player_night_vision_off(Main_player);
    if (gamestate_pending() == GS_MAIN_MENU) gamestate_cancel_pending();
    int32_t index = -1;
    for (int32_t i = 0; i < Level_cutscene_count && index < 0; ++i)
        if (Level_cutscenes[i].uid == uid) index = i;
    if (index < 0 || Level_cutscenes[index].shot_count <= 0) return;
    Cutscene.index = index;
    // The loop ends only because proj_free takes the head off the ring. The level named here keeps
    // its projectiles.
    if (strcasecmp(Level_file_name, "L08S1.zql") != 0)
        while (Proj_ring_head != nullptr) proj_free(Proj_ring_head);
    e->move_input = e->turn_input = {0, 0, 0};
    release_triggers(e);
    if (Level_cutscenes[index].flag) set_hidden(e, true);
    // Each phase counts its own value down from 1. A value of 0 in phase 0 means full black at
    // once, and the phase then ends with the first frame that takes any time.
    for (float& f : Cutscene.fade) f = 1.0f;
    Cutscene.phase = 0;
    // A level that starts with a cut-scene is black from its first frame.
    if (gamestate_pending() == GS_IN_GAME) Cutscene.fade[0] = 0.0f;
}

// Sets up the camera, timers and path of one shot and fires its link. Called for shot 0 when phase
// 0 ends and by step_shot for the others; an index out of range changes nothing.
void cutscene_start_shot(int32_t index) {
    if (Cutscene.index < 0) return;
    const level_cutscene& cs = Level_cutscenes[Cutscene.index];
    if (index < 0 || index >= cs.shot_count) return;
    const level_cutscene_shot& shot = cs.shots[index];
    Cutscene.shot = index;
    Cutscene.camera_index = cutscene_find_camera_index(shot.i1);
    timestamp_set(Cutscene.shot_timer, ms_of(shot_duration(shot)));
    // Only a positive i4 names a path; without one the delay timer is invalidated and the camera
    // does not move.
    Cutscene.path = shot.i4 > 0 ? level_spline_path_find(static_cast<uint32_t>(shot.i4)) : -1;
    if (Cutscene.path >= 0)
        timestamp_set(Cutscene.path_delay_timer, ms_of(shot.f1));
    else
        timestamp_invalidate(Cutscene.path_delay_timer);
    Cutscene.move_time = 0.0f;
    Cutscene.moving = false;
    // Gives the shot a pose at once, since the path takes over only after the delay f1.
    camera_from_index(Cutscene.camera_index);
    // Only shots with a path set the field of view; others keep the current one.
    // restore_player_view puts it back to 90.
    if (Cutscene.path >= 0 && Main_player != nullptr) Main_player->fov = shot.f4;
    activate_uid(shot.i3);
}

void cutscene_run_frame(int) {
    if (Gameplay_skip_draw) {
        Gameplay_skip_draw = false;
        Gameplay_first_frame = false;
    }
    player* main = Main_player;
    // In another game state the picture is drawn, but the shots, the fades and the world stand
    // still.
    if (gamestate_current() != GS_IN_GAME) {
        draw_only(main);
        return;
    }
    // The phase at the start of the frame decides what runs; step_shot may move Cutscene.phase
    // from 2 to 3 before draw_fade reads it again.
    const int32_t phase = Cutscene.phase;
    if (phase == 2 || phase == 3) {
        const int32_t controller = main != nullptr ? main->settings.controls.controller : -1;
        // Pausing works only in phase 2, while the menu also opens in phase 3; the other fades
        // take neither input.
        if (main != nullptr && phase == 2 &&
            ((controller >= 0 && ctrl_button_pressed(controller, MENU_BUTTON_PAUSE, true)) || key_went_down(KEY_PAUSE))) {
            if (gameplay_is_paused()) gameplay_unpause(true);
            else gameplay_pause(1);
        }
        if ((controller >= 0 && ctrl_button_pressed(controller, MENU_BUTTON_MENU, true)) || key_went_down(KEY_ESCAPE)) {
            gamestate_push(GS_PAUSE, 1, 1);
            return;
        }
        if (gameplay_is_paused()) {
            draw_only(main);
            return;
        }
    }
    const float dt = Frametime;
    if (phase >= 1 && phase <= 3) {
        // With the control on, the player may look around within the set limits but not walk.
        if (Cutscene.control_enabled)
            if (entity* e = player_entity()) e->move_input = {0, 0, 0};
        step_shot(dt);
        matrix3 listener = Cutscene.camera_orientation;
        // Sounds are heard from the shot's camera. The ambient sounds are updated here because
        // this driver runs in place of the in-game frame.
        snd_set_listeners(&Cutscene.camera_position, &listener, 1);
        ambient_update();
    }
    // Starting a shot fires its link, which may reach events, so the index is checked again before
    // the frame is drawn.
    if (Cutscene.index < 0) return;
    Render_view_player = main;
    gameplay_render_prepass();
    gameplay_render_overlays(main, 0);
    if (phase >= 1 && phase <= 3) gameplay_simulate_frame();
    gameplay_update_visibility();
    portal_render_objects(Level_state.static_solid, 0);
    gameplay_render_frame(main, 0);
    Render_view_player = nullptr;
    draw_fade(dt);
}

// Goes straight back to the player's view without the closing fades. With nothing playing it
// returns at once, so a level reset can call it at any time.
void cutscene_end() {
    if (Cutscene.index < 0) return;
    restore_player_view();
    Cutscene.index = -1;
}

bool cutscene_is_playing() { return Cutscene.index >= 0; }

// False in phases 0 and 4, when the fade lies over the player's own view.
bool cutscene_camera_active() {
    return gamestate_current() == GS_IN_GAME && Cutscene.phase >= 1 && Cutscene.phase <= 3;
}

void cutscene_get_camera_pos(vector3* out) { *out = Cutscene.camera_position; }
void cutscene_get_camera_orient(matrix3* out) { *out = Cutscene.camera_orientation; }

// The target is the shot's eye entity, compared by uid, so the answer can change with each shot.
bool cutscene_targets_object(const game_object* obj) {
    if (Cutscene.index < 0 || obj == nullptr) return false;
    const level_cutscene& cs = Level_cutscenes[Cutscene.index];
    if (Cutscene.shot < 0 || Cutscene.shot >= cs.shot_count) return false;
    return cs.shots[Cutscene.shot].i2 == obj->uid;
}

// Each range is the full width around straight ahead: a pitch range of 60 degrees gives limits of
// plus and minus 30, about 0.52 radians. The limits of the player's class return with
// restore_player_view.
void cutscene_set_control(bool enabled, int32_t pitch_range, int32_t yaw_range) {
    Cutscene.control_enabled = enabled;
    Cutscene.pitch_range = pitch_range;
    Cutscene.yaw_range = yaw_range;
    entity* e = player_entity();
    if (e == nullptr) return;
    const float pitch = static_cast<float>(pitch_range) * DEGREES * 0.5f;
    const float yaw = static_cast<float>(yaw_range) * DEGREES * 0.5f;
    e->min_eye_angles.x = -pitch;
    e->max_eye_angles.x = pitch;
    e->min_eye_angles.y = -yaw;
    e->max_eye_angles.y = yaw;
}

bool cutscene_control_enabled() { return Cutscene.control_enabled; }

int32_t cutscene_find_camera_index(int32_t uid) {
    for (int32_t i = 0; i < Level_cutscene_camera_count; ++i)
        if (Level_cutscene_cameras[i].uid == uid) return i;
    return -1;
}

const level_spline_path* level_find_spline_path(int32_t uid) {
    const int32_t i = level_spline_path_find(static_cast<uint32_t>(uid));
    return i >= 0 ? &Level_spline_paths[i] : nullptr;
}

// Swaps the music for the song and waits briefly for its stream to open. An empty name leaves the
// current music and the saved song alone.
void cutscene_play_music(const char* song) {
    if (song == nullptr || song[0] == '\0') return;
    // The name has to be read before the stream is stopped below. With nothing playing the saved
    // song is empty, and phase 4 then has nothing to bring back.
    const char* playing = snd_stream_is_active() ? snd_stream_current_name() : nullptr;
    std::snprintf(Cutscene.saved_song, sizeof Cutscene.saved_song, "%s", playing != nullptr ? playing : "");
    // Kept without its extension, theme.wav as theme, for the later call to music_play.
    if (char* dot = std::strrchr(Cutscene.saved_song, '.')) *dot = '\0';
    music_playlist_fade_current();
    snd_stream_stop();
    snd_frame(0);
    if (!music_play(song, true)) return;
    // Bounded: with the sound off or a stream that fails to open the song never starts.
    const int32_t until = Cutscene_sound_steps_clock() + SONG_WAIT_MS;
    while (!snd_stream_is_active() && Cutscene_sound_steps_clock() < until) snd_frame(0);
}
