// zq2 playing bot matches on the demo's match level from its start-up script, the local player
// standing idle: in a deathmatch one of the five bots finds and kills him, as the message log
// tells in the bot's persona name; a capture-the-flag match with five bots plays on for a
// minute without a fatal stop.
#include "level_window.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int KILL_MS = 120000;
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

}  // namespace

TEST(BotMatch, ABotKillsTheIdlePlayerAndTheLogNamesIt)
{
    const std::vector<std::string> names = persona_names();
    ASSERT_FALSE(names.empty()) << "the demo's bot_personas.tbl names no persona";
    e2e::level_in_window m("botkill", "message_log\r\nmultilevel demo_mp,dm,1,5\r\n");
    e2e::picture shown;
    ASSERT_NO_FATAL_FAILURE(m.open_match(&shown));
    std::string killer;
    const bool killed = e2e::wait_until(
        [&] {
            const std::string log = e2e::read_file(m.folder.game / "message_log.txt");
            for (const std::string& n : names)
                if (log.find(n + " killed you") != std::string::npos) killer = n;
            return !killer.empty() || !m.game.running();
        },
        KILL_MS);
    EXPECT_TRUE(killed && !killer.empty()) << e2e::read_file(m.folder.game / "message_log.txt") << m.game.err();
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
