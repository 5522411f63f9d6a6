// Statistics records, the score formula, killing streaks and the standings.
#include "multiplayer/match_stats.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/localize.h"
#include "entities/entity.h"
#include "interface/hud.h"
#include "interface/ui/menu_colors.h"
#include "multiplayer/announcer.h"
#include "multiplayer/match_settings.h"
#include "player_weapons/player.h"

// Keeps the score of a match. Events raise counters in the record of a player or bot,
// multi_player_score turns those counters into points, and multi_record_match_stats copies all
// combatants into multi_standings, sorted on request. The score has to be computed before the
// standings are recorded, as the copy takes it as it stands. Players and bots are gathered in one
// fixed order and numbered alike, and the end screen uses that number to find the winner's name.
// Translated formats are checked here too before they reach printf.
multi_standings_table multi_standings;
int32_t Multi_team_round_wins[2];
uint8_t Multi_no_score_limit;
float Multi_time_left;

namespace {

// The conversions of a printf format, each as its length modifiers and conversion letter.
std::string conversions(const char* format)
{
    // Flags, widths and precisions are dropped because they take no argument, but a star does.
    // "%-3d of %s" gives "d,s," and "%*d" gives "*d,".
    std::string out;
    for (const char* c = format; *c != '\0'; ++c) {
        if (*c != '%') continue;
        ++c;
        if (*c == '%') continue;
        for (; *c != '\0' && std::strchr("-+ #0123456789.*", *c) != nullptr; ++c)
            if (*c == '*') out += '*';  // a width or precision read from the arguments
        while (*c != '\0' && std::strchr("hlLqjzt", *c) != nullptr) out += *c++;
        // A format that ends inside a conversion gets a question mark, so it cannot match a
        // complete one.
        if (*c == '\0') return out + "?";
        out += *c;
        out += ',';
    }
    return out;
}

}  // namespace

// Returns the translation only if it takes the same arguments in the same order as the built-in
// text. Otherwise printf would read arguments of the wrong type: "%d WINS" gives "d," against "s,"
// and is refused.
const char* multi_text_format(int32_t id, const char* builtin)
{
    const char* text = lang_text_or(id, builtin);
    return text == builtin || conversions(text) == conversions(builtin) ? text : builtin;
}

namespace {

// The streaks that are announced: the line and the text of each.
struct streak_call {
    int32_t kills, line, text;
    const char* fallback;
};
const streak_call Streak_calls[] = {
    {4, 31, MULTI_TEXT_STREAK_4, "KILLING STREAK!"},
    {8, 32, MULTI_TEXT_STREAK_8, "BUTCHER!"},
    {20, 33, MULTI_TEXT_STREAK_20, "IMMORTAL!"},
};

void announce_streak(const multi_stats* s, player* p)
{
    for (const streak_call& c : Streak_calls) {
        // Equality announces each step once per streak: the fourth kill is called, kills five to
        // seven are silent, and the eighth is called again.
        if (s->streak != c.kills) continue;
        multi_announce(c.line, false, true);
        hud_add_message(lang_text_or(c.text, c.fallback), p, 4, 1000, &Hud_teamred_color);
    }
}

int32_t combatant_limit(int32_t n) { return n < MULTI_MAX_STANDINGS ? n : MULTI_MAX_STANDINGS; }

// Local players then bots in play, six at most: their records and what a standing shows.
struct combatant {
    multi_stats* stats;
    const char* name;
    int32_t team;
    int32_t index;
};
// Fills out, which must hold MULTI_MAX_STANDINGS entries, with pointers into the live records.
// Players come first, so bots are the ones left out when the table is full.
int32_t gather_combatants(combatant* out)
{
    int32_t n = 0;
    for (int32_t i = 0; i < MAX_LOCAL_PLAYERS && n < MULTI_MAX_STANDINGS; ++i) {
        player* p = Local_players[i];
        if (p == nullptr) continue;
        out[n++] = {&p->match_stats, p->name, p->team, i};
    }
    const int32_t bots = combatant_limit(Multi_bots_in_play);
    for (int32_t j = 0; j < bots && n < MULTI_MAX_STANDINGS; ++j) {
        multi_bot_slot& b = multi_bot_slots[j];
        // Bots are numbered after the configured players: with two players, bot slot 1 becomes
        // combatant 3.
        out[n++] = {&b.stats, b.persona.name, b.team, multi_settings.num_players + j};
    }
    return n;
}

// A full tie returns false both ways, which keeps the sort from swapping equal entries.
bool ranks_before(const multi_standing& a, const multi_standing& b)
{
    if (a.score != b.score) return a.score > b.score;
    if (a.kills != b.kills) return a.kills > b.kills;
    return a.deaths < b.deaths;
}

}  // namespace

void multi_reset_player_stats(multi_stats* s) { *s = {}; }
// Ends the running streak; best_streak keeps its value.
void multi_stats_add_death(multi_stats* s)
{
    ++s->deaths;
    s->streak = 0;
}
void multi_stats_add_suicide(multi_stats* s) { ++s->suicides; }
// The streak is raised before it is compared and announced, so both see the new kill. With a null
// player nothing is announced.
void multi_stats_add_kill(multi_stats* s, player* to_message)
{
    ++s->kills;
    ++s->streak;
    if (s->streak > s->best_streak) s->best_streak = s->streak;
    if (to_message != nullptr) announce_streak(s, to_message);
}
// Already counts the ordinary kill too, so a caller must not add both.
void multi_stats_add_human_kill(multi_stats* s, player* to_message)
{
    ++s->human_kills;
    multi_stats_add_kill(s, to_message);
}
void multi_stats_add_team_kill(multi_stats* s) { ++s->team_kills; }
void multi_stats_add_capture(multi_stats* s) { ++s->captures; }
void multi_stats_add_return(multi_stats* s) { ++s->returns; }
void multi_stats_add_carrier_kill(multi_stats* s) { ++s->carrier_kills; }
void multi_stats_add_defend(multi_stats* s) { ++s->defends; }
void multi_stats_add_flag_drop(multi_stats* s) { ++s->flag_drops; }
void multi_stats_add_bag_carrier_kill(multi_stats* s) { ++s->bag_carrier_kills; }
void multi_stats_add_possession(multi_stats* s, float seconds) { s->possession_time += seconds; }
void multi_stats_add_round_win(multi_stats* s) { ++s->score; }

// A null record means nobody earns the kill. A bot killer passes its record with a null player and
// is counted silently.
void multi_stats_credit_kill(multi_stats* killer_stats, player* killer_player, bool victim_is_local_player)
{
    if (killer_stats == nullptr) return;
    if (victim_is_local_player)
        multi_stats_add_human_kill(killer_stats, killer_player);
    else
        multi_stats_add_kill(killer_stats, killer_player);
}

multi_stats* multi_stats_of_player(player* p) { return p != nullptr ? &p->match_stats : nullptr; }
multi_stats* multi_stats_of_bot(int32_t slot)
{
    return slot >= 0 && slot < MULTI_MAX_BOTS ? &multi_bot_slots[slot].stats : nullptr;
}
// Matches by entity handle, players before bots, and returns null for an entity that is no
// combatant.
multi_stats* multi_stats_of_entity(const entity* e)
{
    if (e == nullptr) return nullptr;
    for (player* p : Local_players)
        if (p != nullptr && p->entity_handle == e->head.handle) return &p->match_stats;
    for (int32_t j = 0; j < combatant_limit(Multi_bots_in_play); ++j)
        if (multi_bot_slots[j].entity_handle == e->head.handle) return &multi_bot_slots[j].stats;
    return nullptr;
}

void multi_player_score(multi_stats* s)
{
    // Arena scores count round wins added directly, and the formula would overwrite them.
    if (multi_settings.game_type == MP_GAME_ARENA) return;
    // A capture is worth 20, a carrier kill or return 2, and two seconds of possession 1, rounded
    // down. One capture, one return, 7 seconds, 5 kills and 1 suicide give 22 + 3 + 5 - 1 = 29.
    s->score = 2 * (10 * s->captures + s->carrier_kills + s->returns) + int32_t(s->possession_time * 0.5f) -
               s->team_kills - s->suicides + s->bag_carrier_kills + s->defends + s->kills;
}

// Starts far below zero because suicides and team kills can make every score negative; -10000 is
// returned when there are no combatants.
int32_t multi_leading_score()
{
    combatant c[MULTI_MAX_STANDINGS];
    const int32_t n = gather_combatants(c);
    int32_t best = -10000;
    for (int32_t i = 0; i < n; ++i)
        if (c[i].stats->score > best) best = c[i].stats->score;
    return best;
}

// Rebuilds the whole table from the live records. Without sort the entries stay in gathering
// order, so entry 0 is then not necessarily the leader.
void multi_record_match_stats(bool sort)
{
    combatant c[MULTI_MAX_STANDINGS];
    const int32_t n = gather_combatants(c);
    multi_standings_table& t = multi_standings;
    t.count = n;
    for (int32_t i = 0; i < n; ++i) {
        multi_standing& e = t.entries[i];
        const multi_stats& s = *c[i].stats;
        e = {};
        std::snprintf(e.name, sizeof e.name, "%.*s", MULTI_STANDING_NAME_CHARS, c[i].name);
        e.team = c[i].team;
        e.score = s.score;
        e.best_streak = s.best_streak;
        e.accuracy = 0.0f;
        // Avoids dividing by zero for a combatant with no count yet; the cap below keeps the ratio
        // within 0 to 1.
        if (s.accuracy_denominator != 0) {
            e.accuracy = float(s.accuracy_numerator) / float(s.accuracy_denominator);
            if (e.accuracy > 1.0f) e.accuracy = 1.0f;
        }
        e.kills = s.kills;
        e.human_kills = s.human_kills;
        e.deaths = s.deaths;
        e.combatant = c[i].index;
    }
    // Team arena is decided by rounds, so its totals are the rounds won and not the sum of scores.
    if (multi_settings.game_type == MP_GAME_TEAM_ARENA) {
        t.team_totals[0] = Multi_team_round_wins[0];
        t.team_totals[1] = Multi_team_round_wins[1];
    } else {
        t.team_totals[0] = t.team_totals[1] = 0;
        // Any team other than red is added to blue's total.
        for (int32_t i = 0; i < n; ++i) t.team_totals[t.entries[i].team == TEAM_RED ? 0 : 1] += t.entries[i].score;
    }
    if (!sort) return;
    // An entry that ranks before entry i moves in front of it; equal entries keep their order.
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = i + 1; j < n; ++j) {
            if (!ranks_before(t.entries[j], t.entries[i])) continue;
            const multi_standing moved = t.entries[j];
            // Shifts entries i to j - 1 up by one to open place i. For i = 0 and j = 2, entries 0
            // and 1 move to 1 and 2, and the old entry 2 goes first. The ranges overlap, hence
            // memmove.
            std::memmove(&t.entries[i + 1], &t.entries[i], sizeof(multi_standing) * size_t(j - i));
            t.entries[i] = moved;
        }
}

// Gives the player's position in the table, which is a rank only after a sorted recording. A null
// or unlisted player also gets 0, the same as first place.
int32_t multi_standing_of_player(const player* p)
{
    if (p == nullptr) return 0;
    for (int32_t i = 0; i < multi_standings.count; ++i)
        if (multi_standings.entries[i].combatant == p->local_index) return i;
    return 0;
}

int32_t multi_stats_score_of(const player* p) { return p != nullptr ? p->match_stats.score : 0; }
