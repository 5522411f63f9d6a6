// zq2 with match bots, from outside: a persona table that breaks its limit stops the program
// with the parser's report; a deathmatch started from the start-up script brings its bots in,
// the player's view across the arena shows them in their red and blue uniforms, and a lone bot
// finds and kills the idle player, as the message log tells in its persona name; a
// capture-the-flag match with five bots plays on for a minute without a fatal stop.
#include "level_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tools/kit/bot_persona_writer.h"

namespace {


using e2e::picture;

constexpr int MATCH_MS = 90000;

// The kit's uniforms: a deep red or blue, apart from the arena's greys and the orange, green
// and purple of its powerups. The HUD's top rows and its bottom icons (a blue orb, a red grenade)
// are left out.
int uniform_pixels(const picture& p)
{
    return p.count(0, p.height / 8, p.width, p.height / 2, [](int r, int g, int b) {
        return (r > 90 && 3 * g < r && 3 * b < r) || (b > 90 && 2 * r < b && 3 * g < 2 * b);
    });
}

// The most uniform the player sees while turning round on the spot, a step at a time.
int most_uniform_seen(const char* label, int bots, picture* best)
{
    e2e::level_in_window m(label, "multilevel demo_mp,dm,1," + std::to_string(bots) + "\r\n");
    picture shown;
    m.open_match(&shown);
    // Past the match's blue loading picture: the arena's grey walls, floor and ceiling fill most
    // of the window.
    const auto arena = [](const picture& p) {
        return p.count(0, 0, p.width, p.height, [](int r, int g, int b) {
                   return r > 40 && std::abs(r - g) < 16 && std::abs(g - b) < 16;
               }) * 2 > p.width * p.height;
    };
    EXPECT_TRUE(m.window.wait_for(arena, MATCH_MS, &shown)) << m.game.err();
    m.window.wait_until_still(e2e::LEVEL_SETTLE_MS, &shown);
    int most = arena(shown) ? uniform_pixels(shown) : 0;
    *best = shown;
    for (int step = 0; step < 16; ++step) {
        m.window.pointer_by(60, 0);
        m.window.wait_until_still(2000, &shown);
        // Only views of the arena count: a busy machine can still be showing the blue loading picture.
        if (!arena(shown)) continue;
        if (const int n = uniform_pixels(shown); n > most) {
            most = n;
            *best = shown;
        }
    }
    best->save_ppm(m.folder.root / "most_uniform.ppm");
    m.close();
    return most;
}


// The kill must come within two minutes of the match clock, which the log stamps on each line; a
// busy machine runs the game slower than the wall clock, so the wait itself is longer. One bot:
// with five they fight each other and the idle player may wait minutes for one to turn on him.
constexpr float KILL_GAME_SECONDS = 120.0f;
constexpr int KILL_WAIT_MS = e2e::SLOW_STATE_MS;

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

TEST(BotMatch, TwentyNineGunsInAPersonaStopTheStart)
{
    e2e::edited_demo demo("bot29guns");
    kit_bot_persona p;
    p.name = "Overloaded";
    p.guns = std::vector<std::string>(29, "mp");
    const std::string table = kit_bot_personas_table_text({p});
    demo.set("tables/bot_personas.tbl", table);
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.wait(e2e::GAME_STATE_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 1) << game.err();
    // The header, eleven keys and the list's opening come before the first gun.
    const int line = 1 + 11 + 1 + 29;
    EXPECT_NE(game.err().find("Parsing file \"bot_personas.tbl\", at line #" + std::to_string(line) +
                              "\nExpected at most 28 \"+gun:\" lines but found this text:\n\n[+gun:"),
              std::string::npos)
        << game.err();
}

TEST(BotMatch, FiveBotsStandInTheArenaInTheirUniforms)
{
    picture alone, with_bots;
    // The arena's red barrels by the flag bases show a few dozen such pixels of their own.
    const int none = most_uniform_seen("botsnone", 0, &alone);
    EXPECT_LT(none, 150) << "the arena alone shows no uniform";
    const int five = most_uniform_seen("botsfive", 5, &with_bots);
    EXPECT_GT(five, none + 300) << "bots in view as the player turns";
}

TEST(BotMatch, ABotKillsTheIdlePlayerAndTheLogNamesIt)
{
    const std::vector<std::string> names = persona_names();
    ASSERT_FALSE(names.empty()) << "the demo's bot_personas.tbl names no persona";
    e2e::level_in_window m("botkill", "message_log\r\nmultilevel demo_mp,dm,1,1\r\n");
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

TEST(BotMatch, ACaptureTheFlagMatchWithFiveBotsRunsAMinute)
{
    e2e::edited_demo demo("botsctf");
    demo.set("gamestart.txt", "multilevel demo_mp,ctf,1,5\r\n");
    ASSERT_TRUE(demo.build()) << e2e::read_file(demo.folder.root / "kit.log");
    e2e::game_run game = demo.run();
    ASSERT_TRUE(game.started());
    // Still running a minute on: no fatal stop while the bots came in on both teams.
    EXPECT_FALSE(e2e::wait_until([&] { return !game.running(); }, 60000)) << game.err();
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(e2e::GAME_STATE_MS)) << game.err();
    EXPECT_EQ(game.exit_code(), 0) << game.err();
    EXPECT_EQ(game.err().find("runtime error"), std::string::npos) << game.err();
    EXPECT_EQ(game.err().find("AddressSanitizer"), std::string::npos) << game.err();
}
