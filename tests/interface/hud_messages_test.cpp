// The message queue on a fake clock, control tokens, hints and the message log file.
#include "tests/interface/hud_fixture.h"

#include <fstream>
#include <sstream>

namespace {

// Checks what a player's HUD queue holds and shows as messages are added and time passes. A test
// adds texts, moves the fake clock with run and compares the head of the queue, so results depend
// on the order of adds and on elapsed game time. The token tests build on this with a known set of
// key bindings, and the log tests read back the file written alongside the queue. Clearing the
// player's help between cases gives each case an empty queue.
struct HudMessages : hud_fixture {
    int add(const char* text, int flags = 0, int ms = 0) { return hud_add_message(text, p, flags, ms, nullptr); }
    std::string current() const
    {
        const char* t = hud_current_message_text(p);
        return t != nullptr ? t : "";
    }
    // Steps the queue through ms of game time, one update per 10 ms.
    void run(int ms)
    {
        // The clock moves before the queue is stepped, so a step sees the new time. A span that is
        // no multiple of 10 rounds up: 15 ms takes two steps.
        for (int t = 0; t < ms; t += 10) {
            advance(10);
            hud_message_step(p);
        }
    }
};

// The return value is the number of messages held after the call, so a dropped ninth still returns
// 8, while an empty text or a null player gives 0 and queues nothing.
TEST_F(HudMessages, TheQueueDropsAndCutsAsItFills)
{
    for (int i = 0; i < 8; ++i) EXPECT_EQ(add("plain"), i + 1);
    EXPECT_EQ(add("ninth"), 8) << "a ninth message is dropped";
    hud_clear_player_help(p);
    EXPECT_EQ(add(""), 0);
    EXPECT_EQ(hud_add_message("text", nullptr, 0, 0, nullptr), 0);
    EXPECT_FALSE(hud_current_message(p, nullptr));

    // Zero and negative times fall back to 4000 ms, a positive time is kept, and a sticky message
    // takes 30000 ms whatever was asked for.
    const struct {
        int ms, flags, expected;
    } durations[] = {{0, 0, 4000}, {-5, 0, 4000}, {1500, 0, 1500}, {10, HUD_MSG_STICKY, 30000}};
    for (const auto& d : durations) {
        hud_clear_player_help(p);
        add("x", d.flags, d.ms);
        EXPECT_EQ(p->hud_messages.entries[0].duration, d.expected);
    }
}

TEST_F(HudMessages, AStickyHintHoldsTheHeadAndASecondOneCutsIt)
{
    add("hint one", HUD_MSG_STICKY);
    EXPECT_EQ(add("plain"), 1) << "a plain message waits on no sticky head: dropped";
    EXPECT_EQ(add("hint two", HUD_MSG_STICKY), 2);
    run(190);
    EXPECT_EQ(current(), "hint one");
    run(20);
    EXPECT_EQ(current(), "hint two") << "the first hint was cut to 200 ms";
    // The second hint starts at about 200 ms and lasts 30000. This run ends at 30110 ms, just
    // before it expires near 30200, and the next ends at 30310, past it.
    run(29900);
    EXPECT_EQ(current(), "hint two");
    run(200);
    EXPECT_FALSE(hud_current_message(p, nullptr));
}

TEST_F(HudMessages, TwoMessagesOfOneFrameShowTheFirstBrieflyInSinglePlayerOnly)
{
    for (const bool multi : {false, true}) {
        hud_clear_player_help(p);
        Multiplayer_active = multi;
        add("first", 0, 3000);
        add("second", 0, 3000);
        // The waiting second message cuts the first to 200 ms, or to 1000 ms in multiplayer. The
        // checks fall 10 ms before and 10 ms after that cut.
        const int cut = multi ? 1000 : 200;
        run(cut - 10);
        EXPECT_EQ(current(), "first") << multi;
        run(20);
        EXPECT_EQ(current(), "second") << multi;
        run(3000 - 20);
        EXPECT_EQ(current(), "second") << "the last one keeps its full time";
    }
    Multiplayer_active = 0;
}

TEST_F(HudMessages, LongTextsAreReplaced)
{
    // 191 characters is the longest text shown unchanged; one more replaces the whole text rather
    // than cutting its end.
    const std::string exact(191, 'a');
    add(exact.c_str());
    EXPECT_EQ(current(), exact);
    hud_clear_player_help(p);
    add(std::string(192, 'b').c_str());
    EXPECT_EQ(current(), "String length exceeded!");
}

struct HudTokens : HudMessages {
    void SetUp() override
    {
        HudMessages::SetUp();
        control_config& c = p->settings.controls;
        c.controller = -1;
        // Bindings are emptied first so that only the four set below can appear in a text. Unbound
        // is -1 for a mouse button, because 0 is a real button, but 0 for a key.
        for (control_row& row : c.rows) {
            row.mouse_button = -1;
            for (int32_t& k : row.keys) k = 0;
        }
        c.rows[CONTROL_FIRE_PRIMARY].keys[0] = 0x1D;
        c.rows[CONTROL_USE].keys[0] = 0x12;
        c.rows[CONTROL_JUMP].keys[0] = 0x39;
        c.rows[CONTROL_CROUCH].keys[0] = 0x2E;
        lang_store_string("Left Ctrl", 466);
        lang_store_string("E", 456);
        lang_store_string("Space", 492);
        lang_store_string("C", 481);
    }
};

TEST_F(HudTokens, TokensBecomeTheBoundKeysInSentenceForm)
{
    // The wording depends on what stands before the token: a capital at the start of a text or
    // after a full stop, lower case in mid-sentence, and "to press" after "need". Crouch reads
    // "Press and hold", and the pad directions give a single character without "the ... key".
    const struct {
        const char* text;
        std::string expected;
    } cases[] = {
        {"$FIRE$ to shoot.", "Press the Left Ctrl key to shoot."},
        {"Then $FIRE$.", "Then press the Left Ctrl key."},
        {"Aim. $FIRE$ now. $FIRE$", "Aim. Press the Left Ctrl key now. Press the Left Ctrl key"},
        {"You need $USE-ALT$ it", "You need to press the E key it"},
        {"$CROUCH$ to hide", "Press and hold the C key to hide"},
        {"$JUMP_OR_CROUCH$", "Press the Space key or the C key"},
        {"x $DPAD_UP$ $DPAD_DOWN$ $DPAD_LEFT$ $DPAD_RIGHT$", "x press \xA9 press \xAA press \xAC press \xAB"},
    };
    for (const auto& c : cases) {
        hud_clear_player_help(p);
        add(c.text);
        EXPECT_EQ(current(), c.expected) << c.text;
    }
    // The key set in SetUp is still bound here, so this also shows that a bound mouse button is
    // named in preference to a key.
    p->settings.controls.rows[CONTROL_FIRE_PRIMARY].mouse_button = 0;
    hud_clear_player_help(p);
    add("$FIRE$");
    EXPECT_EQ(current(), std::string("Press ") + binding_mouse_button_name(0)) << "a mouse button is not wrapped";
}

TEST_F(HudTokens, ContentErrorsInTokensStopTheGame)
{
    // The upper-case token is accepted and the lower-case one named in the error, so token names
    // are case-sensitive. The exit happens in the death test's child process, leaving this queue
    // untouched.
    EXPECT_EXIT(add("$USE$ or $use$"), testing::ExitedWithCode(1), "Invalid special token! use");
    EXPECT_EXIT(add("Press $FIRE to go"), testing::ExitedWithCode(1),
                "String contains unterminated special character token: Press \\$FIRE to go");
}

TEST_F(HudTokens, ANameWithADollarIsShownNotRead)
{
    char name[] = "Bob$$";
    // The name is changed in place, hence the writable array. Left alone, its dollar signs would
    // be read as token marks when the message is added.
    hud_sanitize_name(name);
    char text[64];
    std::snprintf(text, sizeof text, "%s was killed", name);
    add(text);
    EXPECT_EQ(current(), "Bob?? was killed");
}

TEST_F(HudTokens, HintsAreNumberedInOrderAndBounded)
{
    EXPECT_EQ(hud_hint_count(), 3);
    hud_show_hint(0);
    EXPECT_EQ(current(), "Press the Left Ctrl key to shoot.");
    EXPECT_TRUE(p->hud_messages.entries[0].flags & HUD_MSG_STICKY);
    hud_clear_player_help(p);
    hud_show_hint(3);
    hud_show_hint(-1);
    EXPECT_FALSE(hud_current_message(p, nullptr)) << "a hint past the table posts nothing";
    p->settings.options[10] = 0;
    hud_show_hint(1);
    EXPECT_FALSE(hud_current_message(p, nullptr)) << "the hint option is off";

    std::vector<std::string> many(40, "h");
    add_text("hints.tbl", kit_hints_text(many));
    hud_load_hints();
    EXPECT_EQ(hud_hint_count(), HUD_MAX_HINTS) << "only the 32 slots are read";
    // Hint numbers must run on without a gap: 0 followed by 2 ends the program with an error
    // naming the file.
    add_text("hints.tbl", "0 \"a\"\n2 \"c\"\n");
    EXPECT_EXIT(hud_load_hints(), testing::ExitedWithCode(1), "hints.tbl");
    add_text("hints.tbl", "0 En: \"one\" Gr: \"eins\" Fr: \"un\"\n");
    hud_load_hints();
    EXPECT_STREQ(hud_hint_text(0), "one");
}

struct MessageLog : HudMessages {
    std::string log() const
    {
        // Binary mode keeps the carriage returns, which the expected texts spell out.
        std::ifstream in(folder + "message_log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Static, so the output hook's lambda can append to it without a capture. It outlives a test
    // and must be cleared before use.
    static inline std::string Printed;
};

TEST_F(MessageLog, LinesCarryTheLevelTimeUnderAHeaderPerLevel)
{
    std::snprintf(Level_file_name, sizeof Level_file_name, "%s", "demo.zql");
    // The existing line must survive, since logging appends to the file.
    add_text("message_log.txt", "older\r\n");
    console_set_output_hook([](const char* t) { Printed += t; });
    Printed.clear();
    console_execute("message_log");
    EXPECT_EQ(Printed, "Logging all HUD messages to message_log.txt\n");
    Level_time = 75.3f;
    add("first");
    // 1.25 lies halfway between two tenths, and the log is expected to show 1.2.
    Level_time = 1.25f;
    add("second");
    const std::string rule(56, '=');
    EXPECT_EQ(log(), "older\r\n" + rule + "\r\n========== Log started for demo.zql\r\n" + rule +
                         "\r\n[ 1m 15.3s] first\r\n[ 0m  1.2s] second\r\n");
    hud_level_reset();
    add("third");
    EXPECT_NE(log().find("second\r\n" + rule + "\r\n"), std::string::npos) << "a new header after a level start";
    Printed.clear();
    console_execute("message_log");
    EXPECT_EQ(Printed, "Logging messages disabled\n");
    const size_t size = log().size();
    add("fourth");
    EXPECT_EQ(log().size(), size) << "logging off";
    console_set_output_hook(nullptr);
}

TEST_F(MessageLog, AnUnwritableFolderWritesNothing)
{
    fs_set_program_folder("/nonexistent/zq2/");
    // The flag is set directly, so the failure to open the log is met while adding the message and
    // not in the console command.
    Hud_message_logging = true;
    EXPECT_EQ(add("lost"), 1) << "the message is still shown";
    fs_set_program_folder(folder.c_str());
}

}  // namespace
