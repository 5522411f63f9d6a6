// Logic, timer, goal and watcher events, and the goal table.
#include "gameplay/events/logic_events.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "audio_input/game_sound.h"
#include "entities/entity.h"
#include "gameplay/events/event_local.h"
#include "gameplay/foley.h"
#include "gameplay/ingame_frame.h"
#include "gameplay/trigger.h"
#include "objects/mover.h"
#include "objects/object.h"
#include "objects/object_pool.h"
#include "world/level_scripting.h"

namespace {

// Goal values live in two places, here and in the goal_create_event objects. goal_value reads this
// table first, and goal_set_event writes both so that the copies stay in step. Entries at or past
// Goal_count are stale.
goal Goals[GOAL_MAX];
int32_t Goal_count;

void copy_name(char* out, size_t size, const char* in) { std::snprintf(out, size, "%s", in != nullptr ? in : ""); }

// A goal's value: the table's, else the first Goal_Create event of the name; false for neither.
bool goal_value(const char* name, int32_t* value, goal_create_event** found = nullptr) {
    if (const goal* g = goal_find(name)) {
        *value = g->current;
        return true;
    }
    // A *found kept from an earlier call saves the walk over the events. The table was still asked
    // first, so a goal added there later takes over.
    goal_create_event* c = found != nullptr && *found != nullptr ? *found : goal_create_find(name);
    if (found != nullptr) *found = c;
    if (c == nullptr) return false;
    *value = c->current;
    return true;
}

// With target 5, a value of 7 is enough unless exact is set; then only 5 will do.
bool goal_met(int32_t value, int32_t target, bool exact) { return exact ? value == target : value >= target; }

void fire_links(event_base* e, bool on = true, int32_t source = -1, int32_t activator = -1) {
    for (int32_t k = 0; k < e->link_count; ++k) {
        if (on) event_send_on_link(&e->links[k], e->uid, source, activator);
        else event_send_off_link(&e->links[k], e->uid, source, activator, false);
    }
}

// A corpse that still exists is not alive. Null is not alive either, so callers can pass a
// looked-up handle straight in.
bool alive(const game_object* obj) {
    if (obj == nullptr) return false;
    if (obj->type == OBJ_ENTITY) return !entity_is_dead(reinterpret_cast<const entity*>(obj));
    return obj_is_live(obj) && !(obj->flags & OF_DELETED);
}

void play_negative_beep() {
    static int32_t row = -2;
    // -2 means not looked up yet; a result of -1 is kept, so a missing sound is not searched for
    // again.
    if (row == -2) row = foley_find("Negative Beep");
    if (row >= 0) foley_play(row);
}

// State 0 enables, starts, shows or sends on for triggers, movers, objects and events, and state 1
// does the reverse. Ambient sounds run the other way, and conversations flip on each call whatever
// the state.
void apply_switch_state(switch_event* s, int32_t state) {
    for (int32_t k = 0; k < s->link_count; ++k) {
        const event_link& l = s->links[k];
        switch (l.kind) {
        case EVENT_LINK_OBJECT: {
            game_object* obj = event_link_object(l.target);
            if (obj == nullptr) break;
            // Type is tested before mesh, or a mover with a mesh would be shown and hidden instead
            // of started and stopped.
            if (obj->type == OBJ_TRIGGER) {
                auto* t = reinterpret_cast<trigger_object*>(obj);
                if (state == 0) trigger_enable(t);
                else trigger_disable(t);
            } else if (obj->type == OBJ_MOVER) {
                if (state == 0) mover_activate(obj->handle, s->source, -1);
                else mover_stop(obj->handle);
            } else if (obj->mesh != nullptr || obj->character != nullptr) {
                if (state == 0) obj_unhide(obj);
                else obj_hide(obj);
            }
            break;
        }
        case EVENT_LINK_EVENT: {
            event_base* e = event_from_index(l.target);
            if (e == nullptr) break;
            if (e->type == EVENT_CONTINUOUS_DAMAGE) {
                if (state == 0) event_enable(e);
                else event_disable(e);
            } else {
                event_activate(e, s->source, s->activator, s->uid, state == 0 ? 1 : 0);
            }
            break;
        }
        case EVENT_LINK_CONVERSATION:
            if (link_conversation_running(l.target)) link_conversation_stop(l.target);
            else link_conversation_start(l.target);
            break;
        case EVENT_LINK_OTHER_UID:
            if (state == 0) ambient_stop_by_uid(l.target);
            else ambient_start_by_uid(l.target);
            break;
        default: break;
        }
    }
}

// Decimal integer as the conversion reads it: sign, digits, stops at the first other character.
int32_t leading_int(const char** p) {
    const char* s = *p;
    // strtol moves *p past the number: "12,7" gives 12 and leaves ",7". Without digits *p stays
    // put and the result is 0.
    long v = std::strtol(s, const_cast<char**>(p), 10);
    if (*p == s) return 0;
    return static_cast<int32_t>(v);
}

const level_event_arg* arg(const level_event_record* r, int32_t i) {
    // Stands in for arguments past the end of a short record, so their fields read as zero or
    // empty text.
    static const level_event_arg none{'I', 0, 0.0f, ""};
    return i < r->arg_count ? &r->args[i] : &none;
}
int32_t arg_i(const level_event_record* r, int32_t i) { return arg(r, i)->i; }
float arg_f(const level_event_record* r, int32_t i) { return arg(r, i)->f; }
const char* arg_s(const level_event_record* r, int32_t i) {
    const char* s = arg(r, i)->s;
    return s != nullptr ? s : "";
}

}  // namespace

void goal_add(const char* name, int32_t initial, int32_t current) {
    // Adding a known name changes nothing, so the goal keeps its current value. A full table also
    // refuses silently; callers must look the goal up to know.
    if (Goal_count >= GOAL_MAX || goal_find(name) != nullptr) return;
    goal& g = Goals[Goal_count++];
    copy_name(g.name, sizeof g.name, name);
    g.initial = initial;
    g.current = current;
}

// Returns a pointer into the table itself, so writes through it change the goal. Do not keep it
// past goal_clear_all, after which the slot can go to another goal.
goal* goal_find(const char* name) {
    if (name == nullptr) return nullptr;
    for (int32_t i = 0; i < Goal_count; ++i)
        if (strcasecmp(Goals[i].name, name) == 0) return &Goals[i];
    return nullptr;
}

void goal_clear_all() { Goal_count = 0; }
int32_t goal_count() { return Goal_count; }

// Among events sharing a name, the one with the lowest index wins.
goal_create_event* goal_create_find(const char* name) {
    if (name == nullptr) return nullptr;
    for (int32_t i = 0; i < event_count(); ++i) {
        event_base* e = event_from_index(i);
        if (e->type != EVENT_GOAL_CREATE) continue;
        auto* c = static_cast<goal_create_event*>(e);
        if (strcasecmp(c->name, name) == 0) return c;
    }
    return nullptr;
}

void when_dead_event::process() {
    event_base::process();
    if ((flags & EVENT_FLAG_DISABLED) || timestamp_valid(delay_timer) || fired) return;
    bool any_alive = false, gone = false;
    for (int32_t k = 0; k < link_count; ++k) {
        if (links[k].kind != EVENT_LINK_OBJECT) continue;
        const game_object* obj = obj_from_handle(links[k].target);
        if (obj == nullptr) gone = true;
        else if (alive(obj)) any_alive = true;
    }
    // With one handle that no longer resolves and two living objects, this fires only if any_gone
    // is set. A dead entity that still exists is not gone; it merely stops counting as alive.
    // Without object links nothing is alive, so the event fires too.
    if (!any_alive || (any_gone && gone)) {
        fired = 1;
        fire_links(this);
    }
}

void cyclic_timer_event::process() {
    event_base::process();
    // turn_off leaves firings alone, so restarting the timer does not grant new pulses beyond
    // max_firings.
    if ((flags & EVENT_FLAG_DISABLED) || !running || (!unlimited && firings >= max_firings)) return;
    if (!timestamp_elapsed(repeat_timer)) return;
    fire_links(this);
    ++firings;
    // Seconds become milliseconds, 2.5 giving 2500.
    timestamp_set(repeat_timer, static_cast<int>(interval * 1000.0f));
}

void switch_event::turn_on() {
    // Only accepted toggles are counted; a refusal below returns before the count. With
    // max_toggles 0 and unlimited off, the switch does nothing.
    if (!unlimited && toggles >= max_toggles) return;
    const int32_t next = state == 0 ? 1 : 0;
    // In mode 1 a switch at 0 would go to 1, so it beeps and stays; mode 2 likewise refuses to go
    // from 1 to 0.
    if ((mode == 1 && next == 1) || (mode == 2 && next == 0)) {
        play_negative_beep();
        return;
    }
    state = next;
    apply_switch_state(this, next);
    if (sound >= 0) snd_play_3d(sound, &position, 1.0f, 0, 0);
    ++toggles;
}

// The goal is tested when the signal arrives. An unmet or unknown goal stops the signal, and
// turn_off puts off signals through the same test.
void goal_check_event::turn_on() {
    int32_t value;
    if (goal_value(goal_name, &value) && goal_met(value, target, exact)) fire_links(this, true, source, activator);
}

void goal_check_event::turn_off() {
    int32_t value;
    if (goal_value(goal_name, &value) && goal_met(value, target, exact)) fire_links(this, false, source, activator);
}

void goal_set_event::turn_on() {
    goal_create_event* c = goal_create_find(goal_name);
    goal* g = goal_find(goal_name);
    // -1 counts up, so 3 becomes 4; another value replaces the count. The event and the table
    // entry are looked up separately because a goal may exist in just one of them.
    if (c != nullptr) c->current = value == -1 ? c->current + 1 : value;
    if (g != nullptr) g->current = value == -1 ? g->current + 1 : value;
}

void goal_set_event::turn_off() {
    // Takes one off whatever value holds, and the count may go below zero.
    if (goal_create_event* c = goal_create_find(goal_name)) c->current -= 1;
    if (goal* g = goal_find(goal_name)) g->current -= 1;
}

void countdown_begin_event::turn_on() { Level_countdown = static_cast<float>(seconds); }

void threshold_event::process() {
    event_base::process();
    if ((flags & EVENT_FLAG_DISABLED) || fired) return;
    bool met = false;
    if (type == EVENT_WHEN_COUNTDOWN_REACHES) {
        // With threshold 10 this is met at 9.9 but not at 10.0, and a countdown standing at zero
        // does not count.
        met = Level_countdown > 0.0f && Level_countdown < static_cast<float>(threshold);
    } else {
        for (int32_t k = 0; k < link_count && !met; ++k) {
            if (links[k].kind != EVENT_LINK_OBJECT) continue;
            const game_object* obj = obj_from_handle(links[k].target);
            // alive rejects null, so obj can be read after it. Dead objects are passed over, so
            // the life and armour thresholds react only to targets still living when checked.
            if (!alive(obj) || obj->type == OBJ_TRIGGER) continue;
            if (type == EVENT_WHEN_LIFE_REACHES) {
                met = obj->life <= static_cast<float>(threshold);
            } else if (obj->type == OBJ_ENTITY) {
                const float armour = entity_get_armour(reinterpret_cast<const entity*>(obj));
                met = armour >= 0.0f && armour <= static_cast<float>(threshold);
            }
        }
    }
    if (met) {
        fired = 1;
        fire_links(this);
    }
}

// turn_on is not told who sent the signal, so this must run before it; otherwise turn_on would
// match the previous sender.
void and_event_record_sender(event_base* e, int32_t sender_uid) {
    if (e != nullptr && e->type == EVENT_AND) static_cast<and_event*>(e)->last_sender = sender_uid;
}

// Seen inputs stay seen, so they need not be on together: with inputs 12 and 7, a signal from 7
// and a later one from 12 fire the links on the second. With no inputs the first signal fires
// them.
void and_event::turn_on() {
    bool all = true;
    for (int32_t i = 0; i < input_count; ++i) {
        if (inputs[i] == last_sender) seen[i] = 1;
        all = all && seen[i];
    }
    if (fired || !all) return;
    fired = 1;
    fire_links(this);
}

void when_goal_satisfied_event::process() {
    event_base::process();
    if (flags & (EVENT_FLAG_DISABLED | EVENT_FLAG_DONE)) return;
    int32_t value;
    // found is a plain pointer kept between passes, so the Goal_Create event must outlive this
    // watcher.
    if (!goal_value(goal_name, &value, &found) || !goal_met(value, target, exact)) return;
    fire_links(this, true, source, activator);
    flags |= EVENT_FLAG_DONE;
}

// The type is not passed on to the new event. The caller must set it before logic_event_fill,
// which chooses its cast by it, and before threshold_event::process, which tells its three types
// apart by it.
event_base* logic_event_new(int32_t type) {
    switch (type) {
    case EVENT_WHEN_DEAD: return event_make<when_dead_event>();
    case EVENT_CYCLIC_TIMER: {
        auto* t = event_make<cyclic_timer_event>();
        // A zero delay lets the first pulse go out without waiting a full interval.
        if (t != nullptr) timestamp_set(t->repeat_timer, 0);
        return t;
    }
    case EVENT_SWITCH: return event_make<switch_event>();
    case EVENT_GOAL_CREATE: return event_make<goal_create_event>();
    case EVENT_GOAL_CHECK: return event_make<goal_check_event>();
    case EVENT_GOAL_SET: return event_make<goal_set_event>();
    case EVENT_COUNTDOWN_BEGIN: return event_make<countdown_begin_event>();
    case EVENT_WHEN_COUNTDOWN_REACHES:
    case EVENT_WHEN_LIFE_REACHES:
    case EVENT_WHEN_ARMOR_REACHES: return event_make<threshold_event>();
    case EVENT_AND: return event_make<and_event>();
    case EVENT_WHEN_GOAL_SATISFIED: return event_make<when_goal_satisfied_event>();
    case EVENT_DEBUG_MESSAGE: return event_make<debug_message_event>();
    default: return nullptr;
    }
}

void logic_event_fill(event_base* e, const level_event_record* r) {
    switch (e->type) {
    case EVENT_WHEN_DEAD: static_cast<when_dead_event*>(e)->any_gone = arg_i(r, 0) != 0; break;
    case EVENT_CYCLIC_TIMER: {
        auto* t = static_cast<cyclic_timer_event*>(e);
        t->interval = arg_f(r, 0);
        t->max_firings = arg_i(r, 1);
        t->unlimited = arg_i(r, 2) != 0;
        break;
    }
    case EVENT_SWITCH: {
        auto* s = static_cast<switch_event*>(e);
        s->state = arg_i(r, 0) != 0 ? 1 : 0;
        s->max_toggles = arg_i(r, 1);
        s->mode = arg_i(r, 2);
        copy_name(s->sound_name, sizeof s->sound_name, arg_s(r, 3));
        s->unlimited = arg_i(r, 4) != 0;
        // -1 makes turn_on skip the sound.
        s->sound = s->sound_name[0] != '\0' ? snd_register(s->sound_name, 5.0f, 1.0f, 1.0f, false, 0) : -1;
        break;
    }
    case EVENT_GOAL_CREATE: {
        auto* c = static_cast<goal_create_event*>(e);
        c->initial = c->current = arg_i(r, 0);
        c->in_table = arg_i(r, 1) != 0;
        copy_name(c->name, sizeof c->name, arg_s(r, 2));
        if (c->in_table) {
            // If the table already holds this name with current 3, goal_add leaves it and the
            // event takes 3 in place of the record's value. If the table is full, the lookup fails
            // and the event keeps its own value.
            goal_add(c->name, c->initial, c->initial);
            if (const goal* g = goal_find(c->name)) c->current = g->current;
        }
        break;
    }
    case EVENT_GOAL_CHECK: {
        auto* g = static_cast<goal_check_event*>(e);
        copy_name(g->goal_name, sizeof g->goal_name, arg_s(r, 0));
        g->target = arg_i(r, 1);
        g->exact = arg_i(r, 2) != 0;
        break;
    }
    case EVENT_WHEN_GOAL_SATISFIED: {
        auto* w = static_cast<when_goal_satisfied_event*>(e);
        copy_name(w->goal_name, sizeof w->goal_name, arg_s(r, 0));
        w->target = arg_i(r, 1);
        w->exact = arg_i(r, 2) != 0;
        break;
    }
    case EVENT_GOAL_SET: {
        auto* s = static_cast<goal_set_event*>(e);
        copy_name(s->goal_name, sizeof s->goal_name, arg_s(r, 0));
        s->value = arg_i(r, 1);
        break;
    }
    case EVENT_COUNTDOWN_BEGIN: static_cast<countdown_begin_event*>(e)->seconds = arg_i(r, 0); break;
    case EVENT_WHEN_COUNTDOWN_REACHES:
    case EVENT_WHEN_LIFE_REACHES:
    case EVENT_WHEN_ARMOR_REACHES: static_cast<threshold_event*>(e)->threshold = arg_i(r, 0); break;
    case EVENT_AND: {
        auto* a = static_cast<and_event*>(e);
        const char* p = arg_s(r, 0);
        // Reads at most 8 numbers, the size of inputs. "12,7x,9" gives 12, 7 and 9, as anything
        // after a number is skipped up to the comma. An empty piece, as in "5,,9", is stored as 0.
        while (*p != '\0' && a->input_count < 8) {
            a->inputs[a->input_count++] = leading_int(&p);
            while (*p != '\0' && *p != ',') ++p;
            if (*p == ',') ++p;
        }
        break;
    }
    case EVENT_DEBUG_MESSAGE: {
        auto* d = static_cast<debug_message_event*>(e);
        copy_name(d->text, sizeof d->text, arg_s(r, 0));
        break;
    }
    default: break;
    }
}
