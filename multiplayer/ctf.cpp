// Capture the flag: flag state, the frame, the pickup and kill hooks, the bot queries, the
// HUD of a view and the flag console commands.
#include "multiplayer/ctf.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/console.h"
#include "core/localize.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/gr_vertex.h"
#include "interface/hud.h"
#include "interface/ui/menu_colors.h"
#include "models/character.h"
#include "models/static_mesh.h"
#include "multiplayer/announcer.h"
#include "multiplayer/combatant.h"
#include "multiplayer/game_rules.h"
#include "multiplayer/match_settings.h"
#include "multiplayer/match_stats.h"
#include "objects/item.h"
#include "objects/object_pool.h"
#include "objects/physics.h"
#include "player_weapons/player.h"
#include "world/path_node.h"

// Runs the flag game on one shared pair of states, indexed by team. A flag is at home, carried
// (carrier holds an entity handle) or dropped, which is neither of the two. ctf_init has to run
// before ctf_level_start, which finds the flag items by the types looked up there. Pickups and
// kills then move the flags between the states through steal, capture, return and drop, while
// ctf_frame keeps a carried flag on its carrier and times a dropped one. The queries and the HUD
// only read the states.
ctf_flag_state Ctf_flags[2] = {{-1, -1, 1, -1, -1, {}, {}, nullptr, 0.0f, 0, -1.0f},
                               {-1, -1, 1, -1, -1, {}, {}, nullptr, 0.0f, 0, -1.0f}};
uint8_t Ctf_one_capture_left_announced;

namespace {

const char* const Flag_types[2] = {"powerup_FlagRed", "powerup_FlagBlue"};
const char* const Flag_sound_rows[5] = {"Flag Capture", "Flag Pickup", "Flag Respawn", "Flag Return", "Flag Steal"};
int32_t Flag_sounds[5] = {-1, -1, -1, -1, -1};
int32_t Hud_flag_bitmap = -1;
int32_t Marker_bitmap = -1;

constexpr float BLUE_TURN = 135.0f * 3.14159265f / 180.0f;
constexpr int32_t MESSAGE_FIT_WIDTH = 237;
constexpr uint32_t BASE_NODE_FLAGS = NAV_TYPE_ALL;

// Anything but TEAM_BLUE counts as red, -1 included, so the result is always a valid index into
// Ctf_flags.
int32_t team_index(int32_t team) { return team == TEAM_BLUE ? 1 : 0; }
int32_t other(int32_t team) { return team == TEAM_BLUE ? 0 : 1; }

item_object* flag_item(int32_t team) { return item_from_handle(Ctf_flags[team_index(team)].item); }

// Gives -1 for null and for an entity that is no combatant. A result of 0 or more therefore also
// proves that e is not null, and ctf_steal_flag and ctf_has_enemy_flag read e->head on the
// strength of that.
int32_t team_of(const entity* e)
{
    multi_combatant c;
    return multi_combatant_of_entity(e, &c) ? c.team : -1;
}

// The flag back home: at rest at its base, reachable by the bots again.
void put_home(int32_t team)
{
    // The team is a plain index here, without team_index, so callers must pass 0 or 1.
    ctf_flag_state& f = Ctf_flags[team];
    f.at_home = 1;
    f.carrier = -1;
    f.return_timer = 0.0f;
    // ctf_on_pickup compares this stamp with the current level time to ignore a touch left over
    // from the same frame.
    f.homed_at = Level_time;
    item_object* item = flag_item(team);
    // The state above is reset even when the flag has no item, so the rules do not depend on the
    // item being there.
    if (item == nullptr) return;
    physics_stop(&item->head);
    obj_set_position(&item->head, &f.base_position);
    // Old and new position are made equal, so the jump home does not look like a movement across
    // the level.
    item->head.previous_position = f.base_position;
    item->head.physics.contact.object = OBJ_HANDLE_NONE;
    item->head.orientation = f.base_orientation;
    // Puts back the node that ctf_steal_flag removed; it comes after the move, when the flag
    // already stands at its base.
    item_add_path_node(item);
}

// A HUD text with a name, formatted for the local players other than the actor's own.
void tell_others(const player* actor, int32_t id, const char* builtin, const char* name)
{
    const char* format = multi_text_format(id, builtin);
    for (int32_t i = 0; i < multi_combatant_locals(); ++i) {
        player* p = Local_players[i];
        // For a bot the actor is null, so every local player present gets the message; otherwise
        // the actor is left out, as tell_actor has its own wording for him.
        if (p == nullptr || p == actor) continue;
        char fitted[48];
        // The name is worked on in a copy made anew for each player, cut to 47 characters, so the
        // caller's string stays as it is.
        std::snprintf(fitted, sizeof fitted, "%s", name);
        hud_sanitize_name(fitted);
        // Only with three or four local players is the name fitted, together with the format's own
        // words, to the message width.
        if (multi_combatant_locals() > 2) multi_fit_name_in_message(fitted, Gr_font_hud, format, MESSAGE_FIT_WIDTH);
        char text[HUD_MESSAGE_TEXT];
        std::snprintf(text, sizeof text, format, fitted);
        hud_add_message(text, p, 0, 0, nullptr);
    }
}

void tell_actor(player* actor, int32_t id, const char* builtin)
{
    if (actor != nullptr) hud_add_message(lang_text_or(id, builtin), actor, 0, 0, nullptr);
}

float entity_height(entity* e)
{
    if (e->head.character != nullptr) {
        vector3 lo, hi;
        character_instance_get_bbox(e->head.character, &lo, &hi);
        // A box without height falls through to the sphere's diameter: a radius of 0.9 gives 1.8.
        if (hi.y > lo.y) return hi.y - lo.y;
    }
    return 2.0f * e->head.radius;
}

// Where a carried flag sits: on the carrier's back, or (a character without the tag) raised by
// half the carrier's height with the carrier's orientation.
void follow_carrier(int32_t team, entity* carrier, item_object* item)
{
    ctf_flag_state& f = Ctf_flags[team];
    vector3 at = carrier->head.position;
    matrix3 orient = carrier->head.orientation;
    // -2 means not looked up yet, -1 that the character has no such tag. Without the two values a
    // character lacking the tag would be searched again each frame.
    if (f.carrier_tag == -2)
        f.carrier_tag = carrier->head.character != nullptr ? character_instance_find_tag(carrier->head.character, "Back") : -1;
    if (f.carrier_tag >= 0) {
        vector3 p;
        matrix3 m;
        character_instance_get_tag_world(carrier->head.character, f.carrier_tag, &carrier->head.orientation,
                                         &carrier->head.position, &m, &p);
        orient = m;
        // The offset follows the tag's own axes, half a unit up and 0.05 backwards, so it turns
        // and leans with the carrier's back.
        at = {p.x + 0.5f * m.up.x - 0.05f * m.forward.x, p.y + 0.5f * m.up.y - 0.05f * m.forward.y,
              p.z + 0.5f * m.up.z - 0.05f * m.forward.z};
    } else {
        at.y += 0.5f * entity_height(carrier);
    }
    // Only the blue flag gets the extra turn, and it comes last so that it applies to the tag's
    // orientation and to the fallback alike.
    if (team == 1) matrix_rotate_heading(&orient, BLUE_TURN);
    obj_set_position(&item->head, &at);
    item->head.orientation = orient;
}

}  // namespace

void ctf_init()
{
    for (int32_t t = 0; t < 2; ++t) Ctf_flags[t].item_type = item_find_type(Flag_types[t]);
}

g_path_node* ctf_make_base_node(const vector3* position)
{
    // Both limits are tested before the allocation: a node taken from the pool without a place in
    // the table would not be freed by the level's reset.
    if (position == nullptr || g_path_node_pool_in_use() >= PATH_NODE_POOL_SIZE ||
        Path_node_table.count >= PATH_NODE_TABLE_SIZE)
        return nullptr;
    g_path_node* node = g_path_node_alloc();
    node->position = node->search_position = *position;
    node->flags = BASE_NODE_FLAGS;
    node->radius = 0.75f;
    node->pass_radius = 0.5f;
    node->height = 2.0f;
    matrix_identity(&node->orientation);
    node->uid = -1;
    // In the level's table, so the level's reset frees it with the nav points.
    Path_node_table.nodes[Path_node_table.count++] = node;
    return node;
}

void ctf_level_start()
{
    // item_type is left out of this reset, because ctf_init fills it and the search below needs
    // it.
    for (ctf_flag_state& f : Ctf_flags) {
        f.carrier = -1;
        f.carrier_tag = -2;
        f.at_home = 1;
        f.item = -1;
        f.return_timer = 0.0f;
        f.captures = 0;
        // A value below any level time keeps the same-frame test in ctf_on_pickup from matching
        // before a flag has ever gone home.
        f.homed_at = -1.0f;
        f.base_node = nullptr;  // the previous level's went with its nav points
    }
    // Should a level hold several items of one flag type, the last in the list becomes the flag.
    // The test for a type of 0 or more stops an item with type -1 from matching a flag type that
    // was not found, which is -1 too.
    for (item_object* item = item_list_first(); item != nullptr; item = item_list_next(item))
        for (int32_t t = 0; t < 2; ++t)
            if (item->type_index >= 0 && item->type_index == Ctf_flags[t].item_type) {
                Ctf_flags[t].item = item->head.handle;
                Ctf_flags[t].base_position = item->head.position;
                Ctf_flags[t].base_orientation = item->head.orientation;
            }
    // Needs the base positions from the search above, so it cannot be merged into the first loop
    // over the flags. A flag without an item keeps a null node.
    for (ctf_flag_state& f : Ctf_flags)
        if (f.item >= 0) f.base_node = ctf_make_base_node(&f.base_position);
    for (int32_t i = 0; i < 5; ++i) Flag_sounds[i] = foley_find(Flag_sound_rows[i]);
    Hud_flag_bitmap = bm_load("ctf_hudflag.tga");
    Marker_bitmap = bm_load("mp_icon_flag.tga");
    Ctf_one_capture_left_announced = 0;
}

void ctf_frame(bool frozen)
{
    // The early return also stops the return timers, so a dropped flag does not go home during a
    // pause.
    if (frozen || gameplay_is_paused()) return;
    multi_clock_step(frozen);
    for (int32_t i = 0; i < multi_combatant_count(); ++i) {
        multi_combatant c;
        if (multi_combatant_at(i, &c)) multi_player_score(c.stats);
    }
    for (int32_t t = 0; t < 2; ++t) {
        ctf_flag_state& f = Ctf_flags[t];
        item_object* item = flag_item(t);
        if (f.carrier >= 0) {
            // The carrier is stored as a handle and resolved anew each frame, which is how an
            // entity that has gone away is noticed.
            entity* carrier = entity_from_handle(f.carrier);
            if (carrier == nullptr) {
                // A carrier gone without a kill leaves the flag where it is, free to return.
                f.carrier = -1;
                f.return_timer = 0.0f;
                if (item != nullptr) physics_wake(&item->head);
            } else if (item != nullptr) {
                follow_carrier(t, carrier, item);
            }
        }
        // Stands after the carrier check, so a flag whose carrier has just vanished starts
        // counting in the same frame.
        if (!f.at_home && f.carrier < 0) {
            f.return_timer += Frametime;
            // A flag that fell below -60 goes home at once instead of after 30 seconds. The null
            // returner means that no combatant brought it back.
            if (f.return_timer > CTF_RETURN_SECONDS || (item != nullptr && item->head.position.y < CTF_RETURN_BELOW_HEIGHT))
                ctf_return_flag(t, nullptr);
        }
    }
    const int32_t limit = multi_settings.capture_limit;
    const int32_t red = Ctf_flags[0].captures, blue = Ctf_flags[1].captures;
    // Announced when one team is a single capture short and strictly ahead. With a limit of 5,
    // scores of 4 to 3 and 4 to 0 qualify, 4 to 4 does not. If multi_announce reports false the
    // mark stays 0 and the next frame tries again.
    if (!Ctf_one_capture_left_announced && limit > 0 &&
        ((red == limit - 1 && blue < red) || (blue == limit - 1 && red < blue)))
        Ctf_one_capture_left_announced = multi_announce(17, false, true) ? 1 : 0;
}

bool ctf_game_over()
{
    // A capture limit of 0 sets none, as the kill and score limits do.
    const int32_t limit = multi_settings.capture_limit;
    return multi_clock_out() || (limit > 0 && (Ctf_flags[0].captures >= limit || Ctf_flags[1].captures >= limit));
}

void ctf_capture_flag(entity* e)
{
    // Checks only that e is a combatant. That he carries the enemy flag and his own is at home is
    // the caller's duty, and ctf_on_pickup tests both first.
    const int32_t team = team_of(e);
    if (team < 0) return;
    Ctf_flags[team_index(team)].captures += 1;
    multi_announce(team == TEAM_BLUE ? 0 : 2, true, false);
    if (multi_stats* s = multi_stats_of_entity(e)) multi_stats_add_capture(s);
    // Sending both flags home clears the carrier of the captured one and stamps both with this
    // frame's time.
    for (int32_t t = 0; t < 2; ++t) put_home(t);
}

void ctf_return_flag(int32_t team, entity* returner)
{
    const int32_t t = team_index(team);
    put_home(t);
    multi_announce(t == 0 ? 1 : 3, true, false);
    // ctf_frame passes null here for a timed return; after a touch it is the combatant who gets
    // the credit.
    if (multi_stats* s = multi_stats_of_entity(returner)) multi_stats_add_return(s);
}

void ctf_steal_flag(entity* e)
{
    const int32_t team = team_of(e);
    if (team < 0) return;
    // The flag follows from the thief's team, since a combatant can only steal the other side's.
    ctf_flag_state& f = Ctf_flags[other(team)];
    f.carrier = e->head.handle;
    // Forces follow_carrier to look up the tag again, as an index found on the previous carrier's
    // character may not fit this one.
    f.carrier_tag = -2;
    f.at_home = 0;
    // A carried flag is no longer at its base, so its path node goes until put_home adds it back.
    if (item_object* item = flag_item(other(team))) item_remove_path_node(item);
    if (multi_stats* s = multi_stats_of_entity(e)) ++s->flag_steals;
}

void ctf_drop_flag(entity* victim)
{
    const int32_t team = team_of(victim);
    if (team < 0) return;
    ctf_flag_state& f = Ctf_flags[other(team)];
    // A victim who is not the carrier changes nothing, so a flag held by his team mate stays where
    // it is.
    if (victim == nullptr || f.carrier != victim->head.handle) return;
    f.carrier = -1;
    // Each drop starts a fresh count; time the flag spent on the ground before it was picked up
    // again is not added.
    f.return_timer = 0.0f;
    if (item_object* item = flag_item(other(team))) physics_wake(&item->head);
}

void ctf_on_pickup(entity* e, int32_t flag_team)
{
    multi_combatant c;
    if (!multi_combatant_of_entity(e, &c) || (flag_team != 0 && flag_team != 1)) return;
    ctf_flag_state& f = Ctf_flags[flag_team];
    const char* name = multi_combatant_name(c);
    if (c.team == flag_team) {
        // Touching one's own flag has two uses. Lying dropped, it is sent home; standing at home,
        // it completes a capture if the toucher carries the enemy flag. While an enemy carries it,
        // neither branch applies.
        if (!f.at_home && f.carrier < 0) {
            ctf_return_flag(flag_team, e);
            if (flag_team == 0) {
                tell_actor(c.local, CTF_TEXT_YOU_RETURNED_RED, "You returned the red flag!");
                tell_others(c.local, CTF_TEXT_RETURNED_RED, "%s returned the red flag!", name);
            } else {
                tell_actor(c.local, CTF_TEXT_YOU_RETURNED_BLUE, "You returned the blue flag!");
                tell_others(c.local, CTF_TEXT_RETURNED_BLUE, "%s returned the blue flag!", name);
            }
        } else if (f.at_home && ctf_has_enemy_flag(e)) {
            // Must come before the messages only in the sense of scoring first; afterwards
            // ctf_has_enemy_flag is false for e, because both flags have gone home.
            ctf_capture_flag(e);
            if (c.team == TEAM_RED) {
                tell_actor(c.local, CTF_TEXT_YOU_CAPTURED_BLUE, "You captured the blue flag!");
                tell_others(c.local, CTF_TEXT_CAPTURED_BLUE, "%s captured the blue flag!", name);
            } else {
                tell_actor(c.local, CTF_TEXT_YOU_CAPTURED_RED, "You captured the red flag!");
                tell_others(c.local, CTF_TEXT_CAPTURED_RED, "%s captured the red flag!", name);
            }
        }
        return;
    }
    // A flag that went home this frame still has the contact it made on its carrier's back.
    if (f.carrier >= 0 || (f.at_home && f.homed_at == Level_time)) return;
    // Reached for a flag at its base and for one lying dropped, so picking up a dropped enemy flag
    // counts as a steal too.
    ctf_steal_flag(e);
    // The thief himself gets no message here; ctf_hud_pieces has a line for the carrier.
    if (c.team == TEAM_RED) tell_others(c.local, CTF_TEXT_HAS_BLUE, "%s has the blue flag!", name);
    else tell_others(c.local, CTF_TEXT_HAS_RED, "%s has the red flag!", name);
    multi_announce(flag_team == 1 ? 27 : 26, true, false);
}

void ctf_on_kill(entity* victim, entity* killer)
{
    if (Multi_match_over || victim == nullptr) return;
    // A death without a killer is treated as the victim's own doing and ends up in the suicide
    // branch.
    if (killer == nullptr) killer = victim;
    multi_combatant v, k;
    const bool victim_known = multi_combatant_of_entity(victim, &v);
    const bool killer_known = multi_combatant_of_entity(killer, &k);
    if (victim_known) multi_stats_add_death(v.stats);
    if (killer == victim) {
        if (victim_known) multi_stats_add_suicide(v.stats);
    } else if (victim_known && killer_known && v.team == k.team) {
        // A team kill stops here: it earns neither a defend nor the kill credit below.
        multi_stats_add_team_kill(k.stats);
    } else {
        if (victim_known && killer_known) {
            // The victim's team's flag is carried by the killer's team mate.
            entity* carrier = ctf_get_flag_carrier(v.team);
            // A carrier who kills for himself earns no defend. Distances are compared squared,
            // which saves the root: 4 units give 16, below 25, and count, while exactly 5 units do
            // not. It is enough that either the killer or the victim is near the carrier.
            if (carrier != nullptr && carrier != killer &&
                (vector_distance_squared(&carrier->head.position, &killer->head.position) < CTF_DEFEND_RANGE * CTF_DEFEND_RANGE ||
                 vector_distance_squared(&carrier->head.position, &victim->head.position) < CTF_DEFEND_RANGE * CTF_DEFEND_RANGE))
                multi_stats_add_defend(k.stats);
        }
        // A known killer is credited even if the victim is no combatant; the last argument is then
        // false, as it is for a bot.
        if (killer_known) multi_stats_credit_kill(k.stats, k.local, victim_known && v.local != nullptr);
    }
    // Applies to each kind of death above. The test has to precede the drop, because ctf_drop_flag
    // clears the carrier that the test reads.
    if (victim_known && ctf_has_enemy_flag(victim)) {
        ctf_drop_flag(victim);
        if (killer_known) multi_stats_add_carrier_kill(k.stats);
        multi_stats_add_flag_drop(v.stats);
    }
}

void ctf_get_flag_base_pos(vector3* out, int32_t team) { *out = Ctf_flags[team == 1 ? 1 : 0].base_position; }
void ctf_get_enemy_base_pos(vector3* out, int32_t team) { *out = Ctf_flags[team == 0 ? 1 : 0].base_position; }
// A team other than 0 or 1 gives -1, the same answer as a flag without an item.
int32_t ctf_get_own_flag(int32_t team) { return team == 0 || team == 1 ? Ctf_flags[team].item : -1; }
int32_t ctf_get_enemy_flag(int32_t team) { return team == 0 || team == 1 ? Ctf_flags[other(team)].item : -1; }

bool ctf_has_enemy_flag(const entity* e)
{
    const int32_t team = team_of(e);
    return team >= 0 && Ctf_flags[other(team)].carrier == e->head.handle;
}

bool ctf_flag_at_home(int32_t team) { return Ctf_flags[team_index(team)].at_home != 0; }
bool ctf_enemy_flag_at_home(int32_t team) { return Ctf_flags[other(team)].at_home != 0; }
bool ctf_flag_dropped(int32_t team)
{
    const ctf_flag_state& f = Ctf_flags[team_index(team)];
    return !f.at_home && f.carrier < 0;
}
bool ctf_enemy_flag_dropped(int32_t team)
{
    const ctf_flag_state& f = Ctf_flags[other(team)];
    return !f.at_home && f.carrier < 0;
}
entity* ctf_get_flag_carrier(int32_t team)
{
    const int32_t handle = Ctf_flags[team_index(team)].carrier;
    // Null can mean an uncarried flag or a carrier that no longer resolves; ctf_frame clears the
    // second case when it next runs unpaused.
    return handle >= 0 ? entity_from_handle(handle) : nullptr;
}
g_path_node* ctf_get_flag_base_node(int32_t team) { return Ctf_flags[team == 0 ? 0 : 1].base_node; }
g_path_node* ctf_get_enemy_base_node(int32_t team) { return Ctf_flags[team == 0 ? 1 : 0].base_node; }
int32_t ctf_red_captures() { return Ctf_flags[0].captures; }
int32_t ctf_blue_captures() { return Ctf_flags[1].captures; }

namespace {

// How far the flag stands above its origin: its mesh's top, else its sphere's height.
float item_height(const item_object* item)
{
    if (item->head.mesh != nullptr) {
        vector3 lo, hi;
        k3d_get_bbox(item->head.mesh, &lo, &hi, -1);
        // Takes the top above the origin, not the full extent, since the marker is raised from the
        // origin. A box from -0.2 to 1.4 gives 1.4, not 1.6.
        if (hi.y > lo.y) return hi.y;
    }
    return 2.0f * item->head.radius;
}

// A point of the world in the view being drawn, in pixels from its clip origin; false when it
// lies behind the camera or outside the view.
bool project(const vector3& p, float* sx, float* sy)
{
    gr_vertex v{};
    gr_rotate_vertex(&v, &p);
    // The projection divides by depth, so a point level with or behind the camera must be refused
    // first.
    if (v.z <= 0.0f) return false;
    gr_project_vertex(&v);
    int32_t cx, cy, cw, ch;
    gr_get_clip(&cx, &cy, &cw, &ch);
    *sx = v.sx - float(cx);
    *sy = v.sy - float(cy);
    // The far edges are outside: in a view 640 pixels wide, 639.5 passes and 640 does not.
    return *sx >= 0.0f && *sx < float(cw) && *sy >= 0.0f && *sy < float(ch);
}

ctf_hud_piece piece_text(const char* text, int32_t x, int32_t y, const color& c, bool centred, bool pixels)
{
    ctf_hud_piece piece{};
    piece.bitmap = -1;
    // The text is copied into the piece, cut to 63 characters, because callers pass short-lived
    // local buffers.
    std::snprintf(piece.text, sizeof piece.text, "%s", text);
    piece.x = x;
    piece.y = y;
    piece.colour = c;
    piece.centred = centred;
    piece.pixels = pixels;
    return piece;
}

ctf_hud_piece piece_bitmap(int32_t bm, int32_t x, int32_t y, const color& c, bool pixels)
{
    ctf_hud_piece piece = piece_text("", x, y, c, false, pixels);
    // Replaces the -1 set by piece_text; ctf_draw_hud tells a bitmap from a text by this value
    // alone.
    piece.bitmap = bm;
    return piece;
}

// The marker over a point raised by a height: the icon 30 scaled pixels above it (15 more when
// lifted), the distance below it. False when the point is out of view.
bool marker(player* p, const vector3& at, float height, bool lifted, const color& tint, ctf_hud_piece* out,
            int32_t* n, int32_t max)
{
    vector3 top = at;
    top.y += height;
    float sx, sy;
    // Room for both pieces is tested up front, so an icon is never written without its distance.
    if (*n + 2 > max || !project(top, &sx, &sy)) return false;
    // Projected points are in pixels, so the gap is scaled from virtual units: in a view half the
    // virtual height, 30 becomes 15.
    const float scale = float(gr_clip_height()) / float(GR_VIRTUAL_HEIGHT);
    const float above = (lifted ? 45.0f : 30.0f) * scale;
    out[(*n)++] = piece_bitmap(Marker_bitmap, int32_t(sx), int32_t(sy - above), tint, true);
    entity* e = player_get_entity(p);
    // Measured to the unraised point, so the height of the flag does not add to the distance
    // shown.
    const float d = e != nullptr ? vector_distance(&e->head.position, &at) : 0.0f;
    char text[32];
    std::snprintf(text, sizeof text, multi_text_format(CTF_TEXT_DISTANCE, "%2.2fm"), double(d));
    out[(*n)++] = piece_text(text, int32_t(sx), int32_t(sy), Hud_color_score_text, true, true);
    return true;
}

}  // namespace

int32_t ctf_hud_pieces(player* p, bool hide_counts, ctf_hud_piece* out, int32_t max)
{
    if (p == nullptr || max <= 0) return 0;
    int32_t n = 0;
    const int32_t players = multi_combatant_locals();
    const bool strip = p->weapon_strip_open != 0;
    const int32_t bottom = gr_clip_height_virtual();
    // The four count pieces go in together or not at all. With the carrier's line and one marker
    // the most is 4 + 1 + 2 = 7, within CTF_HUD_MAX_PIECES. With three or four local players an
    // open weapon strip hides the counts.
    if (!hide_counts && !(players > 2 && strip) && n + 4 <= max) {
        const color white = {255, 255, 255, 255};
        char count[16];
        const int32_t x = 16, red_y = bottom - 100, blue_y = bottom - 76;  // above the health icon
        out[n++] = piece_bitmap(Hud_flag_bitmap, x, red_y, Hud_teamred_color, false);
        std::snprintf(count, sizeof count, "%d", Ctf_flags[0].captures);
        out[n++] = piece_text(count, x + 24, red_y + 4, white, false, false);
        out[n++] = piece_bitmap(Hud_flag_bitmap, x, blue_y, Hud_teamblue_color, false);
        std::snprintf(count, sizeof count, "%d", Ctf_flags[1].captures);
        out[n++] = piece_text(count, x + 24, blue_y + 4, white, false, false);
    }
    const int32_t team = team_index(p->team), enemy = other(p->team);
    entity* e = player_get_entity(p);
    const bool carrying = e != nullptr && Ctf_flags[enemy].carrier == e->head.handle;
    const color& enemy_colour = enemy == 1 ? Hud_teamblue_color : Hud_teamred_color;
    const color& own_colour = team == 1 ? Hud_teamblue_color : Hud_teamred_color;
    // Without the enemy flag the player is guided to it, wherever it stands, lies or is being
    // carried, and nothing more is shown.
    if (!carrying) {
        if (item_object* flag = flag_item(enemy))
            marker(p, flag->head.position, item_height(flag), Ctf_flags[enemy].carrier >= 0, enemy_colour, out, &n, max);
        return n;
    }
    // A lone player sees the line even with the weapon strip open; in a split screen the strip
    // hides it.
    if (players == 1 || !strip) {
        const char* text = enemy == 1 ? lang_text_or(CTF_TEXT_YOU_HAVE_BLUE, "You have the blue flag!")
                                      : lang_text_or(CTF_TEXT_YOU_HAVE_RED, "You have the red flag!");
        const int32_t y = players == 1 ? Hud_positions[47].y - 20 : bottom - 40;
        // For centred text x is a shift from the middle, so 24 moves the line right and 0 keeps it
        // in the centre.
        if (n < max) out[n++] = piece_text(text, players > 2 ? 24 : 0, y, Hud_color_score_text, true, false);
    }
    const color grey = {128, 128, 128, 255};
    const item_object* own = flag_item(team);
    // The carrier is guided to his own base instead. Grey tells him that his own flag is away, and
    // so that he cannot capture yet.
    marker(p, Ctf_flags[team].base_position, own != nullptr ? item_height(own) : 0.0f, false,
           Ctf_flags[team].at_home ? own_colour : grey, out, &n, max);
    return n;
}

void ctf_draw_hud(player* p, bool hide_counts)
{
    ctf_hud_piece pieces[CTF_HUD_MAX_PIECES];
    const int32_t n = ctf_hud_pieces(p, hide_counts, pieces, CTF_HUD_MAX_PIECES);
    for (int32_t i = 0; i < n; ++i) {
        const ctf_hud_piece& piece = pieces[i];
        gr_set_color_rec(&piece.colour);
        const bool scale = !piece.pixels;
        if (piece.bitmap >= 0) {
            int32_t w = 0, h = 0;
            bm_get_info(piece.bitmap, &w, &h, nullptr, nullptr);
            // Marker icons are centred on their projected x, while the count icons start at
            // theirs. Only pieces in virtual units are scaled.
            gr_bitmap(piece.bitmap, piece.pixels ? piece.x - w / 2 : piece.x, piece.y, GR_MODE_2D_BITMAP, scale);
            continue;
        }
        if (piece.bitmap < 0 && piece.text[0] == '\0') continue;
        int32_t x = piece.x;
        if (piece.centred) {
            int32_t w = 0, h = 0;
            gr_get_string_size(&w, &h, piece.text, -1, Gr_font_hud);
            const int32_t width = piece.pixels ? gr_clip_width() : gr_clip_width_virtual();
            // In pixels, a text 60 wide at x 320 starts at 290. In virtual units, a text 200 wide
            // in a view of 640 with x 24 starts at 220 + 24 = 244.
            x = piece.pixels ? piece.x - w / 2 : (width - w) / 2 + piece.x;
        }
        gr_string(x, piece.y, piece.text, Gr_font_hud, GR_MODE_2D_BITMAP, scale);
    }
}

namespace {

void toggle_hidden(int32_t team)
{
    item_object* item = flag_item(team);
    if (!Console_run || item == nullptr) return;
    if (obj_is_hidden(&item->head)) obj_unhide(&item->head);
    else obj_hide(&item->head);
}

// The flag two units in front of the main local player's camera, dropped there.
void warp(int32_t team)
{
    item_object* item = flag_item(team);
    if (!Console_run || item == nullptr || Main_player == nullptr) return;
    vector3 eye;
    matrix3 view;
    player_get_view_camera(Main_player, &eye, &view);
    const vector3 at = {eye.x + 2.0f * view.forward.x, eye.y + 2.0f * view.forward.y, eye.z + 2.0f * view.forward.z};
    obj_set_position(&item->head, &at);
    ctf_flag_state& f = Ctf_flags[team];
    // These three values make the flag a dropped one and take it from any carrier, so ctf_frame
    // counts its 30 seconds from here.
    f.at_home = 0;
    f.carrier = -1;
    f.return_timer = 0.0f;
    // Comes after the move, with the flag already at its new place.
    item_add_path_node(item);
}

}  // namespace

CONSOLE_COMMAND(Cmd_hide_red_flag, "hide_red_flag", "Toggle hiding the red flag", [] { toggle_hidden(0); });
CONSOLE_COMMAND(Cmd_hide_blue_flag, "hide_blue_flag", "Toggle hiding the blue flag", [] { toggle_hidden(1); });
CONSOLE_COMMAND(Cmd_warp_red_flag, "warp_red_flag", "Warp red flag to cam pos", [] { warp(0); });
CONSOLE_COMMAND(Cmd_warp_blue_flag, "warp_blue_flag", "Warp blue flag to cam pos", [] { warp(1); });
