// Level events: the activation rules, the pass along links with the nesting bound, the table's
// limit, the binding of links from a compiled level, and the logic and watcher types.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/timer.h"
#include "gameplay/event.h"
#include "gameplay/events/logic_events.h"
#include "gameplay/events/player_events.h"
#include "gameplay/ingame_frame.h"
#include "gameplay/trigger.h"
#include "objects/mover.h"
#include "objects/mover_brush.h"
#include "objects/object_pool.h"
#include "tests/objects/scene.h"
#include "entities/entity.h"
#include "tests/world/level_test_support.h"
#include "tools/kit/level_compiler.h"
#include "world/level_scripting.h"

namespace {

struct EventFixture : ::testing::Test {
    void SetUp() override {
        console_set_output_hook([](const char*) {});
        timestamp_reset_clocks();
        obj_init();
        trigger_init();
        event_init();
        Level_countdown = 0.0f;
        Level_flags = 0;
    }
    void TearDown() override {
        event_clear_all();
        goal_clear_all();
        obj_shutdown();
    }
    static event_base* make(int32_t type, int32_t uid = 0) {
        const vector3 at = {0, 0, 0};
        event_base* e = event_create(&at, type);
        e->uid = uid;
        return e;
    }
    static void link(event_base* from, const event_base* to) {
        from->links[from->link_count++] = {to->id, EVENT_LINK_EVENT};
    }
    static void step_ms(int ms) {
        timestamp_advance_clocks(ms, ms);
        event_process_all();
    }
};

using EventActivation = EventFixture;
using EventLinks = EventFixture;
using LogicEvents = EventFixture;

TEST_F(EventActivation, LimitsDisabledEventsAndDelays) {
    struct Case {
        const char* name;
        int32_t limit;
        bool disabled;
        std::vector<int32_t> signals;  // 1 on, 0 off
        int32_t activations, performed;
    };
    const Case cases[] = {
        {"limit 0 never reacts", 0, false, {1, 1}, 0, 0},
        {"limit 1 takes the first signal of either kind", 1, false, {0, 1, 1}, 1, 1},
        {"no limit takes them all", -1, false, {1, 0, 1}, 3, 3},
        {"disabled counts and ignores", 2, true, {1, 1, 1}, 2, 0},
    };
    for (const Case& c : cases) {
        event_clear_all();
        event_base* e = make(EVENT_DELAY, 1);
        event_base* target = make(EVENT_DELAY, 2);
        link(e, target);
        e->activation_limit = c.limit;
        if (c.disabled) event_disable(e);
        for (int32_t on : c.signals) event_activate(e, -1, -1, -1, on);
        EXPECT_EQ(e->activations, c.activations) << c.name;
        EXPECT_EQ(target->activations, c.performed) << c.name;
    }
}

TEST_F(EventActivation, ADelayedSignalIsReplacedByALaterOneAndKeepsItsLateness) {
    event_base* e = make(EVENT_INVERT, 1);
    e->delay = 2.0f;
    trigger_object* watched = nullptr;
    level_trigger_record r{};
    r.radius = 1.0f;
    r.activation_limit = -1;
    watched = trigger_create_from_level(&r);
    ASSERT_NE(watched, nullptr);
    e->links[e->link_count++] = {watched->head.handle, EVENT_LINK_OBJECT};
    // On at 0 (an Invert turns its links off), off at 1.5 s: only the off signal is performed,
    // 2 s after it, and it turns the linked trigger on.
    trigger_disable(watched);
    event_activate(e, 7, 8, -1, 1);
    step_ms(1500);
    event_activate(e, 9, 10, -1, 0);
    EXPECT_EQ(e->pending_signal, 0);
    EXPECT_EQ(e->source, 9);
    step_ms(1900);
    EXPECT_TRUE(trigger_flags(watched) & TRIGGER_OFF);
    step_ms(200);
    EXPECT_FALSE(trigger_flags(watched) & TRIGGER_OFF);
    EXPECT_FALSE(timestamp_valid(e->delay_timer));
    EXPECT_EQ(event_lateness_ms(), 0);
}

TEST_F(EventActivation, OnlyTheElevenSelfSignallingTypesKeepSignalsFromTheirLinks) {
    const int32_t own[] = {2, 3, 26, 29, 52, 54, 70, 71, 82, 83, 88};
    for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
        bool listed = false;
        for (int32_t t : own) listed = listed || t == type;
        EXPECT_EQ(event_forwards_links(type), !listed) << event_type_name(type);
    }
    // A Goal_Check signalled while its goal is unmet passes nothing on.
    goal_add("doors", 0, 0);
    auto* check = static_cast<goal_check_event*>(make(EVENT_GOAL_CHECK, 1));
    std::strcpy(check->goal_name, "doors");
    check->target = 1;
    event_base* target = make(EVENT_DELAY, 2);
    link(check, target);
    event_activate(check, -1, -1, -1, 1);
    EXPECT_EQ(target->activations, 0);
}

TEST_F(EventActivation, TheFourHundredSeventySixthEventExistsButNeverActs) {
    for (int32_t i = 0; i < EVENT_MAX; ++i) make(EVENT_DELAY, 100 + i);
    auto* late = static_cast<cyclic_timer_event*>(make(EVENT_CYCLIC_TIMER, 9999));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(late->id, EVENT_MAX);
    EXPECT_EQ(event_count(), EVENT_MAX);
    EXPECT_EQ(event_from_index(EVENT_MAX), nullptr);
    EXPECT_EQ(event_find_by_uid(9999), nullptr);
    late->running = 1;
    late->unlimited = 1;
    event_process_all();
    EXPECT_EQ(late->firings, 0);
    EXPECT_EQ(event_type_from_name("cyclic_TIMER"), EVENT_CYCLIC_TIMER);
    EXPECT_EQ(event_type_from_name("No_Such_Event"), -1);
    EXPECT_EQ(event_create(nullptr, EVENT_TYPE_COUNT), nullptr);
}

TEST_F(EventLinks, LoopsEndAtTheNestingBoundAndChainsKeepTheirOrder) {
    // Two unlimited events without delay linked to each other, and one linked to itself.
    event_base* a = make(EVENT_DELAY, 1);
    event_base* b = make(EVENT_DELAY, 2);
    link(a, b);
    link(b, a);
    event_base* self = make(EVENT_DELAY, 3);
    link(self, self);
    const int32_t dropped = event_dropped_signals();
    event_activate(a, -1, -1, -1, 1);
    EXPECT_EQ(a->activations + b->activations, EVENT_MAX_DEPTH);
    event_activate(self, -1, -1, -1, 1);
    EXPECT_EQ(self->activations, EVENT_MAX_DEPTH);
    EXPECT_EQ(event_dropped_signals(), dropped + 2);

    // A straight chain shorter than the bound reaches its end, each link once, in order.
    event_clear_all();
    std::vector<event_base*> chain;
    for (int32_t i = 0; i < EVENT_MAX_DEPTH; ++i) chain.push_back(make(EVENT_DELAY, 10 + i));
    for (size_t i = 0; i + 1 < chain.size(); ++i) link(chain[i], chain[i + 1]);
    event_activate(chain[0], -1, -1, -1, 1);
    for (event_base* e : chain) EXPECT_EQ(e->activations, 1) << e->uid;
}

// Storms: events without limit or delay, each linked to the next `fan_out` of a ring, so every
// signal comes back along several paths; unbounded, one signal would make fan_out^64 calls.
struct EventStorms : EventFixture {
    std::vector<std::string> lines;
    void SetUp() override {
        EventFixture::SetUp();
        Lines = &lines;
        console_set_output_hook([](const char* text) { Lines->push_back(text); });
    }
    void TearDown() override {
        console_set_output_hook([](const char*) {});
        EventFixture::TearDown();
    }
    std::vector<event_base*> ring(int32_t size, int32_t fan_out, int32_t first_uid) {
        std::vector<event_base*> out;
        for (int32_t i = 0; i < size; ++i) out.push_back(make(EVENT_DELAY, first_uid + i));
        for (int32_t i = 0; i < size; ++i)
            for (int32_t k = 1; k <= fan_out; ++k) link(out[i], out[(i + k) % size]);
        return out;
    }
    static int32_t activations(const std::vector<event_base*>& events) {
        int32_t n = 0;
        for (const event_base* e : events) n += e->activations;
        return n;
    }
    int32_t storm_lines() const {
        int32_t n = 0;
        for (const std::string& l : lines) n += l.find("signal storm stopped") != std::string::npos;
        return n;
    }
    static std::vector<std::string>* Lines;
};
std::vector<std::string>* EventStorms::Lines = nullptr;

TEST_F(EventStorms, OneSignalStopsAtItsBudgetWithOneLineNamingTheEvent) {
    for (int32_t fan_out : {2, 8}) {
        SCOPED_TRACE(fan_out);
        event_clear_all();
        lines.clear();
        const std::vector<event_base*> storm = ring(12, fan_out, 100);
        event_activate(storm[0], -1, -1, -1, 1);
        EXPECT_EQ(activations(storm), EVENT_SIGNAL_BUDGET);
        EXPECT_GT(event_stormed_signals(), 0);
        ASSERT_EQ(storm_lines(), 1);
        bool names_one = false;
        for (const event_base* e : storm)
            names_one = names_one || lines.back().rfind("event uid " + std::to_string(e->uid) + " (Delay)", 0) == 0;
        EXPECT_TRUE(names_one) << lines.back();
        // The same storm again in a later frame is not named again; a chain signalled after it in
        // the same frame acts in full.
        step_ms(16);
        event_activate(storm[0], -1, -1, -1, 1);
        EXPECT_EQ(activations(storm), 2 * EVENT_SIGNAL_BUDGET);
        EXPECT_EQ(storm_lines(), 1);
        const std::vector<event_base*> chain = ring(3, 0, 500);
        link(chain[0], chain[1]);
        link(chain[1], chain[2]);
        event_activate(chain[0], -1, -1, -1, 1);
        for (const event_base* e : chain) EXPECT_EQ(e->activations, 1) << e->uid;
    }
}

TEST_F(EventStorms, AFrameOfStormsStopsAtTheStepBudgetAndTheNextStepActsAgain) {
    const std::vector<event_base*> storm = ring(16, 8, 100);
    event_base* door = make(EVENT_DELAY, 900);
    const int32_t storms = EVENT_STEP_BUDGET / EVENT_SIGNAL_BUDGET + 3;
    for (int32_t i = 0; i < storms; ++i) event_activate(storm[i], -1, -1, -1, 1);
    EXPECT_EQ(activations(storm), EVENT_STEP_BUDGET);
    event_activate(door, -1, -1, -1, 1);
    EXPECT_EQ(door->activations, 0) << "the frame's budget is spent";
    EXPECT_LE(storm_lines(), storms) << "at most one line a signal";
    // Once the frame's budget is spent, the signals after it are dropped without a line each.
    const int32_t told = storm_lines();
    for (int32_t i = 0; i < 16; ++i) event_activate(storm[i], -1, -1, -1, 1);
    EXPECT_EQ(storm_lines(), told);
    step_ms(16);
    event_activate(door, -1, -1, -1, 1);
    EXPECT_EQ(door->activations, 1);
}

// A delayed event in a storm sends its links from the event step: that signal has a budget of its
// own, and a diamond still reaches its far corner along both sides, as links always have.
TEST_F(EventStorms, DelayedStormsAreBoundedAndDiamondsKeepBothPaths) {
    std::vector<event_base*> storm = ring(8, 2, 100);
    storm[0]->delay = 0.5f;
    event_activate(storm[0], -1, -1, -1, 1);
    step_ms(600);
    EXPECT_EQ(activations(storm), EVENT_SIGNAL_BUDGET + 1) << "the first signal, then the step's";
    EXPECT_EQ(storm_lines(), 1);

    event_clear_all();
    event_base* a = make(EVENT_DELAY, 1);
    event_base* b = make(EVENT_DELAY, 2);
    event_base* c = make(EVENT_DELAY, 3);
    event_base* d = make(EVENT_DELAY, 4);
    link(a, b);
    link(a, c);
    link(b, d);
    link(c, d);
    event_activate(a, -1, -1, -1, 1);
    EXPECT_EQ(d->activations, 2);
}

TEST_F(EventLinks, TriggersFollowOnAndOffAndStaleTargetsAreSkipped) {
    level_trigger_record r{};
    r.radius = 1.0f;
    r.activation_limit = -1;
    trigger_object* t = trigger_create_from_level(&r);
    event_base* e = make(EVENT_DELAY, 1);
    e->links[e->link_count++] = {t->head.handle, EVENT_LINK_OBJECT};
    e->links[e->link_count++] = {123456, EVENT_LINK_OBJECT};     // a stale handle
    e->links[e->link_count++] = {400, EVENT_LINK_EVENT};         // an id outside the table
    e->links[e->link_count++] = {31337, EVENT_LINK_OTHER_UID};   // no ambient sound has it
    event_activate(e, -1, -1, -1, 0);
    EXPECT_TRUE(trigger_flags(t) & TRIGGER_OFF);
    event_activate(e, -1, -1, -1, 1);
    EXPECT_FALSE(trigger_flags(t) & TRIGGER_OFF);
}

// The demo level compiled and read: names became uids and the binding pass turned them into
// event ids and object handles; movers start on an on signal and only an Invert's off stops them.
struct EventBinding : EventFixture {
    void SetUp() override {
        EventFixture::SetUp();
        mover_init();
        std::vector<uint8_t> text;
        ASSERT_TRUE(kit_read_file(std::string(ZQ2_SOURCE_DIR) + "/demo/levels/demo.txt", &text));
        std::string source(text.begin(), text.end());
        source += "event e_invert Invert 0 1 0 links door_hall\n"
                  "event e_far Delay 0 1 0 links player,e_invert,hall_c\n";
        std::string error;
        ASSERT_TRUE(kit_level_compile(source, &bytes, &error)) << error;
        ASSERT_EQ(level_load_memory(bytes, "demo.zql"), 0);
    }
    void TearDown() override {
        obj_destroy_all();
        level_unload_for_test();
        EventFixture::TearDown();
    }
    static event_base* named(const char* class_name) {
        for (int32_t i = 0; i < event_count(); ++i) {
            event_base* e = event_from_index(i);
            if (std::strcmp(event_type_name(e->type), class_name) == 0) return e;
        }
        return nullptr;
    }
    std::vector<uint8_t> bytes;
};

TEST_F(EventBinding, LinksBindInTheirOrderAndThePlayerIsReachedOnceSpawned) {
    event_base* delay = event_find_by_uid(6200);  // e_door_hall
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->delay, 4.0f);
    EXPECT_EQ(delay->activation_limit, 1);
    ASSERT_EQ(delay->link_count, 1);
    EXPECT_EQ(delay->links[0].kind, EVENT_LINK_OBJECT);
    trigger_object* start = trigger_find_by_uid(6000);
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->flags & TRIGGER_LEVEL_START);
    ASSERT_EQ(start->link_count, 1);
    EXPECT_EQ(start->links[0].kind, EVENT_LINK_EVENT);
    EXPECT_EQ(start->links[0].target, delay->id);

    event_base* far = event_from_index(event_count() - 1);  // e_far, the last one written
    ASSERT_NE(far, nullptr);
    ASSERT_EQ(far->link_count, 3);
    EXPECT_EQ(far->links[0].kind, EVENT_LINK_OTHER_UID);  // no player yet
    EXPECT_EQ(far->links[0].target, -999);
    EXPECT_EQ(far->links[1].kind, EVENT_LINK_EVENT);
    EXPECT_EQ(far->links[2].kind, EVENT_LINK_NAV_POINT);
    event_rebind_links(-999, 4242);
    EXPECT_EQ(far->links[0].kind, EVENT_LINK_OBJECT);
    EXPECT_EQ(far->links[0].target, 4242);
}

TEST_F(EventBinding, MoversStartOnASignalAndOnlyAnInvertStopsThem) {
    event_base* delay = event_find_by_uid(6200);
    event_base* invert = named("Invert");
    ASSERT_NE(delay, nullptr);
    ASSERT_NE(invert, nullptr);
    mover_object* door = nullptr;
    for (mover_object* m = mover_list_first(); m != nullptr; m = mover_list_next(m))
        if (m->head.uid == 5020) door = m;  // door_hall, the third door or lift of the source
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(door->next_keyframe, -1);
    delay->delay = 0.0f;
    event_activate(delay, -1, -1, -1, 1);
    EXPECT_NE(door->next_keyframe, -1);
    event_fire_links(delay, -1, -1, false);  // an off passed on leaves it running
    EXPECT_NE(door->next_keyframe, -1);
    event_activate(invert, -1, -1, -1, 1);  // the Invert's off stops it
    EXPECT_EQ(door->next_keyframe, -1);
}

TEST_F(LogicEvents, CyclicTimerSwitchAndGoals) {
    // Cyclic_Timer: interval 2 s, at most 3 firings, started at 0: fires at 0, 2 and 4 s.
    auto* timer = static_cast<cyclic_timer_event*>(make(EVENT_CYCLIC_TIMER, 1));
    timer->interval = 2.0f;
    timer->max_firings = 3;
    event_base* counter = make(EVENT_DELAY, 2);
    link(timer, counter);
    event_activate(timer, -1, -1, -1, 1);
    std::vector<int32_t> fired_at;
    for (int32_t ms = 0; ms <= 8000; ms += 100) {
        const int32_t before = counter->activations;
        step_ms(ms == 0 ? 0 : 100);
        if (counter->activations != before) fired_at.push_back(ms);
    }
    EXPECT_EQ(fired_at, (std::vector<int32_t>{0, 2000, 4000}));

    // Switch in mode 1 from state 1: the first on applies 0, the next is refused; a third
    // signal past the maximum of 2 toggles does nothing.
    auto* sw = static_cast<switch_event*>(make(EVENT_SWITCH, 3));
    sw->state = 1;
    sw->mode = 1;
    sw->max_toggles = 2;
    event_activate(sw, -1, -1, -1, 1);
    EXPECT_EQ(sw->state, 0);
    event_activate(sw, -1, -1, -1, 1);
    EXPECT_EQ(sw->state, 0);
    EXPECT_EQ(sw->toggles, 1);
    sw->mode = 0;
    event_activate(sw, -1, -1, -1, 1);
    event_activate(sw, -1, -1, -1, 1);
    EXPECT_EQ(sw->toggles, 2);
    EXPECT_EQ(sw->state, 1);

    // Goal_Set adding one, three times on and once off, leaves initial + 2; Goal_Check
    // fires at or above its target, or only at it when exact.
    goal_add("keys", 3, 3);
    auto* set = static_cast<goal_set_event*>(make(EVENT_GOAL_SET, 4));
    std::strcpy(set->goal_name, "KEYS");
    set->value = -1;
    for (int32_t on : {1, 1, 1, 0}) event_activate(set, -1, -1, -1, on);
    EXPECT_EQ(goal_find("keys")->current, 5);
    struct Check {
        int32_t target;
        bool exact;
        bool fires;
    };
    for (const Check& c : {Check{5, false, true}, Check{4, false, true}, Check{6, false, false}, Check{5, true, true},
                           Check{4, true, false}}) {
        auto* check = static_cast<goal_check_event*>(make(EVENT_GOAL_CHECK, 5));
        std::strcpy(check->goal_name, "keys");
        check->target = c.target;
        check->exact = c.exact;
        event_base* out = make(EVENT_DELAY, 6);
        link(check, out);
        event_activate(check, -1, -1, -1, 1);
        EXPECT_EQ(out->activations, c.fires ? 1 : 0) << c.target << (c.exact ? " exact" : "");
    }
    EXPECT_EQ(goal_find("nothing"), nullptr);
}

TEST_F(LogicEvents, AndCountdownAndDeathWatchers) {
    // AND over the senders 12 and 34 fires once both have signalled, and never again.
    level_event_record r{};
    r.arg_count = 1;
    r.args[0] = {'S', 0, 0.0f, "12,34"};
    auto* both = static_cast<and_event*>(make(EVENT_AND, 1));
    logic_event_fill(both, &r);
    ASSERT_EQ(both->input_count, 2);
    event_base* out = make(EVENT_DELAY, 2);
    link(both, out);
    event_activate(both, -1, -1, 12, 1);
    EXPECT_EQ(out->activations, 0);
    event_activate(both, -1, -1, 34, 1);
    event_activate(both, -1, -1, 34, 1);
    EXPECT_EQ(out->activations, 1);

    // When_Countdown_Reaches 10 fires in the step where the countdown first drops below 10.
    auto* reaches = static_cast<threshold_event*>(make(EVENT_WHEN_COUNTDOWN_REACHES, 3));
    reaches->threshold = 10;
    event_base* seen = make(EVENT_DELAY, 4);
    link(reaches, seen);
    event_process_all();
    EXPECT_EQ(seen->activations, 0);  // a countdown of 0 never fires it
    Level_countdown = 10.5f;
    event_process_all();
    EXPECT_EQ(seen->activations, 0);
    Level_countdown = 9.5f;
    event_process_all();
    Level_countdown = 8.0f;
    event_process_all();
    EXPECT_EQ(seen->activations, 1);

    // When_Dead over two entities: all gone, or with any-gone the first one gone.
    for (bool any_gone : {false, true}) {
        game_object* first = obj_scene::body(OBJ_ENTITY, {0, 0, 0}, 0.5f, 0);
        game_object* second = obj_scene::body(OBJ_ENTITY, {2, 0, 0}, 0.5f, 0);
        auto* dead = static_cast<when_dead_event*>(make(EVENT_WHEN_DEAD, 5));
        dead->any_gone = any_gone;
        dead->links[dead->link_count++] = {first->handle, EVENT_LINK_OBJECT};
        dead->links[dead->link_count++] = {second->handle, EVENT_LINK_OBJECT};
        event_base* told = make(EVENT_DELAY, 6);
        link(dead, told);
        event_process_all();
        EXPECT_EQ(told->activations, 0);
        obj_destroy(first);
        event_process_all();
        EXPECT_EQ(told->activations, any_gone ? 1 : 0) << any_gone;
        obj_destroy(second);
        event_process_all();
        event_process_all();
        EXPECT_EQ(told->activations, 1) << any_gone;
    }
}


// When_Armor_Reaches 20 over an entity fires once its armour is at 20 or below.
TEST_F(LogicEvents, TheArmourWatcherReadsTheEntitysArmour) {
    game_object* body = obj_scene::body(OBJ_ENTITY, {0, 0, 0}, 0.5f, 0);
    auto* e = reinterpret_cast<entity*>(body);
    e->armour = 50.0f;
    auto* watch = static_cast<threshold_event*>(make(EVENT_WHEN_ARMOR_REACHES, 7));
    watch->threshold = 20;
    watch->links[watch->link_count++] = {body->handle, EVENT_LINK_OBJECT};
    event_base* told = make(EVENT_DELAY, 8);
    link(watch, told);
    event_process_all();
    EXPECT_EQ(told->activations, 0);
    e->armour = 20.0f;
    event_process_all();
    e->armour = 5.0f;
    event_process_all();
    EXPECT_EQ(told->activations, 1);
}
}  // namespace

namespace {

// The demo's use triggers: a player standing at the store door or the wall switch opens its door
// with the use key, and walking in does nothing.
TEST_F(EventBinding, TheUseKeyOpensTheStoreAndSideDoors) {
    auto mover_of_uid = [](int32_t uid) -> mover_object* {
        for (mover_object* m = mover_list_first(); m != nullptr; m = mover_list_next(m))
            if (m->head.uid == uid) return m;
        return nullptr;
    };
    mover_object* store = mover_of_uid(5000);
    mover_object* side = mover_of_uid(5030);
    ASSERT_NE(store, nullptr);
    ASSERT_NE(side, nullptr);
    struct Case {
        vector3 at;
        mover_object* door;
    };
    for (const Case& c : {Case{{4.25f, 1.0f, 22.5f}, store}, Case{{2.5f, 1.0f, 6.5f}, side}}) {
        game_object* p = obj_scene::body(OBJ_ENTITY, c.at, 0.5f, 0);
        p->flags |= OF_PLAYER;
        EXPECT_FALSE(trigger_try_all(p, false));
        EXPECT_EQ(c.door->next_keyframe, -1);
        EXPECT_TRUE(trigger_try_all(p, true));
        EXPECT_NE(c.door->next_keyframe, -1);
        trigger_process_all();
        obj_destroy(p);
    }
}

TEST_F(EventBinding, TheGroundTurretSeatReadsItsPackedAnglesRatesMountAndVehicle) {
    auto* seat = static_cast<attach_player_event*>(named("Attach_Player"));
    ASSERT_NE(seat, nullptr);
    constexpr float DEGREE = 0.017453292f;
    EXPECT_FLOAT_EQ(seat->pitch_min, -20 * DEGREE);
    EXPECT_FLOAT_EQ(seat->pitch_max, 30 * DEGREE);
    EXPECT_FLOAT_EQ(seat->yaw_min, -70 * DEGREE);
    EXPECT_FLOAT_EQ(seat->yaw_max, 70 * DEGREE);
    EXPECT_FLOAT_EQ(seat->pitch_rate, 1.5f);
    EXPECT_FLOAT_EQ(seat->yaw_rate, 1.5f);
    EXPECT_EQ(seat->mount, 3);
    EXPECT_GT(seat->vehicle_uid, 0) << "the turret post's uid, resolved by the compiler from its name";
}

}  // namespace
