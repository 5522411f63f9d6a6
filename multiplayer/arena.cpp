// Arena and team arena rounds: round state, kill hook, frame, round start, game over, the HUD
// texts and the observer text.
#include "multiplayer/arena.h"

#include <cstdio>
#include <cstring>

#include "core/localize.h"
#include "entities/entity.h"
#include "entities/bot.h"
#include "entities/persona.h"
#include "graphics/font.h"
#include "graphics/gr_screen.h"
#include "interface/ui/menu_colors.h"
#include "multiplayer/announcer.h"
#include "multiplayer/combatant.h"
#include "multiplayer/game_rules.h"
#include "multiplayer/match_core.h"
#include "multiplayer/match_stats.h"
#include "multiplayer/multi.h"
#include "multiplayer/multi_spawn.h"
#include "objects/corpse.h"
#include "objects/item.h"
#include "objects/object_pool.h"
#include "player_weapons/player.h"
#include "player_weapons/profile.h"
#include "player_weapons/projectile.h"

// Runs elimination rounds by counting deaths. arena_level_start clears the match's wins and sets
// an intermission that has already run out, so the next arena_frame starts the first round through
// arena_restart_round. From then on arena_on_kill lowers the alive counts and hands out places,
// and arena_frame reads both to decide the round, credit the wins and start the next intermission.
// The state is shared through Arena, which the HUD code only reads, and a valid intermission stamp
// is what holds off further kills and decisions.
arena_round_state Arena;

namespace {

constexpr uint32_t OF_ARENA_OBSERVER = 0x80000000u;
// Winner and leader names are cut to this same width so that they fit the intermission band.
constexpr int32_t NAME_FIT_WIDTH = 154;

bool team_arena() { return Multi_game_type == MP_GAME_TEAM_ARENA; }

void recompute_scores()
{
    for (int32_t i = 0; i < multi_combatant_count(); ++i) {
        multi_combatant c;
        if (multi_combatant_at(i, &c)) multi_player_score(c.stats);
    }
}

void team_round_win(int32_t team)
{
    // Slot 1 is blue; a team value other than TEAM_BLUE lands in slot 0 with red.
    const int32_t t = team == TEAM_BLUE ? 1 : 0;
    ++Multi_team_round_wins[t];
    // The standings keep their own copy of the total, so both have to move together.
    multi_standings.team_totals[t] = Multi_team_round_wins[t];
}

void combatant_round_win(int32_t index)
{
    multi_combatant c;
    if (!multi_combatant_at(index, &c)) return;
    ++Arena.round_wins[index];
    multi_stats_add_round_win(c.stats);
}

// The best (lowest) place among the combatants, and the first combatant holding it.
int32_t lowest_place(int32_t* first)
{
    int32_t best = 0;
    *first = -1;
    for (int32_t i = 0; i < multi_combatant_count(); ++i) {
        multi_combatant c;
        if (!multi_combatant_at(i, &c)) continue;
        // The strict comparison keeps the first holder of a shared place: places 3, 2, 2 return 2
        // with first = 1. Without combatants the result is 0 and first stays -1, which callers
        // test before using it.
        if (*first < 0 || Arena.places[i] < best) {
            best = Arena.places[i];
            *first = i;
        }
    }
    return best;
}

// True when the round was decided this frame.
bool decide_round()
{
    if (team_arena()) {
        if (Arena.blue_alive == 0) {
            if (Arena.red_alive == 0) {
                // With both teams dead, the one with fewer suicides wins. Both tests use <=, so
                // equal counts give each team a round win; with 1 red and 2 blue suicides only red
                // scores.
                if (Arena.red_suicides <= Arena.blue_suicides) team_round_win(TEAM_RED);
                if (Arena.blue_suicides <= Arena.red_suicides) team_round_win(TEAM_BLUE);
            } else {
                team_round_win(TEAM_RED);
            }
            return true;
        }
        if (Arena.red_alive == 0) {
            team_round_win(TEAM_BLUE);
            return true;
        }
        return false;
    }
    if (Arena.alive == 1) {
        for (int32_t i = 0; i < multi_combatant_count(); ++i) {
            multi_combatant c;
            // Places start at 1 and the dead get 2 or more, so the one survivor is the combatant
            // still at 1.
            if (multi_combatant_at(i, &c) && Arena.places[i] == 1) {
                combatant_round_win(i);
                break;
            }
        }
        return true;
    }
    if (Arena.alive == 0) {
        int32_t first;
        // Nobody is left at place 1, so the last to fall win, and a shared best place credits each
        // holder. Take two left with the counter at 2: killing each other in one frame gives both
        // place 2 and both a win. If one kills the other and then itself, it gets 3 and only its
        // victim wins.
        const int32_t best = lowest_place(&first);
        for (int32_t i = 0; first >= 0 && i < multi_combatant_count(); ++i) {
            multi_combatant c;
            if (multi_combatant_at(i, &c) && Arena.places[i] == best) combatant_round_win(i);
        }
        return true;
    }
    return false;
}

// Between rounds the level goes back to what it placed: no entity, corpse, projectile or
// dropped item is left, and the level's items stand again.
void clean_level()
{
    for (entity* e = entity_ring_first(); e != nullptr; e = entity_ring_next(e)) obj_delete(&e->head);
    for (corpse_object* c = corpse_list_first(); c != nullptr; c = corpse_list_next(c)) obj_delete(&c->head);
    for (projectile* p = Proj_ring_head; p != nullptr; p = proj_ring_next(p)) obj_delete(&p->head);
    for (item_object* item = item_list_first(); item != nullptr; item = item_list_next(item)) {
        // The level's own items are kept and made available at once: the pending respawn is
        // cancelled and a picked-up item is shown again. The rest were dropped during play and go.
        if (item->item_flags & ITEM_PLACED_BY_LEVEL) {
            timestamp_invalidate(item->respawn_timer);
            obj_unhide(&item->head);
        } else {
            obj_delete(&item->head);
        }
    }
}

void count_alive(int32_t team)
{
    // The per-team counts matter only in team arena; plain arena decides by Arena.alive.
    if (!team_arena()) return;
    if (team == TEAM_BLUE) ++Arena.blue_alive;
    else ++Arena.red_alive;
}

// The round-winner name of a combatant: a local player's profile name when it has one.
const char* winner_name(int32_t index)
{
    multi_combatant c;
    if (!multi_combatant_at(index, &c)) return "";
    // For local players the combatant number doubles as the profile slot, hence the range check
    // before the profile is read.
    if (c.local != nullptr && index < PROFILE_SLOTS && !profile_is_empty(index)) return Profile_slots[index].name;
    return multi_combatant_name(c);
}

void fitted(char* out, int32_t size, const char* format, const char* name)
{
    // The fitting edits its text in place, so it works on a copy, cut to 47 characters. The format
    // must take exactly one string.
    char n[48];
    std::snprintf(n, sizeof n, "%s", name);
    multi_fit_text(n, Gr_font_interface, NAME_FIT_WIDTH);
    std::snprintf(out, static_cast<size_t>(size), format, n);
}

}  // namespace

void arena_level_start()
{
    // A zero-length intermission is valid, which keeps arena_frame from deciding a round on counts
    // not yet set up, and it elapses at once, which starts the first round.
    timestamp_set(Arena.intermission, 0);
    timestamp_invalidate(Arena.fight);
    std::memset(Arena.round_wins, 0, sizeof Arena.round_wins);
    Multi_team_round_wins[0] = Multi_team_round_wins[1] = 0;
    // Tells arena_restart_round to leave the level and the spawned combatants as they are this one
    // time.
    Arena.first_round = 1;
}

bool arena_in_intermission()
{
    // Only an arena match has rounds: the other game types never read an intermission.
    return Multi_match_over != 0 || (multi_is_arena() && timestamp_valid(Arena.intermission));
}

bool arena_game_over()
{
    const int32_t rounds = multi_settings.num_rounds;
    if (team_arena()) {
        // A team needs a majority of the rounds: best of 5 gives 5 / 2 + 1 = 3. Plain arena below
        // instead plays until one combatant has the full number of wins.
        const int32_t need = rounds / 2 + 1;
        return Multi_team_round_wins[0] >= need || Multi_team_round_wins[1] >= need;
    }
    for (int32_t i = 0; i < multi_combatant_count(); ++i)
        if (Arena.round_wins[i] == rounds) return true;
    return false;
}

void arena_on_kill(entity* victim, entity* killer)
{
    // Deaths after the decision must not touch counts, places or statistics, or they would alter
    // the result being shown.
    if (Multi_match_over || timestamp_valid(Arena.intermission)) return;
    multi_combatant v, k;
    // A victim that is no combatant (a level's creature, a turret) changes nothing.
    if (!multi_combatant_of_entity(victim, &v)) return;
    // A death without a killer is handled as a suicide.
    if (killer == nullptr) killer = victim;
    const bool killer_known = multi_combatant_of_entity(killer, &k);
    multi_stats_add_death(v.stats);
    if (killer == victim) {
        multi_stats_add_suicide(v.stats);
        // One place worse than a combatant killed in the same frame, since the counter drops only
        // in arena_frame. With the counter at 3, a kill gives place 3 and a suicide gives 4.
        if (!team_arena()) Arena.places[v.index] = Arena.place_counter + 1;
        else if (v.team == TEAM_BLUE) ++Arena.blue_suicides;
        else ++Arena.red_suicides;
    } else {
        // Killing a team mate is booked as a team kill and earns no credit. A killer that is no
        // combatant earns nothing, yet the victim's death still counts.
        if (team_arena() && killer_known && k.team == v.team) {
            multi_stats_add_team_kill(k.stats);
        } else if (killer_known) {
            multi_stats_credit_kill(k.stats, k.local, v.local != nullptr);
        }
        if (!team_arena()) Arena.places[v.index] = Arena.place_counter;
    }
    // These counts must start in arena_restart_round from the same combatants that can die here,
    // because decide_round waits for them to reach 0 or 1.
    if (!team_arena()) --Arena.alive;
    else if (v.team == TEAM_BLUE) --Arena.blue_alive;
    else --Arena.red_alive;
    // The victim watches until arena_restart_round clears the flag again.
    if (v.local != nullptr) v.local->flags |= MULTI_PLAYER_ARENA_OBSERVER;
    else multi_bot_slots[v.bot_slot].flags |= MULTI_BOT_ARENA_OBSERVER;
}

void arena_frame(bool)
{
    // Runs before the decision so that the next frame's dead get a better place. With three
    // combatants, the first killed gets place 3, the counter falls to 2, and the second killed
    // gets 2.
    if (Arena.alive < Arena.last_alive) {
        // One place a frame, however many fell in it: those share the place.
        Arena.last_alive = Arena.alive;
        --Arena.place_counter;
    }
    // decide_round adds the wins itself, so it is tested last and runs only outside an
    // intermission. The stamp set below stops it from counting the same round again next frame.
    if (!timestamp_valid(Arena.intermission) && !Multi_match_over && decide_round()) {
        multi_slowmo_off();
        timestamp_set(Arena.intermission, ARENA_INTERMISSION_MS);
        multi_announce(34, true, false);
    }
    if (timestamp_valid(Arena.intermission) && timestamp_elapsed(Arena.intermission)) {
        timestamp_invalidate(Arena.intermission);
        // Once the match is over the intermission just ends and no further round begins.
        if (!Multi_match_over) {
            timestamp_set(Arena.fight, ARENA_FIGHT_MS);
            multi_announce(35, true, false);
            arena_restart_round();
        }
    }
    // Comes last so that wins and kills counted this frame are already in the scores.
    recompute_scores();
}

void arena_restart_round()
{
    const bool first = Arena.first_round != 0;
    // Must come before the spawning below, since it deletes every entity on the ring, the new ones
    // included.
    if (!first) clean_level();
    // The combatants that play (six at most): a configured bot that is not in play would hold
    // every round open.
    Arena.place_counter = multi_combatant_count();
    // Place 1 stands for alive; only a death in arena_on_kill changes it.
    for (int32_t& place : Arena.places) place = 1;
    Arena.red_alive = Arena.blue_alive = 0;
    // Both start equal so that arena_frame sees no death until alive falls below last_alive.
    Arena.alive = Arena.last_alive = Arena.place_counter;
    Arena.red_suicides = Arena.blue_suicides = 0;
    for (int32_t i = 0; i < multi_combatant_locals(); ++i) {
        player* p = Local_players[i];
        if (p == nullptr) continue;
        if (!first) {
            // The observer state ends before the spawn, so the player enters the new round as a
            // fighter.
            p->flags &= ~MULTI_PLAYER_ARENA_OBSERVER;
            multi_spawn_player(p, false);
        }
        entity* e = player_get_entity(p);
        if (e == nullptr) return;
        e->head.flags &= ~OF_ARENA_OBSERVER;
        count_alive(p->team);
    }
    // Combatant numbers run through the local players first; the rest are bots, taken from slot 0
    // upwards.
    const int32_t bots = multi_combatant_count() - multi_combatant_locals();
    for (int32_t j = 0; j < bots; ++j) {
        multi_bot_slots[j].flags &= ~MULTI_BOT_ARENA_OBSERVER;
        // In the first round the bots are only counted, not spawned again.
        if (!first) bot_spawn(j, true);
        count_alive(multi_bot_slots[j].team);
    }
    Arena.first_round = 0;
}

void arena_hud_text(arena_hud_texts* out)
{
    *out = {};
    if (Multi_match_over) return;
    if (timestamp_valid(Arena.intermission)) {
        // Rounds up to whole seconds, so the count ends on 1 and not 0: 4999 ms left shows 5 and
        // 999 ms shows 1.
        const int32_t s = timestamp_time_left(Arena.intermission) / 1000 + 1;
        if (s > 0) {
            out->band = true;
            // Team arena shows the count and the standing; plain arena adds the round winner above
            // them.
            out->band_lines = team_arena() ? 2 : 3;
            char count[16];
            std::snprintf(count, sizeof count, multi_text_format(ARENA_TEXT_COUNT, "%d"), s);
            std::snprintf(out->next_round, sizeof out->next_round, "%s%s %s",
                          lang_text_or(ARENA_TEXT_NEXT_ROUND, "Next round begins in "), count,
                          lang_text_or(ARENA_TEXT_SECONDS, "seconds"));
            const int32_t rounds = multi_settings.num_rounds;
            if (team_arena()) {
                const int32_t red = Multi_team_round_wins[0], blue = Multi_team_round_wins[1];
                // The leading side's wins are printed first, so blue ahead by 2 to 1 reads 2-1 and
                // not 1-2.
                if (red > blue)
                    std::snprintf(out->below, sizeof out->below,
                                  multi_text_format(ARENA_TEXT_RED_LEADS, "Red team leads %d-%d (best of %d)"), red, blue, rounds);
                else if (blue > red)
                    std::snprintf(out->below, sizeof out->below,
                                  multi_text_format(ARENA_TEXT_BLUE_LEADS, "Blue team leads %d-%d (best of %d)"), blue, red, rounds);
                else
                    std::snprintf(out->below, sizeof out->below,
                                  multi_text_format(ARENA_TEXT_TIED, "Match is tied %d-%d (best of %d)"), red, blue, rounds);
            } else {
                // The first standings entry is taken as the leader, and empty standings leave the
                // name blank. This text also needs a number, so it can't go through fitted.
                const char* leader = multi_standings.count > 0 ? multi_standings.entries[0].name : "";
                char n[48];
                std::snprintf(n, sizeof n, "%s", leader);
                multi_fit_text(n, Gr_font_interface, NAME_FIT_WIDTH);
                std::snprintf(out->below, sizeof out->below, multi_text_format(ARENA_TEXT_LEADS, "%s leads(first to %d)"), n,
                              rounds);
                int32_t first;
                // Names a single winner. When several share the best place, the lowest combatant
                // number is shown, though decide_round credited them all.
                lowest_place(&first);
                if (first >= 0)
                    fitted(out->above, sizeof out->above, multi_text_format(ARENA_TEXT_WINS_ROUND, "%s WINS ROUND"),
                           winner_name(first));
            }
        }
    }
    // Separate from the intermission, whose stamp arena_frame has already cleared when this one
    // starts.
    if (timestamp_valid(Arena.fight) && !timestamp_elapsed(Arena.fight))
        std::snprintf(out->fight, sizeof out->fight, "%s", lang_text_or(ARENA_TEXT_FIGHT, "FIGHT!"));
}

namespace {

void centred_text(int32_t y, const char* text, int32_t font)
{
    int32_t w = 0, h = 0;
    gr_get_string_size(&w, &h, text, -1, font);
    gr_string((gr_clip_width_virtual() - w) / 2, y, text, font, GR_MODE_2D_BITMAP, true);
}

}  // namespace

void arena_draw_hud()
{
    arena_hud_texts t;
    arena_hud_text(&t);
    const int32_t font = Gr_font_interface;
    int32_t w = 0, line = 0;
    gr_get_string_size(&w, &line, "X", -1, font);
    const int32_t height = gr_clip_height_virtual();
    if (t.band) {
        // Room for the lines plus their gaps: with a 12-unit line, two need 2 * 12 + 2 = 26 and
        // three need 3 * 12 + 4 = 40.
        const int32_t band_h = t.band_lines * line + (t.band_lines == 2 ? 2 : 4);
        const int32_t top = height / 2 - band_h / 2;
        // Edge to edge of the view, past the margins of the virtual screen.
        int32_t y = top, h = band_h;
        // Only y and h are converted for the rectangle; top stays in virtual units because the
        // text below is placed from it.
        gr_scale_coords(nullptr, &y, nullptr, &h, true);
        gr_set_color(0, 0, 0, 192);
        gr_rect(0, y, gr_clip_width(), h, GR_MODE_2D_FLAT, false);
        gr_set_color_rec(&Text_selected_color);
        y = top + 1;
        // Without a winner's name the following lines move up instead of leaving a gap.
        if (t.above[0] != '\0') {
            centred_text(y, t.above, font);
            y += line + 1;
        }
        centred_text(y, t.next_round, font);
        y += line + 1;
        if (t.below[0] != '\0') centred_text(y, t.below, font);
    }
    if (t.fight[0] != '\0') {
        int32_t fw = 0, fh = 0;
        gr_get_string_size(&fw, &fh, t.fight, -1, font);
        // With one local player the text sits 40 units above the middle; otherwise it is centred
        // in the view.
        const int32_t y = height / 2 - fh / 2 - (multi_combatant_locals() == 1 ? 40 : 0);
        gr_set_color(0, 0, 0, 192);
        // The backing extends 4 units past the text at each side and 2 above and below.
        gr_rect((gr_clip_width_virtual() - fw) / 2 - 4, y - 2, fw + 8, fh + 4, GR_MODE_2D_FLAT, true);
        gr_set_color_rec(&Text_selected_color);
        centred_text(y, t.fight, font);
    }
}

void arena_draw_observer(player*)
{
    gr_set_color(255, 255, 255, 255);
    gr_string(GR_CENTRE_X, 40, lang_text_or(ARENA_TEXT_OBSERVER, "OBSERVER"), Gr_font_hud, GR_MODE_2D_BITMAP, true);
}

// A hidden player's entity that still runs its frame: an arena observer's.
bool entity_arena_shown(const entity* e)
{
    if (e == nullptr || !Multiplayer_active || !multi_is_arena()) return false;
    const player* p = player_from_entity_handle(e->head.handle);
    return p != nullptr && (p->flags & MULTI_PLAYER_ARENA_OBSERVER) != 0;
}
