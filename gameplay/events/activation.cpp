// Signal delivery: the activation rules, the pass along links, the base operations of the
// base-class types and the per-step process with delayed signals and the watchers.
#include <cstdio>

#include "core/console.h"
#include "gameplay/ambient.h"
#include "gameplay/conversation.h"
#include "gameplay/event.h"
#include "gameplay/events/event_local.h"
#include "gameplay/events/logic_events.h"
#include "gameplay/ingame_frame.h"
#include "gameplay/trigger.h"
#include "objects/mover.h"
#include "objects/object.h"

namespace {

// Carries signals from event to event and does the events' per-step work. event_activate applies
// the limit, the depth bound, the two budgets and the delay, then calls turn_on or turn_off and,
// for forwarding types, sends the signal along the links, which lead back into event_activate. A
// delayed signal waits in the event's timer and pending_signal until process finds it due. Depth,
// spent budgets and lateness are shared through Events, so depth must be raised before an event
// acts and lowered afterwards. event_process_all starts each step by refilling the step budget.
void fire_own_links(event_base* e, int32_t source, int32_t activator, bool on) {
    for (int32_t k = 0; k < e->link_count; ++k) {
        if (on) event_send_on_link(&e->links[k], e->uid, source, activator);
        else event_send_off_link(&e->links[k], e->uid, source, activator, false);
    }
}

// When_Hit: any linked object damaged during this frame.
bool linked_object_damaged(const event_base* e) {
    for (int32_t k = 0; k < e->link_count; ++k) {
        if (e->links[k].kind != EVENT_LINK_OBJECT) continue;
        const game_object* obj = obj_from_handle(e->links[k].target);
        if (obj != nullptr && (obj->flags & OF_DAMAGED)) return true;
    }
    return false;
}

// A signal that no other signal sent starts with the whole of its budget.
void begin_signal() {
    // A depth above 0 means another signal caused this one, so it goes on drawing on the outermost
    // signal's budget.
    if (Events.depth != 0) return;
    Events.signal_spent = 0;
    if (Events.step_spent < EVENT_STEP_BUDGET) Events.storm_reported = false;
}

// One activation taken from the signal's and the step's budgets; false once either is spent. One
// line names the event where a storm ends: one per signal, none for the rest of a spent step, and
// an event named once is not named again, so a storm that comes back every frame is told once.
bool spend_activation(const event_base* e) {
    // Kept for the message below: when a refusal finds this still true, it was the step's budget
    // that ran out. A signal's 1025th activation finds 1024 spent and is refused as "from one
    // signal".
    const bool signal_left = Events.signal_spent < EVENT_SIGNAL_BUDGET;
    if (signal_left && Events.step_spent < EVENT_STEP_BUDGET) {
        ++Events.signal_spent;
        ++Events.step_spent;
        return true;
    }
    ++Events.stormed;
    // An id outside 0..474 has no slot in storm_named, so such an event never counts as named.
    const bool named = e->id >= 0 && e->id < EVENT_MAX && Events.storm_named[e->id];
    if (!Events.storm_reported && !named) {
        console_printf("event uid %d (%s): signal storm stopped, more than %d activations %s\n", e->uid,
                       event_type_name(e->type), signal_left ? EVENT_STEP_BUDGET : EVENT_SIGNAL_BUDGET,
                       signal_left ? "in this frame" : "from one signal");
        if (e->id >= 0 && e->id < EVENT_MAX) Events.storm_named[e->id] = true;
    }
    Events.storm_reported = true;
    return false;
}

}  // namespace

void event_base::turn_on() {
    switch (type) {
    case EVENT_INVERT:
        // Each link gets the opposite signal, with no activator, and a linked mover is told to
        // stop.
        for (int32_t k = 0; k < link_count; ++k) event_send_off_link(&links[k], uid, source, -1, true);
        break;
    case EVENT_COUNTDOWN_END: Level_countdown = 0.0f; break;
    default: break;
    }
}

void event_base::turn_off() {
    if (type == EVENT_INVERT)
        for (int32_t k = 0; k < link_count; ++k) event_send_on_link(&links[k], uid, source, -1);
}

void event_base::process() {
    if (flags & EVENT_FLAG_DISABLED) return;
    if (timestamp_valid(delay_timer) && timestamp_elapsed(delay_timer)) {
        const bool on = pending_signal != 0;
        const int32_t late = timestamp_time_since(delay_timer);
        // Cleared before the event acts, because a link that loops back may set a new delay on
        // this same event, which a later clear would wipe out. The lateness has to be read before
        // this.
        timestamp_clear(delay_timer);
        begin_signal();
        // Raised before the links are sent, so all of them share the budget begun above instead of
        // each starting its own.
        ++Events.depth;
        if (on) turn_on();
        else turn_off();
        if (event_forwards_links(type)) {
            // Set only while the links are sent: a timer due at 5000 ms and handled at 5016
            // reports 16 to whatever those links start.
            Events.lateness_ms = late > 0 ? late : 0;
            event_fire_links(this, source, activator, on);
            Events.lateness_ms = 0;
        }
        --Events.depth;
    }
    switch (type) {
    case EVENT_WHEN_HIT:
        // Sends straight to the links, past this event's own limit, count and delay, in every step
        // that finds a damaged object. A delayed signal still waiting holds the watch back.
        if (!timestamp_valid(delay_timer) && linked_object_damaged(this)) fire_own_links(this, -1, -1, true);
        break;
    case EVENT_WHEN_COUNTDOWN_OVER:
        if (Level_flags & LEVEL_FLAG_COUNTDOWN_EXPIRED) {
            // Cleared before sending, so one expiry is not answered again in the next step.
            Level_flags &= ~static_cast<uint32_t>(LEVEL_FLAG_COUNTDOWN_EXPIRED);
            fire_own_links(this, -1, -1, true);
        }
        break;
    default: break;  // the vehicle and reaction watchers come with their families
    }
}

void event_activate(event_base* e, int32_t source, int32_t activator, int32_t sender_uid, int32_t on) {
    if (e == nullptr) return;
    // A limit of 0 blocks every signal and a negative one, the default, blocks none. With a limit
    // of 3, signals pass at counts 0, 1 and 2 and are refused at 3.
    if (e->activation_limit == 0 || (e->activation_limit > 0 && e->activations >= e->activation_limit)) return;
    // Links may loop back; past the depth bound the signal goes no further, so the chain ends.
    if (Events.depth >= EVENT_MAX_DEPTH) {
        if (Events.dropped++ == 0)
            console_printf("event uid %d: signal dropped, links nest deeper than %d\n", e->uid, EVENT_MAX_DEPTH);
        return;
    }
    begin_signal();
    if (!spend_activation(e)) return;
    e->activator = activator;
    e->source = source;
    // Counted before the disabled test, so a signal to a disabled event still uses up its limit
    // and the budgets.
    ++e->activations;
    if (e->flags & EVENT_FLAG_DISABLED) return;
    // turn_on takes no arguments, so the sender has to be recorded before it runs.
    if (e->type == EVENT_AND) and_event_record_sender(e, sender_uid);
    if (e->delay > 0.0f) {
        // Seconds become rounded milliseconds: 0.25 gives 250. There is one pending slot, so a
        // second signal during the wait replaces the on or off state of the first.
        timestamp_set(e->delay_timer, static_cast<int>(e->delay * 1000.0f + 0.5f));
        e->pending_signal = on ? 1 : 0;
        return;
    }
    // An immediate signal cancels a delayed one that is still waiting.
    timestamp_clear(e->delay_timer);
    ++Events.depth;
    if (on) e->turn_on();
    else e->turn_off();
    if (event_forwards_links(e->type)) event_fire_links(e, source, activator, on != 0);
    --Events.depth;
}

void event_activate_by_index(int32_t id, int32_t source, int32_t activator) {
    event_activate(event_from_index(id), source, activator, -1, 1);
}

void event_fire_links(event_base* e, int32_t source, int32_t activator, bool on) {
    if (e != nullptr) fire_own_links(e, source, activator, on);
}

void event_send_on_link(const event_link* link, int32_t sender_uid, int32_t source, int32_t activator) {
    switch (link->kind) {
    case EVENT_LINK_EVENT: event_activate(event_from_index(link->target), source, activator, sender_uid, 1); break;
    case EVENT_LINK_CONVERSATION: link_conversation_start(link->target); break;
    case EVENT_LINK_OBJECT: {
        game_object* obj = event_link_object(link->target);
        if (obj == nullptr) break;
        if (obj->type == OBJ_TRIGGER) trigger_enable(reinterpret_cast<trigger_object*>(obj));
        else if (obj->type == OBJ_MOVER) mover_activate(obj->handle, source, -1);
        break;
    }
    case EVENT_LINK_OTHER_UID: ambient_start_by_uid(link->target); break;
    default: break;
    }
}

void event_send_off_link(const event_link* link, int32_t sender_uid, int32_t source, int32_t activator,
                         bool stop_movers) {
    switch (link->kind) {
    case EVENT_LINK_EVENT: event_activate(event_from_index(link->target), source, activator, sender_uid, 0); break;
    case EVENT_LINK_CONVERSATION: link_conversation_stop(link->target); break;
    case EVENT_LINK_OBJECT: {
        game_object* obj = event_link_object(link->target);
        if (obj == nullptr) break;
        if (obj->type == OBJ_TRIGGER) trigger_disable(reinterpret_cast<trigger_object*>(obj));
        else if (obj->type == OBJ_MOVER && stop_movers) mover_stop(obj->handle);
        break;
    }
    case EVENT_LINK_OTHER_UID: ambient_stop_by_uid(link->target); break;
    default: break;
    }
}

// A brush that belongs to a mover stands for that mover, so a link to either works the same. A
// brush without one is returned as it is, and the link senders then do nothing with it.
game_object* event_link_object(int32_t handle) {
    game_object* obj = obj_from_handle(handle);
    if (obj != nullptr && obj->type == OBJ_MOVER_BRUSH) {
        game_object* host = obj_from_handle(obj->host);
        if (host != nullptr && host->type == OBJ_MOVER) return host;
    }
    return obj;
}

int32_t event_dropped_signals() { return Events.dropped; }
int32_t event_stormed_signals() { return Events.stormed; }
int32_t event_lateness_ms() { return Events.lateness_ms; }

void event_process_all() {
    // Signals sent between two steps, by triggers for example, draw on the budget refilled here
    // until the next step.
    Events.step_spent = 0;
    Events.storm_reported = false;
    for (int32_t i = 0; i < Events.count; ++i) Events.table[i]->process();
    // Runs after the events, so a conversation started by a link in this step is processed in the
    // same step.
    conversation_process_all();
}

void link_conversation_start(int32_t uid) {
    if (conversation* c = conversation_find(uid)) conversation_start(c);
}
void link_conversation_stop(int32_t uid) {
    if (conversation* c = conversation_find(uid)) conversation_stop(c);
}
bool link_conversation_running(int32_t uid) { return conversation_is_running(conversation_find(uid)); }
void ambient_start_by_uid(int32_t uid) { ambient_start(uid); }
void ambient_stop_by_uid(int32_t uid) { ambient_stop(uid); }
