// The match core: start-up, the match start, the level hooks, game state 18 and its frame,
// the game-type hook switch, kill credit, slow motion and the countdown.
#include "multiplayer/match_core.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "audio_input/game_sound.h"
#include "audio_input/joystick.h"
#include "audio_input/keyboard.h"
#include "audio_input/menu_buttons.h"
#include "audio_input/mouse.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "core/toc.h"
#include "effects/effect_table.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/bot.h"
#include "entities/persona.h"
#include "gameplay/ambient.h"
#include "gameplay/game_flow_commands.h"
#include "gameplay/gameplay.h"
#include "gameplay/ingame_frame.h"
#include "gameplay/level_lifecycle.h"
#include "graphics/bitmap.h"
#include "graphics/gr_screen.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "multiplayer/announcer.h"
#include "multiplayer/game_rules.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/multi.h"
#include "multiplayer/multi_spawn.h"
#include "multiplayer/multi_table.h"
#include "multiplayer/respawn_points.h"
#include "objects/object_pool.h"
#include "objects/room_draw.h"
#include "player_weapons/camera.h"
#include "player_weapons/controls.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "player_weapons/player_rumble.h"
#include "player_weapons/profile.h"
#include "world/level_file.h"

// Everything starts at zero except the two indices, for which 0 would be a real entry and -1 means
// none.
multi_match_state Multi_match = [] {
    multi_match_state m{};
    m.winner_line = -1;
    m.respawn_effect = -1;
    return m;
}();
bool Debug_kill_matrix;

// Indexed by Multi_game_type, so the row order must follow the MP_GAME_ values. Regime shares the
// bagman row's functions and team arena shares arena's. A null entry means the type has no such
// hook, so callers test each pointer before the call.
multi_game_hooks Multi_game_hooks[MP_GAME_TYPES] = {
    {dm_init, dm_level_start, dm_frame, dm_game_over, dm_on_kill, nullptr},
    {nullptr, tdm_level_start, tdm_frame, tdm_game_over, tdm_on_kill, nullptr},
    {ctf_init, ctf_level_start, ctf_frame, ctf_game_over, ctf_on_kill, ctf_on_pickup},
    {bagman_init, bagman_level_start, bagman_frame, bagman_game_over, bagman_on_kill, bagman_on_pickup},
    {nullptr, tbm_level_start, tbm_frame, tbm_game_over, tbm_on_kill, tbm_on_pickup},
    {bagman_init, bagman_level_start, bagman_frame, bagman_game_over, bagman_on_kill, bagman_on_pickup},
    {nullptr, arena_level_start, arena_frame, arena_game_over, arena_on_kill, nullptr},
    {nullptr, arena_level_start, arena_frame, arena_game_over, arena_on_kill, nullptr},
};

// Null for a game type outside the table, which callers must check before reading a hook.
const multi_game_hooks* multi_running_hooks()
{
    return Multi_game_type >= 0 && Multi_game_type < MP_GAME_TYPES ? &Multi_game_hooks[Multi_game_type] : nullptr;
}

namespace {

// A start requested before the main player exists. It holds whole copies of the settings, player
// setups and bot slots because multi_init puts the defaults back before it gets to the deferred
// start.
struct deferred_start {
    bool pending;
    int32_t game_type;
    char level[64];
    int32_t players;
    multi_settings_record settings;
    multi_player_setup setups[MULTI_LOCAL_PLAYERS];
    multi_bot_slot bots[MULTI_MAX_BOTS];
} Deferred;

// The game states a tournament match returns to.
int32_t Saved_stack[GAMESTATE_MAX_DEPTH];
uint16_t Saved_params[GAMESTATE_COUNT];
int32_t Saved_depth;

g_solid* level_solid() { return Level_state.static_solid; }

void render_objects(player* p)
{
    gameplay_render_queue_clear();
    gameplay_update_visibility();
    Render_view_player = p;
    portal_render_objects(level_solid(), 0);
}

// Movement of a player once the match is over: its entity's, else its camera's.
void clear_controls(player* p)
{
    if (p == nullptr) return;
    if (entity* e = player_get_entity(p)) {
        e->turn_input = e->move_input = {0, 0, 0};
        return;
    }
    if (p->camera != nullptr) move_controls_clear(&p->camera->controls);
}

void draw_scoreboard_here(float alpha) { multi_draw_scoreboard(alpha); }

void pause_overlay()
{
    if (gameplay_is_paused()) gameplay_draw_pause_screen();
}

// The requested player count forced into 1 to MULTI_LOCAL_PLAYERS, so it can index Local_players
// directly.
int32_t local_count()
{
    int32_t n = multi_settings.num_players;
    return n < 1 ? 1 : n > MULTI_LOCAL_PLAYERS ? MULTI_LOCAL_PLAYERS : n;
}

// Local players take their places first and bots get what is left of MULTI_MAX_PARTICIPANTS; a
// negative request gives none.
int32_t bot_count()
{
    int32_t n = multi_settings.num_bots;
    const int32_t room = MULTI_MAX_PARTICIPANTS - local_count();
    return n < 0 ? 0 : n > room ? room : n;
}

// The skin package of a character (or of a bot's class and skin) and its prop into a slot.
void load_skin_package(int32_t class_index, const char* skin)
{
    // A null skin, as pick_skin returns for the class's own look, needs no extra package.
    if (skin == nullptr || skin[0] == '\0' || class_index < 0 || class_index >= Entity_class_count) return;
    const entity_class& c = Entity_classes[class_index];
    // Bounded by the array size as well as by the class's own count. The first name that matches,
    // ignoring case, ends the search even when it has no package to load.
    for (int32_t k = 0; k < c.skin_count && k < ENTITY_CLASS_MAX_SKINS; ++k)
        if (strcasecmp(c.skins[k].name, skin) == 0) {
            if (c.skins[k].package[0] != '\0') peg_load(c.skins[k].package, nullptr, 0, PEG_OWNER_CALLER, 0, 0);
            return;
        }
}

// Slots are shared by all participants: local players use their own index and bots follow from the
// player count on.
void load_prop(const multi_character* ch, int32_t slot)
{
    if (ch == nullptr || ch->prop[0] == '\0' || slot < 0 || slot >= MULTI_MAX_PARTICIPANTS) return;
    k3d_mesh* mesh = k3d_load(ch->prop, 2, nullptr, 0, 0);
    Multi_match.props[slot] = mesh;
    if (mesh == nullptr) return;
    char package[40];
    std::snprintf(package, sizeof package, "%s", ch->prop);
    // The extension is cut and the texture package's ending added, so "crown.k3d" loads
    // "crown_k3d.peg".
    if (char* dot = std::strrchr(package, '.')) *dot = '\0';
    // The bound is the room left less one for the terminator, so a long name is cut short instead
    // of running past the buffer.
    std::strncat(package, "_k3d.peg", sizeof package - std::strlen(package) - 1);
    peg_load(package, nullptr, 0, PEG_OWNER_CALLER, 0, 0);
}

// A skin name as the level start picks it: the skin with one or two views, else the fast skin;
// "default" is the class's own.
const char* pick_skin(const char* skin, const char* fast_skin)
{
    const char* s = local_count() < 3 ? skin : fast_skin;
    if (s == nullptr || s[0] == '\0' || strcasecmp(s, "default") == 0) return nullptr;
    return s;
}

// The multiplayer character of a bot: the first of its class with its skin, else character 0.
const multi_character* bot_character(int32_t class_index, const char* skin)
{
    for (int32_t i = 0; i < Multi_character_count; ++i)
        if (multi_characters[i].entity_class == class_index && strcasecmp(multi_characters[i].skin, skin) == 0)
            return &multi_characters[i];
    return multi_character_checked(0);
}

// Lets the one-minute, thirty-second and last-ten-second announcements play again in the next
// match.
void clear_countdown()
{
    Multi_match.minute_announced = Multi_match.thirty_announced = 0;
    std::memset(Multi_match.second_announced, 0, sizeof Multi_match.second_announced);
}

}  // namespace

const multi_frame_calls Multi_frame_calls_default = {
    multi_update_views,
    player_do_controls,
    clear_controls,
    gameplay_render_prepass,
    frametime_next_view,
    [](player* p) {
        Render_view_player = nullptr;
        gameplay_render_overlays(p, 0);
    },
    gameplay_simulate_frame,
    render_objects,
    [](player* p) {
        Render_view_player = p;
        gameplay_render_frame(p, 0);
    },
    draw_scoreboard_here,
    arena_draw_hud,
    pause_overlay,
    multi_draw_end_screen,
    multi_draw_separators,
};
// The writable table multi_frame calls through; the const one above keeps the defaults for putting
// a changed entry back.
multi_frame_calls Multi_frame_calls = Multi_frame_calls_default;

// Loads the shared tables and bitmaps, then runs the game types' one-time set-up by direct calls,
// whatever type is played later. A deferred start comes last, since it relies on all of this being
// ready.
void multi_init()
{
    multi_settings_defaults();
    Multiplayer_active = Multi_start_pending = Multi_match_over = 0;
    Bagman_carrier = Bagman_bag_item = -1;
    multi_level_calls_install();
    multi_read_table();
    bm_load("winner_trim.tga");
    bm_load("winner_win.kbm");
    multi_settings_defaults();
    multi_init_powerups();
    ctf_init();
    bagman_init();
    dm_init();
    if (Deferred.pending) {
        // Cleared before the start so that the same request cannot run twice.
        Deferred.pending = false;
        multi_settings = Deferred.settings;
        std::memcpy(multi_player_setups, Deferred.setups, sizeof multi_player_setups);
        std::memcpy(multi_bot_slots, Deferred.bots, sizeof multi_bot_slots);
        // The slots are filled only after the settings are restored, because the bot count depends
        // on the restored player and bot numbers.
        multilevel_fill_bot_slots();
        multi_start_game(Deferred.game_type, Deferred.level, Deferred.players, multi_player_setups);
    }
}

// Only one request is kept: a second call before multi_init replaces the first. Level names are
// cut to 63 characters.
void multi_defer_start(int32_t game_type, const char* level_name, int32_t local_players)
{
    Deferred.pending = true;
    Deferred.game_type = game_type;
    std::snprintf(Deferred.level, sizeof Deferred.level, "%s", level_name);
    Deferred.players = local_players;
    Deferred.settings = multi_settings;
    std::memcpy(Deferred.setups, multi_player_setups, sizeof Deferred.setups);
    std::memcpy(Deferred.bots, multi_bot_slots, sizeof Deferred.bots);
}

// Prepares the players and asks for the level; the match itself begins later, in
// multi_level_start, after the switch to GS_LEVEL_LOAD. Missing players are created, and the loop
// stops at the first that cannot be.
void multi_start_game(int32_t game_type, const char* level_name, int32_t local_players,
                      const multi_player_setup* players)
{
    const int32_t n = local_players < 1 ? 1 : local_players > MULTI_LOCAL_PLAYERS ? MULTI_LOCAL_PLAYERS : local_players;
    for (int32_t i = 0; i < n; ++i) {
        player* p = i == 0 ? Main_player : Local_players[i];
        if (p == nullptr) p = player_create(true);
        if (p == nullptr) break;
        const int32_t slot = player_get_local_index(p);
        p->profile = slot >= 0 && slot < PROFILE_SLOTS ? &Profile_slots[slot] : nullptr;
        // The profile goes in first so that the controller, name, character and team from the
        // setup override it.
        profile_apply_to_player(slot);
        if (players != nullptr) {
            p->settings.controls.controller = players[i].controller;
            std::snprintf(p->name, sizeof p->name, "%s", players[i].name);
            p->settings.multiplayer_character = players[i].character;
            p->team = players[i].team;
        }
    }
    clear_countdown();
    Multi_game_type = game_type;
    // The stack has to be saved before the switch to GS_LEVEL_LOAD below, or the tournament would
    // return to the wrong states.
    if (multi_settings.tournament) gamestate_save(Saved_stack, Saved_params, &Saved_depth);
    loadgroup_mount("Botmatch_core");
    loadgroup_mount("Botmatch_vfx");
    Multi_start_pending = 1;
    level_set_next(level_name != nullptr ? level_name : "");
    gamestate_set(GS_LEVEL_LOAD, false);
}

void multi_level_init()
{
    multi_reset_respawn_points();
    multi_load_hud_bitmaps();
    bots_level_init();
    timestamp_unscaled_invalidate(Multi_match.end_timer);
}

// Sets up a fresh match on the loaded level: players and their models first, then the clock and
// limits, then the bots' stats and models, and last the game type's own level_start hook.
void multi_level_start()
{
    Multiplayer_active = 1;
    Multi_start_pending = 0;
    peg_load("multi_ingame.peg", nullptr, 0, PEG_OWNER_CALLER, 0, 0);
    bm_load("multi_hud_time.tga");
    bm_load("mp_score.tga");
    multi_load_standing_bitmaps();
    bm_load("reticle_multi.tga");
    bm_load("reticle_multi_e.tga");
    Multi_match.respawn_effect = effect_tbl_find("respawn");
    multi_end_screen_load_bitmaps();
    if (multi_is_arena()) multi_settings.unlimited_ammo = 1;
    // Cleared first, because load_prop leaves a slot untouched when its character has no prop, and
    // a pointer from the last match would remain.
    for (k3d_mesh*& m : Multi_match.props) m = nullptr;

    const int32_t players = local_count();
    for (int32_t i = 0; i < players; ++i) {
        player* p = Local_players[i];
        if (p == nullptr) continue;
        if (p->camera == nullptr) camera_attach_player(p);
        p->flags &= ~MULTI_PLAYER_ARENA_OBSERVER;
        const multi_character* ch = multi_character_checked(p->settings.multiplayer_character);
        if (ch != nullptr) {
            load_skin_package(multi_character_class(p->settings.multiplayer_character), pick_skin(ch->skin, ch->fast_skin));
            load_prop(ch, i);
        }
        // A failed spawn leaves the function here, before the clock, the bots and the level_start
        // hook.
        if (multi_spawn_player(p, false) == nullptr) return;
        Multi_match.continue_pressed[i] = 0;
        multi_reset_player_stats(&p->match_stats);
    }
    // The row is the player count less one and the column the player's index. Three players take
    // layouts 4, 5 and 6, leaving the last quarter of the screen for the scoreboard that
    // multi_frame draws.
    static const int32_t layouts[4][4] = {{0}, {2, 3}, {4, 5, 6}, {4, 5, 6, 7}};
    for (int32_t i = 0; i < players; ++i)
        if (Local_players[i] != nullptr) player_set_view_layout(Local_players[i], layouts[players - 1][i]);

    // The limit is in minutes and the clock in seconds: 30 gives 1800. A limit of 0 still runs a
    // clock, of one hour.
    Multi_time_left = multi_settings.time_limit != 0 ? multi_settings.time_limit * 60.0f : 3600.0f;
    const int32_t t = multi_settings.game_type;
    const bool bag = t == MP_GAME_BAGMAN || t == MP_GAME_TEAM_BAGMAN || t == MP_GAME_REGIME;
    const bool dm = t == MP_GAME_DM || t == MP_GAME_TDM;
    // A limit of 0 means unlimited, and would otherwise be reached at once by a score of 0. Only
    // the bag games and the two deathmatch types set this; the other types leave it false.
    Multi_no_score_limit = (bag && multi_settings.score_limit == 0) || (dm && multi_settings.kill_limit == 0);
    Multi_match_over = 0;
    player_level_reset_all();

    const int32_t bots = bot_count();
    for (int32_t j = 0; j < bots; ++j) {
        multi_bot_slot& b = multi_bot_slots[j];
        multi_reset_player_stats(&b.stats);
        b.flags &= ~MULTI_BOT_ARENA_OBSERVER;
        // A custom character takes the place of the persona. It has a single skin, so the same one
        // is passed for few and for many views, and a negative class falls back to 0.
        const int32_t cls = b.custom != nullptr ? b.custom->entity_class : b.persona.entity_class;
        const char* skin = b.custom != nullptr ? b.custom->skin : b.persona.skin;
        load_skin_package(cls < 0 ? 0 : cls, pick_skin(skin, b.custom != nullptr ? b.custom->skin : b.persona.fast_skin));
        load_prop(bot_character(cls, skin), players + j);
    }

    Multi_match.end_fade = Multi_match.prompt_fade = 0.0f;
    Multi_match.winner_line = -1;
    // Run after the clock, limits and stats are reset, so the hook starts from clean values.
    if (const multi_game_hooks* h = multi_running_hooks(); h != nullptr && h->level_start) h->level_start();
    Multi_match.winner_line_started = 0;
    Multi_match.exit_requested = 0;
    gameplay_set_difficulty(multi_settings.difficulty);
    multi_slowmo_off();
    character_instance_apply_color_cycles();
}

void multi_entity_level_setup() { bots_spawn_all(); }

void multi_enter()
{
    // Multiplied before dividing, as 9 / 10 alone is 0 in integers: a width of 640 gives 576.
    // multi_leave restores the full area.
    gr_set_2d_area(gr_screen_width() * 9 / 10, gr_screen_height() * 9 / 10);
    mouse_set_locked(true);
    mouse_capture();
    key_reset_times();
    mouse_reset();
    mouse_reset();
    gameplay_unpause(false);
    for (int32_t c = 0; c < joy_count(); ++c) {
        ctrl_set_axis_repeat(c, 175);
        ctrl_set_button_repeat(c, MENU_BUTTON_UP, 300);
        ctrl_set_button_repeat(c, MENU_BUTTON_DOWN, 300);
    }
    // multi_leave sets the time scale back to 1 but keeps slowmo_on, so slow motion is resumed
    // here when the state is entered again.
    if (Multi_match.slowmo_on) multi_slowmo_on();
}

// Undoes multi_enter and releases what multi_start_game mounted. Slow motion is reset by scale
// only, not through multi_slowmo_off, which would also clear the flag multi_enter reads.
void multi_leave()
{
    gr_set_2d_area(gr_screen_width(), gr_screen_height());
    for (player* p : Local_players)
        if (p != nullptr) ffb_stop_entity(p);
    multi_announcer_stop_all();
    mouse_uncapture();
    mouse_set_locked(false);
    gameplay_pause(0);
    frametime_set_scale(1.0f);
    loadgroup_unmount("Botmatch_core");
    loadgroup_unmount("Botmatch_vfx");
}

void multi_countdown_announcements()
{
    // Both values are cut to whole numbers: 60.9 gives 1 minute 0 seconds and 30.4 gives 0 minutes
    // 30 seconds. Each value therefore lasts for about a second of frames, and the flags limit its
    // announcement to one.
    const int32_t minutes = static_cast<int32_t>(Multi_time_left / 60.0f);
    const int32_t seconds = static_cast<int32_t>(Multi_time_left - minutes * 60.0f);
    if (minutes == 1 && seconds == 0 && !Multi_match.minute_announced) {
        multi_announce(4, true, false);
        Multi_match.minute_announced = 1;
        snd_preload(multi_announcer_sound(5));
    } else if (minutes == 0 && seconds == 30 && !Multi_match.thirty_announced) {
        multi_announce(5, true, false);
        Multi_match.thirty_announced = 1;
        // Each announcement preloads the one after it; 36 is the sound for ten seconds left.
        snd_preload(multi_announcer_sound(36));
    } else if (minutes == 0 && seconds >= 1 && seconds <= 10 && !Multi_match.second_announced[seconds - 1]) {
        // Counts up as the time runs down: 10 seconds gives 36 and 1 second gives 45. The next
        // sound is one higher, and after 45 there is none to preload.
        multi_announce(46 - seconds, true, false);
        if (46 - seconds < 45) snd_preload(multi_announcer_sound(47 - seconds));
        Multi_match.second_announced[seconds - 1] = 1;
    }
}

namespace {
// Game over: every entity goes, each gun first letting go of both triggers.
void end_match()
{
    entity* e = entity_ring_first();
    while (e != nullptr) {
        // Read before the delete, since e must not be followed afterwards.
        entity* next = entity_ring_next(e);
        if (gun* g = e->current_gun) {
            g->gun_fire_released(0);
            g->gun_fire_released(1);
        }
        obj_delete(&e->head);
        e = next;
    }
    multi_announce(13, true, false);
}
}  // namespace

// Runs one frame for all local views. Controls come first, then each view is drawn, with the
// simulation and the game type's hook run once inside the first. The end of the match is tested
// after drawing, and the screen-wide parts go on top.
void multi_frame(int frozen_flag)
{
    const bool frozen = frozen_flag != 0;
    const multi_frame_calls& c = Multi_frame_calls;
    const int32_t views = local_count();
    const multi_game_hooks* hooks = multi_running_hooks();
    if (!frozen) {
        c.update_views();
        for (int32_t i = 0; i < views; ++i) {
            player* p = Local_players[i];
            if (p == nullptr) continue;
            if (!Multi_match_over) c.do_controls(p);
            else c.clear_controls(p);
        }
    }
    c.render_prepass();
    for (int32_t i = 0; i < views; ++i) {
        player* p = Local_players[i];
        if (p == nullptr) continue;
        if (i > 0) c.next_view();
        c.render_overlays(p);
        // The world advances once per frame, not once per view. Kills made in simulate reach the
        // stats first, the frame hook then updates the clock and totals, and the countdown and the
        // game-over test below read those new values.
        if (i == 0) {
            if (!frozen) c.simulate();
            // Called even when frozen; the hook gets the flag and decides for itself what to hold
            // still.
            if (hooks != nullptr && hooks->frame) hooks->frame(frozen);
            if (!frozen && !Multi_match_over) multi_countdown_announcements();
            multi_record_match_stats(true);
        }
        c.render_objects(p);
        c.render_frame(p);
    }
    if (views == 3) {
        const int32_t w = gr_screen_width() / 2, h = gr_screen_height() / 2;
        // The lower right quarter, free with three views. Taking the size as the remainder covers
        // odd screens: a width of 641 starts at 320 and is 321 wide.
        gr_set_clip(w, h, gr_screen_width() - w, gr_screen_height() - h, false);
        c.draw_scoreboard(1.0f);
        gr_reset_clip();
    }
    // Not asked again once the match is over, so end_match runs a single time. The flag is set
    // before it deletes the entities.
    if (!Multi_match_over && hooks != nullptr && hooks->game_over) {
        Multi_match_over = hooks->game_over() ? 1 : 0;
        if (Multi_match_over) end_match();
    }
    gr_reset_clip();
    // Tested again rather than in an else, so the end screen already shows in the frame that ends
    // the match.
    if (Multi_match_over) {
        c.end_screen();
        return;
    }
    c.separators(views);
    if (multi_is_arena()) c.arena_draw_hud();
    c.pause_overlay();
}

// The entry point for kills of every game type. Nothing is scored without a victim, and a death
// with no killer is passed on as the victim's own.
void multi_credit_kill(entity* victim, entity* killer)
{
    if (victim == nullptr) return;
    if (killer == nullptr) killer = victim;
    if (const multi_game_hooks* h = multi_running_hooks(); h != nullptr && h->on_kill) h->on_kill(victim, killer);
}

void multi_pickup_carried_item(int32_t entity_handle, int32_t item_handle, int32_t team)
{
    // A bag game hunts one item: the other of bag and hat may lie in the level and is no bag.
    if (multi_is_bag_game() && item_handle != Bagman_bag_item) return;
    // Types without an on_pickup hook, such as deathmatch, ignore the pickup.
    const multi_game_hooks* h = multi_running_hooks();
    if (h != nullptr && h->on_pickup) h->on_pickup(entity_from_handle(entity_handle), team);
}

// Adds up afresh from the stats, or from the round wins in team arena. A draw gives -1, and so
// does a type without team scoring, whose sums both stay 0.
int32_t multi_winning_team()
{
    int32_t sums[2] = {0, 0};
    const int32_t t = multi_settings.game_type;
    if (t == MP_GAME_TEAM_ARENA) {
        sums[0] = Multi_team_round_wins[0];
        sums[1] = Multi_team_round_wins[1];
    } else {
        auto add = [&](int32_t team, const multi_stats& s) {
            int32_t v = 0;
            if (t == MP_GAME_TDM || t == MP_GAME_TEAM_BAGMAN) v = s.score;
            else if (t == MP_GAME_CTF) v = s.captures;
            sums[team == TEAM_RED ? 0 : 1] += v;
        };
        for (int32_t i = 0; i < MULTI_LOCAL_PLAYERS; ++i)
            if (Local_players[i] != nullptr) add(Local_players[i]->team, Local_players[i]->match_stats);
        for (int32_t j = 0; j < bot_count(); ++j) add(multi_bot_slots[j].team, multi_bot_slots[j].stats);
    }
    if (sums[0] > sums[1]) return TEAM_RED;
    if (sums[1] > sums[0]) return TEAM_BLUE;
    return -1;
}

// The flag outlives leaving the game state, which lets multi_enter apply the scale again.
void multi_slowmo_on()
{
    Multi_match.slowmo_on = 1;
    frametime_set_scale(2.2f);
}

void multi_slowmo_off()
{
    Multi_match.slowmo_on = 0;
    frametime_set_scale(1.0f);
}

// Places one sound listener per local player. While paused it returns early, so the listeners stay
// where they were.
void multi_update_views()
{
    if (gameplay_is_paused()) return;
    vector3 positions[MULTI_LOCAL_PLAYERS];
    matrix3 orientations[MULTI_LOCAL_PLAYERS];
    int32_t n = 0;
    for (player* p : Local_players) {
        if (p == nullptr) continue;
        entity* e = player_get_entity(p);
        // A player at a monitor hears from the entity's own eyes instead of from the view camera.
        if (e != nullptr && player_is_at_monitor(p)) {
            positions[n] = e->eye_position;
            orientations[n] = e->eye_orientation;
        } else {
            player_get_view_camera(p, &positions[n], &orientations[n]);
        }
        // Counts only the players present, so the arrays have no gaps: with players 0 and 2,
        // entries 0 and 1 are filled.
        ++n;
    }
    snd_set_listeners(positions, orientations, n);
    ambient_update();
}
