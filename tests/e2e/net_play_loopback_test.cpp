// Two players of a network game, each in its own window joined through a seeded lossy relay to
// a `net_host` game: the fire button spawns each, the other learns of it and of the host's own
// player, and a walk on one shows at once on its own screen, in the server's corrections to it
// and in the state lists the other gets, which agree once it stops.
#include "net_relay.h"
#include "outside.h"
#include "level_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

namespace {

struct point {
    float x = 0, y = 0, z = 0;
};

float distance(const point& a, const point& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

struct correction {
    unsigned stamp = 0;
    point at;
};

std::vector<correction> corrections(const e2e::relay_run& relay)
{
    std::vector<correction> out;
    for (const std::string& line : relay.all_after("client state_correction ")) {
        correction c;
        if (std::sscanf(line.c_str(), "stamp=%u pos=%f,%f,%f", &c.stamp, &c.at.x, &c.at.y, &c.at.z) == 4)
            out.push_back(c);
    }
    return out;
}

// The positions of one entity handle in the state lists a client was sent, in order.
std::vector<point> listed(const e2e::relay_run& relay, unsigned handle)
{
    std::vector<point> out;
    const std::string key = " " + std::to_string(handle) + "@";
    for (const std::string& line : relay.all_after("client state_list")) {
        const std::string text = line + " ";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            point p;
            float time;
            if (std::sscanf(text.c_str() + at + key.size(), "%f:%f,%f,%f", &time, &p.x, &p.y, &p.z) == 4)
                out.push_back(p);
        }
    }
    return out;
}

// The server's entity handle for a player id, from the spawn a client was sent.
unsigned spawned_handle(const e2e::relay_run& relay, int id)
{
    const std::string text = relay.after("client player_spawn id=" + std::to_string(id) + " handle=");
    return text.empty() ? 0u : static_cast<unsigned>(std::stoul(text));
}

// A click of the fire button until the relay has carried the player's spawn to it.
bool spawn_by_fire(const e2e::game_window& window, const e2e::relay_run& relay, int id)
{
    return e2e::wait_until(
        [&] {
            window.button(1, true);
            e2e::pause_ms(80);
            window.button(1, false);
            return e2e::wait_until([&] { return spawned_handle(relay, id) != 0; }, 2000);
        },
        e2e::LEVEL_START_MS);
}

TEST(NetLoopback, TwoPlayersSpawnWalkAndAgreeThroughLossyRelays)
{
    const int server_port = e2e::free_udp_port();
    auto host = e2e::network_demo("netplayhost", "net_host demo_mp," + std::to_string(server_port) + "\r\n", "");
    ASSERT_TRUE(host->build()) << e2e::read_file(host->folder.root / "kit.log");
    e2e::relay_run relay1(host->folder.root, server_port, 11, e2e::RELAY_PLAY_LINK);
    e2e::relay_run relay2(host->folder.root, server_port, 12, e2e::RELAY_PLAY_LINK);
    ASSERT_GT(relay1.port(), 0);
    ASSERT_GT(relay2.port(), 0);
    const std::string tunables = "\nConnection Attempts = 200\nConnection Attempt Delay = 1000\nWelcome packet timeout = 60000\n";
    auto join1 = e2e::network_demo("netplay1", "net_join \"127.0.0.1\"," + std::to_string(relay1.port()) + "," +
                                                   std::to_string(e2e::free_udp_port()) + "\r\n", tunables);
    auto join2 = e2e::network_demo("netplay2", "net_join \"127.0.0.1\"," + std::to_string(relay2.port()) + "," +
                                                   std::to_string(e2e::free_udp_port()) + "\r\n", tunables);
    ASSERT_TRUE(join1->build());
    ASSERT_TRUE(join2->build());

    e2e::x_server x1, x2;
    ASSERT_TRUE(x1.started() && x2.started());
    ASSERT_TRUE(x1.connect() && x2.connect());
    e2e::game_run server = host->run();
    ASSERT_TRUE(server.started());
    e2e::game_run first = e2e::start_game_in_window(join1->folder, x1);
    e2e::game_window window1(x1), window2(x2);
    ASSERT_TRUE(window1.find(first.pid, e2e::GAME_TITLE, e2e::LEVEL_START_MS)) << first.err();
    ASSERT_TRUE(e2e::wait_until([&] { return !relay1.after("client name_confirmed ").empty(); }, e2e::JOIN_MS))
        << relay1.log() << server.err() << first.err();
    e2e::game_run second = e2e::start_game_in_window(join2->folder, x2);
    ASSERT_TRUE(window2.find(second.pid, e2e::GAME_TITLE, e2e::LEVEL_START_MS)) << second.err();
    ASSERT_TRUE(e2e::wait_until([&] { return !relay2.after("client name_confirmed ").empty(); }, e2e::JOIN_MS))
        << relay2.log() << server.err() << second.err();

    // Each fire button spawns its player, and the other client learns of that entity.
    ASSERT_TRUE(spawn_by_fire(window1, relay1, 1)) << relay1.log() << first.err() << server.err();
    EXPECT_TRUE(relay1.saw("server respawn_request")) << relay1.log();
    ASSERT_TRUE(spawn_by_fire(window2, relay2, 2)) << relay2.log() << second.err();
    EXPECT_TRUE(e2e::wait_until([&] { return spawned_handle(relay2, 1) != 0; }, e2e::GAME_STATE_MS))
        << "the second client's join burst or the announcement names the first\n" << relay2.log();
    EXPECT_TRUE(e2e::wait_until([&] { return spawned_handle(relay1, 2) != 0; }, e2e::GAME_STATE_MS)) << relay1.log();
    const unsigned walker = spawned_handle(relay1, 1);
    EXPECT_EQ(spawned_handle(relay2, 1), walker) << "both clients name the server's entity";
    // The host's own player, in the level from its start, is listed to the others too.
    const unsigned host_player = spawned_handle(relay1, 0);
    EXPECT_NE(host_player, 0u) << "the join burst names the host's player\n" << relay1.log().substr(0, 4000);
    EXPECT_TRUE(e2e::wait_until([&] { return listed(relay1, host_player).size() >= 3; }, e2e::GAME_STATE_MS))
        << "the host's player is not in the state lists\n" << relay1.log().substr(0, 4000);

    // Forward on the first client moves its own view at once.
    e2e::picture before, after;
    window1.wait_until_still(e2e::LEVEL_SETTLE_MS, &before);
    const size_t corrections_before = corrections(relay1).size();
    const size_t listed_before = listed(relay2, walker).size();
    window1.key("w", true);
    const bool moved = window1.wait_for_change(before, 0, 0, before.width, before.height, 0.02, 16, 10000, &after);
    e2e::pause_ms(1500);   // a walk of a second and a half, as a hand holds the key
    window1.key("w", false);
    EXPECT_TRUE(moved) << "the walk shows on the walker's screen before any answer";

    // The server's answers and the other client's lists show the walk, and end at one place.
    point last_correction, last_listed;
    const bool agreed = e2e::wait_until(
        [&] {
            const auto c = corrections(relay1);
            const auto l = listed(relay2, walker);
            if (c.size() <= corrections_before + 2 || l.size() <= listed_before + 2) return false;
            last_correction = c.back().at;
            last_listed = l.back();
            const bool walked = distance(c[corrections_before].at, last_correction) > 0.5f &&
                                distance(l[listed_before], last_listed) > 0.5f;
            return walked && distance(last_correction, last_listed) < 0.05f;
        },
        30000);
    EXPECT_TRUE(agreed) << "corrections end at " << last_correction.x << "," << last_correction.y << ","
                        << last_correction.z << ", lists at " << last_listed.x << "," << last_listed.y << ","
                        << last_listed.z << "\n"
                        << relay1.log().substr(0, 4000);

    // Batches are answered with their own stamps: the clocks stay in step.
    std::set<unsigned> sent, answered;
    for (const std::string& line : relay1.all_after("server player_input stamp=")) sent.insert(std::stoul(line));
    for (const correction& c : corrections(relay1)) answered.insert(c.stamp);
    size_t matched = 0;
    for (unsigned s : sent) matched += answered.count(s);
    ASSERT_GT(sent.size(), 20u) << relay1.log().substr(0, 4000);
    EXPECT_GE(matched * 10, sent.size() * 8) << matched << " of " << sent.size() << " batches answered";

    for (e2e::game_run* g : {&second, &first, &server}) {
        EXPECT_TRUE(g->running()) << g->err();
        g->signal(SIGTERM);
    }
    for (e2e::game_run* g : {&second, &first, &server}) {
        ASSERT_TRUE(g->wait(e2e::GAME_STATE_MS));
        EXPECT_EQ(g->exit_code(), 0) << g->err();
    }
}

}  // namespace
