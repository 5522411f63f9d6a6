// zq2 playing bot matches on the demo's match level from its start-up script, the local player
// standing idle: in a deathmatch one of the five bots finds and kills him, as the message log
// tells in the bot's persona name; a capture-the-flag match with five bots plays on for a
// minute without a fatal stop.
#include "level_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The kill must come within two minutes of the match clock, which the log stamps on each line; a
// busy machine runs the game slower than the wall clock, so the wait itself is longer.
constexpr float KILL_GAME_SECONDS = 120.0f;
constexpr int KILL_WAIT_MS = 300000;
constexpr int RUN_MS = 60000;

// The persona names of the demo's bot table, in its order.
std::vector<std::string> persona_names()
{
    std::vector<std::string> names;
    std::istringstream in(e2e::read_file(e2e::fs::path(ZQ2_SOURCE_DIR) / "demo/tables/bot_personas.tbl"));
    for (std::string line; std::getline(in, line);) {
        const std::string key = "$Name:";
        const size_t at = line.find(key);
        if (at == std::string::npos) continue;
        std::string name = line.substr(at + key.size());
        const size_t first = name.find_first_not_of(" \t\"");
        const size_t last = name.find_last_not_of(" \t\"\r");
        if (first != std::string::npos) names.push_back(name.substr(first, last - first + 1));
    }
    return names;
}

// The match time stamped on the first log line that ends in text ("[ 1m  4.5s] ..."), -1 when none.
float logged_seconds(const std::string& log, const std::string& text)
{
    const size_t at = log.find(text);
    if (at == std::string::npos) return -1.0f;
    const size_t line = log.rfind('[', at);
    int minutes = 0;
    float seconds = 0.0f;
    if (line == std::string::npos || std::sscanf(log.c_str() + line, "[ %dm %fs]", &minutes, &seconds) != 2) return -1.0f;
    return float(minutes) * 60.0f + seconds;
}

}  // namespace

TEST(BotMatch, ABotKillsTheIdlePlayerAndTheLogNamesIt)
{
    const std::vector<std::string> names = persona_names();
    ASSERT_FALSE(names.empty()) << "the demo's bot_personas.tbl names no persona";
    e2e::level_in_window m("botkill", "message_log\r\nmultilevel demo_mp,dm,1,5\r\n");
    e2e::picture shown;
    ASSERT_NO_FATAL_FAILURE(m.open_match(&shown));
    std::string killer;
    float when = -1.0f;
    e2e::wait_until(
        [&] {
            const std::string log = e2e::read_file(m.folder.game / "message_log.txt");
            for (const std::string& n : names)
                if (const float t = logged_seconds(log, n + " killed you"); t >= 0.0f) killer = n, when = t;
            return !killer.empty() || !m.game.running();
        },
        KILL_WAIT_MS);
    EXPECT_FALSE(killer.empty()) << e2e::read_file(m.folder.game / "message_log.txt") << m.game.err();
    EXPECT_LE(when, KILL_GAME_SECONDS) << killer << " killed the player only at " << when << " s";
    m.window.wait_until_still(e2e::LEVEL_SETTLE_MS, &shown);
    shown.save_ppm(e2e::fs::temp_directory_path() / "zq2_e2e_bot_kill.ppm");
    m.close();
}

TEST(BotMatch, ACaptureTheFlagMatchOfFiveBotsRunsAMinute)
{
    e2e::level_in_window m("botctf", "message_log\r\nmultilevel demo_mp,ctf,1,5\r\n");
    e2e::picture shown;
    ASSERT_NO_FATAL_FAILURE(m.open_match(&shown));
    // Ending early is the failure: a fatal stop or a crash ends the program before the minute.
    const bool ended = e2e::wait_until([&] { return !m.game.running(); }, RUN_MS);
    EXPECT_FALSE(ended) << "exit " << m.game.exit_code() << "\n" << m.game.err();
    if (!ended) m.close();
}
