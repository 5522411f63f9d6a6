// Bringing a player to life: start-up, the level passes, the spawn, the per-frame update and
// the health effects, karma, hit indicators, view kicks and the blackout.
#include <cmath>
#include <cstring>

#include "player_weapons/player_rumble.h"
#include "audio_input/game_sound.h"
#include "audio_input/sound_core.h"
#include "core/game_state.h"
#include "core/localize.h"
#include "entities/entity.h"
#include "effects/effect.h"
#include "gameplay/event.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "gameplay/level.h"
#include "graphics/bitmap.h"
#include "interface/hud.h"
#include "interface/menu_screens.h"
#include "multiplayer/multi.h"
#include "objects/damage.h"
#include "objects/item.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "player_weapons/player_view.h"
#include "player_weapons/weapon.h"
#include "world/level_file.h"

// Takes players from start-up through levels, spawns and frames. player_system_init must come
// first: it creates the main player and looks up the sounds that later functions play.
// player_spawn then makes an entity and links it to its player, and player_do_frame_all drives the
// update, weather and healing. A player outlives its entity and refers to it by handle, so
// functions look the entity up again and must cope with its absence. Hits, view kicks, blackouts
// and karma are only recorded here as flags, timers and values on the player or in the karma
// globals.
timestamp Karma_good_time, Karma_bad_time;
int32_t Player_sounds[PLAYER_SOUND_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t Player_static_bitmap = -1;

namespace {
// The order must match the PLAYER_SOUND_ indices, because player_system_init stores the sound
// found for name i in Player_sounds[i].
constexpr const char* Player_sound_names[PLAYER_SOUND_COUNT] = {
    "Button Pressed", "Grenade Select", "Exposure Damage", "Alarm",           "Alarm Loop",
    "Recover Health", "Low Health",     "Karma Good",      "Karma Bad",       "Health",
    "Night Vision On", "Night Vision Off", "Camera Change",
};
constexpr int32_t DAMAGE_TYPE_DROWNING = 11;
constexpr int32_t WEAPON_GLOCK = 0;
constexpr int32_t WEAPON_INSTAGIB = 1;
constexpr int32_t WEAPON_GRENADE_LAUNCHER = 6;
constexpr int32_t WEAPON_OICW = 14;

// A looping player sound kept in its slot: started again whenever it is not playing.
void keep_playing(int32_t* instance, int32_t sound)
{
    if (!snd_is_playing(*instance)) *instance = foley_play(Player_sounds[sound], 0);
}

// player_update and player_regen_health call this again and again while the sound is unwanted;
// setting the slot to -1 turns the repeats into no-ops.
void stop_sound(int32_t* instance)
{
    if (*instance >= 0) snd_stop(*instance);
    *instance = -1;
}
}  // namespace

void player_system_init()
{
    // The slots, count and ring are emptied before player_create, since clearing them afterwards
    // would throw away whatever it had entered there.
    for (player*& slot : Local_players) slot = nullptr;
    Local_player_count = 0;
    Player_ring_head = nullptr;
    Debug_target = OBJ_HANDLE_NONE;
    Main_player = player_create(true);
    for (int32_t i = 0; i < PLAYER_SOUND_COUNT; ++i) Player_sounds[i] = foley_find(Player_sound_names[i]);
    Player_static_bitmap = bm_load("static.tga");
}

void player_level_begin_all()
{
    // Visits the local slots only, unlike player_level_reset_all, which walks the whole ring of
    // players.
    for (player* p : Local_players) {
        if (p == nullptr) continue;
        stats_init(&p->level_stats, player_get_entity(p));
        player_select_gun(p, nullptr);
    }
}

void player_level_reset_all()
{
    // The ring is circular and the loop uses the player before testing for the end, so an empty
    // ring has to be caught first. The walk stops when it is back at the head.
    player* p = Player_ring_head;
    if (p == nullptr) return;
    do {
        player_clear_match_level_counters(p);
        p->flags &= ~(0x3F0u | PF_PLAYER_HIT_ALL | PF_PLAYER_SCOREBOARD);
        p->used_object = OBJ_HANDLE_NONE;
        p->blackout_progress = 0.0f;
        p->fp_arm_channels[0].state = -1;
        p->fp_arm_channels[0].next_state = -1;
        p->fp_arm_channels[1].state = 0;
        p->fp_arm_channels[1].next_state = 0;
        p->fp_sway[0] = p->fp_sway[1] = 0.0f;
        p->fp_sway_target[0] = p->fp_sway_target[1] = 0.0f;
        p->switch_from_type = p->switch_to_type = -1;
        p->last_damage_time = 0.0f;
        p->strafe_input = p->turn_input = 0.0f;
        p->hud_messages.head = 0;
        p->hud_messages.count = 0;
        p->hud_messages.index = -1;
        timestamp_invalidate(p->hud_messages.timer);
        p->spin_remaining = 0.0f;
        p->vehicle_use.turret_kind = 0;
        timestamp_invalidate(p->emp_time);
        // The karma timers are shared globals, not part of a player; clearing them again for each
        // player does no harm.
        timestamp_invalidate(Karma_good_time);
        timestamp_invalidate(Karma_bad_time);
        p->look_ramp_start = 0.0f;
        std::memset(p->look_ramp_dir_times, 0, sizeof p->look_ramp_dir_times);
        std::memset(p->look_ramp_dir_active, 0, sizeof p->look_ramp_dir_active);
        p->fall_start[0] = p->fall_start[1] = 0.0f;
        p = p->next;
    } while (p != Player_ring_head);
}

// Creates the entity, links it, arms it and clears what the last life left on the player. Returns
// null without a player, and also when the entity cannot be created, in which case the game goes
// back to the main menu and the player is unchanged.
entity* player_spawn(player* p, int32_t class_index, const vector3* position, const matrix3* orientation)
{
    if (p == nullptr) return nullptr;
    const char* skin = nullptr;
    if (Multiplayer_active) skin = multi_character_skin(p->settings.multiplayer_character, multi_local_player_count() > 2);
    entity* e = entity_create(class_index, p->name, OBJ_HANDLE_NONE, position, orientation, skin, ENTITY_CREATE_PLAYER, nullptr);
    if (e == nullptr) {
        menu_go_to_main("Player init fail: start outside world");
        return nullptr;
    }
    // The link runs both ways, by pointer from the entity and by handle from the player. It must
    // stand before the guns and items are given below, as those calls receive only the player.
    e->owner = p;
    p->entity_handle = e->head.handle;
    p->incoming_fp_gun = nullptr;
    p->vehicle_use.gun_type = -1;
    p->vehicle_use.turret_kind = 0;
    timestamp_invalidate(p->emp_time);
    p->level_stats.owner = e->head.handle;
    e->head.flags |= OF_PLAYER;
    if (p == Main_player) {
        Local_player_entity = e;
        e->head.team = 2;
        e->head.uid = OBJ_UID_LOCAL_PLAYER;
        p->karma = PLAYER_KARMA_RESET;
        if (Player_invert_look_choice >= 0) p->settings.controls.byte_c = static_cast<uint8_t>(Player_invert_look_choice);
    }
    const bool local = (p->flags & PF_PLAYER_LOCAL) != 0;
    if (local) camera_set_first_person(p->camera);
    // Instagib gives that one gun alone. Otherwise the player starts with type 0, and outside
    // multiplayer a second gun is added: type 14 when the level flag is set, type 6 when it is
    // not.
    if (Multiplayer_active && multi_instagib_on()) {
        player_give_gun(p, WEAPON_INSTAGIB, 1000, 0);
    } else {
        player_give_gun(p, WEAPON_GLOCK, 1000, 0);
        if (!Multiplayer_active) {
            if (Level_state.level_flag) player_give_gun(p, WEAPON_OICW, 1000, 1000);
            else player_give_gun(p, WEAPON_GRENADE_LAUNCHER, 1000, 0);
        }
    }
    if (local) player_show_fp_guns(p);
    // The uid has to be final by now, because links are rebound from it to the new handle; for the
    // main player it was set to OBJ_UID_LOCAL_PLAYER above.
    event_rebind_links(e->head.uid, e->head.handle);
    e->head.flags &= ~0x200u;
    std::memset(p->items_collected, 0, sizeof p->items_collected);
    // Must come before the starting items are added at the end, or the 3 health kits, 5 grenades
    // and 3 satchel charges would be wiped again.
    player_clear_inventory(p);
    std::memset(p->hit_indicator_times, 0, sizeof p->hit_indicator_times);
    p->flags &= ~PF_PLAYER_HIT_ALL;
    p->look_ramp_start = 0.0f;
    std::memset(p->look_ramp_dir_times, 0, sizeof p->look_ramp_dir_times);
    std::memset(p->look_ramp_dir_active, 0, sizeof p->look_ramp_dir_active);
    if (!Multiplayer_active) {
        player_add_item(p, item_health_kit_type(), 3, false);
        player_add_item(p, item_frag_grenade_type(), 5, false);
        player_add_item(p, item_satchel_charge_type(), 3, false);
    }
    if (netgame_is_networked()) e->network_id = p->net_id;
    return e;
}

// Breaks only the player's side of the link; the entity itself is not destroyed or changed here.
void player_forget_entity(player* p)
{
    if (p == nullptr) return;
    p->entity_handle = OBJ_HANDLE_NONE;
    if (Multiplayer_active || (netgame_is_networked() && p == Main_player)) p->incoming_fp_gun = nullptr;
}

void player_do_frame_all()
{
    for (player* p : Local_players) {
        if (p == nullptr) continue;
        player_update(p);
        weather_player_frame(p);
        player_regen_health(p);
    }
    if (!netgame_is_networked() || Player_ring_head == nullptr) return;
    player* p = Player_ring_head;
    do {
        // Local players can be in the ring too and were handled by the first loop. Skipping them
        // keeps them from healing twice in a frame.
        if (!(p->flags & PF_PLAYER_LOCAL)) {
            netgame_update_remote_player(p);
            player_regen_health(p);
        }
        p = p->next;
    } while (p != Player_ring_head);
}

void player_update(player* p)
{
    hud_update(p);
    entity* e = player_get_entity(p);
    // The HUD is updated before this test, so it goes on for a dead player. The branch ends
    // rumble, night vision, gun spin and crouching and then returns, which lets the rest of the
    // function rely on a living entity.
    if (e == nullptr || entity_is_dead(e)) {
        ffb_stop_entity(p);
        player_night_vision_off(p);
        p->spin_remaining = 0.0f;
        p->crouched = 0;
        // Only the use of a monitor is broken off by death; a used object of another kind keeps
        // its handle.
        if (obj_get_use_kind(obj_from_handle(p->used_object)) == OBJ_USE_MONITOR) p->used_object = OBJ_HANDLE_NONE;
        hud_stop_persona_message();
        return;
    }
    player_drown_step(p);
    if (timestamp_valid(p->emp_time) && timestamp_elapsed(p->emp_time)) timestamp_invalidate(p->emp_time);
    // Copied on each update, so the player's switch wins over whatever else changed this physics
    // bit in between.
    if (p->world_collision) e->head.physics.flags |= PF_COLLIDE_WORLD;
    else e->head.physics.flags &= ~PF_COLLIDE_WORLD;
    player_switch_progress(p);
    if (player_fp_view_active(p)) player_arm_animation(p);
    bool idle = false;
    if (e->current_gun != nullptr) {
        if (Fpguns_enabled) player_gun_sway(p);
        // Stays false without a gun, which also keeps the jump animation below from being asked
        // for with empty hands.
        idle = player_gun_is_idle(p);
    }
    e->entity_flags &= ~EF_JUMPED;
    if (p->jump_anim_request) {
        if (idle) player_play_fp_anim(p, "jump");
        // Cleared even when the gun was busy, so a jump made during a shot or reload is forgotten
        // and does not play late.
        p->jump_anim_request = 0;
    }
    if (!Multiplayer_active) {
        // The warning needs both less than half life and no kit to use: with a maximum of 100,
        // life 49 and no kits loops the sound, while life 50 or a single kit stops it.
        const bool low = e->head.life < entity_max_life(e) * 0.5f &&
                         player_item_count(p, item_health_kit_type()) <= 0;
        if (low) keep_playing(&p->low_health_sound, PLAYER_SOUND_LOW_HEALTH);
        else stop_sound(&p->low_health_sound);
    }
    autoaim_do_frame(p);
}

// Heals outside multiplayer only, and on levels with the level flag set only under the super
// health cheat. The delay serves twice, as the wait after the last damage and as the time a full
// refill takes. With a maximum of 100 and the normal 10 seconds, healing starts 10 seconds after a
// hit and adds 10 per second, so life 40 is full after 6 more seconds; the cheat makes both times
// 1 second.
void player_regen_health(player* p)
{
    if (Multiplayer_active) return;
    const bool super_health = cheat_is_active(CHEAT_SUPER_HEALTH);
    if (Level_state.level_flag && !super_health) return;
    entity* e = player_get_entity(p);
    if (e == nullptr) return;
    const float delay = super_health ? 1.0f : 10.0f;
    const float max_life = entity_max_life(e);
    if (Level_time - p->last_damage_time >= delay && e->head.life < max_life) {
        if (entity_is_dead(e)) return;
        float life = e->head.life + max_life / delay * Frametime;
        // The last step would overshoot the maximum by a fraction of a frame's healing, so the
        // result is held between 0 and the maximum.
        e->head.life = life < 0.0f ? 0.0f : (life > max_life ? max_life : life);
        keep_playing(&p->regen_sound, PLAYER_SOUND_RECOVER_HEALTH);
        return;
    }
    stop_sound(&p->regen_sound);
}

void player_note_hit(player* p)
{
    // player_regen_health measures its wait from this time, so each hit noted starts the wait
    // over.
    if (p != nullptr) p->last_damage_time = Level_time;
}

// drown_time holds the state: invalid means the player can breathe, running means the breath still
// lasts, elapsed means drowning. The first update under liquid starts it. Surfacing or being in a
// vehicle invalidates it, so the next dive gets the full time again.
void player_drown_step(player* p)
{
    entity* e = player_get_entity(p);
    if (e == nullptr) return;
    if ((e->entity_flags & EF_EYE_UNDER_LIQUID) && !entity_is_in_vehicle(e)) {
        if (!timestamp_valid(p->drown_time))
            timestamp_set(p->drown_time, static_cast<int>(game_tbl_drowning_start_seconds() * 1000.0f));
        else if (timestamp_elapsed(p->drown_time))
            obj_apply_damage(e->head.handle, game_tbl_drowning_damage_per_second() * Frametime, OBJ_HANDLE_NONE,
                             DAMAGE_TYPE_DROWNING, nullptr, 0);
        return;
    }
    timestamp_invalidate(p->drown_time);
}

void player_use_health_kit(player* p)
{
    entity* e = player_get_entity(p);
    if (e == nullptr) return;
    const float life = e->head.life;
    const int32_t kit = item_health_kit_type();
    // Both limits are themselves accepted: life 1 and life -5000 pass, life 1.5 is refused.
    if (life > 1.0f || life < -5000.0f || player_item_count(p, kit) <= 0) return;
    // The kit is removed before anything else, so the statistics, flash and message follow only
    // when one was really used up.
    if (!player_remove_item(p, kit)) return;
    stats_count_health_kit(&p->level_stats);
    player_add_screen_flash(p, 180, 180, 180, 128);
    // The pickup's own text.
    hud_add_message(lang_text_or(ITEM_TEXT_HEALTH_KIT_USED, "Health Kit Used"), Main_player, 0, 0, nullptr);
}

void player_restore_after_load(player* p)
{
    if (p == nullptr) return;
    // Turns the time of the last hit into one relative to the level clock: a hit at 50 with the
    // clock at 60 becomes -10, ten seconds before time zero.
    p->last_damage_time -= Level_time;
    // Leaving the turret takes both steps, dropping the flags on the player and cutting the
    // entity's tie to its host. The request flag is cleared with them, so it works once.
    if (p->flags & PF_PLAYER_LEAVE_TURRET_ON_LOAD) {
        p->flags &= ~(PF_PLAYER_ON_TURRET | PF_PLAYER_LEAVE_TURRET_ON_LOAD);
        if (entity* e = player_get_entity(p)) e->head.host = OBJ_HANDLE_NONE;
    }
    if (p == Main_player && !Multiplayer_active) {
        entity* e = player_get_entity(p);
        // With no entity or no gun the type is -1, which matches none of the types tested next, so
        // the models are kept.
        const int32_t type = e != nullptr && e->current_gun != nullptr ? gun_weapon_type(e->current_gun) : -1;
        if (type == 9 || (type >= 24 && type <= 27)) player_release_vehicle_fp_models(p);
    }
}

// Here the direction points towards the source of the hit. Flags are added to those already set,
// so hits from several sides can show together.
void player_mark_hit_direction(player* p, const vector3* direction)
{
    entity* e = player_get_entity(p);
    if (p == nullptr) return;
    // A hit from straight above or below has no side, so it is marked as coming from everywhere.
    if (direction->x == 0.0f && direction->z == 0.0f) {
        p->flags |= PF_PLAYER_HIT_ALL;
        return;
    }
    vector3 local = *direction;
    // Multiplying by the transposed orientation turns the world direction into the entity's own
    // frame, where z is ahead and x is right. Without an entity the world axes are used as they
    // are.
    if (e != nullptr) vector_mul_matrix_transpose(direction, &local, &e->head.orientation);
    // The larger horizontal part picks the side: a local direction of x 0.3 and z -0.8 marks
    // behind. An exact tie goes to left or right.
    if (std::fabs(local.x) < std::fabs(local.z)) p->flags |= local.z > 0.0f ? PF_PLAYER_HIT_FRONT : PF_PLAYER_HIT_BEHIND;
    else p->flags |= local.x > 0.0f ? PF_PLAYER_HIT_RIGHT : PF_PLAYER_HIT_LEFT;
}

// A hit travelling along direction (a blast's push from its centre, a shot's path): the
// indicator shows the side it came from, so the direction is turned round.
void player_mark_hit_direction(player* p, float, const vector3* direction)
{
    if (p == nullptr || direction == nullptr) return;
    const vector3 towards = {-direction->x, -direction->y, -direction->z};
    // A shot flying the way the player faces has come from the back: local z +1 is turned to -1
    // and marks behind.
    player_mark_hit_direction(p, &towards);
}

void player_add_view_kick(player* p, float duration_ms, float pitch, float yaw, bool second_gun)
{
    if (p == nullptr) return;
    // Each gun has its own kick, so firing one does not cancel the other's; a new kick for the
    // same gun replaces the old one and does not add to it.
    player_view_kick& kick = p->view_kicks[second_gun ? 1 : 0];
    timestamp_set(kick.end, static_cast<int>(duration_ms));
    kick.duration_ms = duration_ms;
    kick.pitch = pitch;
    kick.yaw = yaw;
}

void player_start_blackout(player* p, float seconds, void (*done)(player* p))
{
    if (p == nullptr) return;
    p->blackout_seconds = seconds;
    // A tiny value above 0 marks the blackout as begun, since 0 is what player_level_reset_all
    // writes to clear it.
    p->blackout_progress = 0.0000001f;
    p->blackout_done = done != nullptr ? done : player_blackout_default;
}

void player_blackout_default(player*)
{
    gamestate_set(GS_GAME_OVER, false);
    // Pausing comes first so that the stop of paused sounds reaches those that were still playing.
    snd_pause_all(1);
    snd_stop_paused();
}

// The value is held between 0 and PLAYER_KARMA_MAX, but timer and sound follow the sign of the
// change asked for: a gain at the maximum leaves karma as it is and still plays the good sound. A
// change of 0 is silent.
void player_change_karma(int32_t delta)
{
    if (Main_player == nullptr) return;
    int32_t karma = Main_player->karma + delta;
    Main_player->karma = karma < 0 ? 0 : (karma > PLAYER_KARMA_MAX ? PLAYER_KARMA_MAX : karma);
    if (delta > 0) {
        timestamp_set(Karma_good_time, 5000);
        foley_play(Player_sounds[PLAYER_SOUND_KARMA_GOOD], 0);
    } else if (delta < 0) {
        timestamp_set(Karma_bad_time, 5000);
        foley_play(Player_sounds[PLAYER_SOUND_KARMA_BAD], 0);
    }
}

// PLAYER_KARMA_RESET, the value given at spawn, already counts as good, so a single loss from
// there turns the answer. Without a main player the answer is good.
bool player_karma_is_good() { return Main_player == nullptr || Main_player->karma >= PLAYER_KARMA_RESET; }
