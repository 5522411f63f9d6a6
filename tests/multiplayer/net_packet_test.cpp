// Game packets: the codec's encodings and limits, splitting, the gate and the send routes.
#include "netgame_test_support.h"

#include <cmath>

using namespace net_test;

namespace {

// Finishes the packet and copies out its whole bytes, header included. Tests go on to read from
// the same packet afterwards, and their first read returns the first payload byte.
bytes written(net_packet& p)
{
    packet_finish(&p);
    return bytes(packet_data(&p), packet_data(&p) + packet_total_length(&p));
}

TEST(NetPacket, EncodingsAreBigEndianWithTheHeaderLength)
{
    net_packet p;
    ASSERT_TRUE(packet_begin(&p, PKT_SERVER_SETTINGS));
    EXPECT_TRUE(packet_write_u8(&p, 0xAB));
    EXPECT_TRUE(packet_write_u16(&p, 0x1234));
    EXPECT_TRUE(packet_write_u32(&p, 0xDEADBEEF));
    EXPECT_TRUE(packet_write_float(&p, 1.0f));
    // The return value tells that the byte fitted, not what was stored: 2 is written as 0, as the
    // expected bytes and the later read show.
    EXPECT_TRUE(packet_write_bool(&p, 2)) << "only exactly 1 is true";
    EXPECT_TRUE(packet_write_bool(&p, 1));
    EXPECT_TRUE(packet_write_s8_checked(&p, -128));
    // A value out of range is refused without writing anything; in the expected bytes 'h' follows
    // the 0x80 of -128 directly.
    EXPECT_FALSE(packet_write_s8_checked(&p, 128));
    EXPECT_TRUE(packet_write_string(&p, "hi"));
    // The second and third bytes are the length, which counts the 3-byte header: 3 + 1 + 2 + 4 + 4
    // + 1 + 1 + 1 + 3 = 20, the last 3 being "hi" with its 0 byte.
    const bytes expect = {5, 0, 20, 0xAB, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF, 0x3F, 0x80, 0, 0, 0, 1, 0x80, 'h', 'i', 0};
    EXPECT_EQ(written(p), expect);
    EXPECT_EQ(packet_read_u8(&p), 0xAB);
    EXPECT_EQ(packet_read_u16(&p), 0x1234);
    EXPECT_EQ(packet_read_u32(&p), 0xDEADBEEFu);
    EXPECT_EQ(packet_read_float(&p), 1.0f);
    EXPECT_FALSE(packet_read_bool(&p));
    EXPECT_TRUE(packet_read_bool(&p));
    EXPECT_EQ(packet_read_s8(&p), -128);
    char text[8];
    packet_read_string(&p, text, sizeof text);
    EXPECT_STREQ(text, "hi");
    EXPECT_TRUE(packet_at_end(&p));
    EXPECT_FALSE(packet_has_error(&p));
    // Standing at the end is not yet an error. Reading beyond it gives 0 and sets the error flag,
    // so a reader may check once after a run of reads.
    EXPECT_EQ(packet_read_u32(&p), 0u) << "past the end";
    EXPECT_TRUE(packet_has_error(&p));
}

TEST(NetPacket, ScaledValuesTruncateTowardZero)
{
    // Each value is multiplied by 127 or 32767 and cut: 0.5 * 127 = 63.5 becomes 63, and -0.5 *
    // 32767 = -16383.5 becomes -16383, where rounding down would give -16384. Reading divides
    // again, so back is the cut value and not the original one.
    struct { float value; bool sixteen; int32_t raw; float back; } cases[] = {
        {0.5f, false, 63, 63.0f / 127.0f},
        {-1.0f, false, -127, -1.0f},
        {-0.5f, true, -16383, -16383.0f / 32767.0f},
        {1.0f, true, 32767, 1.0f},
        {NAN, true, 0, 0.0f},
        {4.0f, false, 127, 1.0f},   // held at the range, never wrapped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        net_packet p;
        packet_begin(&p, PKT_STATE_CORRECTION);
        c.sixteen ? packet_write_scaled16(&p, c.value, 1.0f) : packet_write_scaled8(&p, c.value, 1.0f);
        const bytes b = written(p);
        // The payload starts at index 3, high byte first. The casts to signed types bring back the
        // sign: -16383 travels as 0xC0 0x01, which would read as 49153 without the cast.
        const int32_t raw = c.sixteen ? static_cast<int16_t>((b[3] << 8) | b[4]) : static_cast<int8_t>(b[3]);
        EXPECT_EQ(raw, c.raw);
        const float back = c.sixteen ? packet_read_scaled16(&p, 1.0f) : packet_read_scaled8(&p, 1.0f);
        EXPECT_NEAR(back, c.back, 1e-6);
    }
}

TEST(NetPacket, MatrixGoesThirdRowFirstAndReadsBackEqual)
{
    const matrix3 m = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    net_packet p;
    packet_begin(&p, PKT_PLAYER_SPAWN);
    ASSERT_TRUE(packet_write_matrix(&p, &m));
    const bytes b = written(p);
    ASSERT_EQ(b.size(), 3u + 36u);
    float first;
    // Puts the first payload float together by hand, so that the row order is checked without
    // relying on packet_read_matrix, which could hide a matching mistake in the writer.
    uint32_t bits = (b[3] << 24) | (b[4] << 16) | (b[5] << 8) | b[6];
    std::memcpy(&first, &bits, 4);
    EXPECT_EQ(first, 7.0f);
    matrix3 back{};
    ASSERT_TRUE(packet_read_matrix(&p, &back));
    EXPECT_EQ(std::memcmp(&back, &m, sizeof m), 0);
    EXPECT_FALSE(packet_read_vector(&p, &back.up)) << "nothing left";

    // The scaled forms keep the order and come back within a step of the scale.
    const matrix3 unit = {{1, 0, 0}, {0, -0.5f, 0.5f}, {0, 0.25f, -1}};
    for (bool sixteen : {true, false}) {
        net_packet q;
        packet_begin(&q, PKT_ENTITY_STATE_LIST);
        ASSERT_TRUE(sixteen ? packet_write_matrix16(&q, &unit, 1.0f) : packet_write_matrix8(&q, &unit, 1.0f));
        EXPECT_EQ(written(q).size(), 3u + (sixteen ? 18u : 9u));
        matrix3 got{};
        ASSERT_TRUE(sixteen ? packet_read_matrix16(&q, &got, 1.0f) : packet_read_matrix8(&q, &got, 1.0f));
        // Walks both matrices as nine floats in a row, which relies on the three vectors lying
        // back to back with no padding.
        const float* a = &unit.right.x;
        const float* b = &got.right.x;
        // The tolerances sit just above one step of each form: 1/32767 is about 0.00003 and 1/127
        // about 0.008. For example 0.25 * 127 = 31.75 is cut to 31 and comes back as 0.244.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(b[i], a[i], sixteen ? 1e-4 : 1e-2) << i;
        EXPECT_FALSE(packet_read_vector8(&q, &got.up, 1.0f));
    }
}

TEST(NetPacket, StringReadKeepsWhatFitsAndSkipsTheRest)
{
    const std::string forty(40, 'x');
    bytes payload;
    put_text(payload, forty);
    payload.push_back(0x5A);
    const bytes b = game_packet(PKT_PLAYER_NAME, payload);
    net_packet p;
    packet_attach(&p, b.data());
    // Holds 31 characters and the closing 0, so 9 of the 40 letters don't fit. The 0x5A after the
    // text shows whether the read still consumed all 41 bytes; a cursor stopped at the buffer size
    // would return an 'x'.
    char name[32];
    packet_read_string(&p, name, sizeof name);
    EXPECT_EQ(std::string(name), std::string(31, 'x'));
    EXPECT_EQ(packet_read_u8(&p), 0x5A) << "the cursor moved past the whole text and its 0 byte";
}

TEST(NetPacket, WritersRefuseWhatDoesNotFitAndStopAt511Bytes)
{
    net_packet p;
    packet_begin(&p, PKT_CHAT);
    // With a limit of 511 this is 498 bytes, which with the 3-byte header leaves exactly 10 free.
    const bytes fill(PACKET_MAX_LENGTH - 3 - 10, 1);
    ASSERT_TRUE(packet_write_bytes(&p, fill.data(), static_cast<int32_t>(fill.size())));
    EXPECT_EQ(packet_room(&p), 10);
    // A string is written whole or not at all: 19 letters and the 0 byte need 20. A partial write
    // would leave a text without its end for the reader.
    EXPECT_FALSE(packet_write_string(&p, std::string(19, 'y').c_str())) << "20 bytes into 10";
    EXPECT_EQ(packet_room(&p), 10) << "nothing written";
    ASSERT_TRUE(packet_write_bytes(&p, fill.data(), 10));
    EXPECT_FALSE(packet_write_u8(&p, 1)) << "a 512th byte";
    packet_finish(&p);
    EXPECT_EQ(packet_total_length(&p), PACKET_MAX_LENGTH);
    net_packet again;
    // Attaching to the finished bytes takes the reader's path through the length check, so the
    // writer's and the reader's limits are held to the same value.
    packet_attach(&again, packet_data(&p));
    EXPECT_EQ(packet_total_length(&again), PACKET_MAX_LENGTH) << "the longest packet written is one a reader takes";
    EXPECT_FALSE(packet_write_u8(&again, 1)) << "not being written";
}

TEST(NetPacket, AttachRefusesBadLengthsAndSeekIsClamped)
{
    // 0 and 2 are shorter than the header itself, 512 is one above the longest packet. The 600
    // payload bytes are really there, so for 512 the claimed length alone causes the refusal.
    for (int claimed : {0, 2, 512, 65535}) {
        bytes b = game_packet(PKT_CHAT, bytes(600, 0), claimed);
        net_packet p;
        packet_attach(&p, b.data());
        EXPECT_EQ(packet_total_length(&p), 0) << claimed;
        EXPECT_EQ(packet_read_u8(&p), 0);
        EXPECT_TRUE(packet_has_error(&p));
    }
    const bytes b = game_packet(PKT_CHAT, {1, 2, 3});
    net_packet p;
    packet_attach(&p, b.data());
    // The packet is 6 bytes long. The last argument picks the base: 0 counts from the first byte,
    // 3 from the payload, so 1 lands on offset 4, and 2 from the end, so -1 lands on offset 5.
    // Results outside the packet are held at its ends.
    packet_seek(&p, 100, 0);
    EXPECT_TRUE(packet_at_end(&p));
    packet_seek(&p, 1, 3);
    EXPECT_EQ(packet_read_u8(&p), 2);
    packet_seek(&p, -1, 2);
    EXPECT_EQ(packet_read_u8(&p), 3);
    packet_seek(&p, -50, 0);
    EXPECT_EQ(packet_read_u8(&p), PKT_CHAT) << "clamped at the start";
}

// A session whose handlers record what passes the gate.
class NetPacketGate : public netgame_fixture {
protected:
    struct seen {
        uint8_t type;
        net_address sender;
        uint8_t first;
    };
    // Static because a handler is a plain function without an object to store into. It therefore
    // outlives each test, and SetUp has to clear it.
    static inline std::vector<seen> Seen;
    static void record(net_packet* p, const net_address& sender)
    {
        // An empty payload is recorded as 0 without reading, which would set the packet's error
        // flag.
        uint8_t first = packet_at_end(p) ? 0 : packet_read_u8(p);
        Seen.push_back({packet_get_type(p), sender, first});
    }
    void SetUp() override
    {
        netgame_fixture::SetUp();
        Seen.clear();
        // Every type from 1 up gets the same recorder, so a packet missing from Seen was stopped
        // before dispatch and not for want of a handler.
        for (int t = 1; t < PKT_TYPE_COUNT; ++t) packet_set_handler(t, record);
    }
    void TearDown() override
    {
        netgame_fixture::TearDown();
        // SetUp replaced the handlers in a table that outlives the test, so the real join and chat
        // handlers are put back for the tests that run later.
        netgame_register_join_handlers();
        chat_register_handlers();
    }
    void feed(const bytes& datagram, const net_address& from)
    {
        netgame_split_datagram(datagram.data(), static_cast<int32_t>(datagram.size()), from);
    }
    raw_peer a, b;
};

TEST_F(NetPacketGate, SplittingDispatchesInOrderAndStopsAtABadLength)
{
    start_server();
    add_remote(a, 1, "A");
    bytes two = game_packet(PKT_CHAT, {7});
    const bytes second = game_packet(PKT_PLAYER_NAME, {8, 0});
    two.insert(two.end(), second.begin(), second.end());
    // Up to two stray bytes are too few for a header. They are left over without harm to the
    // packets before them, and the returned count covers only the whole packets.
    for (int tail : {0, 1, 2}) {
        Seen.clear();
        bytes d = two;
        d.insert(d.end(), static_cast<size_t>(tail), 0x10);
        EXPECT_EQ(netgame_split_datagram(d.data(), static_cast<int32_t>(d.size()), a.address()),
                  static_cast<int32_t>(two.size()));
        ASSERT_EQ(Seen.size(), 2u) << tail;
        EXPECT_EQ(Seen[0].first, 7);
        EXPECT_EQ(Seen[1].type, PKT_PLAYER_NAME);
    }
    // 40 is a legal length but more than the 11 bytes left in the datagram (6 of the bad packet
    // and 5 of the next). The good packet behind it is lost too, as a bad length leaves no way to
    // find where the next packet starts.
    for (int claimed : {0, 2, 512, 65535, 40}) {
        Seen.clear();
        bytes d = game_packet(PKT_CHAT, {1});
        const bytes bad = game_packet(PKT_CHAT, {2, 2, 2}, claimed);
        d.insert(d.end(), bad.begin(), bad.end());
        d.insert(d.end(), second.begin(), second.end());
        feed(d, a.address());
        EXPECT_EQ(Seen.size(), 1u) << "splitting ends at length " << claimed;
    }
}

TEST_F(NetPacketGate, ServerTakesItsPlayersAndJoinRequestsFromAnyone)
{
    start_server();
    add_remote(a, 1, "A");
    // Both the type and the sender decide. A stranger gets through with a join request and not
    // with chat, while a player is still refused types meant for a client and the numbers 0, 18
    // and 200.
    struct { uint8_t type; bool from_player; bool passes; } cases[] = {
        {PKT_JOIN_REQUEST, false, true},
        {PKT_CHAT, true, true},
        {PKT_CHAT, false, false},
        {PKT_CHAT_BROADCAST, true, true},
        {PKT_WELCOME, true, false},      // a client's type
        {PKT_JOIN_REPLY, true, false},
        {0, true, false},
        {18, true, false},
        {200, true, false},
    };
    for (const auto& c : cases) {
        Seen.clear();
        feed(game_packet(c.type, {1}), c.from_player ? a.address() : b.address());
        EXPECT_EQ(Seen.size(), c.passes ? 1u : 0u) << int(c.type) << " from " << (c.from_player ? "player" : "stranger");
    }
}

TEST_F(NetPacketGate, ClientTakesOnlyItsServerOrTheAddressItJoins)
{
    netgame_start_client(a.address());
    struct { uint8_t type; const raw_peer* from; bool passes; } cases[] = {
        {PKT_JOIN_REPLY, &a, true},
        {PKT_JOIN_REPLY, &b, false},
        {PKT_JOIN_REQUEST, &a, false},   // a server's type
        {PKT_CHAT, &a, false},
        {PKT_CHAT_BROADCAST, &a, true},
        {PKT_WELCOME, &a, true},
    };
    for (const auto& c : cases) {
        Seen.clear();
        feed(game_packet(c.type, {1}), c.from->address());
        EXPECT_EQ(Seen.size(), c.passes ? 1u : 0u) << int(c.type);
    }
    // Joined: only the server address counts.
    net_player* r = netgame_local_record();
    // Clearing join_flags ends the joining phase for the gate. The server address is then moved to
    // b, so a, accepted until now as the address being joined, must be refused.
    r->join_flags = 0;
    Netgame_server_address = b.address();
    Seen.clear();
    feed(game_packet(PKT_CHAT_BROADCAST, {1}), a.address());
    feed(game_packet(PKT_CHAT_BROADCAST, {2}), b.address());
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].first, 2);
}

TEST_F(NetPacketGate, ReceiveStepSplitsChannelZeroAndDropsStrangersOnAClient)
{
    netgame_start_client(a.address());
    a.send(unreliable(game_packet(PKT_JOIN_REPLY, {1, 0, 0, 0, 0})), port_);
    b.send(unreliable(game_packet(PKT_JOIN_REPLY, {2, 0, 0, 0, 0})), port_);
    // Loopback delivery takes a moment, so this polls for up to 50 rounds of 2 ms and stops at the
    // first packet recorded.
    for (int i = 0; i < 50 && Seen.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        netgame_receive_all();
    }
    // One more pass picks up the stranger's datagram if it arrived after the loop ended; otherwise
    // the count of 1 would prove less.
    netgame_receive_all();
    ASSERT_EQ(Seen.size(), 1u);
    EXPECT_EQ(Seen[0].first, 1);
    EXPECT_EQ(Seen[0].sender.port, a.port());
}

TEST_F(NetPacketGate, SendsRouteByEntryAndFlags)
{
    start_server();
    net_player* host = netgame_local_record();
    net_player* remote = add_remote(a, 1, "A");
    net_player* joining = add_remote(b, 2, "B");
    joining->join_state = NETGAME_WAITING_WELCOME;
    net_packet p;
    packet_begin(&p, PKT_CHAT_BROADCAST);
    // The packet is sent without a call to packet_finish here, yet it arrives equal to
    // game_packet's bytes, so the length is in place by the time it goes out.
    packet_write_u8(&p, 9);

    netgame_send_unreliable(host, &p, 0);
    ASSERT_EQ(Seen.size(), 1u) << "the host's own player is dispatched directly";
    EXPECT_EQ(Seen[0].first, 9);
    netgame_send_unreliable(host, &p, NETGAME_SEND_NOT_LOCAL);
    EXPECT_EQ(Seen.size(), 1u);

    // The two flags leave out different entries: JOINED_ONLY skips b, which still waits for its
    // welcome, and NOT_LOCAL skips the host, whose copy would otherwise land in Seen.
    netgame_send_unreliable_all(&p, NETGAME_SEND_JOINED_ONLY | NETGAME_SEND_NOT_LOCAL);
    auto got = unreliable_packets(a);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], game_packet(PKT_CHAT_BROADCAST, {9}));
    EXPECT_TRUE(unreliable_packets(b).empty()) << "not joined";
    netgame_send_unreliable(joining, &p, 0);
    EXPECT_EQ(unreliable_packets(b).size(), 1u) << "without the flag a joining entry is sent to";

    // Reliable: the entry's socket (none here: nothing goes out), never the datagram channel.
    netgame_send_reliable(remote, &p, 0);
    EXPECT_TRUE(a.drain(20).empty());
}

}  // namespace
