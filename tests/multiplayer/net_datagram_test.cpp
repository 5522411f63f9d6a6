// The datagram layer against a raw UDP peer on 127.0.0.1: port rule, channel queues, sends,
// statistics, addresses, look-up and show_sockets.
#include "net_test_support.h"

#include "core/console.h"
#include "platform/sockets/sockets.h"

using namespace net_test;

namespace {

// Runs the library's socket from net_fixture against a second, plain UDP socket, so the tests see
// the actual bytes of a datagram, channel byte included.
class NetDatagram : public net_fixture {
protected:
    // The raw peer's datagram, as the library's poll stores it.
    void deliver(const bytes& datagram, int channel_expected = -1)
    {
        // Loopback delivery may take a moment, so it polls up to 200 times, 1 ms apart, until the
        // channel holds something. Without a channel it polls just once. Running out of tries is
        // not reported here; the caller's checks catch it.
        peer.send(datagram, port_);
        for (int i = 0; i < 200; i++) {
            hxnet_poll();
            if (channel_expected < 0 || hxnet_channel_has_data(channel_expected) == 1)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    raw_peer peer;
};

TEST_F(NetDatagram, PortRuleBindsAsGiven)
{
    // 0, 80 and 65535 are replaced by 4200, while 1024 and 7755 are used as given.
    struct { int requested, bound; } cases[] = {{80, 4200}, {0, 4200}, {65535, 4200}, {1024, 1024}, {7755, 7755}};
    for (auto c : cases) {
        SCOPED_TRACE(c.requested);
        hxnet_init(c.requested);
        ASSERT_TRUE(hxnet_is_ready());
        EXPECT_EQ(hxnet_port(), c.bound);
        // deliver sends to port_, so it has to follow the port that was really bound.
        port_ = c.bound;
        deliver({0, 'p', 'o', 'r', 't'}, 0);
        uint8_t buffer[16];
        net_address sender{};
        // Five bytes were sent and four come back: the leading 0 picks the channel and is not part
        // of the payload.
        ASSERT_EQ(hxnet_receive(buffer, sizeof buffer, &sender), 4);
        EXPECT_EQ(0, std::memcmp(buffer, "port", 4));
        EXPECT_EQ(sender.ip, LOOPBACK);
        EXPECT_EQ(sender.port, peer.port());
    }
}

TEST_F(NetDatagram, FailedBindLeavesEverySendAtZero)
{
    // An ordinary socket occupies the port first, so that the library's bind on it must fail.
    int busy = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(free_udp_port()));
    ASSERT_EQ(bind(busy, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);

    hxnet_init(ntohs(a.sin_port));
    EXPECT_FALSE(hxnet_is_ready());
    EXPECT_TRUE(debug_has("Couldn't bind TCP socket (10048)! Invalidating TCP\n"));
    uint8_t payload[4] = {1, 2, 3, 4};
    EXPECT_EQ(hxnet_send(peer.address(), payload, 4), 0);
    EXPECT_EQ(hxnet_raw_send(payload, 4, peer.address(), 0), 0);
    EXPECT_EQ(nw_SendReliable(1, payload, 4), 0);
    // A value the library would not leave by accident: it must still be 7 afterwards, as no
    // connection was begun.
    int id = 7;
    nw_ConnectToServer(&id, peer.address());
    EXPECT_EQ(id, 7);
    EXPECT_FALSE(peer.receive(20));
    close(busy);
}

TEST_F(NetDatagram, SecondInitClosesTheOldSocket)
{
    int first = port_;
    int second = free_udp_port();
    hxnet_init(second);
    ASSERT_TRUE(hxnet_is_ready());
    // The first port is free again, and a restart on it binds.
    hxnet_init(first);
    EXPECT_TRUE(hxnet_is_ready());
    EXPECT_EQ(hxnet_port(), first);
    // Restarting on the port in use works only if the old socket is closed before the new one is
    // bound.
    hxnet_init(first);
    EXPECT_TRUE(hxnet_is_ready());
}

TEST_F(NetDatagram, ChannelByteAboveTwoNeverReachesAQueue)
{
    // No queue will ever show these two, so there is nothing to wait for. The third datagram is
    // sent after them, and its arrival marks the point where the queues can be checked.
    deliver({3, 'x'});
    deliver({255, 'y'});
    deliver({2, 'z'}, 2);
    EXPECT_EQ(hxnet_channel_has_data(0), 0);
    EXPECT_EQ(hxnet_channel_has_data(1), 0);
    EXPECT_EQ(hxnet_channel_has_data(2), 1);
    // The numbers just outside the range 0 to 2 give -1 for both calls, which differs from the 0
    // of an empty channel.
    for (int channel : {-1, 3}) {
        uint8_t buffer[8];
        EXPECT_EQ(hxnet_channel_has_data(channel), -1);
        EXPECT_EQ(hxnet_channel_read(buffer, sizeof buffer, nullptr, channel), -1);
    }
    hxnet_drain();
    EXPECT_EQ(hxnet_channel_has_data(2), 0);
}

TEST_F(NetDatagram, NinetySeventhWaitingDatagramIsDropped)
{
    for (int i = 0; i < 97; i++)
        peer.send({2, static_cast<uint8_t>(i)}, port_);
    // Lets the datagrams gather in the system's socket buffer, so that a single poll meets all 97.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    hxnet_poll();
    uint8_t buffer[8];
    // The queue holds 96 and drops the newcomer, not the oldest: 0 to 95 are still there in order,
    // and 96 is lost.
    for (int i = 0; i < 96; i++) {
        ASSERT_EQ(hxnet_channel_read(buffer, sizeof buffer, nullptr, 2), 1);
        EXPECT_EQ(buffer[0], i);
    }
    EXPECT_EQ(hxnet_channel_read(buffer, sizeof buffer, nullptr, 2), -1);
}

TEST_F(NetDatagram, QueueDeliversInArrivalOrderWhateverSlotsAreReused)
{
    static hxnet_channel queue;
    hxnet_channel_init(&queue);
    net_address from{LOOPBACK, 9};
    uint8_t value[4];
    // Puts one number in as a four-byte message, so that the order of the messages can be read
    // back as numbers.
    auto put = [&](uint32_t v) {
        std::memcpy(value, &v, 4);
        hxnet_channel_put(&queue, value, 4, from);
    };
    auto get = [&]() {
        uint32_t v = 0;
        EXPECT_EQ(hxnet_channel_get(&queue, &v, 4, nullptr), 4);
        return v;
    };
    for (uint32_t i = 0; i < 96; i++)
        put(i);
    put(999);   // full: dropped
    // Free a scattered run, then refill: new arrivals land in low slots yet come out last.
    for (uint32_t i = 0; i < 10; i++)
        EXPECT_EQ(get(), i);
    // These ten take the slots just freed at the front. Reading by slot number would return 96
    // before 10, so the queue has to go by arrival.
    for (uint32_t i = 96; i < 106; i++)
        put(i);
    for (uint32_t i = 10; i < 106; i++)
        EXPECT_EQ(get(), i);
    EXPECT_EQ(hxnet_channel_get(&queue, value, 4, nullptr), -1);
}

TEST_F(NetDatagram, DatagramLongerThanTheReadersBufferIsDropped)
{
    // One channel byte and 679 bytes of payload.
    bytes big(680, 0x5A);
    big[0] = 1;
    deliver(big, 1);
    deliver({1, 'o', 'k'}, 1);
    uint8_t buffer[NW_READ_BUFFER];
    net_address sender{};
    // The read passes over the long datagram and returns the next one whole, instead of handing
    // out a cut piece.
    EXPECT_EQ(hxnet_channel_read(buffer, sizeof buffer, &sender, 1), 2);
    EXPECT_EQ(0, std::memcmp(buffer, "ok", 2));
    EXPECT_EQ(hxnet_channel_has_data(1), 0);
    // Sending refuses what the receiver could never take.
    EXPECT_EQ(hxnet_raw_send(big.data(), 680, peer.address(), 0), -1);
    // The result counts the channel byte: 679 + 1 = 680. One byte more of payload is refused with
    // -1.
    EXPECT_EQ(hxnet_raw_send(big.data(), 679, peer.address(), 0), 680);
}

TEST_F(NetDatagram, SendResults)
{
    const uint8_t payload[3] = {7, 8, 9};
    // hxnet_send answers 1 or 0, while hxnet_raw_send gives the byte count or a negative code.
    EXPECT_EQ(hxnet_send(peer.address(), payload, 3), 1);
    auto got = peer.receive();
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (bytes{0, 7, 8, 9}));

    EXPECT_EQ(hxnet_send({LOOPBACK, 0}, payload, 3), 0);
    EXPECT_TRUE(debug_has("Network ==> destination port 0 invalid in hxnet_send\n"));

    // The forced error is set again before each send that should fail. A full send buffer gives 0
    // from hxnet_send but -2 from hxnet_raw_send, so users of the raw call can tell it from other
    // failures.
    sock_force_send_error(SOCK_EWOULDBLOCK);
    EXPECT_EQ(hxnet_send(peer.address(), payload, 3), 0);
    sock_force_send_error(SOCK_EWOULDBLOCK);
    EXPECT_EQ(hxnet_raw_send(payload, 3, peer.address(), 0), -2);
    sock_force_send_error(SOCK_ENETUNREACH);
    EXPECT_EQ(hxnet_send(peer.address(), payload, 3), 0);
    EXPECT_TRUE(debug_has("Couldn't send data! (10051)\n"));
    // Nothing arrived, so none of the failed sends left a datagram behind.
    EXPECT_FALSE(peer.receive(20));

    hxnet_shutdown();
    EXPECT_EQ(hxnet_send(peer.address(), payload, 3), 0);
}

TEST_F(NetDatagram, StatisticsCountEachDatagramAndKeepTheLastThirtySeconds)
{
    // A live reference, so later sends show up in it. The indices are payload or overhead,
    // received or sent, other channels or channel 1, then the second. The overhead entry reads 30
    // for one datagram, whether it carried 101 bytes or 51.
    const hxnet_statistics& stats = hxnet_get_statistics();
    bytes payload(100, 1);
    ASSERT_EQ(hxnet_send(peer.address(), payload.data(), 100), 1);
    EXPECT_EQ(stats.bytes[0][1][0][0], 101);   // payload, sent, other channels
    EXPECT_EQ(stats.bytes[1][1][0][0], 30);
    bytes reliable(51, 0);
    reliable[0] = 1;
    deliver(reliable, 1);
    EXPECT_EQ(stats.bytes[0][0][1][0], 51);   // payload, received, channel 1
    EXPECT_EQ(stats.bytes[1][0][1][0], 30);

    // The poll after each step is what moves the statistics on to the next second. The table has
    // 30 entries, 0 to 29, so after 29 steps the last one is current and the first is still there.
    for (int second = 1; second <= 29; second++) {
        timestamp_advance_clocks(1000, 1000);
        hxnet_poll();
        ASSERT_EQ(stats.seconds_filled, second);
    }
    EXPECT_EQ(stats.bytes[0][1][0][0], 101);
    ASSERT_EQ(hxnet_send(peer.address(), payload.data(), 9), 1);
    // 9 bytes of payload and the channel byte.
    EXPECT_EQ(stats.bytes[0][1][0][29], 10);
    // The 31st second pushes the first out; every second keeps its own entry.
    timestamp_advance_clocks(1000, 1000);
    // The table shifts down by one: the 101 in entry 0 is gone, the 10 moves from entry 29 to 28,
    // and entry 29 starts again at 0.
    hxnet_poll();
    EXPECT_EQ(stats.seconds_filled, 30);
    EXPECT_EQ(stats.bytes[0][1][0][0], 0);
    EXPECT_EQ(stats.bytes[0][1][0][28], 10);
    EXPECT_EQ(stats.bytes[0][1][0][29], 0);
}

TEST_F(NetDatagram, Addresses)
{
    char text[40];
    // The address is a number with the first part in the highest byte: C0 A8 01 02 is 192.168.1.2.
    hxnet_address_to_text(text, sizeof text, {0xC0A80102u, 7755});
    EXPECT_STREQ(text, "IP: 192.168.1.2:7755");
    // The last argument of the comparison says whether the port counts. The result is 0 for equal
    // and -1 for different, so it must not be used as a truth value.
    net_address a{LOOPBACK, 1}, same_ip{LOOPBACK, 2}, other{LOOPBACK + 1, 1};
    EXPECT_EQ(hxnet_address_equal(a, same_ip, false), 0);
    EXPECT_EQ(hxnet_address_equal(a, same_ip, true), -1);
    EXPECT_EQ(hxnet_address_equal(a, a, true), 0);
    EXPECT_EQ(hxnet_address_equal(a, other, false), -1);
    // No dial-up networking here. (The host-name look-ups of the local address are left
    // untested: they may ask a name server beyond this machine.)
    EXPECT_EQ(hxnet_dialup_address(), 0u);
}

TEST_F(NetDatagram, HostLookupRunsOnItsOwnThread)
{
    uint32_t address = 0;
    // The second argument is a command: 2 starts a look-up, 3 asks for the result, 1 cancels.
    // Asking with none started gives -1, and an unknown command gives -2.
    EXPECT_EQ(hxnet_lookup_host(&address, 3, nullptr), -1);
    EXPECT_EQ(hxnet_lookup_host(&address, 9, nullptr), -2);
    // Asks until the result is no longer 0, which means still running. It gives up after 5000
    // tries, at least five seconds, and then returns 0, so a hung look-up fails the test instead
    // of blocking it.
    auto wait = [&]() {
        for (int i = 0; i < 5000; i++) {
            int r = hxnet_lookup_host(&address, 3, nullptr);
            if (r != 0)
                return r;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 0;
    };
    hxnet_lookup_host(&address, 2, "localhost");
    EXPECT_EQ(wait(), 1);
    EXPECT_EQ(address, LOOPBACK);
    EXPECT_EQ(hxnet_lookup_host(&address, 3, nullptr), -1);   // taken: the look-up has ended
    hxnet_lookup_host(&address, 2, "");
    EXPECT_EQ(wait(), -1);
    hxnet_lookup_host(&address, 2, "localhost");
    // Cancelled right after the start: the next question gets -1, as if no look-up had been made.
    hxnet_lookup_host(&address, 1, nullptr);
    EXPECT_EQ(hxnet_lookup_host(&address, 3, nullptr), -1);
}

TEST_F(NetDatagram, ShowSocketsListsEverySocketInUse)
{
    // The console needs its character classes before it can split a command line.
    console_init_char_classes();
    Debug_lines.clear();
    console_execute("show_sockets");
    // With no socket in use the command prints nothing, not even a heading.
    EXPECT_TRUE(Debug_lines.empty());
    reliable_socket* s = nw_socket_record(3);
    // The records are written directly, as the listing needs no real connection. Socket 5 has
    // failed but still counts as in use, so it is listed with a zero address and ping.
    s->state = NW_STATE_CONNECTED;
    s->peer = {0x0A000005u, 7755};
    s->ping = 42;
    nw_socket_record(5)->state = NW_STATE_FAILED;
    console_execute("show_sockets");
    EXPECT_EQ(Debug_lines, (std::vector<std::string>{"socket (3)\n", "  address : 10.0.0.5\n", "  ping : 42\n",
                                                      "socket (5)\n", "  address : 0.0.0.0\n", "  ping : 0\n"}));
}

} // namespace
