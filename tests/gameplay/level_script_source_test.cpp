// The level compiler's trigger, event and marker statements as the game reads them back:
// defaults, flag words, names to uids, the errors of a bad source, and `raw` records past the
// limits that the reader then refuses as the game does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/console.h"
#include "core/timer.h"
#include "gameplay/event.h"
#include "gameplay/events/logic_events.h"
#include "gameplay/game_flow_commands.h"
#include "gameplay/trigger.h"
#include "objects/mover.h"
#include "objects/object_pool.h"
#include "tests/world/level_test_support.h"
#include "tools/kit/level_compiler.h"

namespace {

const char* const ROOM = "room hall -8 0 -8 8 4 8\nstart 0 1 0\n";

// The object pool is opened before the movers, triggers and events are set up, and it is shut
// last, after objects, level and events are gone.
struct LevelScriptSource : ::testing::Test {
    void SetUp() override {
        console_set_output_hook([](const char*) {});
        timestamp_reset_clocks();
        obj_init();
        mover_init();
        trigger_init();
        event_init();
    }
    void TearDown() override {
        obj_destroy_all();
        level_unload_for_test();
        event_clear_all();
        obj_shutdown();
    }
    // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value; a
    // failed compile is reported with its text and the test goes on with whatever bytes there are.
    static std::vector<uint8_t> compile(const std::string& script) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(kit_level_compile(ROOM + script, &bytes, &error)) << error;
        return bytes;
    }
};

TEST_F(LevelScriptSource, StatementsBecomeTriggersEventsAndMarkers) {
    const std::vector<uint8_t> bytes = compile(
        "trigger t_a sphere 1 1 1 radius 2 links e_a,m_a\n"
        "trigger t_b box 0 1 0 size 4 2 1 heading 90 kind any flags use,one_way,hard max 3 reset 1.5 inside 2 "
        "team 1 key \"Medical Kit\"\n"
        "event e_a Cyclic_Timer 0 1 2 delay 0.5 limit 4 float1=2 int1=3 bool1=1 links t_b,player\n"
        "event e_b Switch 0 1 3 int1=1 int2=5 float1=2 str1=\"\" links t_a\n"
        "marker m_a 0 1 -4 heading 180\n");
    // t_b exists on hard only.
    const int32_t difficulty = gameplay_get_difficulty();
    // The reader applies the difficulty while loading, so it has to be set first; otherwise the
    // lookup of uid 6001 would find nothing.
    gameplay_set_difficulty(2);
    ASSERT_EQ(level_load_memory(bytes, "script.zql"), 0);
    gameplay_set_difficulty(difficulty);

    trigger_object* a = trigger_find_by_uid(6000);
    trigger_object* b = trigger_find_by_uid(6001);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->shape, 0);
    EXPECT_EQ(a->activation_kind, TRIGGER_KIND_PLAYER);
    EXPECT_EQ(a->max_activations, -1);
    // Trigger b, limited to hard, carries TRIGGER_HARD and 0x70000 for the languages, so the
    // 0x7000 part here holds the three difficulties.
    EXPECT_EQ(a->flags, 0x77000u);  // every difficulty and language
    ASSERT_EQ(a->link_count, 2);
    EXPECT_EQ(a->links[0].kind, EVENT_LINK_EVENT);
    EXPECT_EQ(a->links[1].kind, EVENT_LINK_EVENT);  // the marker is an event too
    EXPECT_EQ(b->shape, 1);
    EXPECT_EQ(b->activation_kind, TRIGGER_KIND_ANY);
    EXPECT_EQ(b->flags, TRIGGER_USE | TRIGGER_ONE_WAY | TRIGGER_HARD | 0x70000u);
    EXPECT_EQ(b->max_activations, 3);
    // The source gives seconds, the trigger keeps milliseconds: 1.5 becomes 1500.
    EXPECT_EQ(b->reset_delay_ms, 1500);
    EXPECT_EQ(b->inside_delay, 2.0f);
    EXPECT_EQ(b->team, 1);
    EXPECT_NEAR(b->box_size.x, 4.0f, 1e-6f);
    // Heading 90 turns forward to +x; the marker's heading of 180 below turns it to -z.
    EXPECT_NEAR(b->head.orientation.forward.x, 1.0f, 1e-5f);

    // The lookup returns the base type; the cast relies on uid 6200 being the Cyclic_Timer
    // statement, and the type check just below confirms it.
    auto* timer = static_cast<cyclic_timer_event*>(event_find_by_uid(6200));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->type, EVENT_CYCLIC_TIMER);
    EXPECT_EQ(timer->delay, 0.5f);
    EXPECT_EQ(timer->activation_limit, 4);
    // float1, int1 and bool1 arrive as interval, firing count and the unlimited switch.
    EXPECT_EQ(timer->interval, 2.0f);
    EXPECT_EQ(timer->max_firings, 3);
    EXPECT_TRUE(timer->unlimited);
    ASSERT_EQ(timer->link_count, 2);
    EXPECT_EQ(timer->links[0].kind, EVENT_LINK_OBJECT);
    // A link to a trigger ends up as an object link holding the live object's handle, not the uid
    // from the file.
    EXPECT_EQ(timer->links[0].target, b->head.handle);
    // The reserved name player becomes the fixed target -999 instead of a handle.
    EXPECT_EQ(timer->links[1].target, -999);
    auto* sw = static_cast<switch_event*>(event_find_by_uid(6201));
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->state, 1);
    EXPECT_EQ(sw->max_toggles, 5);
    // The mode is a whole number, though the source passes it through float1.
    EXPECT_EQ(sw->mode, 2);
    event_base* marker = event_find_by_uid(6800);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->type, EVENT_DROP_POINT_MARKER);
    EXPECT_NEAR(marker->orientation.forward.z, -1.0f, 1e-5f);
}

TEST_F(LevelScriptSource, BadSourcesNameTheirFault) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"trigger t sphere 0 1 0 radius 1 links nowhere\n", "line 3: \"nowhere\" names nothing placed in the level"},
        {"event e Frobnicate 0 1 0\n", "line 3: unknown event class \"Frobnicate\""},
        {"trigger t sphere 0 1 0 radius 1 flags sideways\n", "line 3: unknown trigger flag \"sideways\""},
        {"trigger t sphere 0 1 0 radius 1 kind everyone\n",
         "line 3: a trigger kind is player, any, listed, nonplayer, vehicle or explosion"},
        {"event e Delay 0 1 0 links e,e,e,e,e,e,e,e,e\n", "line 3: an event has at most 8 links"},
        {"marker m 0 1 0\nmarker m 0 1 1\n", "line 4: the name m is given twice"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_FALSE(kit_level_compile(ROOM + std::string(c.script), &bytes, &error)) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
    }
}

using LevelScriptSourceDeathTest = LevelScriptSource;

// EXPECT_DEATH runs its statement in a child process, so the fatal stop ends the child and the
// test carries on.
TEST_F(LevelScriptSourceDeathTest, RawRecordsPastTheLinkLimitsStopTheGame) {
    // Eight event links and sixteen trigger links load; one more of either is fatal.
    std::string eight = "event e Delay 0 1 0 links e,e,e,e,e,e,e,e\n";
    // The same event is linked sixteen times; repeats count as separate links.
    std::string sixteen = "trigger t sphere 0 1 0 radius 1 links e,e,e,e,e,e,e,e,e,e,e,e,e,e,e,e\n";
    EXPECT_EQ(level_load_memory(compile(eight + sixteen), "limits.zql"), 0);
    EXPECT_EQ(event_find_by_uid(6200)->link_count, 8);
    EXPECT_EQ(trigger_find_by_uid(6000)->link_count, 16);
    // Without raw, the compiler itself refuses a ninth link; raw lets the record through, so that
    // the reader's own limit is what gets tested.
    const std::vector<uint8_t> nine = compile("event e Delay 0 1 0 raw links e,e,e,e,e,e,e,e,e\n");
    EXPECT_DEATH(level_load_memory(nine, "nine.zql"), "too many links \\(max 8\\) from event uid: 6200");
    const std::vector<uint8_t> seventeen =
        compile("trigger t sphere 0 1 0 radius 1 raw links 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n");
    EXPECT_DEATH(level_load_memory(seventeen, "seventeen.zql"), "too many links \\(max 16\\) from trig uid: 6000");
}

}  // namespace
