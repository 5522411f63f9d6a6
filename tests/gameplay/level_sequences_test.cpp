// The level's sequences: message tables, ambient sounds, objectives with their lists across a
// level change, conversations on the game clock, the cut-scene tables and the level flow events.
#include <gtest/gtest.h>

#include <string>

#include "core/console.h"
#include "core/timer.h"
#include "gameplay/ambient.h"
#include "gameplay/conversation.h"
#include "gameplay/cutscene.h"
#include "gameplay/event.h"
#include "gameplay/events/level_flow_events.h"
#include "gameplay/game_flow_commands.h"
#include "gameplay/level_messages.h"
#include "gameplay/objective.h"
#include "gameplay/trigger.h"
#include "objects/object_pool.h"
#include "player_weapons/player.h"
#include "tests/audio_input/sound_test_support.h"
#include "world/level_file.h"
#include "world/level_scripting.h"

using namespace sound_test;

namespace {

// Drives the level's timed and scripted parts through the calls the game uses, then checks their
// state, notices and messages. Time moves when a test advances the clocks, after which an update
// or process call has to run for the change to show. The fixtures build on each other: the level
// flow events need a player and an objective table, so they extend the objectives fixture, and the
// conversations extend that again because their links fire events. Console text is gathered in the
// string returned here, while fatal table errors are checked in a child process.
std::string& printed() {
    static std::string p;
    return p;
}

// --- Level messages -------------------------------------------------------------------------

struct LevelMessages : SoundTest {
    void SetUp() override {
        SoundTest::SetUp();
        add_wav("a.wav", tone_wav(0.1f), 0);
        start();
        console_set_output_hook([](const char* t) { printed() += t; });
        printed().clear();
        level_init_messages();
        // A failed load keeps the old entries, so the table is emptied here to stop one test's
        // texts from showing up in the next.
        level_clear_messages();
    }
    void TearDown() override {
        console_set_output_hook(nullptr);
        // The language is global and one test switches it to German.
        lang_set(LANG_ENGLISH);
        SoundTest::TearDown();
    }
    static std::string text(int32_t i) {
        char t[LEVEL_MESSAGE_TEXT_SIZE];
        // -2 is neither a sound nor the -1 for no voice, so an unwritten result cannot pass for a
        // real one.
        int32_t sound = -2;
        level_get_message(i, t, sizeof t, &sound);
        return t;
    }
    // Asks for the sound alone by passing no text buffer and a size of zero; -2 comes back if
    // nothing was written.
    static int32_t voice(int32_t i) {
        int32_t sound = -2;
        level_get_message(i, nullptr, 0, &sound);
        return sound;
    }
};

// Follows one table through a language switch, a replacement and a failed load, then asks for an
// index past the end.
TEST_F(LevelMessages, VoicesLanguagesAndAMissingTable) {
    ASSERT_TRUE(level_load_messages("demo_text.tbl",
                                    "0 \"none\" \"Hold the door\"\r\n"
                                    "5 \"a.wav\" En: \"Go\" Gr: \"Los\" Fr: \"Allez\"\r\n"));
    EXPECT_EQ(voice(0), -1) << "a name under five characters is no voice";
    // "a.wav" has exactly five characters, the shortest name that counts as a voice; "none" has
    // four.
    EXPECT_GE(voice(5), 0);
    EXPECT_EQ(text(0), "Hold the door");
    EXPECT_EQ(text(5), "Go");
    // The language is set before the table is read again, and entry 5 then holds the German text.
    lang_set(LANG_GERMAN);
    ASSERT_TRUE(level_load_messages("demo_text.tbl", "5 \"none\" En: \"Go\" Gr: \"Los\" Fr: \"Allez\"\r\n"));
    EXPECT_EQ(text(5), "Los");
    EXPECT_EQ(text(0), "") << "a new table empties the entries it does not set";

    // With no text given, the table is looked up by its file name, which does not exist here.
    EXPECT_FALSE(level_load_messages("nothing_text.tbl", nullptr));
    EXPECT_NE(printed().find("No nothing_text.tbl found."), std::string::npos);
    EXPECT_EQ(text(5), "Los") << "the previous level's entries stay";

    // Text and sound start with values that must be overwritten: entry 64 is one past the last,
    // and the call fails but still clears both results.
    char t[8] = "x";
    int32_t sound = 7;
    EXPECT_FALSE(level_get_message(64, t, sizeof t, &sound));
    EXPECT_EQ(t[0], '\0');
    EXPECT_EQ(sound, -1);
}

// The size limit applies to the text of the current language: a German text of 1000 characters is
// skipped over while English is selected.
TEST_F(LevelMessages, LongTextsOfOtherLanguagesAreReadAndABadIndexStops) {
    const std::string german(1000, 'g');
    EXPECT_TRUE(level_load_messages("t.tbl", ("1 \"none\" En: \"e\" Gr: \"" + german + "\" Fr: \"f\"\r\n").c_str()));
    EXPECT_EQ(text(1), "e");
    // 256 characters need 257 bytes with the terminator, one more than the storage has.
    const std::string english(256, 'e');
    const std::string too_long = "1 \"none\" En: \"" + english + "\" Gr: \"g\" Fr: \"f\"\r\n";
    EXPECT_EXIT(level_load_messages("t.tbl", too_long.c_str()), testing::ExitedWithCode(1),
                "Not enough storage provided \\(256\\)");
    // An index of 64 in a table ends the program, whereas asking for message 64 merely returns
    // false.
    EXPECT_EXIT(level_load_messages("t.tbl", "64 \"none\" \"x\"\r\n"), testing::ExitedWithCode(1), "outside 0..63");
}

// --- Ambient sounds -------------------------------------------------------------------------

struct Ambient : SoundTest {
    void SetUp() override {
        SoundTest::SetUp();
        start();
        ambient_init();
    }
    void TearDown() override {
        // The ambient sounds are reset while the sound fixture they play through is still up.
        ambient_level_reset();
        SoundTest::TearDown();
    }
    // Returns the uid on success and -1 when the table is full. The delay is in milliseconds and
    // 0.8 is the volume that a restart restores.
    static int32_t make(int32_t uid, int32_t delay) {
        const vector3 at = {0, 0, 0};
        return ambient_create(uid, "hum.wav", &at, 4.0f, 0.8f, 1.0f, delay);
    }
};

// An emitter of -1 means the sound has not started. Sound 1 starts at once, sound 2 after its
// delay, and sound 3 is stopped while still waiting.
TEST_F(Ambient, DelaysStopsAndTheThirtyThirdSound) {
    ASSERT_EQ(make(1, 0), 1);
    ASSERT_EQ(make(2, 2000), 2);
    ASSERT_EQ(make(3, 2000), 3);
    ambient_update();
    EXPECT_NE(ambient_find(1)->emitter, -1) << "no delay: started on the first frame";
    EXPECT_EQ(ambient_find(2)->emitter, -1);
    ambient_stop(3);
    // 1900 ms is short of the 2000 ms delay; the 200 ms that follow bring the total to 2100 and
    // pass it.
    advance(1900);
    ambient_update();
    EXPECT_EQ(ambient_find(2)->emitter, -1);
    advance(200);
    ambient_update();
    EXPECT_NE(ambient_find(2)->emitter, -1) << "about two seconds after the first frame";
    EXPECT_EQ(ambient_find(3)->emitter, -1) << "stopped before its delay: never starts";
    advance(5000);
    ambient_update();
    EXPECT_EQ(ambient_find(3)->emitter, -1);
    // An explicit start brings back a sound that was stopped while waiting, and does so without a
    // further update.
    ASSERT_TRUE(ambient_start(3));
    EXPECT_NE(ambient_find(3)->emitter, -1);

    // Stopping mutes the emitter but keeps it, so the index stays useful for reading the volume
    // after the stop.
    const int32_t emitter = ambient_find(1)->emitter;
    ambient_stop(1);
    EXPECT_EQ(Snd_emitters[emitter].volume, 0.0f);
    ambient_start(1);
    EXPECT_EQ(ambient_find(1)->emitter, emitter) << "a stopped sound with an emitter only gets its volume back";
    EXPECT_FLOAT_EQ(Snd_emitters[emitter].volume, 0.8f);
    EXPECT_FALSE(ambient_start(99));

    // Uids 1 to 3 are taken already, so this loop fills the table to its limit and the next create
    // has no room.
    for (int32_t uid = 4; uid <= AMBIENT_MAX; ++uid) ASSERT_EQ(make(uid, 0), uid);
    EXPECT_EQ(make(33, 0), -1);
    ambient_stop_all();
    // Stopping everything also empties the table, so the mute is checked through the emitter index
    // saved earlier.
    EXPECT_EQ(ambient_find(1), nullptr);
    EXPECT_EQ(Snd_emitters[emitter].volume, 0.0f);
}

// A cut-scene's song whose stream never starts holds the game about two seconds at most, and
// with the sound off not at all.
TEST_F(Ambient, ACutSceneSongThatNeverStartsIsWaitedForBoundedly) {
    // Static because the clock is a plain function pointer, and a lambda that captures cannot be
    // converted to one.
    static int32_t now, reads;
    now = 0;
    reads = 0;
    int32_t (*const saved)() = Cutscene_sound_steps_clock;
    Cutscene_sound_steps_clock = [] {
        ++reads;
        // Each reading moves the clock on by 250 ms, so two seconds take eight readings; the limit
        // of 10 leaves room for the first and last. No real time passes.
        return now += 250;
    };
    cutscene_play_music("no_such_song");
    // At least two readings show that the wait did look at the clock.
    EXPECT_GE(reads, 2);
    EXPECT_LE(reads, 10) << "about 2 s of sound steps";
    reads = 0;
    Snd_sound_off = true;
    cutscene_play_music("no_such_song");
    EXPECT_EQ(reads, 0) << "nothing to wait for with the sound off";
    Snd_sound_off = false;
    // The clock hook is global and must not keep pointing at this test's counter.
    Cutscene_sound_steps_clock = saved;
}

// --- Objectives -----------------------------------------------------------------------------

struct Objectives : ::testing::Test {
    player main{};
    void SetUp() override {
        console_set_output_hook([](const char*) {});
        timestamp_reset_clocks();
        Main_player = &main;
        // Run before and after each test, so that no objectives or lists carry over.
        objective_init();
    }
    void TearDown() override {
        Main_player = nullptr;
        objective_init();
        console_set_output_hook(nullptr);
    }
    static level_objective* find(const char* name) { return objective_find(name); }
    // The notice is a flag on the player, so a test can clear it by resetting main.flags.
    bool notice() const { return (main.flags & PF_PLAYER_OBJECTIVE_NOTICE) != 0; }
};

// Plays a change of level: two objectives are listed in the first level, the second level's table
// names one of them again, and the fix-up at the level start decides which stay.
TEST_F(Objectives, ALevelChangeKeepsWhatTheNewLevelNamesAndAddsAgain) {
    objective_load_table(nullptr, "$Objectives:\r\n+Obj: \"reach\" \"Reach the store\"\r\n+Obj: \"door\" \"Open it\"\r\n");
    objective_level_start_fixup();
    // The lookup ignores case: "REACH" finds "reach".
    objective_add(find("REACH"), 0);
    objective_add(find("door"), 0);
    ASSERT_EQ(Objective_lists[0].count, 2);

    // The reset does not free the old objectives; it leaves them to be matched by name against the
    // next table, which marks them redefined or left over.
    objective_level_reset();
    objective_load_table(nullptr, "$Objectives:\r\n+Obj: \"door\" \"Open the far door\"\r\n+Obj: \"new\" \"New\"\r\n"
                                  "+Obj: \"bonus\" \"Find it\"\r\n");
    EXPECT_EQ(find("door")->state, OBJECTIVE_REDEFINED);
    EXPECT_STREQ(find("door")->text, "Open the far door");
    EXPECT_EQ(find("reach")->state, OBJECTIVE_LEFT_OVER);
    // Adding before the fix-up is what keeps an objective listed; door is not added again and
    // therefore loses its place.
    objective_add(find("new"), 0);     // the level-start triggers
    objective_add(find("bonus"), 2);
    objective_level_start_fixup();
    EXPECT_EQ(find("reach"), nullptr) << "left over from the last level: freed";
    ASSERT_NE(find("door"), nullptr);
    EXPECT_FALSE(objective_is_listed(find("door"))) << "named again but not added at the start: off the lists";
    // new is the single entry left here, since reach was freed, door was taken off and bonus went
    // to its own list.
    EXPECT_EQ(Objective_lists[0].count, 1);
    EXPECT_TRUE(objective_is_listed(find("new")));
    EXPECT_TRUE(objective_is_listed(find("bonus"))) << "a bonus added at the level start is listed, its kind kept";
    EXPECT_EQ(Objective_lists[OBJECTIVE_BONUS].count, 1);
    // The three are door, new and bonus: door is off the lists but still defined.
    EXPECT_EQ(objective_defined_count(), 3);
    for (int8_t b : Level_objective_record) ASSERT_EQ(b, -1);
}

// Ten objectives are defined and nine added, one more than a list holds, so o8 finds no room and
// o9 is left out on purpose.
TEST_F(Objectives, NoticesFollowTheListsAndTheOpenScreen) {
    std::string table = "$Objectives:\r\n";
    for (int i = 0; i < 10; ++i) table += "+Obj: \"o" + std::to_string(i) + "\" \"Text\"\r\n";
    objective_load_table(nullptr, table.c_str());
    objective_level_start_fixup();
    for (int i = 0; i < 9; ++i) objective_add(find(("o" + std::to_string(i)).c_str()), 0);
    EXPECT_EQ(Objective_lists[0].count, OBJECTIVE_LIST_MAX);
    EXPECT_FALSE(objective_is_listed(find("o8")));
    EXPECT_EQ(find("o8")->state, OBJECTIVE_ACTIVE) << "a ninth is not listed but becomes active";
    EXPECT_STREQ(objective_notice_text(), "Objectives Updated");

    // Adding the objectives may have raised the notice, so the flags are cleared to see what the
    // next call does.
    main.flags = 0;
    objective_succeed(find("o9"));
    EXPECT_EQ(find("o9")->state, OBJECTIVE_SUCCEEDED);
    EXPECT_FALSE(notice()) << "an unlisted objective succeeds without a notice";
    objective_fail(find("o1"));
    EXPECT_TRUE(notice());
    EXPECT_STREQ(objective_notice_text(), "Objective Failed");

    // The assignment replaces the flags as a whole, so the notice from the failure is gone and the
    // open screen is the one flag set.
    main.flags = PF_PLAYER_OBJECTIVES_OPEN;
    objective_succeed(find("o2"));
    objective_add(find("o9"), 1);
    EXPECT_FALSE(notice()) << "no notice while the screen is open";
    EXPECT_TRUE(objective_has_succeeded(find("o2")));
    EXPECT_TRUE(objective_has_failed(find("o1")));
}

TEST_F(Objectives, TheNoticeFadesInHoldsAndFadesOut) {
    objective_load_table(nullptr, "$Objectives:\r\n+Obj: \"a\" \"A\"\r\n");
    objective_level_start_fixup();
    objective_add(find("a"), 0);
    EXPECT_NEAR(objective_notice_factor(&main), 0.0f, 0.01f);
    timestamp_advance_clocks(100, 100);
    EXPECT_NEAR(objective_notice_factor(&main), 0.5f, 0.01f);
    timestamp_advance_clocks(150, 150);
    EXPECT_EQ(objective_notice_factor(&main), 1.0f);
    timestamp_advance_clocks(5000, 5000);
    EXPECT_EQ(objective_notice_factor(&main), 1.0f);
    timestamp_advance_clocks(100, 100);
    EXPECT_NEAR(objective_notice_factor(&main), 0.5f, 0.01f);
    timestamp_advance_clocks(150, 150);
    // The last step may overshoot the end of the fade, so a value below zero is accepted; callers
    // have to treat it as invisible.
    EXPECT_LE(objective_notice_factor(&main), 0.0f);
    // The flag is dropped once the fade has run out, without a separate call to clear it.
    EXPECT_FALSE(notice());
}

TEST(ObjectivesDeathTest, ATwentyFourCharacterNameStops) {
    // The letters a to x are 24 characters, which leaves no room for the terminator in storage of
    // 24.
    EXPECT_EXIT(objective_load_table(nullptr, "$Objectives:\r\n+Obj: \"abcdefghijklmnopqrstuvwx\" \"T\"\r\n"),
                testing::ExitedWithCode(1), "Not enough storage provided \\(24\\)");
}

// --- Level flow events ----------------------------------------------------------------------

struct LevelFlowEvents : Objectives {
    // The base fixture comes first because it resets the objectives, which would otherwise wipe
    // the table loaded here.
    void SetUp() override {
        Objectives::SetUp();
        obj_init();
        trigger_init();
        event_init();
        objective_load_table(nullptr, "$Objectives:\r\n+Obj: \"goal\" \"Reach it\"\r\n");
        objective_level_start_fixup();
    }
    void TearDown() override {
        event_clear_all();
        obj_shutdown();
        // The difficulty is global, and the objective test below leaves it at 2.
        gameplay_set_difficulty(1);
        Objectives::TearDown();
    }
    // An event made as the level reader makes it, from its type's arguments.
    static event_base* make(int32_t type, std::initializer_list<level_event_arg> args, int32_t uid = 0) {
        level_event_record r{};
        r.type = type;
        r.uid = uid;
        // Arguments keep the order in which they are listed, which is how an event type tells them
        // apart.
        for (const level_event_arg& a : args) r.args[r.arg_count++] = a;
        r.second_value = 0xFFFFFFFFu;
        // Goes through the reader's own entry point, so the type's argument handling runs as it
        // would for a level file.
        return Level_scripting_calls.event_create(&r);
    }
    // The record holds the caller's pointer, so the text has to live until the event is created.
    static level_event_arg s(const char* t) { return {'S', 0, 0.0f, t}; }
    static level_event_arg i(int32_t v) { return {'I', v, 0.0f, nullptr}; }
};

// The extension is added when the name lacks one and is recognised in either case, so "demo2.ZQL"
// stays as written.
TEST_F(LevelFlowEvents, LoadLevelNamesItsLevelAndMarker) {
    struct name_case {
        const char* str1;
        const char* level;
    };
    const name_case cases[] = {{"l03s2", "l03s2.zql"}, {"l03s2.zql", "l03s2.zql"}, {"demo2.ZQL", "demo2.ZQL"}};
    for (const name_case& c : cases) {
        auto* e = static_cast<load_level_event*>(make(EVENT_LOAD_LEVEL, {s(c.str1), s("intro"), i(1), s("arrive")}));
        EXPECT_STREQ(e->level, c.level) << c.str1;
        EXPECT_STREQ(e->movie, "intro");
        EXPECT_TRUE(e->keep_position);
    }
    // Three events now carry the name arrive; the lookup ignores case and returns the first of
    // them.
    EXPECT_EQ(event_find_by_name("ARRIVE"), event_from_index(0)) << "the arrival marker is found by its name";
    // 61 characters and the four of ".zql" make 65, before the terminator. The event is still
    // created but marked unusable.
    const std::string long_name(61, 'x');
    auto* e = static_cast<load_level_event*>(make(EVENT_LOAD_LEVEL, {s(long_name.c_str()), s(""), i(0), s("m")}));
    EXPECT_FALSE(e->usable) << "a name that does not fit with \".zql\" is refused";
}

// The last three arguments enable the event for difficulties 0, 1 and 2. With 1, 0, 1 the
// objective is added on 0 and 2 and left out on 1.
TEST_F(LevelFlowEvents, ObjectiveCreateFollowsTheDifficultyEnables) {
    Level_state.version = 295;
    event_base* create = make(EVENT_OBJECTIVE_CREATE, {s("goal"), i(0), i(1), i(0), i(1)}, 7001);
    for (int32_t d : {0, 1, 2}) {
        // Takes the objective off the lists, so that each round shows the effect of its own
        // activation.
        objective_clear_all();
        gameplay_set_difficulty(d);
        event_activate(create, -1, -1, -1, 1);
        EXPECT_EQ(objective_is_listed(find("goal")), d != 1) << "difficulty " << d;
    }
    // An older version makes the same event ignore its enables: all three are 0 here and the
    // objective is created nevertheless.
    Level_state.version = 280;
    event_base* old = make(EVENT_OBJECTIVE_CREATE, {s("goal"), i(0), i(0), i(0), i(0)});
    objective_clear_all();
    event_activate(old, -1, -1, -1, 1);
    EXPECT_TRUE(objective_is_listed(find("goal"))) << "files before 286 create on every difficulty";

    // A name the table lacks is tolerated by this event type, but without a uid nothing can link
    // to the event.
    event_base* unknown = make(EVENT_OBJECTIVE_CREATE, {s("nobody"), i(0), i(1), i(1), i(1)}, 7002);
    ASSERT_NE(unknown, nullptr);
    EXPECT_EQ(unknown->uid, 0) << "an unknown objective's event keeps its slot but no uid";
    EXPECT_EQ(event_find_by_uid(7002), nullptr);
}

// The two watchers differ in what drives them: one passes on a signal it receives after the
// success, the other looks at the state in each processing step and passes by itself after the
// failure.
TEST_F(LevelFlowEvents, ObjectiveWatchersPassOnlyOnceTheStateIsReached) {
    event_base* has = make(EVENT_OBJECTIVE_HAS_SUCCEEDED, {s("goal")});
    event_base* when = make(EVENT_WHEN_OBJECTIVE_FAILED, {s("goal")});
    event_base* counter = make(EVENT_DELAY, {});
    // Links are written with the event's id, because no level reader runs here to turn uids into
    // ids.
    has->links[has->link_count++] = {counter->id, EVENT_LINK_EVENT};
    when->links[when->link_count++] = {counter->id, EVENT_LINK_EVENT};
    event_activate(has, -1, -1, -1, 1);
    EXPECT_EQ(counter->activations, 0) << "signalled before success: nothing passes";
    objective_succeed(find("goal"));
    event_activate(has, -1, -1, -1, 1);
    EXPECT_EQ(counter->activations, 1);
    event_process_all();
    // Processing alone adds nothing: the first watcher waits for a signal and the objective has
    // not failed yet.
    EXPECT_EQ(counter->activations, 1);
    objective_fail(find("goal"));
    // Three steps add three activations to the one from before, which gives 4.
    for (int k = 0; k < 3; ++k) event_process_all();
    EXPECT_EQ(counter->activations, 4) << "every step after the failure";
}

// Unlike the create event above, this type treats an unknown objective as fatal, already while the
// event is being made.
TEST_F(LevelFlowEvents, SucceedingAnObjectiveTheTableLacksStopsTheLoad) {
    EXPECT_EXIT(make(EVENT_OBJECTIVE_SUCCEED, {s("missing"), i(0), i(1), i(1), i(1)}), testing::ExitedWithCode(1),
                "missing not in objectives .tbl file");
}

// --- Conversations --------------------------------------------------------------------------

struct Conversations : LevelFlowEvents {
    // Fills a slot of the level's conversation table directly and returns the runtime conversation
    // found under the same uid. Each line gets the same delay and the same start and end link,
    // with -1 for no link.
    conversation* make_radio(int32_t uid, int32_t lines, float delay, int32_t end_link, int32_t start_link) {
        level_conversation* c = conversation_alloc();
        c->uid = uid;
        c->line_count = lines;
        for (int32_t k = 0; k < lines; ++k) {
            level_conversation_line& l = c->lines[k];
            l = level_conversation_line{};
            l.persona = 0;  // radio lines: no world speaker to lose
            l.message = 70;
            // No voice, so the length of a line depends on its delay alone.
            l.sound = -1;
            l.value = delay;
            l.values[0] = -1;
            l.values[1] = start_link;
            l.values[2] = end_link;
        }
        return conversation_find(uid);
    }
    // Advances both clocks by the same amount and processes once; a step of 0 lets the state move
    // on without time passing.
    static void step(int ms) {
        timestamp_advance_clocks(ms, ms);
        conversation_process_all();
    }
};

// With the sound off, a line lasts its delay of 1 s plus 2 s. Starting a line and starting its
// pause take a processing step each, which is why a step of 0 comes before the timed ones.
TEST_F(Conversations, SilentLinesLastTheirDelayPlusTwoSecondsAndEndLinksFireOnce) {
    event_base* ended = make(EVENT_DELAY, {}, 7100);
    event_base* started = make(EVENT_DELAY, {}, 7101);
    conversation* c = make_radio(900, 2, 1.0f, 7100, 7101);
    Snd_sound_off = true;
    conversation_start(c);
    EXPECT_TRUE(conversation_is_running(c));
    step(0);  // line 0 starts
    EXPECT_EQ(started->activations, 1);
    step(0);  // no voice plays: its pause begins
    step(2900);
    EXPECT_EQ(c->current_line, 0);
    step(200);  // 3.1 s: delay 1 + 2 with the sound off
    EXPECT_EQ(c->current_line, 1);
    EXPECT_EQ(ended->activations, 1);
    EXPECT_EQ(started->activations, 2);
    step(0);
    step(3100);
    EXPECT_FALSE(conversation_is_running(c)) << "the last line's end link fires, then the conversation leaves";
    EXPECT_EQ(ended->activations, 2);

    conversation_start(c);
    // Six long steps are enough to run both lines again: the start links go from 2 to 4, while the
    // end links stay at 2.
    for (int k = 0; k < 6; ++k) step(3100);
    EXPECT_EQ(started->activations, 4) << "a restart fires the start links again";
    EXPECT_EQ(ended->activations, 2) << "and no end link that fired before";
    Snd_sound_off = false;
}

// A line whose speaker cannot be found ends the whole conversation at its first step, although a
// second, valid line follows.
TEST_F(Conversations, AMissingWorldSpeakerEndsItAndTheTableHoldsThirtyTwo) {
    conversation* c = make_radio(901, 2, 0.5f, -1, -1);
    c->record.lines[0].persona = -1;  // a world line whose speaker uid names nobody
    conversation_start(c);
    step(0);
    EXPECT_FALSE(conversation_is_running(c));
    conversation_start(c);
    // Stopped before a step has run; the current line goes back to -1.
    conversation_stop(c);
    EXPECT_EQ(c->current_line, -1);
    // Counting starts at 1 because conversation 901 still holds its slot after being stopped.
    for (int32_t n = 1; n < CONVERSATION_MAX; ++n) ASSERT_NE(conversation_alloc(), nullptr);
    EXPECT_EQ(conversation_alloc(), nullptr);
}

// --- Cut-scenes -----------------------------------------------------------------------------

TEST_F(LevelFlowEvents, CutsceneTablesCamerasAndAStartWithoutAPlayer) {
    cutscene_load_table_text("#Start\r\n$Movie Name: XSTR(-1, \"Intro\")\r\n$File Name: \"intro.bik\"\r\n#End\r\n");
    ASSERT_EQ(Cutscene_movie_count, 1);
    // The file name from the table gets the movie folder in front and its extension replaced.
    EXPECT_STREQ(Cutscene_movies[0].path, "data\\movies\\intro.pss");
    // The camera and cut-scene counts are set by hand, as no level is loaded, and are zeroed at
    // the end so that later tests do not see these entries.
    Level_cutscene_camera_count = 2;
    Level_cutscene_cameras[0].uid = 10;
    Level_cutscene_cameras[1].uid = 11;
    EXPECT_EQ(cutscene_find_camera_index(11), 1);
    EXPECT_EQ(cutscene_find_camera_index(12), -1);
    Level_cutscene_count = 1;
    Level_cutscenes[0] = level_cutscene{};
    Level_cutscenes[0].uid = 44;
    Level_cutscenes[0].shot_count = 1;
    // The event carries the same uid as the cut-scene, 44, so a refusal to start cannot be put
    // down to an unmatched number.
    event_base* start = make(EVENT_CUTSCENE_START, {}, 44);
    event_activate(start, -1, -1, -1, 1);
    // The fixture does set Main_player, but that player has no entity in the object pool.
    EXPECT_FALSE(cutscene_is_playing()) << "no player entity: nothing starts";
    Level_cutscene_camera_count = 0;
    Level_cutscene_count = 0;
}

}  // namespace
