// Library against library: two zq2net_peer processes on 127.0.0.1, directly and through a
// seeded lossy relay.
#include "lossy_relay.h"
#include "net_test_support.h"
#include "peer_process.h"

using namespace net_test;

namespace {

// Equal to the --seconds 150 that listener passes to its process, so change the two together.
constexpr int PROCESS_LIMIT_MS = 150'000;

// Both ends run their library clock this many times faster on the lossy link, with the least
// resend time, so its resends cost the test seconds rather than minutes.
const std::vector<std::string> FAST_LINK = {"--time-scale", "8", "--min-resend", "333"};

std::vector<std::string> with(std::vector<std::string> arguments, const std::vector<std::string>& more)
{
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Starts a listening peer and blocks for up to 10 s until it prints its port. A constructor can't
// return a failure, so ready stays false on a missing or different line and the tests assert it
// before they connect.
struct listener {
    explicit listener(int port, const std::vector<std::string>& options = {})
        : port(port), process(ZQ2NET_PEER_BINARY, with({"--listen", std::to_string(port), "--seconds", "150"}, options))
    {
        auto line = process.read_line(10'000);
        ready = line && *line == "listening " + std::to_string(port);
    }
    int port;
    peer_process process;
    bool ready = false;
};

// Runs a client to its end on a fresh port and returns what wait gives back, where the tests
// expect 0. The port may be a relay's instead of the server's own.
int run_client(int server_port, int count, int size, const std::vector<std::string>& options = {})
{
    peer_process client(ZQ2NET_PEER_BINARY,
                        with({"--connect", "127.0.0.1:" + std::to_string(server_port), "--port",
                              std::to_string(free_udp_port()), "--count", std::to_string(count), "--size",
                              std::to_string(size)},
                             options));
    return client.wait(PROCESS_LIMIT_MS);
}

TEST(NetLoopback, LoopbackEchoesOrderedMessages)
{
    listener server(free_udp_port());
    ASSERT_TRUE(server.ready);
    EXPECT_EQ(run_client(server.port, 300, 512), 0);
    auto accepted = server.process.read_line(1000);
    ASSERT_TRUE(accepted);
    // The client's port isn't known here, so only the text before it is compared; rfind with
    // position 0 matches at the start or not at all.
    EXPECT_EQ(accepted->rfind("accepted 1 127.0.0.1:", 0), 0u) << *accepted;
}

TEST(NetLoopback, LoopbackEchoesChannelZeroDatagrams)
{
    listener server(free_udp_port());
    ASSERT_TRUE(server.ready);
    raw_peer peer;
    for (uint8_t i = 0; i < 5; i++) {
        // The leading 0 is the channel byte, and i makes each datagram different, so an echo of an
        // earlier one can't pass.
        bytes datagram{0, i, 'u', 'd', 'p'};
        peer.send(datagram, server.port);
        auto echo = peer.receive(5000);
        ASSERT_TRUE(echo);
        EXPECT_EQ(*echo, datagram);
    }
}

TEST(NetLoopback, LoopbackLossyLinkKeepsOrderBothWays)
{
    listener server(free_udp_port(), FAST_LINK);
    ASSERT_TRUE(server.ready);
    lossy_link link;
    link.drop = 0.20;
    link.duplicate = 0.05;
    link.delay = 0.10;
    link.max_delay_ms = 10;
    link.seed = 20261219;
    lossy_relay relay(static_cast<uint16_t>(server.port), link);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_client(relay.port(), 1000, 512, FAST_LINK), 0);
    auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto totals = relay.totals();
    // These floors prove that the link was really disturbed. For 1000 messages one way, the rates
    // mean about 200 drops, 50 duplicates and 100 delays, which leaves room for chance.
    EXPECT_GT(totals.dropped, 100);
    EXPECT_GT(totals.duplicated, 20);
    EXPECT_GT(totals.delayed, 50);
    std::printf("lossy link: %.1f s, %d relayed, %d dropped, %d duplicated, %d delayed\n", seconds, totals.relayed,
                totals.dropped, totals.duplicated, totals.delayed);
}

} // namespace
