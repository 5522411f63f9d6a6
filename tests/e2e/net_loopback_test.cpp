// Network games between real zq2 runs on one machine: a host started with `net_host`, two games
// joining it with `net_join`, each through a seeded lossy relay process that reads the game
// packets as they pass; a join to a port nobody answers; and a split-screen match that opens
// no datagram socket.
#include "net_relay.h"
#include "outside.h"
#include "process_sockets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <time.h>

namespace {

using e2e::free_udp_port;
using e2e::network_demo;
using e2e::relay_run;
using e2e::RELAY_JOIN_LINK;
using e2e::JOIN_MS;

TEST(NetLoopback, TwoGamesJoinAHostThroughLossyRelays)
{
    const int server_port = free_udp_port();
    auto host = network_demo("nethost", "net_host demo_mp," + std::to_string(server_port) + "\r\n", "");
    ASSERT_TRUE(host->build()) << e2e::read_file(host->folder.root / "kit.log");
    relay_run relay1(host->folder.root, server_port, 1, RELAY_JOIN_LINK), relay2(host->folder.root, server_port, 2, RELAY_JOIN_LINK);
    ASSERT_GT(relay1.port(), 0);
    ASSERT_GT(relay2.port(), 0);
    const std::string tunables = "\nConnection Attempts = 200\nConnection Attempt Delay = 1000\nWelcome packet timeout = 60000\n";
    auto join1 = network_demo("netjoin1", "net_join \"127.0.0.1\"," + std::to_string(relay1.port()) + "," +
                                              std::to_string(free_udp_port()) + "\r\n", tunables);
    auto join2 = network_demo("netjoin2", "net_join \"127.0.0.1\"," + std::to_string(relay2.port()) + "," +
                                              std::to_string(free_udp_port()) + "\r\n", tunables);
    ASSERT_TRUE(join1->build());
    ASSERT_TRUE(join2->build());

    e2e::game_run server = host->run();
    ASSERT_TRUE(server.started());
    e2e::game_run first = join1->run();
    ASSERT_TRUE(e2e::wait_until([&] { return relay1.saw("client name_confirmed " + relay1.after("client name_confirmed ")) &&
                                             !relay1.after("client name_confirmed ").empty(); },
                                JOIN_MS))
        << relay1.log() << server.err() << first.err();
    // The second joins once the first is in, so the ids and the lists are known.
    e2e::game_run second = join2->run();
    ASSERT_TRUE(e2e::wait_until([&] { return !relay2.after("client name_confirmed ").empty(); }, JOIN_MS))
        << relay2.log() << server.err() << second.err();

    EXPECT_TRUE(relay1.saw("client welcome id=1 level=demo_mp.zql")) << relay1.log();
    EXPECT_TRUE(relay2.saw("client welcome id=2 level=demo_mp.zql")) << relay2.log();
    for (const relay_run* r : {&relay1, &relay2}) {
        EXPECT_TRUE(r->saw("server join_request")) << r->log();
        EXPECT_TRUE(r->saw("client join_reply accepted")) << r->log();
        EXPECT_TRUE(r->saw("client server_settings rate=20 interval=50")) << r->log();
        EXPECT_TRUE(r->saw("client name_request")) << r->log();
    }
    const std::string name1 = relay1.after("client name_confirmed ");
    const std::string name2 = relay2.after("client name_confirmed ");
    const std::string host_list = relay1.after("client player_list 0:");
    ASSERT_FALSE(host_list.empty()) << relay1.log();
    const std::string host_name = host_list;
    EXPECT_NE(name1, name2);
    EXPECT_NE(name1, host_name);
    EXPECT_NE(name2, host_name);
    EXPECT_TRUE(relay2.saw("client player_list 0:" + host_name + " 1:" + name1)) << relay2.log();
    EXPECT_TRUE(e2e::wait_until([&] { return relay1.saw("client new_player 2:" + name2); }, e2e::GAME_STATE_MS))
        << relay1.log();

    for (e2e::game_run* g : {&second, &first, &server}) {
        EXPECT_TRUE(g->running()) << g->err();
        g->signal(SIGTERM);
    }
    for (e2e::game_run* g : {&second, &first, &server}) {
        ASSERT_TRUE(g->wait(e2e::GAME_STATE_MS));
        EXPECT_EQ(g->exit_code(), 0) << g->err();
    }
}

TEST(NetLoopback, AJoinToASilentPortSendsItsAttemptsAndStops)
{
    int silent = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    getsockname(silent, reinterpret_cast<sockaddr*>(&a), &length);
    const int port = ntohs(a.sin_port);
    auto demo = network_demo("netsilent", "net_join \"127.0.0.1\"," + std::to_string(port) + "," +
                                              std::to_string(free_udp_port()) + "\r\n",
                             "\nConnection Attempts = 3\nConnection Attempt Delay = 700\nWelcome packet timeout = 2000\n");
    ASSERT_TRUE(demo->build());
    // When each request reached the socket, as the kernel stamps it on arrival (this process may
    // read it later by however long a busy machine kept it off a core), on the monotonic clock.
    const int stamps = 1;
    ASSERT_EQ(setsockopt(silent, SOL_SOCKET, SO_TIMESTAMPNS, &stamps, sizeof stamps), 0);
    const e2e::game_clock clock{demo->folder};
    e2e::game_run game = demo->run(clock);
    ASSERT_TRUE(game.started());
    timespec wall{}, mono{};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &mono);
    const double wall_to_mono = (mono.tv_sec - wall.tv_sec) + (mono.tv_nsec - wall.tv_nsec) * 1e-9;
    std::vector<double> arrivals;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(JOIN_MS);
    std::chrono::steady_clock::time_point quiet_until{};
    while (std::chrono::steady_clock::now() < give_up) {
        pollfd p{silent, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            uint8_t buffer[1024];
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            iovec part{buffer, sizeof buffer};
            msghdr m{};
            m.msg_iov = &part;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            const ssize_t n = recvmsg(silent, &m, 0);
            ASSERT_EQ(n, 1 + 3 + 24 + 1) << "a join request on channel 0";
            EXPECT_EQ(buffer[0], 0);
            EXPECT_EQ(buffer[1], 1);
            const cmsghdr* c = CMSG_FIRSTHDR(&m);
            ASSERT_TRUE(c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) << "no arrival stamp";
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            arrivals.push_back(stamp.tv_sec + stamp.tv_nsec * 1e-9 + wall_to_mono);
            // After the third, five quiet seconds show that nothing more comes.
            if (arrivals.size() == 3) quiet_until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        }
        if (arrivals.size() >= 3 && std::chrono::steady_clock::now() >= quiet_until) break;
    }
    close(silent);
    ASSERT_EQ(arrivals.size(), 3u) << game.err();
    // The delay runs on the game's clock, which a frame steps at its start (and by at most the
    // time since the last), while a request goes out somewhere inside its frame: a frame held up
    // before the send shortens the gap after it by as much. A frame ends with a swap, so the
    // frame that sent a request lies within the swaps around its arrival.
    const std::vector<double> swaps = clock.swaps();
    for (size_t i = 1; i < arrivals.size(); ++i) {
        const auto after = std::upper_bound(swaps.begin(), swaps.end(), arrivals[i - 1]);
        ASSERT_TRUE(after != swaps.begin() && after != swaps.end()) << "no frames around request " << i - 1;
        const double frame = *after - *(after - 1), gap = arrivals[i] - arrivals[i - 1];
        EXPECT_GE(gap, 0.7 - frame - 0.005) << "request " << i << " came early (its frame " << frame << " s)";
    }
    EXPECT_TRUE(game.running()) << "a failed join leaves the game, not the program\n" << game.err();
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(e2e::GAME_STATE_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
}

TEST(NetLoopback, AMultilevelMatchOpensNoDatagramSocket)
{
    auto demo = network_demo("netmatch", "multilevel demo_mp,dm,1,0\r\n", "");
    ASSERT_TRUE(demo->build());
    e2e::game_run game = demo->run();
    ASSERT_TRUE(e2e::wait_for_err(game, "-- Zanquore Initialized --", 150000)) << game.err();
    // The match is loaded and running for a while: no datagram socket at any look.
    for (int i = 0; i < 50 && game.running(); ++i) {
        EXPECT_EQ(e2e::udp_socket_count(game.pid), 0);
        e2e::pause_ms(100);
    }
    ASSERT_TRUE(game.running()) << game.err();
    game.signal(SIGTERM);
    ASSERT_TRUE(game.wait(e2e::GAME_STATE_MS));
    EXPECT_EQ(game.exit_code(), 0) << game.err();
}

}  // namespace
