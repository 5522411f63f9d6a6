// Spawning a local player into a match, the characters it needs, and the respawn sequence a
// dead player's view runs; bots whose entity has finished dying come back through their slot.
#include "multiplayer/multi_spawn.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "audio_input/bindings.h"
#include "core/localize.h"
#include "core/timer.h"
#include "effects/effect_table.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "entities/movemode.h"
#include "entities/bot.h"
#include "entities/persona.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/hud.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "multiplayer/match_core.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/multi.h"
#include "multiplayer/multi_table.h"
#include "multiplayer/respawn_points.h"
#include "objects/item.h"
#include "objects/object.h"
#include "objects/object_pool.h"
#include "player_weapons/camera.h"
#include "player_weapons/player.h"
#include "player_weapons/player_settings.h"
#include "player_weapons/weapon_core.h"
#include "world/level_file.h"
#include "world/room.h"

namespace {

// A dead player's view is a small state machine over three player fields: respawn_time is its
// clock, respawn_wait marks the white fade-in and respawn_flash the white fade-out.
// multi_dead_player_view advances the clock once per call and draws either the death overlay with
// its prompts or the flash. multi_request_respawn starts the fade-in; when that has run its
// length, multi_draw_respawn_flash calls multi_spawn_player, which creates and arms the entity and
// switches the fields to the fade-out. Bots skip this sequence and go straight to bot_spawn.
constexpr uint32_t OF_OBSERVER = 0x80000000u;

// A player that is not in the table gets slot 0, so the result is always a valid prop index but
// does not prove membership.
int32_t local_slot_of(const player* p)
{
    for (int32_t i = 0; i < MAX_LOCAL_PLAYERS; ++i)
        if (Local_players[i] == p) return i;
    return 0;
}

// The flag counts only in the arena game types; one left over in another mode is ignored here and
// cleared by the next spawn.
bool arena_observer(const player* p) { return multi_is_arena() && (p->flags & MULTI_PLAYER_ARENA_OBSERVER); }

// The single gun a dual start weapon also gives, with no rounds; -1 none.
int32_t single_of_dual(int32_t weapon)
{
    switch (weapon) {
    case WT_MP_DUAL: return WT_MP;
    case WT_NANO_MP_DUAL: return WT_NANO_MP;
    case WT_GLOCK_DUAL: return WT_GLOCK;
    default: return -1;
    }
}

void arm(player* p, entity* e)
{
    if (!Multiplayer_active) return;
    // The entity's own weapons go first, so that what it carries comes from the match settings
    // alone.
    entity_free_weapons(e);
    // Instagib is tested first and so overrides both the start weapon and the arena weapon.
    if (multi_settings.instagib) {
        player_give_gun(p, WT_INSTAGIB, 1000, 0);
    } else if (!multi_is_arena()) {
        player_give_gun(p, multi_settings.start_weapon, 1000, 0);
        // With WT_GLOCK_DUAL as start weapon the player gets the pair with 1000 and then WT_GLOCK
        // with 0.
        const int32_t single = single_of_dual(multi_settings.start_weapon);
        if (single >= 0) player_give_gun(p, single, 0, 0);
    } else {
        // This setting is a position in the default weapon order, not a weapon type; a position
        // outside the order gives no gun.
        const int32_t at = multi_settings.arena_weapon;
        if (at >= 0 && at < PLAYER_WEAPON_ORDER_SIZE) player_give_gun(p, Player_default_weapon_order[at], 1000, 0);
    }
    // No gun is chosen here; multi_spawn_player does that last, through player_select_best_weapon.
    e->current_gun = nullptr;
    // The new guns take the first-person view as the player service's own arming does.
    if (p->flags & PF_PLAYER_LOCAL) player_show_fp_guns(p);
}

void fill_view(int32_t r, int32_t g, int32_t b, int32_t alpha)
{
    // Callers pass computed alphas, and a fade that has reached 0 draws nothing and leaves the
    // current colour alone.
    if (alpha <= 0) return;
    gr_set_color(r, g, b, alpha);
    gr_rect(0, 0, gr_clip_width(), gr_clip_height(), GR_MODE_2D_FLAT, false);
}

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Covers both stages of a death: the body still exists, or the entity has already been removed.
bool gone(const player* p) { return player_is_dead(p) || player_has_no_entity(p); }

}  // namespace

void multi_find_player_spawn_point(player* p, vector3* position, matrix3* orientation)
{
    multi_find_spawn_point(p != nullptr ? p->team : 0, position, orientation, false);
}

void multi_load_character(int32_t entity_class)
{
    // A class out of range becomes class 0; the second test then catches an empty class table,
    // where even 0 is no valid index.
    if (entity_class < 0 || entity_class >= Entity_class_count) entity_class = 0;
    if (entity_class >= Entity_class_count) return;
    const char* file = Entity_classes[entity_class].mesh_file;
    // Only the main mesh name is tested, so a loaded character also skips its detail levels and
    // its bitmaps.
    if (file[0] == '\0' || character_is_loaded(file)) return;
    char stem[64];
    std::snprintf(stem, sizeof stem, "%s", file);
    // The last extension is cut off to build the other names: "guard.ext" leads to guard.zqc,
    // guard_b.zqc, guard_c.zqc, guard_d.zqc and guard_kcm.peg.
    if (char* dot = std::strrchr(stem, '.')) *dot = '\0';
    char name[80];
    std::snprintf(name, sizeof name, "%s.zqc", stem);
    character_load(name, 2, -1, MEM_TYPE_ARENA_2);
    for (char lod : {'b', 'c', 'd'}) {
        std::snprintf(name, sizeof name, "%s_%c.zqc", stem, lod);
        character_load(name, 2, -1, MEM_TYPE_ARENA_2);
    }
    std::snprintf(name, sizeof name, "%s_kcm.peg", stem);
    peg_load(name, nullptr, 0, PEG_OWNER_CALLER, 0, 0);
}

void multi_attach_prop(entity* e, int32_t participant)
{
    if (e == nullptr || participant < 0 || participant >= MULTI_MAX_PARTICIPANTS) return;
    k3d_mesh* prop = Multi_match.props[participant];
    if (prop == nullptr) return;
    char tag[48];
    std::snprintf(tag, sizeof tag, "attach %s", e->cls != nullptr ? e->cls->name : "");
    // The tag made for this entity class wins; the plain "attach" is searched only when the prop
    // lacks it.
    int32_t index = k3d_find_tag(prop, tag);
    if (index < 0) index = k3d_find_tag(prop, "attach");
    e->prop_meshes[0] = prop;
    e->prop_tags[0] = index;
}

entity* multi_spawn_player(player* p, bool with_effect)
{
    if (p == nullptr) return nullptr;
    vector3 at;
    matrix3 orient;
    multi_find_player_spawn_point(p, &at, &orient);
    const int32_t character = p->settings.multiplayer_character;
    const int32_t cls = multi_character_class(character);
    // The meshes are loaded before player_spawn creates an entity of that class.
    multi_load_character(cls);
    entity* e = player_spawn(p, cls, &at, &orient);
    // The respawn fields are still untouched here, so the caller has to end the wait itself.
    if (e == nullptr) return nullptr;

    multi_attach_prop(e, local_slot_of(p));
    const multi_character* ch = multi_character_checked(character);
    e->persona = ch != nullptr ? ch->persona : -1;
    // The room is looked up from the spawn position before the respawn effect, which is played in
    // e->head.room.
    if (Level_state.static_solid != nullptr)
        obj_set_room(&e->head, g_solid_find_room(Level_state.static_solid, nullptr, &e->head.position, &e->head.position));
    if (p->camera != nullptr) camera_relink(p->camera);
    if (with_effect && !arena_observer(p) && Multi_match.respawn_effect >= 0)
        effect_tbl_play(Multi_match.respawn_effect, e->head.room, &e->head.position, &e->head.orientation, false,
                        OBJ_HANDLE_NONE, -1, OBJ_HANDLE_NONE);
    // These three fields move the view from fade-in to fade-out, with the clock starting again at
    // 0.
    p->respawn_time = 0.0f;
    p->respawn_flash = 1;
    p->respawn_wait = 0;
    // Arming comes before the observer branch, which takes the weapons away again.
    arm(p, e);
    e->head.team = 3;
    e->death_drop = item_health_kit_type();
    if (arena_observer(p)) {
        obj_hide(&e->head);
        entity_free_weapons(e);
        e->head.flags |= OF_OBSERVER;
        entity_set_movemode(e, MM_FREELOOKCAM);
    } else {
        p->flags &= ~MULTI_PLAYER_ARENA_OBSERVER;
    }
    player_select_best_weapon(p);
    return e;
}

void multi_request_respawn(player* p)
{
    if (p == nullptr) return;
    p->respawn_wait = 1;
    // The fade-in measures from 0, so asking again during the wait starts it over.
    p->respawn_time = 0.0f;
}

void multi_respawn_bot(entity* e)
{
    if (e == nullptr) return;
    // The slot is found by the handle of the old entity; an entity that belongs to no slot is
    // ignored.
    for (int32_t j = 0; j < MULTI_MAX_BOTS; ++j)
        if (multi_bot_slots[j].entity_handle == e->head.handle) {
            bot_spawn(j, true);
            return;
        }
}

int32_t multi_death_overlay_alpha(float timer)
{
    // Grows over one second and then holds: 0.5 s gives 96, 1 s and later 192.
    return static_cast<int32_t>(clamp01(timer) * MULTI_DEATH_OVERLAY_ALPHA);
}

int32_t multi_flash_in_alpha(float timer)
{
    // A linear rise with no lower clamp, so the timer must not be negative: 0.025 s is half of the
    // fade and gives 82.
    const float t = timer / MULTI_RESPAWN_FADE_IN;
    return static_cast<int32_t>((t > 1.0f ? 1.0f : t) * MULTI_RESPAWN_FLASH_ALPHA);
}

int32_t multi_flash_out_alpha(float timer)
{
    // The square makes the white drop quickly at first: 0.025 s gives 0.25 * 165, cut to 41, where
    // a linear fade would still show 82.
    const float t = timer / MULTI_RESPAWN_FLASH_OUT;
    if (t > 1.0f) return 0;
    return static_cast<int32_t>((1.0f - t) * (1.0f - t) * MULTI_RESPAWN_FLASH_ALPHA);
}

void multi_dead_prompt_text(player* p, char* out, int32_t size)
{
    // Cleared before the null test, so the caller can read out in every case.
    out[0] = '\0';
    if (p == nullptr) return;
    const char* format = nullptr;
    // Respawning is offered only once the entity is gone and the clock has passed one second.
    // Until then, and for arena observers, an arena match shows the observe prompt instead, except
    // between rounds.
    if (player_has_no_entity(p) && !(p->flags & MULTI_PLAYER_ARENA_OBSERVER) &&
        p->respawn_time > MULTI_RESPAWN_PROMPT_DELAY)
        format = multi_text_format(MULTI_TEXT_PRESS_TO_RESPAWN, "Press %s To Respawn");
    else if (multi_is_arena() && !arena_in_intermission())
        format = multi_text_format(MULTI_TEXT_PRESS_TO_OBSERVE, "Press %s To Observe");
    if (format == nullptr) return;
    const char* key = binding_key_name(&p->settings.controls, CONTROL_FIRE_PRIMARY, nullptr);
    std::snprintf(out, static_cast<size_t>(size), format, key != nullptr ? key : "");
}

void multi_draw_dead_prompts(player* p)
{
    if (p == nullptr || multi_match_over()) return;
    // Drawn first, so that the scoreboard and the prompt lie on top of the darkening.
    fill_view(0, 0, 0, multi_death_overlay_alpha(p->respawn_time));
    if (gone(p)) {
        multi_update_scoreboard(p);
        p->weapon_strip_open = 0;
    }
    hud_clear_player_help(p);
    char text[96];
    multi_dead_prompt_text(p, text, sizeof text);
    if (text[0] == '\0') return;
    gr_set_color(160, 160, 160, 255);
    gr_string(GR_CENTRE_X, multi_local_player_count() > 1 ? 192 : 400, text, Gr_font_hud, GR_MODE_2D_BITMAP, true);
}

void multi_draw_respawn_flash(player* p)
{
    if (p == nullptr) return;
    if (p->respawn_wait) {
        // The spawn happens behind the full flash: this frame still draws alpha 165, and the
        // fade-out begins with the next call.
        if (p->respawn_time / MULTI_RESPAWN_FADE_IN > 1.0f) {
            // A spawn that fails leaves the player without entity, free to ask again.
            if (multi_spawn_player(p, true) == nullptr) p->respawn_wait = 0;
            fill_view(255, 255, 255, MULTI_RESPAWN_FLASH_ALPHA);
            return;
        }
        fill_view(255, 255, 255, multi_flash_in_alpha(p->respawn_time));
        return;
    }
    if (!p->respawn_flash) return;
    if (p->respawn_time / MULTI_RESPAWN_FLASH_OUT > 1.0f) {
        p->respawn_flash = 0;
        return;
    }
    fill_view(255, 255, 255, multi_flash_out_alpha(p->respawn_time));
}

void multi_dead_player_view(player* p)
{
    if (p == nullptr) return;
    // Tested before gone(), because during the fade-out the player is already alive again and the
    // flash must still finish.
    if (p->respawn_wait || p->respawn_flash) {
        p->respawn_time += Frametime_unscaled;
        multi_draw_respawn_flash(p);
        return;
    }
    if (!gone(p)) return;
    p->respawn_time += Frametime_unscaled;
    // Press and hold come before the prompts, since multi_draw_dead_prompts runs the update that
    // draws the scoreboard.
    multi_press_scoreboard(p);
    multi_hold_scoreboard(p);
    multi_draw_dead_prompts(p);
    if (!(multi_is_arena() && arena_in_intermission())) hud_draw_help_box(p);
}
