// Objectives: the records, the three lists, the level-start rebuild and the notices.
#include "gameplay/objective.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/localize.h"
#include "core/table_parser.h"
#include "core/timer.h"
#include "gameplay/foley.h"
#include "gameplay/gameplay.h"
#include "interface/levels_table.h"
#include "entities/entity.h"
#include "player_weapons/gun.h"
#include "player_weapons/player.h"
#include "world/level_file.h"

// Keeps objectives in a fixed pool of records, and the lists hold pointers into that pool, so a
// record stays at its address while listed. A level change runs in order: the reset marks old
// records, the table read redefines or creates them, adds make them active, and the fixup drops
// what was not taken up again. Success and failure change a record's state, play a sound and may
// raise the single timed notice. The HUD reads that notice through its factor, which also advances
// its timers.
objective_list Objective_lists[OBJECTIVE_LISTS];
// Runs parallel to Levels_list.objectives: -1 means not achieved, otherwise the highest difficulty
// at which the objective succeeded.
int8_t Level_objective_record[OBJECTIVE_RECORD_SIZE];

namespace {

level_objective Records[OBJECTIVE_MAX];
int32_t Defined_count;
// True from objective_level_reset to objective_level_start_fixup. In that span objective_add
// accepts an objective that is already listed without adding it twice.
bool Level_starting;

// The fade factors multiply by 0.005, which is 1 / 200, so this value and those factors must
// change together.
constexpr int32_t NOTICE_FADE_MS = 200;
constexpr int32_t NOTICE_SHOW_MS = 5000;

// At most one of the three timers is valid at a time, and which one it is tells the phase of the
// notice.
struct objective_notice {
    char text[64];
    bool bonus;
    timestamp fade_in, display, fade_out;
};
objective_notice Notice;

int32_t Sound_bonus = -1, Sound_complete = -1, Sound_update = -1, Sound_fail = -1;

void invalidate_notice_timers() {
    timestamp_invalidate(Notice.fade_in);
    timestamp_invalidate(Notice.display);
    timestamp_invalidate(Notice.fade_out);
}

bool screen_open() { return Main_player != nullptr && (Main_player->flags & PF_PLAYER_OBJECTIVES_OPEN); }

const char* text_or(int32_t id, const char* fallback) { return lang_text_or(id, fallback); }

// Replaces whatever notice is showing and starts again from the fade-in. The text is copied and
// cut to 63 characters. Success and failure pass false for the sound because they play their own.
void show_notice(const char* text, bool bonus, bool with_sound) {
    if (Main_player != nullptr) Main_player->flags |= PF_PLAYER_OBJECTIVE_NOTICE;
    invalidate_notice_timers();
    timestamp_set(Notice.fade_in, NOTICE_FADE_MS);
    std::snprintf(Notice.text, sizeof Notice.text, "%s", text);
    Notice.bonus = bonus;
    if (with_sound) foley_play(Sound_update);
}

int32_t index_in(const objective_list& l, const level_objective* o) {
    for (int32_t i = 0; i < l.count; ++i)
        if (l.entries[i] == o) return i;
    return -1;
}

// Needs an index inside the list and keeps the order of the rest. With 4 entries and i = 1, the
// two entries behind it move down.
void remove_at(objective_list& l, int32_t i) {
    std::memmove(&l.entries[i], &l.entries[i + 1], sizeof l.entries[0] * static_cast<size_t>(l.count - i - 1));
    --l.count;
}

bool valid_kind(int32_t kind) { return kind >= 0 && kind < OBJECTIVE_LISTS; }

void read_table(parse_state* p) {
    parse_required_string(p, "$Objectives:");
    while (parse_optional_string(p, "+Obj:")) {
        char name[OBJECTIVE_NAME_SIZE];
        char text[OBJECTIVE_TEXT_SIZE];
        parse_string(p, name, sizeof name);
        levels_read_text(p, text, sizeof text);
        // A name known from the previous level keeps its record and gets the new text, so pointers
        // to it stay good. The redefined state saves the record from being freed, but not its
        // place in a list.
        level_objective* o = objective_find(name);
        if (o != nullptr) {
            std::snprintf(o->text, sizeof o->text, "%s", text);
            o->state = OBJECTIVE_REDEFINED;
            continue;
        }
        for (level_objective& r : Records) {
            if (r.state != OBJECTIVE_FREE) continue;
            std::snprintf(r.name, sizeof r.name, "%s", name);
            std::snprintf(r.text, sizeof r.text, "%s", text);
            r.state = OBJECTIVE_ACTIVE;
            r.list_kind = 0;
            ++Defined_count;
            break;
        }
    }
}

}  // namespace

// Looks the sounds up by name, so the sound sets have to be loaded before this runs.
void objective_init() {
    Sound_bonus = foley_find("Objective Bonus");
    Sound_complete = foley_find("Objective Complete");
    Sound_update = foley_find("Objective Update");
    Sound_fail = foley_find("Objective Fail");
    invalidate_notice_timers();
    Defined_count = 0;
    for (level_objective& r : Records) r = level_objective{{}, {}, 0, OBJECTIVE_FREE};
    for (objective_list& l : Objective_lists) l.count = 0;
    std::memset(Level_objective_record, -1, sizeof Level_objective_record);
}

void objective_load_table(const char* file_name, const char* text) {
    parse_state p;
    parse_init(&p);
    // A given text takes precedence and file_name is then not used. Zero means the open succeeded;
    // only then is there something to close, while destroy runs in both cases.
    const int32_t opened = text != nullptr ? parse_open_memory(&p, text) : parse_open_file(&p, file_name);
    if (opened == 0) {
        read_table(&p);
        parse_close(&p);
    }
    parse_destroy(&p);
}

// Only marks the records and leaves the lists as they are, so an objective that carries over can
// keep its position.
void objective_level_reset() {
    Level_starting = true;
    for (level_objective& r : Records)
        if (r.state != OBJECTIVE_FREE) r.state = OBJECTIVE_LEFT_OVER;
    invalidate_notice_timers();
}

void objective_level_start_fixup() {
    for (objective_list& l : Objective_lists)
        for (int32_t i = l.count - 1; i >= 0; --i) {
            const int32_t state = l.entries[i]->state;
            if (state == OBJECTIVE_REDEFINED || state == OBJECTIVE_LEFT_OVER) remove_at(l, i);
        }
    // Runs after the lists are cleaned, so no list is left pointing at a record that has just
    // become free.
    for (level_objective& r : Records)
        if (r.state == OBJECTIVE_LEFT_OVER) {
            r.state = OBJECTIVE_FREE;
            --Defined_count;
        }
    Level_starting = false;
    std::memset(Level_objective_record, -1, sizeof Level_objective_record);
}

// Ignores case and skips free records. Left-over records are still found, which lets the table
// read take them up again.
level_objective* objective_find(const char* name) {
    if (name == nullptr) return nullptr;
    for (level_objective& r : Records)
        if (r.state != OBJECTIVE_FREE && strcasecmp(r.name, name) == 0) return &r;
    return nullptr;
}

void objective_add(level_objective* o, int32_t kind) {
    if (o == nullptr || !valid_kind(kind)) return;
    objective_list& l = Objective_lists[kind];
    if (Level_starting) {
        // The bonus list takes its entries here like the others, so none is written past it.
        if (index_in(l, o) < 0) {
            if (l.count >= OBJECTIVE_LIST_MAX) return;
            l.entries[l.count++] = o;
            o->list_kind = kind;
            show_notice(text_or(411, "Objectives Updated"), false, true);
        }
        // This also applies to an entry listed since the previous level, and the active state is
        // what makes the fixup keep it.
        o->state = OBJECTIVE_ACTIVE;
        return;
    }
    if (!screen_open() && kind != OBJECTIVE_BONUS) show_notice(text_or(411, "Objectives Updated"), false, true);
    if (l.count < OBJECTIVE_LIST_MAX) {
        l.entries[l.count++] = o;
        o->list_kind = kind;
    }
    o->state = OBJECTIVE_ACTIVE;
}

// Takes the objective out of the first list that holds it. The record itself stays defined and can
// be added again.
void objective_remove(level_objective* o) {
    for (objective_list& l : Objective_lists) {
        const int32_t i = index_in(l, o);
        if (i >= 0) {
            remove_at(l, i);
            return;
        }
    }
}

void objective_replace(level_objective* old_objective, level_objective* replacement) {
    if (old_objective == nullptr || replacement == nullptr) return;
    if (!screen_open() && replacement->list_kind != OBJECTIVE_BONUS)
        show_notice(text_or(411, "Objectives Updated"), false, true);
    for (objective_list& l : Objective_lists) {
        const int32_t i = index_in(l, old_objective);
        if (i >= 0) {
            // The replacement takes over the same slot, so the order on the screen does not
            // change.
            l.entries[i] = replacement;
            return;
        }
    }
}

void objective_clear_all() {
    for (objective_list& l : Objective_lists) l.count = 0;
    Defined_count = 0;
}

// The notice appears only for a listed objective while the screen is closed; the sound and the
// record do not depend on that.
void objective_succeed(level_objective* o) {
    if (o == nullptr) return;
    const bool bonus = o->list_kind == OBJECTIVE_BONUS;
    if (!screen_open() && objective_is_listed(o))
        show_notice(bonus ? text_or(412, "Bonus Objective Complete") : text_or(413, "Objective Complete"), bonus, false);
    o->state = OBJECTIVE_SUCCEEDED;
    foley_play(bonus ? Sound_bonus : Sound_complete);
    const int32_t level = levels_find_section(Level_file_name);
    const int32_t difficulty = gameplay_get_difficulty();
    for (int32_t k = 0; k < Levels_list.objective_count && k < OBJECTIVE_RECORD_SIZE; ++k) {
        const levels_objective& entry = Levels_list.objectives[k];
        // The record only rises: a stored 1 becomes 2 at difficulty 2 and stays 2 after a later
        // success at 0. Starting at -1 lets difficulty 0 count as well.
        if (entry.section == level && strcasecmp(entry.name, o->name) == 0 && Level_objective_record[k] < difficulty)
            Level_objective_record[k] = static_cast<int8_t>(difficulty);
    }
}

void objective_fail(level_objective* o) {
    if (o == nullptr) return;
    if (!screen_open() && objective_is_listed(o)) show_notice(text_or(414, "Objective Failed"), false, false);
    o->state = OBJECTIVE_FAILED;
    foley_play(Sound_fail);
}

bool objective_has_succeeded(const level_objective* o) { return o != nullptr && o->state == OBJECTIVE_SUCCEEDED; }
bool objective_has_failed(const level_objective* o) { return o != nullptr && o->state == OBJECTIVE_FAILED; }

// A fresh record already has list kind 0, so the kind alone proves nothing and the list is
// searched too.
bool objective_is_listed(const level_objective* o) {
    return o != nullptr && valid_kind(o->list_kind) && index_in(Objective_lists[o->list_kind], o) >= 0;
}

int32_t objective_defined_count() { return Defined_count; }

const char* objective_notice_text() { return Notice.text; }
bool objective_notice_bonus() { return Notice.bonus; }

// Works as a small state machine driven by its calls: 200 ms of fade-in, 5000 ms of display, 200
// ms of fade-out. Each timer starts when a call finds the previous one elapsed, and that call
// returns 1 so the text does not flicker between phases. When the fade-out ends, the player's
// notice flag is cleared and the result is 0.
float objective_notice_factor(player* p) {
    if (timestamp_valid(Notice.fade_in)) {
        if (!timestamp_elapsed(Notice.fade_in)) return 1.0f - timestamp_time_left(Notice.fade_in) * 0.005f;
        timestamp_invalidate(Notice.fade_in);
        timestamp_set(Notice.display, NOTICE_SHOW_MS);
        return 1.0f;
    }
    if (timestamp_valid(Notice.display)) {
        if (!timestamp_elapsed(Notice.display)) return 1.0f;
        timestamp_invalidate(Notice.display);
        timestamp_set(Notice.fade_out, NOTICE_FADE_MS);
        return 1.0f;
    }
    if (timestamp_valid(Notice.fade_out)) {
        if (!timestamp_elapsed(Notice.fade_out)) return timestamp_time_left(Notice.fade_out) * 0.005f;
        timestamp_invalidate(Notice.fade_out);
        if (p != nullptr) p->flags &= ~PF_PLAYER_OBJECTIVE_NOTICE;
        Notice.bonus = false;
    }
    return 0.0f;
}

void objective_show_screen(player* p) {
    if (p == nullptr) return;
    entity* e = player_get_entity(p);
    gun* g = e != nullptr ? e->current_gun : nullptr;
    // Never through a scope: a held gun must be in its normal view (an empty hand may look too).
    if (g != nullptr && !g->gun_has_flag(0, 2)) return;
    // Opening the screen ends any notice, because both are drawn at the same position.
    p->flags &= ~PF_PLAYER_OBJECTIVE_NOTICE;
    p->flags |= PF_PLAYER_OBJECTIVES_OPEN;
    timestamp_set(p->objectives_time, NOTICE_FADE_MS);
    invalidate_notice_timers();
}

// Has to be called again before each objective_update_screen while the screen should stay up,
// since that function clears the flag.
void objective_hold_screen(player* p) {
    if (p != nullptr) p->flags |= PF_PLAYER_OBJECTIVES_HELD;
}
