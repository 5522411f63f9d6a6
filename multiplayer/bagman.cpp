// Bagman and regime, and the one bag (or hat) all three bag games share: where it lies, who
// holds it, its return home, the crowd, the carrier's HUD and what the items ask of it.
#include <cstdio>

#include "audio_input/game_sound.h"
#include "core/localize.h"
#include "entities/ai_seams.h"
#include "entities/combat.h"
#include "entities/entity.h"
#include "entities/entity_class.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "graphics/gr_view.h"
#include "interface/hud.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "multiplayer/announcer.h"
#include "multiplayer/game_rules.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/multi.h"
#include "multiplayer/rules_local.h"
#include "objects/item.h"
#include "objects/physics.h"
#include "player_weapons/player.h"

// Moves a single carried item between its home, the ground and a carrier, and keeps score by it.
// bagman_init looks up the types and sounds, and bagman_level_start then picks the item out of the
// level and records its home. A pickup goes through bag_take, a carrier's death through
// bag_release, and bagman_frame makes the item follow its carrier or counts down its return.
// Bagman_carrier and Bagman_bag_item hold the state as handles, with -1 for none. The steps take a
// drop callback or flags so that other bag rules can reuse them with their own announcements.
bag_state Bag_state = {-1, -1, -1, -1, -1, -1, -1, {0, 0, 0}, 0.0f, -1, -1};
bag_sound_calls Bag_sound = {
    [](int32_t row) { return foley_play(row); },
    [](int32_t instance) { snd_stop(instance); },
};

namespace {

// Item flag 0x10 marks the bag as carried: it neither spins nor bobs while it rides along.
constexpr uint32_t ITEM_CARRIED = ITEM_NO_SPIN;

bool hat_sounds() { return multi_settings.game_type == MP_GAME_REGIME; }
bool bag_placement()
{
    return multi_settings.game_type == MP_GAME_BAGMAN || multi_settings.game_type == MP_GAME_TEAM_BAGMAN;
}

void place(item_object* item, const vector3& at, const matrix3& orientation)
{
    // The physics state keeps an orientation of its own, so both copies are set to agree.
    obj_set_position(&item->head, &at);
    item->head.orientation = orientation;
    item->head.physics.orientation = orientation;
}

float entity_height(const entity* e)
{
    // An entity without a class, or with an empty box, is taken to be as tall as its bounding
    // sphere.
    if (e->cls != nullptr && e->cls->box_max.y > e->cls->box_min.y) return e->cls->box_max.y - e->cls->box_min.y;
    return 2.0f * e->head.radius;
}

// The hat on the carrier's "Head" tag; a character without one wears it on top of its height.
void place_on_head(item_object* item, const entity* carrier)
{
    const game_object& c = carrier->head;
    matrix3 orientation = c.orientation;
    vector3 at = c.position;
    int32_t tag = -1;
    // The character's tag is tried first, then the mesh's. With neither, the carrier's own
    // orientation is kept and only the height is added to its position.
    if (c.character != nullptr && (tag = character_instance_find_tag(c.character, "Head")) >= 0) {
        character_instance_get_tag_world(c.character, tag, &c.orientation, &c.position, &orientation, &at);
    } else if (c.mesh != nullptr && (tag = k3d_find_tag(c.mesh, "Head")) >= 0) {
        k3d_get_tag_world(c.mesh, tag, &c.orientation, &c.position, &orientation, &at);
    } else {
        at.y += entity_height(carrier);
    }
    place(item, at, orientation);
}

void stop_crowd_and_play(int32_t row)
{
    // One crowd sound at a time: a quick drop after a pickup cuts the boo before the cheer starts.
    if (Bag_state.crowd_instance >= 0) Bag_sound.stop(Bag_state.crowd_instance);
    Bag_state.crowd_instance = Bag_sound.play(row);
}

multi_bot_slot* bot_slot_of(const entity* e)
{
    for (multi_bot_slot& b : multi_bot_slots)
        if (b.entity_handle == e->head.handle) return &b;
    return nullptr;
}

int32_t views()
{
    // Clamped so that an unset count of 0 still draws as one view.
    const int32_t n = multi_settings.num_players;
    return n < 1 ? 1 : n > MULTI_LOCAL_PLAYERS ? MULTI_LOCAL_PLAYERS : n;
}

}  // namespace

// Looks the handle up on each call instead of keeping a pointer; callers check for null, the
// result when no bag is set.
item_object* bag_item() { return Bagman_bag_item >= 0 ? item_from_handle(Bagman_bag_item) : nullptr; }

void bag_take_from_level(int32_t type)
{
    // Clears the last level's handles first, so a type of -1 or a level without the item leaves
    // the game with no bag.
    Bagman_carrier = Bagman_bag_item = -1;
    for (item_object* item = item_list_first(); item != nullptr; item = item_list_next(item)) {
        if (type < 0 || item->type_index != type) continue;
        // The search doesn't stop at a match: with several such items the last in the list becomes
        // the bag, and its position the home.
        Bagman_bag_item = item->head.handle;
        Bag_state.home = item->head.position;
        item->item_flags &= ~ITEM_CARRIED;
    }
    Bag_state.drop_timer = 0.0f;
}

void bag_load_icons(bool hat)
{
    Bag_state.bag_icon = bm_load("mp_icon_bag.tga");
    if (hat) Bag_state.hat_icon = bm_load("mp_icon_chiefhat.tga");
}

void bag_follow_or_return(bool on_head, void (*drop)(entity* victim))
{
    item_object* item = bag_item();
    if (Bagman_carrier != -1) {
        entity* carrier = entity_from_handle(Bagman_carrier);
        if (carrier == nullptr) {
            // Deleted without a kill: the bag stays where it was, free, so that it can return.
            drop(nullptr);
        } else if (item != nullptr) {
            if (on_head) {
                place_on_head(item, carrier);
            } else {
                vector3 at = carrier->head.position;
                at.y += BAG_LIFT;
                place(item, at, carrier->head.orientation);
            }
            // Possession builds up by frame time, so it measures seconds held at any frame rate.
            if (multi_stats* s = multi_stats_of_entity(carrier)) multi_stats_add_possession(s, Frametime);
            // Kept at zero while carried, so the return delay counts from the moment of the drop.
            Bag_state.drop_timer = 0.0f;
            return;
        }
    }
    if (Bagman_carrier != -1) return;  // a carrier of no bag item holds nothing to return
    Bag_state.drop_timer += Frametime;
    // A bag that has fallen below the level goes home without waiting for the delay.
    if (item != nullptr && item->head.position.y < BAG_RETURN_HEIGHT) bagman_return_bag(item);
    // The timer also runs for a bag nobody has touched; putting that one back merely repeats its
    // home position.
    if (Bag_state.drop_timer > BAG_RETURN_SECONDS) {
        if (item != nullptr) bagman_return_bag(item);
        Bag_state.drop_timer = 0.0f;
    }
}

void bag_release(const entity* victim)
{
    // Cleared before the item check, so the carrier is freed even when no bag item exists.
    Bagman_carrier = -1;
    item_object* item = bag_item();
    if (item == nullptr) return;
    // Undoes the physics_stop of bag_take; otherwise the bag would hang where the carrier died.
    physics_wake(&item->head);
    item->item_flags &= ~ITEM_CARRIED;
    // The bag flies on with the victim's speed, or drops straight down when there is no victim.
    item->head.physics.velocity = victim != nullptr ? victim->head.physics.velocity : vector3{0, 0, 0};
}

bool bag_take(entity* e, bool keep_grenades)
{
    item_object* item = bag_item();
    // Refuses while somebody holds the bag, so it has one carrier at a time; callers play their
    // pickup sound only on true.
    if (e == nullptr || item == nullptr || Bagman_carrier != -1) return false;
    Bagman_carrier = e->head.handle;
    if (multi_settings.disarm_bagman) {
        // Disarming covers the entity's weapons, the bot's slot flag and the player's inventory.
        // Grenades stay only if the caller asks for it.
        entity_free_weapons(e);
        if (!keep_grenades) entity_set_grenade_kind(e, -1);
        if (multi_bot_slot* slot = bot_slot_of(e)) slot->flags |= MULTI_BOT_DISARMED;
        if (player* p = player_from_entity_handle(e->head.handle)) player_clear_inventory(p);
    }
    physics_stop(&item->head);
    item->item_flags |= ITEM_CARRIED;
    // A carried bag is no fixed goal for path finding. The node comes back in bagman_return_bag,
    // not when the bag is dropped.
    item_remove_path_node(item);
    return true;
}

void bagman_init()
{
    // The types found here are read by bagman_level_start and bagman_level_item_type, so this has
    // to run before a level loads.
    Bag_state.bag_type = item_find_type("powerup_BagmanBag");
    Bag_state.hat_type = item_find_type("powerup_VovuvHat");
    Bag_state.stolen_row = foley_find("Bag Stolen");
    Bag_state.dropped_row = foley_find("Bag Dropped");
    Bag_state.boo_row = foley_find("crowd boo");
    Bag_state.cheer_row = foley_find("crowd cheer");
    Bag_state.crowd_instance = -1;
}

int32_t bagman_level_item_type(int32_t type, int32_t game_type)
{
    // In regime the level's bag becomes the hat. The test for a negative type matters because an
    // unknown bag_type is also -1 and would match; without a hat type the bag stays.
    if (game_type != MP_GAME_REGIME || type < 0 || type != Bag_state.bag_type || Bag_state.hat_type < 0) return type;
    return Bag_state.hat_type;
}

void bagman_level_start()
{
    const int32_t t = multi_settings.game_type;
    // A game type other than these two passes -1, which only clears the bag state.
    bag_take_from_level(t == MP_GAME_BAGMAN ? Bag_state.bag_type : t == MP_GAME_REGIME ? Bag_state.hat_type : -1);
    bag_load_icons(true);
}

void bagman_frame(bool frozen)
{
    // A frozen or paused game stops the clock, possession time and return countdown together.
    if (frozen || gameplay_is_paused()) return;
    multi_clock_step(frozen);
    rules_recompute_scores();
    // Bagman carries the bag lifted above the carrier's position; regime puts the hat on the head.
    bag_follow_or_return(!bag_placement(), bagman_drop);
}

bool bagman_game_over()
{
    if (multi_clock_out()) return true;
    return !Multi_no_score_limit && multi_leading_score() >= multi_settings.score_limit;
}

void bag_score_kill(entity* victim, entity* killer, bool team_kills, void (*drop)(entity* victim))
{
    if (Multi_match_over || victim == nullptr) return;
    rules_score_kill(victim, killer, team_kills);
    // Checked before the drop, which clears the carrier and would make this test fail.
    if (!bagman_is_carrier(victim)) return;
    drop(victim);
    if (multi_stats* k = multi_stats_of_entity(killer != nullptr ? killer : victim)) multi_stats_add_bag_carrier_kill(k);
}

void bagman_on_kill(entity* victim, entity* killer) { bag_score_kill(victim, killer, false, bagman_drop); }

void bagman_drop(entity* victim)
{
    bag_release(victim);
    if (hat_sounds()) stop_crowd_and_play(Bag_state.cheer_row);
    else multi_announce(19, false, true);
}

void bagman_on_pickup(entity* e, int32_t)
{
    // A refused pickup stays silent.
    if (!bag_take(e, false)) return;
    if (hat_sounds()) stop_crowd_and_play(Bag_state.boo_row);
    else multi_announce(18, false, true);
}

void bagman_return_bag(item_object* item)
{
    if (item == nullptr) return;
    item->item_flags &= ~ITEM_CARRIED;
    obj_set_position(&item->head, &Bag_state.home);
    // Without this the bag would keep its fall speed and slide away from home.
    physics_stop(&item->head);
    item_add_path_node(item);
}

void bagman_draw_hud(player* p)
{
    entity* e = player_get_entity(p);
    if (e == nullptr) return;
    const int32_t n = views();
    // Everyone but the carrier gets a marker over the bag with the distance to it; the carrier
    // gets only a text.
    if (!bagman_is_carrier(e)) {
        item_object* item = bag_item();
        if (item == nullptr) return;
        vector3 top = item->head.position;
        top.y += item->head.radius;  // measured from the origin at its base: its top
        float sx, sy;
        // Nothing is drawn when the bag's top can't be projected into this view.
        if (!gr_project_point(&top, &sx, &sy)) return;
        const int32_t icon = hat_sounds() ? Bag_state.hat_icon : Bag_state.bag_icon;
        int32_t w = 0, h = 0;
        if (icon >= 0) bm_get_size(icon, &w, &h);
        gr_set_color_rec(&Hud_tint);
        // sx and sy are used as projected, so these calls pass false where the texts laid out in
        // virtual units pass true.
        if (icon >= 0) gr_bitmap(icon, int32_t(sx) - w / 2, int32_t(sy) - h / 2, GR_MODE_2D_BITMAP, false);
        char text[32];
        std::snprintf(text, sizeof text, multi_text_format(382, "%2.2fm"),
                      double(vector_distance(&e->head.position, &item->head.position)));
        gr_set_color_rec(&Hud_color_message_default);
        int32_t tw = 0, th = 0;
        gr_get_string_size(&tw, &th, text, -1, Gr_font_hud);
        // Sits just under the icon; without one, h is 0 and the text starts at the projected point
        // itself.
        gr_string(int32_t(sx) - tw / 2, int32_t(sy) + h / 2, text, Gr_font_hud, GR_MODE_2D_BITMAP, false);
        return;
    }
    // In split screen the open weapon strip takes precedence over the carrier's text.
    if (n >= 2 && p->weapon_strip_open) return;
    const char* text = bag_placement() ? lang_text_or(380, "You have the bag!") : lang_text_or(381, "You are the dictator!");
    gr_set_color_rec(&Hud_color_score_text);
    const int32_t bottom = gr_clip_height_virtual() - 40;
    if (n == 1) gr_string(GR_CENTRE_X, Hud_positions[47].y - 20, text, Gr_font_hud, GR_MODE_2D_BITMAP, true);
    else if (n == 2) gr_string(GR_CENTRE_X, bottom, text, Gr_font_hud, GR_MODE_2D_BITMAP, true);
    else gr_string(gr_clip_width_virtual() / 2 + 10, bottom, text, Gr_font_hud, GR_MODE_2D_BITMAP, true);
}

bool multi_bag_carrier_blocks_pickup(int32_t entity_handle)
{
    // The test against -1 is needed because Bagman_carrier is -1 while the bag is free, so an
    // invalid handle would otherwise count as the carrier.
    return multi_is_bag_game() && multi_settings.disarm_bagman && entity_handle != -1 && entity_handle == Bagman_carrier;
}

bool multi_item_carried_by_viewer(int32_t item_handle)
{
    const player* viewer = Render_view_player;
    if (viewer == nullptr || item_handle < 0) return false;
    const int32_t own = viewer->entity_handle;
    if (own < 0) return false;
    // Bagman_carrier holds an entity handle, so it is compared with the viewer's entity and not
    // with the player.
    if (multi_is_bag_game() && item_handle == Bagman_bag_item && Bagman_carrier == own) return true;
    if (multi_is_ctf())
        for (int32_t team = TEAM_RED; team <= TEAM_BLUE; ++team) {
            const entity* carrier = ctf_get_flag_carrier(team);
            // Both flags are checked, each needing a carrier that is the viewer's own entity.
            if (item_handle == ctf_get_own_flag(team) && carrier != nullptr && carrier->head.handle == own) return true;
        }
    return false;
}
