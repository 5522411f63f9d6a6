// Triggers: the activation rules in their order, offers by movement (spheres, boxes, one-way
// faces), the inside delay, firing limits, explosions, settings and the per-step pass.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/localize.h"
#include "core/timer.h"
#include "entities/entity.h"
#include "gameplay/event.h"
#include "gameplay/game_flow_commands.h"
#include "gameplay/trigger.h"
#include "multiplayer/multi.h"
#include "objects/object_pool.h"
#include "tests/objects/scene.h"
#include "world/level_objects.h"

namespace {

// Builds triggers straight from level records, offers bodies to them and checks the number of the
// refusing rule or the state a firing leaves behind. The helpers put the trigger and, by default,
// the body at {0, 1, 0}, so a body is inside unless a test moves it. Time and frames are made by
// hand: timestamp_advance_clocks moves the delays on and trigger_process_all ends a frame. The
// object pool, clocks and events are global, so the fixture resets them around each test, and a
// test that changes a setting puts it back.
struct Triggers : ::testing::Test {
    void SetUp() override {
        console_set_output_hook([](const char*) {});
        timestamp_reset_clocks();
        obj_init();
        trigger_init();
        event_init();
        Multiplayer_active = 0;
    }
    void TearDown() override {
        Multiplayer_active = 0;
        event_clear_all();
        obj_shutdown();
    }
    // The sphere has radius 2. A max of -1 sets no limit, as the firing test shows by firing such
    // a trigger three times; with 1 the first firing is the last. Record fields not set here stay
    // zero.
    static trigger_object* sphere(uint32_t flags, int32_t kind = TRIGGER_KIND_PLAYER, int32_t max = -1) {
        level_trigger_record r{};
        r.shape = 0;
        r.radius = 2.0f;
        r.position = {0, 1, 0};
        r.flags = flags;
        r.button = static_cast<uint8_t>(kind);
        r.activation_limit = max;
        r.parent_uid = r.second_uid = -1;
        return trigger_create_from_level(&r);
    }
    // The extents are full lengths about the centre: x from -2 to 2, y from 0 to 2, z from -1 to
    // 1, which is where the one-way test finds its front face.
    static trigger_object* box(uint32_t flags) {
        level_trigger_record r{};
        r.shape = 1;
        r.position = {0, 1, 0};
        matrix_identity(&r.orientation);
        r.extents = {4, 2, 2};
        r.flags = flags;
        r.activation_limit = -1;
        r.parent_uid = r.second_uid = -1;
        return trigger_create_from_level(&r);
    }
    // An entity standing (or moving from `from`) at the position; a player's when asked.
    static game_object* walker(bool players, vector3 at = {0, 1, 0}, vector3 from = {0, 1, 0}) {
        game_object* e = obj_scene::body(OBJ_ENTITY, at, 0.5f, 0);
        if (players) e->flags |= OF_PLAYER;
        // Activation looks at the way from previous_position to the position, not at the end point
        // alone; equal points make a body that stands still.
        e->previous_position = from;
        return e;
    }
};

// Each row expects the number of the rule that refuses, or 0 when none does. Rule 4 needs an
// earlier firing and rules 12 to 14 need fields set on a finished trigger, so the next two tests
// reach them.
TEST_F(Triggers, RulesRefuseInTheirOrder) {
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t kind;
        bool players;
        bool use_key;
        bool already_tested;
        int32_t rule;
    };
    const Case cases[] = {
        {"a player walks into a player trigger", 0, TRIGGER_KIND_PLAYER, true, false, false, 0},
        {"off", TRIGGER_OFF, TRIGGER_KIND_ANY, true, false, false, 1},
        {"attached without a host", TRIGGER_ATTACHED, TRIGGER_KIND_ANY, true, false, false, 1},
        {"fired this frame", TRIGGER_FIRED, TRIGGER_KIND_ANY, true, false, false, 2},
        {"level start", TRIGGER_LEVEL_START, TRIGGER_KIND_ANY, true, false, false, 3},
        {"explosion kind", 0, TRIGGER_KIND_EXPLOSION, true, false, false, 3},
        {"a guard at a player trigger", 0, TRIGGER_KIND_PLAYER, false, false, false, 5},
        {"a player at a non-player trigger", 0, TRIGGER_KIND_NON_PLAYER, true, false, false, 6},
        {"a guard at a combat-only trigger", TRIGGER_COMBAT_ONLY, TRIGGER_KIND_NON_PLAYER, false, false, false, 6},
        {"a walker at a vehicle trigger", 0, TRIGGER_KIND_VEHICLE, true, false, false, 7},
        {"an unlisted object", 0, TRIGGER_KIND_LISTED, true, false, false, 8},
        {"a player without the use key", TRIGGER_USE, TRIGGER_KIND_PLAYER, true, false, false, 9},
        {"a player with the use key", TRIGGER_USE, TRIGGER_KIND_PLAYER, true, true, false, 0},
        {"a guard at a use trigger", TRIGGER_USE, TRIGGER_KIND_ANY, false, false, false, 0},
        {"a player walking into a shot trigger", TRIGGER_SHOT, TRIGGER_KIND_PLAYER, true, false, false, 10},
        {"a player's hit-scan shot", TRIGGER_SHOT, TRIGGER_KIND_PLAYER, true, false, true, 0},
        {"a walker at an in-vehicle trigger", TRIGGER_VEHICLE, TRIGGER_KIND_ANY, true, false, false, 11},
    };
    for (const Case& c : cases) {
        trigger_object* t = sphere(c.flags, c.kind);
        ASSERT_NE(t, nullptr) << c.name;
        game_object* a = walker(c.players);
        // Asking does not fire the trigger: the next test gets 0 several times without
        // trigger_process_all between, while a firing would set the frame flag and bring 2.
        EXPECT_EQ(trigger_refusing_rule(t, a, c.use_key, c.already_tested), c.rule) << c.name;
        obj_destroy(a);
        obj_destroy(&t->head);
    }
}

// One trigger and one guard serve throughout; each condition is set, tried and cleared before the
// next, since a lower-numbered rule left failing would answer first.
TEST_F(Triggers, RequiredClutterTeamsAndKeyItems) {
    trigger_object* t = sphere(0, TRIGGER_KIND_ANY);
    game_object* a = walker(false);
    game_object* clutter = obj_scene::body(OBJ_CLUTTER, {3, 1, 0}, 0.5f, 0);
    t->required_clutter = clutter->handle;
    EXPECT_EQ(trigger_refusing_rule(t, a, false, false), 0);
    obj_destroy(clutter);
    EXPECT_EQ(trigger_refusing_rule(t, a, false, false), 12);
    t->required_clutter = -1;

    // In a match, a team of 1 takes team 1 only; -1 takes every team.
    Multiplayer_active = 1;
    t->team = 1;
    a->team = 0;
    EXPECT_EQ(trigger_refusing_rule(t, a, false, false), 13);
    a->team = 1;
    EXPECT_EQ(trigger_refusing_rule(t, a, false, false), 0);
    t->team = -1;
    a->team = 0;
    EXPECT_EQ(trigger_refusing_rule(t, a, false, false), 0);
    Multiplayer_active = 0;

    // A key item stops a player's entity without it (a non-player passes).
    t->key_item = 3;
    EXPECT_EQ(trigger_refusing_rule(t, a, false, false), 0);
    game_object* p = walker(true);
    EXPECT_EQ(trigger_refusing_rule(t, p, false, false), 14);
}

// A frame here is the span between two trigger_process_all calls, which clear the fired flag.
// Three offers at the start give two firings, so activation_count is 2: a refused offer is not
// counted.
TEST_F(Triggers, FiringLimitsResetDelayAndTheFrameFlag) {
    // Two offers in one frame: only the first fires.
    trigger_object* t = sphere(0, TRIGGER_KIND_ANY);
    game_object* a = walker(false);
    EXPECT_TRUE(trigger_try_activate(t, a, false, false));
    EXPECT_FALSE(trigger_try_activate(t, a, false, false));
    trigger_process_all();
    EXPECT_TRUE(trigger_try_activate(t, a, false, false));
    EXPECT_EQ(t->activation_count, 2);

    // A reset delay re-arms the trigger only after it has run out.
    t->reset_delay_ms = 1000;
    trigger_process_all();
    EXPECT_TRUE(trigger_try_activate(t, a, false, false));
    // Without this pass the fired flag would refuse first, with 2 instead of 4. The delay runs
    // from the firing just before, not from the line that set reset_delay_ms.
    trigger_process_all();
    EXPECT_EQ(trigger_refusing_rule(t, a, false, false), 4);
    timestamp_advance_clocks(1001, 1001);
    EXPECT_EQ(trigger_refusing_rule(t, a, false, false), 0);

    // Maximum 1 deletes the trigger; a level-start trigger with maximum 1 stays.
    trigger_object* once = sphere(0, TRIGGER_KIND_ANY, 1);
    EXPECT_TRUE(trigger_try_activate(once, a, false, false));
    // The limit only marks the object as deleted, so its fields can still be read here.
    EXPECT_TRUE(once->head.flags & OF_DELETED);
    trigger_object* start = sphere(TRIGGER_LEVEL_START, TRIGGER_KIND_ANY, 1);
    trigger_fire_all_at_start();
    EXPECT_EQ(start->activation_count, 1);
    EXPECT_FALSE(start->head.flags & OF_DELETED);
    EXPECT_FALSE(trigger_try_activate(start, a, false, false));
}

TEST_F(Triggers, ShapesOneWayFacesAndTheInsideDelay) {
    // A standing player inside a use-key sphere fires it only with the use key.
    trigger_object* use = sphere(TRIGGER_USE);
    game_object* p = walker(true);
    EXPECT_FALSE(trigger_try_all(p, false));
    EXPECT_TRUE(trigger_try_all(p, true));
    obj_destroy(&use->head);

    // A walker outside both shapes is not inside; one passing through the box is.
    trigger_object* b = box(0);
    EXPECT_FALSE(trigger_try_activate(b, walker(true, {5, 1, 0}, {5, 1, 0}), false, false));
    // Both ends lie outside the box, at z = -3 and z = 3, while it spans -1 to 1; a test of the
    // end point alone would miss this crossing.
    EXPECT_TRUE(trigger_try_activate(b, walker(true, {0, 1, 3}, {0, 1, -3}), false, false));
    obj_destroy(&b->head);

    // One way: crossing the front face (z = +1) along +z fires, the other way never.
    trigger_object* gate = box(TRIGGER_ONE_WAY);
    // walker takes the present position first and the earlier one second, so this body goes from z
    // = 2 to 0.5, inwards, and the next from 0.5 to 2, out through z = 1.
    EXPECT_FALSE(trigger_try_activate(gate, walker(true, {0, 1, 0.5f}, {0, 1, 2}), false, false));
    EXPECT_TRUE(trigger_try_activate(gate, walker(true, {0, 1, 2}, {0, 1, 0.5f}), false, false));
    obj_destroy(&gate->head);

    // An inside delay of 2 s needs the activator offered all along; leaving resets the wait.
    trigger_object* wait = sphere(0);
    // In seconds, unlike reset_delay_ms.
    wait->inside_delay = 2.0f;
    game_object* inside = walker(true);
    game_object* outside = walker(true, {9, 1, 0}, {9, 1, 0});
    EXPECT_FALSE(trigger_try_activate(wait, inside, false, false));
    timestamp_advance_clocks(1500, 1500);
    EXPECT_FALSE(trigger_try_activate(wait, outside, false, false));  // left: the wait starts again
    EXPECT_FALSE(trigger_try_activate(wait, inside, false, false));
    timestamp_advance_clocks(1500, 1500);
    // The wait belongs to the trigger: a failed offer by another body at 1500 ms cleared it, and
    // the offer after that began it anew. At 3000 ms only 1500 have passed, short of 2000; at 3600
    // ms it is 2100 and the trigger fires.
    EXPECT_FALSE(trigger_try_activate(wait, inside, false, false));
    timestamp_advance_clocks(600, 600);
    EXPECT_TRUE(trigger_try_activate(wait, inside, false, false));
    EXPECT_EQ(wait->activation_count, 1);
}

TEST_F(Triggers, ExplosionsSettingsAndHosts) {
    // An explosion-kind trigger fires once for a blast inside it and turns itself off.
    trigger_object* blast = sphere(0, TRIGGER_KIND_EXPLOSION);
    const vector3 far = {10, 1, 0}, near = {1, 1, 0};
    EXPECT_FALSE(trigger_notify_explosion(&far));
    EXPECT_TRUE(trigger_notify_explosion(&near));
    EXPECT_TRUE(blast->flags & TRIGGER_OFF);
    EXPECT_FALSE(trigger_notify_explosion(&near));
    EXPECT_EQ(blast->activation_count, 1);

    // Difficulty and language bits.
    struct Case {
        uint32_t flags;
        int32_t difficulty, language;
        bool exists;
    };
    const Case cases[] = {
        {0x1000 | 0x4000 | 0x70000, 1, LANG_ENGLISH, false},
        {0x1000 | 0x4000 | 0x70000, 2, LANG_ENGLISH, true},
        {0x7000 | TRIGGER_GERMAN, 0, LANG_GERMAN, true},
        {0x7000 | TRIGGER_FRENCH, 0, LANG_GERMAN, false},
        {0x7000 | TRIGGER_ENGLISH, 0, LANG_ENGLISH, true},
    };
    // Both settings are global and outlive the fixture; the loop uses EXPECT, which does not
    // return on failure, so the restoring calls after it are reached.
    const int32_t difficulty = gameplay_get_difficulty();
    const int32_t language = lang_current();
    for (const Case& c : cases) {
        gameplay_set_difficulty(c.difficulty);
        lang_set(c.language);
        EXPECT_EQ(trigger_exists_for_settings(c.flags), c.exists) << std::hex << c.flags << " " << c.difficulty;
    }
    gameplay_set_difficulty(difficulty);
    lang_set(language);

    // A trigger attached to a host entity follows the host's hidden state every step.
    trigger_object* held = sphere(TRIGGER_ATTACHED, TRIGGER_KIND_ANY);
    game_object* host = walker(false, {4, 1, 0}, {4, 1, 0});
    held->head.host = host->handle;
    // Switched off first, so the flag can only be clear afterwards if the pass followed the
    // visible host. For the same reason trigger_disable on an attached trigger lasts only until
    // the next pass.
    trigger_disable(held);
    trigger_process_all();
    EXPECT_FALSE(held->flags & TRIGGER_OFF);
    obj_hide(host);
    trigger_process_all();
    EXPECT_TRUE(held->flags & TRIGGER_OFF);
}

TEST_F(Triggers, FiringSendsEventsAndEnablesTriggers) {
    const vector3 at = {0, 0, 0};
    event_base* e = event_create(&at, EVENT_DELAY);
    trigger_object* other = sphere(TRIGGER_OFF, TRIGGER_KIND_ANY);
    trigger_object* t = sphere(0, TRIGGER_KIND_ANY);
    // The target of a link is read according to its kind: an event id for EVENT_LINK_EVENT, an
    // object handle for EVENT_LINK_OBJECT. The signalled event records the trigger as source and
    // the body as activator; a linked trigger is switched on.
    t->links[t->link_count++] = {e->id, EVENT_LINK_EVENT};
    t->links[t->link_count++] = {other->head.handle, EVENT_LINK_OBJECT};
    game_object* a = walker(false);
    EXPECT_TRUE(trigger_fire(t, a->handle));
    EXPECT_EQ(e->activations, 1);
    EXPECT_EQ(e->source, t->head.handle);
    EXPECT_EQ(e->activator, a->handle);
    EXPECT_FALSE(other->flags & TRIGGER_OFF);
    EXPECT_EQ(trigger_find_by_uid(-1), nullptr);
    EXPECT_EQ(trigger_from_handle(a->handle), nullptr);
    EXPECT_EQ(trigger_from_handle(t->head.handle), t);
}

}  // namespace
